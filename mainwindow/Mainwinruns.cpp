// Plan runs from the main window: the scheduler's tick, the start buttons,
// the real-time queue's passes, and the run panel (frame labels and the
// schedule page's "Processing now" panel) with its counters.
#include "mainwindow/Mainwin.h"

#include <algorithm>

#include "engine/Realtimequeueutil.h"
#include "engine/Realtimerunutil.h"
#include "engine/Runhistoryutil.h"
#include "engine/Runprogressutil.h"
#include "foundation/Winfolderutil.h"

namespace {

const int PICTURE_DRIVE_RUN = 22002;
const int PICTURE_PHONE_RUN = 22001;
const int TEXT_TO = 20314;
const int TEXT_SNAPSHOT = 20318;
const int TEXT_REALTIME = 20247;
const int TEXT_SCHEDULE_BACKUP = 20317;
const int TEXT_MOBILE = 20423;
const int TEXT_SCHEDULE_LIST = 20084;

void SetCaptionOf(TControl* control, const std::wstring& text) {
  if (control) control->SetCaption(text);
}

void SetShown(TControl* control, bool shown) {
  if (control) control->SetVisible(shown);
}

void SetWidthOf(TControl* control, int width) {
  if (control) control->SetWidth(width);
}

// The full-pass change text of a real-time start button.
std::wstring FullPassChangeText() {
  return FormatRealTimeChangeEntry(REALTIME_EVENT_FOLDER_CHANGED, GetDesktopFolder(), std::wstring());
}

}  // namespace

// ---------------------------------------------------------------- the runner

clMainFormPlanRunner::clMainFormPlanRunner(TMainForm* form) : clPlanRunner(form->Engine_Host), form_(form) {}

void clMainFormPlanRunner::ShowRunProgress(int index, const BACKUP_PLAN& entry) {
  form_->ShowRunProgress(index, entry);
}

void clMainFormPlanRunner::HideRunProgress(int index, const BACKUP_PLAN& entry, bool showItem) {
  form_->HideRunProgress(index, entry, showItem);
}

void clMainFormPlanRunner::ArrangeScheduleItems() { form_->Schedule_Page->ArrangeScheduleItems(); }

void clMainFormPlanRunner::RebuildScheduleTable() { form_->ReadScheduleTable(); }

void clMainFormPlanRunner::RebuildScheduleList() { form_->RebuildScheduleList(); }

void clMainFormPlanRunner::DueTimesMoved() { form_->ScheduleTableReordered(); }

int clMainFormPlanRunner::FindDeviceIndexOfPlan(const BACKUP_PLAN& entry) {
  return form_->FindDeviceIndexOfPlan(entry);
}

void clMainFormPlanRunner::RebuildPlanList(int deviceIndex) { form_->RebuildPlanList(deviceIndex); }

std::vector<std::wstring> clMainFormPlanRunner::LocalDriveRoots() {
  const RECORD_DEVICECODE& roots = form_->Local_Drive_Roots;
  return std::vector<std::wstring>(roots.Roots, roots.Roots + std::min<uint32_t>(roots.Count, LOCAL_ROOTS_CAPACITY));
}

void clMainFormPlanRunner::StartPhonePlanRun(int index, BACKUP_PLAN* entry) { form_->StartPhonePlanRun(index, entry); }

void clMainFormPlanRunner::RunRestoreRequest(int index, BACKUP_PLAN* entry) {
  form_->Restore_Page->RunRestoreRequest(index, entry);
}

// ---------------------------------------------------------------- starts

void TMainForm::RunDuePlans() {
  GiveUpRefusedSessionEnd();
  // A device change during a run asked for it; the table was kept for the run.
  RefreshDevicesWhenIdle();
  if (Plan_Runner.RunHeldRebuild()) RebuildScheduleList();
  if (Run.Idle_Flag) Plan_Runner.WritePendingHistoryEnds();
  ::RunDuePlans(Schedule_Table, Engine_Host, Plan_Runner);
  EndSessionRunEnded();
}

void TMainForm::RunBackupPlan(int index, BACKUP_PLAN* entry) {
  Plan_Runner.RunBackupPlan(index, entry);
  EndSessionRunEnded();
}

void TMainForm::StartPlanNow(int planIndex) {
  if (!Run_Gate.IsFree()) return;
  if (planIndex < 0 || static_cast<size_t>(planIndex) >= Schedule_Table.Backup_Plans_List.size()) return;
  Selected_Plan_Index = planIndex;
  BACKUP_PLAN* entry = Schedule_Table.Backup_Plans_List[static_cast<size_t>(planIndex)].get();
  int j = -1;
  for (size_t i = 0; i < Schedule_Table.Scheduled_Plans_List.size(); ++i) {
    if (Schedule_Table.Scheduled_Plans_List[i] == entry) j = static_cast<int>(i);
  }
  if (j < 0 || !entry || entry->DeviceKind != PLAN_DEVICE_DRIVE) return;
  if (entry->Realtime) {
    RunRealTimePlan(j, entry, FullPassChangeText());
  } else {
    RunBackupPlan(j, entry);
  }
}

void TMainForm::StartScheduledPlanNow(int scheduleIndex) {
  if (!Run_Gate.IsFree()) return;
  if (scheduleIndex < 0 || static_cast<size_t>(scheduleIndex) >= Schedule_Table.Scheduled_Plans_List.size()) return;
  Selected_Schedule_Index = scheduleIndex;
  BACKUP_PLAN* entry = Schedule_Table.Scheduled_Plans_List[static_cast<size_t>(scheduleIndex)];
  if (!entry || entry->DeviceKind != PLAN_DEVICE_DRIVE) return;
  if (entry->Realtime) {
    RunRealTimePlan(scheduleIndex, entry, FullPassChangeText());
  } else {
    RunBackupPlan(scheduleIndex, entry);
  }
}

// ---------------------------------------------------------------- real-time passes

void TMainForm::RunRealTimePlan(int index, BACKUP_PLAN* tableEntry, const std::wstring& change) {
  if (!tableEntry || !Run_Gate.IsFree()) return;
  // With BasicFolder clear only a chosen folder counts.
  if (!tableEntry->BasicFolder && !tableEntry->SpecifyFolder) return;
  // The pass works on its own copy: the table may be rebuilt under it.
  BACKUP_PLAN entry = *tableEntry;
  Plan_Runner.BuildRunSources(entry);

  tableEntry->Running = 1;
  entry.Running = 1;
  ShowRunProgress(index, entry);
  Schedule_Page->ArrangeScheduleItems();

  REALTIME_PASS_PLAN plan;
  plan.PlanId = entry.PlanId;
  plan.DeviceRoot = entry.DeviceRoot;
  plan.Sources = Plan_Runner.Run_Source_StringList;
  REALTIME_PASS_HOOKS hooks;
  // A history or report the target no longer takes means the pass did not
  // complete: the user is told, as for a snapshot.
  bool incomplete = false;
  hooks.AppendRunHistory = [this, &entry, &incomplete](int state, double start) {
    if (LogRunHistory(Engine_Host, entry, static_cast<DWORD>(state), start) != 0) incomplete = true;
  };
  hooks.WriteRunReport = [this, &entry, &incomplete](double start) {
    if (LogRunReport(Engine_Host, entry, start) != 0) incomplete = true;
  };
  Last_RealTime_Pass = RunRealTimeBackup(Engine_Host, change, plan, hooks);
  if (incomplete || Last_RealTime_Pass.List_Save_Error != 0) {
    if (Last_RealTime_Pass.List_Save_Error != 0)
      Run.Run_Failed_StringList.push_back(
          FormatFailedItem(GetRealtimeListPath(entry.PlanId, false), Last_RealTime_Pass.List_Save_Error));
    ShowRunFailureAlert(Engine_Host, Run.Run_Failed_StringList);
  }

  entry.Running = 0;
  HideRunProgress(index, entry, true);
  Schedule_Page->ArrangeScheduleItems();
  Plan_Runner.FinishPlanRun(entry);
  EndSessionRunEnded();
}

void TMainForm::ProcessRealTimeQueue() {
  // While the program or the session ends no pass may begin: the change
  // waits, for a session end that is called off.
  if (!Run.RealTime_Enabled || !Run_Gate.IsFree()) return;
  if (!RealTimeQueueTick(Run, RealTime_Change_StringList.Count() == 0, RealTime_Tick_Count)) return;
  const std::wstring change = RealTime_Change_StringList[0];
  RealTime_Change_StringList.Delete(0);
  // Every entry re-synchronises every real-time plan; each pass rebuilds the
  // table, so the length is read again at every step.
  for (size_t i = 0; i < Schedule_Table.Scheduled_Plans_List.size(); ++i) {
    Engine_Host.PumpMessages();
    if (i >= Schedule_Table.Scheduled_Plans_List.size()) break;
    BACKUP_PLAN* entry = Schedule_Table.Scheduled_Plans_List[i];
    if (entry && entry->Realtime) RunRealTimePlan(static_cast<int>(i), entry, change);
  }
  // The session began to end meanwhile: the passes it held back or halted
  // are made again from this change if the session goes on.
  if (Run_Gate.IsEnding() && RealTime_Change_StringList.Count() == 0) RealTime_Change_StringList.Add(change);
  // A pass that never got past its start checks (the plan left the table, it
  // has no target) would leave the queue closed until the next device
  // change; only a running renewal keeps it closed.
  if (!Run.RealTime_Stop_Flag) Run.RealTime_Ready = 1;
}

void TMainForm::RenewRealTimeMonitorStep() {
  Engine_Host.PumpMessages();
  // Each tick halts passes and drops what was queued meanwhile.
  const bool done = RenewRealTimeMonitorTick(Run, Renew_Tick_Count);
  RealTime_Change_StringList.Clear();
  if (!done) return;
  Renew_RealTimeMonitor_Timer->SetEnabled(false);
  QueueRealTimeChange(REALTIME_EVENT_FOLDER_CHANGED, GetDesktopFolder(), std::wstring());
}

// ---------------------------------------------------------------- run panel

void TMainForm::ShowRunProgress(int index, const BACKUP_PLAN& entry) {
  Schedule_Page->SetScheduleItemVisible(index, false);
  std::wstring title;
  int picture = PICTURE_DRIVE_RUN;
  std::wstring target;
  if (entry.DeviceKind == PLAN_DEVICE_PHONE) {
    picture = PICTURE_PHONE_RUN;
    title = LangText(TEXT_MOBILE);
    target = Mobile_Backup_Target;
  } else {
    title = LangText(entry.Snapshot ? TEXT_SNAPSHOT : entry.Realtime ? TEXT_REALTIME : TEXT_SCHEDULE_BACKUP);
    target = entry.Source == PLAN_SOURCE_RESTORE ? entry.DeviceRoot : entry.DeviceRoot.substr(0, 3);
  }
  SetCaptionOf(CurrentAction_Name_Label, title);
  SetCaptionOf(BackingUp_FilePath_Label, std::wstring());
  SetShown(BackingUp_Progress_BK_Label, true);
  SetWidthOf(BackingUp_Progress_Bar_Label, 0);
  SetShown(BackingUp_Progress_Bar_Label, true);
  Schedule_Page->ShowRun(picture, title, LangText(TEXT_TO) + target);

  // The panel's own clock; the run's counters and switches are reset by the
  // run gate when the run begins.
  Progress_Bar_Width = Schedule_Page->ProgressBarWidth();
  Progress_Seconds = 1;
  Progress_Last_Tick = 0;
  Progress_Now_Tick = 0;
  SetDeviceControlsEnabled(false);
}

void TMainForm::HideRunProgress(int index, const BACKUP_PLAN&, bool showItem) {
  if (showItem) Schedule_Page->SetScheduleItemVisible(index, true);
  Schedule_Page->HideRun();
  SetCaptionOf(CurrentAction_Name_Label, std::wstring());
  SetCaptionOf(BackingUp_FilePath_Label, LangText(TEXT_SCHEDULE_LIST));
  SetShown(BackingUp_Progress_BK_Label, false);
  SetWidthOf(BackingUp_Progress_Bar_Label, 0);
  SetShown(BackingUp_Progress_Bar_Label, false);
  SetDeviceControlsEnabled(true);
  RefreshDeviceSizes();
}

void TMainForm::SetDeviceControlsEnabled(bool enabled) {
  // A run always shows on the schedule page (the button's handler itself
  // refuses to switch during a run, which may already have started).
  if (!enabled) {
    ColourNavigation(nullptr, true);
    ShowOnlyPage(Schedule_Events_Panel);
  }
  const TColor back = enabled ? clWhite : Theme_Colors[7];
  for (size_t k = 0; k < External_Storage_List.size(); ++k) {
    TLabel* labels[3] = {};
    TLabel* buttons[3] = {};
    if (k == 0) {
      labels[0] = Device_00.Info_BK_Label;
      labels[1] = Device_00.Action1_BK_Label;
      labels[2] = Device_00.Action2_BK_Label;
      buttons[0] = Device_00.Info_Btn_Label;
      buttons[1] = Device_00.Action1_Btn_Label;
      buttons[2] = Device_00.Action2_Btn_Label;
    } else if (k - 1 < Device_Panels_List.size() && Device_Panels_List[k - 1]) {
      UI_DEVICE_PANEL_LISTITEM* item = Device_Panels_List[k - 1].get();
      labels[0] = item->Info_BK_Label;
      labels[1] = item->Action1_BK_Label;
      labels[2] = item->Action2_BK_Label;
      buttons[0] = item->Info_Btn_Label;
      buttons[1] = item->Action1_Btn_Label;
      buttons[2] = item->Action2_Btn_Label;
    }
    for (int i = 0; i < 3; ++i) {
      if (labels[i]) labels[i]->SetColor(back);
      if (buttons[i]) buttons[i]->SetEnabled(enabled);
    }
  }
  if (Add_Mobile_BK_Label) Add_Mobile_BK_Label->SetColor(back);
  if (Add_Mobile_Btn_Label) Add_Mobile_Btn_Label->SetEnabled(enabled);
  Schedule_Page->SetScheduleStartButtonsEnabled(enabled);
}

void TMainForm::UpdateRunProgress() {
  UpdateRemainingTime();
  Run.Run_Done_Bytes = ClampRunDoneBytes(Run.Run_Done_Bytes, Run.Run_Total_Bytes);
  ShowRunBars(Run.Run_Done_Bytes, Run.Run_Total_Bytes);
}

void TMainForm::ShowRunBars(ULONGLONG done, ULONGLONG total) {
  if (BackingUp_Progress_Bar_Label && BackingUp_Progress_BK_Label) {
    BackingUp_Progress_Bar_Label->SetWidth(ScaleProgressWidth(BackingUp_Progress_BK_Label->Width(), done, total));
  }
  Schedule_Page->ShowRunProgress(done, total);
  if (Restore_Page) Restore_Page->ShowRunProgress(done, total);
}

void TMainForm::ShowRunFilePath(const std::wstring& path) {
  SetCaptionOf(BackingUp_FilePath_Label, path);
  if (Schedule_Page) Schedule_Page->ShowRunFile(path);
}

void TMainForm::UpdateRemainingTime() {
  RUN_PROGRESS_CLOCK clock;
  clock.Seconds = Progress_Seconds;
  clock.Last_Tick = Progress_Last_Tick;
  clock.Now_Tick = Progress_Now_Tick;
  REMAINING_TIME left;
  const bool show = StepRemainingTime(clock, Engine_Host.TickCount(), Run.Run_Done_Bytes, Run.Run_Total_Bytes, &left);
  Progress_Seconds = clock.Seconds;
  Progress_Last_Tick = clock.Last_Tick;
  Progress_Now_Tick = clock.Now_Tick;
  if (!show) return;
  Schedule_Page->ShowRemainingTime(
      FormatRemainingTimeText(LangText(left.Text_Id), left.Hours, left.Minutes, left.Seconds));
}

// ---------------------------------------------------------------- helpers

int TMainForm::FindDeviceIndexOfPlan(const BACKUP_PLAN& entry) {
  for (size_t i = 0; i < External_Storage_List.size(); ++i) {
    const EXTERNAL_STORAGE_INFO_LISTITEM* device = External_Storage_List[i];
    if (!device) continue;
    const uint32_t count = UsedLetterCount(*device);
    for (uint32_t k = 0; k < count; ++k) {
      if (device->DriveTypes[k] != DRIVE_REMOVABLE && device->DriveTypes[k] != DRIVE_FIXED) continue;
      std::wstring root(1, static_cast<wchar_t>(device->Letters[k]));
      root += L":\\";
      if (root == entry.DeviceRoot) return static_cast<int>(i);
    }
  }
  return -1;
}

// ---------------------------------------------------------------- cloud-source run

void clMainFormPlanRunner::RunCloudBackupPlan(const BACKUP_PLAN& entry, const std::vector<std::wstring>& lines) {
  form_->RunCloudBackupPlan(entry, lines);
}

void TMainForm::RunCloudBackupPlan(const BACKUP_PLAN& plan, const std::vector<std::wstring>& sources) {
  Cloud_Run.RunCloudBackupPlan(plan, sources);
}
