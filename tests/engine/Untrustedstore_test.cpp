// A drive can come from anyone and a source tree can hold links: names from
// listings and list files, directory links, plans planted on a drive, huge
// lists and packed files that grow on unpacking must never make a run write,
// delete or run outside its place. Every case is a crafted store or tree on
// a test drive; the checks look at the files on disk and at the run's failed
// list the user is shown.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <memory>
#include <set>

#include "engine/Enginehost.h"
#include "engine/Filecopyutil.h"
#include "engine/Folderwalkutil.h"
#include "engine/Planrunutil.h"
#include "engine/Realtimerunutil.h"
#include "engine/Restorerunutil.h"
#include "engine/Scheduletable.h"
#include "engine/Snapshotrunutil.h"
#include "engine/Versionbrowseutil.h"
#include "foundation/Textlinesutil.h"
#include "foundation/Winfolderutil.h"
#include "tests/engine/Enginetestfiles.h"
#include "tests/engine/Restoretestdrive.h"
#include "tests/support/Faultyfilesystem.h"

using namespace enginetest;

namespace {

const wchar_t kPc[] = L"OTHERPC eve_{0A1B2C3D-0000-4000-8000-00000000E0E0}";
const wchar_t kVersion[] = L"20240101_120000";

// The suffix that ends a failed-list line. FailedWith matches this exact text, five leading spaces
// included, at the end of each line, and FailedPathOf below searches for the same text without a
// code, so both break together if the spacing changes.
std::wstring Code(DWORD error) { return L"     ErrorCode : " + std::to_wstring(error); }

// The failed-list lines that end with the error code, in order.
std::vector<std::wstring> FailedWith(const clHeadlessEngineHost& host, DWORD error) {
  std::vector<std::wstring> out;
  const std::wstring tail = Code(error);
  // Lines shorter than the tail are skipped before compare, so compare never reads before the
  // line's start. Each match is returned with its suffix cut off: with error 123, the line "X:\a
  // ErrorCode : 123" gives "X:\a".
  for (const std::wstring& line : host.Run.Run_Failed_StringList)
    if (line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
      out.push_back(line.substr(0, line.size() - tail.size()));
  return out;
}

// Each test gets a fresh test drive holding one crafted version with docs\good.txt in it. b_ is
// the BackupData folder, v_ the version, docs_ the docs folder inside it, and drop_ the drag-out
// target.
class UntrustedStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // An ASSERT in SetUp ends the test before any body runs when no test drive could be had.
    ASSERT_TRUE(drive_.Ok()) << "no test drive";
    root_ = drive_.Root();
    letter_ = std::wstring(1, drive_.Letter());
    // The store layout is root\Backup_Brelt\<kPc>\BackupData\<version>\<letter>\docs. An origin
    // restore of docs_ therefore writes to root_ + "docs", which the tests below check.
    b_ = root_ + L"Backup_Brelt\\" + kPc + L"\\BackupData";
    v_ = b_ + L"\\" + kVersion;
    docs_ = v_ + L"\\" + letter_ + L"\\docs";
    drop_ = root_ + L"drop";
    // PackedFilesCountWithTheirUnpackedSize compares host_.Alerts against this exact text.
    host_.Lang_Texts[LANG_TEXT_RESTORE_NO_SPACE] = L"no space";
    CreateFolderChain(docs_);
    CreateFolderChain(drop_);
    ASSERT_TRUE(WriteTestFile(docs_ + L"\\good.txt", std::string("good")));
    // Every version in these tests gets this record file with one line before any test body runs.
    ASSERT_EQ(SaveTextLines(GetRecordPath(v_), {L"1"}, TEXT_ENCODING::Utf8), 0u);
  }

  // A version file whose listing shows another name, as a drive written by
  // another system shows names this one cannot make.
  void PlantListedAs(clFaultyFileSystem& fs, const std::wstring& realName, const std::wstring& shown) {
    // The real file has content of its own, so a run that honoured the shown name would leave a
    // file where the checks look.
    ASSERT_TRUE(WriteTestFile(docs_ + L"\\" + realName, std::string("evil")));
    // Only the listing changes. The file on disk keeps realName, and a run that enumerates docs_
    // through fs sees shown.
    fs.ListAs(docs_ + L"\\" + realName, shown);
  }

  // DragOut returns the run's result code. Files land under drop_ at the item's own name, so docs_
  // becomes drop_\docs.
  DWORD DragOut(const std::wstring& item) { return RunRestoreItem(host_, item, RESTORE_KIND_DRAG_OUT, drop_); }

  RestoreTestDrive drive_;
  std::wstring root_, letter_, b_, v_, docs_, drop_;
  clHeadlessEngineHost host_;
};

}  // namespace

// ---------------------------------------------------------------- names

TEST(ListedNames, RelativePathsPassOnlyWithPlainNames) {
  // Each case has an expected verdict. A parent step, a device name with or without an extension,
  // a colon, a trailing dot or space, a doubled separator, an empty string and an absolute path
  // all fail. Only plain names, alone or joined by single backslashes, pass.
  const struct {
    const wchar_t* path;
    bool safe;
  } cases[] = {
      {L"docs\\good.txt", true}, {L"a", true},       {L"..\\..\\evil.txt", false},
      {L"docs\\..\\x", false},   {L"CON", false},    {L"docs\\nul.txt", false},
      {L"a:b.txt", false},       {L"trail.", false}, {L"blank ", false},
      {L"docs\\\\x", false},     {L"", false},       {L"C:\\x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSafeRelativePath(c.path), c.safe) << c.path;
  // A name from a listing may be as long as the file system allows.
  EXPECT_TRUE(IsSafeRelativePath(std::wstring(255, L'n')));
  EXPECT_FALSE(IsSafeRelativePath(std::wstring(256, L'n')));
  // IsSafeNameComponent has a lower limit than IsSafeRelativePath: 201 characters already fail
  // here, while 255 pass above.
  EXPECT_FALSE(IsSafeNameComponent(std::wstring(201, L'n')));  // outside names stay short
}

// Five names end up refused: the four planted listing names and AUX.txt from the repeat list.
TEST_F(UntrustedStore, DragOutRefusesListedNamesThatLeaveOrMisnameTheDropFolder) {
  // Where "docs\..\..\evil.txt" lands once the drop folder is put in front.
  ASSERT_TRUE(WriteTestFile(v_ + L"\\evil.txt", std::string("evil")));
  clFaultyFileSystem fs;
  PlantListedAs(fs, L"r1.txt", L"..\\..\\evil.txt");
  PlantListedAs(fs, L"r2.txt", L"CON");
  PlantListedAs(fs, L"r3.txt", L"a:b.txt");
  PlantListedAs(fs, L"r4.txt", L"LPT1.txt ");
  // An unchanged file the version's list names, with a device name.
  ASSERT_EQ(SaveTextLines(GetRepeatListPath(v_), {StripDriveRoot(docs_) + L"\\AUX.txt"}, TEXT_ENCODING::Utf8), 0u);

  // Browsing shows none of them.
  std::vector<BROWSE_ROW> rows;
  // Browsing reads both the folder listing and the repeat list, so both sources of names are
  // checked against the captions.
  ListBackupFileRows(docs_, b_, rows);
  AppendRepeatedFileRows(docs_, b_, rows);
  std::set<std::wstring> captions;
  for (const BROWSE_ROW& row : rows) captions.insert(row.Caption);
  // Only the parent row and good.txt remain; every crafted name is left out of the rows.
  EXPECT_EQ(captions, (std::set<std::wstring>{L"..", L"good.txt"}));

  ASSERT_EQ(DragOut(docs_), 0u);
  EXPECT_EQ(ListTestFilesBelow(drop_), (std::set<std::wstring>{L"docs\\good.txt"}));
  EXPECT_FALSE(Exists(root_ + L"evil.txt"));
  EXPECT_FALSE(Exists(drop_ + L"\\evil.txt"));
  // Every refused name is reported with ERROR_INVALID_NAME. The failed list holds nothing else,
  // and good.txt is the one copy made.
  const std::vector<std::wstring> refused = FailedWith(host_, ERROR_INVALID_NAME);
  EXPECT_EQ(refused.size(), 5u);
  EXPECT_EQ(host_.Run.Run_Failed_StringList.size(), 5u);
  EXPECT_EQ(host_.Run.Run_Copied_StringList.size(), 1u);
}

// An origin restore has no drop folder. It writes to root_ + "docs", and it must refuse the same
// device names, here one with a trailing dot.
TEST_F(UntrustedStore, RestoreToTheOriginRefusesTheSameNames) {
  clFaultyFileSystem fs;
  PlantListedAs(fs, L"r2.txt", L"CON");
  PlantListedAs(fs, L"r4.txt", L"nul.");
  ASSERT_EQ(RunRestoreItem(host_, docs_, RESTORE_KIND_ORIGIN, L""), 0u);
  // Only good.txt reaches the origin folder; neither device name is created there.
  EXPECT_EQ(ListTestFolder(root_ + L"docs"), (std::vector<std::wstring>{L"good.txt"}));
  EXPECT_EQ(FailedWith(host_, ERROR_INVALID_NAME).size(), 2u);
}

// The link inside the version points at a folder outside the store. A drag-out must report the
// link itself and copy nothing from behind it.
TEST_F(UntrustedStore, AFolderLinkInAVersionIsListedNotFollowed) {
  CreateFolderChain(root_ + L"outside");
  ASSERT_TRUE(WriteTestFile(root_ + L"outside\\o.txt", std::string("outside")));
  TestFolderLink out(docs_ + L"\\out", root_ + L"outside");
  // Making a directory link can fail without the needed rights, so the test is skipped rather than
  // failed.
  if (!out.Ok()) GTEST_SKIP() << "no link could be made";
  ASSERT_EQ(DragOut(docs_), 0u);
  EXPECT_EQ(ListTestFilesBelow(drop_), (std::set<std::wstring>{L"docs\\good.txt"}));
  // Exactly one failed line names the link, and o.txt never reaches drop_.
  EXPECT_EQ(FailedWith(host_, kLinkNotFollowedError), (std::vector<std::wstring>{docs_ + L"\\out"}));
}

// ---------------------------------------------------------------- lists

TEST(VersionLists, ReadLineByLineWithoutEmptyLinesAndWithACap) {
  // The list mixes 3000 leading LFs, CRLF lines, blank lines, a UTF-8 é, 70000 bare CRs and a last
  // line with no terminator. Only the three lines with text come back.
  TempFolder dir;
  const std::wstring list = dir.Sub(L"FileList_Repeat.ini");
  std::string text(3000, '\n');
  text += "first\r\n\r\n\r\ncaf\xC3\xA9\r\n";
  text += std::string(70000, '\r') + "last";
  ASSERT_TRUE(WriteTestFile(list, text));
  std::vector<std::wstring> lines;
  ASSERT_EQ(ReadVersionListLines(list, lines), 0u);
  EXPECT_EQ(lines, (std::vector<std::wstring>{L"first", L"caf\u00E9", L"last"}));
  // Not UTF-8: the ANSI code page.
  ASSERT_TRUE(WriteTestFile(list, std::string("\r\nabc\r\nx\xE9\r\n")));
  ASSERT_EQ(ReadVersionListLines(list, lines), 0u);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], L"abc");
  // Over the cap: not read at all.
  ASSERT_TRUE(WriteTestFile(list, text));
  // The third argument is the cap in bytes. One byte under the file's size fails with
  // ERROR_FILE_TOO_LARGE and leaves lines empty, even though the earlier call filled it. A cap
  // equal to the size passes, so the cap is inclusive.
  EXPECT_EQ(ReadVersionListLines(list, lines, text.size() - 1), static_cast<DWORD>(ERROR_FILE_TOO_LARGE));
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(ReadVersionListLines(list, lines, text.size()), 0u);
  // A missing list is an error of its own, not an empty list.
  EXPECT_EQ(ReadVersionListLines(dir.Sub(L"none.ini"), lines), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// The list is made one byte over kMaxVersionListBytes by moving the file pointer and setting the
// end, without writing the bytes out.
TEST_F(UntrustedStore, AListOverTheCapIsReportedAndTheRestRestored) {
  const std::wstring list = GetRepeatListPath(v_);
  {
    clFileHandle f(CreateFileW(list.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(f.Valid());
    LARGE_INTEGER size;
    size.QuadPart = static_cast<LONGLONG>(kMaxVersionListBytes) + 1;
    ASSERT_TRUE(SetFilePointerEx(f.Get(), size, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(f.Get()));
  }
  // The drag-out still succeeds overall. The too-large list becomes one failed item, named by its
  // own path.
  ASSERT_EQ(DragOut(docs_), 0u);
  EXPECT_EQ(ListTestFilesBelow(drop_), (std::set<std::wstring>{L"docs\\good.txt"}));
  EXPECT_EQ(FailedWith(host_, ERROR_FILE_TOO_LARGE), (std::vector<std::wstring>{list}));
}

// ---------------------------------------------------------------- free space

TEST_F(UntrustedStore, PackedFilesCountWithTheirUnpackedSize) {
  // 8 MiB of one repeated byte packs to under 1 MiB. A restore sized by the packed file would
  // therefore ask for far less space than it writes.
  ASSERT_TRUE(InitPackCodec());
  TempFolder tmp;
  const Bytes content(8 * 1024 * 1024, 'z');
  ASSERT_TRUE(WriteTestFile(tmp.Sub(L"plain"), content));
  ASSERT_EQ(PackFile(tmp.Sub(L"plain"), docs_ + L"\\big.bin", nullptr, 0, nullptr), 0u);
  Bytes packed;
  ASSERT_TRUE(ReadTestFile(docs_ + L"\\big.bin", packed));
  ASSERT_LT(packed.size(), 1024u * 1024u);
  // No "OriSize.ini": only the file itself tells how large it gets.
  RESTORE_ESTIMATE e;
  // The estimate must read the unpacked size from the packed file. That is 8,388,608 bytes plus
  // the 4 of good.txt ("good"), 8,388,612 in all.
  EstimateRestoreBytes(host_, e, {docs_}, b_, RESTORE_KIND_DRAG_OUT, drop_);
  EXPECT_EQ(e.Total_Bytes, content.size() + 4);
  clFaultyFileSystem fs;
  // The drive reports full after 2 MiB more is written, well below the unpacked size.
  fs.FillUpAfter(root_, 2 * 1024 * 1024);
  EXPECT_EQ(DragOut(docs_), static_cast<DWORD>(ERROR_DISK_FULL));
  EXPECT_EQ(host_.Alerts, (std::vector<std::wstring>{L"no space"}));
  // The run fails with ERROR_DISK_FULL, raises the one alert, and leaves the drop folder empty.
  EXPECT_TRUE(ListTestFolder(drop_).empty());
}

// ---------------------------------------------------------------- links in walks

TEST_F(UntrustedStore, SnapshotListsFolderLinksAndNeverWalksThem) {
  const std::wstring src = root_ + L"src";
  CreateFolderChain(src);
  ASSERT_TRUE(WriteTestFile(src + L"\\a.txt", std::string("alpha")));
  // The store folder is created first so the link to Backup_Brelt below has a target.
  GetBackupDataFolder(root_, true);
  // The loop link has the relative target ".". Walking into it would revisit src without end.
  TestFolderLink loop(src + L"\\loop", L".");
  if (!loop.Ok()) GTEST_SKIP() << "no link could be made";
  TestFolderLink store(src + L"\\store", root_ + L"Backup_Brelt");
  ASSERT_TRUE(store.Ok());
  ASSERT_TRUE(IsLinkPath(src + L"\\loop"));

  PLAN_SOURCE_LIST list;
  AllocPlanSources(list, 1);
  FillPlanSources({src}, list);
  ULONGLONG bytes = 0, files = 0;
  // Only a.txt is counted: 5 bytes for "alpha", and neither link adds bytes or files.
  CountSnapshotBytes(host_, bytes, files, list, root_);
  EXPECT_EQ(bytes, 5u);
  EXPECT_EQ(files, 1u);
  // The total is set from the count, as a run would set it before copying.
  host_.Run.Run_Total_Bytes = bytes;
  const SNAPSHOT_RESULT r = BackupToNewVersion(host_, Day(1), list, root_);
  ASSERT_TRUE(r.Completed);
  // The new version holds src\a.txt alone; nothing from the loop or from the store is copied into
  // it.
  EXPECT_EQ(ListTestFilesBelow(r.Version_Folder + L"\\" + letter_), (std::set<std::wstring>{L"src\\a.txt"}));
  std::vector<std::wstring> skipped = FailedWith(host_, kLinkNotFollowedError);
  // Sorted because the walk's order between the two links is not fixed.
  std::sort(skipped.begin(), skipped.end());
  EXPECT_EQ(skipped, (std::vector<std::wstring>{src + L"\\loop", src + L"\\store"}));
}

TEST_F(UntrustedStore, ARealtimeMirrorThatIsALinkIsNeitherWrittenNorDeleted) {
  TempFolder appData;
  // CSIDL_APPDATA is redirected to a temp folder for the realtime list. It is reset before the
  // skip and the checks below.
  SetSpecialFolderOverrideForTests(CSIDL_APPDATA, appData.Path());
  const std::wstring src = root_ + L"rtsrc";
  CreateFolderChain(src);
  ASSERT_TRUE(WriteTestFile(src + L"\\new.txt", std::string("new")));
  // The victim: what a link planted as the mirror folder points at.
  const std::wstring mirror = GetRealtimeBackupFolder(root_, false);
  const std::wstring elsewhere = root_ + L"elsewhere";
  // The victim is where the mirror copy of gone.txt would be if the mirror root were elsewhere. A
  // pass that followed the planted link and deleted gone.txt's copy would delete this file.
  const std::wstring victim = RealTimeMirrorPathOf(elsewhere, src + L"\\gone.txt");
  CreateFolderChain(GetParentFolder(victim));
  ASSERT_TRUE(WriteTestFile(victim, std::string("keep me")));
  CreateFolderChain(GetParentFolder(mirror));
  TestFolderLink link(mirror, elsewhere);
  const bool linked = link.Ok();
  REALTIME_PASS_PLAN plan;
  plan.PlanId = L"RtLink" + std::to_wstring(GetCurrentProcessId());
  plan.DeviceRoot = root_;
  plan.Sources = {src};
  // The list names a file that is gone at the source: its mirror copy would go.
  ASSERT_EQ(SaveRealTimeList(plan.PlanId, {BuildRealTimeEntry(src + L"\\gone.txt", L"{X}", nullptr)}), 0u);
  REALTIME_PASS_OUTCOME out;
  // The pass runs only when the link exists. Its result must not be REALTIME_PASS_DONE.
  if (linked) out = RunRealTimeBackup(host_, L"4096<?>C:\\x<?>", plan, REALTIME_PASS_HOOKS());
  SetSpecialFolderOverrideForTests(CSIDL_APPDATA, L"");
  if (!linked) GTEST_SKIP() << "no link could be made";
  EXPECT_NE(out.Result, REALTIME_PASS_DONE);
  TEST_TREE tree;
  // elsewhere must still hold exactly its one file, with its bytes unchanged.
  ASSERT_TRUE(ReadTestTree(elsewhere, &tree));
  ASSERT_EQ(tree.size(), 1u);
  EXPECT_EQ(std::string(tree.begin()->second.begin(), tree.begin()->second.end()), "keep me");
  // The mirror folder itself is the one failed item.
  EXPECT_EQ(FailedWith(host_, kLinkNotFollowedError), (std::vector<std::wstring>{mirror}));
}

// ---------------------------------------------------------------- plans on a drive

TEST_F(UntrustedStore, ReadingTheScheduleCreatesNothingAndRefusesForeignSources) {
  TempFolder appData;
  SetSpecialFolderOverrideForTests(CSIDL_APPDATA, appData.Path());
  SCHEDULE_INPUTS in;
  SCHEDULE_DEVICE device;
  device.Letters.push_back({drive_.Letter(), DRIVE_FIXED});
  in.Devices.push_back(device);
  SCHEDULE_TABLE table;
  // Rebuilding the table for one fixed drive that has no plan file must neither create this
  // computer's folder on it nor yield a plan.
  RebuildScheduleTable(table, in);
  const std::wstring mine = root_ + L"Backup_Brelt\\" + GetComputerFolderName();
  EXPECT_FALSE(Exists(mine)) << "this computer's folder name stays off a drive it never wrote";
  EXPECT_TRUE(table.Backup_Plans_List.empty());

  // Plans planted under this computer's name anyway: only a local folder runs.
  const char* const sources[] = {
      "\\\\server\\share\\x", "D:\\data\\..\\..\\Windows", "relative\\x", "D:", "D:\\data/..", "D:\\data"};
  std::string text;
  int n = 0;
  for (const char* s : sources)
    text += std::string("01000000000010000\r\n") + s + "\r\n0;9;0;1;0;0;1;\r\n{PLAN" + std::to_string(n++) +
            "}\r\n- - - - -\r\n";
  // The plan file is written at the path this computer's own folder on the drive would use.
  ASSERT_TRUE(WriteTestFile(GetPlanFilePath(root_, true), text));
  RebuildScheduleTable(table, in);
  SetSpecialFolderOverrideForTests(CSIDL_APPDATA, L"");
  ASSERT_EQ(table.Backup_Plans_List.size(), 1u);
  // The one kept plan is the plain local folder, with its source unchanged.
  EXPECT_EQ(table.Backup_Plans_List[0]->SourcePath, L"D:\\data");
}

// ---------------------------------------------------------------- a store that goes away

namespace {

// The path of a failed-list line (the text before its error code).
std::wstring FailedPathOf(const std::wstring& line) {
  // A line with no error suffix is returned whole.
  const size_t at = line.find(L"     ErrorCode : ");
  return at == std::wstring::npos ? line : line.substr(0, at);
}

// The failed list names path itself or one of the folders above it.
bool FailedListCovers(const clHeadlessEngineHost& host, const std::wstring& path) {
  for (const std::wstring& line : host.Run.Run_Failed_StringList) {
    const std::wstring failed = FailedPathOf(line);
    // A prefix only counts when it ends at a backslash. Failed "X:\docs" covers "X:\docs\f" but
    // not "X:\docs2\f", where the next character is '2'.
    if (failed == path ||
        (path.size() > failed.size() && path.compare(0, failed.size(), failed) == 0 && path[failed.size()] == L'\\'))
      return true;
  }
  return false;
}

}  // namespace

TEST_F(UntrustedStore, ARestoreWhoseStoreDriveIsPulledTellsEveryFileItDidNotRestore) {
  const std::vector<std::wstring> names = {L"f1.bin", L"f2.bin", L"sub\\f3.bin", L"sub\\f4.bin", L"sub\\deep\\f5.bin"};
  // The version's own files, or its first file and four unchanged ones its
  // list names in an earlier version.
  const std::wstring older = b_ + L"\\20231231_120000\\" + letter_ + L"\\docs";
  const struct {
    int kind;
    DWORD error;  // what the pulled drive answers
    bool listed;
  } cases[] = {
      {RESTORE_KIND_DRAG_OUT, ERROR_PATH_NOT_FOUND, false}, {RESTORE_KIND_DRAG_OUT, ERROR_NOT_READY, false},
      {RESTORE_KIND_ORIGIN, ERROR_PATH_NOT_FOUND, false},   {RESTORE_KIND_ORIGIN, ERROR_NOT_READY, false},
      {RESTORE_KIND_DRAG_OUT, ERROR_PATH_NOT_FOUND, true},  {RESTORE_KIND_DRAG_OUT, ERROR_NOT_READY, true},
      {RESTORE_KIND_ORIGIN, ERROR_PATH_NOT_FOUND, true},    {RESTORE_KIND_ORIGIN, ERROR_NOT_READY, true},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty docs folder and no older version, so nothing from the
    // previous case is restored.
    ASSERT_TRUE(DeleteTreeForTests(docs_ + L"\\f1.bin") && DeleteTreeForTests(docs_ + L"\\f2.bin"));
    ASSERT_TRUE(DeleteTreeForTests(docs_ + L"\\sub") && DeleteTreeForTests(older));
    std::vector<std::wstring> repeat;
    for (size_t i = 0; i < names.size(); ++i) {
      // In listed cases, the first file stays in this version and the other four go to the older
      // version, named by the repeat list.
      const std::wstring file = (c.listed && i > 0 ? older : docs_) + L"\\" + names[i];
      CreateFolderChain(GetParentFolder(file));
      // Each file is 600000 noise bytes seeded by its index plus one, so a misplaced file fails
      // the byte compare.
      ASSERT_TRUE(WriteTestFile(file, NoiseBytes(600000, static_cast<unsigned>(i + 1))));
      if (c.listed && i > 0) repeat.push_back(StripDriveRoot(file));
    }
    ASSERT_EQ(SaveTextLines(GetRepeatListPath(v_), repeat, TEXT_ENCODING::Utf8), 0u);
    const std::wstring target = c.kind == RESTORE_KIND_ORIGIN ? root_ + L"docs" : drop_ + L"\\docs";
    ASSERT_TRUE(DeleteTreeForTests(target));
    host_.Alerts.clear();
    clFaultyFileSystem fs;
    bool pulled = false;
    // The drive goes once the first file is written.
    host_.OnProgress = [&] {
      // The drive is pulled once, after at least 600000 bytes (one file's worth) are done.
      if (pulled || host_.Run.Run_Done_Bytes < 600000) return;
      // From here on, every access below Backup_Brelt answers c.error.
      fs.Vanish(root_ + L"Backup_Brelt", c.error);
      pulled = true;
    };
    clRestoreRunner runner(host_);
    if (c.kind == RESTORE_KIND_ORIGIN) {
      runner.RunRestoreRequestItem(docs_);
    } else {
      runner.Restore_Source_Path = docs_;
      runner.Restore_Target_Path = drop_;
      runner.RunRestoreWithProgress();
    }
    host_.OnProgress = nullptr;
    // The file system is restored before the checks, so reading back the restored files goes to
    // the real disk.
    fs.Clear();
    const std::string what = std::to_string(c.error) + (c.listed ? " listed" : " own");
    ASSERT_TRUE(pulled) << what;
    // The run must end with an error and raise exactly one alert.
    EXPECT_NE(runner.Last_Result, 0u) << what;
    EXPECT_EQ(host_.Alerts.size(), 1u) << what;
    size_t restored = 0;
    for (const std::wstring& name : names) {
      std::string got;
      if (ReadTestFile(target + L"\\" + name, got)) {
        // The address difference recovers the name's index, and so the seed its file was written
        // with.
        const Bytes want = NoiseBytes(600000, static_cast<unsigned>(&name - &names[0] + 1));
        EXPECT_TRUE(Bytes(got.begin(), got.end()) == want) << name;
        ++restored;
      } else {
        // Every file not restored must be on the failed list, itself or through a folder above it.
        EXPECT_TRUE(FailedListCovers(host_, docs_ + L"\\" + name))
            << what << ": " << name << " was neither restored nor told";
      }
    }
    // At least one file must be missing, so the pull took effect during the run and not after it.
    EXPECT_LT(restored, names.size()) << what;
  }
}

TEST_F(UntrustedStore, AMissingListMeansNothingUnchangedOnlyWhileTheVersionIsThere) {
  // With no repeat list, the version itself answers whether it has unchanged files.
  ASSERT_TRUE(DeleteTreeForTests(GetRepeatListPath(v_)));
  const struct {
    DWORD vanished;  // 0: the drive is there
    DWORD result;
  } cases[] = {{0, 0}, {ERROR_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND}, {ERROR_NOT_READY, ERROR_NOT_READY}};
  for (const auto& c : cases) {
    clFaultyFileSystem fs;
    if (c.vanished) fs.Vanish(root_ + L"Backup_Brelt", c.vanished);
    std::vector<RESTORE_REPEAT_ENTRY> entries;
    // A missing list means no entries only while the store is there. Once it is gone, the drive's
    // error comes back instead of an empty success.
    EXPECT_EQ(CollectRepeatEntries(v_, docs_, true, b_, entries, nullptr), c.result) << c.vanished;
    EXPECT_TRUE(entries.empty());
  }
}

// ---------------------------------------------------------------- links in a version and in the drop folder

TEST_F(UntrustedStore, AVersionItemThatIsALinkIsNeverReadThrough) {
  const std::wstring elsewhere = root_ + L"elsewhere";
  CreateFolderChain(elsewhere);
  ASSERT_TRUE(WriteTestFile(elsewhere + L"\\secret.txt", std::string("secret")));
  // The link sits inside the version and points at a folder holding secret.txt.
  TestFolderLink lnk(docs_ + L"\\lnk", elsewhere);
  if (!lnk.Ok()) GTEST_SKIP() << "no link could be made";

  // Browsing offers no way into it.
  std::vector<BROWSE_ROW> rows;
  ListBackupFileRows(docs_, b_, rows);
  // The link may be listed, but never as a folder that could be opened.
  for (const BROWSE_ROW& row : rows) EXPECT_FALSE(row.Is_Folder && row.Caption == L"lnk");

  const struct {
    std::wstring item;
    int kind;
  } cases[] = {
      {docs_ + L"\\lnk", RESTORE_KIND_DRAG_OUT},
      {docs_ + L"\\lnk", RESTORE_KIND_ORIGIN},
      {docs_ + L"\\lnk\\secret.txt", RESTORE_KIND_DRAG_OUT},
      {docs_ + L"\\lnk\\secret.txt", RESTORE_KIND_ORIGIN},
  };
  for (const auto& c : cases) {
    host_.Alerts.clear();
    clRestoreRunner runner(host_);
    if (c.kind == RESTORE_KIND_ORIGIN) {
      // A planted restore request naming the item runs this way.
      runner.RunRestoreRequestItem(c.item);
    } else {
      runner.Restore_Source_Path = c.item;
      runner.Restore_Target_Path = drop_;
      runner.RunRestoreWithProgress();
    }
    // In all four cases nothing is written, nothing counted as copied, exactly the requested item
    // fails, and one alert is raised.
    EXPECT_TRUE(ListTestFilesBelow(drop_).empty()) << c.item;
    EXPECT_FALSE(Exists(root_ + L"docs")) << c.item;
    EXPECT_TRUE(host_.Run.Run_Copied_StringList.empty()) << c.item;
    EXPECT_EQ(FailedWith(host_, kLinkNotFollowedError), (std::vector<std::wstring>{c.item})) << c.item;
    EXPECT_EQ(host_.Alerts.size(), 1u) << c.item;
  }
}

TEST_F(UntrustedStore, ADragOutNeverWritesThroughALinkBelowTheDropFolder) {
  ASSERT_TRUE(WriteTestFile(docs_ + L"\\normal.txt", std::string("from the store")));
  CreateFolderChain(docs_ + L"\\sub");
  ASSERT_TRUE(WriteTestFile(docs_ + L"\\sub\\new.txt", std::string("new")));
  // The victim is the folder a link planted inside the drop folder points at.
  const std::wstring victim = root_ + L"dropv";
  const struct {
    const wchar_t* link;             // below the drop folder
    std::set<std::wstring> written;  // what lands in the drop folder
  } cases[] = {
      {L"docs", {}},
      {L"docs\\sub", {L"docs\\good.txt", L"docs\\normal.txt"}},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty drop folder and a victim holding only normal.txt with "keep
    // me".
    ASSERT_TRUE(DeleteTreeForTests(drop_));
    ASSERT_TRUE(DeleteTreeForTests(victim));
    CreateFolderChain(victim);
    ASSERT_TRUE(WriteTestFile(victim + L"\\normal.txt", std::string("keep me")));
    const std::wstring link = drop_ + L"\\" + c.link;
    CreateFolderChain(GetParentFolder(link));
    // The link is planted before the run, at the place where the drag-out writes docs or docs\sub.
    TestFolderLink planted(link, victim);
    if (!planted.Ok()) GTEST_SKIP() << "no link could be made";
    host_.Run.Run_Copied_StringList.clear();
    host_.Run.Run_Failed_StringList.clear();
    EXPECT_EQ(DragOut(docs_), 0u) << c.link;
    EXPECT_EQ(ListTestFilesBelow(victim), (std::set<std::wstring>{L"normal.txt"})) << c.link;
    std::string kept;
    ASSERT_TRUE(ReadTestFile(victim + L"\\normal.txt", kept));
    EXPECT_EQ(kept, "keep me") << c.link;
    std::set<std::wstring> written;
    for (const std::wstring& f : ListTestFilesBelow(drop_))
      if (f.compare(0, wcslen(c.link), c.link) != 0) written.insert(f);
    EXPECT_EQ(written, c.written) << c.link;
    // Writing through the link is refused and reported rather than passed over silently.
    EXPECT_FALSE(FailedWith(host_, kLinkNotFollowedError).empty()) << c.link;
  }
}

// ---------------------------------------------------------------- a source that leads into the store

TEST_F(UntrustedStore, ASnapshotSourceThatIsALinkOrLeadsThroughOneIsRefused) {
  GetBackupDataFolder(root_, true);
  const std::wstring src = root_ + L"srcs";
  CreateFolderChain(src);
  ASSERT_TRUE(WriteTestFile(src + L"\\plain.txt", std::string("plain")));
  // One source is itself a link into the store; the other reaches the store through the link above
  // it.
  TestFolderLink storeLink(src + L"\\storelink", root_ + L"Backup_Brelt");
  if (!storeLink.Ok()) GTEST_SKIP() << "no link could be made";
  TestFolderLink aboveLink(root_ + L"above", root_ + L"Backup_Brelt");
  ASSERT_TRUE(aboveLink.Ok());
  // Both refused sources lead into Backup_Brelt, one as a link and one through a link higher up.
  const std::vector<std::wstring> refused = {src + L"\\storelink", root_ + L"above\\" + kPc};
  for (const std::wstring& source : refused)
    EXPECT_EQ(CheckSourceAllowed(source, root_), kLinkNotFollowedError) << source;
  EXPECT_EQ(CheckSourceAllowed(src, root_), 0u);

  PLAN_SOURCE_LIST list;
  AllocPlanSources(list, 3);
  // Three sources; only plain.txt is counted, at its 5 bytes.
  FillPlanSources({refused[0], refused[1], src + L"\\plain.txt"}, list);
  ULONGLONG bytes = 0, files = 0;
  CountSnapshotBytes(host_, bytes, files, list, root_);
  EXPECT_EQ(bytes, 5u);
  EXPECT_EQ(files, 1u);
  host_.Run.Run_Total_Bytes = bytes;
  const SNAPSHOT_RESULT r = BackupToNewVersion(host_, Day(1), list, root_);
  ASSERT_TRUE(r.Completed);
  EXPECT_EQ(ListTestFilesBelow(r.Version_Folder + L"\\" + letter_), (std::set<std::wstring>{L"srcs\\plain.txt"}));
  // No sort is needed here: the failed lines follow the order of the sources in the list.
  EXPECT_EQ(FailedWith(host_, kLinkNotFollowedError), refused);
}

// ---------------------------------------------------------------- one hostile line

TEST_F(UntrustedStore, AListLineOfSixteenThousandLevelsIsAFailedItemNotACrash) {
  std::wstring deep = StripDriveRoot(v_) + L"\\" + letter_ + L"\\docs";
  while (deep.size() < 32000) deep += L"\\a";
  deep += L"\\x.txt";
  ASSERT_EQ(SaveTextLines(GetRepeatListPath(v_), {deep}, TEXT_ENCODING::Utf8), 0u);
  const int kinds[] = {RESTORE_KIND_DRAG_OUT, RESTORE_KIND_ORIGIN};
  for (int kind : kinds) {
    host_.Run.Run_Copied_StringList.clear();
    host_.Run.Run_Failed_StringList.clear();
    // Both kinds succeed overall and still restore good.txt.
    EXPECT_EQ(RunRestoreItem(host_, docs_, kind, kind == RESTORE_KIND_ORIGIN ? L"" : drop_), 0u);
    const std::wstring target = kind == RESTORE_KIND_ORIGIN ? root_ + L"docs" : drop_ + L"\\docs";
    std::string good;
    EXPECT_TRUE(ReadTestFile(target + L"\\good.txt", good));
    ASSERT_EQ(host_.Run.Run_Failed_StringList.size(), 1u);
    // The one failed line names the deep path with the drive root put back in front.
    EXPECT_EQ(FailedPathOf(host_.Run.Run_Failed_StringList[0]), root_ + deep);
  }
}

TEST(FolderChains, AChainOfAnyDepthIsMadeOrRefusedWithoutRecursion) {
  TempFolder dir;
  ASSERT_TRUE(WriteTestFile(dir.Sub(L"file.txt"), std::string("x")));
  std::wstring made = dir.Path(), underFile = dir.Sub(L"file.txt");
  // Sixty levels, each made in turn below the last.
  for (int i = 0; i < 60; ++i) made += L"\\level" + std::to_wstring(i);
  // Sixteen thousand levels below a file: none can be made, and the call
  // must come back rather than exhaust the stack.
  while (underFile.size() < 32000) underFile += L"\\a";
  const struct {
    std::wstring chain;
    bool exists;
  } cases[] = {{made, true}, {underFile, false}, {dir.Sub(L"file.txt\\a"), false}};
  for (const auto& c : cases) {
    CreateLongFolderChain(c.chain);
    EXPECT_EQ(Exists(c.chain), c.exists) << c.chain.size();
  }
  // The refused chains leave no folders behind: only file.txt and the first level of the made
  // chain are in dir.
  EXPECT_EQ(ListTestFolder(dir.Path()), (std::vector<std::wstring>{L"file.txt", L"level0"}));
}

// ---------------------------------------------------------------- a mirror folder swapped mid-pass

TEST_F(UntrustedStore, AMirrorFolderSwappedForALinkDuringAPassIsNotWrittenThrough) {
  TempFolder appData;
  SetSpecialFolderOverrideForTests(CSIDL_APPDATA, appData.Path());
  const std::wstring src = root_ + L"rt2";
  for (const wchar_t* sub : {L"\\s1", L"\\s2"}) {
    CreateFolderChain(src + sub);
    ASSERT_TRUE(WriteTestFile(src + sub + L"\\x.txt", std::string("x one")));
  }
  REALTIME_PASS_PLAN plan;
  plan.PlanId = L"RtSwap" + std::to_wstring(GetCurrentProcessId());
  plan.DeviceRoot = root_;
  plan.Sources = {src};
  const std::wstring mirror = GetRealtimeBackupFolder(root_, false);
  // The first pass mirrors both unchanged files, so each x.txt gets its own mirror folder.
  ASSERT_EQ(RunRealTimeBackup(host_, L"4096<?>C:\\x<?>", plan, REALTIME_PASS_HOOKS()).Result, REALTIME_PASS_DONE);

  // Both files change. Once the first is copied (its mirror folder was
  // found plain in the listing of their parent), the other mirror folder
  // becomes a link to the victim.
  const std::wstring victim = root_ + L"rt2victim";
  CreateFolderChain(victim);
  ASSERT_TRUE(WriteTestFile(victim + L"\\x.txt", std::string("keep me")));
  FILETIME later = {0x10000000, 0x01E00000};  // another minute than the first pass saw
  for (const wchar_t* f : {L"\\s1\\x.txt", L"\\s2\\x.txt"}) {
    ASSERT_TRUE(WriteTestFile(src + f, std::string("x two, longer")));
    // The file is opened with FILE_WRITE_ATTRIBUTES alone, which is enough to set its last write
    // time.
    clFileHandle h(CreateFileW((src + f).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(h.Valid() && SetFileTime(h.Get(), nullptr, nullptr, &later));
  }
  host_.Run.Run_Copied_StringList.clear();
  std::unique_ptr<TestFolderLink> swapped;
  std::wstring other;
  // After the first copy, the other file's mirror folder is moved aside and replaced by a link to
  // the victim. This happens once, while the pass is still running.
  host_.OnPump = [&] {
    if (swapped || host_.Run.Run_Copied_StringList.empty()) return;
    // Whichever file was copied first, the swap targets the other one.
    const bool s1First = host_.Run.Run_Copied_StringList[0] == src + L"\\s1\\x.txt";
    other = RealTimeMirrorPathOf(mirror, src + (s1First ? L"\\s2" : L"\\s1"));
    // Moving the real folder to ".real" frees its name for the link.
    ASSERT_TRUE(MoveFileW(other.c_str(), (other + L".real").c_str()));
    swapped.reset(new TestFolderLink(other, victim));
  };
  (void)RunRealTimeBackup(host_, L"4096<?>C:\\x<?>", plan, REALTIME_PASS_HOOKS());
  host_.OnPump = nullptr;
  SetSpecialFolderOverrideForTests(CSIDL_APPDATA, L"");
  // The swap must have happened, or the pass never met the link.
  ASSERT_TRUE(swapped && swapped->Ok()) << "no link could be made";
  std::string kept;
  ASSERT_TRUE(ReadTestFile(victim + L"\\x.txt", kept));
  EXPECT_EQ(kept, "keep me");
  EXPECT_EQ(ListTestFolder(victim), (std::vector<std::wstring>{L"x.txt"}));
  // Only the swapped mirror folder is reported; the victim keeps its one file, unchanged.
  EXPECT_EQ(FailedWith(host_, kLinkNotFollowedError), (std::vector<std::wstring>{other}));
}

// ---------------------------------------------------------------- crafted lists of any length

TEST_F(UntrustedStore, ACraftedListCostsWhatIsReportedNotWhatItHolds) {
  // Thirty thousand lines that leave the store and one longer than any path.
  const size_t kLines = 30000;
  std::string list;
  // Each "x" line names a path outside the store, and the last line is 1 MiB of one character.
  for (size_t i = 0; i < kLines; ++i) list += "x\r\n";
  list += std::string(1024 * 1024, 'y') + "\r\n";
  ASSERT_TRUE(WriteTestFile(GetRepeatListPath(v_), list));
  clRestoreRunner runner(host_);
  runner.Restore_Source_Path = docs_;
  runner.Restore_Target_Path = drop_;
  runner.RunRestoreWithProgress();
  // The run still succeeds and copies good.txt.
  EXPECT_EQ(runner.Last_Result, 0u);
  EXPECT_EQ(ListTestFilesBelow(drop_), (std::set<std::wstring>{L"docs\\good.txt"}));
  // Every failed item is counted; the list the run keeps is bounded and no
  // kept line is longer than a path.
  ASSERT_EQ(host_.Alerts.size(), 1u);
  // The alert counts all 30001 failed lines, even though the list the run keeps is shorter.
  const std::wstring count = L"Failed: " + std::to_wstring(kLines + 1) + L"\r\n";
  EXPECT_EQ(host_.Alerts[0].compare(0, count.size(), count), 0) << host_.Alerts[0].substr(0, 40);
  EXPECT_LT(host_.Run.Run_Failed_StringList.size(), kLines);
  // No kept line comes near the 1 MiB line's length, so a line that long is not stored whole.
  for (const std::wstring& line : host_.Run.Run_Failed_StringList) ASSERT_LT(line.size(), 40000u);
}

TEST_F(UntrustedStore, ARestoreKeepsOnlyTheSizesOfWhatItRestores) {
  // Fifty thousand sizes of files elsewhere in the version, a sibling whose
  // name begins like the restored folder's, and two files below it.
  // The test drive's paths are ASCII.
  const auto ascii = [](const std::wstring& w) { return std::string(w.begin(), w.end()); };
  std::string list;
  const std::string version = ascii(v_);
  // 50000 "path   size" lines for files outside docs.
  for (int i = 0; i < 50000; ++i) list += version + "\\other\\f" + std::to_string(i) + ".txt   5\r\n";
  // The docs2 sibling shares docs_ as a prefix and must not be kept.
  list += ascii(docs_) + "2\\a.txt   9\r\n";
  list += ascii(docs_) + "\\good.txt   4\r\n";
  list += ascii(docs_) + "\\sub\\x.txt   7\r\n";
  ASSERT_TRUE(WriteTestFile(GetOriginalSizePath(v_), list));
  ORIGINAL_SIZE_MAP sizes;
  // Only entries below docs_ are kept, keyed with the drive root stripped: good.txt at 4 and
  // sub\x.txt at 7.
  LoadOriginalSizes(v_, sizes, docs_);
  EXPECT_EQ(sizes, (ORIGINAL_SIZE_MAP{{StripDriveRoot(docs_) + L"\\good.txt", 4},
                                      {StripDriveRoot(docs_) + L"\\sub\\x.txt", 7}}));
  // A trailing backslash on the filter gives the same two entries.
  LoadOriginalSizes(v_, sizes, docs_ + L"\\");
  EXPECT_EQ(sizes.size(), 2u);
  LoadOriginalSizes(v_, sizes);
  // With no filter, every line is kept: 50000 + 3 = 50003.
  EXPECT_EQ(sizes.size(), 50003u);
}

TEST_F(UntrustedStore, BrowsingALongListStopsAtWhatAPageCanShow) {
  // A list naming twelve thousand files of the shown folder, and a folder
  // holding more entries than a page shows.
  const size_t kNamed = 12000;
  std::vector<std::wstring> lines;
  for (size_t i = 0; i < kNamed; ++i) lines.push_back(StripDriveRoot(docs_) + L"\\n" + std::to_wstring(i) + L".txt");
  ASSERT_EQ(SaveTextLines(GetRepeatListPath(v_), lines, TEXT_ENCODING::Utf8), 0u);
  std::vector<BROWSE_ROW> rows;
  // The folder listing reports true. Appending the 12000 repeat-list names reports false once the
  // rows reach the page's limit.
  EXPECT_TRUE(ListBackupFileRows(docs_, b_, rows));
  EXPECT_FALSE(AppendRepeatedFileRows(docs_, b_, rows));
  EXPECT_LE(rows.size(), kMaxBrowseRows);
  // The rows are cut to at most kMaxBrowseRows but not dropped to fewer than half of it.
  EXPECT_GE(rows.size(), kMaxBrowseRows / 2);
}
