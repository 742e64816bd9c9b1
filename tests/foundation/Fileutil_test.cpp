/*
 * Runs the file helpers end to end in real temporary folders. A write must create missing folders,
 * replace the target only when it succeeds, leave no temporary file behind, and set archive while
 * clearing read-only and hidden. It must also grant the users group full access unless told not
 * to. Reads return buffers the caller frees with free, or vectors, and an empty file counts as no
 * data. Further groups cover building ACLs and DACLs with one allow entry, 64-bit rounding and
 * byte swaps, and parsing UTF-16 INI text into a table of trimmed, zero-ended lines.
 */
#include "foundation/Fileutil.h"

#include "foundation/Advapi32dllfun.h"
#include "tests/support/Faultyfilesystem.h"
#include "tests/support/Tempfolder.h"

#include <gtest/gtest.h>
#include <sddl.h>

#include <cstdlib>
#include <string>
#include <vector>

// Returns INVALID_FILE_ATTRIBUTES for a path that does not exist.
static DWORD Attributes(const std::wstring& path) { return GetFileAttributesW(path.c_str()); }

TEST(Fileutil, WriteCreatesMissingFoldersAndReadsBack) {
  TempFolder tmp;
  std::wstring path = tmp.Sub(L"one\\two\\state.ini");
  const char data[] = "line 1\r\nline 2\r\n";
  // sizeof(data) - 1 leaves out the string terminator, so exactly 16 bytes are written.
  ASSERT_EQ(WriteBufferToFile(path.c_str(), data, sizeof(data) - 1), 0u);
  EXPECT_TRUE(Attributes(tmp.Sub(L"one\\two")) & FILE_ATTRIBUTE_DIRECTORY);
  std::string bytes;
  ASSERT_TRUE(ReadTestFile(path, bytes));
  EXPECT_EQ(bytes, std::string(data, sizeof(data) - 1));
  // A written file is expected to carry the archive attribute.
  EXPECT_TRUE(Attributes(path) & FILE_ATTRIBUTE_ARCHIVE);
  DWORD size = 0;
  BYTE* buffer = ReadFileToBufferW(path.c_str(), &size);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(size, sizeof(data) - 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), size), bytes);
  free(buffer);
  // Only state.ini may remain, so any temporary file used during the write must be gone.
  EXPECT_EQ(ListTestFolder(tmp.Sub(L"one\\two")), std::vector<std::wstring>{L"state.ini"}) << "no temporary file left";
}

TEST(Fileutil, WriteLargeBufferInPieces) {
  TempFolder tmp;
  // 3 MiB + 17 comes to 3145745 bytes, so a write done in power-of-two pieces ends with a short
  // last piece.
  std::string big(3 * 1024 * 1024 + 17, '\0');
  // The pattern changes with every byte and shifts every 512 bytes, so a missing, repeated or
  // misplaced piece shows up in the memcmp.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 + (i >> 9));
  std::wstring path = tmp.Sub(L"big.bin");
  ASSERT_EQ(WriteBufferToFile(path.c_str(), big.data(), big.size()), 0u);
  std::vector<BYTE> back;
  ASSERT_EQ(ReadFileToVector(path.c_str(), back), 0u);
  ASSERT_EQ(back.size(), big.size());
  EXPECT_EQ(memcmp(back.data(), big.data(), big.size()), 0);
}

TEST(Fileutil, AFileWhereAFolderShouldBeStopsTheWrite) {
  TempFolder tmp;
  ASSERT_TRUE(WriteTestFile(tmp.Sub(L"blocker"), "x"));
  // blocker is a plain file, so the folder below it cannot be made; the write must fail and create
  // nothing.
  std::wstring path = tmp.Sub(L"blocker\\sub\\f.ini");
  EXPECT_NE(WriteBufferToFile(path.c_str(), "abc", 3), 0u);
  EXPECT_EQ(Attributes(path), INVALID_FILE_ATTRIBUTES);
  // A file at any level of the wanted tree gives ERROR_FILE_EXISTS, whether it is the last part or
  // a part above it.
  EXPECT_EQ(CreateFolderTree(tmp.Sub(L"blocker\\sub").c_str()), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_EQ(CreateFolderTree(tmp.Sub(L"blocker").c_str()), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_EQ(EnsureFolderExists(tmp.Sub(L"blocker").c_str()), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_EQ(CreateFolderTree(tmp.Sub(L"p\\q\\r").c_str()), 0u);
  EXPECT_TRUE(Attributes(tmp.Sub(L"p\\q\\r")) & FILE_ATTRIBUTE_DIRECTORY);
  // An existing folder counts as success.
  EXPECT_EQ(CreateFolderTree(tmp.Path().c_str()), 0u);
  // A path with no backslash is refused with ERROR_PATH_NOT_FOUND.
  EXPECT_EQ(CreateFolderTree(L"no_backslash_here"), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(EnsureFolderExists(tmp.Sub(L"s\\t").c_str()), 0u);
  EXPECT_TRUE(Attributes(tmp.Sub(L"s\\t")) & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(Fileutil, NullAndEmptyPaths) {
  EXPECT_EQ(WriteBufferToFile(nullptr, "a", 1), 3u);
  EXPECT_EQ(WriteBufferToFile(L"", "a", 1), static_cast<DWORD>(ERROR_INVALID_NAME));
  DWORD size = 77;
  EXPECT_EQ(ReadFileToBufferW(nullptr, &size), nullptr);
  EXPECT_EQ(ReadFileToBufferA(nullptr, &size), nullptr);
  // Failed reads leave size untouched.
  EXPECT_EQ(size, 77u);
}

TEST(Fileutil, ReadOnlyTargetIsReplacedAndCarriesArchive) {
  TempFolder tmp;
  std::wstring path = tmp.Sub(L"ro.ini");
  ASSERT_TRUE(WriteTestFile(path, "old"));
  // The write must still succeed, and the new file must carry archive with read-only and hidden
  // cleared.
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  ASSERT_EQ(WriteBufferToFile(path.c_str(), "new!", 4), 0u);
  std::string bytes;
  ASSERT_TRUE(ReadTestFile(path, bytes));
  EXPECT_EQ(bytes, "new!");
  DWORD a = Attributes(path);
  EXPECT_TRUE(a & FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_FALSE(a & FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(a & FILE_ATTRIBUTE_HIDDEN);
}

TEST(Fileutil, FailedWriteKeepsTheOldFile) {
  TempFolder tmp;
  std::wstring path = tmp.Sub(L"plans.ini");
  ASSERT_TRUE(WriteTestFile(path, "precious"));
  // Makes the next file write fail with ERROR_DISK_FULL. The helper must return that code, keep
  // the old content and remove its temporary file.
  FailNextFileWriteForTests(ERROR_DISK_FULL);
  EXPECT_EQ(WriteBufferToFile(path.c_str(), "replacement", 11), static_cast<DWORD>(ERROR_DISK_FULL));
  std::string bytes;
  ASSERT_TRUE(ReadTestFile(path, bytes));
  EXPECT_EQ(bytes, "precious");
  EXPECT_EQ(ListTestFolder(tmp.Path()), std::vector<std::wstring>{L"plans.ini"}) << "temporary file removed";
}

TEST(Fileutil, LockedTargetKeepsTheOldFile) {
  TempFolder tmp;
  std::wstring path = tmp.Sub(L"locked.ini");
  ASSERT_TRUE(WriteTestFile(path, "precious"));
  // Share mode 0 holds the file exclusively while the write runs, so replacing it must fail and
  // leave the old content.
  HANDLE lock = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  DWORD error = WriteBufferToFile(path.c_str(), "replacement", 11);
  CloseHandle(lock);
  EXPECT_NE(error, 0u);
  std::string bytes;
  ASSERT_TRUE(ReadTestFile(path, bytes));
  EXPECT_EQ(bytes, "precious");
  EXPECT_EQ(ListTestFolder(tmp.Path()), std::vector<std::wstring>{L"locked.ini"});
}

TEST(Fileutil, KeepExistingRefusesToReplace) {
  TempFolder tmp;
  std::wstring path = tmp.Sub(L"id.ini");
  // With WRITE_FILE_KEEP_EXISTING the first write succeeds because the file is new. The second
  // returns ERROR_ALREADY_EXISTS and leaves "first" in place.
  ASSERT_EQ(WriteBufferToFileEx(path.c_str(), "first", 5, WRITE_FILE_KEEP_EXISTING), 0u);
  EXPECT_EQ(WriteBufferToFileEx(path.c_str(), "second", 6, WRITE_FILE_KEEP_EXISTING),
            static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  std::string bytes;
  ASSERT_TRUE(ReadTestFile(path, bytes));
  EXPECT_EQ(bytes, "first");
}

TEST(Fileutil, NoFlushWriteSkipsOnlyTheFlush) {
  TempFolder tmp;
  const std::wstring path = tmp.Sub(L"marker.ini");
  // Counts file-system calls while it lives. A plain write flushes once, and WRITE_FILE_NO_FLUSH
  // adds no flush but still writes the data and cleans up.
  clFaultyFileSystem fs;
  ASSERT_EQ(WriteBufferToFile(path.c_str(), "flushed", 7), 0u);
  EXPECT_EQ(fs.CallsOf("FlushFileBuffers"), 1u);
  ASSERT_EQ(WriteBufferToFileEx(path.c_str(), "not flushed", 11, WRITE_FILE_NO_FLUSH), 0u);
  EXPECT_EQ(fs.CallsOf("FlushFileBuffers"), 1u);
  std::string bytes;
  ASSERT_TRUE(ReadTestFile(path, bytes));
  EXPECT_EQ(bytes, "not flushed");
  EXPECT_EQ(ListTestFolder(tmp.Path()), std::vector<std::wstring>{L"marker.ini"});
}

TEST(Fileutil, EmptyWriteMakesAnEmptyFileThatReadsAsNothing) {
  TempFolder tmp;
  std::wstring path = tmp.Sub(L"empty.ini");
  ASSERT_TRUE(WriteTestFile(path, "not empty yet"));
  // A null buffer with length 0 truncates the file to nothing.
  ASSERT_EQ(WriteBufferToFile(path.c_str(), nullptr, 0), 0u);
  std::string bytes;
  ASSERT_TRUE(ReadTestFile(path, bytes));
  EXPECT_TRUE(bytes.empty());
  DWORD size = 5;
  // An empty file gives null through the buffer helper but success and an emptied vector through
  // ReadFileToVector; only the vector form returns the missing file's error code.
  EXPECT_EQ(ReadFileToBufferW(path.c_str(), &size), nullptr);
  std::vector<BYTE> v{1, 2};
  EXPECT_EQ(ReadFileToVector(path.c_str(), v), 0u);
  EXPECT_TRUE(v.empty());
  EXPECT_EQ(ReadFileToBufferW(tmp.Sub(L"missing").c_str(), &size), nullptr);
  EXPECT_EQ(ReadFileToVector(tmp.Sub(L"missing").c_str(), v), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(Fileutil, NarrowReadAndOpenFileHelpers) {
  TempFolder tmp;
  std::wstring path = tmp.Sub(L"n.txt");
  ASSERT_TRUE(WriteTestFile(path, "0123456789"));
  std::string narrow(path.begin(), path.end());  // the temporary path is ASCII here
  DWORD size = 0;
  BYTE* buffer = ReadFileToBufferA(narrow.c_str(), &size);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(size, 10u);
  EXPECT_EQ(memcmp(buffer, "0123456789", 10), 0);
  free(buffer);
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Gives the open file's size as a 64-bit value; an invalid handle gives -1.
  EXPECT_EQ(GetFileSize64(h), 10);
  // The seek returns 0 on success, so the next read gets the byte '4'.
  EXPECT_EQ(SeekFileFromStart(h, 4), 0u);
  char c = 0;
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(h, &c, 1, &got, nullptr));
  EXPECT_EQ(c, '4');
  buffer = ReadOpenFileToBuffer(h, &size);  // reads from offset 0 whatever the position
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer[0], '0');
  free(buffer);
  CloseHandle(h);
  EXPECT_EQ(GetFileSize64(INVALID_HANDLE_VALUE), -1);
  EXPECT_TRUE(IsExistingFile(path.c_str()));
  // Neither a folder, a missing path nor null counts as an existing file.
  EXPECT_FALSE(IsExistingFile(tmp.Path().c_str()));
  EXPECT_FALSE(IsExistingFile(tmp.Sub(L"none").c_str()));
  EXPECT_FALSE(IsExistingFile(nullptr));
}

// ---- Access grant ----

static PSID MakeSid(const char* text) {
  // Builds a SID from its string form. The caller releases it with LocalFree, and null means the
  // conversion failed.
  PSID sid = nullptr;
  return ConvertStringSidToSidA(text, &sid) ? sid : nullptr;
}

// Decoded view of one ACE for comparisons: the type and flags from the header, the access mask,
// and the SID as a string.
struct AceView {
  BYTE type, flags;
  DWORD mask;
  std::string sid;
};

static std::vector<AceView> ReadAces(PACL acl) {
  std::vector<AceView> out;
  if (!acl) return out;
  for (DWORD i = 0; i < acl->AceCount; ++i) {
    ACE_HEADER* ace = nullptr;
    // Stops at the first entry GetAce cannot return, so a damaged list yields a shorter result.
    if (!GetAce(acl, i, reinterpret_cast<void**>(&ace))) break;
    // In allow and deny ACEs the 4-byte header is followed by the access mask, and the SID starts
    // right after it at offset 8.
    AceView v{ace->AceType, ace->AceFlags, *reinterpret_cast<DWORD*>(reinterpret_cast<BYTE*>(ace) + 4), ""};
    char* text = nullptr;
    if (ConvertSidToStringSidA(reinterpret_cast<BYTE*>(ace) + 8, &text)) {
      v.sid = text;
      LocalFree(text);
    }
    out.push_back(v);
  }
  return out;
}

// The old list holds explicit allow for admins, explicit allow for users and explicit deny for
// world, then inherited world and inherited users. Adding GENERIC_ALL for users must drop the old
// explicit users entry and place the new one after the remaining explicit entries, so the count
// stays at five.
TEST(Fileutil, AclGetsTheAllowEntryAfterExplicitAndBeforeInheritedEntries) {
  PSID users = MakeSid("S-1-5-32-545");
  PSID admins = MakeSid("S-1-5-32-544");
  PSID world = MakeSid("S-1-1-0");
  ASSERT_TRUE(users && admins && world);
  BYTE buffer[1024];
  PACL old = reinterpret_cast<PACL>(buffer);
  ASSERT_TRUE(InitializeAcl(old, sizeof(buffer), ACL_REVISION));
  ASSERT_TRUE(AddAccessAllowedAceEx(old, ACL_REVISION, 0, FILE_GENERIC_READ, admins));
  ASSERT_TRUE(AddAccessAllowedAceEx(old, ACL_REVISION, 0, FILE_GENERIC_READ, users));  // older Users entry
  ASSERT_TRUE(AddAccessDeniedAceEx(old, ACL_REVISION, 0, FILE_WRITE_DATA, world));
  ASSERT_TRUE(AddAccessAllowedAceEx(old, ACL_REVISION, INHERITED_ACE, FILE_GENERIC_READ, world));
  ASSERT_TRUE(AddAccessAllowedAceEx(old, ACL_REVISION, INHERITED_ACE, FILE_GENERIC_READ, users));

  DWORD error = 99;
  // error starts at 99 so the test can see that success writes 0; the returned list is released
  // with free.
  PACL acl = BuildAclWithAllowAce(TRUE, old, users, GENERIC_ALL, &error);
  ASSERT_NE(acl, nullptr);
  EXPECT_EQ(error, 0u);
  std::vector<AceView> aces = ReadAces(acl);
  ASSERT_EQ(aces.size(), 5u);
  EXPECT_EQ(aces[0].sid, "S-1-5-32-544");
  EXPECT_EQ(aces[1].sid, "S-1-1-0");
  EXPECT_EQ(aces[1].type, ACCESS_DENIED_ACE_TYPE);
  EXPECT_EQ(aces[2].sid, "S-1-5-32-545");  // the new entry, the old explicit one gone
  EXPECT_EQ(aces[2].mask, static_cast<DWORD>(GENERIC_ALL));
  EXPECT_EQ(aces[2].flags, 0);
  EXPECT_EQ(aces[3].sid, "S-1-1-0");
  EXPECT_TRUE(aces[3].flags & INHERITED_ACE);
  EXPECT_EQ(aces[4].sid, "S-1-5-32-545");  // inherited entries stay as they were
  EXPECT_TRUE(aces[4].flags & INHERITED_ACE);
  free(acl);

  // With FALSE and no old list, the result holds only the new entry.
  acl = BuildAclWithAllowAce(FALSE, nullptr, users, GENERIC_ALL, &error);
  ASSERT_NE(acl, nullptr);
  aces = ReadAces(acl);
  ASSERT_EQ(aces.size(), 1u);
  EXPECT_EQ(aces[0].sid, "S-1-5-32-545");
  free(acl);
  LocalFree(users);
  LocalFree(admins);
  LocalFree(world);
}

// An auto-inherited old descriptor must give a new DACL that is both auto-inherited and
// auto-inherit-required. A protected one stays protected, and a plain one gains neither flag.
TEST(Fileutil, DescriptorKeepsTheOldInheritanceControl) {
  PSID users = MakeSid("S-1-5-32-545");
  ASSERT_NE(users, nullptr);
  struct {
    SECURITY_DESCRIPTOR_CONTROL old, expected;
  } cases[] = {
      {SE_DACL_AUTO_INHERITED, SE_DACL_AUTO_INHERITED | SE_DACL_AUTO_INHERIT_REQ},
      {SE_DACL_PROTECTED, SE_DACL_PROTECTED},
      {0, 0},
  };
  for (const auto& c : cases) {
    SECURITY_DESCRIPTOR oldSd, newSd;
    ASSERT_TRUE(InitializeSecurityDescriptor(&oldSd, SECURITY_DESCRIPTOR_REVISION));
    // The old descriptor has no DACL, so the new one carries only the single allow entry.
    ASSERT_TRUE(SetSecurityDescriptorDacl(&oldSd, FALSE, nullptr, FALSE));
    if (c.old) {
      ASSERT_TRUE(SetSecurityDescriptorControl(&oldSd, c.old, c.old));
    }
    // newSd is zeroed before BuildDaclWithAllowAce fills it; the DACL it attaches is released with
    // free.
    memset(&newSd, 0, sizeof(newSd));
    ASSERT_EQ(BuildDaclWithAllowAce(&newSd, &oldSd, users, GENERIC_ALL), 0u);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(&newSd, &control, &revision));
    EXPECT_EQ(control & (SE_DACL_AUTO_INHERITED | SE_DACL_AUTO_INHERIT_REQ | SE_DACL_PROTECTED), c.expected);
    EXPECT_TRUE(control & SE_DACL_PRESENT);
    BOOL present = FALSE, defaulted = FALSE;
    PACL acl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(&newSd, &present, &acl, &defaulted));
    ASSERT_EQ(ReadAces(acl).size(), 1u);
    free(acl);
  }
  LocalFree(users);
}

// Reads a file's DACL as AceViews. An unreadable descriptor or an absent DACL both give an empty
// list, and the descriptor is released with free.
static std::vector<AceView> FileAces(const std::wstring& path) {
  DWORD error = 0;
  PSECURITY_DESCRIPTOR sd = GetFileSecurityDescriptorW(path.c_str(), DACL_SECURITY_INFORMATION, &error);
  if (!sd) return {};
  BOOL present = FALSE, defaulted = FALSE;
  PACL acl = nullptr;
  std::vector<AceView> aces;
  if (GetSecurityDescriptorDacl(sd, &present, &acl, &defaulted) && present) aces = ReadAces(acl);
  free(sd);
  return aces;
}

// Accepts the users entry whether its mask is stored as GENERIC_ALL or already mapped to all the
// FILE_ALL_ACCESS bits.
static bool HasUsersFullAccess(const std::vector<AceView>& aces) {
  for (const auto& a : aces)
    if (a.sid == "S-1-5-32-545" && a.type == ACCESS_ALLOWED_ACE_TYPE &&
        (a.mask == GENERIC_ALL || (a.mask & FILE_ALL_ACCESS) == FILE_ALL_ACCESS))
      return true;
  return false;
}

// Whether this system keeps a DACL set on a file (Wine 8 accepts SetFileSecurityW but
// reads back the DACL it makes from the file's Unix permissions).
static bool SystemKeepsFileDacls(const std::wstring& folder) {
  // Writes a probe file, sets a DACL with one world entry, reads it back and deletes the probe.
  // Only a single world entry read back counts as kept.
  std::wstring probe = folder + L"\\dacl_probe";
  if (!WriteTestFile(probe, "p")) return false;
  SECURITY_DESCRIPTOR sd;
  InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
  BYTE buffer[256];
  PACL acl = reinterpret_cast<PACL>(buffer);
  PSID world = MakeSid("S-1-1-0");
  InitializeAcl(acl, sizeof(buffer), ACL_REVISION);
  AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, world);
  SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE);
  SetFileSecurityW(probe.c_str(), DACL_SECURITY_INFORMATION, &sd);
  LocalFree(world);
  std::vector<AceView> aces = FileAces(probe);
  DeleteFileW(probe.c_str());
  return aces.size() == 1 && aces[0].sid == "S-1-1-0";
}

TEST(Fileutil, WrittenFileGrantsUsersFullAccessUnlessAskedNotTo) {
  TempFolder tmp;
  std::wstring shared = tmp.Sub(L"shared.ini");
  std::wstring own = tmp.Sub(L"own.ini");
  // The checks before the skip hold on every system; the ones after it need DACLs that stay as
  // they were set.
  ASSERT_EQ(WriteBufferToFile(shared.c_str(), nullptr, 0), 0u);
  ASSERT_EQ(WriteBufferToFileEx(own.c_str(), "t", 1, WRITE_FILE_NO_USERS_GRANT), 0u);
  EXPECT_FALSE(HasUsersFullAccess(FileAces(own)));
  EXPECT_EQ(GrantUsersFullAccessW(own.c_str()), 0u);
  DWORD error = 0;
  EXPECT_EQ(GetFileSecurityDescriptorW(nullptr, DACL_SECURITY_INFORMATION, &error), nullptr);
  // A null path gives error -1, and a missing file gives ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(error, static_cast<DWORD>(-1));
  EXPECT_EQ(GetFileSecurityDescriptorW(tmp.Sub(L"none").c_str(), DACL_SECURITY_INFORMATION, &error), nullptr);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  if (!SystemKeepsFileDacls(tmp.Path())) GTEST_SKIP() << "this system does not keep file DACLs";
  EXPECT_TRUE(HasUsersFullAccess(FileAces(shared)));
  std::vector<AceView> aces = FileAces(own);
  EXPECT_TRUE(HasUsersFullAccess(aces));
  // Granting again replaces the entry instead of adding a second one.
  EXPECT_EQ(GrantUsersFullAccessW(own.c_str()), 0u);
  EXPECT_EQ(FileAces(own).size(), aces.size());
}

// ---- Numbers ----

TEST(Fileutil, NumberHelpers) {
  // DivideRoundUp64 rounds up, so 8/7 gives 2 and 65537/65536 gives 2. The last row expects (2^64
  // - 1) / 2 to give 2^63, so a form that adds b - 1 before dividing would wrap and fail that row.
  struct {
    uint64_t a, b, q;
  } div[] = {{0, 7, 0},
             {1, 7, 1},
             {7, 7, 1},
             {8, 7, 2},
             {65536, 65536, 1},
             {65537, 65536, 2},
             {0xFFFFFFFFFFFFFFFFull, 2, 0x8000000000000000ull}};
  for (const auto& c : div) EXPECT_EQ(DivideRoundUp64(c.a, c.b), c.q) << c.a << "/" << c.b;
  // Each swap reverses the byte order of its width.
  EXPECT_EQ(SwapBytes16(0x1234), 0x3412);
  EXPECT_EQ(SwapBytes32(0x12345678u), 0x78563412u);
  EXPECT_EQ(SwapBytes64(0x0102030405060708ull), 0x0807060504030201ull);
}

// ---- UTF-16 tables ----

static INI_TEXT* Parse(const std::wstring& body) {
  // Prepends the byte-order mark U+FEFF, which ParseIniText requires; the caller frees the table
  // with free.
  std::wstring all = L"\uFEFF" + body;
  return ParseIniText(all.data(), static_cast<int>(all.size()));
}

static std::vector<std::wstring> TableLines(const INI_TEXT* t) {
  // Text holds the lines one after another, each ended by a zero, and Count is the total number of
  // units including those zeros; the walk steps over each line and its zero.
  std::vector<std::wstring> lines;
  int p = 0;
  while (p < t->Count) {
    std::wstring line(t->Text + p);
    lines.push_back(line);
    p += static_cast<int>(line.size()) + 1;
  }
  return lines;
}

TEST(Fileutil, IniTextNormalisesLines) {
  std::wstring noMark = L"[Smart]\r\n";
  // Parsing is refused without the byte-order mark and for null text.
  EXPECT_EQ(ParseIniText(noMark.data(), static_cast<int>(noMark.size())), nullptr);
  EXPECT_EQ(ParseIniText(nullptr, 3), nullptr);

  INI_TEXT* t = Parse(L"[Smart]\r\n\tC2 = Temperature\t\r\n");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(TableLines(t), (std::vector<std::wstring>{L"[Smart]", L"C2 = Temperature"}));
  // 8 is "[Smart]" with its zero, and 17 is "C2 = Temperature" with its zero. The leading and
  // trailing tabs are trimmed while the inner blanks stay.
  EXPECT_EQ(t->Count, 8 + 17);
  free(t);

  t = Parse(L"\r\n\r\n  a\t\tb  \n\n\rlast");  // empty lines vanish; inner tabs become blanks
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(TableLines(t), (std::vector<std::wstring>{L"a  b", L"last"}));
  free(t);

  std::wstring withEof = L"[A]\r\nx=1\r\n";
  withEof += static_cast<wchar_t>(26);
  withEof += L"[B]\r\ny=2\r\n";
  t = Parse(withEof);  // unit 26 ends the table
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(TableLines(t), (std::vector<std::wstring>{L"[A]", L"x=1"}));
  free(t);

  t = Parse(L"");
  ASSERT_NE(t, nullptr);
  // An empty body still gives a table, one with no lines.
  EXPECT_EQ(t->Count, 0);
  free(t);
}

TEST(Fileutil, IniTextLookups) {
  // The rows check case-blind ASCII names, blanks around '=', and that C2 does not match C20.
  // Empty or blank values, a key followed by other text, a missing section and a partial section
  // name all give null.
  INI_TEXT* t = Parse(
      L"[General]\r\nC2=General temp\r\n"
      L"[Smart]\r\n01 = Raw Read Error Rate\r\nC2=Temperature\r\nC20=Longer key\r\nC3=\r\nC4=   \r\n"
      L"C5 x=not a key\r\n"
      L"[Other]\r\nC9=Other value\r\n");
  ASSERT_NE(t, nullptr);
  struct {
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* value;
  } cases[] = {
      {L"Smart", L"C2", L"Temperature"},
      {L"smart", L"c2", L"Temperature"},  // ASCII letters without regard to case
      {L"Smart", L"01", L"Raw Read Error Rate"},
      {L"Smart", L"C20", L"Longer key"},
      {L"General", L"C2", L"General temp"},
      {L"Other", L"C9", L"Other value"},
      {L"Smart", L"C9", nullptr},  // in another section
      {L"Smart", L"C3", nullptr},  // empty value
      {L"Smart", L"C4", nullptr},  // only blanks
      {L"Smart", L"C5", nullptr},  // key followed by another character
      {L"Missing", L"C2", nullptr},
      {L"Smar", L"C2", nullptr},
  };
  for (const auto& c : cases) {
    const wchar_t* v = GetIniTextValue(t, c.section, c.key);
    if (!c.value) {
      EXPECT_EQ(v, nullptr) << c.section << "/" << c.key;
    } else {
      ASSERT_NE(v, nullptr) << c.section << "/" << c.key;
      EXPECT_STREQ(v, c.value);
    }
  }
  EXPECT_EQ(GetIniTextValue(nullptr, L"Smart", L"C2"), nullptr);
  // Gives the offset of the section's header line, or -1 for an empty or null name.
  int section = FindIniTextSection(t->Text, t->Count, L"Smart");
  ASSERT_GE(section, 0);
  EXPECT_STREQ(t->Text + section, L"[Smart]");
  int longLines = -1;
  // Gives the number of units from the header to the next section. The Smart section has six lines
  // after its header, and longLines is expected to be 6.
  int length = GetIniTextSectionLength(t->Text + section, t->Count - section, &longLines);
  EXPECT_STREQ(t->Text + section + length, L"[Other]");
  EXPECT_EQ(longLines, 6);
  EXPECT_EQ(FindIniTextSection(t->Text, t->Count, L""), -1);
  EXPECT_EQ(FindIniTextSection(t->Text, t->Count, nullptr), -1);
  int value = 0;
  // Gives the offset of the matching entry line and, through value, the offset of its value.
  int at = FindIniTextEntry(t->Text, t->Count, L"Smart", L"C2", &value);
  ASSERT_GE(at, 0);
  EXPECT_STREQ(t->Text + at, L"C2=Temperature");
  EXPECT_STREQ(t->Text + value, L"Temperature");
  free(t);
}
