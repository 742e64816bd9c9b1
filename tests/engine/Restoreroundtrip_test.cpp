// Back up, restore, compare bytes: real snapshot runs (first, changed,
// unchanged) from source drive S into target drive T, then restores of a
// whole version, a folder and one file, each compared byte for byte with the
// source as it was at that version.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <map>
#include <set>

#include "engine/Enginehost.h"
#include "engine/Filecopyutil.h"
#include "engine/Planrunutil.h"
#include "engine/Restorerunutil.h"
#include "engine/Snapshotrunutil.h"
#include "engine/Versionbrowseutil.h"
#include "foundation/Winfolderutil.h"
#include "tests/engine/Enginetestfiles.h"
#include "tests/engine/Restoretestdrive.h"
#include "tests/support/Faultyfilesystem.h"

using namespace enginetest;

namespace {

class RestoreRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(source_.Ok() && target_.Ok()) << "no drive letters";
    host_.Data_Folder = data_.Path();
    // The computer's id and folder name come from a data folder of the test's own.
    SetSpecialFolderOverrideForTests(CSIDL_APPDATA, data_.Path());
    S = source_.Root();
    T = target_.Root();
    B = GetBackupDataFolder(T, true);
    ASSERT_FALSE(B.empty());
  }

  void TearDown() override { SetSpecialFolderOverrideForTests(CSIDL_APPDATA, L""); }

  std::wstring V(const SYSTEMTIME& t) const { return B + L"\\" + FormatTimestampFolderName(t); }
  std::wstring Item(const SYSTEMTIME& t, const std::wstring& rel) const {
    return V(t) + L"\\" + std::wstring(1, S[0]) + L"\\" + rel;
  }

  void ResetRun() {
    host_.Run.Stop_Flag = 0;
    host_.Run.Run_Copied_StringList.clear();
    host_.Run.Run_Failed_StringList.clear();
  }

  void MakeHistory() { MakeRestoreHistory(host_, S, T, &at1_, &at2_); }

  // Folders and files made through the long-path form only, where a
  // trailing dot or blank stays part of the name.
  static void PutLong(const std::wstring& path, const Bytes& content) {
    CreateLongFolderChain(GetTextBeforeLastBackslash(path));
    ASSERT_TRUE(WriteTestFile(path, content));
  }

  // The rows the restore page shows for a folder of a version, by caption.
  std::map<std::wstring, std::wstring> RowPaths(const std::wstring& folder) const {
    std::vector<BROWSE_ROW> rows;
    EXPECT_TRUE(ListBackupFileRows(folder, B, rows));
    EXPECT_TRUE(AppendRepeatedFileRows(folder, B, rows));
    std::map<std::wstring, std::wstring> paths;
    for (const BROWSE_ROW& r : rows) paths[r.Caption] = r.Path;
    return paths;
  }

  // "docs" holding names that differ only by a trailing dot or blank, each
  // with bytes of its own, backed up on Day(1) (copies) and again on Day(2)
  // (nothing changed: lists only). The source tree as both versions hold it.
  TEST_TREE MakeTwinHistory() {
    const std::vector<std::wstring> names = {
        L"twin", L"twin.", L"twin ", L"sub.\\inner.txt", L"sub\\inner.txt", L"a. \\b \\c.\\leaf ."};
    for (size_t i = 0; i < names.size(); ++i)
      PutLong(S + L"docs\\" + names[i], NoiseBytes(500 + 11 * i, static_cast<unsigned>(70 + i)));
    const TEST_TREE source = TreeOf(S + L"docs");
    EXPECT_EQ(source.size(), names.size());
    SnapshotDocs(host_, S, T, Day(1));
    EXPECT_TRUE(host_.Run.Run_Failed_StringList.empty());
    SnapshotDocs(host_, S, T, Day(2));
    EXPECT_TRUE(host_.Run.Run_Failed_StringList.empty());
    // Version 2 holds its lists and no copy.
    for (const std::wstring& f : ListTestFilesBelow(V(Day(2))))
      EXPECT_TRUE(IsVersionListFileName(GetLastPathComponent(L"\\" + f))) << f;
    return source;
  }

  RestoreTestDrive source_, target_;
  TempFolder data_;
  clHeadlessEngineHost host_;
  std::wstring S, T, B;
  TEST_TREE at1_, at2_;
};

}  // namespace

TEST_F(RestoreRoundTrip, WholeVersionsBackToTheSourceMatchTheirTime) {
  MakeHistory();
  // Version 3 holds no physical file at all: everything comes from the lists.
  std::vector<BROWSE_ROW> rows;
  ListBackupFileRows(Item(Day(3), L"docs"), B, rows);
  for (const BROWSE_ROW& r : rows) EXPECT_TRUE(r.Is_Folder) << r.Caption;

  ASSERT_TRUE(DeletePathTree(nullptr, S + L"docs"));
  ASSERT_EQ(RunRestoreItem(host_, V(Day(3)), RESTORE_KIND_ORIGIN, L""), 0u);
  EXPECT_TRUE(TreeOf(S + L"docs") == at2_);
  EXPECT_TRUE(host_.Run.Run_Failed_StringList.empty());

  // Version 1 over the current files: b and the deleted d come back as they were.
  ResetRun();
  ASSERT_EQ(RunRestoreItem(host_, V(Day(1)), RESTORE_KIND_ORIGIN, L""), 0u);
  TEST_TREE now = TreeOf(S + L"docs");
  now.erase(L"new\\c.txt");  // added after version 1, left alone
  EXPECT_TRUE(now == at1_);
}

TEST_F(RestoreRoundTrip, DragOutOfAFolderAndOneFileFromTheUnchangedVersion) {
  MakeHistory();
  const std::wstring drop = S + L"out";
  CreateFolderChain(drop);
  ASSERT_EQ(RunRestoreItem(host_, Item(Day(3), L"docs\\sub"), RESTORE_KIND_DRAG_OUT, drop), 0u);
  TEST_TREE sub;
  for (const auto& f : at2_)
    if (f.first.compare(0, 4, L"sub\\") == 0) sub[f.first.substr(4)] = f.second;
  ASSERT_FALSE(sub.empty());
  EXPECT_TRUE(TreeOf(drop + L"\\sub") == sub);

  // The page shows version 3's b.bin by its physical copy in version 2.
  std::vector<BROWSE_ROW> rows_;
  ListBackupFileRows(Item(Day(3), L"docs"), B, rows_);
  AppendRepeatedFileRows(Item(Day(3), L"docs"), B, rows_);
  std::wstring bPath;
  for (const BROWSE_ROW& r : rows_)
    if (r.Caption == L"b.bin") bPath = r.Path;
  EXPECT_EQ(bPath, Item(Day(2), L"docs\\b.bin"));
  ResetRun();
  ASSERT_EQ(RunRestoreItem(host_, bPath, RESTORE_KIND_DRAG_OUT, drop), 0u);
  Bytes got;
  ASSERT_TRUE(ReadTestFile(drop + L"\\b.bin", got));
  EXPECT_TRUE(got == at2_[L"b.bin"]);
  // And one file of version 1 back to its place.
  ResetRun();
  ASSERT_EQ(RunRestoreItem(host_, Item(Day(1), L"docs\\b.bin"), RESTORE_KIND_ORIGIN, L""), 0u);
  ASSERT_TRUE(ReadTestFile(S + L"docs\\b.bin", got));
  EXPECT_TRUE(got == at1_[L"b.bin"]);
}

// Names ending in a dot or a blank (made through the long-path form, where
// Windows strips nothing) are backed up as they are and come back exactly,
// from the version holding them and from a later one that points to them,
// to their place and to another folder; the file each name would be without
// its dot or blank, which the versions do not hold, is never touched.
TEST_F(RestoreRoundTrip, NamesEndingInADotOrABlankComeBackExactly) {
  const auto put = PutLong;
  const std::vector<std::wstring> names = {L"docs\\dot.", L"docs\\space ", L"docs\\folder. \\inner.txt"};
  for (size_t i = 0; i < names.size(); ++i) put(S + names[i], NoiseBytes(1000 + 7 * i, static_cast<unsigned>(40 + i)));
  const TEST_TREE source = TreeOf(S + L"docs");
  ASSERT_EQ(source.size(), names.size());
  SnapshotDocs(host_, S, T, Day(1));
  EXPECT_TRUE(host_.Run.Run_Failed_StringList.empty());
  SnapshotDocs(host_, S, T, Day(2));  // nothing changed: every file points into version 1
  EXPECT_TRUE(host_.Run.Run_Failed_StringList.empty());
  // What the names would be once stripped: not the versions' files.
  const TEST_TREE others = {{L"dot", Bytes{'d'}}, {L"space", Bytes{'s'}}, {L"folder\\inner.txt", Bytes{'i'}}};
  const auto placeOthers = [&](const std::wstring& folder) {
    for (const auto& f : others) put(folder + f.first, f.second);
  };
  const auto expected = [&] {
    TEST_TREE all = source;
    all.insert(others.begin(), others.end());
    return all;
  }();
  for (const int day : {1, 2}) {
    SCOPED_TRACE(day);
    ResetRun();
    ASSERT_TRUE(DeletePathTree(nullptr, S + L"docs"));
    placeOthers(S + L"docs\\");
    ASSERT_EQ(RunRestoreItem(host_, V(Day(day)), RESTORE_KIND_ORIGIN, L""), 0u);
    EXPECT_TRUE(host_.Run.Run_Failed_StringList.empty());
    EXPECT_TRUE(TreeOf(S + L"docs") == expected);

    ResetRun();
    const std::wstring drop = S + L"out" + std::to_wstring(day);
    placeOthers(drop + L"\\docs\\");
    ASSERT_EQ(RunRestoreItem(host_, Item(Day(day), L"docs"), RESTORE_KIND_DRAG_OUT, drop), 0u);
    EXPECT_TRUE(host_.Run.Run_Failed_StringList.empty());
    EXPECT_TRUE(TreeOf(drop + L"\\docs") == expected);

    // The browsing page offers each of them, and one picked alone comes back.
    std::map<std::wstring, std::wstring> docs = RowPaths(Item(Day(day), L"docs"));
    for (const wchar_t* name : {L"dot.", L"space ", L"folder. "}) EXPECT_EQ(docs.count(name), 1u) << name;
    EXPECT_EQ(RowPaths(Item(Day(day), L"docs\\folder. ")).count(L"inner.txt"), 1u);
    ResetRun();
    const std::wstring one = S + L"one" + std::to_wstring(day);
    CreateFolderChain(one);
    ASSERT_EQ(RunRestoreItem(host_, docs[L"space "], RESTORE_KIND_DRAG_OUT, one), 0u);
    EXPECT_TRUE(host_.Run.Run_Failed_StringList.empty());
    EXPECT_TRUE(TreeOf(one) == (TEST_TREE{{L"space ", source.at(L"space ")}}));
  }
}

namespace {

// A name for a failure's message, its ends marked so a trailing blank shows.
std::string Shown(const std::wstring& name) {
  std::string out = "[";
  for (const wchar_t c : name) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out + "]";
}

// The files of a tree with their sizes, for a failure's message.
std::string Describe(const TEST_TREE& tree) {
  std::string out;
  for (const auto& f : tree) out += " " + Shown(f.first) + " " + std::to_string(f.second.size());
  return out.empty() ? std::string(" nothing") : out;
}

// Every file of a drive, its root named without a separator so that the
// helpers' own joins give clean paths.
TEST_TREE DriveTree(const TempDrive& drive) { return TreeOf(std::wstring(1, drive.Letter()) + L":"); }

// Empties a drive for the next case.
void ClearDrive(const TempDrive& drive) {
  const std::wstring root = std::wstring(1, drive.Letter()) + L":";
  for (const std::wstring& name : ListTestFolder(root))
    EXPECT_TRUE(DeleteTreeForTests(root + L"\\" + name)) << Shown(name);
}

// Keeps the process's current folder across a test that moves it.
class CurrentFolderKeeper {
 public:
  CurrentFolderKeeper() {
    wchar_t folder[MAX_PATH + 1] = {};
    if (GetCurrentDirectoryW(MAX_PATH + 1, folder)) folder_ = folder;
  }
  ~CurrentFolderKeeper() {
    if (!folder_.empty()) SetCurrentDirectoryW(folder_.c_str());
  }
  CurrentFolderKeeper(const CurrentFolderKeeper&) = delete;
  CurrentFolderKeeper& operator=(const CurrentFolderKeeper&) = delete;

 private:
  std::wstring folder_;
};

// Every file and folder below folder (a folder's path ends in "\\"), with
// the bytes of each file; links are listed, not gone into.
TEST_TREE ListingOf(const std::wstring& folder) {
  TEST_TREE listing = TreeOf(folder);
  std::vector<std::wstring> pending = {L""};
  while (!pending.empty()) {
    const std::wstring below = pending.back();
    pending.pop_back();
    const std::wstring at = below.empty() ? folder : folder + L"\\" + below.substr(0, below.size() - 1);
    for (const std::wstring& name : ListTestFolder(at, TEST_ENTRIES_FOLDERS)) {
      listing[below + name + L"\\"];
      const DWORD a = GetFileAttributesW((L"\\\\?\\" + at + L"\\" + name).c_str());
      if (a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_REPARSE_POINT)) pending.push_back(below + name + L"\\");
    }
  }
  return listing;
}

TEST_TREE DriveListing(const TempDrive& drive) { return ListingOf(std::wstring(1, drive.Letter()) + L":"); }

}  // namespace

// A drop folder as the shell reports a drive root ("R:\"), or given with a
// trailing separator, forward slashes, "." or ".." inside, or relative, is
// made one full clean folder before any backed-up name is joined to it: every
// name comes back as itself, byte for byte, from the version with the copies
// and from the one made of lists, and nothing lands anywhere else.
TEST_F(RestoreRoundTrip, DropsOnADriveRootOrAnUntidyFolderBringEveryNameBackAsItIs) {
  RestoreTestDrive dropDrive;
  ASSERT_TRUE(dropDrive.Ok()) << "no drive letter";
  const TEST_TREE source = MakeTwinHistory();
  const std::wstring r = dropDrive.Root(), bare = r.substr(0, 2);
  const CurrentFolderKeeper keeper;
  ASSERT_TRUE(SetCurrentDirectoryW(r.c_str()));
  const struct {
    std::wstring given;
    std::wstring lands;  // below the drive root
  } cases[] = {
      {r, L""},
      {bare + L"/", L""},
      {r + L"\\", L""},
      {r + L"out\\", L"out\\"},
      {bare + L"/fwd/slash/", L"fwd\\slash\\"},
      {r + L"x\\..\\dots\\.\\in", L"dots\\in\\"},
      {r + L"..\\top", L"top\\"},
      {r + L"mine. \\", L"mine. \\"},  // the user's own folder ending in a dot and a blank
      {L"rel\\", L"rel\\"},
      {bare + L"drel", L"drel\\"},
  };
  for (const int day : {1, 2}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(day) + " " + Shown(c.given));
      ClearDrive(dropDrive);
      ResetRun();
      ASSERT_EQ(RunRestoreItem(host_, Item(Day(day), L"docs"), RESTORE_KIND_DRAG_OUT, c.given), 0u);
      EXPECT_TRUE(host_.Run.Run_Failed_StringList.empty());
      TEST_TREE want;
      for (const auto& f : source) want[c.lands + L"docs\\" + f.first] = f.second;
      const TEST_TREE got = DriveTree(dropDrive);
      EXPECT_TRUE(got == want) << Describe(got);
    }
  }
  EXPECT_TRUE(TreeOf(S + L"docs") == source);
}

// One row dropped on a drive root that holds the user's own file or folder of
// the name the row's would be once tidied: the row's name comes back beside
// it, and the user's bytes stay as they were.
TEST_F(RestoreRoundTrip, ARowDroppedOnADriveRootLeavesTheUsersFileOfTheTidiedName) {
  RestoreTestDrive dropDrive;
  ASSERT_TRUE(dropDrive.Ok()) << "no drive letter";
  const TEST_TREE source = MakeTwinHistory();
  const TEST_TREE users = {{L"twin", Bytes{'m', 'i', 'n', 'e'}}, {L"sub\\inner.txt", Bytes{'o', 'w', 'n'}}};
  for (const int day : {1, 2}) {
    const std::map<std::wstring, std::wstring> rows = RowPaths(Item(Day(day), L"docs"));
    for (const wchar_t* row : {L"twin.", L"twin ", L"sub."}) {
      SCOPED_TRACE(std::to_string(day) + " " + Shown(row));
      ASSERT_EQ(rows.count(row), 1u);
      ClearDrive(dropDrive);
      for (const auto& f : users) PutLong(dropDrive.Root() + f.first, f.second);
      ResetRun();
      ASSERT_EQ(RunRestoreItem(host_, rows.at(row), RESTORE_KIND_DRAG_OUT, dropDrive.Root()), 0u);
      EXPECT_TRUE(host_.Run.Run_Failed_StringList.empty());
      TEST_TREE want = users;
      const std::wstring below = std::wstring(row) + L"\\";
      for (const auto& f : source)
        if (f.first == row || f.first.compare(0, below.size(), below) == 0) want[f.first] = f.second;
      const TEST_TREE got = DriveTree(dropDrive);
      EXPECT_TRUE(got == want) << Describe(got);
    }
  }
}

// Every name a restore writes must stay where it is put: a trailing dot or
// blank is allowed (written through the long-path form), whatever leads
// elsewhere or names a device is not; the check other callers use still
// refuses the trailing dot and blank.
TEST(ListedNames, RestoredNamesKeepTheirDotOrBlankButNothingLeadsElsewhere) {
  const struct {
    const wchar_t* path;
    bool restorable;
  } cases[] = {
      {L"dot.", true},       {L"space ", true},    {L"folder. \\inner.txt", true},
      {L"a..b.txt", true},   {L"...", true},       {L"caf\u00e9 .txt.", true},
      {L"..", false},        {L".", false},        {L"docs\\..\\x", false},
      {L"a\\.\\b", false},   {L"CON", false},      {L"nul ", false},
      {L"COM1.txt.", false}, {L"AUX .txt", false}, {L"a:b.", false},
      {L"a/b ", false},      {L"", false},         {L"docs\\\\x.", false},
      {L"x.\\", false},      {L"C:\\x.", false},   {L"tab\t.", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsLongFormRelativePath(c.path), c.restorable) << c.path;
    EXPECT_FALSE(IsSafeRelativePath(c.path) && !c.restorable) << c.path;
  }
  for (const wchar_t* name : {L"dot.", L"space ", L"folder. "}) {
    EXPECT_TRUE(IsLongFormNameComponent(name)) << name;
    EXPECT_FALSE(IsSafeNameComponent(name)) << name;
    EXPECT_FALSE(IsSafeNameComponent(name, kMaxListedNameLength)) << name;
  }
  EXPECT_TRUE(IsLongFormRelativePath(std::wstring(254, L'n') + L"."));
  EXPECT_FALSE(IsLongFormRelativePath(std::wstring(255, L'n') + L"."));
}

// A drag-out whose item would land in a backup store (the item's own folder,
// the folder holding it, "BackupData", the store folder; a store on the drop
// folder's drive; reached through a link from another drive, a short name or
// another letter case) is refused before anything is read or written: one
// alert names the item and the error, and both drives stay exactly as they
// were. Left to run, a drop into the item itself copies its own output
// without end into the backup: the run is stopped once it has opened far
// more files than the item holds.
TEST_F(RestoreRoundTrip, ADropIntoABackupStoreIsRefusedAndTold) {
  RestoreTestDrive dropDrive;
  ASSERT_TRUE(dropDrive.Ok()) << "no drive letter";
  const TEST_TREE source = MakeTwinHistory();
  const std::wstring r = dropDrive.Root();
  const std::wstring item1 = Item(Day(1), L"docs"), item2 = Item(Day(2), L"docs");
  ASSERT_TRUE(CreateDirectoryW((r + L"links").c_str(), nullptr));
  const TestFolderLink intoItem(r + L"links\\into", item1);
  ASSERT_TRUE(intoItem.Ok());
  const std::wstring otherStore = r + L"Backup_Brelt\\OTHERPC_{0}\\BackupData";
  CreateFolderChain(otherStore);
  wchar_t shortForm[MAX_PATH] = {};
  ASSERT_NE(GetShortPathNameW(V(Day(1)).c_str(), shortForm, MAX_PATH), 0u);
  ASSERT_NE(std::wstring(shortForm), V(Day(1)));
  std::wstring lower = item1;
  CharLowerBuffW(&lower[0], static_cast<DWORD>(lower.size()));
  const struct {
    const char* name;
    std::wstring item, drop;
  } cases[] = {
      {"the item itself", item1, item1},
      {"a link on another drive into the item", item1, r + L"links\\into"},
      {"a new folder below that link", item1, r + L"links\\into\\new"},
      {"the folder holding the item, of lists only", item2, GetTextBeforeLastBackslash(item2)},
      {"BackupData", item1, B},
      {"the store folder", item2, T + L"Backup_Brelt"},
      {"the version in its short form", item1, shortForm},
      {"the item in other letter case", item2, lower},
      {"a store on the drop folder's drive", item1, otherStore},
      {"the item named through the folder that holds its drive", item1, target_.Folder() + item1.substr(2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TEST_TREE storeBefore = DriveListing(target_), dropBefore = DriveListing(dropDrive);
    ResetRun();
    host_.Alerts.clear();
    clRestoreRunner runner(host_);
    runner.Restore_Source_Path = c.item;
    runner.Restore_Target_Path = c.drop;
    {
      clFaultyFileSystem fs;
      unsigned opens = 0;
      fs.OnOpen = [&](const std::wstring&) {
        if (++opens > 20 * source.size()) host_.Run.Stop_Flag = 1;
      };
      runner.RunRestoreWithProgress();
    }
    EXPECT_EQ(runner.Last_Result, kDropInStoreError);
    EXPECT_EQ(host_.Alerts, std::vector<std::wstring>{L"Failed: 1\r\n" + c.item + L"     ErrorCode : " +
                                                      std::to_wstring(kDropInStoreError)});
    EXPECT_TRUE(host_.Run.Run_Copied_StringList.empty()) << host_.Run.Run_Copied_StringList.size();
    EXPECT_TRUE(DriveListing(target_) == storeBefore) << Describe(DriveListing(target_));
    EXPECT_TRUE(DriveListing(dropDrive) == dropBefore) << Describe(DriveListing(dropDrive));
  }
  EXPECT_TRUE(TreeOf(S + L"docs") == source);
}

// Drops beside a store are no drops into it: the store's drive root, a
// folder whose name only begins with the store's or ends in a dot after it,
// one whose name the store's begins with, another drive, a link on another drive that leads
// beside the store. Each receives every name byte for byte, from the
// version with copies and from the one of lists only, and the store stays
// as it was.
TEST_F(RestoreRoundTrip, DropsBesideABackupStoreStillRestore) {
  RestoreTestDrive dropDrive;
  ASSERT_TRUE(dropDrive.Ok()) << "no drive letter";
  const TEST_TREE source = MakeTwinHistory();
  const std::wstring r = dropDrive.Root();
  CreateFolderChain(T + L"elsewhere");
  ASSERT_TRUE(CreateDirectoryW((r + L"links").c_str(), nullptr));
  const TestFolderLink beside(r + L"links\\beside", T + L"elsewhere");
  ASSERT_TRUE(beside.Ok());
  const TEST_TREE storeBefore = ListingOf(T + L"Backup_Brelt");
  const struct {
    std::wstring drop;
    std::wstring lands;  // the folder the item lands in
  } cases[] = {
      {T, T + L"docs"},
      {T + L"Backup_Brelt2", T + L"Backup_Brelt2\\docs"},
      {T + L"Backup_Brelt.", T + L"Backup_Brelt.\\docs"},
      {T + L"Backup", T + L"Backup\\docs"},
      {r + L"out", r + L"out\\docs"},
      {r + L"links\\beside", T + L"elsewhere\\docs"},
  };
  for (const int day : {1, 2}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(day) + " " + Shown(c.drop));
      ResetRun();
      host_.Alerts.clear();
      clRestoreRunner runner(host_);
      runner.Restore_Source_Path = Item(Day(day), L"docs");
      runner.Restore_Target_Path = c.drop;
      runner.RunRestoreWithProgress();
      EXPECT_EQ(runner.Last_Result, 0u);
      EXPECT_TRUE(host_.Alerts.empty()) << (host_.Alerts.empty() ? "" : Shown(host_.Alerts[0]));
      const TEST_TREE got = TreeOf(c.lands);
      EXPECT_TRUE(got == source) << Describe(got);
      EXPECT_TRUE(DeleteTreeForTests(c.lands));
    }
  }
  EXPECT_TRUE(ListingOf(T + L"Backup_Brelt") == storeBefore);
}

// A drop folder longer than a plain path may be, on a system that refuses
// such plain paths (as Windows does without its long-path setting), also one
// below a folder of the user's ending in a dot: its volume is found and every
// name comes back byte for byte, with no alert.
TEST_F(RestoreRoundTrip, ADropFolderLongerThanAPlainPathReceivesEveryName) {
  RestoreTestDrive dropDrive;
  ASSERT_TRUE(dropDrive.Ok()) << "no drive letter";
  const TEST_TREE source = MakeTwinHistory();
  for (const std::wstring& start : {std::wstring(L"deep"), std::wstring(L"mine.")}) {
    std::wstring drop = dropDrive.Root() + start;
    while (drop.size() < 280) drop += L"\\a_folder_of_a_deep_drop_folder";
    for (const int day : {1, 2}) {
      SCOPED_TRACE(std::to_string(day) + " " + Shown(start));
      ClearDrive(dropDrive);
      CreateLongFolderChain(drop);
      ResetRun();
      host_.Alerts.clear();
      clRestoreRunner runner(host_);
      runner.Restore_Source_Path = Item(Day(day), L"docs");
      runner.Restore_Target_Path = drop;
      {
        clFaultyFileSystem fs;
        fs.RefuseLongPlainPaths();
        runner.RunRestoreWithProgress();
      }
      EXPECT_EQ(runner.Last_Result, 0u);
      EXPECT_TRUE(host_.Alerts.empty()) << (host_.Alerts.empty() ? "" : Shown(host_.Alerts[0]));
      TEST_TREE want;
      const std::wstring lands = drop.substr(3) + L"\\docs\\";
      for (const auto& f : source) want[lands + f.first] = f.second;
      const TEST_TREE got = DriveTree(dropDrive);
      EXPECT_TRUE(got == want) << Describe(got);
    }
  }
}
