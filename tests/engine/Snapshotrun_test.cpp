// Snapshot runs end to end on temporary drives: the source drive S holds the
// plan's folders, the target drive T receives the versions. Every check reads
// the files the run left on the target.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>
#include <set>

#include "engine/Enginehost.h"
#include "engine/Filecopyutil.h"
#include "engine/Snapshotrunutil.h"
#include "foundation/Fileutil.h"
#include "foundation/Strutil.h"
#include "foundation/Winfolderutil.h"
#include "tests/engine/Allocationprobe.h"
#include "tests/engine/Enginetestfiles.h"
#include "tests/engine/Restoretestdrive.h"
#include "tests/engine/Snapshotdrivetest.h"
#include "tests/support/Testdatetime.h"
#include "tests/support/Faultyfilesystem.h"

using namespace enginetest;

namespace {

using LineSet = std::multiset<std::wstring>;

// The lines of a per-version file: UTF-8 without a mark, CR LF after every
// line. Fails the test on any other shape.
std::vector<std::wstring> ReadListFile(const std::wstring& path) {
  // Every check below uses EXPECT rather than ASSERT, so one bad shape is reported and parsing
  // goes on. The function returns whatever lines it could read, so callers still compare and show
  // the difference.
  Bytes b;
  std::vector<std::wstring> lines;
  EXPECT_TRUE(ReadTestFile(path, b)) << "missing " << std::string(path.begin(), path.end());
  // The mark check needs three bytes, so a shorter file, including an empty one, skips it. An
  // empty file yields no lines.
  if (b.size() >= 3) {
    EXPECT_FALSE(b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) << "byte-order mark";
  }
  std::string text(b.begin(), b.end());
  // Scans from one CR LF to the next. Text after the last CR LF counts as an unterminated line: it
  // fails the test and is dropped by the break below.
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    EXPECT_NE(end, std::string::npos) << "last line without CR LF";
    if (end == std::string::npos) break;
    std::wstring line;
    // The conversion is checked, so invalid UTF-8 fails the test. The line is still pushed, so the
    // count of lines stays right.
    EXPECT_TRUE(Utf8ToWideChecked(text.data() + at, end - at, line));
    lines.push_back(line);
    // Skips the two bytes of CR LF to start the next line.
    at = end + 2;
  }
  return lines;
}

// A multiset ignores the order of lines but keeps duplicates. The lists may be written in walk
// order, while a repeated path must still show up twice.
LineSet ReadLineSet(const std::wstring& path) {
  const std::vector<std::wstring> v = ReadListFile(path);
  return LineSet(v.begin(), v.end());
}

// False if either file cannot be read, so a missing copy fails the comparison rather than matching
// an empty source.
bool SameBytes(const std::wstring& a, const std::wstring& b) {
  Bytes x, y;
  return ReadTestFile(a, x) && ReadTestFile(b, y) && x == y;
}

class SnapshotRunTest : public SnapshotDriveTest {
 public:
  // The list is sized by AllocPlanSources before FillPlanSources fills it, and the tests keep that
  // order. Sources with no drive or a drive root get the forms checked in
  // SourceFormsAndRecordLines.
  PLAN_SOURCE_LIST Sources(const std::vector<std::wstring>& lines) {
    PLAN_SOURCE_LIST list;
    AllocPlanSources(list, lines.size());
    FillPlanSources(lines, list);
    return list;
  }

  // Resets the host's per-run state first, because the fixture's host_ is reused across runs in
  // one test. Copied, failed and byte counts then belong to this run only. Stop_Flag is cleared so
  // an earlier stopping run does not end this one at once.
  SNAPSHOT_RESULT Run(const std::vector<std::wstring>& lines, const SYSTEMTIME& start) {
    host_.Run.Run_Copied_StringList.clear();
    host_.Run.Run_Failed_StringList.clear();
    host_.Run.Run_Done_Bytes = 0;
    host_.Run.Run_Total_Bytes = ~0ULL;  // the host clamps done bytes to it
    host_.Run.Stop_Flag = 0;
    return BackupToNewVersion(host_, start, Sources(lines), T);
  }

  // The folder a run started at t would normally get, inside the target's BackupData folder. A run
  // finds that name taken moves to the next second (see VersionFolderIsNeverReused), so
  // r.Version_Folder can differ from V(t).
  std::wstring V(const SYSTEMTIME& t) { return B + L"\\" + FormatTimestampFolderName(t); }
  // A repeat-list line: the earlier copy's path without its drive root.
  std::wstring RepeatLine(const SYSTEMTIME& version, const std::wstring& rel) {
    return StripDriveRoot(V(version) + L"\\" + rel);
  }
  std::wstring SizeLine(const SYSTEMTIME& version, const std::wstring& rel, size_t size) {
    // A size line is the file's full path in the given version, three spaces, then its size in
    // bytes. For example, a 5-byte a.txt gives "<version>\<drive>\docs\a.txt   5".
    return V(version) + L"\\" + rel + L"   " + std::to_wstring(size);
  }

  // Three start times at the same hour on consecutive days. They give distinct, increasing version
  // folder names, so later versions sort after earlier ones.
  const SYSTEMTIME t1_ = SystemTimeOf(2024, 3, 15, 9, 30, 5);
  const SYSTEMTIME t2_ = SystemTimeOf(2024, 3, 16, 9, 30, 5);
  const SYSTEMTIME t3_ = SystemTimeOf(2024, 3, 17, 9, 30, 5);
};

TEST_F(SnapshotRunTest, FirstRunCopiesEverySecondRecordsEveryFileAgainstTheFirst) {
  Write(L"docs\\a.txt", "alpha");
  Write(L"docs\\sub\\b.bin", std::string(70000, 'b'));
  Write(L"docs\\Record.ini", "not ours");
  Write(L"docs\\hidden.txt", "secret");
  ASSERT_TRUE(SetFileAttributesW((S + L"docs\\hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN));
  // A folder that holds only an empty file. Its zero-byte size line shows that empty files are
  // listed and copied too.
  Write(L"docs\\empty\\keep.txt", "");
  const std::vector<std::wstring> src = {S + L"docs"};

  // In the first run every visible file is copied. The hidden file is skipped and appears in no
  // list.
  SNAPSHOT_RESULT r1 = Run(src, t1_);
  ASSERT_TRUE(r1.Completed);
  EXPECT_EQ(r1.Version_Folder, V(t1_));
  // Inside a version the drive appears as its bare letter. "X:\docs" is stored under
  // "<version>\X\docs".
  const std::wstring s = std::wstring(1, S[0]);  // store form of the drive
  EXPECT_TRUE(SameBytes(S + L"docs\\a.txt", V(t1_) + L"\\" + s + L"\\docs\\a.txt"));
  EXPECT_TRUE(SameBytes(S + L"docs\\sub\\b.bin", V(t1_) + L"\\" + s + L"\\docs\\sub\\b.bin"));
  EXPECT_TRUE(SameBytes(S + L"docs\\Record.ini", V(t1_) + L"\\" + s + L"\\docs\\Record.ini"));
  EXPECT_FALSE(Exists(V(t1_) + L"\\" + s + L"\\docs\\hidden.txt"));
  // The size list names only the copies in this version.
  EXPECT_EQ(ReadLineSet(GetOriginalSizePath(V(t1_))),
            (LineSet{SizeLine(t1_, s + L"\\docs\\a.txt", 5), SizeLine(t1_, s + L"\\docs\\sub\\b.bin", 70000),
                     SizeLine(t1_, s + L"\\docs\\Record.ini", 8), SizeLine(t1_, s + L"\\docs\\empty\\keep.txt", 0)}));
  Bytes repeat;
  ASSERT_TRUE(ReadTestFile(GetRepeatListPath(V(t1_)), repeat));
  // The first run has no earlier version to point to, so its repeat list exists but is empty.
  EXPECT_TRUE(repeat.empty());
  // The record is the source count, then each source's full path, its last component, and its
  // store form.
  EXPECT_EQ(ReadListFile(GetRecordPath(V(t1_))),
            (std::vector<std::wstring>{L"1", S + L"docs", L"docs", s + L"\\docs"}));
  // The four copies are a.txt, b.bin, Record.ini and keep.txt. The hidden file is not counted.
  EXPECT_EQ(host_.Run.Run_Copied_StringList.size(), 4u);
  EXPECT_TRUE(host_.Run.Run_Failed_StringList.empty());
  // The byte count is 5 + 70000 + 8 + 0 = 70013 for the four visible files.
  EXPECT_EQ(host_.Run.Run_Done_Bytes, 70013u);

  // A second run with no changes. Files matching the first run's copies are recorded, not copied
  // again.
  SNAPSHOT_RESULT r2 = Run(src, t2_);
  ASSERT_TRUE(r2.Completed);
  EXPECT_EQ(ReadLineSet(GetOriginalSizePath(V(t2_))),
            (LineSet{SizeLine(t2_, s + L"\\docs\\a.txt", 5), SizeLine(t2_, s + L"\\docs\\sub\\b.bin", 70000),
                     SizeLine(t2_, s + L"\\docs\\Record.ini", 8), SizeLine(t2_, s + L"\\docs\\empty\\keep.txt", 0)}));
  // "Record.ini" of a source is copied every time: earlier ones are never listed.
  EXPECT_EQ(ReadLineSet(GetRepeatListPath(V(t2_))),
            (LineSet{RepeatLine(t1_, s + L"\\docs\\a.txt"), RepeatLine(t1_, s + L"\\docs\\sub\\b.bin"),
                     RepeatLine(t1_, s + L"\\docs\\empty\\keep.txt")}));
  // Only the three list files and the source's own Record.ini are physically present in the second
  // version.
  const std::set<std::wstring> files = ListTestFilesBelow(V(t2_));
  EXPECT_EQ(files,
            (std::set<std::wstring>{L"OriSize.ini", L"FileList_Repeat.ini", L"Record.ini", s + L"\\docs\\Record.ini"}));
  // The recorded files still count as copied and add their bytes, so the totals equal the first
  // run's: 4 items and 70013 bytes.
  EXPECT_EQ(host_.Run.Run_Copied_StringList.size(), 4u);
  EXPECT_EQ(host_.Run.Run_Done_Bytes, 70013u);
}

// The copies of a source folder are made by their names in their open
// target folder (the whole long path is not resolved again per file); a
// single file named as a source is made by its path.
TEST_F(SnapshotRunTest, NewFilesAreMadeInTheirOpenTargetFolder) {
  Write(L"w\\one.txt", "one");
  Write(L"w\\sub\\two.txt", "two");
  Write(L"w\\sub\\deeper\\three.txt", "three");
  Write(L"w\\four.txt", "four");
  Write(L"single.txt", "single");
  SNAPSHOT_RESULT r;
  {
    // The faulty file system lives only for this run. Its call count covers the run and nothing
    // after the block.
    clFaultyFileSystem fs;
    r = Run({S + L"w", S + L"single.txt"}, t1_);
    // The 4 calls are for the four files below the source folder w. single.txt, named as a source
    // itself, is made by path and is not counted.
    EXPECT_EQ(fs.CallsOf("CreateFileInFolder"), 4u);
  }
  ASSERT_TRUE(r.Completed);
  const std::wstring s = std::wstring(1, S[0]);
  for (const wchar_t* rel :
       {L"w\\one.txt", L"w\\sub\\two.txt", L"w\\sub\\deeper\\three.txt", L"w\\four.txt", L"single.txt"})
    EXPECT_TRUE(SameBytes(S + rel, V(t1_) + L"\\" + s + L"\\" + rel)) << rel;
  // All five files count as copied: the four below w plus single.txt.
  EXPECT_EQ(host_.Run.Run_Copied_StringList.size(), 5u);
  EXPECT_TRUE(host_.Run.Run_Failed_StringList.empty());
}

// The lists are flushed before "Record.ini" makes the version whole; the two
// markers of the data folder, which nothing reads back, are not.
TEST_F(SnapshotRunTest, ANoChangeRunFlushesOnlyItsThreeLists) {
  // 21 files in two folders. All of them are unchanged in the second run, so each becomes a
  // repeat-list line.
  for (int i = 0; i < 20; ++i) Write(L"many\\f" + std::to_wstring(i) + L".txt", "file " + std::to_string(i));
  Write(L"many\\sub\\one.txt", "one");
  const std::vector<std::wstring> src = {S + L"many"};
  ASSERT_TRUE(Run(src, t1_).Completed);
  // Counting starts after the first run, so only the no-change run's flushes are seen.
  clFaultyFileSystem fs;
  ASSERT_TRUE(Run(src, t2_).Completed);
  // Three flushes: the size list, the repeat list and Record.ini. The data folder's markers add
  // none.
  EXPECT_EQ(fs.CallsOf("FlushFileBuffers"), 3u);
  EXPECT_EQ(ReadListFile(GetRepeatListPath(V(t2_))).size(), 21u);
  EXPECT_TRUE(host_.Run.Run_Failed_StringList.empty());
  // A completed run leaves no abnormal-end marker but does write the last-backup-time file.
  EXPECT_FALSE(Exists(data_.Sub(L"Ini\\BacAbnor.ini")));
  EXPECT_TRUE(Exists(data_.Sub(L"Ini\\LastBackupTime.ini")));
}

// A run's two lists go to the drive as they grow: a no-change run of long
// paths, whose lists are about a megabyte each, never asks for room for a
// list whole, and leaves the lists the earlier copies call for and nothing else.
TEST_F(SnapshotRunTest, ANoChangeRunHoldsNeitherListWhole) {
  std::wstring rel = L"long";
  // The folder path is "long" plus seven levels of 240 characters. That is 4 + 7 × 241 = 1691
  // characters before any file name.
  for (int level = 0; level < 7; ++level) rel += L"\\" + std::wstring(240, static_cast<wchar_t>(L'a' + level));
  const size_t kFiles = 450;
  std::vector<std::wstring> files;
  for (size_t i = 0; i < kFiles; ++i) {
    // Each file adds a separator, a 200-character stem, its index and ".txt". Each line is about
    // 1,900 characters, so 450 lines come to roughly 0.86 million characters per list.
    files.push_back(rel + L"\\" + std::wstring(200, L'n') + std::to_wstring(i) + L".txt");
    // The content is the index as text, so the files are 1 to 3 bytes. The size lines below use
    // the same length.
    Write(files.back(), std::to_string(i));
  }
  const std::vector<std::wstring> src = {S + L"long"};
  ASSERT_TRUE(Run(src, t1_).Completed);
  // The probe is armed only around the second run, so the first run's allocations do not count.
  // Disarming returns the largest single allocation seen in between.
  ArmAllocationProbe();
  const SNAPSHOT_RESULT r = Run(src, t2_);
  const size_t largest = DisarmAllocationProbe();
  ASSERT_TRUE(r.Completed);
  EXPECT_TRUE(host_.Run.Run_Failed_StringList.empty());
  const std::wstring s = std::wstring(1, S[0]);
  LineSet sizes, repeats;
  for (size_t i = 0; i < kFiles; ++i) {
    sizes.insert(SizeLine(t2_, s + L"\\" + files[i], std::to_string(i).size()));
    repeats.insert(RepeatLine(t1_, s + L"\\" + files[i]));
  }
  EXPECT_EQ(ReadLineSet(GetOriginalSizePath(V(t2_))), sizes);
  EXPECT_EQ(ReadLineSet(GetRepeatListPath(V(t2_))), repeats);
  EXPECT_EQ(ListTestFilesBelow(V(t2_)),
            (std::set<std::wstring>{L"OriSize.ini", L"FileList_Repeat.ini", L"Record.ini"}));
  // A bound under half a megabyte is below the size of either list. Building either list whole in
  // memory would fail this check.
  EXPECT_LT(largest, 512u * 1024);
}

TEST_F(SnapshotRunTest, ChangedAddedDeletedAndRenamedFiles) {
  Write(L"w\\keep.txt", "keep");
  Write(L"w\\change.txt", "old");
  Write(L"w\\gone.txt", "gone");
  Write(L"w\\old name.txt", "moved");
  const std::vector<std::wstring> src = {S + L"w"};
  ASSERT_TRUE(Run(src, t1_).Completed);
  // After this run the second version only records keep.txt, and the first version holds its
  // physical copy.
  ASSERT_TRUE(Run(src, t2_).Completed);  // keep.txt recorded, not copied

  // Write times are in 100-ns units. 600000000 of them is 60 seconds, well outside the 3-second
  // window TimeWindowAndSizeDecideUnchanged checks.
  ULONGLONG later = WriteTime(S + L"w\\change.txt") + 600000000ULL;  // one minute on
  Write(L"w\\change.txt", "new content");
  // Rewriting the file sets a new write time. The explicit time then pins it at a known minute
  // past the old one.
  ASSERT_TRUE(SetWriteTime(S + L"w\\change.txt", later));
  Write(L"w\\added.txt", "added");
  ASSERT_TRUE(DeleteFileW((S + L"w\\gone.txt").c_str()));
  // After the rename, the file has no earlier copy at its new path, so it is copied anew rather
  // than recorded.
  ASSERT_TRUE(MoveFileW((S + L"w\\old name.txt").c_str(), (S + L"w\\new name.txt").c_str()));
  ASSERT_TRUE(Run(src, t3_).Completed);

  const std::wstring s = std::wstring(1, S[0]) + L"\\w\\";
  // keep.txt goes back to the physical copy of the first version, not to the
  // second version that only recorded it.
  EXPECT_EQ(ReadLineSet(GetRepeatListPath(V(t3_))), (LineSet{RepeatLine(t1_, s + L"keep.txt")}));
  EXPECT_EQ(ReadLineSet(GetOriginalSizePath(V(t3_))),
            (LineSet{SizeLine(t3_, s + L"keep.txt", 4), SizeLine(t3_, s + L"change.txt", 11),
                     SizeLine(t3_, s + L"added.txt", 5), SizeLine(t3_, s + L"new name.txt", 5)}));
  const std::set<std::wstring> files = ListTestFilesBelow(V(t3_));
  // The three physical copies in the third version are the changed file, the added file and the
  // renamed file. gone.txt appears nowhere in the third version's lists.
  EXPECT_EQ(files, (std::set<std::wstring>{L"OriSize.ini", L"FileList_Repeat.ini", L"Record.ini", s + L"change.txt",
                                           s + L"added.txt", s + L"new name.txt"}));
  EXPECT_TRUE(SameBytes(S + L"w\\change.txt", V(t3_) + L"\\" + s + L"change.txt"));
  // The first version still holds the old content.
  Bytes old;
  ASSERT_TRUE(ReadTestFile(V(t1_) + L"\\" + s + L"change.txt", old));
  // A changed file gets a new copy. The earlier version is never rewritten in place.
  EXPECT_EQ(std::string(old.begin(), old.end()), "old");
}

TEST_F(SnapshotRunTest, TimeWindowAndSizeDecideUnchanged) {
  struct Case {
    const char* name;
    LONGLONG shift;  // 100-ns units added to the source's time after run 1
    bool grow;       // the content changes size too
    bool unchanged;
  };
  // A shift of 30000000 units is exactly 3 s and still counts as unchanged. 30010000 (3.001 s)
  // counts as changed in either direction. A size change counts as changed even at the same time.
  const Case cases[] = {
      {"same", 0, false, true},
      {"plus 3 s", 30000000, false, true},
      {"minus 3 s", -30000000, false, true},
      {"plus 3.001 s", 30010000, false, false},
      {"minus 3.001 s", -30010000, false, false},
      {"same time, other size", 0, true, false},
  };
  std::vector<std::wstring> names;
  for (const Case& c : cases) {
    // The case name is ASCII, so widening char by char gives the file name directly.
    const std::wstring n = std::wstring(c.name, c.name + strlen(c.name)) + L".txt";
    names.push_back(n);
    // Each file starts as five bytes, "12345".
    Write(L"t\\" + n, "12345");
  }
  const std::vector<std::wstring> src = {S + L"t"};
  ASSERT_TRUE(Run(src, t1_).Completed);
  for (size_t i = 0; i < names.size(); ++i) {
    const std::wstring p = S + L"t\\" + names[i];
    // The time is read before the rewrite, because growing the file changes its write time. The
    // SetWriteTime below then restores it plus the shift.
    const ULONGLONG t = WriteTime(p);
    if (cases[i].grow) Write(L"t\\" + names[i], "123456");
    ASSERT_TRUE(SetWriteTime(p, static_cast<ULONGLONG>(static_cast<LONGLONG>(t) + cases[i].shift)));
  }
  ASSERT_TRUE(Run(src, t2_).Completed);
  const LineSet repeat = ReadLineSet(GetRepeatListPath(V(t2_)));
  const std::wstring s = std::wstring(1, S[0]) + L"\\t\\";
  for (size_t i = 0; i < names.size(); ++i) {
    // An unchanged file has exactly one repeat line pointing at the first version and no copy in
    // the second. A changed file has a copy and no repeat line.
    const bool recorded = repeat.count(RepeatLine(t1_, s + names[i])) == 1;
    EXPECT_EQ(recorded, cases[i].unchanged) << cases[i].name;
    EXPECT_EQ(Exists(V(t2_) + L"\\" + s + names[i]), !cases[i].unchanged) << cases[i].name;
  }
}

TEST_F(SnapshotRunTest, StopMidRunRemovesOnlyTheNewVersion) {
  Write(L"a\\1.txt", "one");
  Write(L"b\\2.txt", "two");
  Write(L"b\\3.txt", "three");
  const std::vector<std::wstring> src = {S + L"a", S + L"b"};
  ASSERT_TRUE(Run(src, t1_).Completed);
  Write(L"b\\2.txt", "two changed");
  Write(L"b\\3.txt", "three changed");
  // Stop while the second source is copied.
  host_.OnProgress = [&] {
    if (host_.Last_Run_File.find(L"\\b\\") != std::wstring::npos) host_.Run.Stop_Flag = 1;
  };
  SNAPSHOT_RESULT r = Run(src, t2_);
  host_.OnProgress = nullptr;
  EXPECT_TRUE(r.Stopped);
  EXPECT_FALSE(r.Completed);
  // A stopped run deletes its new version folder entirely, leaving only the first version in B.
  EXPECT_FALSE(Exists(V(t2_)));
  EXPECT_EQ(ListTestFolder(B), std::vector<std::wstring>{FormatTimestampFolderName(t1_)});
  EXPECT_TRUE(Exists(GetRecordPath(V(t1_))));
  // A stop is not an abnormal end: no abnormal-end marker is written, and the last-backup-time
  // file is still written.
  EXPECT_FALSE(Exists(data_.Sub(L"Ini\\BacAbnor.ini")));
  EXPECT_TRUE(Exists(data_.Sub(L"Ini\\LastBackupTime.ini")));
  // The copy that the stop cut short is reported with 1235.
  ASSERT_FALSE(host_.Run.Run_Failed_StringList.empty());
  EXPECT_NE(host_.Run.Run_Failed_StringList.back().find(L"     ErrorCode : 1235"), std::wstring::npos);
}

TEST_F(SnapshotRunTest, VersionFolderIsNeverReused) {
  Write(L"d\\x.txt", "x");
  // Someone else's folder of the same second, with a file in it.
  ASSERT_TRUE(MakeDir(V(t1_)));
  ASSERT_TRUE(WriteTestFile(V(t1_) + L"\\theirs.txt", TextBytes(3)));
  SNAPSHOT_RESULT r = Run({S + L"d"}, t1_);
  ASSERT_TRUE(r.Completed);
  SYSTEMTIME next = t1_;
  // The seconds value is 5, so adding 1 cannot roll over into minutes here.
  next.wSecond += 1;
  EXPECT_EQ(r.Version_Folder, V(next));
  EXPECT_EQ(ListTestFolder(V(t1_)), std::vector<std::wstring>{L"theirs.txt"});
  // A stopped run of that second again deletes only its own folder.
  host_.OnProgress = [&] { host_.Run.Stop_Flag = 1; };
  // The content changes so the run has something to copy and reaches a progress call.
  Write(L"d\\x.txt", "xx");
  SNAPSHOT_RESULT stopped = Run({S + L"d"}, t1_);
  host_.OnProgress = nullptr;
  EXPECT_TRUE(stopped.Stopped);
  // The occupied second and the completed run's second are both taken, so the stopped run moves
  // one second further.
  next.wSecond += 1;
  EXPECT_EQ(stopped.Version_Folder, V(next));
  EXPECT_FALSE(Exists(stopped.Version_Folder));
  EXPECT_TRUE(Exists(V(t1_) + L"\\theirs.txt"));
  // The stop deletes only its own folder. The completed version from the same start time keeps its
  // Record.ini.
  EXPECT_TRUE(Exists(GetRecordPath(r.Version_Folder)));
}

TEST_F(SnapshotRunTest, MissingSourceIsAFailedItemAndTheRunGoesOn) {
  Write(L"here\\f.txt", "f");
  // The missing source comes first, so the test shows that the run carries on to the next source
  // after a failure.
  SNAPSHOT_RESULT r = Run({S + L"not there", S + L"here"}, t1_);
  ASSERT_TRUE(r.Completed);
  ASSERT_EQ(host_.Run.Run_Failed_StringList.size(), 1u);
  const std::wstring& item = host_.Run.Run_Failed_StringList[0];
  // The failed item begins with the source path followed by the error tail. rfind at position 0
  // checks the prefix only, since the code may vary.
  EXPECT_EQ(item.rfind(S + L"not there     ErrorCode : ", 0), 0u) << std::string(item.begin(), item.end());
  EXPECT_TRUE(Exists(V(t1_) + L"\\" + std::wstring(1, S[0]) + L"\\here\\f.txt"));
  // The record's count still includes the missing source, giving 2.
  EXPECT_EQ(ReadListFile(GetRecordPath(V(t1_))).front(), L"2");
}

TEST_F(SnapshotRunTest, StoresAndTheTargetRootAreNeverWalked) {
  Write(L"top.txt", "top");
  // A store folder named Backup_Brelt on the source drive. CheckSourceAllowed refuses it, so
  // walking S must skip it.
  Write(L"Backup_Brelt\\other\\BackupData\\x.txt", "old backup");
  // The target drive as a source, and the source drive's root holding a store.
  SNAPSHOT_RESULT r = Run({T, S}, t1_);
  ASSERT_TRUE(r.Completed);
  const std::set<std::wstring> files = ListTestFilesBelow(V(t1_));
  const std::wstring s(1, S[0]);
  // Only top.txt is copied from S. Nothing below Backup_Brelt is.
  EXPECT_EQ(files, (std::set<std::wstring>{L"OriSize.ini", L"FileList_Repeat.ini", L"Record.ini", s + L"\\top.txt"}));
  ASSERT_EQ(host_.Run.Run_Failed_StringList.size(), 1u);
  EXPECT_EQ(host_.Run.Run_Failed_StringList[0], T + L"     ErrorCode : 87");
  // A refused source is still written in the record. The lines are the count, both full paths,
  // both last components (a drive root's last component is the root itself) and both store forms
  // (the bare letters).
  EXPECT_EQ(ReadListFile(GetRecordPath(V(t1_))),
            (std::vector<std::wstring>{L"2", T, S, T, S, std::wstring(1, T[0]), s}));
}

TEST_F(SnapshotRunTest, SourceDeeperThanMaxPath) {
  std::wstring rel = L"deep";
  while (rel.size() < 300) rel += L"\\folder_with_a_long_name_" + std::to_wstring(rel.size());
  Write(rel + L"\\leaf.txt", "leaf");
  const std::vector<std::wstring> src = {S + L"deep"};
  ASSERT_TRUE(Run(src, t1_).Completed);
  const std::wstring inVersion = std::wstring(1, S[0]) + L"\\" + rel + L"\\leaf.txt";
  EXPECT_TRUE(SameBytes(S + rel + L"\\leaf.txt", V(t1_) + L"\\" + inVersion));
  EXPECT_TRUE(host_.Run.Run_Failed_StringList.empty());
  ASSERT_TRUE(Run(src, t2_).Completed);
  // Unchanged deep files are recorded in the second version like any other.
  EXPECT_EQ(ReadLineSet(GetRepeatListPath(V(t2_))), (LineSet{RepeatLine(t1_, inVersion)}));
}

TEST_F(SnapshotRunTest, ListFileWriteFailureFailsTheRunAndLeavesNoRecord) {
  Write(L"d\\x.txt", "x");
  // The first file write after the copy is the one of "OriSize.ini".
  host_.OnProgress = [] { FailNextFileWriteForTests(ERROR_DISK_FULL); };
  SNAPSHOT_RESULT r = Run({S + L"d"}, t1_);
  host_.OnProgress = nullptr;
  // A code of 0 disarms the fault so later tests are not affected.
  FailNextFileWriteForTests(0);
  EXPECT_FALSE(r.Completed);
  EXPECT_EQ(r.List_Error, static_cast<DWORD>(ERROR_DISK_FULL));
  // A failed list write means Record.ini is never written, so the version is never taken for
  // complete.
  EXPECT_FALSE(Exists(GetRecordPath(V(t1_))));
  ASSERT_FALSE(host_.Run.Run_Failed_StringList.empty());
  // The failure is reported against the list file, with 112, the code of ERROR_DISK_FULL.
  EXPECT_NE(host_.Run.Run_Failed_StringList.back().find(L"OriSize.ini     ErrorCode : 112"), std::wstring::npos);
}

// The free-space test passes, then something else fills the target during
// the run: the file-system table leaves it 32 KB once the first file is in.
TEST_F(SnapshotRunTest, CopiesThatNoLongerFitFailWithDiskFullAndTheRunEnds) {
  for (const wchar_t* n : {L"f1.bin", L"f2.bin", L"f3.bin"}) {
    // Each file is 300000 bytes of noise, three files in all.
    const Bytes noise = NoiseBytes(300000);
    Write(std::wstring(L"src\\") + n, std::string(noise.begin(), noise.end()));
  }
  clFaultyFileSystem fs;
  bool full = false;
  host_.OnProgress = [&] {
    // Done bytes reach 300000 once the first file is in. The flag makes the fill happen only once.
    if (host_.Run.Run_Done_Bytes < 300000 || full) return;
    full = true;
    // From now on T has only 32 KB free, less than either remaining 300000-byte file.
    fs.FillUpAfter(T, 32768);
  };
  SNAPSHOT_RESULT r = Run({S + L"src"}, t1_);
  host_.OnProgress = nullptr;
  // Copies failing with disk full are failed items, not a failed run, so the run still completes
  // with its lists.
  EXPECT_TRUE(r.Completed);
  ASSERT_EQ(host_.Run.Run_Copied_StringList.size(), 1u);
  ASSERT_EQ(host_.Run.Run_Failed_StringList.size(), 2u);
  for (const std::wstring& item : host_.Run.Run_Failed_StringList)
    EXPECT_NE(item.find(L"     ErrorCode : 112"), std::wstring::npos) << std::string(item.begin(), item.end());
  // No partial copies; the list files name only what was copied.
  const std::set<std::wstring> files = ListTestFilesBelow(r.Version_Folder);
  const std::wstring copied = host_.Run.Run_Copied_StringList[0];
  // Which file got copied depends on walk order, so the expected version path is built from the
  // copied item's name.
  const std::wstring inVersion = std::wstring(1, S[0]) + L"\\src\\" + GetLastPathComponent(copied);
  EXPECT_EQ(files, (std::set<std::wstring>{L"OriSize.ini", L"FileList_Repeat.ini", L"Record.ini", inVersion}));
  EXPECT_EQ(ReadListFile(GetOriginalSizePath(r.Version_Folder)),
            std::vector<std::wstring>{r.Version_Folder + L"\\" + inVersion + L"   300000"});
  // All three files count toward done bytes, 3 × 300000 = 900000, including the two whose copies
  // failed.
  EXPECT_EQ(host_.Run.Run_Done_Bytes, 900000u);
}

// Drives and files that go away during a run (three files of 300000 bytes).
// Every file that did not make it into the version is reported, one by one
// or as the folder whose listing broke off; a version whose lists could not
// be written never gets "Record.ini", so it is never taken for complete.
struct VANISH_CASE {
  const char* what;
  // "T" and "S" stand for the fixture's drive roots. Any other value is appended to S.
  const wchar_t* gone;  // L"T" the target drive, L"S" the source drive, else a path below S
  // When true, the vanish happens at the first progress call after one file has been copied.
  bool duringRun;       // from the start of the second file's copy, else before the run
  DWORD error;
  bool completed;
  size_t copied;
  size_t filesFailed;         // source files reported one by one
  // The prefix tag is dropped when building the path: "S:" is resolved against the source root,
  // "V:" against the new version folder.
  const wchar_t* alsoFailed;  // L"" or L"S:" + path below S, or L"V:" + name in the version
  // The bytes expected in done bytes when the run ends. Per the cases this includes files that
  // failed.
  ULONGLONG doneBytes;
};

const VANISH_CASE kVanishCases[] = {
    {"target drive pulled", L"T", true, ERROR_PATH_NOT_FOUND, false, 1, 2, L"V:OriSize.ini", 900000},
    {"target drive not ready", L"T", true, ERROR_NOT_READY, false, 1, 2, L"V:OriSize.ini", 900000},
    {"source drive pulled mid-walk", L"S", true, ERROR_NOT_READY, true, 1, 1, L"S:src", 600000},
    {"one file gone between listing and copy", L"src\\f2.bin", false, ERROR_FILE_NOT_FOUND, true, 2, 1, L"", 900000},
};

TEST_F(SnapshotRunTest, VanishedDrivesAndFilesFailTheirItemsAndReportThem) {
  for (const wchar_t* n : {L"f1.bin", L"f2.bin", L"f3.bin"})
    Write(std::wstring(L"src\\") + n, std::string(300000, 'x'));
  // Each case starts one second later, so each gets its own version folder.
  int second = 0;
  for (const VANISH_CASE& c : kVanishCases) {
    SCOPED_TRACE(c.what);
    // Turns the case's tag into a path: the target root, the source root, or a path below S.
    const std::wstring gone = std::wstring(c.gone) == L"T" ? T : std::wstring(c.gone) == L"S" ? S : S + c.gone;
    clFaultyFileSystem fs;
    bool pulled = false;
    if (!c.duringRun) {
      fs.Vanish(gone, c.error);
      pulled = true;
    }
    host_.OnProgress = [&] {
      // Waits until exactly one file is in the copied list, then makes the path vanish once.
      if (pulled || host_.Run.Run_Copied_StringList.size() != 1) return;
      fs.Vanish(gone, c.error);
      pulled = true;
    };
    const SNAPSHOT_RESULT r = Run({S + L"src"}, SystemTimeOf(2024, 3, 5, 10, 0, ++second));
    host_.OnProgress = nullptr;
    // Clears the faults so the checks and clean-up below can reach the drives again.
    fs.Clear();  // the drive is back

    EXPECT_GT(fs.Failed_Calls, 0u);
    EXPECT_EQ(r.Completed, c.completed);
    // List_Error holds the case's error only when the run failed. A completed run reports 0.
    EXPECT_EQ(r.List_Error, c.completed ? 0u : c.error);
    EXPECT_EQ(Exists(GetRecordPath(r.Version_Folder)), c.completed);
    EXPECT_EQ(host_.Run.Run_Done_Bytes, c.doneBytes);
    EXPECT_EQ(host_.Run.Run_Copied_StringList.size(), c.copied);
    const std::set<std::wstring> copied(host_.Run.Run_Copied_StringList.begin(), host_.Run.Run_Copied_StringList.end());
    const std::wstring also = c.alsoFailed;
    const std::wstring alsoPath =
        also.empty() ? L"" : (also[0] == L'S' ? S : r.Version_Folder + L"\\") + also.substr(2);
    const std::wstring tail = L"     ErrorCode : " + std::to_wstring(c.error);
    size_t files = 0;
    bool alsoSeen = false;
    for (const std::wstring& item : host_.Run.Run_Failed_StringList) {
      ASSERT_GT(item.size(), tail.size());
      // Every failed item must end with the case's error code, whatever path it names.
      EXPECT_EQ(item.substr(item.size() - tail.size()), tail);
      const std::wstring path = item.substr(0, item.size() - tail.size());
      if (path == alsoPath) {
        alsoSeen = true;
      } else {
        // Any item other than the extra one must be a file directly in the source folder that was
        // not also reported as copied.
        EXPECT_EQ(GetParentFolder(path), S + L"src") << std::string(path.begin(), path.end());
        EXPECT_EQ(copied.count(path), 0u);
        ++files;
      }
    }
    EXPECT_EQ(files, c.filesFailed);
    EXPECT_EQ(alsoSeen, !also.empty());
    EXPECT_FALSE(Exists(data_.Sub(L"Ini\\BacAbnor.ini")));
    // Deletes the whole store on T and makes the BackupData folder again, so each case starts with
    // no earlier versions.
    DeletePathTree(nullptr, GetStoreFolder(T, false));
    B = GetBackupDataFolder(T, true);
  }
}

TEST(SnapshotParts, EarlierVersionsAreFoundNewestFirstAndOnlyBelowTheNewOne) {
  TempFolder b;
  // "Realtime" is not a timestamp name and is never taken for a version. 20250101_000000 sorts
  // above the new version, so it is never taken as earlier.
  for (const wchar_t* n : {L"20240101_000000", L"20240301_000000", L"20240201_000000", L"Realtime", L"20250101_000000"})
    ASSERT_TRUE(MakeDir(b.Sub(n)));
  ASSERT_TRUE(WriteTestFile(b.Sub(L"20240101_000000\\a.txt"), TextBytes(1)));
  ASSERT_TRUE(WriteTestFile(b.Sub(L"20240201_000000\\a.txt"), TextBytes(1)));
  ASSERT_TRUE(WriteTestFile(b.Sub(L"20240201_000000\\OriSize.ini"), TextBytes(1)));
  ASSERT_TRUE(WriteTestFile(b.Sub(L"20250101_000000\\a.txt"), TextBytes(1)));
  clHeadlessEngineHost host;
  // The nearest folder below the new name is returned even though 20240301_000000 holds no files.
  EXPECT_EQ(FindNextLowerVersionFolder(host, b.Path(), b.Sub(L"20240315_000000")), b.Sub(L"20240301_000000"));
  // No folder sorts below the oldest one, so the result is empty.
  EXPECT_EQ(FindNextLowerVersionFolder(host, b.Path(), b.Sub(L"20240101_000000")), L"");
  EARLIER_VERSION_INDEX index;
  GatherEarlierVersionFiles(host, index, b.Path(), b.Sub(L"20240315_000000"));
  // Only the two a.txt copies are indexed: the list file OriSize.ini is left out, and so is the
  // folder above the new version.
  EXPECT_EQ(index.File_Count, 2u);
  ASSERT_EQ(index.By_Relative_Path[L"a.txt"].size(), 2u);
  // Copies of the same relative path come newest first, so index 0 is from 20240201_000000.
  EXPECT_EQ(index.By_Relative_Path[L"a.txt"][0].Path, b.Sub(L"20240201_000000\\a.txt"));
  EXPECT_EQ(index.By_Relative_Path[L"a.txt"][1].Path, b.Sub(L"20240101_000000\\a.txt"));
}

TEST(SnapshotParts, SourceFormsAndRecordLines) {
  struct Case {
    const wchar_t* path;
    const wchar_t* last;
    const wchar_t* store;
    const wchar_t* parent;
  };
  const Case cases[] = {
      {L"C:\\Users\\user\\Music", L"Music", L"C\\Users\\user\\Music", L"C:\\Users\\user\\"},
      {L"D:\\", L"D:\\", L"D", L""},
      {L"E:\\Data", L"Data", L"E\\Data", L"E:\\"},
      {L"nothing", L"", L"nothing", L"nothing"},
  };
  PLAN_SOURCE_LIST list;
  std::vector<std::wstring> lines;
  for (const Case& c : cases) lines.push_back(c.path);
  AllocPlanSources(list, lines.size());
  FillPlanSources(lines, list);
  ASSERT_EQ(list.Count, 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(list.Last_Components[i], cases[i].last);
    EXPECT_EQ(list.Store_Forms[i], cases[i].store);
    EXPECT_EQ(GetSourceParent(list, i), cases[i].parent);
  }
  const std::vector<std::wstring> record = BuildVersionRecordLines(list);
  // For 4 sources, 1 count line plus 4 × 3 forms makes 13 lines. Indices 2, 6 and 10 are the
  // second source's full path, last component and store form.
  ASSERT_EQ(record.size(), 13u);
  EXPECT_EQ(record[0], L"4");
  EXPECT_EQ(record[2], L"D:\\");
  EXPECT_EQ(record[6], L"D:\\");
  EXPECT_EQ(record[10], L"D");
  // Reallocating to zero empties the list, clearing both the count and the paths.
  AllocPlanSources(list, 0);
  EXPECT_EQ(list.Count, 0u);
  EXPECT_TRUE(list.Full_Paths.empty());
}

TEST(SnapshotParts, SourcesThatMayNotBeWalked) {
  EXPECT_EQ(CheckSourceAllowed(L"E:\\", L"E:\\"), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // The target root is matched regardless of letter case.
  EXPECT_EQ(CheckSourceAllowed(L"e:\\", L"E:\\"), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(CheckSourceAllowed(L"C:\\Backup_Brelt", L"E:\\"), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // A store folder named Backup_Brelt is refused on any drive, in any case, and for anything below
  // it. A name that only starts with it, like Backup_Brelt2, is allowed.
  EXPECT_EQ(CheckSourceAllowed(L"C:\\backup_brelt\\x", L"E:\\"), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(CheckSourceAllowed(L"C:\\Backup_Brelt2", L"E:\\"), 0u);
  // A folder below the target root may still be a source. Only the root itself is refused.
  EXPECT_EQ(CheckSourceAllowed(L"E:\\Photos", L"E:\\"), 0u);
  EXPECT_EQ(CheckSourceAllowed(L"C:\\", L"E:\\"), 0u);
}

TEST(SnapshotParts, MarkerFilesOfTheDataFolder) {
  TempFolder data;
  clHeadlessEngineHost host;
  host.Data_Folder = data.Path();
  // Fixed_Now gives the host a fixed time, so the file's content can be checked exactly.
  host.Fixed_Now = 45366.5;
  ASSERT_EQ(WriteLastBackupTime(host), 0u);
  ASSERT_EQ(WriteAbnormalEndMarker(host, 0, 45366.25), 0u);
  std::string last, abnormal;
  ASSERT_TRUE(ReadTestFile(data.Sub(L"Ini\\LastBackupTime.ini"), last));
  ASSERT_TRUE(ReadTestFile(data.Sub(L"Ini\\BacAbnor.ini"), abnormal));
  wchar_t sep[8] = L".";
  // The numbers are written with the user's locale decimal separator, so the expected text reads
  // it too. It defaults to "." if the call fails.
  GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, sep, 8);
  const std::string dot(1, static_cast<char>(sep[0]));
  EXPECT_EQ(last, "45366" + dot + "5\r\n");
  // The abnormal-end marker holds two CR LF lines: the code passed in, then the time passed in.
  EXPECT_EQ(abnormal, "0\r\n45366" + dot + "25\r\n");
  // Read-only and hidden do not keep the file from being replaced.
  ASSERT_TRUE(SetFileAttributesW(data.Sub(L"Ini\\LastBackupTime.ini").c_str(),
                                 FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  host.Fixed_Now = 45367;
  ASSERT_EQ(WriteLastBackupTime(host), 0u);
  ASSERT_TRUE(ReadTestFile(data.Sub(L"Ini\\LastBackupTime.ini"), last));
  EXPECT_EQ(last, "45367\r\n");
  // Deleting works when the file is there, and deleting again still returns true, so a missing
  // marker is not an error.
  EXPECT_TRUE(DeleteAbnormalEndMarker(host));
  EXPECT_FALSE(Exists(data.Sub(L"Ini\\BacAbnor.ini")));
  EXPECT_TRUE(DeleteAbnormalEndMarker(host));
}

TEST(SnapshotParts, AReadOnlyAbnormalEndMarkerIsDeletedAllTheSame) {
  TempFolder data;
  clHeadlessEngineHost host;
  host.Data_Folder = data.Path();
  ASSERT_EQ(WriteAbnormalEndMarker(host, 0, 45366.25), 0u);
  const std::wstring marker = data.Sub(L"Ini\\BacAbnor.ini");
  // The marker is made read-only and hidden, both attributes that could block a plain delete.
  ASSERT_TRUE(SetFileAttributesW(marker.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  EXPECT_TRUE(DeleteAbnormalEndMarker(host));
  EXPECT_FALSE(Exists(marker));
}

}  // namespace
