// Real-time passes over real files: a source folder under the temporary
// folder and the target drive K: (made by the engine fixture). Each test
// checks the mirror's bytes and the list file on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/Enginehost.h"
#include "engine/Filecopyutil.h"
#include "engine/Folderwalkutil.h"
#include "engine/Readaheadutil.h"
#include "engine/Realtimerunutil.h"
#include "foundation/Textlinesutil.h"
#include "foundation/Winfolderutil.h"
#include "tests/engine/Enginetestfiles.h"
#include "tests/engine/Realtimetestdata.h"
#include "tests/support/Faultyfilesystem.h"
#include "tests/support/Tempdrive.h"
#include "tests/support/Tempfolder.h"

using namespace enginetest;

namespace {

// Runs whole real-time passes through RunRealTimeBackup on a headless host, with a temporary
// source folder, drive K: as target, and one plan whose list file is named by a per-test id. Hooks
// record the history states and count the reports of each pass. The tests then read the mirror
// copies, the list file's lines and the host's copied and failed lists. NoChangePassAfter measures
// a pass with nothing to do under the call-counting file system, so call counts of small and large
// trees can be compared. Free tests check the pure helpers: which list paths are usable, how
// entries split and build, and how mirror paths are formed.
const wchar_t kTarget[] = L"K:\\";
// Event 4096 on the desktop path is the change the queue tests treat as a full pass for any
// real-time plan; Pass uses it by default.
const wchar_t kFullPass[] = L"4096<?>C:\\users\\Desktop<?>";
// FILETIME counts 100-nanosecond units, so one second is 10,000,000 of them.
const ULONGLONG kSecond = 10000000ULL;

class RealtimeRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (GetDriveTypeW(kTarget) == DRIVE_NO_ROOT_DIR) GTEST_SKIP() << "the harness made no drive K:";
    // The process id plus a static counter make every plan id, and so every list file, distinct
    // across parallel test processes and across tests in one process.
    static std::atomic<unsigned> n{0};
    plan_.PlanId = L"RtTest" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(n++);
    plan_.DeviceRoot = kTarget;
    plan_.Sources = {src_.Path()};
    mirror_ = GetRealtimeBackupFolder(kTarget, false);
    ASSERT_FALSE(mirror_.empty());
    // Each pass that runs is expected to append history state 1 and then 2, and to write one
    // report.
    hooks_.AppendRunHistory = [this](int state, double) { history_.push_back(state); };
    hooks_.WriteRunReport = [this](double) { ++reports_; };
  }
  void TearDown() override {
    // Removing the store folder on K: and the plan's list makes every test start with no mirror
    // and no list.
    DeletePathTree(nullptr, L"K:\\Backup_Brelt");
    DeleteFileW(ListPath().c_str());
  }

  std::wstring ListPath() const { return GetRealtimeListPath(plan_.PlanId, false); }
  std::wstring Src(const std::wstring& rel) const { return src_.Sub(rel); }
  std::wstring Mirror(const std::wstring& sourcePath) const { return RealTimeMirrorPathOf(mirror_, sourcePath); }

  void Put(const std::wstring& rel, const std::string& text) {
    const std::wstring p = Src(rel);
    // Creates each folder between the source root and the file: the scan starts after the root and
    // its separator, and each later backslash ends a folder, so "sub\b.txt" makes only the folder
    // sub.
    for (size_t i = src_.Path().size() + 1; i < p.size(); ++i)
      if (p[i] == L'\\') MakeDir(p.substr(0, i));
    ASSERT_TRUE(WriteTestFile(p, text)) << rel.c_str();
  }
  std::string MirrorText(const std::wstring& rel) const {
    std::string text;
    // An unreadable mirror copy reads as "<missing>", so a comparison failure shows that the copy
    // was absent.
    return ReadTestFile(Mirror(Src(rel)), text) ? text : std::string("<missing>");
  }
  // Moves a file's time forward, as an edit would.
  void Touch(const std::wstring& rel, int seconds) {
    const ULONGLONG t = WriteTime(Src(rel));
    // The write time is raised by seconds times kSecond, for example 10 s adds 100,000,000 units,
    // so the pass, which compares times, sees an edit.
    ASSERT_TRUE(SetWriteTime(Src(rel), t + seconds * kSecond));
  }

  REALTIME_PASS_OUTCOME Pass(const std::wstring& change = kFullPass) {
    return RunRealTimeBackup(host_, change, plan_, hooks_);
  }

  // Files are added by add(k); a pass mirrors them, then a second pass,
  // which finds nothing to do, runs under the counting file system: its
  // calls, and the list it leaves (unchanged by it).
  struct NO_CHANGE_PASS {
    std::map<std::string, unsigned> Calls;
    std::vector<std::wstring> List;
  };
  // The first pass mirrors whatever add created, and its list is kept. The second pass runs while
  // a clFaultyFileSystem exists, copies and plans nothing, and must leave the list exactly as it
  // was.
  NO_CHANGE_PASS NoChangePassAfter(const std::function<void()>& add) {
    NO_CHANGE_PASS r;
    add();
    EXPECT_EQ(Pass().Result, REALTIME_PASS_DONE);
    const std::vector<std::wstring> before = ListLines();
    {
      // The inner scope limits the counting to the second pass, and Calls is taken before fs is
      // destroyed.
      clFaultyFileSystem fs;
      const REALTIME_PASS_OUTCOME out = Pass();
      r.Calls = fs.Calls;
      EXPECT_EQ(out.Result, REALTIME_PASS_DONE);
      EXPECT_EQ(out.Counters.Files_Copied, 0u);
      EXPECT_EQ(out.Counters.Files_To_Copy, 0u);
    }
    r.List = ListLines();
    EXPECT_EQ(r.List, before);
    return r;
  }
  std::vector<std::wstring> ListLines() const {
    std::vector<std::wstring> lines;
    LoadTextLines(ListPath(), lines);
    return lines;
  }
  // The list's line of a path, split; false without one.
  bool ListEntry(const std::wstring& path, REALTIME_LIST_ENTRY* out) const {
    for (const std::wstring& line : ListLines()) {
      REALTIME_LIST_ENTRY e;
      // The path must equal the entry's path exactly, including case; the first such line wins.
      if (SplitRealTimeEntry(line, &e) && e.Path == path) {
        *out = e;
        return true;
      }
    }
    return false;
  }

  RealtimeTestDataFolder data_;
  TempFolder src_;
  clHeadlessEngineHost host_;
  REALTIME_PASS_PLAN plan_;
  REALTIME_PASS_HOOKS hooks_;
  std::wstring mirror_;
  std::vector<int> history_;
  int reports_ = 0;
};

// Accepts only 38 characters: braces at both ends, dashes at positions 9, 14, 19 and 24, and
// upper-case hex digits everywhere else, so lower-case hex fails.
bool IsBracedUpperGuid(const std::wstring& s) {
  if (s.size() != 38 || s.front() != L'{' || s.back() != L'}') return false;
  for (size_t i = 1; i < 37; ++i) {
    const wchar_t c = s[i];
    const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    if (dash ? c != L'-' : !((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F'))) return false;
  }
  return true;
}

}  // namespace

// The hidden file is neither mirrored nor counted, so two files are copied, while the list holds
// three lines because the folder sub has its own line. The pass restores Idle_Flag and
// RealTime_Ready to 1.
TEST_F(RealtimeRun, FirstPassMirrorsEverythingAndWritesTheList) {
  Put(L"a.txt", "alpha");
  ASSERT_TRUE(MakeDir(Src(L"sub")));
  Put(L"sub\\b.txt", "bravo");
  Put(L"secret.txt", "hidden");
  ASSERT_TRUE(SetFileAttributesW(Src(L"secret.txt").c_str(), FILE_ATTRIBUTE_HIDDEN));

  const REALTIME_PASS_OUTCOME out = Pass();
  ASSERT_EQ(out.Result, REALTIME_PASS_DONE);
  EXPECT_EQ(out.List_Save_Error, 0u);
  EXPECT_EQ(MirrorText(L"a.txt"), "alpha");
  EXPECT_EQ(MirrorText(L"sub\\b.txt"), "bravo");
  EXPECT_FALSE(Exists(Mirror(Src(L"secret.txt"))));
  EXPECT_EQ(out.Counters.Files_Copied, 2u);
  EXPECT_EQ(history_, (std::vector<int>{1, 2}));
  EXPECT_EQ(reports_, 1);
  EXPECT_EQ(host_.Run.Run_Copied_StringList.size(), 2u);
  EXPECT_EQ(host_.Run.Idle_Flag, 1);
  EXPECT_EQ(host_.Run.RealTime_Ready, 1);

  // One line per item, walk order aside: path, braced GUID, local time.
  const std::vector<std::wstring> lines = ListLines();
  EXPECT_EQ(lines.size(), 3u);
  for (const wchar_t* rel : {L"a.txt", L"sub", L"sub\\b.txt"}) {
    REALTIME_LIST_ENTRY e;
    ASSERT_TRUE(ListEntry(Src(rel), &e)) << rel;
    EXPECT_TRUE(IsBracedUpperGuid(e.Identity)) << e.Identity.c_str();
    double when = 0;
    EXPECT_TRUE(LocalTextToDateTime(e.Time, &when)) << e.Time.c_str();
  }
  // Stored in the ANSI code page without a mark.
  Bytes raw;
  ASSERT_TRUE(ReadTestFile(ListPath(), raw));
  ASSERT_GE(raw.size(), 3u);
  // 0xEF starts a UTF-8 byte-order mark and 0xFF a UTF-16 little-endian one, so neither may begin
  // the file.
  EXPECT_NE(raw[0], 0xEF);
  EXPECT_NE(raw[0], 0xFF);
}

// An ordinary event (2) still leads to a walk of the whole source. Only the edited and new files
// are copied, in that order. Vanished items are deleted from the mirror, and a vanished folder
// goes with its contents, while the mirror root stays.
TEST_F(RealtimeRun, LaterPassCopiesChangesKeepsIdentitiesAndDeletesWhatVanished) {
  Put(L"keep.txt", "same");
  Put(L"edit.txt", "old");
  ASSERT_TRUE(MakeDir(Src(L"gone")));
  Put(L"gone\\x.txt", "x");
  ASSERT_TRUE(MakeDir(Src(L"half")));
  Put(L"half\\stay.txt", "stay");
  Put(L"half\\drop.txt", "drop");
  ASSERT_EQ(Pass().Result, REALTIME_PASS_DONE);
  REALTIME_LIST_ENTRY before;
  ASSERT_TRUE(ListEntry(Src(L"edit.txt"), &before));

  Put(L"edit.txt", "new text");
  // Without a later write time the edit would not count as a change, as the next test shows.
  Touch(L"edit.txt", 10);
  Put(L"new.txt", "fresh");
  ASSERT_TRUE(DeleteTreeForTests(Src(L"gone")));
  ASSERT_TRUE(DeleteFileW(Src(L"half\\drop.txt").c_str()));

  const REALTIME_PASS_OUTCOME out = Pass(L"2<?>C:\\x<?>");
  ASSERT_EQ(out.Result, REALTIME_PASS_DONE);
  EXPECT_EQ(host_.Run.Run_Copied_StringList, (std::vector<std::wstring>{Src(L"edit.txt"), Src(L"new.txt")}));
  EXPECT_EQ(MirrorText(L"edit.txt"), "new text");
  EXPECT_EQ(MirrorText(L"new.txt"), "fresh");
  EXPECT_EQ(MirrorText(L"keep.txt"), "same");
  EXPECT_EQ(MirrorText(L"half\\stay.txt"), "stay");
  EXPECT_FALSE(Exists(Mirror(Src(L"half\\drop.txt"))));
  EXPECT_FALSE(Exists(Mirror(Src(L"gone"))));  // the folder as a whole
  EXPECT_TRUE(Exists(mirror_));

  REALTIME_LIST_ENTRY after;
  ASSERT_TRUE(ListEntry(Src(L"edit.txt"), &after));
  // An existing item keeps its identity across passes, while its time follows the new write time.
  EXPECT_EQ(after.Identity, before.Identity);
  EXPECT_NE(after.Time, before.Time);
  EXPECT_FALSE(ListEntry(Src(L"gone\\x.txt"), &after));
  EXPECT_TRUE(ListEntry(Src(L"new.txt"), &after));
}

// The write time, not the content, decides: a.txt has new bytes but its old time, so its mirror
// copy stays "1234". b.txt has an unchanged time, but its mirror copy is missing, so it is copied
// again.
TEST_F(RealtimeRun, SameTimeNewContentIsNotCopiedButAMissingMirrorCopyIs) {
  Put(L"a.txt", "1234");
  Put(L"b.txt", "bbbb");
  ASSERT_EQ(Pass().Result, REALTIME_PASS_DONE);
  const ULONGLONG t = WriteTime(Src(L"a.txt"));
  Put(L"a.txt", "5678");
  ASSERT_TRUE(SetWriteTime(Src(L"a.txt"), t));
  ASSERT_TRUE(DeleteFileW(Mirror(Src(L"b.txt")).c_str()));  // the mirror lost it

  ASSERT_EQ(Pass().Result, REALTIME_PASS_DONE);
  EXPECT_EQ(MirrorText(L"a.txt"), "1234");
  EXPECT_EQ(MirrorText(L"b.txt"), "bbbb");
  EXPECT_EQ(host_.Run.Run_Copied_StringList, std::vector<std::wstring>{Src(L"b.txt")});
}

TEST_F(RealtimeRun, ALockedFileKeepsItsMirrorCopyAndIsTriedAgain) {
  Put(L"locked.txt", "version one");
  ASSERT_EQ(Pass().Result, REALTIME_PASS_DONE);
  REALTIME_LIST_ENTRY first;
  ASSERT_TRUE(ListEntry(Src(L"locked.txt"), &first));

  Put(L"locked.txt", "version two");
  Touch(L"locked.txt", 20);
  {
    // Share mode 0 denies other opens, so the pass cannot read the file while lock lives; the
    // handle closes at the end of the scope.
    clFileHandle lock(CreateFileW(Src(L"locked.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(lock.Valid());
    const REALTIME_PASS_OUTCOME out = Pass();
    ASSERT_EQ(out.Result, REALTIME_PASS_DONE);
    ASSERT_EQ(host_.Run.Run_Failed_StringList.size(), 1u);
    // The failure line starts with the path followed by "     ErrorCode : ", and rfind at position
    // 0 returning 0 checks exactly that prefix.
    EXPECT_EQ(host_.Run.Run_Failed_StringList[0].rfind(Src(L"locked.txt") + L"     ErrorCode : ", 0), 0u);
    EXPECT_EQ(MirrorText(L"locked.txt"), "version one");
    REALTIME_LIST_ENTRY kept;
    ASSERT_TRUE(ListEntry(Src(L"locked.txt"), &kept));
    // The list keeps the old time and identity, so the next pass still sees the file as changed
    // and tries it again.
    EXPECT_EQ(kept.Time, first.Time);
    EXPECT_EQ(kept.Identity, first.Identity);
  }
  ASSERT_EQ(Pass().Result, REALTIME_PASS_DONE);
  EXPECT_TRUE(host_.Run.Run_Failed_StringList.empty());
  EXPECT_EQ(MirrorText(L"locked.txt"), "version two");
}

// The first letter among Q, R, V and W that has no drive stands for a source drive that is absent.
// The list is written beforehand with an item on it and a mirror copy under it. A pass over the
// absent source must keep that copy.
TEST_F(RealtimeRun, AnAbsentSourceDriveDeletesNothing) {
  const wchar_t* absent = nullptr;
  for (const wchar_t* root : {L"Q:\\", L"R:\\", L"V:\\", L"W:\\"})
    if (GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR) {
      absent = root;
      break;
    }
  if (!absent) GTEST_SKIP() << "no free drive letter";
  const std::wstring source = std::wstring(absent) + L"Data";
  plan_.Sources = {source};
  const std::wstring item = source + L"\\photo.jpg";
  ASSERT_EQ(SaveTextLines(GetRealtimeListPath(plan_.PlanId, true), {item + L"<?>{ID}<?>2020-01-01 10:00:00"},
                          TEXT_ENCODING::Ansi),
            0u);
  CreateFolderChain(GetParentFolder(Mirror(item)));
  ASSERT_TRUE(WriteTestFile(Mirror(item), "precious"));

  ASSERT_EQ(Pass().Result, REALTIME_PASS_DONE);
  std::string text;
  ASSERT_TRUE(ReadTestFile(Mirror(item), text));
  EXPECT_EQ(text, "precious");
}

TEST_F(RealtimeRun, ACaseOnlyRenameKeepsTheMirrorCopy) {
  Put(L"Report.TXT", "quarterly");
  ASSERT_EQ(Pass().Result, REALTIME_PASS_DONE);
  // Through another name: a direct case-only rename is a no-op under Wine.
  ASSERT_TRUE(MoveFileW(Src(L"Report.TXT").c_str(), Src(L"tmp.bin").c_str()));
  ASSERT_TRUE(MoveFileW(Src(L"tmp.bin").c_str(), Src(L"report.txt").c_str()));
  ASSERT_EQ(Pass().Result, REALTIME_PASS_DONE);
  // The mirror copy is kept under the new spelling; the list names the new spelling, and a third
  // pass still deletes nothing.
  EXPECT_EQ(MirrorText(L"report.txt"), "quarterly");
  REALTIME_LIST_ENTRY e;
  EXPECT_TRUE(ListEntry(Src(L"report.txt"), &e));
  // And once more: the list now holds the new name only.
  ASSERT_EQ(Pass().Result, REALTIME_PASS_DONE);
  EXPECT_EQ(MirrorText(L"report.txt"), "quarterly");
}

TEST_F(RealtimeRun, HostileListLinesAreIgnored) {
  Put(L"a.txt", "alpha");
  // Files outside the mirror, and a mirror item a bad line would name.
  TempFolder outside;
  ASSERT_TRUE(WriteTestFile(outside.Sub(L"victim.txt"), "outside"));
  // This path lies beside the source folder, not under it, so a line naming it is outside the
  // plan's sources.
  const std::wstring elsewhere = GetParentFolder(src_.Path()) + L"\\bbt_not_a_source\\old.txt";
  CreateFolderChain(GetParentFolder(Mirror(elsewhere)));
  ASSERT_TRUE(WriteTestFile(Mirror(elsewhere), "other plan's copy"));
  const std::wstring dotted = Src(L"..\\..\\x.txt");
  const std::vector<std::wstring> lines = {
      L"",
      L"no separator at all",
      L"relative\\path.txt<?>{A}<?>",
      L"<?><?>",
      dotted + L"<?>{B}<?>",
      Src(L"a.txt") + L"\\..\\..\\..<?>{C}<?>",
      elsewhere + L"<?>{D}<?>2020-01-01 10:00:00",
      L"\\\\?\\" + outside.Sub(L"victim.txt") + L"<?>{E}<?>",
      Src(L"b::$DATA") + L"<?>{F}<?>",
      Src(L"a.txt") + L"<?>{KEEP-ID}<?>2000-01-01 00:00:00",
  };
  ASSERT_EQ(SaveTextLines(GetRealtimeListPath(plan_.PlanId, true), lines, TEXT_ENCODING::Ansi), 0u);

  ASSERT_EQ(Pass().Result, REALTIME_PASS_DONE);
  EXPECT_EQ(MirrorText(L"a.txt"), "alpha");
  std::string text;
  EXPECT_TRUE(ReadTestFile(outside.Sub(L"victim.txt"), text));
  ASSERT_TRUE(ReadTestFile(Mirror(elsewhere), text));
  EXPECT_EQ(text, "other plan's copy");
  // The line ending in "..\..\.." could resolve above the mirror, so the mirror root itself must
  // still exist.
  EXPECT_TRUE(Exists(mirror_));
  // The one sound line gave a.txt its identity; the rest are gone from the list.
  REALTIME_LIST_ENTRY e;
  ASSERT_TRUE(ListEntry(Src(L"a.txt"), &e));
  EXPECT_EQ(e.Identity, L"{KEEP-ID}");
  // A single line remains: the sound one, rewritten for a.txt; every rejected line was dropped
  // when the list was saved.
  EXPECT_EQ(ListLines().size(), 1u);
}

TEST_F(RealtimeRun, AStopMidPassKeepsTheListAndDeletesNothing) {
  for (int i = 0; i < 6; ++i) Put(L"f" + std::to_wstring(i) + L".txt", "data" + std::to_string(i));
  ASSERT_EQ(Pass().Result, REALTIME_PASS_DONE);
  Bytes listBefore;
  ASSERT_TRUE(ReadTestFile(ListPath(), listBefore));

  ASSERT_TRUE(DeleteFileW(Src(L"f0.txt").c_str()));
  for (int i = 1; i < 6; ++i) {
    Put(L"f" + std::to_wstring(i) + L".txt", "changed" + std::to_string(i));
    Touch(L"f" + std::to_wstring(i) + L".txt", 30);
  }
  // The renewal's timer fires in the middle of the copies.
  host_.OnProgress = nullptr;
  unsigned pumps = 0;
  host_.OnPump = [&] {
    // The stop flag is raised on the sixth pump, so the copies are halted partway through.
    if (++pumps == 6) host_.Run.RealTime_Stop_Flag = 1;
  };
  history_.clear();
  const REALTIME_PASS_OUTCOME out = Pass();
  // A halted pass still records history 1 and 2 and writes a report (two reports in total with the
  // first pass). It leaves the list byte for byte unchanged and deletes nothing, so f0's copy
  // survives.
  EXPECT_EQ(out.Result, REALTIME_PASS_HALTED);
  EXPECT_EQ(history_, (std::vector<int>{1, 2}));
  EXPECT_EQ(reports_, 2);
  Bytes listAfter;
  ASSERT_TRUE(ReadTestFile(ListPath(), listAfter));
  EXPECT_EQ(listAfter, listBefore);
  EXPECT_EQ(MirrorText(L"f0.txt"), "data0");  // vanished, but the pass did not end
  EXPECT_LT(host_.Run.Run_Copied_StringList.size(), 5u);

  // The next pass copies everything changed again and then deletes f0.
  host_.OnPump = nullptr;
  host_.Run.RealTime_Stop_Flag = 0;
  ASSERT_EQ(Pass().Result, REALTIME_PASS_DONE);
  // Because the list was not updated, all five changed files count as changed again, and only this
  // completed pass deletes f0's copy.
  EXPECT_EQ(host_.Run.Run_Copied_StringList.size(), 5u);
  EXPECT_FALSE(Exists(Mirror(Src(L"f0.txt"))));
  for (int i = 1; i < 6; ++i) EXPECT_EQ(MirrorText(L"f" + std::to_wstring(i) + L".txt"), "changed" + std::to_string(i));
}

// Two plans write into one mirror, but each may delete only items on its own list that lie under
// its own sources. Plan B's list file is not removed by TearDown, hence the deletion at the end.
TEST_F(RealtimeRun, TwoPlansShareTheMirror) {
  TempFolder other;
  ASSERT_TRUE(WriteTestFile(other.Sub(L"b.txt"), "plan b"));
  Put(L"a.txt", "plan a");
  REALTIME_PASS_PLAN planB = plan_;
  planB.PlanId = plan_.PlanId + L"B";
  planB.Sources = {other.Path()};
  ASSERT_EQ(Pass().Result, REALTIME_PASS_DONE);
  ASSERT_EQ(RunRealTimeBackup(host_, kFullPass, planB, hooks_).Result, REALTIME_PASS_DONE);
  // Plan B's list also carries a stale line of plan A's source (its sources changed).
  std::vector<std::wstring> bLines;
  ASSERT_EQ(LoadTextLines(GetRealtimeListPath(planB.PlanId, false), bLines), 0u);
  // This stale line names a path under plan A's source, which is not one of plan B's sources, so
  // plan B's pass does not act on it.
  bLines.push_back(Src(L"a.txt") + L"<?>{OLD}<?>");
  ASSERT_EQ(SaveTextLines(GetRealtimeListPath(planB.PlanId, true), bLines, TEXT_ENCODING::Ansi), 0u);

  ASSERT_TRUE(DeleteFileW(other.Sub(L"b.txt").c_str()));
  ASSERT_TRUE(DeleteFileW(Src(L"a.txt").c_str()));
  ASSERT_TRUE(WriteTestFile(Src(L"a2.txt"), "kept"));
  ASSERT_EQ(RunRealTimeBackup(host_, kFullPass, planB, hooks_).Result, REALTIME_PASS_DONE);
  EXPECT_FALSE(Exists(RealTimeMirrorPathOf(mirror_, other.Sub(L"b.txt"))));
  EXPECT_EQ(MirrorText(L"a.txt"), "plan a");  // only plan A may remove its own items
  ASSERT_EQ(Pass().Result, REALTIME_PASS_DONE);
  EXPECT_FALSE(Exists(Mirror(Src(L"a.txt"))));
  EXPECT_EQ(MirrorText(L"a2.txt"), "kept");
  DeleteFileW(GetRealtimeListPath(planB.PlanId, false).c_str());
}

// An event outside the accepted set, text with no number, or empty text gives BAD_EVENT.
// RealTime_Ready and Idle_Flag come back as 1 even though Ready was 0 beforehand. There is no
// history, mirror copy or list.
TEST_F(RealtimeRun, EventsOutsideTheAcceptedSetDoNothing) {
  Put(L"a.txt", "alpha");
  host_.Run.RealTime_Ready = 0;
  for (const wchar_t* change : {L"99<?>C:\\a<?>", L"abc<?>C:\\a<?>", L""}) {
    const REALTIME_PASS_OUTCOME out = Pass(change);
    EXPECT_EQ(out.Result, REALTIME_PASS_BAD_EVENT) << change;
    EXPECT_EQ(host_.Run.RealTime_Ready, 1);
    EXPECT_EQ(host_.Run.Idle_Flag, 1);
  }
  EXPECT_TRUE(history_.empty());
  EXPECT_FALSE(Exists(Mirror(Src(L"a.txt"))));
  EXPECT_FALSE(Exists(ListPath()));
}

// A pass does not start while the host is busy (Idle_Flag 0), while the stop flag is set, or when
// the plan has no device root; none of these write history or copies.
TEST_F(RealtimeRun, NoPassWhileBusyOrHalted) {
  Put(L"a.txt", "alpha");
  host_.Run.Idle_Flag = 0;
  EXPECT_EQ(Pass().Result, REALTIME_PASS_NOT_STARTED);
  host_.Run.Idle_Flag = 1;
  host_.Run.RealTime_Stop_Flag = 1;
  EXPECT_EQ(Pass().Result, REALTIME_PASS_NOT_STARTED);
  host_.Run.RealTime_Stop_Flag = 0;
  plan_.DeviceRoot.clear();
  EXPECT_EQ(Pass().Result, REALTIME_PASS_NOT_STARTED);
  EXPECT_TRUE(history_.empty());
  EXPECT_FALSE(Exists(Mirror(Src(L"a.txt"))));
}

TEST_F(RealtimeRun, AListWithANameTheCodePageLacksIsStillSaved) {
  // The file name has two characters that the ANSI code page is expected to lack, per the test
  // name.
  const std::wstring name = L"\x6587\x4EF6.txt";
  Put(name, "wide");
  Put(L"plain.txt", "plain");
  const REALTIME_PASS_OUTCOME out = Pass();
  ASSERT_EQ(out.Result, REALTIME_PASS_DONE);
  EXPECT_EQ(out.List_Save_Error, 0u);
  REALTIME_LIST_ENTRY e;
  ASSERT_TRUE(ListEntry(Src(name), &e));
  // So the next pass finds both unchanged.
  ASSERT_EQ(Pass().Result, REALTIME_PASS_DONE);
  // The saved list still matches the file by path and time, so the second pass copies nothing.
  EXPECT_TRUE(host_.Run.Run_Copied_StringList.empty());
  EXPECT_EQ(MirrorText(name), "wide");
}

TEST(RealtimeList, UsablePathsAsTable) {
  const std::vector<std::wstring> sources = {L"C:\\Users\\ann\\Music", L"D:\\"};
  struct {
    const wchar_t* path;
    bool usable;
  } cases[] = {
      {L"C:\\Users\\ann\\Music\\a.mp3", true},
      {L"c:\\users\\ANN\\music\\a.mp3", true},
      {L"C:\\Users\\ann\\Music", true},
      {L"C:\\Users\\ann\\Musical\\a.mp3", false},
      {L"C:\\Users\\ann\\Music\\..\\x", false},
      {L"C:\\Users\\ann\\Music\\a..b", true},
      {L"C:\\Users\\ann\\Music\\a..b\\..", false},
      {L"C:\\Users\\ann\\Music\\.\\x", false},
      {L"C:\\Users\\ann\\Music\\..x..\\y", true},
      {L"C:\\Users\\ann\\Music\\\\x", false},
      {L"C:\\Users\\ann\\Music\\a:stream", false},
      {L"C:\\Users\\ann\\Music\\a*", false},
      {L"C:\\Users\\ann\\Music\\a/b", false},
      {L"Users\\ann\\Music\\a.mp3", false},
      {L"\\\\server\\share\\a", false},
      {L"\\\\?\\C:\\Users\\ann\\Music\\a", false},
      {L"D:\\anything\\x", true},
      {L"D:\\", false},
      {L"E:\\x", false},
      {L"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsUsableRealTimeListPath(c.path, sources), c.usable) << c.path;
}

TEST(RealtimeList, SplitAndBuild) {
  REALTIME_LIST_ENTRY e;
  EXPECT_FALSE(SplitRealTimeEntry(L"C:\\a.txt", &e));
  // The split is made at the first two separators; everything after the second, further separators
  // included, is the time.
  ASSERT_TRUE(SplitRealTimeEntry(L"C:\\a.txt<?>{X}<?>t<?>u", &e));
  EXPECT_EQ(e.Path, L"C:\\a.txt");
  EXPECT_EQ(e.Identity, L"{X}");
  EXPECT_EQ(e.Time, L"t<?>u");
  // A line with path and identity but no second separator still splits, with an empty time; a line
  // with no separator fails.
  ASSERT_TRUE(SplitRealTimeEntry(L"C:\\a.txt<?>{X}", &e));
  EXPECT_EQ(e.Identity, L"{X}");
  EXPECT_EQ(e.Time, L"");
  EXPECT_EQ(BuildRealTimeEntry(L"C:\\a", L"{X}", nullptr), L"C:\\a<?>{X}<?>");
  FILETIME ft{0x12345678, 0x01D00000};
  const std::wstring line = BuildRealTimeEntry(L"C:\\a", L"{X}", &ft);
  ASSERT_TRUE(SplitRealTimeEntry(line, &e));
  // Times agree within a tolerance: ±3 seconds agree, ±5 seconds do not, and empty or unparsable
  // text never agrees.
  EXPECT_TRUE(RealTimeTimesAgree(e.Time, ft));
  // t joins the two 32-bit halves into the 64-bit count of 100-nanosecond units.
  ULONGLONG t = (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  for (int s : {-3, 3}) {
    // The offset is signed, so -3 s is subtracted, since unsigned addition of the converted
    // negative value wraps to the same result.
    const ULONGLONG u = t + static_cast<LONGLONG>(s) * static_cast<LONGLONG>(kSecond);
    FILETIME close{static_cast<DWORD>(u), static_cast<DWORD>(u >> 32)};
    EXPECT_TRUE(RealTimeTimesAgree(e.Time, close)) << s;
  }
  for (int s : {-5, 5}) {
    const ULONGLONG u = t + static_cast<LONGLONG>(s) * static_cast<LONGLONG>(kSecond);
    FILETIME apart{static_cast<DWORD>(u), static_cast<DWORD>(u >> 32)};
    EXPECT_FALSE(RealTimeTimesAgree(e.Time, apart)) << s;
  }
  EXPECT_FALSE(RealTimeTimesAgree(L"", ft));
  EXPECT_FALSE(RealTimeTimesAgree(L"not a time", ft));
  EXPECT_EQ(RealTimeMirrorPathOf(L"K:\\B\\Realtime", L"C:\\Users\\a"), L"K:\\B\\Realtime\\C\\Users\\a");
  EXPECT_EQ(RealTimeMirrorPathOf(L"K:\\B\\Realtime", L"D:\\"), L"K:\\B\\Realtime\\D");
}

// "a..b" is a usable name, since only whole "." or ".." segments are refused, so the file is
// listed and not copied again, and its mirror copy is deleted once the source is gone.
TEST_F(RealtimeRun, ANameWithTwoDotsIsMirroredOnceAndCleanedWhenGone) {
  Put(L"a..b.txt", "dots");
  ASSERT_EQ(Pass().Result, REALTIME_PASS_DONE);
  EXPECT_EQ(MirrorText(L"a..b.txt"), "dots");
  const REALTIME_PASS_OUTCOME again = Pass();
  ASSERT_EQ(again.Result, REALTIME_PASS_DONE);
  EXPECT_EQ(again.Counters.Files_Copied, 0u) << "unchanged: not copied again";
  ASSERT_TRUE(DeleteFileW(Src(L"a..b.txt").c_str()));
  ASSERT_EQ(Pass().Result, REALTIME_PASS_DONE);
  EXPECT_FALSE(Exists(Mirror(Src(L"a..b.txt"))));
}

// While the source root is missing, though its drive is present, nothing is deleted from its
// mirror; once the root is back, deletions resume for what is really gone.
TEST_F(RealtimeRun, ASourceFolderThatIsGoneDeletesNothingFromItsMirror) {
  const std::wstring source = Src(L"data");
  plan_.Sources = {source};
  Put(L"data\\a.txt", "alpha");
  Put(L"data\\sub\\b.txt", "bravo");
  ASSERT_EQ(Pass().Result, REALTIME_PASS_DONE);
  // Renamed on a drive that is still there: the source root itself is missing.
  ASSERT_TRUE(MoveFileW(source.c_str(), Src(L"data2").c_str()));
  ASSERT_EQ(Pass().Result, REALTIME_PASS_DONE);
  EXPECT_EQ(MirrorText(L"data\\a.txt"), "alpha");
  EXPECT_EQ(MirrorText(L"data\\sub\\b.txt"), "bravo");
  // Back under its name with one file less: that one goes.
  ASSERT_TRUE(MoveFileW(Src(L"data2").c_str(), source.c_str()));
  ASSERT_TRUE(DeleteFileW(Src(L"data\\a.txt").c_str()));
  ASSERT_EQ(Pass().Result, REALTIME_PASS_DONE);
  EXPECT_EQ(MirrorText(L"data\\a.txt"), "<missing>");
  EXPECT_EQ(MirrorText(L"data\\sub\\b.txt"), "bravo");
}

TEST_F(RealtimeRun, ADriveRootSourceDoesNotCountTheStoreItHolds) {
  TempDrive drive;
  ASSERT_TRUE(drive.Ok());
  const std::wstring root = drive.Root();
  // The 1000-byte file is the only source data outside the store folder.
  ASSERT_TRUE(WriteTestFile(root + L"a.txt", std::string(1000, 'a')));
  CreateFolderChain(root + L"Backup_Brelt\\PC\\BackupData\\20240101_120000");
  ASSERT_TRUE(
      WriteTestFile(root + L"Backup_Brelt\\PC\\BackupData\\20240101_120000\\big.bin", std::string(500000, 'b')));
  REALTIME_PASS_COUNTERS counters;
  clRealTimeList none;
  // Counting over a drive-root source skips the store folder at that root, so only a.txt's 1000
  // bytes and 1 file are counted, not the 500,000-byte file.
  CountRealTimeBytes(host_, mirror_, counters, {root}, none, false);
  EXPECT_EQ(counters.Bytes_To_Copy, 1000u);
  EXPECT_EQ(counters.Files_To_Copy, 1u);

  // So a target with room for the files but not for the store still takes the pass.
  plan_.Sources = {root};
  clFaultyFileSystem fs;
  // The target fills after 100,000 bytes: enough for a.txt, far too little for the store's 500,000
  // bytes, so the pass is done only if the store was left out.
  fs.FillUpAfter(kTarget, 100000);
  const REALTIME_PASS_OUTCOME out = Pass();
  EXPECT_EQ(out.Result, REALTIME_PASS_DONE);
  std::string copied;
  EXPECT_TRUE(ReadTestFile(Mirror(root + L"a.txt"), copied));
  EXPECT_EQ(copied.size(), 1000u);
}

TEST_F(RealtimeRun, ATreeDeeperThanMaxPathIsMirroredThroughLongPaths) {
  std::wstring rel;
  while (src_.Path().size() + rel.size() < 320) rel += L"folder_of_a_deep_tree_0123456789\\";
  Put(rel + L"deep.txt", "deep");
  clFaultyFileSystem fs;
  // With plain long paths refused, a success proves that the pass reached the file through the
  // long-path form.
  fs.RefuseLongPlainPaths();  // as Windows does
  const REALTIME_PASS_OUTCOME out = Pass();
  EXPECT_EQ(out.Result, REALTIME_PASS_DONE);
  // The streamed message is built only when the check fails, that is, when the list is not empty,
  // so front() is safe.
  EXPECT_TRUE(host_.Run.Run_Failed_StringList.empty()) << host_.Run.Run_Failed_StringList.front();
  EXPECT_EQ(out.Counters.Files_Copied, 1u);
  fs.Clear();
  EXPECT_EQ(MirrorText(rel + L"deep.txt"), "deep");
}

TEST_F(RealtimeRun, NoChangePassListsTheMirrorInsteadOfAskingForEachFile) {
  // What a pass over 12 files asks more than a pass over 4 is what eight
  // more files cost.
  std::map<std::string, unsigned> calls[2];
  std::vector<std::wstring> listAfter[2];
  for (int k = 0; k < 2; ++k) {
    const NO_CHANGE_PASS r = NoChangePassAfter([&] {
      // Run k=0 creates f0 to f3; run k=1 adds f4 to f11 to them, so the second measurement covers
      // twelve files.
      for (int i = k * 4; i < (k == 0 ? 4 : 12); ++i)
        Put(L"f" + std::to_wstring(i) + L".txt", "text " + std::to_string(i));
    });
    calls[k] = r.Calls;
    listAfter[k] = r.List;
  }
  EXPECT_EQ(listAfter[1].size(), 12u);
  // The mirror copies' sizes come from one listing of their folder, which
  // the count makes and the mirror walk uses again: no call per file.
  for (const char* f : {"GetFileAttributesW", "GetFileAttributesExW", "FindFirstFileExW", "CreateFileW",
                        "SetFileAttributesW", "CreateDirectoryW", "MoveFileExW"})
    EXPECT_EQ(calls[1][f], calls[0][f]) << f;
  EXPECT_GT(calls[1]["FindNextFileW"], calls[0]["FindNextFileW"]);
}

TEST_F(RealtimeRun, NoChangePassAsksNothingPerFolderBeyondItsListings) {
  // Folders of one file each: what four more folders ask for is their
  // listings alone (the count lists each source folder and its mirror
  // copy, the mirror walk the source folder again); the mirror folders
  // come from their parent's listing, not from a question each.
  std::map<std::string, unsigned> calls[2];
  for (int k = 0; k < 2; ++k) {
    calls[k] = NoChangePassAfter([&] {
                 // Run k=0 makes folders d0 and d1; run k=1 adds d2 to d5, four more folders of
                 // one file each.
                 for (int i = k * 2; i < (k == 0 ? 2 : 6); ++i)
                   Put(L"d" + std::to_wstring(i) + L"\\f.txt", "text " + std::to_string(i));
               }).Calls;
  }
  for (const char* f : {"GetFileAttributesW", "GetFileAttributesExW", "CreateFileW", "CreateDirectoryW"})
    EXPECT_EQ(calls[1][f], calls[0][f]) << f;
  // Three listings per added folder, times four folders, gives twelve more FindFirstFileExW calls.
  EXPECT_EQ(calls[1]["FindFirstFileExW"] - calls[0]["FindFirstFileExW"], 3u * 4);

  // A mirror folder the user deleted is made again and filled.
  ASSERT_TRUE(DeletePathTree(nullptr, Mirror(Src(L"d3"))));
  const REALTIME_PASS_OUTCOME out = Pass();
  ASSERT_EQ(out.Result, REALTIME_PASS_DONE);
  // Missing from its parent's listing, the folder d3 is made again, and its one file is copied.
  EXPECT_EQ(out.Counters.Files_Copied, 1u);
  EXPECT_EQ(MirrorText(L"d3\\f.txt"), "text 3");
}

// A trailing separator on the mirror and trailing separators on the source are dropped. A UNC
// source keeps its own backslashes after the joining one. Only the drive's colon is removed, and
// an empty mirror leaves the path starting with a separator.
TEST(RealtimeList, MirrorPathsAsTable) {
  const struct {
    const wchar_t* mirror;
    const wchar_t* source;
    const wchar_t* expected;
  } cases[] = {
      {L"K:\\B\\Realtime", L"C:\\Users\\a\\f.txt", L"K:\\B\\Realtime\\C\\Users\\a\\f.txt"},
      {L"K:\\B\\Realtime\\", L"C:\\Users\\a", L"K:\\B\\Realtime\\C\\Users\\a"},
      {L"K:\\B\\Realtime", L"C:\\Users\\a\\\\", L"K:\\B\\Realtime\\C\\Users\\a"},
      {L"K:\\B\\Realtime", L"D:\\\\", L"K:\\B\\Realtime\\D"},
      {L"K:\\B\\Realtime", L"\\\\server\\share\\x", L"K:\\B\\Realtime\\\\\\server\\share\\x"},
      {L"K:\\B\\Realtime", L"C:\\a:\\b", L"K:\\B\\Realtime\\C\\a:\\b"},  // only the drive's colon goes
      {L"", L"C:\\a", L"\\C\\a"},
  };
  // The workers build every path in one buffer: each is whole, whatever was there before it.
  std::wstring reused = L"K:\\a path longer than any of the cases, left from an earlier entry of the list";
  for (const auto& c : cases) {
    EXPECT_EQ(RealTimeMirrorPathOf(c.mirror, c.source), c.expected) << c.source;
    // BuildRealTimeMirrorPath must replace the buffer's whole content; a longer leftover would
    // otherwise show as a tail after the expected path.
    BuildRealTimeMirrorPath(c.mirror, c.source, reused);
    EXPECT_EQ(reused, c.expected) << c.source;
  }
}

TEST_F(RealtimeRun, NoChangePassPumpsOnTheReportClock) {
  // With the clock standing still, more files bring no more pumps.
  host_.Run.Report_Interval_Ms = 50;
  // Fixed_Tick keeps the host's clock still, so report intervals never elapse while the pass
  // works.
  host_.Fixed_Tick = 1000;
  unsigned pumps[2] = {};
  for (int k = 0; k < 2; ++k) {
    for (int i = k * 4; i < (k == 0 ? 4 : 12); ++i)
      Put(L"f" + std::to_wstring(i) + L".txt", "text " + std::to_string(i));
    ASSERT_EQ(Pass().Result, REALTIME_PASS_DONE);
    // Resetting the last report tick and the pump count measures only the pass with nothing to do;
    // its pump count must not grow with the number of files.
    host_.Run.Last_Report_Tick = 0;
    host_.Pump_Count = 0;
    const REALTIME_PASS_OUTCOME out = Pass();
    ASSERT_EQ(out.Result, REALTIME_PASS_DONE);
    EXPECT_EQ(out.Counters.Files_Copied, 0u);
    pumps[k] = host_.Pump_Count;
  }
  EXPECT_EQ(pumps[1], pumps[0]);
}

// Long lists have the mirror places read ahead on workers: the pass copies
// exactly what it copies when it looks for itself, in the count and in the
// walk, and with or without the count's sizes.
TEST_F(RealtimeRun, MirrorPlacesReadAheadDecideAsTheListingsDo) {
  // IN_TURN passes the largest size_t so read-ahead is never used for this list; the other modes
  // pass 1 so it always is. AHEAD_WITHOUT_COUNT calls SyncRealTimeMirror directly, with no count
  // run before it to supply sizes.
  enum { IN_TURN, AHEAD, AHEAD_WITHOUT_COUNT };
  for (int mode : {IN_TURN, AHEAD, AHEAD_WITHOUT_COUNT}) {
    SCOPED_TRACE(mode);
    // Each mode starts from no store, no list and a freshly made source folder.
    DeletePathTree(nullptr, L"K:\\Backup_Brelt");
    DeleteFileW(ListPath().c_str());
    ASSERT_TRUE(DeleteTreeForTests(src_.Path()));
    ASSERT_TRUE(MakeDir(src_.Path()));
    for (const wchar_t* name : {L"keep.txt", L"edit.txt", L"lost.txt", L"short.txt", L"sub\\inner.txt", L"gone\\x.txt",
                                L"sub\\deep\\same.txt"})
      Put(name, "text of " + std::to_string(wcslen(name)));
    ASSERT_EQ(Pass().Result, REALTIME_PASS_DONE);

    // Four things go wrong: edit.txt changes with a later time, lost.txt's copy is deleted,
    // short.txt's copy becomes shorter than its source, and the mirror folder gone is removed.
    // Exactly these four must be copied in every mode.
    Put(L"edit.txt", "new text, longer");
    Touch(L"edit.txt", 10);
    ASSERT_TRUE(DeleteFileW(Mirror(Src(L"lost.txt")).c_str()));
    ASSERT_TRUE(WriteTestFile(Mirror(Src(L"short.txt")), "cut"));
    ASSERT_TRUE(DeletePathTree(nullptr, Mirror(Src(L"gone"))));

    host_.Run.Run_Copied_StringList.clear();
    {
      const clReadAheadFromForTests from(mode == IN_TURN ? ~static_cast<size_t>(0) : 1);
      if (mode == AHEAD_WITHOUT_COUNT) {
        std::vector<std::wstring> lines, again;
        // The list is loaded and restricted to the plan's sources, as a pass would do, before the
        // mirror is synced with fresh counters.
        ASSERT_EQ(LoadRealTimeList(plan_.PlanId, lines), 0u);
        clRealTimeList old;
        old.Load(lines, plan_.Sources);
        REALTIME_PASS_COUNTERS counters;
        EXPECT_TRUE(SyncRealTimeMirror(host_, mirror_, plan_.Sources, &old, again, counters));
      } else {
        EXPECT_EQ(Pass().Result, REALTIME_PASS_DONE);
      }
    }

    std::vector<std::wstring> copied = host_.Run.Run_Copied_StringList;
    // Read-ahead workers may finish in any order, so the copied list is sorted before comparing.
    std::sort(copied.begin(), copied.end());
    EXPECT_EQ(copied,
              (std::vector<std::wstring>{Src(L"edit.txt"), Src(L"gone\\x.txt"), Src(L"lost.txt"), Src(L"short.txt")}));
    EXPECT_EQ(MirrorText(L"edit.txt"), "new text, longer");
    EXPECT_EQ(MirrorText(L"short.txt"), "text of 9");
    EXPECT_EQ(MirrorText(L"gone\\x.txt"), "text of 10");
    EXPECT_EQ(MirrorText(L"sub\\deep\\same.txt"), "text of 17");
    EXPECT_TRUE(host_.Run.Run_Failed_StringList.empty());
  }
}

// A mirror copy that is a link (to a file of the very size) is no copy of
// its source, whether the pass reads the mirror places ahead on workers or
// finds them in the mirror folder's listing: both copy the file again, and
// the copy replaces the link.
TEST_F(RealtimeRun, AMirrorFileThatIsALinkIsNoCopyHoweverThePassLooks) {
  // Each round runs once with read-ahead and once with mirror places taken from the folder
  // listing. ShowAsLink makes the mirror copy of linked.txt appear as a link, so only that file is
  // copied again, and its bytes replace the link.
  for (const bool ahead : {false, true}) {
    SCOPED_TRACE(ahead ? "read ahead" : "from the listing");
    DeletePathTree(nullptr, L"K:\\Backup_Brelt");
    DeleteFileW(ListPath().c_str());
    ASSERT_TRUE(DeleteTreeForTests(src_.Path()));
    ASSERT_TRUE(MakeDir(src_.Path()));
    Put(L"plain.txt", "plain text");
    Put(L"linked.txt", "linked text");
    ASSERT_EQ(Pass().Result, REALTIME_PASS_DONE);

    host_.Run.Run_Copied_StringList.clear();
    {
      clFaultyFileSystem fs;
      fs.ShowAsLink(Mirror(Src(L"linked.txt")));
      const clReadAheadFromForTests from(ahead ? 1 : ~static_cast<size_t>(0));
      EXPECT_EQ(Pass().Result, REALTIME_PASS_DONE);
    }
    EXPECT_EQ(host_.Run.Run_Copied_StringList, std::vector<std::wstring>{Src(L"linked.txt")});
    EXPECT_EQ(MirrorText(L"linked.txt"), "linked text");
    EXPECT_EQ(MirrorText(L"plain.txt"), "plain text");
    EXPECT_TRUE(host_.Run.Run_Failed_StringList.empty());
  }
}
