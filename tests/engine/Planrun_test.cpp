// Plan runs started by the scheduler's step over a plan file placed on a
// temporary target drive: the version, the history log, the report and the
// clean-up of the plan file and the table.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>
#include <functional>

#include "engine/Clplanrunner.h"
#include "engine/Enginehost.h"
#include "engine/Runhistoryutil.h"
#include "engine/Planrecordfile.h"
#include "engine/Scheduletable.h"
#include "foundation/Textlinesutil.h"
#include "foundation/Winfolderutil.h"
#include "tests/engine/Enginetestfiles.h"
#include "tests/engine/Restoretestdrive.h"
#include "tests/support/Faultyfilesystem.h"
#include "tests/support/Runroomcases.h"
#include "tests/support/Testdatetime.h"

using namespace enginetest;

namespace {

const wchar_t kOnceId[] = L"{11111111-2222-3333-4444-555555555555}";
const wchar_t kDailyId[] = L"{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}";

// Builds the five lines of one plan record: flags, source folder, times, id, then the separator
// line. PlacePlans joins records end to end, so one record gives a 5-line plan file and two give
// 10, the counts the tests below check.
std::vector<std::wstring> Record(const std::wstring& flags, const std::wstring& source, const std::wstring& times,
                                 const std::wstring& id) {
  return {flags, source, times, id, L"- - - - -"};
}

// Runner that logs its progress callbacks into Events instead of showing anything, and rebuilds
// the fixture's own table from Inputs. Tests can then check the order of show and hide and count
// the rebuilds.
class TestRunner : public clPlanRunner {
 public:
  TestRunner(clEngineHost& host, SCHEDULE_TABLE& table) : clPlanRunner(host), table_(table) {}
  // Each rebuild through the runner raises Rebuilds. A test that calls ::RebuildScheduleTable
  // directly, as the mid-run device change does, is not counted.
  void RebuildScheduleTable() override {
    ::RebuildScheduleTable(table_, Inputs);
    ++Rebuilds;
  }
  // The base method still runs first, so the run keeps whatever it does when its panel is shown;
  // only the event is added.
  void ShowRunProgress(int index, const BACKUP_PLAN& entry) override {
    clPlanRunner::ShowRunProgress(index, entry);
    Events.push_back(L"show " + entry.PlanId);
  }
  // The event reads "hide <id>" with " item" added when showItem is set: a one-time run logs it
  // bare and a daily run logs the " item" form. OnHide then lets a test change the file system
  // before the clean-up.
  void HideRunProgress(int, const BACKUP_PLAN& entry, bool showItem) override {
    Events.push_back(L"hide " + entry.PlanId + (showItem ? L" item" : L""));
    if (OnHide) OnHide();
  }
  // Phone and restore runs only leave an event, so no such run copies anything in these tests.
  void StartPhonePlanRun(int, BACKUP_PLAN*) override { Events.push_back(L"phone"); }
  void RunRestoreRequest(int, BACKUP_PLAN*) override { Events.push_back(L"restore"); }

  // Devices and Now feed each rebuild of the table. The step's own clock is host_.Fixed_Now, which
  // also names each version folder.
  SCHEDULE_INPUTS Inputs;
  std::function<void()> OnHide;  // between the run and its clean-up
  int Rebuilds = 0;
  std::vector<std::wstring> Events;

 private:
  // A reference to the fixture's table, so a rebuild here is what RunDuePlans and TableHolds see.
  SCHEDULE_TABLE& table_;
};

class PlanRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both temporary drives must have a letter; without them every fixture test is skipped rather
    // than failed.
    if (!source_.Ok() || !target_.Ok()) GTEST_SKIP() << "no drive letters in this prefix";
    // A computer id of the test's own, made in its own application-data folder.
    SetSpecialFolderOverrideForTests(CSIDL_APPDATA, appData_.Path());
    ASSERT_FALSE(GetComputerId().empty());
    S = source_.Root();
    T = target_.Root();
    host_.Data_Folder = data_.Path();
    // The language text that the low-space tests compare host_.Alerts against.
    host_.Lang_Texts[20134] = L"Insufficient space on the drive.";
    SCHEDULE_DEVICE device;
    device.Kind = PLAN_DEVICE_DRIVE;
    // The target's letter is listed as a fixed drive among the schedule devices, which is how the
    // plan file placed on T comes into the table.
    device.Letters.push_back({T[0], DRIVE_FIXED});
    runner_.Inputs.Devices.push_back(device);
    // Source tree: a.txt of 100 bytes at the root and docs\b.txt of 2000 bytes. Plans back up
    // S\docs, so only b.txt is expected in a version.
    ASSERT_TRUE(WriteTestFile(S + L"a.txt", TextBytes(100)));
    ASSERT_TRUE(MakeDir(S + L"docs"));
    ASSERT_TRUE(WriteTestFile(S + L"docs\\b.txt", TextBytes(2000)));
  }

  // Writes every record into one plan file on T and an empty time log per record, named by the
  // record's id in its fourth line.
  void PlacePlans(const std::vector<std::vector<std::wstring>>& records) {
    std::vector<std::wstring> lines;
    for (const auto& r : records) lines.insert(lines.end(), r.begin(), r.end());
    ASSERT_EQ(SavePlanTextLines(GetPlanFilePath(T, true), lines), 0u);
    for (const auto& r : records) ASSERT_TRUE(WriteTestFile(GetPlanTimeLogPath(T, r[3], true), Bytes()));
  }

  // The load's result is ignored, so a missing plan file reads as an empty list.
  std::vector<std::wstring> PlanFileLines() {
    std::vector<std::wstring> lines;
    LoadPlanTextLines(GetPlanFilePath(T, false), lines);
    return lines;
  }

  // The key is either a plan id or "Snapshot", the key the one-time runs log under.
  std::vector<std::wstring> HistoryLines(const std::wstring& key) {
    std::vector<std::wstring> lines;
    LoadPlanTextLines(GetPlanTimeLogPath(T, key, false), lines);
    return lines;
  }

  // Compares ids through the table's plan pointers; a rebuild replaces what the list holds.
  bool TableHolds(const std::wstring& id) {
    return std::any_of(table_.Scheduled_Plans_List.begin(), table_.Scheduled_Plans_List.end(),
                       [&](const BACKUP_PLAN* p) { return p->PlanId == id; });
  }

  // Each completed run adds one folder here, named from host_.Fixed_Now: 9:30:05 on 15 March 2024
  // gives 20240315_093005.
  std::vector<std::wstring> Versions() { return ListTestFolder(GetBackupDataFolder(T, false)); }

  RestoreTestDrive source_;
  RestoreTestDrive target_;
  // Only the application-data override is cleared here; tests that set other folders clear them
  // themselves.
  void TearDown() override { SetSpecialFolderOverrideForTests(CSIDL_APPDATA, L""); }

  TempFolder appData_;
  TempFolder data_;
  clHeadlessEngineHost host_;
  SCHEDULE_TABLE table_;
  // Members are built in declaration order, so host_ and table_ exist before the runner takes
  // references to them.
  TestRunner runner_{host_, table_};
  // Drive roots in the form "X:\". S[0] is the letter under which a version stores the source's
  // files.
  std::wstring S, T;
};

TEST_F(PlanRunTest, SchedulerStepRunsAOneTimePlanAndRemovesItsRecord) {
  const std::vector<std::wstring> daily = Record(L"01000000000001000", S + L"docs", L"0;3;0;0;0;0;1;", kDailyId);
  PlacePlans({Record(L"01000000000000001", S + L"docs", L"0;0;0;0;0;0;0;", kOnceId), daily});
  // The table is built as of 9:00, while the step runs at 9:30:05; that later time names the
  // version.
  runner_.Inputs.Now = At(2024, 3, 15, 9, 0, 0);
  host_.Fixed_Now = At(2024, 3, 15, 9, 30, 5);
  // The daily plan's record is not expected to run in this step: only one version results.
  runner_.RebuildScheduleTable();
  ASSERT_TRUE(TableHolds(kOnceId));

  RunDuePlans(table_, host_, runner_);

  EXPECT_EQ(Versions(), std::vector<std::wstring>{L"20240315_093005"});
  const std::wstring v = GetBackupDataFolder(T, false) + L"\\20240315_093005";
  // Inside a version, files sit under the source drive's letter and then their path:
  // <version>\<letter>\docs\b.txt.
  EXPECT_TRUE(Exists(v + L"\\" + std::wstring(1, S[0]) + L"\\docs\\b.txt"));
  EXPECT_TRUE(Exists(GetRecordPath(v)));
  // History under the one-time key: separator, start, end.
  const std::vector<std::wstring> history = HistoryLines(L"Snapshot");
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[0], L"- - - - -");
  // The start line begins with the version name and a semicolon and ends in ";1;"; the end line
  // ends in ";2;".
  EXPECT_EQ(history[1].substr(0, 16), L"20240315_093005;");
  EXPECT_EQ(history[1].substr(history[1].size() - 3), L";1;");
  EXPECT_EQ(history[2].substr(history[2].size() - 3), L";2;");
  EXPECT_TRUE(Exists(GetPlanRecordLogPath(T, L"Snapshot", false)));
  // The record and its own log are gone, the daily plan stays.
  EXPECT_EQ(PlanFileLines(), daily);
  EXPECT_FALSE(Exists(GetPlanTimeLogPath(T, kOnceId, false)));
  EXPECT_TRUE(Exists(GetPlanTimeLogPath(T, kDailyId, false)));
  EXPECT_FALSE(TableHolds(kOnceId));
  EXPECT_TRUE(TableHolds(kDailyId));
  EXPECT_EQ(host_.Run.Idle_Flag, 1);
  // A one-time run hides without the " item" suffix.
  EXPECT_EQ(runner_.Events,
            (std::vector<std::wstring>{L"show " + std::wstring(kOnceId), L"hide " + std::wstring(kOnceId)}));
  // a.txt lies outside S\docs, so b.txt is the only copied file.
  EXPECT_EQ(host_.Run.Run_Copied_StringList, std::vector<std::wstring>{S + L"docs\\b.txt"});
}

TEST_F(PlanRunTest, PersonalFilesBackUpTheWholeProfileFolder) {
  // A profile as current systems lay it out, and one as older ones did.
  const struct {
    const wchar_t* appData;  // below the profile
  } layouts[] = {{L"AppData\\Roaming"}, {L"Application Data"}};
  // The index keeps each pass apart: its own profile folder and its own second in the version
  // name, 09300 plus the index. That naming holds while the index stays below 10.
  int run = 0;
  for (const auto& l : layouts) {
    const std::wstring profile = S + L"Users\\ann" + std::to_wstring(run);
    const std::wstring appData = profile + L"\\" + l.appData;
    CreateFolderChain(appData);
    ASSERT_TRUE(WriteTestFile(appData + L"\\app.ini", TextBytes(10)));
    for (const wchar_t* folder : {L"Documents", L"Desktop"}) {
      CreateFolderChain(profile + L"\\" + folder);
      ASSERT_TRUE(WriteTestFile(profile + L"\\" + folder + L"\\mine.txt", TextBytes(20)));
    }
    // The special folders are pointed into this pass's profile, so the plan's folders resolve
    // there.
    SetSpecialFolderOverrideForTests(CSIDL_APPDATA, appData);
    SetSpecialFolderOverrideForTests(CSIDL_PERSONAL, profile + L"\\Documents");
    SetSpecialFolderOverrideForTests(CSIDL_DESKTOPDIRECTORY, profile + L"\\Desktop");
    // The wizard's default: "Personal files" with its six folders, run once.
    PlacePlans({Record(L"10001111111000001", L"", L"0;0;0;0;0;0;0;", kOnceId)});
    runner_.Inputs.Now = At(2024, 3, 15, 9, 0, 0);
    host_.Fixed_Now = At(2024, 3, 15, 9, 30, run);
    runner_.RebuildScheduleTable();
    ASSERT_TRUE(TableHolds(kOnceId));
    RunDuePlans(table_, host_, runner_);
    // The documents and desktop overrides are cleared before the checks; application data is set
    // again on the next pass and cleared in TearDown.
    SetSpecialFolderOverrideForTests(CSIDL_PERSONAL, L"");
    SetSpecialFolderOverrideForTests(CSIDL_DESKTOPDIRECTORY, L"");
    const std::wstring v = GetBackupDataFolder(T, false) + L"\\20240315_09300" + std::to_wstring(run);
    const std::wstring inV = v + L"\\" + std::wstring(1, S[0]) + L"\\Users\\ann" + std::to_wstring(run);
    // The application-data file is found although the plan names the profile's folders, so the
    // whole profile is copied under both layouts.
    EXPECT_TRUE(Exists(inV + L"\\" + l.appData + L"\\app.ini")) << l.appData;
    EXPECT_TRUE(Exists(inV + L"\\Documents\\mine.txt")) << l.appData;
    EXPECT_TRUE(Exists(inV + L"\\Desktop\\mine.txt")) << l.appData;
    ++run;
  }
}

TEST_F(PlanRunTest, DailyPlanRunsWhenDueAndNotTwiceWithinTwoMinutes) {
  PlacePlans({Record(L"01000000000001000", S + L"docs", L"0;9;30;0;0;0;1;", kDailyId)});
  runner_.Inputs.Now = At(2024, 3, 15, 9, 0, 0);
  runner_.RebuildScheduleTable();
  // At 9:29 with a table built at 9:00 the plan is not yet due.
  host_.Fixed_Now = At(2024, 3, 15, 9, 29, 0);
  RunDuePlans(table_, host_, runner_);
  EXPECT_TRUE(Versions().empty()) << "not due yet";

  host_.Fixed_Now = At(2024, 3, 15, 9, 30, 30);
  RunDuePlans(table_, host_, runner_);
  EXPECT_EQ(Versions(), std::vector<std::wstring>{L"20240315_093030"});
  EXPECT_EQ(HistoryLines(kDailyId).size(), 3u);
  EXPECT_EQ(runner_.Events.back(), L"hide " + std::wstring(kDailyId) + L" item");
  // A periodic record is kept: the plan file still has its five lines.
  EXPECT_EQ(PlanFileLines().size(), 5u);

  // The rebuilt table holds it with tomorrow's time; a step a minute later
  // must not run it again from the old time either.
  runner_.Inputs.Now = At(2024, 3, 15, 9, 0, 0);
  runner_.RebuildScheduleTable();
  // A minute after the run, within the two-minute window, the step must not start it again.
  host_.Fixed_Now = At(2024, 3, 15, 9, 31, 30);
  RunDuePlans(table_, host_, runner_);
  EXPECT_EQ(Versions().size(), 1u);
}

TEST_F(PlanRunTest, ShortFreeSpaceShowsTheAlertAndLeavesNoTrace) {
  ULARGE_INTEGER freeBytes;
  ASSERT_TRUE(GetDiskFreeSpaceExW(T.c_str(), nullptr, nullptr, &freeBytes));
  // A sparse file larger than the free space of the target.
  {
    clFileHandle big(
        CreateFileW((S + L"docs\\huge.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(big.Valid());
    LARGE_INTEGER size;
    // File length is the target's free space plus 64 MiB (64 << 20 = 67,108,864 bytes). For
    // example, with 10 GiB free the source exceeds the target by 64 MiB.
    size.QuadPart = static_cast<LONGLONG>(freeBytes.QuadPart + (64ULL << 20));
    ASSERT_TRUE(SetFilePointerEx(big.Get(), size, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(big.Get()));
  }
  PlacePlans({Record(L"01000000000000001", S + L"docs", L"0;0;0;0;0;0;0;", kOnceId)});
  runner_.RebuildScheduleTable();
  RunDuePlans(table_, host_, runner_);
  // Exactly one alert, carrying the text set in SetUp.
  EXPECT_EQ(host_.Alerts, std::vector<std::wstring>{L"Insufficient space on the drive."});
  EXPECT_TRUE(Versions().empty());
  EXPECT_FALSE(Exists(GetPlanTimeLogPath(T, L"Snapshot", false)));
  EXPECT_FALSE(Exists(GetPlanRecordLogPath(T, L"Snapshot", false)));
  // A one-time plan is still removed by the clean-up.
  EXPECT_TRUE(PlanFileLines().empty());
  EXPECT_FALSE(TableHolds(kOnceId));
  EXPECT_EQ(host_.Run.Idle_Flag, 1);
}

TEST_F(PlanRunTest, PlanWithoutFoldersWritesNothingButIsRemoved) {
  // These flags name no folders; the run writes no version and no history, yet the record is still
  // cleared.
  PlacePlans({Record(L"10000000000000001", L"", L"0;0;0;0;0;0;0;", kOnceId)});
  runner_.RebuildScheduleTable();
  RunDuePlans(table_, host_, runner_);
  EXPECT_TRUE(Versions().empty());
  EXPECT_FALSE(Exists(GetPlanTimeLogPath(T, L"Snapshot", false)));
  EXPECT_TRUE(PlanFileLines().empty());
  EXPECT_FALSE(TableHolds(kOnceId));
}

TEST_F(PlanRunTest, StoppedRunLogsItsEndButWritesNoReportAndNoVersion) {
  PlacePlans({Record(L"01000000000000001", S + L"docs", L"0;0;0;0;0;0;0;", kOnceId)});
  runner_.RebuildScheduleTable();
  // The first progress callback sets the stop switch, so the run stops after it has started.
  host_.OnProgress = [&] { host_.Run.Stop_Flag = 1; };
  RunDuePlans(table_, host_, runner_);
  EXPECT_TRUE(runner_.Last_Snapshot.Stopped);
  EXPECT_TRUE(Versions().empty());
  const std::vector<std::wstring> history = HistoryLines(L"Snapshot");
  ASSERT_EQ(history.size(), 3u);
  // The end line is still written, with the same ";2;" ending as a finished run.
  EXPECT_EQ(history[2].substr(history[2].size() - 3), L";2;");
  EXPECT_FALSE(Exists(GetPlanRecordLogPath(T, L"Snapshot", false)));
  // The switch stays set until the next run shows its panel.
  EXPECT_EQ(host_.Run.Stop_Flag, 1);
  EXPECT_EQ(host_.Run.Idle_Flag, 1);
}

TEST_F(PlanRunTest, RunWorksOnItsOwnCopyWhileTheTableIsRebuilt) {
  PlacePlans({Record(L"01000000000000001", S + L"docs", L"0;0;0;0;0;0;0;", kOnceId)});
  runner_.RebuildScheduleTable();
  // A device change in the middle of the run: the table is thrown away.
  bool rebuilt = false;
  // The guard lets the table be rebuilt once, on the first progress callback only; the direct
  // rebuild leaves Rebuilds unchanged.
  host_.OnProgress = [&] {
    if (rebuilt) return;
    rebuilt = true;
    ::RebuildScheduleTable(table_, runner_.Inputs);
    // Asked mid-run, this rebuild is held; the count below shows it and the clean-up's rebuild
    // become one.
    runner_.RequestScheduleRebuild();
  };
  const int before = runner_.Rebuilds;
  RunDuePlans(table_, host_, runner_);
  EXPECT_TRUE(rebuilt);
  EXPECT_EQ(runner_.Rebuilds, before + 1) << "the held rebuild is the clean-up's";
  EXPECT_EQ(Versions().size(), 1u);
  EXPECT_TRUE(PlanFileLines().empty());
  EXPECT_FALSE(TableHolds(kOnceId));
}

TEST_F(PlanRunTest, APlanStartedDuringAnotherRunIsNotTouched) {
  PlacePlans({Record(L"01000000000000001", S + L"docs", L"0;0;0;0;0;0;0;", kOnceId)});
  runner_.RebuildScheduleTable();
  ASSERT_FALSE(table_.Scheduled_Plans_List.empty());
  // With Idle_Flag clear the run returns at once: no events, the record stays, and the flag is
  // left as it was.
  host_.Run.Idle_Flag = 0;  // another run is in progress
  runner_.RunBackupPlan(0, table_.Scheduled_Plans_List[0]);
  EXPECT_TRUE(runner_.Events.empty());
  EXPECT_EQ(PlanFileLines().size(), 5u);
  EXPECT_TRUE(Versions().empty());
  EXPECT_EQ(host_.Run.Idle_Flag, 0);
}

TEST(PlanSources, FromThePlanFlags) {
  const std::vector<std::wstring> roots = {L"C:\\", L"D:\\"};
  // Fixed answers for the user's folders, whatever other tests left behind.
  const int kFolders[] = {CSIDL_DESKTOPDIRECTORY, CSIDL_PERSONAL, CSIDL_MYPICTURES,      CSIDL_MYMUSIC,
                          CSIDL_MYVIDEO,          CSIDL_APPDATA,  kDownloadsFolderTestId};
  for (int id : kFolders) SetSpecialFolderOverrideForTests(id, L"C:\\u\\AppData\\F" + std::to_wstring(id));
  struct Case {
    const wchar_t* flags;
    bool runs;
    // The expected source lines, compared with the output list after the call.
    std::vector<std::wstring> lines;
  };
  // Read after the overrides are set, so they match what BuildPlanSourceLines sees.
  const std::wstring docs = GetDocumentsFolder(), music = GetMusicFolder(), desk = GetDesktopFolder();
  const Case cases[] = {
      {L"01000000000000001", true, {L"X:\\chosen"}},
      {L"00100000000000001", true, {L"X:\\chosen"}},
      {L"00000000000000001", false, {}},
      {L"10010000000000001", true, roots},
      {L"10011000000000001", true, roots},
      {L"10001000000000001", true, {L"C:\\u"}},
      {L"10000110000000001", true, {docs, music}},
      {L"10000100011000001", true, {docs, GetDownloadsFolder(), desk}},
      {L"10000000000000001", true, {}},
  };
  for (const Case& c : cases) {
    BACKUP_PLAN plan;
    ParsePlanFlagsLine(c.flags, &plan);
    // Set after parsing, so the chosen-folder cases give this path.
    plan.SourcePath = L"X:\\chosen";
    // The list starts with "old"; the expected lines show the call replaces its contents, and
    // leaves it empty when no source is named.
    std::vector<std::wstring> lines = {L"old"};
    EXPECT_EQ(BuildPlanSourceLines(plan, roots, &lines), c.runs) << c.flags;
    EXPECT_EQ(lines, c.lines) << c.flags;
  }
  // Clears the overrides so other tests see the real folders.
  for (int id : kFolders) SetSpecialFolderOverrideForTests(id, L"");
}

}  // namespace

TEST_F(PlanRunTest, HeldRebuildIsDoneOnceWhenTheRunIsOver) {
  // Another run (a restore, a modal box) holds Idle_Flag clear: every ask is held.
  host_.Run.Idle_Flag = 0;
  const int before = runner_.Rebuilds;
  // Two asks while not idle collapse into one pending rebuild and rebuild nothing yet.
  runner_.RequestScheduleRebuild();
  runner_.RequestScheduleRebuild();
  EXPECT_EQ(runner_.Rebuilds, before);
  EXPECT_EQ(runner_.RebuildPending(), 1);
  EXPECT_FALSE(runner_.RunHeldRebuild()) << "not while the run goes on";
  host_.Run.Idle_Flag = 1;
  // Once idle, the held rebuild runs exactly once; a second call finds nothing pending.
  EXPECT_TRUE(runner_.RunHeldRebuild());
  EXPECT_FALSE(runner_.RunHeldRebuild());
  EXPECT_EQ(runner_.Rebuilds, before + 1);
  EXPECT_EQ(runner_.RebuildPending(), 0);
  // Idle: at once, nothing held.
  runner_.RequestScheduleRebuild();
  EXPECT_EQ(runner_.Rebuilds, before + 2);
  EXPECT_FALSE(runner_.RunHeldRebuild());
}

TEST_F(PlanRunTest, HeldRebuildFoldsIntoTheCleanUpsRebuild) {
  PlacePlans({Record(L"01000000000000001", S + L"docs", L"0;0;0;0;0;0;0;", kOnceId)});
  runner_.RebuildScheduleTable();
  bool asked = false;
  host_.OnProgress = [&] {
    if (asked) return;
    asked = true;
    // Two asks during the run are held and then done together with the clean-up's rebuild: one
    // rebuild in all and none left pending.
    runner_.RequestScheduleRebuild();
    runner_.RequestScheduleRebuild();
  };
  const int before = runner_.Rebuilds;
  RunDuePlans(table_, host_, runner_);
  EXPECT_TRUE(asked);
  EXPECT_EQ(runner_.Rebuilds, before + 1);
  EXPECT_EQ(runner_.RebuildPending(), 0);
  EXPECT_FALSE(runner_.RunHeldRebuild());
  EXPECT_EQ(runner_.Rebuilds, before + 1);
  // The clean-up reports no error when the plan file could be rewritten.
  EXPECT_EQ(runner_.Last_Cleanup_Error, 0u);
}

TEST_F(PlanRunTest, DamagedOneTimeRecordIsPassedByAndToldOnce) {
  // A one-time record whose flags name no kind of source, ahead of a due plan.
  PlacePlans({Record(L"00000000000000001", S + L"docs", L"0;0;0;0;0;0;0;", kOnceId),
              Record(L"01000000000001000", S + L"docs", L"0;9;30;0;0;0;1;", kDailyId)});
  runner_.Inputs.Now = At(2024, 3, 15, 9, 0, 0);
  runner_.RebuildScheduleTable();
  host_.Fixed_Now = At(2024, 3, 15, 9, 30, 10);
  RunDuePlans(table_, host_, runner_);
  // A second step two seconds later must neither run the daily plan again nor report the damaged
  // record again.
  host_.Fixed_Now = At(2024, 3, 15, 9, 30, 12);
  RunDuePlans(table_, host_, runner_);
  // The periodic plan behind it ran once; the record stays and is told about once.
  EXPECT_EQ(Versions(), std::vector<std::wstring>{L"20240315_093010"});
  EXPECT_EQ(HistoryLines(kDailyId).size(), 3u);
  EXPECT_TRUE(TableHolds(kOnceId));
  ASSERT_EQ(host_.Alerts.size(), 1u);
  // The alert starts with "Failed: 1" and names the damaged record's id.
  EXPECT_EQ(host_.Alerts[0].compare(0, 9, L"Failed: 1"), 0) << host_.Alerts[0];
  EXPECT_NE(host_.Alerts[0].find(kOnceId), std::wstring::npos);
}

TEST_F(PlanRunTest, OneTimeRecordThatCannotBeRemovedRunsOnlyOnce) {
  PlacePlans({Record(L"01000000000000001", S + L"docs", L"0;0;0;0;0;0;0;", kOnceId),
              Record(L"01000000000001000", S + L"docs", L"0;3;0;0;0;0;1;", kDailyId)});
  runner_.RebuildScheduleTable();
  // Lives to the end of the test, so writes stay failing for the later steps.
  clFaultyFileSystem fs;
  // The drive turns write-protected after the run, before its clean-up.
  runner_.OnHide = [&] { fs.FailWrites(GetParentFolder(GetPlanFilePath(T, false)), ERROR_WRITE_PROTECT); };
  host_.Fixed_Now = At(2024, 3, 15, 9, 30, 10);
  RunDuePlans(table_, host_, runner_);
  // The error from removing the record is kept and the record stays in the table.
  EXPECT_EQ(runner_.Last_Cleanup_Error, static_cast<DWORD>(ERROR_WRITE_PROTECT));
  ASSERT_TRUE(TableHolds(kOnceId));
  for (int tick = 1; tick <= 3; ++tick) {
    // Three more steps at 9:30:12, :14 and :16 find the record still there but must pass it by.
    host_.Fixed_Now = At(2024, 3, 15, 9, 30, 10 + 2 * tick);
    RunDuePlans(table_, host_, runner_);
  }
  EXPECT_EQ(Versions().size(), 1u) << "the finished run is not repeated";
  ASSERT_EQ(host_.Alerts.size(), 1u);
  // 19 is the value of ERROR_WRITE_PROTECT, so the single alert reports the clean-up's error.
  EXPECT_NE(host_.Alerts[0].find(L"ErrorCode : 19"), std::wstring::npos) << host_.Alerts[0];
  // Both records, ten lines, remain in the plan file.
  EXPECT_EQ(PlanFileLines().size(), 10u);

  // A restore request whose record stays is passed by the same way.
  BACKUP_PLAN request;
  request.Source = PLAN_SOURCE_RESTORE;
  request.Snapshot = 1;
  request.SourcePath = T + L"item";
  request.PlanId = L"{PC}";
  // A record not yet noted is not skipped.
  EXPECT_FALSE(runner_.SkipOneTimeEntry(request));
  runner_.NoteOneTimeCleanup(request, ERROR_ACCESS_DENIED);
  runner_.NoteOneTimeCleanup(request, ERROR_ACCESS_DENIED);
  // After two failed clean-ups it is skipped, and the alert count goes from one to two: the two
  // notes told it once.
  EXPECT_TRUE(runner_.SkipOneTimeEntry(request));
  EXPECT_EQ(host_.Alerts.size(), 2u);
}

TEST_F(PlanRunTest, TargetGoneMidRunIsToldAndItsEndIsWrittenWhenItIsBack) {
  PlacePlans({Record(L"01000000000000001", S + L"docs", L"0;0;0;0;0;0;0;", kOnceId)});
  ASSERT_TRUE(WriteTestFile(S + L"docs\\c.txt", TextBytes(3000)));
  ASSERT_TRUE(WriteTestFile(S + L"docs\\d.txt", TextBytes(4000)));
  runner_.RebuildScheduleTable();
  const std::wstring away = target_.Folder() + L"_away";
  bool gone = false;
  host_.OnProgress = [&] {
    if (gone) return;
    // The drive letter's folder is renamed: the target is gone.
    gone = MoveFileW(target_.Folder().c_str(), away.c_str()) != 0;
  };
  host_.Fixed_Now = At(2024, 3, 15, 9, 30, 10);
  RunDuePlans(table_, host_, runner_);
  // Cleared before the folder is moved back, so nothing later renames it again.
  host_.OnProgress = nullptr;
  ASSERT_TRUE(gone);
  ASSERT_TRUE(MoveFileW(away.c_str(), target_.Folder().c_str()));  // and back

  EXPECT_FALSE(runner_.Last_Snapshot.Completed);
  ASSERT_EQ(host_.Alerts.size(), 1u);
  EXPECT_EQ(host_.Alerts[0].compare(0, 8, L"Failed: "), 0) << host_.Alerts[0];
  // Only the separator and the start line reached the history; the end is kept pending.
  EXPECT_EQ(HistoryLines(L"Snapshot").size(), 2u) << "only the start could be written";
  EXPECT_EQ(runner_.PendingHistoryEnds(), 1u);
  // With the target back, the pending end is written: the history gets a third line with the
  // version's name and ";2;".
  runner_.WritePendingHistoryEnds();
  EXPECT_EQ(runner_.PendingHistoryEnds(), 0u);
  const std::vector<std::wstring> history = HistoryLines(L"Snapshot");
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[2].substr(0, 16), L"20240315_093010;");
  EXPECT_EQ(history[2].substr(history[2].size() - 3), L";2;");

  // The next version records nothing against a copy that is not whole.
  PLAN_SOURCE_LIST sources;
  AllocPlanSources(sources, 1);
  FillPlanSources({S + L"docs"}, sources);
  host_.Run.Run_Failed_StringList.clear();
  // A new version a day later, made straight from the source, with the failed list emptied first.
  const SNAPSHOT_RESULT next = BackupToNewVersion(host_, SystemTimeOf(2024, 3, 16, 9, 0, 0), sources, T);
  ASSERT_TRUE(next.Completed);
  std::vector<std::wstring> repeat;
  ASSERT_EQ(LoadTextLines(GetRepeatListPath(next.Version_Folder), repeat), 0u);
  // Each repeat-list path lies on the target's drive; its older copy must match the source byte
  // for byte, so only whole copies are recorded.
  for (const std::wstring& line : repeat) {
    Bytes older, now;
    ASSERT_TRUE(ReadTestFile(T.substr(0, 3) + line, older)) << line;
    ASSERT_TRUE(ReadTestFile(S + L"docs\\" + GetLastPathComponent(line), now)) << line;
    EXPECT_TRUE(older == now) << line;
  }
  for (const wchar_t* name : {L"b.txt", L"c.txt", L"d.txt"}) {
    Bytes source, inVersion;
    const std::wstring rel = std::wstring(1, S[0]) + L"\\docs\\" + name;
    // A file absent from the new version was recorded in the repeat list and is checked by the
    // loop above.
    if (!ReadTestFile(next.Version_Folder + L"\\" + rel, inVersion)) continue;  // recorded, checked above
    ASSERT_TRUE(ReadTestFile(S + L"docs\\" + name, source));
    EXPECT_TRUE(source == inVersion) << name;
  }
}

TEST_F(PlanRunTest, TargetRoomIsCheckedByTheOneRuleOfEveryRun) {
  // Each row stages one free-space case and expects one answer from the same rule every run uses.
  for (const ROOM_CASE_ROW& row : RoomCases()) {
    host_.Alerts.clear();
    PlacePlans({Record(L"01000000000000001", S + L"docs", L"0;0;0;0;0;0;0;", kOnceId)});
    runner_.RebuildScheduleTable();
    {
      // The faulty file system lives only for the run, so the checks and clean-up below touch the
      // real drive.
      clFaultyFileSystem fs;
      StageRoomCase(fs, T, row.Case);
      RunDuePlans(table_, host_, runner_);
    }
    // Either a version or a Snapshot history counts as having written to the target.
    const bool wrote = !Versions().empty() || Exists(GetPlanTimeLogPath(T, L"Snapshot", false));
    EXPECT_EQ(ReadRoomAnswer(host_.Alerts, L"Insufficient space on the drive.", T, wrote), row.Answer) << row.Name;
    EXPECT_EQ(host_.Run.Idle_Flag, 1) << row.Name;
    // Whatever the answer, the one-time record is settled.
    EXPECT_TRUE(PlanFileLines().empty()) << row.Name;
    // Version folder and history are deleted so the next row starts clean; PlacePlans rewrites the
    // plan file each time.
    DeletePathTree(nullptr, GetBackupDataFolder(T, false));
    DeletePathTree(nullptr, GetPlanTimeLogPath(T, L"Snapshot", false));
  }
}
