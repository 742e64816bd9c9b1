// Plan runs driven by the main window: the scheduler's tick running a plan
// record placed on a temporary drive, the start button, pause and stop
// through the switches, the session end, and the run panel's texts.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <tuple>

#include "classlib/Langtextutil.h"
#include "engine/Realtimerunutil.h"
#include "engine/Planrecordfile.h"
#include "engine/Scheduletable.h"
#include "foundation/Winfolderutil.h"
#include "mainwindow/Mainwin.h"
#include "mainwindow/Planitemutil.h"
#include "tests/mainwindow/Mainwinfixture.h"
#include "tests/mainwindow/Pagesfixture.h"
#include "tests/support/Tempdrive.h"
#include "tests/support/Tempfolder.h"
#include "tests/support/Testdatetime.h"
#include "tests/support/Vclprobe.h"

namespace {

const wchar_t kOnceId[] = L"{10000000-2222-3333-4444-555555555555}";
const wchar_t kDailyId[] = L"{20000000-2222-3333-4444-555555555555}";
const wchar_t kOnceFlags[] = L"01000000000000001";   // chosen folder, one time
const wchar_t kDailyFlags[] = L"01000000000001000";  // chosen folder, every day

EXTERNAL_STORAGE_INFO_LISTITEM* MakeDrive(wchar_t letter) {
  auto* item = new EXTERNAL_STORAGE_INFO_LISTITEM();
  item->Kind = STORAGE_ITEM_DRIVE;
  item->UsbDevInst = 7;
  item->LetterCount = 1;
  item->Letters[0] = static_cast<uint8_t>(letter);
  item->DriveTypes[0] = DRIVE_FIXED;
  item->LettersText = std::wstring(1, letter) + L":";
  return item;
}

bool FileExists(const std::wstring& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// A timer of the test that acts while a run pumps the message queue.
class RunProbe {
 public:
  RunProbe(std::function<void()> tick, unsigned interval) : timer_(new TTimer(nullptr)) {
    timer_->SetInterval(interval);
    timer_->OnTimer = [tick](TObject*) { tick(); };
    timer_->SetEnabled(true);
  }
  ~RunProbe() { delete timer_; }
  RunProbe(const RunProbe&) = delete;
  RunProbe& operator=(const RunProbe&) = delete;
  void Stop() { timer_->SetEnabled(false); }

 private:
  TTimer* timer_;
};

class MainWindowRuns : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Application->Initialize(); }

  void SetUp() override {
    if (!source_.Ok() || !target_.Ok()) GTEST_SKIP() << "no drive letters in this prefix";
    ASSERT_FALSE(GetComputerId().empty());
    form_ = new TMainForm(Application);
    // Runs pump at every file here, not on their 50 ms clock: a probe then
    // acts while the run still copies, however quickly these small sources
    // are copied.
    form_->Run.Report_Interval_Ms = 0;
    ref_ = std::make_unique<TComponent::TWeakRef>(form_);
    S = source_.Root();
    T = target_.Root();
    form_->External_Storage_List.push_back(MakeDrive(T[0]));
    form_->RebuildDevicePanels();
    MakeRunPanel();
  }

  void TearDown() override {
    if (ref_ && ref_->Alive()) {
      FreeMainFormForTest(form_);
    }
    Application->ResetForTests();
  }

  // The schedule page's run panel (made here only when the page's builder
  // has not made it).
  void MakeRunPanel() {
    if (form_->Schedule_Page->Processing_Event_Panel && form_->Schedule_Page->Processing_Event_Progress_BK_Label &&
        form_->Schedule_Page->Processing_Event_Title_Label && form_->Schedule_Page->Processing_Event_SourcePath_Label) {
      return;
    }
    TPanel* panel = new TPanel(form_);
    panel->SetParent(form_->Schedule_Events_Panel);
    panel->SetBounds(15, 15, 555, 180);
    panel->Hide();
    form_->Schedule_Page->Processing_Event_Panel = panel;
    auto label = [&](int left, int top, int width) {
      TLabel* l = new TLabel(form_);
      l->SetParent(panel);
      l->SetBounds(left, top, width, 20);
      return l;
    };
    form_->Schedule_Page->Processing_Event_Image = new TImage(form_);
    form_->Schedule_Page->Processing_Event_Image->SetParent(panel);
    form_->Schedule_Page->Processing_Event_Title_Label = label(15, 0, 525);
    form_->Schedule_Page->Processing_Event_Frequency_Label = label(86, 45, 450);
    form_->Schedule_Page->Processing_Event_SourcePath_Label = label(86, 65, 450);
    form_->Schedule_Page->Processing_Event_TargetDrive_Label = label(86, 85, 450);
    form_->Schedule_Page->Processing_Event_Progress_BK_Label = label(86, 120, 360);
    form_->Schedule_Page->Processing_Event_Progress_Bar_Label = label(86, 120, 0);
    form_->Schedule_Page->Processing_Event_PercentValue_Label = label(456, 95, 60);
    form_->Schedule_Page->Processing_Event_PercentSymbol_Label = label(516, 95, 20);
  }

  void PlacePlans(const std::vector<std::vector<std::wstring>>& records) {
    std::vector<std::wstring> lines;
    for (const auto& r : records) lines.insert(lines.end(), r.begin(), r.end());
    ASSERT_EQ(SavePlanTextLines(GetPlanFilePath(T, true), lines), 0u);
    form_->RebuildScheduleTable();
    form_->RebuildScheduleList();
  }

  static std::vector<std::wstring> Record(const std::wstring& flags, const std::wstring& source,
                                          const std::wstring& times, const std::wstring& id) {
    return {flags, source, times, id, L"- - - - -"};
  }

  // Files enough that the run pumps the message queue many times.
  void MakeSource(int files, size_t size) {
    ASSERT_TRUE(CreateDirectoryW((S + L"docs").c_str(), nullptr));
    for (int i = 0; i < files; ++i) {
      ASSERT_TRUE(WriteTestFile(S + L"docs\\f" + std::to_wstring(i) + L".bin",
                                std::string(size, static_cast<char>('a' + i % 26))));
    }
  }

  int PlanIndex(const std::wstring& id) {
    for (size_t i = 0; i < form_->Schedule_Table.Backup_Plans_List.size(); ++i) {
      if (form_->Schedule_Table.Backup_Plans_List[i]->PlanId == id) return static_cast<int>(i);
    }
    return -1;
  }

  std::vector<std::wstring> Versions() { return ListTestFolder(GetBackupDataFolder(T, false), TEST_ENTRIES_FOLDERS); }

  std::vector<std::wstring> History(const std::wstring& key) {
    std::vector<std::wstring> lines;
    LoadPlanTextLines(GetPlanTimeLogPath(T, key, false), lines);
    return lines;
  }

  AppDataRedirect appData_;
  TempDrive source_{L'P', L'R'};
  TempDrive target_{L'S', L'U'};
  TMainForm* form_ = nullptr;
  std::unique_ptr<TComponent::TWeakRef> ref_;
  std::wstring S, T;
};

}  // namespace

TEST_F(MainWindowRuns, ScheduleTickRunsADuePlanIntoAVersionFolder) {
  MakeSource(60, 64 * 1024);
  PlacePlans({Record(kOnceFlags, S + L"docs", L"0;0;0;0;0;0;0;", kOnceId)});
  ASSERT_EQ(form_->Schedule_Table.Scheduled_Plans_List.size(), 1u);

  // What the panel shows while the run pumps messages.
  std::wstring action, title, target, file, fileLabel;
  std::unique_ptr<BitmapProbe> shot;
  bool panelShown = false, deviceGreyed = false;
  RunProbe probe(
      [&] {
        if (form_->Run.Idle_Flag) return;
        action = form_->CurrentAction_Name_Label->Caption();
        title = form_->Schedule_Page->Processing_Event_Title_Label->Caption();
        target = form_->Schedule_Page->Processing_Event_SourcePath_Label->Caption();
        if (!form_->BackingUp_FilePath_Label->Caption().empty()) {
          file = form_->BackingUp_FilePath_Label->Caption();
          fileLabel = form_->Schedule_Page->Processing_Event_Frequency_Label->Caption();
          if (!shot) shot = RenderControl(form_);  // the window as it looks during the run
        }
        panelShown = form_->Schedule_Page->Processing_Event_Panel->Visible();
        deviceGreyed =
            form_->Device_00.Info_BK_Label->Color() == 0xE6E6E6u && !form_->Device_00.Info_Btn_Label->Enabled();
      },
      1);
  form_->Device_00_Action1_Btn_LabelClick(nullptr);  // the user looks at the plans page
  ASSERT_FALSE(form_->Schedule_Events_Panel->Visible());
  form_->Schedule_Timer->DoTimer();
  probe.Stop();

  const std::vector<std::wstring> versions = Versions();
  ASSERT_EQ(versions.size(), 1u);
  const std::wstring v = GetBackupDataFolder(T, false) + L"\\" + versions[0];
  for (int i = 0; i < 60; ++i) {
    EXPECT_TRUE(FileExists(v + L"\\" + std::wstring(1, S[0]) + L"\\docs\\f" + std::to_wstring(i) + L".bin"));
  }
  EXPECT_TRUE(FileExists(GetRecordPath(v)));
  // The one-time plan is gone from the file and the table; the window is idle again.
  std::vector<std::wstring> lines;
  LoadPlanTextLines(GetPlanFilePath(T, false), lines);
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(form_->Schedule_Table.Scheduled_Plans_List.empty());
  EXPECT_EQ(form_->Run.Idle_Flag, 1);
  EXPECT_EQ(History(L"Snapshot").size(), 3u);
  // Panel after the run.
  EXPECT_FALSE(form_->Schedule_Page->Processing_Event_Panel->Visible());
  EXPECT_EQ(form_->CurrentAction_Name_Label->Caption(), L"");
  EXPECT_EQ(form_->BackingUp_FilePath_Label->Caption(), form_->LangText(20084));
  EXPECT_FALSE(form_->BackingUp_Progress_BK_Label->Visible());
  EXPECT_EQ(form_->Device_00.Info_BK_Label->Color(), 0xFFFFFFu);
  EXPECT_TRUE(form_->Device_00.Info_Btn_Label->Enabled());
  // Seen during the run.
  ASSERT_FALSE(action.empty()) << "the run ended before the probe could look";
  EXPECT_EQ(action, form_->LangText(20318));
  EXPECT_EQ(title, form_->LangText(20318));
  EXPECT_EQ(target, form_->LangText(20314) + T);
  EXPECT_TRUE(panelShown);
  EXPECT_TRUE(deviceGreyed);
  // Both file labels name the file being handled.
  EXPECT_EQ(file.rfind(S + L"docs\\f", 0), 0u) << std::string(file.begin(), file.end());
  EXPECT_EQ(fileLabel, file);
  ASSERT_TRUE(shot);
  EXPECT_TRUE(shot->SaveBmp(WinePathOf(BB_SCREENSHOT_DIR) + L"\\runpanel.bmp"));
  // The run switched the work area to the schedule page.
  EXPECT_TRUE(form_->Schedule_Events_Panel->Visible());
  EXPECT_FALSE(form_->Action_BackupPlans_Panel->Visible());
}

TEST_F(MainWindowRuns, StartButtonRunsAPlanThatIsNotDue) {
  MakeSource(2, 500);
  PlacePlans({Record(kDailyFlags, S + L"docs", L"0;3;0;0;0;0;1;", kDailyId)});
  const int index = PlanIndex(kDailyId);
  ASSERT_GE(index, 0);
  form_->Schedule_Timer->DoTimer();  // not due: nothing runs
  EXPECT_TRUE(Versions().empty());

  form_->StartPlanNow(index);
  ASSERT_EQ(Versions().size(), 1u);
  EXPECT_EQ(form_->Selected_Plan_Index, index);
  // A periodic plan keeps its record and its history (start and end).
  EXPECT_GE(PlanIndex(kDailyId), 0);
  const std::vector<std::wstring> history = History(kDailyId);
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[0], L"- - - - -");

  // Out-of-range indexes and a busy window start nothing.
  form_->StartPlanNow(-1);
  form_->StartPlanNow(static_cast<int>(form_->Schedule_Table.Backup_Plans_List.size()));
  form_->Run.Idle_Flag = 0;
  form_->StartPlanNow(PlanIndex(kDailyId));
  form_->Run.Idle_Flag = 1;
  EXPECT_EQ(Versions().size(), 1u);
}

TEST_F(MainWindowRuns, DriveSizesOnItsItemAreReadAgainAfterARun) {
  MakeSource(2, 500);
  PlacePlans({Record(kDailyFlags, S + L"docs", L"0;3;0;0;0;0;1;", kDailyId)});
  // The item still shows the sizes of an earlier scan: nothing free.
  EXTERNAL_STORAGE_INFO_LISTITEM& drive = *form_->External_Storage_List[0];
  drive.TotalBytes[0] = 1000;
  drive.FreeBytes[0] = 0;
  form_->RebuildDevicePanels();
  ASSERT_EQ(form_->Device_00.Info_Capacity_Progress_Bar_Label->Width(), 0);
  ULARGE_INTEGER total;
  ASSERT_TRUE(GetDiskFreeSpaceExW(T.c_str(), nullptr, &total, nullptr));

  form_->StartPlanNow(PlanIndex(kDailyId));
  ASSERT_EQ(Versions().size(), 1u);
  EXPECT_EQ(drive.TotalBytes[0], total.QuadPart);
  EXPECT_GT(drive.FreeBytes[0], 0u);
  EXPECT_EQ(form_->Device_00.Info_Capacity_Label->Caption(), L" " + FormatSizeText(total.QuadPart) + L" ");
  EXPECT_EQ(form_->Device_00.Info_FreeSpace_Label->Caption(),
            FormatSizeText(drive.FreeBytes[0]) + L" " + form_->LangText(20367));
  EXPECT_GT(form_->Device_00.Info_Capacity_Progress_Bar_Label->Width(), 0);
}

TEST_F(MainWindowRuns, PauseHoldsTheRunAndStopEndsItWithoutAVersion) {
  MakeSource(120, 64 * 1024);
  PlacePlans({Record(kDailyFlags, S + L"docs", L"0;3;0;0;0;0;1;", kDailyId)});
  int ticks = 0;
  ULONGLONG pausedAt = 0;
  bool heldWhilePaused = true;
  bool paused = false, stopped = false;
  RunProbe probe(
      [&] {
        if (form_->Run.Idle_Flag || stopped) return;
        ++ticks;
        if (!paused) {
          form_->Run.Pause_Flag = 1;
          pausedAt = form_->Run.Run_Done_Bytes;
          paused = true;
          ticks = 0;
          return;
        }
        if (form_->Run.Run_Done_Bytes != pausedAt) heldWhilePaused = false;
        if (ticks >= 10) {
          form_->Run.Pause_Flag = 0;
          form_->Run.Stop_Flag = 1;
          stopped = true;
        }
      },
      10);
  form_->StartPlanNow(PlanIndex(kDailyId));
  probe.Stop();

  ASSERT_TRUE(paused) << "the run ended before the probe could act";
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(heldWhilePaused) << "bytes went on while paused";
  // A stopped run leaves no version and no report; its history is closed.
  EXPECT_TRUE(Versions().empty());
  const std::vector<std::wstring> history = History(kDailyId);
  EXPECT_EQ(history.size(), 3u);
  EXPECT_EQ(form_->Run.Idle_Flag, 1);
  // The next run clears the switches and runs in full.
  form_->StartPlanNow(PlanIndex(kDailyId));
  EXPECT_EQ(form_->Run.Stop_Flag, 0);
  EXPECT_EQ(Versions().size(), 1u);
}

TEST_F(MainWindowRuns, SessionEndStopsARunAndWaitsForIt) {
  MakeSource(120, 64 * 1024);
  PlacePlans({Record(kDailyFlags, S + L"docs", L"0;3;0;0;0;0;1;", kDailyId)});
  // Idle: the session may end at once. Another program refuses, and the
  // session goes on.
  EXPECT_EQ(SendMessageW(form_->Handle(), WM_QUERYENDSESSION, 0, 0), TRUE);
  SendMessageW(form_->Handle(), WM_ENDSESSION, FALSE, 0);

  LRESULT answer = -1;
  BYTE stopSeen = 0;
  RunProbe probe(
      [&] {
        if (form_->Run.Idle_Flag || answer != -1) return;
        answer = SendMessageW(form_->Handle(), WM_QUERYENDSESSION, 0, 0);
        stopSeen = form_->Run.Stop_Flag;
      },
      5);
  form_->StartPlanNow(PlanIndex(kDailyId));
  probe.Stop();

  ASSERT_NE(answer, -1) << "the run ended before the probe could act";
  EXPECT_EQ(answer, FALSE) << "the session end waits for the run";
  EXPECT_EQ(stopSeen, 1);
  EXPECT_TRUE(Versions().empty()) << "the stopped run removes its version folder";
  EXPECT_EQ(History(kDailyId).size(), 3u);
  EXPECT_EQ(form_->End_Session_Blocked, 0) << "the wait ends with the run";
  EXPECT_EQ(form_->Run.RealTime_Stop_Flag, 0);
  EXPECT_EQ(SendMessageW(form_->Handle(), WM_QUERYENDSESSION, 0, 0), TRUE);
  // The end itself stops whatever still runs.
  SendMessageW(form_->Handle(), WM_ENDSESSION, TRUE, 0);
  EXPECT_EQ(form_->Run.Stop_Flag, 1);
}

TEST_F(MainWindowRuns, RunPanelTextsAndProgress) {
  TMainForm& f = *form_;
  BACKUP_PLAN entry;
  entry.DeviceRoot = T;
  entry.EveryDay = 1;
  struct {
    BYTE snapshot, realtime;
    DWORD source, kind;
    std::wstring root;
    int textId;
    std::wstring target;
  } const cases[] = {
      {1, 0, PLAN_SOURCE_PLAN_FILE, PLAN_DEVICE_DRIVE, T + L"x", 20318, T},
      {0, 1, PLAN_SOURCE_PLAN_FILE, PLAN_DEVICE_DRIVE, T, 20247, T},
      {0, 0, PLAN_SOURCE_PLAN_FILE, PLAN_DEVICE_DRIVE, T, 20317, T},
      {1, 0, PLAN_SOURCE_RESTORE, PLAN_DEVICE_DRIVE, L"Original Location", 20318, L"Original Location"},
      {0, 0, PLAN_SOURCE_PLAN_FILE, PLAN_DEVICE_PHONE, L"D:\\Phone", 20423, L"D:\\Phone"},
  };
  for (const auto& c : cases) {
    entry.Snapshot = c.snapshot;
    entry.Realtime = c.realtime;
    entry.Source = c.source;
    entry.DeviceKind = c.kind;
    entry.DeviceRoot = c.root;
    f.Mobile_Backup_Target = L"D:\\Phone";
    f.Run.Stop_Flag = f.Run.Pause_Flag = 1;
    f.Run.Run_Done_Bytes = 5;
    // The run begins (its counters and switches reset) and shows its panel.
    clRunLease lease = f.Run_Gate.BeginRun();
    ASSERT_TRUE(lease);
    f.ShowRunProgress(0, entry);
    EXPECT_EQ(f.CurrentAction_Name_Label->Caption(), f.LangText(c.textId));
    EXPECT_EQ(f.Schedule_Page->Processing_Event_Title_Label->Caption(), f.LangText(c.textId));
    EXPECT_EQ(f.Schedule_Page->Processing_Event_SourcePath_Label->Caption(), f.LangText(20314) + c.target);
    EXPECT_EQ(f.Run.Stop_Flag, 0);
    EXPECT_EQ(f.Run.Pause_Flag, 0);
    EXPECT_EQ(f.Run.Run_Done_Bytes, 0u);
    lease.Release();
  }
  EXPECT_TRUE(f.Schedule_Page->Processing_Event_Panel->Visible());
  EXPECT_EQ(f.Schedule_Page->Processing_Event_PercentValue_Label->Caption(), L"0");
  EXPECT_TRUE(f.Schedule_Page->Processing_Event_PercentSymbol_Label->Visible());
  const int panelWidth = f.Schedule_Page->Processing_Event_Progress_BK_Label->Width();
  EXPECT_GT(panelWidth, 0);
  EXPECT_EQ(f.Progress_Bar_Width, panelWidth);

  // Bars and percentage from the counters; done past the total is clamped.
  const int frameWidth = f.BackingUp_Progress_BK_Label->Width();
  // The restore page's bar and percentage.
  ASSERT_NE(f.Restore_Page->Restore_Progress_BK_Label, nullptr);
  const int restoreWidth = f.Restore_Page->Restore_Progress_BK_Label->Width();
  TLabel* restoreBar = f.Restore_Page->Restore_Progress_Bar_Label;
  TLabel* restorePercent = f.Restore_Page->Restore_PercentValue_Label;
  struct {
    ULONGLONG done, total;
    int percent;
  } const steps[] = {{0, 0, 0}, {250, 1000, 25}, {999, 1000, 99}, {1500, 1000, 100}};
  for (const auto& s : steps) {
    f.Run.Run_Done_Bytes = s.done;
    f.Run.Run_Total_Bytes = s.total;
    f.UpdateRunProgress();
    EXPECT_EQ(f.Schedule_Page->Processing_Event_PercentValue_Label->Caption(), std::to_wstring(s.percent));
    const ULONGLONG done = s.done < s.total ? s.done : s.total;
    const int expect = s.total ? static_cast<int>(panelWidth * done / s.total) : 0;
    EXPECT_EQ(f.Schedule_Page->Processing_Event_Progress_Bar_Label->Width(), expect);
    EXPECT_EQ(f.BackingUp_Progress_Bar_Label->Width(), s.total ? static_cast<int>(frameWidth * done / s.total) : 0);
    EXPECT_EQ(restoreBar->Width(), s.total ? static_cast<int>(restoreWidth * done / s.total) : 0);
    EXPECT_EQ(restorePercent->Caption(), std::to_wstring(s.percent) + L" %");
  }
  EXPECT_EQ(f.Run.Run_Done_Bytes, 1000u);

  // Remaining time: 10,000,000 of 100,000,000 bytes at the fifth second.
  f.Progress_Seconds = 4;
  f.Progress_Last_Tick = GetTickCount() - 1500;
  f.Run.Run_Done_Bytes = 10000000;
  f.Run.Run_Total_Bytes = 100000000;
  f.UpdateRunProgress();
  EXPECT_EQ(f.Progress_Seconds, 5u);
  EXPECT_EQ(f.Schedule_Page->Processing_Event_TargetDrive_Label->Caption(),
            FormatRemainingTimeText(f.LangText(20130), 0, 0, 45));

  f.HideRunProgress(0, entry, true);
  EXPECT_FALSE(f.Schedule_Page->Processing_Event_Panel->Visible());
  EXPECT_FALSE(f.Schedule_Page->Processing_Event_Progress_Bar_Label->Visible());
  EXPECT_FALSE(f.Schedule_Page->Processing_Event_PercentValue_Label->Visible());
  EXPECT_EQ(f.Schedule_Page->Processing_Event_Progress_Bar_Label->Width(), 0);
  EXPECT_EQ(f.BackingUp_FilePath_Label->Caption(), f.LangText(20084));
}

TEST_F(MainWindowRuns, ModalBoxDuringARunKeepsTheRunFlag) {
  clRunLease run = form_->Run_Gate.BeginRun();  // a run is in progress
  ASSERT_TRUE(run);
  {
    const clRunLease hold = form_->Run_Gate.HoldRuns();
    EXPECT_FALSE(hold);
    EXPECT_EQ(form_->Run.Idle_Flag, 0);
  }
  EXPECT_EQ(form_->Run.Idle_Flag, 0) << "a box must not let the scheduler start a second run";
  run.Release();
  EXPECT_EQ(form_->Run.Idle_Flag, 1);
  {
    const clRunLease hold = form_->Run_Gate.HoldRuns();
    EXPECT_TRUE(hold);
    EXPECT_EQ(form_->Run.Idle_Flag, 0);
  }
  EXPECT_EQ(form_->Run.Idle_Flag, 1);
}

TEST_F(MainWindowRuns, TableRebuildDuringARunWaitsUntilIdle) {
  PlacePlans({Record(kDailyFlags, S + L"docs", L"0;3;0;0;0;0;1;", kDailyId)});
  ASSERT_EQ(form_->Schedule_Table.Scheduled_Plans_List.size(), 1u);
  const BACKUP_PLAN* held = form_->Schedule_Table.Scheduled_Plans_List[0];
  form_->Run.Idle_Flag = 0;
  form_->RebuildScheduleTable();  // e.g. a drive removed during the run
  EXPECT_EQ(form_->Schedule_Table.Scheduled_Plans_List[0], held) << "the running table stays as it is";
  EXPECT_EQ(form_->Plan_Runner.RebuildPending(), 1);
  form_->Run.Idle_Flag = 1;
  form_->Schedule_Timer->DoTimer();
  EXPECT_EQ(form_->Plan_Runner.RebuildPending(), 0);
  EXPECT_EQ(form_->Schedule_Table.Scheduled_Plans_List.size(), 1u);
}

TEST_F(MainWindowRuns, RealTimeStartButtonAndOneEntryPassOverEveryRealTimePlan) {
  const wchar_t kFirstId[] = L"{40000000-2222-3333-4444-555555555555}";
  const wchar_t kSecondId[] = L"{50000000-2222-3333-4444-555555555555}";
  const wchar_t kRealtimeFlags[] = L"01000000000100000";
  MakeSource(2, 100);
  ASSERT_TRUE(CreateDirectoryW((S + L"more").c_str(), nullptr));
  ASSERT_TRUE(WriteTestFile(S + L"more\\m.txt", "more"));
  PlacePlans({Record(kRealtimeFlags, S + L"docs", L"0;0;0;0;0;0;0;", kFirstId),
              Record(kRealtimeFlags, S + L"more", L"0;0;0;0;0;0;0;", kSecondId)});
  ASSERT_EQ(form_->Schedule_Table.Scheduled_Plans_List.size(), 2u);
  const std::wstring mirror = GetRealtimeBackupFolder(T, false);
  const std::wstring first = RealTimeMirrorPathOf(mirror, S + L"docs\\f1.bin");
  const std::wstring second = RealTimeMirrorPathOf(mirror, S + L"more\\m.txt");

  // The start button runs a full pass of its own plan only.
  form_->StartPlanNow(PlanIndex(kFirstId));
  EXPECT_TRUE(FileExists(first));
  EXPECT_FALSE(FileExists(second));
  EXPECT_EQ(form_->Last_RealTime_Pass.Result, REALTIME_PASS_DONE);
  EXPECT_EQ(History(L"Realtime").size(), 3u);
  EXPECT_FALSE(form_->Schedule_Page->Processing_Event_Panel->Visible());
  EXPECT_EQ(form_->Run.Idle_Flag, 1);

  // A change under the first plan's folder: the one entry re-synchronises both.
  form_->QueueRealTimeChange(2, S + L"docs\\f0.bin", L"");
  ASSERT_EQ(form_->RealTime_Change_StringList.Count(), 1);
  for (int tick = 1; tick <= 4; ++tick) form_->RealTimeBackup_Timer->DoTimer();
  EXPECT_TRUE(FileExists(second));
  EXPECT_TRUE(FileExists(GetRealtimeListPath(kFirstId, false)));
  EXPECT_TRUE(FileExists(GetRealtimeListPath(kSecondId, false)));
  EXPECT_EQ(form_->RealTime_Change_StringList.Count(), 0);
  EXPECT_EQ(form_->Run.RealTime_Ready, 1);
  EXPECT_EQ(form_->Schedule_Table.Scheduled_Plans_List.size(), 2u);

  // Nothing is taken while a run is in progress.
  form_->QueueRealTimeChange(2, S + L"docs\\f0.bin", L"");
  form_->Run.Idle_Flag = 0;
  for (int tick = 1; tick <= 6; ++tick) form_->RealTimeBackup_Timer->DoTimer();
  EXPECT_EQ(form_->RealTime_Change_StringList.Count(), 1);
  form_->Run.Idle_Flag = 1;
}

TEST_F(MainWindowRuns, RebuildAskedDuringARunIsDoneOnceAfterItWhicheverSideAsked) {
  MakeSource(60, 64 * 1024);
  PlacePlans({Record(kOnceFlags, S + L"docs", L"0;0;0;0;0;0;0;", kOnceId),
              Record(kDailyFlags, S + L"docs", L"0;3;0;0;0;0;1;", kDailyId)});
  ASSERT_EQ(form_->Schedule_Table.Scheduled_Plans_List.size(), 2u);
  bool asked = false;
  unsigned generationDuring = 0;
  BYTE pendingDuring = 0;
  RunProbe probe(
      [&] {
        if (form_->Run.Idle_Flag || asked) return;
        asked = true;
        form_->RebuildScheduleTable();                // the window asks (a device came)
        form_->Plan_Runner.RequestScheduleRebuild();  // and the runner's side too
        generationDuring = form_->Schedule_Table_Generation;
        pendingDuring = form_->Plan_Runner.RebuildPending();
      },
      1);
  const unsigned before = form_->Schedule_Table_Generation;
  form_->Schedule_Timer->DoTimer();
  probe.Stop();
  ASSERT_TRUE(asked);
  EXPECT_EQ(generationDuring, before) << "the running table stays as it is";
  EXPECT_EQ(pendingDuring, 1);
  EXPECT_EQ(form_->Schedule_Table_Generation, before + 1) << "one rebuild: the clean-up's";
  EXPECT_EQ(form_->Plan_Runner.RebuildPending(), 0);
  form_->Schedule_Timer->DoTimer();
  EXPECT_EQ(form_->Schedule_Table_Generation, before + 1);

  // Held by something else than a plan run (a restore): done once at the next tick.
  form_->Run.Idle_Flag = 0;
  form_->Plan_Runner.RequestScheduleRebuild();
  form_->RebuildScheduleTable();
  EXPECT_EQ(form_->Schedule_Table_Generation, before + 1);
  form_->Run.Idle_Flag = 1;
  form_->Schedule_Timer->DoTimer();
  form_->Schedule_Timer->DoTimer();
  EXPECT_EQ(form_->Schedule_Table_Generation, before + 2);
  EXPECT_EQ(form_->Plan_Runner.RebuildPending(), 0);
}

TEST_F(MainWindowRuns, TheWindowShowsTheRunnersStateAndTheRunReadsTheWindowsRoots) {
  MakeSource(2, 100);
  PlacePlans({Record(kOnceFlags, S + L"docs", L"0;0;0;0;0;0;0;", kOnceId)});
  form_->Plan_Runner.Selected_Device_Index = -1;
  form_->Schedule_Timer->DoTimer();
  // The clean-up selected the plan's device; the window and the runner agree.
  EXPECT_EQ(form_->Plan_Runner.Selected_Device_Index, 0);
  EXPECT_EQ(form_->Plan_Runner.Selected_Device_Index, 0);
  EXPECT_EQ(form_->Plan_Runner.Run_Source_StringList, std::vector<std::wstring>{S + L"docs"});
  form_->Plan_Runner.Selected_Device_Index = 5;
  EXPECT_EQ(form_->Plan_Runner.Selected_Device_Index, 5);

  // An all-drives plan takes the drive roots the device column has now.
  BACKUP_PLAN all;
  all.BasicFolder = 1;
  all.AllData = 1;
  form_->Local_Drive_Roots.Count = 2;
  form_->Local_Drive_Roots.Roots[0] = L"C:\\";
  form_->Local_Drive_Roots.Roots[1] = L"D:\\";
  ASSERT_TRUE(form_->Plan_Runner.BuildRunSources(all));
  EXPECT_EQ(form_->Plan_Runner.Run_Source_StringList, (std::vector<std::wstring>{L"C:\\", L"D:\\"}));
  form_->Local_Drive_Roots.Count = 1;
  ASSERT_TRUE(form_->Plan_Runner.BuildRunSources(all));
  EXPECT_EQ(form_->Plan_Runner.Run_Source_StringList, std::vector<std::wstring>{L"C:\\"});
}

// Two hourly plans made with the wizard's defaults (both at minute 0), the
// first one's run outlasting the second one's due window while the timer
// ticks on: the second starts as soon as the first ends, both versions are
// made on the drive, and the schedule page shows the waiting plan's due time
// until it starts and each plan's next period after its run.
TEST_F(MainWindowRuns, APlanDueDuringALongRunStartsWhenItEnds) {
  const wchar_t kHourlyFlags[] = L"01000000000010000";
  const wchar_t kFirstId[] = L"{30000000-2222-3333-4444-555555555555}";
  const wchar_t kSecondId[] = L"{40000000-2222-3333-4444-555555555555}";
  MakeSource(60, 64 * 1024);
  ASSERT_TRUE(CreateDirectoryW((S + L"pics").c_str(), nullptr));
  for (int i = 0; i < 30; ++i)
    ASSERT_TRUE(WriteTestFile(S + L"pics\\p" + std::to_wstring(i) + L".jpg", std::string(64 * 1024, 'p')));
  double now = At(2026, 12, 16, 9, 59, 0);
  struct CLOCK_GUARD {
    ~CLOCK_GUARD() { SetLocalClockForTests(nullptr); }
  } clockGuard;
  SetLocalClockForTests([&now] { return now; });
  PlacePlans({Record(kHourlyFlags, S + L"docs", L"0;0;0;0;0;0;1;", kFirstId),
              Record(kHourlyFlags, S + L"pics", L"0;0;0;0;0;0;1;", kSecondId)});
  auto entry = [&](const wchar_t* id) -> const BACKUP_PLAN* {
    const int i = PlanIndex(id);
    return i < 0 ? nullptr : form_->Schedule_Table.Backup_Plans_List[static_cast<size_t>(i)].get();
  };
  auto shownTitle = [&](const wchar_t* id) {
    for (const auto& item : form_->Schedule_Page->Schedule_Items_List)
      if (item->PlanId == id) return item->Title_Label->Caption();
    return std::wstring();
  };
  auto titleAt = [&](double next) {
    BACKUP_PLAN p;
    p.EveryHour = 1;
    p.NextRun = next;
    return FormatPlanTitleText(*form_, p);
  };
  ASSERT_EQ(shownTitle(kSecondId), titleAt(At(2026, 12, 16, 10, 0, 0)));

  std::wstring firstDuringSecond, secondDuringSecond;
  bool firstSeen = false, secondSeen = false;
  RunProbe probe(
      [&] {
        if (form_->Run.Idle_Flag) return;
        const BACKUP_PLAN* first = entry(kFirstId);
        const BACKUP_PLAN* second = entry(kSecondId);
        // A run has taken its start time from the clock once its start is
        // logged.
        if (!firstSeen && first && first->Running && !History(kFirstId).empty()) {
          // The first run goes on through the second plan's due window; the
          // schedule timer ticks meanwhile, as it does while a run pumps.
          firstSeen = true;
          now = At(2026, 12, 16, 10, 1, 0);
          form_->Schedule_Timer->DoTimer();
          now = At(2026, 12, 16, 10, 5, 0);
          form_->Schedule_Timer->DoTimer();
        } else if (firstSeen && !secondSeen && second && second->Running && !History(kSecondId).empty()) {
          secondSeen = true;
          firstDuringSecond = shownTitle(kFirstId);
          secondDuringSecond = shownTitle(kSecondId);
          now = At(2026, 12, 16, 10, 6, 0);
        }
      },
      1);
  now = At(2026, 12, 16, 10, 0, 1);
  form_->Schedule_Timer->DoTimer();
  probe.Stop();

  ASSERT_TRUE(firstSeen) << "the first run ended before the probe could look";
  ASSERT_TRUE(secondSeen) << "the second plan never ran, or ended before the probe could look";
  const std::vector<std::wstring> versions = Versions();
  ASSERT_EQ(versions.size(), 2u);
  EXPECT_EQ(versions[0], L"20261216_100001");
  EXPECT_EQ(versions[1], L"20261216_100500");
  const std::wstring data = GetBackupDataFolder(T, false) + L"\\";
  const std::wstring drive(1, S[0]);
  for (int i = 0; i < 60; ++i)
    EXPECT_TRUE(FileExists(data + versions[0] + L"\\" + drive + L"\\docs\\f" + std::to_wstring(i) + L".bin")) << i;
  for (int i = 0; i < 30; ++i)
    EXPECT_TRUE(FileExists(data + versions[1] + L"\\" + drive + L"\\pics\\p" + std::to_wstring(i) + L".jpg")) << i;
  // While the second ran, the first showed its next period and the second
  // the due time it was serving; after both, each shows its next period.
  EXPECT_EQ(firstDuringSecond, titleAt(At(2026, 12, 16, 11, 0, 0)));
  EXPECT_EQ(secondDuringSecond, titleAt(At(2026, 12, 16, 10, 0, 0)));
  EXPECT_EQ(shownTitle(kFirstId), titleAt(At(2026, 12, 16, 11, 0, 0)));
  EXPECT_EQ(shownTitle(kSecondId), titleAt(At(2026, 12, 16, 11, 0, 0)));
  EXPECT_EQ(form_->Run.Idle_Flag, 1);

  // The next period comes: both run again, one after the other.
  bool moved = false;
  const size_t firstLines = History(kFirstId).size();
  RunProbe later(
      [&] {
        const BACKUP_PLAN* first = entry(kFirstId);
        if (moved || form_->Run.Idle_Flag || !first || !first->Running) return;
        if (History(kFirstId).size() == firstLines) return;
        moved = true;
        now = At(2026, 12, 16, 11, 3, 0);
      },
      1);
  now = At(2026, 12, 16, 11, 0, 1);
  form_->Schedule_Timer->DoTimer();
  later.Stop();
  ASSERT_TRUE(moved);
  const std::vector<std::wstring> expected = {L"20261216_100001", L"20261216_100500", L"20261216_110001",
                                              L"20261216_110300"};
  EXPECT_EQ(Versions(), expected);
}

namespace {

const wchar_t kHourlyFlags[] = L"01000000000010000";  // chosen folder, every hour
const wchar_t kAtMinuteZero[] = L"0;0;0;0;0;0;1;";    // the wizard's default time
const wchar_t kFirstHourlyId[] = L"{50000000-2222-3333-4444-555555555555}";
const wchar_t kSecondHourlyId[] = L"{60000000-2222-3333-4444-555555555555}";
const double kOneSecond = 1 / 86400.0;

// The window's runs on a clock of the test's own.
class MainWindowClockedRuns : public MainWindowRuns {
 protected:
  void SetUp() override {
    MainWindowRuns::SetUp();
    if (IsSkipped()) return;
    SetLocalClockForTests([this] { return now_; });
  }
  void TearDown() override {
    SetLocalClockForTests(nullptr);
    MainWindowRuns::TearDown();
  }

  const BACKUP_PLAN* Entry(const wchar_t* id) {
    const int i = PlanIndex(id);
    return i < 0 ? nullptr : form_->Schedule_Table.Backup_Plans_List[static_cast<size_t>(i)].get();
  }
  std::wstring ShownTitle(const wchar_t* id) {
    for (const auto& item : form_->Schedule_Page->Schedule_Items_List)
      if (item->PlanId == id) return item->Title_Label->Caption();
    return std::wstring();
  }
  std::wstring TitleAt(double next) {
    BACKUP_PLAN p;
    p.EveryHour = 1;
    p.NextRun = next;
    return FormatPlanTitleText(*form_, p);
  }
  // The schedule timer's step at the given time.
  void TickAt(double at) {
    now_ = at;
    form_->Schedule_Timer->DoTimer();
  }
  // Pictures of a second folder, fewer than the first one's files.
  void MakePictures() {
    ASSERT_TRUE(CreateDirectoryW((S + L"pics").c_str(), nullptr));
    for (int i = 0; i < 30; ++i)
      ASSERT_TRUE(WriteTestFile(S + L"pics\\p" + std::to_wstring(i) + L".jpg", std::string(64 * 1024, 'p')));
  }
  void ExpectPicturesIn(const std::wstring& version) {
    const std::wstring folder = GetBackupDataFolder(T, false) + L"\\" + version + L"\\" + S.substr(0, 1) + L"\\pics\\";
    for (int i = 0; i < 30; ++i) EXPECT_TRUE(FileExists(folder + L"p" + std::to_wstring(i) + L".jpg")) << i;
  }

  double now_ = 0;
};

// How the run that a second plan waits behind comes to its end.
enum RUN_END_BY {
  END_BY_TRAY_QUIT,               // the tray menu's Exit
  END_BY_QUIT_WHILE_PAUSED,       // the same while the run is paused
  END_BY_WM_CLOSE,                // WM_CLOSE, as the installer sends it
  END_BY_SESSION_END,             // Windows asks to end the session
  END_BY_SESSION_END_CALLED_OFF,  // ... and the session goes on after all
  END_BY_SESSION_END_UNTOLD,      // ... and Windows never tells how it went on
  END_BY_USER_STOP,               // the schedule page's stop, answered Yes
};

class MainWindowRunEnds : public MainWindowClockedRuns, public ::testing::WithParamInterface<RUN_END_BY> {};

}  // namespace

// Two hourly plans made with the wizard's defaults (both at minute 0). While
// the first one runs, the second one's due window passes; then the user
// quits (also while the run is paused), Windows asks to end the session, or
// the user stops the run. The first run stops and leaves no version. After a
// quit or a session end the second plan never starts, nor does a one-time
// plan, not even at the next period, and the session end's hold is released
// as soon as the first run has stopped. When the session goes on after all, or after the user's stop,
// the second plan starts once, for the due time it waited for.
TEST_P(MainWindowRunEnds, APlanWaitingBehindTheRunStartsOnlyIfTheProgramGoesOn) {
  const RUN_END_BY by = GetParam();
  const bool sessionEnd =
      by == END_BY_SESSION_END || by == END_BY_SESSION_END_CALLED_OFF || by == END_BY_SESSION_END_UNTOLD;
  MakeSource(60, 64 * 1024);
  MakePictures();
  now_ = At(2026, 12, 16, 9, 59, 0);
  const auto first = Record(kHourlyFlags, S + L"docs", kAtMinuteZero, kFirstHourlyId);
  const auto second = Record(kHourlyFlags, S + L"pics", kAtMinuteZero, kSecondHourlyId);
  PlacePlans({first, second});

  bool acted = false;
  bool paused = false;
  LRESULT answer = -1;
  BYTE heldWhileStopping = 0;
  BYTE pausedAtQuit = 0;
  RunProbe probe(
      [&] {
        const BACKUP_PLAN* running = Entry(kFirstHourlyId);
        if (acted || form_->Run.Idle_Flag || !running || !running->Running) return;
        if (History(kFirstHourlyId).empty()) return;  // its start time is not taken yet
        if (!paused) {
          // The second plan's window passes while the first one runs.
          paused = true;
          TickAt(At(2026, 12, 16, 10, 1, 0));
          TickAt(At(2026, 12, 16, 10, 5, 0));
          if (by == END_BY_QUIT_WHILE_PAUSED) {
            // The next look comes from inside the run's pause.
            form_->Schedule_Page->Processing_Event_Btn2_Label->Click();
            return;
          }
        }
        acted = true;
        switch (by) {
          case END_BY_TRAY_QUIT:
          case END_BY_QUIT_WHILE_PAUSED:
            pausedAtQuit = form_->Run.Pause_Flag;
            form_->Tray_Exit_MenuItem->Click();
            break;
          case END_BY_WM_CLOSE:
            SendMessageW(form_->Handle(), WM_CLOSE, 0, 0);
            break;
          case END_BY_SESSION_END:
          case END_BY_SESSION_END_CALLED_OFF:
          case END_BY_SESSION_END_UNTOLD:
            answer = SendMessageW(form_->Handle(), WM_QUERYENDSESSION, 0, 0);
            heldWhileStopping = form_->End_Session_Blocked;
            break;
          case END_BY_USER_STOP: {
            BoxAnswerer yes(true);
            form_->Schedule_Page->Processing_Event_Btn1_Label->Click();
            break;
          }
        }
      },
      1);
  TickAt(At(2026, 12, 16, 10, 0, 1));
  probe.Stop();

  ASSERT_TRUE(acted) << "the first run ended before the probe could act";
  if (by == END_BY_QUIT_WHILE_PAUSED) {
    EXPECT_EQ(pausedAtQuit, 1);
  }
  EXPECT_EQ(History(kFirstHourlyId).size(), 3u) << "the first run started and ended";
  if (sessionEnd) {
    EXPECT_EQ(answer, FALSE) << "the session end waits for the run";
    EXPECT_EQ(heldWhileStopping, 1);
    EXPECT_EQ(form_->End_Session_Blocked, 0) << "released once the first run has stopped";
  }
  if (by == END_BY_USER_STOP) {
    // The second started as soon as the first had stopped, and ran in full.
    ASSERT_EQ(Versions(), std::vector<std::wstring>{L"20261216_100500"});
    ExpectPicturesIn(L"20261216_100500");
    TickAt(At(2026, 12, 16, 10, 6, 0));
    EXPECT_EQ(Versions().size(), 1u) << "once";
    return;
  }
  EXPECT_TRUE(Versions().empty()) << "nothing of the second plan on the drive";
  EXPECT_TRUE(History(kSecondHourlyId).empty());

  if (by == END_BY_SESSION_END_UNTOLD) {
    // A program that refused need not be told that the session goes on:
    // after 5 minutes of schedule steps with no word it is taken to.
    for (int step = 1; step < TMainForm::END_SESSION_GIVE_UP_STEPS; ++step) TickAt(At(2026, 12, 16, 10, 5, 30));
    EXPECT_TRUE(Versions().empty());
    EXPECT_TRUE(History(kSecondHourlyId).empty());
  }
  if (by == END_BY_SESSION_END_CALLED_OFF || by == END_BY_SESSION_END_UNTOLD) {
    // Another program refused, or the user cancelled: the session goes on.
    if (by == END_BY_SESSION_END_CALLED_OFF) SendMessageW(form_->Handle(), WM_ENDSESSION, FALSE, 0);
    TickAt(At(2026, 12, 16, 10, 6, 0));
    ASSERT_EQ(Versions(), std::vector<std::wstring>{L"20261216_100600"});
    ExpectPicturesIn(L"20261216_100600");
    TickAt(At(2026, 12, 16, 10, 7, 0));
    EXPECT_EQ(Versions().size(), 1u) << "once";
    return;
  }

  // A one-time plan added meanwhile, the rest of the period and the next
  // one's due time: nothing starts any more.
  const wchar_t kOnceNowId[] = L"{70000000-2222-3333-4444-555555555555}";
  PlacePlans({first, second, Record(kOnceFlags, S + L"docs", kAtMinuteZero, kOnceNowId)});
  for (double at : {At(2026, 12, 16, 10, 6, 0), At(2026, 12, 16, 10, 30, 0), At(2026, 12, 16, 11, 0, 1),
                    At(2026, 12, 16, 11, 1, 1)})
    TickAt(at);
  if (sessionEnd) {
    SendMessageW(form_->Handle(), WM_ENDSESSION, TRUE, 0);
    TickAt(At(2026, 12, 16, 11, 1, 3));
  }
  EXPECT_TRUE(Versions().empty());
  EXPECT_TRUE(History(kSecondHourlyId).empty());
  EXPECT_TRUE(History(kOnceNowId).empty());
  EXPECT_EQ(History(kFirstHourlyId).size(), 3u);
  EXPECT_EQ(form_->Run.Idle_Flag, 1);
}

INSTANTIATE_TEST_SUITE_P(EveryEnd, MainWindowRunEnds,
                         ::testing::Values(END_BY_TRAY_QUIT, END_BY_QUIT_WHILE_PAUSED, END_BY_WM_CLOSE,
                                           END_BY_SESSION_END, END_BY_SESSION_END_CALLED_OFF, END_BY_SESSION_END_UNTOLD,
                                           END_BY_USER_STOP));

namespace {

// "Execute now" so many seconds before the due time (-1: never), the timer
// then stepping every 2 seconds on odd or on even seconds.
class MainWindowHandStart : public MainWindowClockedRuns,
                            public ::testing::WithParamInterface<std::tuple<int, bool>> {};

}  // namespace

// "Execute now" on an hourly plan made with the wizard's defaults, 1, 30 or
// 90 seconds before its due time (the last run going on past it while the
// timer ticks), then the timer every 2 seconds through the due window: the
// plan runs once for that due time, and the schedule page shows its next
// period as soon as the run by hand has ended. Without a start by hand the
// timer runs it once.
TEST_P(MainWindowHandStart, APlanRunsOnceForItsDueTime) {
  const int before = std::get<0>(GetParam());
  const bool odd = std::get<1>(GetParam());
  MakeSource(60, 64 * 1024);
  now_ = At(2026, 12, 16, 2, 50, 0);
  PlacePlans({Record(kHourlyFlags, S + L"docs", kAtMinuteZero, kFirstHourlyId)});
  const double due = At(2026, 12, 16, 3, 0, 0);
  const double next = At(2026, 12, 16, 4, 0, 0);
  ASSERT_EQ(ShownTitle(kFirstHourlyId), TitleAt(due));

  std::wstring byHand;
  if (before >= 0) {
    now_ = due - before * kOneSecond;
    bool stepped = false;
    RunProbe during(
        [&] {
          if (before < 90 || stepped || form_->Run.Idle_Flag || History(kFirstHourlyId).empty()) return;
          // The run goes on past its due time while the timer ticks.
          stepped = true;
          for (double at = now_ + 2 * kOneSecond; at < due + 60 * kOneSecond; at += 2 * kOneSecond) TickAt(at);
        },
        1);
    form_->StartPlanNow(PlanIndex(kFirstHourlyId));
    during.Stop();
    if (before >= 90) {
      ASSERT_TRUE(stepped) << "the run ended before the probe could act";
    }
    const std::vector<std::wstring> versions = Versions();
    ASSERT_EQ(versions.size(), 1u);
    byHand = versions[0];
    EXPECT_EQ(ShownTitle(kFirstHourlyId), TitleAt(next)) << "the due time is served";
  }
  for (double at = due - 10 * kOneSecond + (odd ? kOneSecond : 0); at < due + 180 * kOneSecond; at += 2 * kOneSecond) {
    if (at > now_) TickAt(at);
  }
  const std::vector<std::wstring> versions = Versions();
  ASSERT_EQ(versions.size(), 1u) << "one run for one due time";
  if (before >= 0) {
    EXPECT_EQ(versions[0], byHand);
  } else {
    EXPECT_EQ(versions[0], odd ? L"20261216_030001" : L"20261216_030000");
  }
  EXPECT_EQ(ShownTitle(kFirstHourlyId), TitleAt(next));
}

INSTANTIATE_TEST_SUITE_P(ByHandOrNot, MainWindowHandStart,
                         ::testing::Combine(::testing::Values(-1, 1, 30, 90), ::testing::Bool()));
