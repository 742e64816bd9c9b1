// Restore runs: versions laid out on a test drive exactly as the snapshot run
// writes them (physical files, "OriSize.ini", "FileList_Repeat.ini",
// "Record.ini"), restored back to their origin and by drag-out, compared byte
// for byte with the files as they were at that version.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <map>

#include "engine/Clplanrunner.h"
#include "engine/Enginehost.h"
#include "engine/Filecopyutil.h"
#include "engine/Restorerunutil.h"
#include "engine/Versionbrowseutil.h"
#include "foundation/Textlinesutil.h"
#include "foundation/Winfolderutil.h"
#include "tests/engine/Enginetestfiles.h"
#include "tests/engine/Restoretestdrive.h"
#include "tests/support/Faultyfilesystem.h"
#include "tests/support/Runroomcases.h"

using namespace enginetest;

namespace {

const wchar_t kPc[] = L"TESTPC user_{0A1B2C3D-0000-4000-8000-000000000001}";

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }
Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::string ReadText(const std::wstring& path) {
  Bytes b;
  return ReadTestFile(path, b) ? Text(b) : std::string("<missing>");
}

// A store on a test drive with hand-made versions. Files of the backed-up
// computer live on the same drive (its letter is their "origin" drive), so
// a restore to the origin writes into the test drive.
class RestoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(drive_.Ok()) << "no test drive";
    root_ = drive_.Root();
    b_ = root_ + L"Backup_Brelt\\" + kPc + L"\\BackupData";
    letter_ = std::wstring(1, drive_.Letter());
    host_.Lang_Texts[LANG_TEXT_RESTORE_NO_SPACE] = L"no space";
  }

  std::wstring V(const std::wstring& version) const { return b_ + L"\\" + version; }
  // Path of an origin file in the store form of a version.
  std::wstring InVersion(const std::wstring& version, const std::wstring& rel) const {
    return V(version) + L"\\" + letter_ + L"\\" + rel;
  }
  std::wstring Origin(const std::wstring& rel) const { return root_ + rel; }

  // One version: files copied (rel -> content) and files unchanged (rel ->
  // version that holds the physical copy). Record.ini is written unless the
  // run is to look incomplete.
  void MakeVersion(const std::wstring& version, const std::map<std::wstring, std::string>& copied,
                   const std::map<std::wstring, std::wstring>& unchanged, bool complete = true) {
    CreateFolderChain(V(version));
    std::vector<std::wstring> sizes, repeats;
    for (const auto& f : copied) {
      const std::wstring p = InVersion(version, f.first);
      MakeFolders(GetTextBeforeLastBackslash(p));
      ASSERT_TRUE(WriteTestFile(p, B(f.second)));
      sizes.push_back(p + L"   " + std::to_wstring(f.second.size()));
    }
    for (const auto& f : unchanged) {
      const std::wstring older = InVersion(f.second, f.first);
      Bytes content;
      ASSERT_TRUE(ReadTestFile(older, content));
      CreateFolderChain(GetTextBeforeLastBackslash(InVersion(version, f.first)));
      sizes.push_back(InVersion(version, f.first) + L"   " + std::to_wstring(content.size()));
      repeats.push_back(StripDriveRoot(older));
    }
    ASSERT_EQ(SaveTextLines(GetOriginalSizePath(V(version)), sizes, TEXT_ENCODING::Utf8), 0u);
    ASSERT_EQ(SaveTextLines(GetRepeatListPath(V(version)), repeats, TEXT_ENCODING::Utf8), 0u);
    if (complete) {
      ASSERT_EQ(SaveTextLines(GetRecordPath(V(version)), {L"1", root_ + L"src", L"src", letter_ + L"\\src"},
                              TEXT_ENCODING::Utf8),
                0u);
    }
  }

  // Version 1 and 2 of src: b changed, c added, a and the folder Doc unchanged.
  void MakeTwoVersions() {
    MakeVersion(L"20240101_120000",
                {{L"src\\a.txt", "alpha one"},
                 {L"src\\b.txt", "bravo one"},
                 {L"src\\Doc\\d.txt", "delta"},
                 {L"src\\Documents\\e.txt", "echo"}},
                {});
    MakeVersion(L"20240102_120000", {{L"src\\b.txt", "bravo two, longer"}, {L"src\\new\\c.txt", "charlie"}},
                {{L"src\\a.txt", L"20240101_120000"},
                 {L"src\\Doc\\d.txt", L"20240101_120000"},
                 {L"src\\Documents\\e.txt", L"20240101_120000"}});
  }

  // Every level, also past MAX_PATH.
  static void MakeFolders(const std::wstring& folder) {
    for (size_t i = 3; i <= folder.size(); ++i)
      if (i == folder.size() || folder[i] == L'\\') MakeDir(folder.substr(0, i));
  }

  DWORD RestoreToOrigin(const std::wstring& item) { return RunRestoreItem(host_, item, RESTORE_KIND_ORIGIN, L""); }
  DWORD DragOut(const std::wstring& item, const std::wstring& target) {
    return RunRestoreItem(host_, item, RESTORE_KIND_DRAG_OUT, target);
  }

  RestoreTestDrive drive_;
  std::wstring root_, b_, letter_;
  clHeadlessEngineHost host_;
};

}  // namespace

TEST(RestorePaths, TextHelpers) {
  EXPECT_EQ(StoreFormToSourcePath(L"C\\Users\\a.txt", 0), L"C:\\Users\\a.txt");
  EXPECT_EQ(StoreFormToSourcePath(L"X:\\V\\C\\Users", 5), L"C:\\Users");
  EXPECT_EQ(StoreFormToSourcePath(L"X:\\V\\C", 5), L"C:");
  EXPECT_EQ(StoreFormToSourcePath(L"X:\\V", 5), L"");
  EXPECT_EQ(GetTextBeforeLastBackslash(L"X:\\a\\b"), L"X:\\a");
  EXPECT_EQ(GetTextBeforeLastBackslash(L"name"), L"");
  EXPECT_EQ(GetFirstRelativeComponent(L"X:\\B\\BackupData\\20240101_120000\\C", L"X:\\B\\BackupData"),
            L"20240101_120000");
  EXPECT_EQ(GetFirstRelativeComponent(L"X:\\B\\BackupData", L"X:\\B\\BackupData"), L"");
  EXPECT_EQ(GetFirstRelativeComponent(L"X:\\B\\BackupData\\Realtime", L"X:\\B\\BackupData"), L"Realtime");
}

TEST(RestorePaths, DrivePathTargets) {
  const struct {
    const wchar_t* path;
    bool ok;
  } cases[] = {
      {L"C:", true},           {L"C:\\", true},        {L"C:\\Users\\a.txt", true}, {L"D:CIM\\a.jpg", false},
      {L"DCIM", false},        {L"", false},           {L"\\\\srv\\share", false},  {L"C:\\a\\..\\..\\b", false},
      {L"C:\\a\\.\\b", false}, {L"C:\\a\\b:c", false}, {L"1:\\a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsDrivePathTarget(c.path), c.ok) << c.path;
}

TEST(RestorePaths, RepeatLinesStayInTheStore) {
  const std::wstring b = L"X:\\Backup_Brelt\\PC\\BackupData";
  const struct {
    const wchar_t* line;
    bool ok;
  } cases[] = {
      {L"Backup_Brelt\\PC\\BackupData\\20240101_120000\\C\\a.txt", true},
      {L"Backup_Brelt\\PC\\BackupData\\20240101_120000\\..\\..\\..\\secret.txt", false},
      {L"Backup_Brelt\\PC\\BackupData\\..\\x.txt", false},
      {L"C:\\Windows\\win.ini", false},
      {L"Backup_Brelt\\Other\\BackupData\\20240101_120000\\C\\a.txt", false},
      {L"Backup_Brelt\\PC\\BackupData\\20240101_120000\\C\\a.txt:stream", false},
      {L"Backup_Brelt\\PC\\BackupData\\20240101_120000\\C/../../a", false},
      {L"Backup_Brelt\\PC\\BackupData\\", false},
      {L"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsRepeatLineInsideStore(c.line, b), c.ok) << c.line;
}

TEST(RestorePaths, BackupDataFolderOfAnItem) {
  const std::wstring pc = kPc;
  const std::wstring b = L"T:\\Backup_Brelt\\" + pc + L"\\BackupData";
  EXPECT_EQ(GetBackupDataFolderOfItem(b + L"\\20240101_120000\\C\\a.txt"), b);
  EXPECT_EQ(GetBackupDataFolderOfItem(b + L"\\20240101_120000"), b);
  EXPECT_EQ(GetBackupDataFolderOfItem(b + L"\\Realtime\\C"), b);
  EXPECT_EQ(GetBackupDataFolderOfItem(L"T:\\Backup_Brelt\\(Dropbox) a@b.c\\BackupData\\20240101_120000"),
            L"T:\\Backup_Brelt\\(Dropbox) a@b.c\\BackupData");
  EXPECT_EQ(GetBackupDataFolderOfItem(b), L"");  // the browsing root itself is no item
  EXPECT_EQ(GetBackupDataFolderOfItem(b + L"\\"), L"");
  EXPECT_EQ(GetBackupDataFolderOfItem(L"T:\\Backup_Brelt\\..\\BackupData\\v"), L"");
  EXPECT_EQ(GetBackupDataFolderOfItem(L"T:\\Other\\PC\\BackupData\\v"), L"");
  EXPECT_EQ(GetBackupDataFolderOfItem(L"T:\\Backup_Brelt\\PC\\BacConRec\\v"), L"");
  EXPECT_EQ(GetBackupDataFolderOfItem(L"Backup_Brelt\\PC\\BackupData\\v"), L"");
}

TEST_F(RestoreTest, WholeVersionBackToItsOriginRestoresEveryFileAsItWas) {
  MakeTwoVersions();
  // The user's files moved on since version 2.
  CreateFolderChain(Origin(L"src"));
  ASSERT_TRUE(WriteTestFile(Origin(L"src\\a.txt"), B("alpha changed later")));
  ASSERT_TRUE(WriteTestFile(Origin(L"src\\keep.txt"), B("not in any version")));

  ASSERT_EQ(RestoreToOrigin(V(L"20240102_120000")), 0u);
  EXPECT_EQ(ReadText(Origin(L"src\\a.txt")), "alpha one");  // from version 1 through the repeat list
  EXPECT_EQ(ReadText(Origin(L"src\\b.txt")), "bravo two, longer");
  EXPECT_EQ(ReadText(Origin(L"src\\new\\c.txt")), "charlie");
  EXPECT_EQ(ReadText(Origin(L"src\\Doc\\d.txt")), "delta");
  EXPECT_EQ(ReadText(Origin(L"src\\Documents\\e.txt")), "echo");
  EXPECT_EQ(ReadText(Origin(L"src\\keep.txt")), "not in any version");
  // The version's lists are not files of the user.
  EXPECT_FALSE(Exists(root_ + L"Record.ini"));
  EXPECT_FALSE(Exists(root_ + L"OriSize.ini"));
  EXPECT_TRUE(host_.Run.Run_Failed_StringList.empty());
  EXPECT_EQ(host_.Run.Run_Copied_StringList.size(), 5u);
  EXPECT_EQ(host_.Run.Run_Total_Bytes, std::string("alpha onebravo two, longercharliedeltaecho").size());
  EXPECT_EQ(host_.Run.Idle_Flag, 1);
}

TEST_F(RestoreTest, FolderRestoreTakesOnlyItsOwnEntries) {
  MakeTwoVersions();
  ASSERT_EQ(RestoreToOrigin(InVersion(L"20240102_120000", L"src\\Doc")), 0u);
  EXPECT_EQ(ReadText(Origin(L"src\\Doc\\d.txt")), "delta");
  EXPECT_FALSE(Exists(Origin(L"src\\Documents")));  // "Doc" is no prefix of "Documents"
  EXPECT_FALSE(Exists(Origin(L"src\\a.txt")));
}

TEST_F(RestoreTest, SingleFilesFromTheVersionAndFromTheOlderCopy) {
  MakeTwoVersions();
  ASSERT_EQ(RestoreToOrigin(InVersion(L"20240102_120000", L"src\\b.txt")), 0u);
  EXPECT_EQ(ReadText(Origin(L"src\\b.txt")), "bravo two, longer");
  EXPECT_FALSE(Exists(Origin(L"src\\a.txt")));
  // The page lists an unchanged file by its older physical copy.
  ASSERT_EQ(RestoreToOrigin(InVersion(L"20240101_120000", L"src\\a.txt")), 0u);
  EXPECT_EQ(ReadText(Origin(L"src\\a.txt")), "alpha one");
  EXPECT_FALSE(Exists(Origin(L"src\\new")));
}

TEST_F(RestoreTest, DragOutOfVersionFolderAndFileLandsUnderTheDropFolder) {
  MakeTwoVersions();
  const std::wstring drop = root_ + L"drop";
  CreateFolderChain(drop);
  ASSERT_EQ(DragOut(V(L"20240102_120000"), drop), 0u);
  const std::wstring base = drop + L"\\20240102_120000\\" + letter_ + L"\\src\\";
  EXPECT_EQ(ReadText(base + L"a.txt"), "alpha one");
  EXPECT_EQ(ReadText(base + L"b.txt"), "bravo two, longer");
  EXPECT_EQ(ReadText(base + L"new\\c.txt"), "charlie");
  EXPECT_EQ(ReadText(base + L"Doc\\d.txt"), "delta");
  EXPECT_FALSE(Exists(drop + L"\\20240102_120000\\FileList_Repeat.ini"));

  const std::wstring drop2 = root_ + L"drop2";
  CreateFolderChain(drop2);
  ASSERT_EQ(DragOut(InVersion(L"20240102_120000", L"src"), drop2), 0u);
  EXPECT_EQ(ReadText(drop2 + L"\\src\\a.txt"), "alpha one");
  EXPECT_EQ(ReadText(drop2 + L"\\src\\Documents\\e.txt"), "echo");
  EXPECT_EQ(ReadText(drop2 + L"\\src\\new\\c.txt"), "charlie");

  ASSERT_EQ(DragOut(InVersion(L"20240102_120000", L"src\\b.txt"), drop2), 0u);
  EXPECT_EQ(ReadText(drop2 + L"\\b.txt"), "bravo two, longer");
  // Nothing went back to the origin.
  EXPECT_FALSE(Exists(Origin(L"src")));
}

TEST_F(RestoreTest, StoppedRestoreLeavesTheExistingFileAsItWas) {
  const Bytes big = NoiseBytes(3 * 1024 * 1024, 7);
  MakeVersion(L"20240101_120000", {{L"src\\big.bin", Text(big)}}, {});
  CreateFolderChain(Origin(L"src"));
  ASSERT_TRUE(WriteTestFile(Origin(L"src\\big.bin"), B("the user's current file")));
  host_.OnProgress = [&] {
    if (host_.Run.Run_Done_Bytes > 0) host_.Run.Stop_Flag = 1;
  };
  EXPECT_EQ(RestoreToOrigin(V(L"20240101_120000")), static_cast<DWORD>(ERROR_CANCELLED));
  EXPECT_EQ(ReadText(Origin(L"src\\big.bin")), "the user's current file");
  EXPECT_EQ(ListTestFolder(Origin(L"src")), std::vector<std::wstring>{L"big.bin"});  // no temporary copy left
  ASSERT_EQ(host_.Run.Run_Failed_StringList.size(), 1u);
  EXPECT_NE(host_.Run.Run_Failed_StringList[0].find(L"     ErrorCode : 1235"), std::wstring::npos);

  // Run again without the stop: the file is replaced completely.
  host_.OnProgress = nullptr;
  host_.Run.Stop_Flag = 0;
  ASSERT_EQ(RestoreToOrigin(V(L"20240101_120000")), 0u);
  Bytes got;
  ASSERT_TRUE(ReadTestFile(Origin(L"src\\big.bin"), got));
  EXPECT_TRUE(got == big);
}

// Writes that fail on the restore's target drive (a failing disk, a
// full one): every file is reported with the system's error, the user's
// current files stay as they were and no temporary copy is left behind.
TEST_F(RestoreTest, FailingWritesReportEveryFileAndLeaveTheCurrentFiles) {
  struct CASE {
    const char* what;
    int kind;
    DWORD error;
  };
  const CASE cases[] = {
      {"back to the origin", RESTORE_KIND_ORIGIN, ERROR_WRITE_FAULT},
      {"dragged out", RESTORE_KIND_DRAG_OUT, ERROR_DISK_FULL},
  };
  MakeTwoVersions();
  const std::wstring item = V(L"20240102_120000");
  const std::wstring drop = root_ + L"drop";
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    const bool origin = c.kind == RESTORE_KIND_ORIGIN;
    const std::wstring place = origin ? Origin(L"src") : drop + L"\\20240102_120000\\" + letter_ + L"\\src";
    CreateFolderChain(place);
    ASSERT_TRUE(WriteTestFile(place + L"\\a.txt", B("the user's current a")));
    host_.Run.Run_Copied_StringList.clear();
    host_.Run.Run_Failed_StringList.clear();
    clFaultyFileSystem fs;
    fs.FailWrites(origin ? place : drop, c.error);
    EXPECT_EQ(RunRestoreItem(host_, item, c.kind, origin ? L"" : drop), 0u);
    EXPECT_GT(fs.Failed_Calls, 0u);
    EXPECT_TRUE(host_.Run.Run_Copied_StringList.empty());
    // b and new\c of the version, a, Doc\d and Documents\e from the older copies.
    ASSERT_EQ(host_.Run.Run_Failed_StringList.size(), 5u);
    for (const std::wstring& failed : host_.Run.Run_Failed_StringList)
      EXPECT_NE(failed.find(L"     ErrorCode : " + std::to_wstring(c.error)), std::wstring::npos);
    EXPECT_EQ(TreeOf(place), (TEST_TREE{{L"a.txt", B("the user's current a")}}));
  }
}

TEST_F(RestoreTest, ReadOnlyExistingFileIsReplacedAndKeepsItsAttribute) {
  MakeVersion(L"20240101_120000", {{L"src\\ro.txt", "from the backup"}}, {});
  CreateFolderChain(Origin(L"src"));
  ASSERT_TRUE(WriteTestFile(Origin(L"src\\ro.txt"), B("old")));
  ASSERT_TRUE(SetFileAttributesW(Origin(L"src\\ro.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_EQ(RestoreToOrigin(InVersion(L"20240101_120000", L"src\\ro.txt")), 0u);
  EXPECT_EQ(ReadText(Origin(L"src\\ro.txt")), "from the backup");
  SetFileAttributesW(Origin(L"src\\ro.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(RestoreTest, QueuedRequestsRunFromTheirOwnRecords) {
  MakeTwoVersions();
  TempFolder data;
  const std::wstring queue = data.Sub(L"ResBacPlns.ini");
  const std::wstring first = InVersion(L"20240102_120000", L"src\\b.txt");
  const std::wstring second = InVersion(L"20240102_120000", L"src\\Doc");
  ASSERT_EQ(AppendRestoreRequest(queue, first, L"{ID}"), 0u);
  ASSERT_EQ(AppendRestoreRequest(queue, second, L"{ID}"), 0u);
  std::vector<std::wstring> lines;
  ASSERT_EQ(LoadTextLines(queue, lines), 0u);
  const std::vector<std::wstring> expect = {L"00000000000000001", first,  L"", L"{ID}", L"- - - - -",
                                            L"00000000000000001", second, L"", L"{ID}", L"- - - - -"};
  EXPECT_EQ(lines, expect);

  // Each request runs from its own line 2, whatever the page shows now.
  clRestoreRunner runner(host_);
  runner.Restore_Source_Path = V(L"20240101_120000");
  for (size_t r = 0; r < 2; ++r) {
    LoadTextLines(queue, lines);
    ASSERT_GE(lines.size(), 5u);
    ASSERT_EQ(runner.RunRestoreRequestItem(lines[1]), 0u);
    ASSERT_EQ(RemoveRestoreRequest(queue, lines[1], lines[3]), 0u);
    if (r == 0) {
      ASSERT_EQ(LoadTextLines(queue, lines), 0u);
      EXPECT_EQ(lines, std::vector<std::wstring>(expect.begin() + 5, expect.end()));  // the second stays queued
    }
  }
  EXPECT_FALSE(PathExists(queue));
  EXPECT_EQ(ReadText(Origin(L"src\\b.txt")), "bravo two, longer");
  EXPECT_EQ(ReadText(Origin(L"src\\Doc\\d.txt")), "delta");
  EXPECT_FALSE(Exists(Origin(L"src\\a.txt")));
  EXPECT_EQ(RemoveRestoreRequest(queue, first, L"{ID}"), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(RestoreTest, RealtimeMirrorItemsRestoreToTheirPlace) {
  const std::wstring item = b_ + L"\\Realtime\\" + letter_ + L"\\src\\live\\r.txt";
  CreateFolderChain(GetTextBeforeLastBackslash(item));
  ASSERT_TRUE(WriteTestFile(item, B("mirror")));
  ASSERT_EQ(RestoreToOrigin(item), 0u);
  EXPECT_EQ(ReadText(Origin(L"src\\live\\r.txt")), "mirror");
  ASSERT_EQ(RestoreToOrigin(b_ + L"\\Realtime"), 0u);
  EXPECT_EQ(ReadText(Origin(L"src\\live\\r.txt")), "mirror");
  EXPECT_TRUE(host_.Run.Run_Failed_StringList.empty());
}

TEST_F(RestoreTest, PhoneVersionIsRefusedForTheOriginButDragsOut) {
  // A phone version: its paths are the phone's, not drive paths.
  const std::wstring phoneB = root_ + L"Backup_Brelt\\Pixel\\BackupData";
  const std::wstring item = phoneB + L"\\Photos\\DCIM\\p.jpg";
  CreateFolderChain(GetTextBeforeLastBackslash(item));
  ASSERT_TRUE(WriteTestFile(item, B("jpeg")));
  ASSERT_EQ(RestoreToOrigin(phoneB + L"\\Photos\\DCIM"), 0u);
  ASSERT_EQ(host_.Run.Run_Failed_StringList.size(), 1u);
  EXPECT_NE(host_.Run.Run_Failed_StringList[0].find(L"ErrorCode : 123"), std::wstring::npos);
  EXPECT_FALSE(Exists(root_ + L"CIM"));
  const std::wstring drop = root_ + L"drop";
  CreateFolderChain(drop);
  ASSERT_EQ(DragOut(phoneB + L"\\Photos\\DCIM", drop), 0u);
  EXPECT_EQ(ReadText(drop + L"\\DCIM\\p.jpg"), "jpeg");
}

TEST_F(RestoreTest, ListFileNamesAreTheVersionsOwnOnlyDirectlyInIt) {
  MakeVersion(L"20240101_120000", {{L"src\\Record.ini", "user record"}, {L"src\\deep\\OriSize.ini", "user sizes"}}, {});
  const std::wstring drop = root_ + L"drop";
  CreateFolderChain(drop);
  ASSERT_EQ(DragOut(V(L"20240101_120000"), drop), 0u);
  EXPECT_EQ(ReadText(drop + L"\\20240101_120000\\" + letter_ + L"\\src\\Record.ini"), "user record");
  EXPECT_EQ(ReadText(drop + L"\\20240101_120000\\" + letter_ + L"\\src\\deep\\OriSize.ini"), "user sizes");
  EXPECT_EQ(ListTestFolder(drop + L"\\20240101_120000"), std::vector<std::wstring>{letter_});
}

TEST_F(RestoreTest, PackedFilesUnpackOnlyWithAValidHeaderAndMatchingSize) {
  ASSERT_TRUE(InitPackCodec());
  const Bytes content = TextBytes(200000);
  TempFolder tmp;
  ASSERT_TRUE(WriteTestFile(tmp.Sub(L"plain"), content));
  ASSERT_EQ(PackFile(tmp.Sub(L"plain"), tmp.Sub(L"packed"), nullptr, 0, nullptr), 0u);
  Bytes packed;
  ASSERT_TRUE(ReadTestFile(tmp.Sub(L"packed"), packed));
  BYTE key[32];
  for (int i = 0; i < 32; ++i) key[i] = static_cast<BYTE>(i * 3);
  ASSERT_EQ(PackFile(tmp.Sub(L"plain"), tmp.Sub(L"secret"), key, 3, nullptr), 0u);
  Bytes secret;
  ASSERT_TRUE(ReadTestFile(tmp.Sub(L"secret"), secret));

  MakeVersion(L"20240101_120000",
              {{L"src\\p.bin", Text(packed)}, {L"src\\user.bin", Text(packed)}, {L"src\\s.bin", Text(secret)}}, {});
  // Sizes before packing as the run records them; the user's own packed
  // file was backed up plainly, so its recorded size is its own length.
  std::vector<std::wstring> sizes = {
      InVersion(L"20240101_120000", L"src\\p.bin") + L"   " + std::to_wstring(content.size()),
      InVersion(L"20240101_120000", L"src\\user.bin") + L"   " + std::to_wstring(packed.size()),
      InVersion(L"20240101_120000", L"src\\s.bin") + L"   " + std::to_wstring(content.size())};
  ASSERT_EQ(SaveTextLines(GetOriginalSizePath(V(L"20240101_120000")), sizes, TEXT_ENCODING::Utf8), 0u);

  ASSERT_EQ(RestoreToOrigin(V(L"20240101_120000")), 0u);
  Bytes got;
  ASSERT_TRUE(ReadTestFile(Origin(L"src\\p.bin"), got));
  EXPECT_TRUE(got == content);
  ASSERT_TRUE(ReadTestFile(Origin(L"src\\user.bin"), got));
  EXPECT_TRUE(got == packed);
  EXPECT_FALSE(Exists(Origin(L"src\\s.bin")));  // no key: no ciphertext written
  ASSERT_EQ(host_.Run.Run_Failed_StringList.size(), 1u);
  EXPECT_NE(host_.Run.Run_Failed_StringList[0].find(L"s.bin     ErrorCode : " + std::to_wstring(PACK_ERROR_NO_KEY)),
            std::wstring::npos);
  // The estimate counts sizes before packing.
  EXPECT_EQ(host_.Run.Run_Total_Bytes, 2 * content.size() + packed.size());

  // With the key the encrypted file unpacks.
  host_.Run.Pack_Key = key;
  ASSERT_EQ(RestoreToOrigin(InVersion(L"20240101_120000", L"src\\s.bin")), 0u);
  ASSERT_TRUE(ReadTestFile(Origin(L"src\\s.bin"), got));
  EXPECT_TRUE(got == content);
  host_.Run.Pack_Key = nullptr;
}

TEST_F(RestoreTest, HostileRepeatLinesAreIgnoredAndReported) {
  MakeTwoVersions();
  CreateFolderChain(root_ + L"secret");
  ASSERT_TRUE(WriteTestFile(root_ + L"secret\\s.txt", B("outside the store")));
  const std::wstring older = StripDriveRoot(InVersion(L"20240101_120000", L"src\\a.txt"));
  const std::vector<std::wstring> lines = {
      older,
      StripDriveRoot(V(L"20240101_120000")) + L"\\..\\..\\..\\..\\secret\\s.txt",
      root_ + L"secret\\s.txt",
      L"Backup_Brelt\\Other\\BackupData\\20240101_120000\\" + letter_ + L"\\src\\x.txt",
  };
  ASSERT_EQ(SaveTextLines(GetRepeatListPath(V(L"20240102_120000")), lines, TEXT_ENCODING::Utf8), 0u);
  const std::wstring drop = root_ + L"drop";
  CreateFolderChain(drop);
  ASSERT_EQ(DragOut(V(L"20240102_120000"), drop), 0u);
  EXPECT_EQ(ReadText(drop + L"\\20240102_120000\\" + letter_ + L"\\src\\a.txt"), "alpha one");
  EXPECT_FALSE(Exists(drop + L"\\secret"));
  EXPECT_FALSE(Exists(drop + L"\\s.txt"));
  EXPECT_EQ(host_.Run.Run_Failed_StringList.size(), 3u);
  for (const std::wstring& f : host_.Run.Run_Failed_StringList)
    EXPECT_NE(f.find(L"     ErrorCode : 123"), std::wstring::npos) << f;
  std::vector<BROWSE_ROW> rows;
  ListBackupFileRows(InVersion(L"20240102_120000", L"src"), b_, rows);
  AppendRepeatedFileRows(InVersion(L"20240102_120000", L"src"), b_, rows);
  for (const BROWSE_ROW& r : rows) EXPECT_EQ(r.Path.find(L"secret"), std::wstring::npos) << r.Path;
}

TEST_F(RestoreTest, ShortFreeSpaceWritesNothing) {
  MakeVersion(L"20240101_120000", {{L"src\\huge.bin", "small on disk"}}, {});
  // Recorded size before packing larger than any drive.
  ASSERT_EQ(
      SaveTextLines(GetOriginalSizePath(V(L"20240101_120000")),
                    {InVersion(L"20240101_120000", L"src\\huge.bin") + L"   900000000000000000"}, TEXT_ENCODING::Utf8),
      0u);
  const std::wstring drop = root_ + L"drop";
  CreateFolderChain(drop);
  EXPECT_EQ(DragOut(V(L"20240101_120000"), drop), static_cast<DWORD>(ERROR_DISK_FULL));
  EXPECT_EQ(RestoreToOrigin(V(L"20240101_120000")), static_cast<DWORD>(ERROR_DISK_FULL));
  EXPECT_EQ(host_.Alerts, (std::vector<std::wstring>{L"no space", L"no space"}));
  EXPECT_TRUE(ListTestFolder(drop).empty());
  EXPECT_FALSE(Exists(Origin(L"src")));
  EXPECT_EQ(host_.Run.Idle_Flag, 1);
}

TEST_F(RestoreTest, EstimateCountsPerTargetDrive) {
  MakeTwoVersions();
  RESTORE_ESTIMATE e;
  EstimateRestoreBytes(host_, e, {V(L"20240102_120000")}, b_, RESTORE_KIND_ORIGIN, L"");
  const ULONGLONG all = std::string("alpha onebravo two, longercharliedeltaecho").size();
  EXPECT_EQ(e.Total_Bytes, all);
  ASSERT_EQ(e.Bytes_By_Drive.size(), 1u);
  EXPECT_EQ(e.Bytes_By_Drive[drive_.Letter()], all);
  // A drag-out counts on the drop folder's drive, in whatever form the folder
  // comes; a share has no drive letter and counts in the total only.
  for (const wchar_t* drop : {L"Q:\\x", L"q:/x/", L"Q:\\", L"Q:\\..\\x\\.", L"\\\\server\\share\\x"}) {
    RESTORE_ESTIMATE d;
    EstimateRestoreBytes(host_, d, {InVersion(L"20240102_120000", L"src\\Doc")}, b_, RESTORE_KIND_DRAG_OUT, drop);
    EXPECT_EQ(d.Total_Bytes, 5u) << drop;
    const std::map<wchar_t, ULONGLONG> none, q = {{L'Q', 5u}};
    EXPECT_TRUE(d.Bytes_By_Drive == (drop[1] == L'\\' ? none : q)) << drop;
  }
}

TEST_F(RestoreTest, RefusesItemsOutsideVersionsAndBusyRuns) {
  MakeTwoVersions();
  EXPECT_EQ(RestoreToOrigin(b_), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(RestoreToOrigin(root_ + L"elsewhere\\x"), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(DragOut(V(L"20240101_120000"), L""), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  host_.Run.Idle_Flag = 0;
  EXPECT_EQ(RestoreToOrigin(V(L"20240101_120000")), static_cast<DWORD>(ERROR_BUSY));
  EXPECT_FALSE(Exists(Origin(L"src")));
}

TEST_F(RestoreTest, RestoreTimerRunsTheDragOutAtTheThirdTickAndRemovesThePlaceholder) {
  MakeTwoVersions();
  struct Runner : clRestoreRunner {
    using clRestoreRunner::clRestoreRunner;
    void EnableRestoreTimer(bool on) override { timer = on; }
    void ShowRestoreProgress(bool show) override { shows.push_back(show); }
    bool timer = false;
    std::vector<bool> shows;
  } runner(host_);
  const std::wstring drop = root_ + L"drop";
  const std::wstring placeholder = drop + L"\\" + GetLastPathComponent(GetRestoreTempFolder(false));
  CreateFolderChain(placeholder);
  runner.Restore_Source_Path = InVersion(L"20240102_120000", L"src\\a.txt");
  runner.Restore_Target_Path = drop;
  runner.DragOut_Dropped_Path = placeholder;
  runner.StartRestoreTimer();
  EXPECT_TRUE(runner.timer);
  runner.RestoreTimerStep();
  runner.RestoreTimerStep();
  EXPECT_FALSE(Exists(drop + L"\\a.txt"));
  runner.RestoreTimerStep();
  EXPECT_FALSE(runner.timer);
  EXPECT_EQ(runner.Restore_Timer_Ticks, 0);
  EXPECT_EQ(ReadText(drop + L"\\a.txt"), "alpha one");
  EXPECT_FALSE(Exists(placeholder));
  EXPECT_EQ(runner.shows, (std::vector<bool>{true, false}));

  // A reported path that is not the placeholder is never deleted.
  runner.DragOut_Dropped_Path = drop;
  runner.StartRestoreTimer();
  for (int i = 0; i < 3; ++i) runner.RestoreTimerStep();
  EXPECT_TRUE(Exists(drop + L"\\a.txt"));
}

// ---- Browsing lists ----

namespace {
std::vector<std::wstring> Captions(const std::vector<BROWSE_ROW>& rows) {
  std::vector<std::wstring> out;
  for (const BROWSE_ROW& r : rows) out.push_back(r.Caption + (r.Incomplete ? L" (incomplete)" : L""));
  std::sort(out.begin() + (out.empty() || out[0] != L".." ? 0 : 1), out.end());
  return out;
}
}  // namespace

TEST_F(RestoreTest, BrowsingRowsAtTheRootAndInsideVersions) {
  MakeTwoVersions();
  MakeVersion(L"20240103_120000", {{L"src\\z.txt", "zulu"}}, {}, false);  // never completed
  CreateFolderChain(b_ + L"\\Realtime\\" + letter_);
  CreateFolderChain(b_ + L"\\BacConRec");
  std::vector<BROWSE_ROW> rows;
  ListBackupFileRows(b_, b_, rows);
  EXPECT_EQ(Captions(rows), (std::vector<std::wstring>{L"20240101_120000", L"20240102_120000",
                                                       L"20240103_120000 (incomplete)", L"Realtime"}));
  for (const BROWSE_ROW& r : rows) EXPECT_EQ(r.Path, b_ + L"\\" + r.Caption);

  // Inside a version: no list files, ".." first with an empty path.
  ListBackupFileRows(V(L"20240102_120000"), b_, rows);
  EXPECT_EQ(Captions(rows), (std::vector<std::wstring>{L"..", letter_}));
  EXPECT_EQ(rows[0].Path, L"");

  // The shown folder with the files the version records as unchanged.
  const std::wstring src = InVersion(L"20240102_120000", L"src");
  ListBackupFileRows(src, b_, rows);
  AppendRepeatedFileRows(src, b_, rows);
  EXPECT_EQ(Captions(rows), (std::vector<std::wstring>{L"..", L"Doc", L"Documents", L"a.txt", L"b.txt", L"new"}));
  for (const BROWSE_ROW& r : rows)
    if (r.Caption == L"a.txt") {
      EXPECT_EQ(r.Path, InVersion(L"20240101_120000", L"src\\a.txt"));
    }
  // A folder holding only unchanged files shows them.
  const std::wstring doc = InVersion(L"20240102_120000", L"src\\Doc");
  ListBackupFileRows(doc, b_, rows);
  AppendRepeatedFileRows(doc, b_, rows);
  EXPECT_EQ(Captions(rows), (std::vector<std::wstring>{L"..", L"d.txt"}));

  // A user's file named like a list file deeper down is listed.
  MakeVersion(L"20240104_120000", {{L"src\\Record.ini", "mine"}}, {});
  ListBackupFileRows(InVersion(L"20240104_120000", L"src"), b_, rows);
  EXPECT_EQ(Captions(rows), (std::vector<std::wstring>{L"..", L"Record.ini"}));

  // Nothing recorded is added inside the mirror.
  ASSERT_EQ(SaveTextLines(b_ + L"\\Realtime\\FileList_Repeat.ini",
                          {StripDriveRoot(InVersion(L"20240101_120000", L"src\\a.txt"))}, TEXT_ENCODING::Utf8),
            0u);
  rows.clear();
  AppendRepeatedFileRows(b_ + L"\\Realtime\\" + letter_ + L"\\src", b_, rows);
  AppendRepeatedFileRows(b_, b_, rows);
  EXPECT_TRUE(rows.empty());
}

TEST_F(RestoreTest, ComputerFoldersAndSubfolders) {
  MakeTwoVersions();
  CreateFolderChain(root_ + L"Backup_Brelt\\(Dropbox) a@b.c\\BackupData");
  std::vector<std::wstring> names;
  int selected = 5;
  ListComputerFolders(root_ + L"Backup_Brelt", kPc, names, &selected);
  ASSERT_EQ(names.size(), 2u);
  ASSERT_GE(selected, 0);
  EXPECT_EQ(names[selected], kPc);
  ListComputerFolders(root_ + L"Backup_Brelt", L"another", names, &selected);
  EXPECT_EQ(selected, -1);
  ListComputerFolders(root_ + L"NoStore", kPc, names, &selected);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(selected, -1);

  std::vector<BROWSE_ROW> rows;
  ListSubfolderRows(root_, rows);
  ASSERT_FALSE(rows.empty());
  EXPECT_NE(rows[0].Caption, L"..");
  ListSubfolderRows(root_ + L"Backup_Brelt", rows);
  EXPECT_EQ(Captions(rows), (std::vector<std::wstring>{L"..", L"(Dropbox) a@b.c", kPc}));
  for (const BROWSE_ROW& r : rows) EXPECT_EQ(r.Image_Index, 1);
}

TEST(BrowseRows, RepeatLinesOfAnotherShownFolderAreSkipped) {
  const std::wstring root = L"X:\\Backup_Brelt\\PC\\BackupData";
  const std::wstring vf = root + L"\\20240102_120000\\";
  const std::vector<std::wstring> lines = {
      L"Backup_Brelt\\PC\\BackupData\\20240101_120000\\C\\Users\\a.txt",
      L"Backup_Brelt\\PC\\BackupData\\20240101_120000\\C\\Users\\sub\\b.txt",
      L"Backup_Brelt\\PC\\BackupData\\20240101_120000\\C\\top.txt",
      L"Backup_Brelt\\PC\\BackupData\\20240101_120000\\..\\..\\x.txt",
  };
  std::vector<BROWSE_ROW> rows;
  AddRepeatedFileRows(lines, root + L"\\20240102_120000\\C\\Users", vf, root, rows);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Caption, L"a.txt");
  EXPECT_EQ(rows[0].Path, L"X:\\" + lines[0]);
  rows.clear();
  AddRepeatedFileRows(lines, root + L"\\20240102_120000\\C", vf, root, rows);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Caption, L"top.txt");
}

TEST(RestoreQueue, FinishedRequestRemovesOnlyItsOwnRecord) {
  TempFolder appData;
  SetSpecialFolderOverrideForTests(CSIDL_APPDATA, appData.Path());
  const std::wstring queue = GetRestoreQueuePath(true);
  ASSERT_EQ(AppendRestoreRequest(queue, L"T:\\Backup_Brelt\\PC\\BackupData\\v1\\C\\a", L"{ID}"), 0u);
  ASSERT_EQ(AppendRestoreRequest(queue, L"T:\\Backup_Brelt\\PC\\BackupData\\v1\\C\\b", L"{ID}"), 0u);
  struct Runner : clPlanRunner {
    using clPlanRunner::clPlanRunner;
    void RebuildScheduleTable() override { ++rebuilds; }
    void StartPhonePlanRun(int, BACKUP_PLAN*) override {}
    void RunRestoreRequest(int, BACKUP_PLAN*) override {}
    int rebuilds = 0;
  };
  clHeadlessEngineHost host;
  Runner runner(host);
  BACKUP_PLAN entry;
  entry.Source = PLAN_SOURCE_RESTORE;
  entry.SourcePath = L"T:\\Backup_Brelt\\PC\\BackupData\\v1\\C\\a";
  entry.PlanId = L"{ID}";
  runner.FinishPlanRun(entry);
  std::vector<std::wstring> lines;
  ASSERT_EQ(LoadTextLines(queue, lines), 0u);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1], L"T:\\Backup_Brelt\\PC\\BackupData\\v1\\C\\b");
  EXPECT_EQ(runner.rebuilds, 1);
  entry.SourcePath = lines[1];
  runner.FinishPlanRun(entry);
  EXPECT_FALSE(PathExists(queue));
  SetSpecialFolderOverrideForTests(CSIDL_APPDATA, L"");
}

TEST_F(RestoreTest, FailedItemsOfARestoreAreToldWithTheirCount) {
  MakeTwoVersions();
  // One line that leaves the store, one older copy that is gone.
  const std::vector<std::wstring> lines = {
      StripDriveRoot(InVersion(L"20240101_120000", L"src\\a.txt")),
      StripDriveRoot(V(L"20240101_120000")) + L"\\..\\..\\x.txt",
  };
  ASSERT_EQ(SaveTextLines(GetRepeatListPath(V(L"20240102_120000")), lines, TEXT_ENCODING::Utf8), 0u);
  clRestoreRunner runner(host_);
  EXPECT_EQ(runner.RunRestoreRequestItem(V(L"20240102_120000")), 0u);
  ASSERT_EQ(host_.Alerts.size(), 1u);
  EXPECT_EQ(host_.Alerts[0].compare(0, 9, L"Failed: 1"), 0) << host_.Alerts[0];
  EXPECT_NE(host_.Alerts[0].find(L"ErrorCode : 123"), std::wstring::npos) << host_.Alerts[0];
  EXPECT_EQ(ReadText(Origin(L"src\\a.txt")), "alpha one");
  ASSERT_EQ(SaveTextLines(GetRepeatListPath(V(L"20240102_120000")), {lines[0]}, TEXT_ENCODING::Utf8), 0u);

  // A queued item that no longer exists, and one outside any version.
  const struct {
    std::wstring item;
    DWORD result;
    const wchar_t* code;
  } cases[] = {
      {InVersion(L"20240102_120000", L"src\\gone.txt"), 0, L"ErrorCode : 2"},
      {root_ + L"elsewhere\\x", ERROR_INVALID_PARAMETER, L"ErrorCode : 87"},
  };
  for (const auto& c : cases) {
    host_.Alerts.clear();
    EXPECT_EQ(runner.RunRestoreRequestItem(c.item), c.result) << c.item;
    ASSERT_EQ(host_.Alerts.size(), 1u) << c.item;
    EXPECT_EQ(host_.Alerts[0].compare(0, 9, L"Failed: 1"), 0) << host_.Alerts[0];
    EXPECT_NE(host_.Alerts[0].find(c.item + L"     " + c.code), std::wstring::npos) << host_.Alerts[0];
  }
  // A drag-out onto something that is no folder of a drive or share (a
  // device) writes nothing and is told.
  host_.Alerts.clear();
  runner.Restore_Source_Path = InVersion(L"20240102_120000", L"src\\b.txt");
  runner.Restore_Target_Path = L"\\\\.\\" + letter_ + L":";
  runner.RunRestoreWithProgress();
  EXPECT_EQ(runner.Last_Result, static_cast<DWORD>(ERROR_INVALID_NAME));
  ASSERT_EQ(host_.Alerts.size(), 1u);
  EXPECT_NE(host_.Alerts[0].find(runner.Restore_Source_Path + L"     ErrorCode : 123"), std::wstring::npos)
      << host_.Alerts[0];
  EXPECT_TRUE(host_.Run.Run_Copied_StringList.empty());
  EXPECT_FALSE(Exists(root_ + L"b.txt"));
  // A restore without failures tells nothing.
  host_.Alerts.clear();
  EXPECT_EQ(runner.RunRestoreRequestItem(InVersion(L"20240102_120000", L"src\\b.txt")), 0u);
  EXPECT_TRUE(host_.Alerts.empty());
}

TEST_F(RestoreTest, ComputerFolderNameOfRepeatLinesIsComparedWithoutCase) {
  MakeTwoVersions();
  // The user name's case changed since the older runs wrote their lines.
  std::vector<std::wstring> lines;
  ASSERT_TRUE(LoadVersionListLines(GetRepeatListPath(V(L"20240102_120000")), lines));
  ASSERT_FALSE(lines.empty());
  for (std::wstring& line : lines) {
    const size_t at = line.find(L"TESTPC user");
    ASSERT_NE(at, std::wstring::npos);
    line.replace(at, 11, L"testpc USER");
  }
  ASSERT_EQ(SaveTextLines(GetRepeatListPath(V(L"20240102_120000")), lines, TEXT_ENCODING::Utf8), 0u);
  EXPECT_EQ(RestoreToOrigin(V(L"20240102_120000")), 0u);
  EXPECT_TRUE(host_.Run.Run_Failed_StringList.empty()) << host_.Run.Run_Failed_StringList.front();
  EXPECT_EQ(ReadText(Origin(L"src\\a.txt")), "alpha one");
  EXPECT_EQ(ReadText(Origin(L"src\\Doc\\d.txt")), "delta");
  std::vector<BROWSE_ROW> rows;
  ListBackupFileRows(InVersion(L"20240102_120000", L"src"), b_, rows);
  AppendRepeatedFileRows(InVersion(L"20240102_120000", L"src"), b_, rows);
  bool shown = false;
  for (const BROWSE_ROW& r : rows) shown = shown || r.Caption == L"a.txt";
  EXPECT_TRUE(shown);
}

TEST_F(RestoreTest, OnlyVersionStampFoldersAreEarlierVersions) {
  MakeVersion(L"20240101_120000", {{L"src\\a.txt", "alpha"}}, {});
  // A copy of a version folder made by hand sorts below any later version.
  const std::wstring copy = V(L"20240101_120000 - Copy");
  CreateFolderChain(copy + L"\\" + letter_ + L"\\src");
  ASSERT_TRUE(WriteTestFile(copy + L"\\" + letter_ + L"\\src\\b.txt", B("bravo")));
  EARLIER_VERSION_INDEX index;
  GatherEarlierVersionFiles(host_, index, b_, V(L"20240301_000000"));
  EXPECT_EQ(index.File_Count, 1u);
  EXPECT_EQ(index.By_Relative_Path.count(letter_ + L"\\src\\a.txt"), 1u);
  EXPECT_EQ(FindNextLowerVersionFolder(host_, b_, V(L"20240301_000000")), V(L"20240101_120000"));
  // Nor may a repeat line point into one.
  EXPECT_FALSE(IsRepeatLineInsideStore(StripDriveRoot(copy) + L"\\" + letter_ + L"\\src\\b.txt", b_));
  EXPECT_TRUE(IsRepeatLineInsideStore(StripDriveRoot(InVersion(L"20240101_120000", L"src\\a.txt")), b_));
  const struct {
    const wchar_t* name;
    bool stamp;
  } names[] = {{L"20240101_120000", true},  {L"20240101_120000 - Copy", false}, {L"Realtime", false},
               {L"2024010_1120000", false}, {L"20240101-120000", false},        {L"2024010a_120000", false}};
  for (const auto& n : names) EXPECT_EQ(IsVersionStampName(n.name), n.stamp) << n.name;
}

TEST_F(RestoreTest, ATreeDeeperThanMaxPathIsRestoredThroughLongPaths) {
  std::wstring rel = L"src\\";
  while (Origin(rel).size() < 320) rel += L"folder_of_a_deep_tree_0123456789\\";
  MakeVersion(L"20240101_120000", {{rel + L"deep.txt", "deep"}}, {});
  ASSERT_FALSE(Exists(Origin(L"src")));
  clFaultyFileSystem fs;
  fs.RefuseLongPlainPaths();  // as Windows does
  EXPECT_EQ(RestoreToOrigin(InVersion(L"20240101_120000", L"src")), 0u);
  EXPECT_TRUE(host_.Run.Run_Failed_StringList.empty()) << host_.Run.Run_Failed_StringList.front();
  fs.Clear();
  EXPECT_EQ(ReadText(Origin(rel + L"deep.txt")), "deep");
  const std::wstring drop = root_ + L"drop";
  CreateFolderChain(drop);
  host_.Run.Run_Failed_StringList.clear();
  fs.RefuseLongPlainPaths();
  EXPECT_EQ(DragOut(InVersion(L"20240101_120000", L"src"), drop), 0u);
  EXPECT_TRUE(host_.Run.Run_Failed_StringList.empty()) << host_.Run.Run_Failed_StringList.front();
  fs.Clear();
  EXPECT_EQ(ReadText(drop + L"\\" + rel + L"deep.txt"), "deep");
}

TEST_F(RestoreTest, EachFileCostsOneOpenOfItsCopyAndOneOfItsTarget) {
  // Two versions of 3 and 9 files in one folder: what the second drag-out
  // calls more than the first is what six more files cost.
  std::map<std::string, unsigned> calls[2];
  const int counts[2] = {3, 9};
  for (int k = 0; k < 2; ++k) {
    const std::wstring version = k == 0 ? L"20240101_120000" : L"20240102_120000";
    std::map<std::wstring, std::string> files;
    for (int i = 0; i < counts[k]; ++i) files[L"src\\f" + std::to_wstring(i) + L".txt"] = "file " + std::to_string(i);
    MakeVersion(version, files, {});
    const std::wstring drop = root_ + L"drop" + std::to_wstring(k);
    CreateFolderChain(drop);
    if (k == 0) {
      // Wine may name a folder of a drive made a moment ago by the drive
      // letters it read before (the copy then waits and asks once more): a
      // first drag-out, not counted, lets it read them before anything is.
      const std::wstring warmUp = root_ + L"warmup";
      CreateFolderChain(warmUp);
      ASSERT_EQ(DragOut(V(version), warmUp), 0u);
    }
    {
      clFaultyFileSystem fs;
      ASSERT_EQ(DragOut(V(version), drop), 0u);
      calls[k] = fs.Calls;
    }
    EXPECT_TRUE(host_.Run.Run_Failed_StringList.empty());
    for (int i = 0; i < counts[k]; ++i)
      EXPECT_EQ(ReadText(drop + L"\\" + version + L"\\" + letter_ + L"\\src\\f" + std::to_wstring(i) + L".txt"),
                "file " + std::to_string(i));
  }
  const unsigned more = static_cast<unsigned>(counts[1] - counts[0]);
  // The copy by its path, the target in its open folder (opened once per folder).
  EXPECT_EQ(calls[1]["CreateFileW"] - calls[0]["CreateFileW"], more);
  EXPECT_EQ(calls[1]["CreateFileInFolder"] - calls[0]["CreateFileInFolder"], more);
  // No probe open, no folder check, no attribute read or change, no move.
  for (const char* f : {"GetFileAttributesW", "GetFileAttributesExW", "SetFileAttributesW", "CreateDirectoryW",
                        "MoveFileExW", "SetFilePointerEx", "SetFileTime"})
    EXPECT_EQ(calls[1][f], calls[0][f]) << f;
}

TEST_F(RestoreTest, TargetRoomIsCheckedByTheOneRuleOfEveryRun) {
  MakeVersion(L"20240101_120000", {{L"src\\a.txt", "alpha one"}}, {});
  const std::wstring drop = root_ + L"drop";
  for (const ROOM_CASE_ROW& row : RoomCases()) {
    for (const int kind : {RESTORE_KIND_DRAG_OUT, RESTORE_KIND_ORIGIN}) {
      host_.Alerts.clear();
      DeletePathTree(nullptr, drop);
      DeletePathTree(nullptr, Origin(L"src"));
      CreateFolderChain(drop);
      clRestoreRunner runner(host_);
      runner.Restore_Target_Path = drop;
      {
        clFaultyFileSystem fs;
        StageRoomCase(fs, root_, row.Case);
        if (kind == RESTORE_KIND_DRAG_OUT) {
          runner.Restore_Source_Path = V(L"20240101_120000");
          runner.RunRestoreWithProgress();
        } else {
          runner.RunRestoreRequestItem(V(L"20240101_120000"));
        }
      }
      const bool wrote = !ListTestFolder(drop).empty() || Exists(Origin(L"src\\a.txt"));
      EXPECT_EQ(ReadRoomAnswer(host_.Alerts, L"no space", root_, wrote), row.Answer) << row.Name << " kind " << kind;
      EXPECT_EQ(host_.Run.Idle_Flag, 1) << row.Name;
    }
  }
}
