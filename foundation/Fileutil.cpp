/*
 * Reads and writes whole files, creates folders, grants the Users group access to a file, swaps
 * byte order and reads INI-style UTF-16 tables that begin with U+FEFF. File access goes through
 * the Fs wrappers of the API table; the security calls, the narrow-path open and the shell folder
 * call do not. A write first creates any missing folders. It then writes the bytes in bounded
 * pieces to a uniquely named temporary file beside the target, flushes and closes that file, and
 * only then moves it over the target; on any failure it deletes the temporary file. The only
 * shared state is the pending test failure and the temporary-name counter. The table reader
 * normalizes the text once, and each lookup then walks its NUL-ended lines to a section header and
 * to a key inside that section.
 */
#include "foundation/Fileutil.h"

#include "foundation/Advapi32dllfun.h"
#include "foundation/Filesysdllfun.h"
#include "foundation/Handleowner.h"
#include "foundation/Kernel32dllfun.h"
#include "foundation/Platformutil.h"
#include "foundation/Shell32dllfun.h"
#include "foundation/Strutil.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

// Large buffers are moved in bounded pieces; WriteFile/ReadFile take 32-bit counts.
static const DWORD kChunk = 1u << 20;

// ---------------------------------------------------------------- files and folders

int64_t GetFileSize64(HANDLE file) {
  // Null counts as invalid as well as INVALID_HANDLE_VALUE, because some opens answer null; both
  // give -1 without calling the system.
  if (file == INVALID_HANDLE_VALUE || file == nullptr) return -1;
  LARGE_INTEGER size;
  if (!FsGetFileSizeEx(file, &size)) return -1;
  return static_cast<int64_t>(size.QuadPart);
}

DWORD SeekFileFromStart(HANDLE file, uint64_t offset) {
  LARGE_INTEGER distance;
  distance.QuadPart = static_cast<LONGLONG>(offset);
  // Success gives 0 and failure the thread's last error, so callers test for nonzero.
  return FsSetFilePointerEx(file, distance, nullptr, FILE_BEGIN) ? 0 : GetLastError();
}

bool IsExistingFile(const wchar_t* path) {
  if (!path) return false;
  DWORD attributes = FsGetFileAttributesW(path);
  // A missing path and a folder both give false.
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Works recursively: it stops at the first level that already exists, creates the parents first
// and then this level. For the path a\b when a exists, it finds a and creates only a\b.
static DWORD CreateFolderTreeOf(std::wstring& path) {
  DWORD attributes = FsGetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : ERROR_FILE_EXISTS;
  size_t at = path.rfind(L'\\');
  if (at == std::wstring::npos) return ERROR_PATH_NOT_FOUND;
  // The path is cut at its last backslash just long enough to copy the parent, then restored so
  // the create below uses the whole path.
  path[at] = L'\0';
  std::wstring parent(path.c_str());
  path[at] = L'\\';
  // A path that starts with a backslash leaves an empty parent, so that level is not probed.
  if (!parent.empty()) {
    DWORD error = CreateFolderTreeOf(parent);
    if (error) return error;
  }
  if (FsCreateDirectoryW(path.c_str())) return 0;
  DWORD error = GetLastError();
  // A folder that another thread or process created between the probe and the create is not an
  // error.
  return error == ERROR_ALREADY_EXISTS ? 0 : error;
}

DWORD CreateFolderTree(const wchar_t* path) {
  if (!path || !*path) return ERROR_PATH_NOT_FOUND;
  std::wstring copy(path);
  return CreateFolderTreeOf(copy);
}

DWORD EnsureFolderExists(const wchar_t* path) {
  if (!path || !*path) return ERROR_PATH_NOT_FOUND;
  DWORD attributes = FsGetFileAttributesW(path);
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : ERROR_FILE_EXISTS;
  // The shell call is tried first; any other result falls back to level-by-level creation, which
  // also supplies the final error.
  int result = DynSHCreateDirectoryExW(nullptr, path, nullptr);
  if (result == ERROR_SUCCESS || result == ERROR_FILE_EXISTS || result == ERROR_ALREADY_EXISTS) return 0;
  return CreateFolderTree(path);
}

DWORD PrepareFileForWrite(const wchar_t* path) {
  if (!path) return ERROR_PATH_NOT_FOUND;
  const wchar_t* last = wcsrchr(path, L'\\');
  if (last) {
    std::wstring folder(path, static_cast<size_t>(last - path));
    if (!folder.empty()) {
      DWORD error = EnsureFolderExists(folder.c_str());
      if (error) return error;
    }
  }
  // The result is ignored: for a file that is not there yet, the call fails and there is nothing
  // to clear.
  FsSetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);  // clears read-only and hidden of an old file
  return 0;
}

// Pending test error, 0 when off; WriteAll swaps it back to 0 as it reads it, so each setting
// fails exactly one piece even across threads.
static std::atomic<DWORD> g_failNextWrite{0};

void FailNextFileWriteForTests(DWORD error) { g_failNextWrite = error; }

static DWORD WriteAll(HANDLE file, const void* data, size_t size) {
  const BYTE* p = static_cast<const BYTE*>(data);
  while (size > 0) {
    // Checked before every piece; a zero-byte write never reaches this point and leaves the
    // pending error in place.
    DWORD injected = g_failNextWrite.exchange(0);
    if (injected) return injected;
    // Each piece holds at most kChunk bytes, so its count fits a DWORD: 2.5 MiB goes out as 1 MiB,
    // 1 MiB, then 0.5 MiB.
    DWORD piece = size > kChunk ? kChunk : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!FsWriteFile(file, p, piece, &written)) return GetLastError();
    // A short count with no system error is reported as a full disk.
    if (written != piece) return ERROR_HANDLE_DISK_FULL;
    p += piece;
    size -= piece;
  }
  return 0;
}

// Creates a new, uniquely named file beside path.
static HANDLE CreateTemporarySibling(const wchar_t* path, std::wstring& tempPath) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 16; ++attempt) {
    wchar_t suffix[32];
    // The name is path + ".~" + the low 16 bits of the process id and of the counter in hex +
    // ".tmp", so different processes and different calls get different names.
    swprintf(suffix, 32, L".~%04X%04X.tmp", static_cast<unsigned>(GetCurrentProcessId() & 0xFFFF),
             static_cast<unsigned>(counter.fetch_add(1) & 0xFFFF));
    tempPath = std::wstring(path) + suffix;
    // CREATE_NEW refuses a name that is already taken rather than overwriting it, and no sharing
    // is granted while the bytes are written.
    HANDLE h = FsCreateFileW(tempPath.c_str(), GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_ARCHIVE);
    if (h != INVALID_HANDLE_VALUE) return h;
    DWORD error = GetLastError();
    // Only a name clash earns another try; any other failure stops at once and is left as the last
    // error for the caller.
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      SetLastError(error);
      return INVALID_HANDLE_VALUE;
    }
  }
  SetLastError(ERROR_FILE_EXISTS);
  return INVALID_HANDLE_VALUE;
}

DWORD WriteBufferToFileEx(const wchar_t* path, const void* data, size_t size, DWORD flags) {
  if (!path) return ERROR_PATH_NOT_FOUND;
  if (!*path) return ERROR_INVALID_NAME;
  if (size > 0 && !data) return ERROR_INVALID_PARAMETER;
  bool keepExisting = (flags & WRITE_FILE_KEEP_EXISTING) != 0;
  // An early check; the move below, made without the replace flag, still refuses a file that
  // appears in the meantime.
  if (keepExisting && FsGetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES) return ERROR_ALREADY_EXISTS;
  DWORD error = PrepareFileForWrite(path);
  if (error) return error;

  std::wstring tempPath;
  clFileHandle temp(CreateTemporarySibling(path, tempPath));
  if (!temp.Valid()) return GetLastError();
  error = WriteAll(temp.Get(), data, size);
  // The flush runs only after a successful write, and a failed flush counts as an error just like
  // a failed write.
  if (!error && !(flags & WRITE_FILE_NO_FLUSH) && !FsFlushFileBuffers(temp.Get())) error = GetLastError();
  // The handle is closed before the move because it grants no sharing, and because the error path
  // deletes the file by name.
  temp.Close();
  if (!error) {
    DWORD move = MOVEFILE_WRITE_THROUGH | (keepExisting ? 0 : MOVEFILE_REPLACE_EXISTING);
    if (!FsMoveFileExW(tempPath.c_str(), path, move)) error = GetLastError();
  }
  if (error) {
    FsDeleteFileW(tempPath.c_str());
    // On any failure the temporary file is removed and the target is left as it was. A move
    // refused because the target exists is reported as ERROR_ALREADY_EXISTS, the same as the early
    // check.
    return error == ERROR_FILE_EXISTS && keepExisting ? ERROR_ALREADY_EXISTS : error;
  }
  // The grant is made after the move, on the final name.
  if (!(flags & WRITE_FILE_NO_USERS_GRANT)) GrantUsersFullAccessW(path);  // not reported, as before
  return 0;
}

HANDLE CreateTemporarySiblingFile(const wchar_t* path, std::wstring& tempPath) {
  return CreateTemporarySibling(path, tempPath);
}

DWORD WriteAllToFile(HANDLE file, const void* data, size_t size) { return WriteAll(file, data, size); }

DWORD WriteBufferToFile(const wchar_t* path, const void* data, size_t size) {
  return WriteBufferToFileEx(path, data, size, 0);
}

static DWORD ReadAll(HANDLE file, BYTE* buffer, DWORD size) {
  DWORD done = 0;
  while (done < size) {
    // Each request is at most kChunk bytes; a short read does not end the loop, which adds only
    // the bytes that arrived.
    DWORD piece = size - done > kChunk ? kChunk : size - done;
    DWORD got = 0;
    if (!FsReadFile(file, buffer + done, piece, &got)) return GetLastError();
    if (got == 0) return ERROR_HANDLE_EOF;  // the file shrank under us
    done += got;
  }
  return 0;
}

BYTE* ReadOpenFileToBuffer(HANDLE file, DWORD* size) {
  int64_t size64 = GetFileSize64(file);
  // Empty files, files whose size cannot be read and files of 4 GiB or more give null. *size is
  // written only after this check, so it can hold the size even when a later step fails.
  if (size64 <= 0 || size64 >= 0x100000000LL) return nullptr;
  DWORD n = static_cast<DWORD>(size64);
  if (size) *size = n;
  // Reading starts at offset 0 whatever the handle's position.
  if (SeekFileFromStart(file, 0)) return nullptr;
  BYTE* buffer = static_cast<BYTE*>(malloc(n));
  if (!buffer) return nullptr;
  if (ReadAll(file, buffer, n)) {
    free(buffer);
    return nullptr;
  }
  return buffer;
}

BYTE* ReadFileToBufferA(const char* path, DWORD* size) {
  if (!path) return nullptr;
  clFileHandle file(DynCreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file.Valid()) return nullptr;
  return ReadOpenFileToBuffer(file.Get(), size);
}

BYTE* ReadFileToBufferW(const wchar_t* path, DWORD* size) {
  if (!path) return nullptr;
  clFileHandle file(FsCreateFileW(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0));
  if (!file.Valid()) return nullptr;
  return ReadOpenFileToBuffer(file.Get(), size);
}

DWORD ReadFileToVector(const wchar_t* path, std::vector<BYTE>& bytes) {
  bytes.clear();
  if (!path) return ERROR_PATH_NOT_FOUND;
  if (!*path) return ERROR_INVALID_NAME;
  clFileHandle file(FsCreateFileW(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0));
  if (!file.Valid()) return GetLastError();
  int64_t size64 = GetFileSize64(file.Get());
  // A zero last error is replaced by ERROR_INVALID_HANDLE, so a failure never reads as 0.
  if (size64 < 0) return GetLastError() ? GetLastError() : ERROR_INVALID_HANDLE;
  if (size64 >= 0x100000000LL) return ERROR_FILE_TOO_LARGE;
  bytes.resize(static_cast<size_t>(size64));
  // A freshly opened handle is at offset 0, so no seek is needed. An empty file returns 0 with an
  // empty vector, unlike the buffer readers.
  DWORD error = bytes.empty() ? 0 : ReadAll(file.Get(), bytes.data(), static_cast<DWORD>(size64));
  if (error) bytes.clear();
  return error;
}

// ---------------------------------------------------------------- security

PSECURITY_DESCRIPTOR GetFileSecurityDescriptorW(const wchar_t* path, SECURITY_INFORMATION information, DWORD* error) {
  DWORD dummy;
  if (!error) error = &dummy;
  *error = static_cast<DWORD>(-1);
  if (!path) return nullptr;
  DWORD needed = 0;
  // This first call only learns the needed size, so ERROR_INSUFFICIENT_BUFFER is the expected
  // outcome.
  if (GetFileSecurityW(path, information, nullptr, 0, &needed)) return nullptr;
  DWORD last = GetLastError();
  if (last != ERROR_INSUFFICIENT_BUFFER) {
    *error = last;
    return nullptr;
  }
  PSECURITY_DESCRIPTOR descriptor = malloc(needed);
  if (!descriptor) {
    *error = ERROR_NOT_ENOUGH_MEMORY;
    return nullptr;
  }
  if (!GetFileSecurityW(path, information, descriptor, needed, &needed)) {
    *error = GetLastError();
    free(descriptor);
    return nullptr;
  }
  *error = 0;
  return descriptor;
}

// The SID of an allow/deny/audit entry, which follows its header and access mask.
static PSID SidOfSimpleAce(ACE_HEADER* ace) {
  // Types up to ACCESS_MAX_MS_V2_ACE_TYPE share one layout: a 4-byte header, a 4-byte mask, then
  // the SID. Sixteen bytes is the minimum such an entry can hold, leaving 8 bytes for a SID with
  // no subauthorities.
  if (ace->AceType > ACCESS_MAX_MS_V2_ACE_TYPE || ace->AceSize < 8 + 8) return nullptr;
  PSID sid = reinterpret_cast<BYTE*>(ace) + 8;
  // The SID must be well formed and must end inside the entry; otherwise the entry is treated as
  // matching no SID.
  if (!IsValidSid(sid) || 8 + GetLengthSid(sid) > ace->AceSize) return nullptr;
  return sid;
}

PACL BuildAclWithAllowAce(BOOL hasDacl, PACL dacl, PSID sid, DWORD accessMask, DWORD* error) {
  DWORD dummy;
  if (!error) error = &dummy;
  bool old = hasDacl && dacl;
  ACL_SIZE_INFORMATION info = {};
  info.AclBytesInUse = sizeof(ACL);
  if (old && !GetAclInformation(dacl, &info, sizeof(info), AclSizeInformation)) {
    *error = GetLastError();
    return nullptr;
  }
  // The size is the old bytes in use (or a bare ACL header) plus one allow entry of 8 bytes plus
  // the SID; dropping old entries for the same SID only frees room.
  DWORD size = info.AclBytesInUse + 8 + GetLengthSid(sid);
  PACL acl = static_cast<PACL>(malloc(size));
  if (!acl) {
    *error = ERROR_NOT_ENOUGH_MEMORY;
    return nullptr;
  }
  auto fail = [&]() -> PACL {
    *error = GetLastError();
    free(acl);
    return nullptr;
  };
  if (!InitializeAcl(acl, size, ACL_REVISION)) return fail();
  DWORD i = 0;
  DWORD count = old ? info.AceCount : 0;
  for (; i < count; ++i) {  // explicit entries, without the ones for this SID
    ACE_HEADER* ace = nullptr;
    if (!GetAce(dacl, i, reinterpret_cast<void**>(&ace))) return fail();
    // The first inherited entry ends this loop, leaving i at its index so the second loop starts
    // there.
    if (ace->AceFlags & INHERITED_ACE) break;
    PSID aceSid = SidOfSimpleAce(ace);
    // Explicit simple entries of any kind for this SID are dropped; inherited entries for it are
    // kept.
    if (aceSid && EqualSid(aceSid, sid)) continue;
    // MAXDWORD appends the entry, so the old order is kept.
    if (!AddAce(acl, ACL_REVISION, MAXDWORD, ace, ace->AceSize)) return fail();
  }
  if (!AddAccessAllowedAce(acl, ACL_REVISION, accessMask, sid)) return fail();
  for (; i < count; ++i) {  // inherited entries keep their place at the end
    ACE_HEADER* ace = nullptr;
    if (!GetAce(dacl, i, reinterpret_cast<void**>(&ace))) return fail();
    if (!AddAce(acl, ACL_REVISION, MAXDWORD, ace, ace->AceSize)) return fail();
  }
  *error = 0;
  return acl;
}

DWORD BuildDaclWithAllowAce(PSECURITY_DESCRIPTOR newDescriptor, PSECURITY_DESCRIPTOR oldDescriptor, PSID sid,
                            DWORD accessMask) {
  BOOL present = FALSE, defaulted = FALSE;
  PACL oldDacl = nullptr;
  if (!InitializeSecurityDescriptor(newDescriptor, SECURITY_DESCRIPTOR_REVISION)) return GetLastError();
  if (!GetSecurityDescriptorDacl(oldDescriptor, &present, &oldDacl, &defaulted)) return GetLastError();
  if (present && !oldDacl) present = FALSE;
  DWORD error = 0;
  PACL acl = BuildAclWithAllowAce(present, oldDacl, sid, accessMask, &error);
  if (!acl) return error;
  // The descriptor is detached from the ACL before the ACL is freed; a zero last error becomes
  // ERROR_INVALID_SECURITY_DESCR.
  auto fail = [&]() -> DWORD {
    DWORD last = GetLastError();
    SetSecurityDescriptorDacl(newDescriptor, FALSE, nullptr, FALSE);
    free(acl);
    return last ? last : ERROR_INVALID_SECURITY_DESCR;
  };
  if (!SetSecurityDescriptorDacl(newDescriptor, TRUE, acl, FALSE)) return fail();
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (!GetSecurityDescriptorControl(oldDescriptor, &control, &revision)) return fail();
  // Auto-inheritance is copied together with SE_DACL_AUTO_INHERIT_REQ; otherwise protection is
  // copied; with neither flag, the descriptor keeps the defaults it was initialized with.
  if (control & SE_DACL_AUTO_INHERITED) {
    if (!DynSetSecurityDescriptorControl(newDescriptor, SE_DACL_AUTO_INHERITED | SE_DACL_AUTO_INHERIT_REQ,
                                         SE_DACL_AUTO_INHERITED | SE_DACL_AUTO_INHERIT_REQ))
      return fail();
  } else if (control & SE_DACL_PROTECTED) {
    if (!DynSetSecurityDescriptorControl(newDescriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) return fail();
  }
  return 0;
}

DWORD AddAllowAceToFileW(const wchar_t* path, PSID sid, DWORD accessMask) {
  if (!IsNtFamily()) return 0;
  DWORD error = 0;
  PSECURITY_DESCRIPTOR old = GetFileSecurityDescriptorW(path, DACL_SECURITY_INFORMATION, &error);
  if (!old) return error;
  // An absolute descriptor; its DACL is the heap ACL from BuildAclWithAllowAce, which this
  // function must free.
  SECURITY_DESCRIPTOR descriptor;
  memset(&descriptor, 0, sizeof(descriptor));
  error = BuildDaclWithAllowAce(&descriptor, old, sid, accessMask);
  if (!error) {
    if (!SetFileSecurityW(path, DACL_SECURITY_INFORMATION, &descriptor)) error = GetLastError();
    BOOL present = FALSE, defaulted = FALSE;
    PACL acl = nullptr;
    // The attached ACL is fetched back and freed whether or not the file accepted it.
    if (GetSecurityDescriptorDacl(&descriptor, &present, &acl, &defaulted)) free(acl);
  }
  free(old);
  return error;
}

DWORD GrantUsersFullAccessW(const wchar_t* path) {
  DWORD error = 0;
  PSID users = GetUsersGroupSid(&error);
  // The SID is released with LocalFree below; a null result with no error becomes
  // ERROR_INVALID_SID.
  if (!users) return error ? error : ERROR_INVALID_SID;
  error = AddAllowAceToFileW(path, users, GENERIC_ALL);
  LocalFree(users);
  return error;
}

// ---------------------------------------------------------------- numbers

uint64_t DivideRoundUp64(uint64_t a, uint64_t b) { return a == 0 ? 0 : (a - 1) / b + 1; }

// For example, 0x1234 becomes 0x3412, cut to 16 bits after the shifts.
uint16_t SwapBytes16(uint16_t value) { return static_cast<uint16_t>((value >> 8) | (value << 8)); }

uint32_t SwapBytes32(uint32_t value) {
  // 0x11223344 becomes 0x44332211; the masks keep only the byte that each middle shift moves into
  // place.
  return (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u) | (value << 24);
}

uint64_t SwapBytes64(uint64_t value) {
  // Each 32-bit half is swapped and the halves trade places: 0x0102030405060708 becomes
  // 0x0807060504030201.
  return (static_cast<uint64_t>(SwapBytes32(static_cast<uint32_t>(value))) << 32) |
         SwapBytes32(static_cast<uint32_t>(value >> 32));
}

// ---------------------------------------------------------------- UTF-16 text tables

INI_TEXT* ParseIniText(const wchar_t* units, int count) {
  if (!units || count < 1 || units[0] != 0xFEFF) return nullptr;
  // Room for count units plus one: each unit after the mark yields at most one output unit, and
  // the final NUL stands in for the end.
  size_t bytes = offsetof(INI_TEXT, Text) + (static_cast<size_t>(count) + 1) * sizeof(wchar_t);
  INI_TEXT* table = static_cast<INI_TEXT*>(malloc(bytes));
  if (!table) return nullptr;
  wchar_t* out = table->Text;
  int stored = 0;
  int lineStart = 0;  // where the current line's units begin in out
  auto endLine = [&]() {
    while (stored > lineStart && out[stored - 1] == L' ') --stored;
    out[stored++] = L'\0';
    lineStart = stored;
  };
  for (int i = 1; i <= count; ++i) {
    // A 26 is supplied past the last unit, so the end of the input and a 26 inside it close the
    // last line in the same way.
    wchar_t u = i < count ? units[i] : static_cast<wchar_t>(26);
    bool hasContent = stored > lineStart;
    if (u == 26) {
      if (hasContent) endLine();
      break;
    }
    if (u == L'\t' || u == L' ') {
      // Blanks before any content are dropped; every later tab or space becomes one space, and
      // runs of blanks are not merged.
      if (hasContent) out[stored++] = L' ';
    } else if (u == L'\n' || u == L'\r') {
      // A line break closes only a line that has content, so empty lines and blank-only lines
      // disappear.
      if (hasContent) endLine();
    } else {
      out[stored++] = u;
    }
  }
  // For example, the mark followed by "  [A] \r\n\r\nx=1" becomes "[A]", NUL, "x=1", NUL, with
  // Count 8; Count includes every NUL.
  table->Count = stored;
  return table;
}

static int LineLength(const wchar_t* text, int p, int count) {
  int n = 0;
  while (p + n < count && text[p + n] != L'\0') ++n;
  return n;
}

int FindIniTextSection(const wchar_t* text, int count, const wchar_t* name) {
  if (!text || !name) return -1;
  int n = static_cast<int>(wcslen(name));
  if (n == 0) return -1;
  // p steps from one line start to the next, past each line's NUL.
  for (int p = 0; p < count; p += LineLength(text, p, count) + 1) {
    if (text[p] != L'[') continue;
    // A bracket line too short to hold the name and its closing bracket ends the whole search.
    if (p + n + 1 >= count) return -1;
    // The name must be followed directly by "]", and n*2 bytes are compared; in the example table,
    // name A matches at 0.
    if (text[p + n + 1] == L']' && EqualNoCaseBytes(text + p + 1, name, static_cast<size_t>(n) * 2)) return p;
  }
  return -1;
}

int GetIniTextSectionLength(const wchar_t* text, int count, int* longLines) {
  int lines = 0;
  int p = LineLength(text, 0, count) + 1;  // the header line itself begins with "["
  while (p < count && text[p] != L'[') {
    int length = LineLength(text, p, count);
    if (length > 1) ++lines;
    p += length + 1;
  }
  if (longLines) *longLines = lines;
  // The result is the offset of the next header relative to text, or count when there is none: 8
  // for the example table.
  return p < count ? p : count;
}

int FindIniTextKey(const wchar_t* text, int count, const wchar_t* key, int* valueOffset) {
  if (!text || !key) return -1;
  int n = static_cast<int>(wcslen(key));
  if (n == 0) return -1;
  for (int p = 0; p + n < count; p += LineLength(text, p, count) + 1) {
    if (!EqualNoCaseBytes(text + p, key, static_cast<size_t>(n) * 2)) continue;
    // Only spaces may come between the key and "="; any other unit means a longer key, so x does
    // not match the line "xy=2".
    for (int q = p + n;; ++q) {
      if (q >= count) return -1;
      if (text[q] == L'=') {
        // In the example, key x is found at 4 with its value at 6.
        if (valueOffset) *valueOffset = q + 1;
        return p;
      }
      if (text[q] != L' ') break;
    }
  }
  return -1;
}

int FindIniTextEntry(const wchar_t* text, int count, const wchar_t* section, const wchar_t* key, int* valueOffset) {
  int start = FindIniTextSection(text, count, section);
  if (start < 0) return -1;
  // The key search is limited to this section's units, so a key in a later section is not found.
  int length = GetIniTextSectionLength(text + start, count - start, nullptr);
  int value = 0;
  int at = FindIniTextKey(text + start, length, key, &value);
  if (at < 0) return -1;
  if (valueOffset) *valueOffset = start + value;
  return start + at;
}

const wchar_t* GetIniTextValue(const INI_TEXT* table, const wchar_t* section, const wchar_t* key) {
  if (!table) return nullptr;
  int value = 0;
  if (FindIniTextEntry(table->Text, table->Count, section, key, &value) < 0) return nullptr;
  // The value must start before Count; the returned pointer points into the table and is valid
  // only as long as the table is.
  if (value >= table->Count) return nullptr;
  return SkipLeadingBlanksW(table->Text + value);
}
