// Schedule table over real files: plan files on drives, the phone and restore
// queues, the history-log check, record removal and the scheduler's walk.
#include <shlobj.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "engine/Enginehost.h"
#include "tests/support/Testdatetime.h"
#include "engine/Planrecordfile.h"
#include "engine/Restorerunutil.h"
#include "engine/Runhistoryutil.h"
#include "engine/Scheduletable.h"
#include "foundation/Textlinesutil.h"
#include "foundation/Winfolderutil.h"
#include "tests/support/Tempdrive.h"
#include "tests/support/Tempfolder.h"

namespace {

// The data folder lives in a temporary folder for each test.
class ScheduleFiles : public testing::Test {
 protected:
  void SetUp() override { SetSpecialFolderOverrideForTests(CSIDL_APPDATA, appData_.Path()); }
  void TearDown() override { SetSpecialFolderOverrideForTests(CSIDL_APPDATA, L""); }

  static SCHEDULE_DEVICE DriveOf(const TempDrive& d, UINT type = DRIVE_FIXED) {
    SCHEDULE_DEVICE dev;
    dev.Kind = 1;
    dev.Letters.push_back({d.Letter(), type});
    return dev;
  }
  static void WritePlanFile(const TempDrive& d, const std::string& text) {
    ASSERT_TRUE(WriteTestFile(GetPlanFilePath(d.Root(), true), text));
  }

  TempFolder appData_;
};

const char kPeriodic[] =
    "00010000000010000\r\nD:\\Work\r\n30;0;0;1;0;0;1;\r\n{11111111-1111-1111-1111-111111111111}\r\n- - - - -\r\n";
const char kCloudSignedIn[] =
    "00100000000010000\r\nDropbox/ann@example.com/Photos\r\n0;9;0;1;0;0;1;\r\n"
    "{22222222-2222-2222-2222-222222222222}\r\n- - - - -\r\n";
const char kCloudNoAccountId[] =
    "00100000000010000\r\nGoogle Drive/bob@example.com\r\n0;9;0;1;0;0;1;\r\n"
    "{33333333-3333-3333-3333-333333333333}\r\n- - - - -\r\n";
const char kCloudUnknown[] =
    "00100000000010000\r\nDropbox/ANN@example.com\r\n0;9;0;1;0;0;1;\r\n"
    "{44444444-4444-4444-4444-444444444444}\r\n- - - - -\r\n";
const char kBadId[] = "01000000000010000\r\nD:\\x\r\n0;9;0;1;0;0;1;\r\n..\\..\\Windows\\x\r\n- - - - -\r\n";
const char kOneTime[] =
    "10011111111000001\r\nC:\\\r\n0;0;0;1;0;0;1;\r\n{55555555-5555-5555-5555-555555555555}\r\n- - - - -\r\n";

}  // namespace

TEST_F(ScheduleFiles, DrivePlansAreReadRecordByRecord) {
  TempDrive drive;
  ASSERT_TRUE(drive.Ok());
  // The last record is cut short: it must not be read past the file's end.
  WritePlanFile(drive, std::string(kPeriodic) + kCloudSignedIn + kCloudNoAccountId + kCloudUnknown + kBadId + kOneTime +
                           "01000000000010000\r\nD:\\cut\r\n0;9;0;1;0;0;1;\r\n{66666666-6666}\r\n");
  SCHEDULE_INPUTS in;
  in.Now = At(2024, 3, 15, 10, 15, 37, 250);
  in.Devices.push_back(DriveOf(drive));
  in.CloudAccounts.push_back({L"Dropbox", L"ann@example.com", true});
  in.CloudAccounts.push_back({L"Google Drive", L"bob@example.com", false});
  SCHEDULE_TABLE t;
  RebuildScheduleTable(t, in);

  ASSERT_EQ(t.Backup_Plans_List.size(), 3u);
  const BACKUP_PLAN& p = *t.Backup_Plans_List[0];
  EXPECT_EQ(p.Source, PLAN_SOURCE_PLAN_FILE);
  EXPECT_EQ(p.DeviceKind, PLAN_DEVICE_DRIVE);
  EXPECT_EQ(p.DeviceRoot, drive.Root());
  EXPECT_EQ(p.Running, 0);
  EXPECT_EQ(FormatPlanFlagsLine(p), L"00010000000010000");
  EXPECT_EQ(p.SourcePath, L"D:\\Work");
  EXPECT_EQ(p.ScheduleFields[0], L"30");
  EXPECT_EQ(p.ScheduleFields[6], L"1");
  EXPECT_EQ(p.PlanId, L"{11111111-1111-1111-1111-111111111111}");
  EXPECT_DOUBLE_EQ(p.NextRun, At(2024, 3, 15, 10, 30, 37, 250));
  EXPECT_EQ(p.PhoneAddress, 0u);
  EXPECT_EQ(t.Backup_Plans_List[1]->PlanId, L"{22222222-2222-2222-2222-222222222222}");
  EXPECT_EQ(t.Backup_Plans_List[2]->PlanId, L"{55555555-5555-5555-5555-555555555555}");
  EXPECT_EQ(t.Backup_Plans_List[2]->NextRun, 0.0);

  // Run order: the one-time plan first, then by next run.
  ASSERT_EQ(t.Scheduled_Plans_List.size(), 3u);
  EXPECT_EQ(t.Scheduled_Plans_List[0]->PlanId, L"{55555555-5555-5555-5555-555555555555}");
  EXPECT_EQ(t.Scheduled_Plans_List[1]->PlanId, L"{11111111-1111-1111-1111-111111111111}");
  EXPECT_EQ(t.Scheduled_Plans_List[2]->PlanId, L"{22222222-2222-2222-2222-222222222222}");
}

TEST_F(ScheduleFiles, OnlyFixedAndRemovablePartitionsAndThisComputersFileCount) {
  TempDrive a, b;
  ASSERT_TRUE(a.Ok() && b.Ok());
  WritePlanFile(a, kPeriodic);
  WritePlanFile(b, kOneTime);
  // Another computer's plan file on the same drive is not this computer's.
  const std::wstring foreign = a.Folder() + L"\\Backup_Brelt\\OTHERPCbob_{0F0F0F0F-0000-0000-0000-000000000000}";
  ASSERT_TRUE(CreateDirectoryW(foreign.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((foreign + L"\\BacConRec").c_str(), nullptr));
  ASSERT_TRUE(WriteTestFile(foreign + L"\\BacConRec\\BacPlns.ini", kCloudSignedIn));

  SCHEDULE_INPUTS in;
  in.Now = At(2024, 3, 15, 10, 0, 0);
  in.Devices.push_back(DriveOf(a, DRIVE_REMOVABLE));
  in.Devices.push_back(DriveOf(b, DRIVE_CDROM));
  SCHEDULE_TABLE t;
  RebuildScheduleTable(t, in);
  ASSERT_EQ(t.Backup_Plans_List.size(), 1u);
  EXPECT_EQ(t.Backup_Plans_List[0]->PlanId, L"{11111111-1111-1111-1111-111111111111}");

  in.Devices[1] = DriveOf(b, DRIVE_FIXED);
  RebuildScheduleTable(t, in);  // the old entries are thrown away
  ASSERT_EQ(t.Backup_Plans_List.size(), 2u);
  EXPECT_EQ(t.Backup_Plans_List[1]->DeviceRoot, b.Root());
}

TEST_F(ScheduleFiles, ReadingCreatesNoFoldersOnTheDrive) {
  TempDrive drive;
  ASSERT_TRUE(drive.Ok());
  SCHEDULE_INPUTS in;
  in.Devices.push_back(DriveOf(drive));
  SCHEDULE_TABLE t;
  RebuildScheduleTable(t, in);
  EXPECT_TRUE(t.Backup_Plans_List.empty());
  EXPECT_FALSE(PathExists(drive.Folder() + L"\\Backup_Brelt"));
}

TEST_F(ScheduleFiles, PhoneAndRestoreQueues) {
  ASSERT_TRUE(WriteTestFile(GetMobilePlanQueuePath(true),
                            "00000000000000001\r\nPixel\r\n3232235777\r\nphone-1\r\n- - - - -\r\n"
                            "00000000000000001\r\nTab\r\nnot a number\r\nphone-2\r\n- - - - -\r\n"
                            "00000000000000001\r\nOld\r\n4294967297\r\nphone-3\r\n- - - - -\r\n"
                            "00000000000000001\r\nBad\r\n1\r\n..\\x\r\n- - - - -\r\n"
                            "00000000000000001\r\nCut\r\n1\r\n"));
  ASSERT_TRUE(WriteTestFile(GetRestoreQueuePath(true),
                            "00000000000000001\r\nE:\\Backup_Brelt\\PC\\BackupData\\20240301_101010\\C\\a.txt\r\n"
                            "\r\nrestore-1\r\n- - - - -\r\n"));
  SCHEDULE_INPUTS in;
  in.PhoneBackupTarget = L"F:\\";
  in.RestoreRootText = L"Original Location";
  SCHEDULE_DEVICE phone;
  phone.Kind = 2;
  in.Devices.push_back(phone);
  SCHEDULE_TABLE t;
  RebuildScheduleTable(t, in);

  ASSERT_EQ(t.Backup_Plans_List.size(), 4u);
  const BACKUP_PLAN& a = *t.Backup_Plans_List[0];
  EXPECT_EQ(a.DeviceKind, PLAN_DEVICE_PHONE);
  EXPECT_EQ(a.Source, PLAN_SOURCE_PLAN_FILE);
  EXPECT_EQ(a.DeviceRoot, L"F:\\");
  EXPECT_EQ(FormatPlanFlagsLine(a), L"00000000000000001");
  EXPECT_EQ(a.SourcePath, L"Pixel");
  EXPECT_EQ(a.PlanId, L"phone-1");
  EXPECT_EQ(a.PhoneAddress, 3232235777u);
  EXPECT_EQ(a.NextRun, 0.0);
  EXPECT_EQ(t.Backup_Plans_List[1]->PhoneAddress, 0u);  // not a number
  EXPECT_EQ(t.Backup_Plans_List[2]->PhoneAddress, 1u);  // low 32 bits
  const BACKUP_PLAN& r = *t.Backup_Plans_List[3];
  EXPECT_EQ(r.Source, PLAN_SOURCE_RESTORE);
  EXPECT_EQ(r.DeviceKind, PLAN_DEVICE_DRIVE);
  EXPECT_EQ(r.DeviceRoot, L"Original Location");
  EXPECT_EQ(r.Snapshot, 1);
  EXPECT_EQ(r.PlanId, L"restore-1");

  // Two phone items list the phone queue twice.
  in.Devices.push_back(phone);
  RebuildScheduleTable(t, in);
  EXPECT_EQ(t.Backup_Plans_List.size(), 7u);
}

TEST_F(ScheduleFiles, HistoryLogHoldsBackARecentStart) {
  TempDrive drive;
  ASSERT_TRUE(drive.Ok());
  BACKUP_PLAN p;
  p.DeviceRoot = drive.Root();
  p.PlanId = L"{11111111-1111-1111-1111-111111111111}";
  p.EveryDay = 1;
  p.NextRun = At(2024, 3, 15, 9, 30, 0);
  const double now = At(2024, 3, 15, 9, 31, 35);

  EXPECT_FALSE(HasPlanRunSince(p, p.NextRun, now));  // no log at all
  EXPECT_FALSE(PathExists(drive.Folder() + L"\\Backup_Brelt"));
  EXPECT_TRUE(IsPlanDue(p, now));

  const std::wstring log = GetPlanTimeLogPath(drive.Root(), p.PlanId, true);
  ASSERT_TRUE(WriteTestFile(log, ""));
  EXPECT_TRUE(IsPlanDue(p, now));  // an empty log

  ASSERT_TRUE(WriteTestFile(log, "- - - - -\r\n20240315_093005;2024/03/15 09:30:05;1;\r\n"));
  EXPECT_TRUE(HasPlanRunSince(p, p.NextRun, now));  // started 90 s ago
  EXPECT_FALSE(IsPlanDue(p, now));

  ASSERT_TRUE(WriteTestFile(log,
                            "- - - - -\r\n20240315_092000;2024/03/15 09:20:00;1;\r\n"
                            "20240315_092000;2024/03/15 09:25:00;2;\r\n"));
  EXPECT_TRUE(IsPlanDue(p, now));                         // the last start is 11 minutes old
  EXPECT_FALSE(IsPlanDue(p, At(2024, 3, 15, 9, 32, 0)));  // missed by 2 minutes
}

TEST_F(ScheduleFiles, RemovingARecordKeepsItsNeighboursAndATruncatedTail) {
  TempDrive drive;
  ASSERT_TRUE(drive.Ok());
  const std::string tail = "01000000000010000\r\nD:\\cut\r\n";
  WritePlanFile(drive, std::string(kPeriodic) + kCloudSignedIn + kOneTime + tail);
  const std::wstring path = GetPlanFilePath(drive.Root(), false);

  EXPECT_EQ(RemovePlanRecordFromFile(path, L"{22222222-2222-2222-2222-222222222222}"), 0u);
  std::string bytes;
  ASSERT_TRUE(ReadTestFile(path, bytes));
  EXPECT_EQ(bytes, std::string(kPeriodic) + kOneTime + tail);

  // A partial record is never matched, and no match leaves the file as it is.
  EXPECT_EQ(RemovePlanRecordFromFile(path, L"D:\\cut"), static_cast<DWORD>(ERROR_NOT_FOUND));
  EXPECT_EQ(RemovePlanRecordFromFile(path, L"{22222222-2222-2222-2222-222222222222}"),
            static_cast<DWORD>(ERROR_NOT_FOUND));
  ASSERT_TRUE(ReadTestFile(path, bytes));
  EXPECT_EQ(bytes, std::string(kPeriodic) + kOneTime + tail);
  EXPECT_EQ(RemovePlanRecordFromFile(path + L"x", L"{x}"), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

namespace {

struct RecordingRunner : clScheduleRunner {
  std::vector<std::wstring> calls;
  std::function<void()> onRun;
  void RunBackupPlan(int index, BACKUP_PLAN* entry) override {
    calls.push_back(L"run " + std::to_wstring(index) + L" " + entry->PlanId);
    if (onRun) onRun();
  }
  void StartPhonePlanRun(int index, BACKUP_PLAN* entry) override {
    calls.push_back(L"phone " + std::to_wstring(index) + L" " + entry->PlanId);
  }
  void RunRestoreRequest(int index, BACKUP_PLAN* entry) override {
    calls.push_back(L"restore " + std::to_wstring(index) + L" " + entry->PlanId);
  }
};

void AddEntry(SCHEDULE_TABLE& t, const std::wstring& id, DWORD source, DWORD kind, int flag, double next,
              const std::wstring& root) {
  auto p = std::make_unique<BACKUP_PLAN>();
  p->PlanId = id;
  p->Source = source;
  p->DeviceKind = kind;
  if (flag >= 0) PlanFlagAt(*p, flag) = 1;
  p->NextRun = next;
  p->DeviceRoot = root;
  t.Backup_Plans_List.push_back(std::move(p));
}

}  // namespace

TEST_F(ScheduleFiles, TimerStepStartsWhatIsDue) {
  TempDrive drive;
  ASSERT_TRUE(drive.Ok());
  const std::wstring root = drive.Root();
  clHeadlessEngineHost host;
  host.Fixed_Now = At(2024, 3, 15, 10, 0, 30);
  SCHEDULE_TABLE t;
  AddEntry(t, L"due", 1, 1, PLAN_FLAG_EVERYDAY, At(2024, 3, 15, 10, 0, 0), root);
  AddEntry(t, L"later", 1, 1, PLAN_FLAG_EVERYDAY, At(2024, 3, 15, 11, 0, 0), root);
  AddEntry(t, L"rt", 1, 1, PLAN_FLAG_REALTIME, 0, root);
  AddEntry(t, L"phone", 1, 2, PLAN_FLAG_SNAPSHOT, 0, L"F:\\");
  AddEntry(t, L"restore", 2, 1, PLAN_FLAG_SNAPSHOT, 0, L"Original Location");
  AddEntry(t, L"due-too", 1, 1, PLAN_FLAG_EVERYHOUR, At(2024, 3, 15, 9, 59, 0), root);
  SortScheduleTable(t);

  RecordingRunner runner;
  RunDuePlans(t, host, runner);
  const std::vector<std::wstring> expected = {L"phone 0 phone", L"restore 1 restore", L"run 3 due-too", L"run 4 due"};
  EXPECT_EQ(runner.calls, expected);

  // Nothing while a run is in progress or the schedule is off.
  runner.calls.clear();
  host.Run.Idle_Flag = 0;
  RunDuePlans(t, host, runner);
  host.Run.Idle_Flag = 1;
  host.Run.Schedule_Enabled = 0;
  RunDuePlans(t, host, runner);
  EXPECT_TRUE(runner.calls.empty());
}

TEST_F(ScheduleFiles, OneTimePlanEndsTheWalkAndARebuildIsFollowed) {
  TempDrive drive;
  ASSERT_TRUE(drive.Ok());
  const std::wstring root = drive.Root();
  clHeadlessEngineHost host;
  host.Fixed_Now = At(2024, 3, 15, 10, 0, 30);
  SCHEDULE_TABLE t;
  AddEntry(t, L"due", 1, 1, PLAN_FLAG_EVERYDAY, At(2024, 3, 15, 10, 0, 0), root);
  AddEntry(t, L"once", 1, 1, PLAN_FLAG_SNAPSHOT, 0, root);
  SortScheduleTable(t);
  RecordingRunner runner;
  RunDuePlans(t, host, runner);
  EXPECT_EQ(runner.calls, std::vector<std::wstring>{L"run 0 once"});

  // A run that rebuilds the table: the step reads the new table and never
  // touches the freed entries. Every due plan of the new table starts, also
  // the one that took the place of the run that ended.
  runner.calls.clear();
  FreeBackupPlanList(t.Backup_Plans_List);
  AddEntry(t, L"first", 1, 1, PLAN_FLAG_EVERYDAY, At(2024, 3, 15, 10, 0, 0), root);
  AddEntry(t, L"second", 1, 1, PLAN_FLAG_EVERYDAY, At(2024, 3, 15, 10, 0, 10), root);
  SortScheduleTable(t);
  bool rebuilt = false;
  runner.onRun = [&] {
    if (rebuilt) return;
    rebuilt = true;
    FreeBackupPlanList(t.Backup_Plans_List);
    AddEntry(t, L"new-0", 1, 1, PLAN_FLAG_EVERYDAY, At(2024, 3, 15, 10, 0, 0), root);
    AddEntry(t, L"new-1", 1, 1, PLAN_FLAG_EVERYDAY, At(2024, 3, 15, 10, 0, 5), root);
    AddEntry(t, L"new-2", 1, 1, PLAN_FLAG_EVERYDAY, At(2024, 3, 15, 10, 0, 9), root);
    SortScheduleTable(t);
  };
  RunDuePlans(t, host, runner);
  const std::vector<std::wstring> expected = {L"run 0 first", L"run 0 new-0", L"run 1 new-1", L"run 2 new-2"};
  EXPECT_EQ(runner.calls, expected);
}

TEST_F(ScheduleFiles, RebuildsDuringTheDueMinuteKeepTheDueTime) {
  TempDrive drive;
  ASSERT_TRUE(drive.Ok());
  // Hourly at :30 and daily at 10:30, as stored on the drive.
  WritePlanFile(drive,
                "01000000000010000\r\nD:\\Work\r\n30;0;0;1;0;0;1;\r\n{66666666-6666-6666-6666-666666666666}\r\n"
                "- - - - -\r\n"
                "01000000000001000\r\nD:\\Work\r\n0;10;30;1;0;0;1;\r\n{77777777-7777-7777-7777-777777777777}\r\n"
                "- - - - -\r\n");
  SCHEDULE_INPUTS in;
  in.Devices.push_back(DriveOf(drive));
  SCHEDULE_TABLE t;
  in.Now = At(2024, 3, 15, 10, 0, 0);
  RebuildScheduleTable(t, in);
  clHeadlessEngineHost host;
  RecordingRunner runner;
  // A rebuild every ten seconds over the due minute (a real-time plan's
  // passes end with one), each followed by a scheduler step.
  for (int second = 0; second <= 110; second += 10) {
    in.Now = At(2024, 3, 15, 10, 29, 50) + second / 86400.0;
    RebuildScheduleTable(t, in);
    host.Fixed_Now = in.Now + 1 / 86400.0;
    RunDuePlans(t, host, runner);
  }
  // The rebuilds before the first step inside the window kept each plan due,
  // and it started there once: the rebuilds after its start (the recording
  // runner writes no history that would hold it back) never gave the served
  // due time back.
  ASSERT_FALSE(runner.calls.empty());
  size_t hourly = 0, daily = 0;
  for (const std::wstring& c : runner.calls) {
    if (c.find(L"{6666") != std::wstring::npos) ++hourly;
    if (c.find(L"{7777") != std::wstring::npos) ++daily;
  }
  EXPECT_EQ(hourly, 1u);
  EXPECT_EQ(daily, 1u);
  // Past the window the next period is taken again.
  in.Now = At(2024, 3, 15, 10, 32, 5);
  RebuildScheduleTable(t, in);
  for (const BACKUP_PLAN* p : t.Scheduled_Plans_List) EXPECT_GT(p->NextRun, At(2024, 3, 15, 11, 0, 0)) << p->PlanId;
}

namespace {

// A runner that behaves like a plan run on the clock: the start goes to the
// plan's history log, the clock moves on by the run's length and the run's
// end rebuilds the table.
struct ClockedRunner : clScheduleRunner {
  ClockedRunner(SCHEDULE_TABLE& table, SCHEDULE_INPUTS& in, clHeadlessEngineHost& host, double runDays)
      : table_(table), in_(in), host_(host), runDays_(runDays) {}
  std::vector<double> starts;
  int moved = 0;
  void RunBackupPlan(int, BACKUP_PLAN* entry) override {
    starts.push_back(host_.Fixed_Now);
    EXPECT_EQ(AppendRunHistory(host_, *entry, RUN_STATE_START, host_.Fixed_Now), 0u);
    host_.Fixed_Now += runDays_;
    in_.Now = host_.Fixed_Now;
    RebuildScheduleTable(table_, in_);
  }
  void StartPhonePlanRun(int, BACKUP_PLAN*) override { ADD_FAILURE() << "no phone is queued"; }
  void RunRestoreRequest(int, BACKUP_PLAN*) override { ADD_FAILURE() << "no restore is queued"; }
  void DueTimesMoved() override { ++moved; }

 private:
  SCHEDULE_TABLE& table_;
  SCHEDULE_INPUTS& in_;
  clHeadlessEngineHost& host_;
  double runDays_;
};

const double kSecond = 1 / 86400.0;

}  // namespace

// A periodic plan started by the timer step at its due time runs again at its
// next period, whether its run ends inside the due window or after it, with
// no rebuild but the run's own; a plan whose window passes without a start
// (started by hand a second before its time, or while the schedule is off)
// takes its next period at a later step. The clock is stepped every 30
// seconds from a minute before the first due time to three minutes past the
// second, each start moving it on by the run's length.
TEST_F(ScheduleFiles, PeriodicPlansRunAgainAtTheirNextPeriod) {
  enum HOLD { NONE, STARTED_BY_HAND, SCHEDULE_OFF };
  const struct {
    const char* Name;
    const char* Flags;     // the record's first line
    const char* Schedule;  // its third line
    double FirstDue, SecondDue;
    int RunSeconds;
    HOLD Hold;  // what keeps the first due time from being served
  } kCases[] = {
      {"hourly, run ends in its window", "01000000000010000", "21;0;0;1;0;0;1;", At(2026, 12, 16, 2, 21, 0),
       At(2026, 12, 16, 3, 21, 0), 52, NONE},
      {"hourly, run ends after its window", "01000000000010000", "21;0;0;1;0;0;1;", At(2026, 12, 16, 2, 21, 0),
       At(2026, 12, 16, 3, 21, 0), 300, NONE},
      {"daily, run ends in its window", "01000000000001000", "0;10;21;1;0;0;1;", At(2026, 12, 16, 10, 21, 0),
       At(2026, 12, 17, 10, 21, 0), 52, NONE},
      {"daily, run ends after its window", "01000000000001000", "0;10;21;1;0;0;1;", At(2026, 12, 16, 10, 21, 0),
       At(2026, 12, 17, 10, 21, 0), 300, NONE},
      {"weekly, run ends in its window", "01000000000000100", "0;0;0;3;10;21;1;", At(2026, 12, 16, 10, 21, 0),
       At(2026, 12, 23, 10, 21, 0), 52, NONE},
      {"hourly, started by hand a second before", "01000000000010000", "21;0;0;1;0;0;1;", At(2026, 12, 16, 2, 21, 0),
       At(2026, 12, 16, 3, 21, 0), 52, STARTED_BY_HAND},
      {"daily, schedule off over its window", "01000000000001000", "0;10;21;1;0;0;1;", At(2026, 12, 16, 10, 21, 0),
       At(2026, 12, 17, 10, 21, 0), 52, SCHEDULE_OFF},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Name);
    TempDrive drive;
    ASSERT_TRUE(drive.Ok());
    const std::string id = "{88888888-8888-8888-8888-888888888888}";
    WritePlanFile(drive, std::string(c.Flags) + "\r\nD:\\Work\r\n" + c.Schedule + "\r\n" + id + "\r\n- - - - -\r\n");
    SCHEDULE_INPUTS in;
    in.Devices.push_back(DriveOf(drive));
    in.Now = c.FirstDue - 600 * kSecond;
    SCHEDULE_TABLE t;
    RebuildScheduleTable(t, in);
    ASSERT_EQ(t.Scheduled_Plans_List.size(), 1u);
    EXPECT_NEAR(t.Scheduled_Plans_List[0]->NextRun, c.FirstDue, 0.5 * kSecond);

    clHeadlessEngineHost host;
    ClockedRunner runner(t, in, host, c.RunSeconds * kSecond);
    if (c.Hold == STARTED_BY_HAND) {
      host.Fixed_Now = c.FirstDue - kSecond;
      ASSERT_EQ(AppendRunHistory(host, *t.Scheduled_Plans_List[0], RUN_STATE_START, host.Fixed_Now), 0u);
    }
    double clock = c.FirstDue - 60 * kSecond;
    while (clock < c.SecondDue + 180 * kSecond) {
      host.Fixed_Now = clock;
      host.Run.Schedule_Enabled = c.Hold == SCHEDULE_OFF && clock < c.FirstDue + 150 * kSecond ? 0 : 1;
      RunDuePlans(t, host, runner);
      clock = std::max(clock, host.Fixed_Now) + 30 * kSecond;
    }
    std::vector<double> expected;
    if (c.Hold == NONE) expected.push_back(c.FirstDue);
    expected.push_back(c.SecondDue);
    EXPECT_EQ(runner.starts.size(), expected.size());
    for (size_t n = 0; n < expected.size() && n < runner.starts.size(); ++n) {
      EXPECT_GE(runner.starts[n], expected[n] - 0.5 * kSecond) << n;
      EXPECT_LT(runner.starts[n], expected[n] + 120 * kSecond) << n;
    }
    // The time shown is never one whose window has passed.
    ASSERT_EQ(t.Scheduled_Plans_List.size(), 1u);
    EXPECT_GT(t.Scheduled_Plans_List[0]->NextRun, host.Fixed_Now - 120 * kSecond);
    if (c.Hold != NONE) {
      EXPECT_GE(runner.moved, 1);
    }
  }
}

// Restore requests named in any script are queued, read back whole by the
// schedule table and removed once done. The queue stays in the ANSI code page
// as long as every request fits it (a request the former code queued is
// still read), and turns to UTF-16 with its mark only while one does not.
TEST_F(ScheduleFiles, RestoreRequestsOfAnyNameAreQueuedReadBackAndRemoved) {
  const std::wstring version = L"E:\\Backup_Brelt\\PC\\BackupData\\20261216_022151\\C\\docs\\";
  const std::wstring queue = GetRestoreQueuePath(true);
  // A request already in the queue, written as the ANSI file always was.
  std::wstring earlier = version + L"Gr\u00FC\u00DFe.txt";
  std::string ansi;
  if (EncodeTextLines({earlier}, TEXT_ENCODING::Ansi, ansi) != 0) earlier = version + L"plain-earlier.txt";
  ASSERT_EQ(SaveTextLines(queue, BuildRestoreRequestLines(earlier, L"{ID}"), TEXT_ENCODING::Ansi), 0u);

  const struct {
    const char* Name;
    std::wstring Item;
  } kCases[] = {
      {"plain", version + L"notes.txt"},
      {"Japanese", version + L"\u65E5\u672C\u8A9E\u30D5\u30A1\u30A4\u30EB.txt"},
      {"Cyrillic", version + L"\u041F\u0440\u0438\u0432\u0435\u0442\\\u0444\u0430\u0439\u043B.txt"},
      {"emoji", version + L"photo \U0001F4F7.txt"},
  };
  std::vector<std::wstring> items = {earlier};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Name);
    ASSERT_EQ(AppendRestoreRequest(queue, c.Item, L"{ID}"), 0u);
    items.push_back(c.Item);
  }
  auto queueBytes = [&] {
    std::string bytes;
    EXPECT_TRUE(ReadTestFile(queue, bytes));
    return bytes;
  };
  auto asToday = [](const std::vector<std::wstring>& queued) {
    std::vector<std::wstring> lines;
    for (const std::wstring& item : queued)
      for (const std::wstring& line : BuildRestoreRequestLines(item, L"{ID}")) lines.push_back(line);
    std::string bytes;
    EXPECT_EQ(EncodeTextLines(lines, TEXT_ENCODING::Ansi, bytes), 0u);
    return bytes;
  };
  EXPECT_EQ(queueBytes().substr(0, 2), "\xFF\xFE");

  SCHEDULE_INPUTS in;
  in.RestoreRootText = L"Original Location";
  SCHEDULE_TABLE t;
  RebuildScheduleTable(t, in);
  ASSERT_EQ(t.Scheduled_Plans_List.size(), items.size());
  for (size_t n = 0; n < items.size(); ++n) {
    EXPECT_EQ(t.Scheduled_Plans_List[n]->Source, PLAN_SOURCE_RESTORE);
    EXPECT_EQ(t.Scheduled_Plans_List[n]->SourcePath, items[n]) << n;
    EXPECT_EQ(t.Scheduled_Plans_List[n]->PlanId, L"{ID}");
  }

  // Done one by one, the ones beyond the code page first: the rest are
  // written as before.
  for (size_t n = 2; n < items.size(); ++n)
    ASSERT_EQ(RemoveOneTimeRecord(nullptr, *t.Scheduled_Plans_List[n]), 0u) << n;
  EXPECT_EQ(queueBytes(), asToday({items[0], items[1]}));
  RebuildScheduleTable(t, in);
  ASSERT_EQ(t.Scheduled_Plans_List.size(), 2u);
  EXPECT_EQ(t.Scheduled_Plans_List[0]->SourcePath, items[0]);
  EXPECT_EQ(RemoveOneTimeRecord(nullptr, *t.Scheduled_Plans_List[0]), 0u);
  EXPECT_EQ(queueBytes(), asToday({items[1]}));
  EXPECT_EQ(RemoveOneTimeRecord(nullptr, *t.Scheduled_Plans_List[1]), 0u);
  EXPECT_FALSE(PathExists(queue));
}

namespace {

// A runner whose runs hold the gate and last on the clock, as a real run
// does: the start goes to the plan's history log, the timer step ticks every
// 2 seconds while the run pumps messages, and the run's end rebuilds the
// table. A restore request is run the same way and then leaves its queue.
struct TickingRunner : clScheduleRunner {
  TickingRunner(SCHEDULE_TABLE& table, SCHEDULE_INPUTS& in, clHeadlessEngineHost& host)
      : table_(table), in_(in), host_(host) {}
  struct START {
    std::wstring Id;
    double At;       // the clock at the start
    double Serving;  // the entry's next run then: the due time it serves
  };
  std::vector<START> starts;
  std::map<std::wstring, int> runSeconds;  // by plan id
  int restoreSeconds = 0;
  int restores = 0;
  std::function<void()> onTick;  // at every tick of a run, before the step

  void RunBackupPlan(int, BACKUP_PLAN* entry) override {
    starts.push_back({entry->PlanId, host_.Fixed_Now, entry->NextRun});
    EXPECT_EQ(AppendRunHistory(host_, *entry, RUN_STATE_START, host_.Fixed_Now), 0u);
    entry->Running = 1;
    RunFor(runSeconds[entry->PlanId]);
  }
  void StartPhonePlanRun(int, BACKUP_PLAN*) override { ADD_FAILURE() << "no phone is queued"; }
  void RunRestoreRequest(int, BACKUP_PLAN* entry) override {
    ++restores;
    const BACKUP_PLAN request = *entry;
    RunFor(restoreSeconds, &request);
  }

 private:
  void RunFor(int seconds, const BACKUP_PLAN* done = nullptr) {
    {
      const clRunLease lease = host_.RunGate().BeginRun();
      EXPECT_TRUE(lease.Held());
      for (int t = 0; t < seconds && !host_.Run.Stop_Flag; t += 2) {
        host_.Fixed_Now += 2 / 86400.0;
        if (onTick) onTick();
        RunDuePlans(table_, host_, *this);
      }
    }
    if (done) {
      EXPECT_EQ(RemoveOneTimeRecord(&host_, *done), 0u);
    }
    in_.Now = host_.Fixed_Now;
    RebuildScheduleTable(table_, in_);
  }

  SCHEDULE_TABLE& table_;
  SCHEDULE_INPUTS& in_;
  clHeadlessEngineHost& host_;
};

}  // namespace

// Every plan due while the program runs starts for that due time, however
// long the runs before it take or whatever holds the gate: runs go one at a
// time, so a plan whose due window passes while another run goes on starts
// as soon as that run ends, before any later due time, and never twice for
// one due time. A time no step reaches (the PC asleep) is not caught up.
// Three periods on a clock moved by each run's length, the timer step every
// 2 seconds, also while a run goes on.
TEST_F(ScheduleFiles, EveryPlanDueWhileTheProgramRunsStartsForItsDueTime) {
  struct PLAN {
    const wchar_t* Id;
    const char* Schedule;  // the record's third line
    int RunSeconds;
  };
  const char kHourly[] = "01000000000010000";
  const char kDaily[] = "01000000000001000";
  const wchar_t kA[] = L"{A0000000-0000-0000-0000-000000000001}";
  const wchar_t kB[] = L"{B0000000-0000-0000-0000-000000000002}";
  const wchar_t kC[] = L"{C0000000-0000-0000-0000-000000000003}";
  const struct {
    const char* Name;
    const char* Flags;
    double Period;  // days
    std::vector<PLAN> Plans;
    int LatestSeconds;   // a start may lag its due time by at most this much
    int RestoreSeconds;  // a restore request queued before the first due time
    bool Asleep;         // no step over the first due time
  } kCases[] = {
      {"two hourly plans at the default minute, the first run 5 min",
       kHourly,
       1 / 24.0,
       {{kA, "0;0;0;0;0;0;1;", 300}, {kB, "0;0;0;0;0;0;1;", 60}},
       302,
       0,
       false},
      {"hourly plans two minutes apart, the first run 5 min",
       kHourly,
       1 / 24.0,
       {{kA, "0;0;0;0;0;0;1;", 300}, {kB, "2;0;0;0;0;0;1;", 60}},
       182,
       0,
       false},
      {"three one-minute runs due in one minute",
       kHourly,
       1 / 24.0,
       {{kA, "0;0;0;0;0;0;1;", 59}, {kB, "0;0;0;0;0;0;1;", 59}, {kC, "0;0;0;0;0;0;1;", 59}},
       122,
       0,
       false},
      {"two daily plans at 00:00, the first run half an hour",
       kDaily,
       1.0,
       {{kA, "0;0;0;0;0;0;1;", 1800}, {kB, "0;0;0;0;0;0;1;", 60}},
       1802,
       0,
       false},
      {"an hourly plan whose window passes while a restore holds the gate",
       kHourly,
       1 / 24.0,
       {{kA, "0;0;0;0;0;0;1;", 60}},
       242,
       300,
       false},
      {"an hourly plan over whose first due time the PC sleeps",
       kHourly,
       1 / 24.0,
       {{kA, "0;0;0;0;0;0;1;", 60}},
       2,
       0,
       true},
  };
  const double firstDue = At(2026, 12, 17, 0, 0, 0);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Name);
    TempDrive drive;
    ASSERT_TRUE(drive.Ok());
    std::string file;
    for (const PLAN& p : c.Plans) {
      const std::wstring id = p.Id;
      file += std::string(c.Flags) + "\r\nD:\\Work\r\n" + p.Schedule + "\r\n" + std::string(id.begin(), id.end()) +
              "\r\n- - - - -\r\n";
    }
    WritePlanFile(drive, file);
    const std::wstring queue = GetRestoreQueuePath(true);
    if (c.RestoreSeconds) {
      ASSERT_EQ(AppendRestoreRequest(queue, L"E:\\Backup_Brelt\\PC\\BackupData\\20261216_100000\\C\\a.txt", L"{R}"),
                0u);
    }

    SCHEDULE_INPUTS in;
    in.Devices.push_back(DriveOf(drive));
    in.RestoreRootText = L"Original Location";
    SCHEDULE_TABLE t;
    clHeadlessEngineHost host;
    TickingRunner runner(t, in, host);
    for (const PLAN& p : c.Plans) runner.runSeconds[p.Id] = p.RunSeconds;
    runner.restoreSeconds = c.RestoreSeconds;
    host.Fixed_Now = in.Now = firstDue - 60 * kSecond;
    RebuildScheduleTable(t, in);
    ASSERT_EQ(t.Backup_Plans_List.size(), c.Plans.size() + (c.RestoreSeconds ? 1 : 0));

    const double end = firstDue + 2 * c.Period + 2400 * kSecond;
    while (host.Fixed_Now < end) {
      RunDuePlans(t, host, runner);
      host.Fixed_Now += 2 * kSecond;
      if (c.Asleep && host.Fixed_Now > firstDue - 10 * kSecond && host.Fixed_Now < firstDue)
        host.Fixed_Now = firstDue + 300 * kSecond;  // woken long after the window
    }
    if (c.RestoreSeconds) {
      EXPECT_EQ(runner.restores, 1);
      EXPECT_FALSE(PathExists(queue));
    }

    // Period by period every plan starts once, serving that period's due time
    // (its seconds are those of the rebuild that made it), no later than the
    // runs before it allow; in the first one in the plans' order.
    const int firstPeriod = c.Asleep ? 1 : 0;
    ASSERT_EQ(runner.starts.size(), (3 - firstPeriod) * c.Plans.size());
    for (int k = firstPeriod; k < 3; ++k) {
      SCOPED_TRACE(k);
      const double due = firstDue + k * c.Period;
      std::vector<std::wstring> ids;
      for (const TickingRunner::START& s : runner.starts) {
        if (s.Serving < due - 0.5 * kSecond || s.Serving >= due + 180 * kSecond) continue;
        ids.push_back(s.Id);
        EXPECT_GE(s.At, s.Serving - 0.5 * kSecond);
        EXPECT_LE(s.At, s.Serving + (c.LatestSeconds + 0.5) * kSecond);
      }
      std::vector<std::wstring> all;
      for (const PLAN& p : c.Plans) all.push_back(p.Id);
      if (k != firstPeriod) {
        std::sort(ids.begin(), ids.end());
        std::sort(all.begin(), all.end());
      }
      EXPECT_EQ(ids, all);
    }
    // After the runs every plan shows its next period.
    for (const BACKUP_PLAN* p : t.Scheduled_Plans_List) {
      EXPECT_GT(p->NextRun, host.Fixed_Now) << p->PlanId;
      EXPECT_LT(p->NextRun, host.Fixed_Now + c.Period) << p->PlanId;
    }
    EXPECT_TRUE(t.Waiting_Due_Times.empty());
  }
}

namespace {

const char kHourlyFlags[] = "01000000000010000";
const char kAtMinuteZero[] = "0;0;0;0;0;0;1;";

std::string PlanRecordText(const char* flags, const char* schedule, const std::wstring& id) {
  return std::string(flags) + "\r\nD:\\Work\r\n" + schedule + "\r\n" + std::string(id.begin(), id.end()) +
         "\r\n- - - - -\r\n";
}

// The next step of a timer that ticks every 2 seconds from `first` on.
double NextTick(double first, double after) {
  const double steps = std::floor((after - first) / (2 * kSecond) + 1e-6) + 1;
  return first + std::max(0.0, steps) * 2 * kSecond;
}

// A due time made by a rebuild carries that rebuild's seconds.
bool InMinuteOf(double t, double minute) { return t >= minute - 0.5 * kSecond && t < minute + 60 * kSecond; }

// Plans on a drive with a clock of their own: the inputs, the table, the
// host and the ticking runner over them.
struct TICKED_SCHEDULE {
  explicit TICKED_SCHEDULE(const SCHEDULE_DEVICE& drive) {
    in.Devices.push_back(drive);
    in.RestoreRootText = L"Original Location";
  }
  SCHEDULE_INPUTS in;
  SCHEDULE_TABLE t;
  clHeadlessEngineHost host;
  TickingRunner runner{t, in, host};
};

BACKUP_PLAN* ScheduledEntry(SCHEDULE_TABLE& t, const std::wstring& id, int* index) {
  for (size_t i = 0; i < t.Scheduled_Plans_List.size(); ++i) {
    if (t.Scheduled_Plans_List[i]->PlanId != id) continue;
    *index = static_cast<int>(i);
    return t.Scheduled_Plans_List[i];
  }
  return nullptr;
}

}  // namespace

// A start by hand from 2 minutes before a plan's due time on serves that due
// time: the timer step does not start the plan again for it, and the table
// shows the plan's next period as soon as that run has ended, also when the
// run goes on past the due time. A start earlier than that serves nothing.
// An hourly plan at minute 0 (the wizard's default) over two periods, the
// timer stepping every 2 seconds on even and on odd seconds.
TEST_F(ScheduleFiles, AStartByHandFromTwoMinutesBeforeTheDueTimeServesIt) {
  const struct {
    const char* Name;
    int BeforeSeconds;  // the start by hand, before the due time; -1 none
    int RunSeconds;
    bool Serves;
  } kCases[] = {
      {"no start by hand", -1, 40, false},
      {"1 s before, a short run", 1, 10, true},
      {"30 s before, a short run", 30, 10, true},
      {"90 s before, running on past the due time", 90, 150, true},
      {"150 s before: too early to serve it", 150, 10, false},
  };
  const std::wstring id = L"{D0000000-0000-0000-0000-000000000004}";
  const double due = At(2026, 12, 17, 3, 0, 0);
  const double period = 1 / 24.0;
  for (const auto& c : kCases) {
    for (int odd = 0; odd < 2; ++odd) {
      SCOPED_TRACE(std::string(c.Name) + (odd ? ", odd seconds" : ", even seconds"));
      TempDrive drive;
      ASSERT_TRUE(drive.Ok());
      WritePlanFile(drive, PlanRecordText(kHourlyFlags, kAtMinuteZero, id));
      TICKED_SCHEDULE schedule(DriveOf(drive));
      auto& [in, t, host, runner] = schedule;
      runner.runSeconds[id] = c.RunSeconds;
      const double firstTick = due - 200 * kSecond + odd * kSecond;
      host.Fixed_Now = in.Now = due - 600 * kSecond;
      RebuildScheduleTable(t, in);
      ASSERT_EQ(t.Scheduled_Plans_List.size(), 1u);
      ASSERT_NEAR(t.Scheduled_Plans_List[0]->NextRun, due, 0.5 * kSecond);

      bool byHand = c.BeforeSeconds < 0;
      double shownAfterHand = 0;
      double clock = firstTick;
      while (clock < due + period + 300 * kSecond) {
        if (!byHand && clock >= due - c.BeforeSeconds * kSecond) {
          // "Execute now", between two ticks.
          byHand = true;
          host.Fixed_Now = due - c.BeforeSeconds * kSecond;
          int index = -1;
          BACKUP_PLAN* entry = ScheduledEntry(t, id, &index);
          ASSERT_NE(entry, nullptr);
          runner.RunBackupPlan(index, entry);
          ASSERT_EQ(t.Scheduled_Plans_List.size(), 1u);
          shownAfterHand = t.Scheduled_Plans_List[0]->NextRun;
        } else {
          host.Fixed_Now = clock;
          RunDuePlans(t, host, runner);
        }
        clock = NextTick(firstTick, host.Fixed_Now);
      }

      // One start for each due time: by hand or by the step, never both.
      std::string starts;
      for (const TickingRunner::START& s : runner.starts)
        starts += " " + std::to_string(std::lround((s.At - due) / kSecond));
      const size_t expected = c.BeforeSeconds >= 0 && !c.Serves ? 3 : 2;
      EXPECT_EQ(runner.starts.size(), expected) << "starts, seconds from the due time:" << starts;
      if (runner.starts.size() != expected) continue;
      const TickingRunner::START& last = runner.starts.back();
      EXPECT_TRUE(InMinuteOf(last.Serving, due + period));
      EXPECT_GE(last.At, last.Serving - 0.5 * kSecond);
      EXPECT_LT(last.At, last.Serving + 3 * kSecond);
      if (c.BeforeSeconds >= 0) {
        EXPECT_NEAR(runner.starts[0].At, due - c.BeforeSeconds * kSecond, 0.5 * kSecond);
        // Once the run by hand has ended the next period is shown, if it
        // served the due time.
        EXPECT_TRUE(InMinuteOf(shownAfterHand, c.Serves ? due + period : due));
      }
      if (expected == 3) {
        EXPECT_NEAR(runner.starts[1].Serving, due, 0.5 * kSecond);
        EXPECT_LT(runner.starts[1].At, due + 3 * kSecond);
      }
      EXPECT_TRUE(t.Waiting_Due_Times.empty());
    }
  }
}

// Once the program or the session is ending, the timer step starts nothing
// more: neither the plan waiting for its turn behind the run that was told
// to stop, nor a restore request, over the rest of that period and the next.
// A session end called off lets the schedule go on: what waits starts then,
// once each. The user's stop of one run stops only that run. Two hourly
// plans at minute 0, the first run 5 minutes, the end or the stop coming
// 30 seconds into it; the step every 2 seconds.
TEST_F(ScheduleFiles, NothingStartsOnceTheProgramOrTheSessionIsEnding) {
  enum ACT { PROGRAM_ENDS, SESSION_ENDS, USER_STOPS };
  const struct {
    const char* Name;
    ACT Act;
    bool CallOffSession;  // the session end is called off 10 minutes on
    bool GoesOn;
  } kCases[] = {
      {"the program ends", PROGRAM_ENDS, false, false},
      {"the program ends, a session end is called off later", PROGRAM_ENDS, true, false},
      {"the session ends", SESSION_ENDS, false, false},
      {"a session end called off", SESSION_ENDS, true, true},
      {"the user stops the run", USER_STOPS, false, true},
  };
  const std::wstring kA = L"{E0000000-0000-0000-0000-000000000005}";
  const std::wstring kB = L"{F0000000-0000-0000-0000-000000000006}";
  const double due = At(2026, 12, 17, 5, 0, 0);
  const double period = 1 / 24.0;
  const double calledOff = due + 600 * kSecond;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Name);
    TempDrive drive;
    ASSERT_TRUE(drive.Ok());
    WritePlanFile(drive,
                  PlanRecordText(kHourlyFlags, kAtMinuteZero, kA) + PlanRecordText(kHourlyFlags, kAtMinuteZero, kB));
    TICKED_SCHEDULE schedule(DriveOf(drive));
    auto& [in, t, host, runner] = schedule;
    runner.runSeconds[kA] = 300;
    runner.runSeconds[kB] = 60;
    runner.restoreSeconds = 20;
    const std::wstring queue = GetRestoreQueuePath(true);
    DeleteFileW(queue.c_str());
    bool acted = false;
    runner.onTick = [&] {
      if (acted || schedule.host.Fixed_Now < due + 30 * kSecond) return;
      acted = true;
      // A restore is asked for just before, and joins the table at the
      // run's end.
      ASSERT_EQ(AppendRestoreRequest(queue, L"E:\\Backup_Brelt\\PC\\BackupData\\20261216_100000\\C\\a.txt", L"{R}"),
                0u);
      if (c.Act == PROGRAM_ENDS) schedule.host.Gate.RequestEnd(RUN_END_PROGRAM);
      if (c.Act == SESSION_ENDS) schedule.host.Gate.RequestEnd(RUN_END_SESSION);
      if (c.Act == USER_STOPS) schedule.host.Gate.RequestStop();
    };
    host.Fixed_Now = in.Now = due - 60 * kSecond;
    RebuildScheduleTable(t, in);
    ASSERT_EQ(t.Scheduled_Plans_List.size(), 2u);

    bool withdrawn = false;
    while (host.Fixed_Now < due + period + 600 * kSecond) {
      if (c.CallOffSession && !withdrawn && host.Fixed_Now >= calledOff) {
        withdrawn = true;
        host.Gate.WithdrawEnd(RUN_END_SESSION);
      }
      RunDuePlans(t, host, runner);
      host.Fixed_Now += 2 * kSecond;
    }
    ASSERT_TRUE(acted);

    std::vector<std::wstring> ids;
    for (const TickingRunner::START& s : runner.starts) ids.push_back(s.Id);
    if (!c.GoesOn) {
      EXPECT_EQ(ids, std::vector<std::wstring>{kA});
      EXPECT_EQ(runner.restores, 0);
      EXPECT_TRUE(PathExists(queue));
      EXPECT_FALSE(host.Gate.IsFree());
      continue;
    }
    // The second plan starts once for the due time it waited for, after the
    // stop or once the session goes on, and the restore request runs once;
    // the next period runs both.
    const std::vector<std::wstring> expected = {kA, kB, kA, kB};
    ASSERT_EQ(ids, expected);
    EXPECT_NEAR(runner.starts[1].Serving, due, 0.5 * kSecond);
    EXPECT_GE(runner.starts[1].At, c.CallOffSession ? calledOff : due + 30 * kSecond);
    EXPECT_LT(runner.starts[1].At, (c.CallOffSession ? calledOff : due + 30 * kSecond) + 60 * kSecond);
    EXPECT_TRUE(InMinuteOf(runner.starts[2].Serving, due + period));
    EXPECT_EQ(runner.restores, 1);
    EXPECT_FALSE(PathExists(queue));
  }
}

// The walk of one step stops as soon as the session begins to end during a
// queued run: the restore request behind it waits, and runs once the session
// goes on.
TEST_F(ScheduleFiles, AnEndDuringAQueuedRunStopsTheWalk) {
  TempDrive drive;
  ASSERT_TRUE(drive.Ok());
  const std::wstring queue = GetRestoreQueuePath(true);
  for (const wchar_t* id : {L"{R1}", L"{R2}", L"{R3}"})
    ASSERT_EQ(AppendRestoreRequest(queue, L"E:\\Backup_Brelt\\PC\\BackupData\\20261216_100000\\C\\a.txt", id), 0u);
  TICKED_SCHEDULE schedule(DriveOf(drive));
  auto& [in, t, host, runner] = schedule;
  runner.restoreSeconds = 20;
  runner.onTick = [&schedule] {
    if (!schedule.host.Gate.IsEnding()) schedule.host.Gate.RequestEnd(RUN_END_SESSION);
  };
  host.Fixed_Now = in.Now = At(2026, 12, 17, 6, 0, 0);
  RebuildScheduleTable(t, in);
  ASSERT_EQ(t.Scheduled_Plans_List.size(), 3u);

  RunDuePlans(t, host, runner);
  EXPECT_EQ(runner.restores, 1);
  RunDuePlans(t, host, runner);
  EXPECT_EQ(runner.restores, 1);
  EXPECT_EQ(t.Scheduled_Plans_List.size(), 2u);

  runner.onTick = nullptr;
  host.Gate.WithdrawEnd(RUN_END_SESSION);
  for (int step = 0; step < 3; ++step) RunDuePlans(t, host, runner);
  EXPECT_EQ(runner.restores, 3);
  EXPECT_FALSE(PathExists(queue));
}
