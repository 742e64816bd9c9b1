// The phone backup run: started by the scheduler for a queued phone plan, it
// shows the run panel, points the request server at the target's store and
// asks the phone to upload; the phone link's threads then receive the files
// while Network_Progress_Timer shows the progress and ends the run.
#include <winsock2.h>

#include "mainwindow/Mainwin.h"

#include "engine/Runprogressutil.h"
#include "foundation/Winfolderutil.h"
#include "mainwindow/Mainwinphonehost.h"
#include "phonelink/Clselectclient.h"
#include "phonelink/Clselectserver.h"
#include "phonelink/Phonelinkenv.h"
#include "phonelink/Phonepairedutil.h"
#include "foundation/Strutil.h"

namespace {

void SetCaptionOf(TControl* control, const std::wstring& text) {
  if (control) control->SetCaption(text);
}

void ScaleBar(TLabel* bar, TLabel* background, ULONGLONG done, ULONGLONG total) {
  if (bar && background) bar->SetWidth(ScaleProgressWidth(background->Width(), done, total));
}

}  // namespace

ULONG TMainForm::PhoneRunAddress(const BACKUP_PLAN& entry) const {
  // Only a phone this PC paired is backed up; it answers where the last
  // search found it, else where it was when it was queued.
  std::string id;
  if (!WideToAnsiChecked(entry.PlanId, id) || !IsPairedPhoneId(id)) return INADDR_NONE;
  for (const EXTERNAL_STORAGE_INFO_LISTITEM* d : External_Storage_List) {
    if (d && d->Kind == STORAGE_ITEM_PHONE && d->PhoneId == id) return d->Address;
  }
  return entry.PhoneAddress;
}

void TMainForm::StartPhonePlanRun(int index, BACKUP_PLAN* entry) {
  if (!Idle_Flag || !entry || !Lan_Server || !Lan_Client || !Phone_Link_Host) return;
  // A phone no longer paired here stays queued and is not asked.
  const ULONG address = PhoneRunAddress(*entry);
  if (address == INADDR_NONE) return;
  // Without a target the plan stays queued for the scheduler's next pass.
  std::wstring target = Mobile_Backup_Target;
  if (target.empty() && Phone_Page) target = Phone_Page->ListedBackupTarget();
  if (target.empty()) return;
  entry->Running = 1;
  Mobile_Run_Plan.reset(new BACKUP_PLAN(*entry));
  Mobile_Run_Index = index;
  ShowRunProgress(index, *entry);
  Schedule_Page->ArrangeScheduleItems();
  Idle_Flag = 0;
  Lan_Server->SetReceiveFolder(GetStoreFolder(target, true));
  Mobile_Wait_Start_Tick = GetTickCount();
  Phone_Link_Host->ExpectUpload(address);
  Lan_Client->SendBackupAndroid(address);
  Network_Progress_Timer->SetEnabled(true);
}

void TMainForm::Network_Progress_TimerTimer(TObject*) { UpdateNetworkProgress(); }

void TMainForm::UpdateNetworkProgress() {
  const int32_t state = Mobile_Transfer_State;
  if (state < 0 || state > 3 || IsPhoneRunWaitOver(state)) {
    EndPhonePlanRun();
    return;
  }
  UpdatePhoneRemainingTime();
  const ULONGLONG total = Mobile_Total_Bytes;
  ULONGLONG done = Mobile_Done_Bytes;
  // Clamped only as read: a chunk counted meanwhile is not lost.
  if (done > total && Mobile_Done_Bytes.compare_exchange_strong(done, total)) done = total;
  done = ClampRunDoneBytes(done, total);
  ScaleBar(BackingUp_Progress_Bar_Label, BackingUp_Progress_BK_Label, done, total);
  Schedule_Page->ShowRunProgress(done, total);
  if (Restore_Page) Restore_Page->ShowRunProgress(done, total);
}

bool TMainForm::IsPhoneRunWaitOver(int32_t state) {
  // Only a run that still waits for the phone's upload ends here.
  if (state != 0 && state != 2) return false;
  if (!Phone_Link_Host) return true;  // the link has stopped: nothing can come
  const bool over = Mobile_Stop_Flag || GetTickCount() - Mobile_Wait_Start_Tick >= GetPhoneLinkPorts().RunWaitTimeoutMs;
  // An upload claimed meanwhile is seen to its end.
  return over && Phone_Link_Host->StopExpectingUpload();
}

void TMainForm::UpdatePhoneRemainingTime() {
  const DWORD tick = Engine_Host.TickCount();
  // Paused time does not count.
  if (Mobile_Last_Tick == 0 || Mobile_Pause_Flag) Mobile_Last_Tick = tick;
  RUN_PROGRESS_CLOCK clock;
  clock.Seconds = Mobile_Elapsed_Seconds;
  clock.Last_Tick = Mobile_Last_Tick;
  REMAINING_TIME left;
  const bool show = StepRemainingTime(clock, tick, Mobile_Done_Bytes, Mobile_Total_Bytes, &left);
  Mobile_Elapsed_Seconds = clock.Seconds;
  Mobile_Last_Tick = clock.Last_Tick;
  if (!show) return;
  Schedule_Page->ShowRemainingTime(
      FormatRemainingTimeText(LangText(left.Text_Id), left.Hours, left.Minutes, left.Seconds));
}

void TMainForm::EndPhonePlanRun() {
  Network_Progress_Timer->SetEnabled(false);
  if (Phone_Link_Host) Phone_Link_Host->StopExpectingUpload();
  if (!Mobile_Run_Plan) return;
  BACKUP_PLAN entry = *Mobile_Run_Plan;
  Mobile_Run_Plan.reset();
  entry.Running = 0;
  HideRunProgress(Mobile_Run_Index, entry, false);
  Schedule_Page->ArrangeScheduleItems();
  // The run is over before the schedule is rebuilt: items made while the flag
  // is still clear would keep their start buttons off until the next rebuild.
  Idle_Flag = 1;
  // Removes the phone's queue record and rebuilds the table.
  Plan_Runner.FinishPlanRun(entry);
  EndSessionRunEnded();
}

void TMainForm::ShowUploadPath(const std::wstring& relativePath) {
  // A report still queued when its run ended is dropped.
  if (!Mobile_Run_Plan) return;
  SetCaptionOf(BackingUp_FilePath_Label, relativePath);
  Schedule_Page->ShowRunFile(relativePath);
}
