// The run gate: what a beginning and a hold take and give back, the
// switches that follow it, and every engine run kind (drive snapshot,
// real-time pass, restore) holding it from its start to its end, whatever
// way it ends, with no second run starting beside it from a pump or a box.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <atomic>
#include <functional>

#include "engine/Clplanrunner.h"
#include "engine/Enginehost.h"
#include "engine/Realtimerunutil.h"
#include "engine/Restorerunutil.h"
#include "engine/Rungateutil.h"
#include "foundation/Winfolderutil.h"
#include "tests/engine/Enginetestfiles.h"
#include "tests/engine/Restoretestdrive.h"
#include "tests/support/Faultyfilesystem.h"

using namespace enginetest;

namespace {

// A run's counters and switches as a run leaves them.
void DirtyRunState(ENGINE_RUN_STATE& run) {
  run.Pause_Flag = 1;
  run.Stop_Flag = 1;
  run.Run_Done_Bytes = 7;
  run.Run_Total_Bytes = 9;
  run.File_Done_Bytes = 3;
  run.Run_Copied_StringList = {L"copied"};
  run.Run_Failed_StringList = {L"failed"};
  run.Run_Failed_Left_Out = 2;
}

bool IsRunStateReset(const ENGINE_RUN_STATE& run) {
  return !run.Pause_Flag && !run.Stop_Flag && run.Run_Done_Bytes == 0 && run.Run_Total_Bytes == 0 &&
         run.File_Done_Bytes == 0 && run.Run_Copied_StringList.empty() && run.Run_Failed_StringList.empty() &&
         run.Run_Failed_Left_Out == 0;
}

}  // namespace

// A beginning and a hold, each with the gate free and held: only a free gate
// is taken, only a beginning resets the run's state, and each gives back
// exactly what it took.
TEST(RunGate, BeginningsAndHoldsTakeOnlyAFreeGate) {
  const struct {
    const char* Name;
    bool Begin;  // a run's beginning, else a box's hold
    bool Held;   // a run holds the gate already
  } kCases[] = {
      {"run, gate free", true, false},
      {"run, gate held", true, true},
      {"box, gate free", false, false},
      {"box, gate held", false, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Name);
    ENGINE_RUN_STATE run;
    std::atomic<BYTE> pause{1}, stop{1};
    clRunGate gate(run);
    gate.AddSwitches(&pause, &stop);
    clRunLease first;
    if (c.Held) first = gate.BeginRun();
    ASSERT_EQ(static_cast<bool>(first), c.Held);
    DirtyRunState(run);
    pause = 1;
    stop = 1;
    {
      clRunLease second = c.Begin ? gate.BeginRun() : gate.HoldRuns();
      EXPECT_EQ(static_cast<bool>(second), !c.Held);
      EXPECT_FALSE(gate.IsFree());
      EXPECT_EQ(run.Idle_Flag, 0);
      EXPECT_FALSE(gate.BeginRun()) << "never a second run beside one";
      EXPECT_FALSE(gate.HoldRuns());
      const bool reset = c.Begin && !c.Held;
      EXPECT_EQ(IsRunStateReset(run), reset);
      EXPECT_EQ(pause.load(), reset ? 0 : 1);
      EXPECT_EQ(stop.load(), reset ? 0 : 1);
    }
    EXPECT_EQ(gate.IsFree(), !c.Held) << "a lease gives back only what it took";
    EXPECT_EQ(static_cast<bool>(first), c.Held);
    first.Release();
    EXPECT_TRUE(gate.IsFree());
    EXPECT_EQ(run.Idle_Flag, 1);
  }
}

// A lease moves with its run, gives back once, and a lease whose turn is
// over (the flag was set by someone else and another took the gate) gives
// nothing back.
TEST(RunGate, ALeaseGivesBackOnceAndOnlyItsOwnTurn) {
  ENGINE_RUN_STATE run;
  clRunGate gate(run);
  clRunLease a = gate.BeginRun();
  clRunLease moved = std::move(a);
  EXPECT_FALSE(a);
  EXPECT_TRUE(moved);
  a.Release();
  EXPECT_FALSE(gate.IsFree()) << "an empty lease gives nothing back";
  moved.Release();
  EXPECT_TRUE(gate.IsFree());
  moved.Release();
  EXPECT_TRUE(gate.IsFree());

  clRunLease stale = gate.BeginRun();
  run.Idle_Flag = 1;  // written behind the gate's back
  clRunLease current = gate.BeginRun();
  ASSERT_TRUE(current);
  EXPECT_FALSE(stale);
  stale.Release();
  EXPECT_FALSE(gate.IsFree()) << "the stale lease must not open the gate under the current run";
  current = clRunLease();  // a lease replaced gives its turn back
  EXPECT_TRUE(gate.IsFree());
  current = gate.HoldRuns();
  EXPECT_TRUE(current);
  current.Release();
  EXPECT_TRUE(gate.IsFree());
}

TEST(RunGate, PauseAndStopReachEveryRegisteredSwitch) {
  ENGINE_RUN_STATE run;
  std::atomic<BYTE> phonePause{0}, phoneStop{0}, cloudStop{0};
  clRunGate gate(run);
  gate.AddSwitches(&phonePause, &phoneStop);
  gate.AddSwitches(nullptr, &cloudStop);
  gate.SetPaused(true);
  EXPECT_TRUE(gate.IsPaused());
  EXPECT_EQ(run.Pause_Flag, 1);
  EXPECT_EQ(phonePause.load(), 1);
  gate.SetPaused(false);
  EXPECT_EQ(run.Pause_Flag, 0);
  EXPECT_EQ(phonePause.load(), 0);
  EXPECT_EQ(run.Stop_Flag + phoneStop.load() + cloudStop.load(), 0);
  gate.RequestStop();
  EXPECT_EQ(run.Stop_Flag, 1);
  EXPECT_EQ(phoneStop.load(), 1);
  EXPECT_EQ(cloudStop.load(), 1);
  EXPECT_TRUE(gate.IsFree()) << "a stop asks the run to end; the run gives the gate back";
  const clRunLease lease = gate.BeginRun();
  EXPECT_EQ(run.Stop_Flag + phoneStop.load() + cloudStop.load(), 0);
}

namespace {

// Alerts reach the probe too: a box shown by a run while it runs.
class clProbeHost : public clHeadlessEngineHost {
 public:
  void ShowAlertMessage(const std::wstring& text) override {
    clHeadlessEngineHost::ShowAlertMessage(text);
    if (OnAlert) OnAlert();
  }
  std::function<void()> OnAlert;
};

class clGateRunner : public clPlanRunner {
 public:
  explicit clGateRunner(clEngineHost& host) : clPlanRunner(host) {}
  void RebuildScheduleTable() override {}
  void StartPhonePlanRun(int, BACKUP_PLAN*) override {}
  void RunRestoreRequest(int, BACKUP_PLAN*) override {}
  void ShowRunProgress(int, const BACKUP_PLAN&) override { ++Shown; }
  int Shown = 0;
};

enum class RUN_KIND { DRIVE, REALTIME, RESTORE };
enum class RUN_END { SUCCESS, NO_ROOM, STOP, EARLY_RETURN };

class RunGateRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(source_.Ok() && target_.Ok()) << "no drive letters";
    SetSpecialFolderOverrideForTests(CSIDL_APPDATA, data_.Path());
    host_.Data_Folder = data_.Path();
    S = source_.Root();
    T = target_.Root();
    WriteSourceFile(S, L"docs\\a.txt", TextBytes(300));
    WriteSourceFile(S, L"docs\\sub\\b.txt", TextBytes(4000));
  }
  void TearDown() override { SetSpecialFolderOverrideForTests(CSIDL_APPDATA, L""); }

  BACKUP_PLAN DrivePlan(const std::wstring& id) const {
    BACKUP_PLAN entry;
    entry.Source = PLAN_SOURCE_PLAN_FILE;
    entry.DeviceKind = PLAN_DEVICE_DRIVE;
    entry.SpecifyFolder = 1;
    entry.SourcePath = S + L"docs";
    entry.DeviceRoot = T;
    entry.PlanId = id;
    return entry;
  }
  REALTIME_PASS_PLAN RealTimePlan(const std::wstring& id) const {
    REALTIME_PASS_PLAN plan;
    plan.PlanId = id;
    plan.DeviceRoot = T;
    plan.Sources = {S + L"docs"};
    return plan;
  }

  // Every way in for a second run while the first holds the gate: a
  // beginning, a box's hold, and a start of each run kind. Counts those that
  // got in.
  int TryEveryStart() {
    int started = 0;
    if (clRunLease l = host_.Gate.BeginRun()) ++started;
    if (clRunLease l = host_.Gate.HoldRuns()) ++started;
    const int shown = runner_.Shown;
    runner_.RunPlan(0, DrivePlan(L"{second-drive}"));
    if (runner_.Shown != shown) ++started;
    if (RunRealTimeBackup(host_, L"4096<?>C:\\<?>", RealTimePlan(L"SecondPass"), REALTIME_PASS_HOOKS()).Result !=
        REALTIME_PASS_NOT_STARTED)
      ++started;
    if (!restoreItem_.empty() && RunRestoreItem(host_, restoreItem_, RESTORE_KIND_ORIGIN, L"") != ERROR_BUSY) ++started;
    return started;
  }

  // Runs one kind to the given end with the probe on every pump and alert.
  void RunKind(RUN_KIND kind, RUN_END end) {
    probes_ = freeSeen_ = secondStarts_ = 0;
    bool inProbe = false;
    bool stopAsked = false;
    const auto probe = [&] {
      if (inProbe) return;
      inProbe = true;
      ++probes_;
      if (host_.Gate.IsFree()) ++freeSeen_;
      secondStarts_ += TryEveryStart();
      if (end == RUN_END::STOP && !stopAsked) {
        stopAsked = true;
        if (kind == RUN_KIND::REALTIME)
          host_.Run.RealTime_Stop_Flag = 1;
        else
          host_.Gate.RequestStop();
      }
      inProbe = false;
    };
    host_.OnPump = probe;
    host_.OnAlert = probe;
    clFaultyFileSystem fs;
    if (end == RUN_END::NO_ROOM) {
      // Something new to copy, on a target with no byte free.
      WriteSourceFile(S, L"docs\\new" + std::to_wstring(++newFiles_) + L".txt", TextBytes(500));
      fs.FillUpAfter(kind == RUN_KIND::RESTORE ? S : T, 0);
    }
    switch (kind) {
      case RUN_KIND::DRIVE: {
        if (end == RUN_END::EARLY_RETURN)
          runner_.RunDriveBackup(DrivePlan(L"{first-drive}"), {});  // no source lines
        else
          runner_.RunPlan(0, DrivePlan(L"{first-drive}"));
        break;
      }
      case RUN_KIND::REALTIME: {
        const std::wstring change = end == RUN_END::EARLY_RETURN ? L"77<?>C:\\<?>" : L"4096<?>C:\\<?>";
        passResult_ = RunRealTimeBackup(host_, change, RealTimePlan(L"FirstPass"), REALTIME_PASS_HOOKS()).Result;
        break;
      }
      case RUN_KIND::RESTORE: {
        const std::wstring item = end == RUN_END::EARLY_RETURN ? S + L"docs" : restoreItem_;
        restoreResult_ = RunRestoreItem(host_, item, RESTORE_KIND_ORIGIN, L"");
        break;
      }
    }
    host_.OnPump = nullptr;
    host_.OnAlert = nullptr;
    host_.Run.RealTime_Stop_Flag = 0;
  }

  RestoreTestDrive source_, target_;
  TempFolder data_;
  clProbeHost host_;
  clGateRunner runner_{host_};
  std::wstring S, T;
  std::wstring restoreItem_;
  int probes_ = 0, freeSeen_ = 0, secondStarts_ = 0;
  int newFiles_ = 0;
  REALTIME_PASS_RESULT passResult_ = REALTIME_PASS_NOT_STARTED;
  DWORD restoreResult_ = 0;
};

}  // namespace

// Every run kind and every way it ends: while it runs (its pumps and the
// boxes it shows) the gate is held and nothing else gets in; afterwards the
// gate is free and the next run begins.
TEST_F(RunGateRuns, EveryRunKindHoldsTheGateToItsEndAndGivesItBack) {
  // The restore's item: a version made by a first drive run.
  runner_.RunPlan(0, DrivePlan(L"{history}"));
  ASSERT_TRUE(runner_.Last_Snapshot.Completed);
  restoreItem_ = runner_.Last_Snapshot.Version_Folder;
  ASSERT_TRUE(host_.Gate.IsFree());

  const struct {
    const char* Name;
    RUN_KIND Kind;
    RUN_END End;
    bool Pumps;  // the run pumps or shows a box on that road
  } kCases[] = {
      {"drive, success", RUN_KIND::DRIVE, RUN_END::SUCCESS, true},
      {"drive, no room", RUN_KIND::DRIVE, RUN_END::NO_ROOM, true},
      {"drive, stopped", RUN_KIND::DRIVE, RUN_END::STOP, true},
      {"drive, no sources", RUN_KIND::DRIVE, RUN_END::EARLY_RETURN, false},
      {"real-time, success", RUN_KIND::REALTIME, RUN_END::SUCCESS, true},
      {"real-time, no room", RUN_KIND::REALTIME, RUN_END::NO_ROOM, true},
      {"real-time, halted", RUN_KIND::REALTIME, RUN_END::STOP, true},
      {"real-time, bad event", RUN_KIND::REALTIME, RUN_END::EARLY_RETURN, false},
      {"restore, success", RUN_KIND::RESTORE, RUN_END::SUCCESS, true},
      {"restore, no room", RUN_KIND::RESTORE, RUN_END::NO_ROOM, true},
      {"restore, stopped", RUN_KIND::RESTORE, RUN_END::STOP, true},
      {"restore, not a version item", RUN_KIND::RESTORE, RUN_END::EARLY_RETURN, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Name);
    RunKind(c.Kind, c.End);
    if (c.Pumps) {
      EXPECT_GT(probes_, 0);
    }
    EXPECT_EQ(freeSeen_, 0) << "the gate was free while the run went on";
    EXPECT_EQ(secondStarts_, 0) << "a second run got in beside the first";
    EXPECT_TRUE(host_.Gate.IsFree()) << "the run kept the gate";
    EXPECT_EQ(host_.Run.Idle_Flag, 1);
    if (c.Kind == RUN_KIND::REALTIME) {
      const REALTIME_PASS_RESULT expected[] = {REALTIME_PASS_DONE, REALTIME_PASS_NO_SPACE, REALTIME_PASS_HALTED,
                                               REALTIME_PASS_BAD_EVENT};
      EXPECT_EQ(passResult_, expected[static_cast<int>(c.End)]);
    }
    if (c.Kind == RUN_KIND::RESTORE) {
      const DWORD expected[] = {0, ERROR_DISK_FULL, ERROR_CANCELLED, ERROR_INVALID_PARAMETER};
      EXPECT_EQ(restoreResult_, expected[static_cast<int>(c.End)]);
    }
    if (c.Kind == RUN_KIND::DRIVE && (c.End == RUN_END::SUCCESS || c.End == RUN_END::STOP)) {
      EXPECT_EQ(runner_.Last_Snapshot.Completed, c.End == RUN_END::SUCCESS);
    }
    clRunLease next = host_.Gate.BeginRun();
    EXPECT_TRUE(next);
  }
}

// A pause set and cleared before the run looks (a question box inside one of
// the run's pumps) still shows in the run's pause count, so a step
// comparing the count before and after it never misses one.
TEST(RunGate, EveryPauseCountsHoweverSoonItIsCleared) {
  ENGINE_RUN_STATE run;
  clRunGate gate(run);
  const clRunLease lease = gate.BeginRun();
  const DWORD before = run.Pause_Waits;
  gate.SetPaused(true);
  gate.SetPaused(false);
  EXPECT_EQ(run.Pause_Flag, 0);
  EXPECT_EQ(run.Pause_Waits, before + 1);
  gate.SetPaused(false);  // a continue is no pause
  EXPECT_EQ(run.Pause_Waits, before + 1);
  gate.SetPaused(true);
  EXPECT_EQ(run.Pause_Waits, before + 2);
}

// The program's end or the session's: the run going on is told to stop, it
// gives the gate back as usual, and from then on no run begins and the stop
// stays set; a box still holds runs back. A session end called off opens the
// gate again; the program's end never goes away, not even by a session's.
TEST(RunGate, NothingBeginsWhileTheProgramOrTheSessionEnds) {
  const struct {
    const char* Name;
    RUN_END_REASON Reason;
    bool OpensAgain;  // after the session's end is withdrawn
  } kCases[] = {
      {"the program ends", RUN_END_PROGRAM, false},
      {"the session ends", RUN_END_SESSION, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Name);
    ENGINE_RUN_STATE run;
    std::atomic<BYTE> phoneStop{0};
    clRunGate gate(run);
    gate.AddSwitches(nullptr, &phoneStop);
    clRunLease running = gate.BeginRun();
    ASSERT_TRUE(running.Held());
    gate.RequestEnd(c.Reason);
    EXPECT_TRUE(gate.IsEnding());
    EXPECT_EQ(run.Stop_Flag, 1);
    EXPECT_EQ(phoneStop.load(), 1);
    running.Release();
    EXPECT_EQ(run.Idle_Flag, 1) << "the run that stopped gives the gate back";
    EXPECT_FALSE(gate.IsFree());
    EXPECT_FALSE(gate.BeginRun().Held());
    EXPECT_EQ(run.Stop_Flag, 1) << "a refused beginning resets nothing";
    EXPECT_EQ(run.Idle_Flag, 1);

    // A box still holds runs back: the session end called off under it
    // starts nothing until it is closed.
    {
      const clRunLease box = gate.HoldRuns();
      ASSERT_TRUE(box.Held());
      gate.WithdrawEnd(RUN_END_SESSION);
      EXPECT_FALSE(gate.IsFree());
      EXPECT_FALSE(gate.BeginRun().Held());
    }
    EXPECT_EQ(gate.IsFree(), c.OpensAgain);
    const clRunLease next = gate.BeginRun();
    EXPECT_EQ(next.Held(), c.OpensAgain);
    EXPECT_EQ(run.Stop_Flag, c.OpensAgain ? 0 : 1);
  }
}
