// The phone backup run: it shows the run panel, points the request server at
// the target's store and asks the phone to upload; the phone link's threads
// then receive the files while Network_Progress_Timer shows the progress and
// ends the run.
#include <winsock2.h>

#include "mainwindow/Clphonebackuprun.h"

#include "engine/Runhistoryutil.h"
#include "engine/Runprogressutil.h"
#include "engine/Runprologueutil.h"
#include "foundation/Winfolderutil.h"
#include "mainwindow/Mainwin.h"
#include "mainwindow/Mainwinphonehost.h"
#include "mainwindow/Phonefoldercheck.h"
#include "mainwindow/Planitemutil.h"
#include "phonelink/Clselectclient.h"
#include "phonelink/Clfindhostinlan.h"
#include "phonelink/Clselectserver.h"
#include "phonelink/Phonefoldernames.h"
#include "phonelink/Phonelinkenv.h"
#include "phonelink/Phonequeueutil.h"
#include "phonelink/Phonesocketutil.h"
#include "foundation/Strutil.h"

namespace {

// An upload that ended as failed (too slow; its version removed) is told as
// a run that did not complete: the version folder and the error. False when
// the run's upload did not fail.
bool ReportFailedUpload(TMainForm& f) {
  if (!f.Phone_Link_Host) return false;
  DWORD error = 0;
  const std::wstring version = f.Phone_Link_Host->TakeUploadFailure(&error);
  if (version.empty()) return false;
  ShowRunFailureAlert(f.Engine_Host, {FormatFailedItem(version, error)});
  return true;
}

// Told once at the run's end, so that a backup that did not happen never
// looks like one that did: a failed or refused upload by its own alert; a run
// that received no finished upload (the phone never began one, or the link
// stopped under it) by the phone's name as the schedule shows it and why.
// Only the copy thread of the upload the run claimed sets the state to 4,
// so nothing else a phone sends makes a run look received. The user's cancel
// (also the stop at exit or at the session's end) is no failure.
void ReportRunEnd(TMainForm& f, int32_t state, bool stopped, const std::wstring& phone) {
  if (ReportFailedUpload(f) || stopped || state == 4) return;
  // ERROR_TIMEOUT as for an upload whose phone fell silent; the link stopped
  // from this side reads as a connection this PC aborted.
  const DWORD error = f.Phone_Link_Host ? ERROR_TIMEOUT : ERROR_CONNECTION_ABORTED;
  ShowRunFailureAlert(f.Engine_Host, {FormatFailedItem(phone, error)});
}

struct RUN_PHONE_NAME {
  std::wstring Folder;  // the phone folder its upload must name
  std::wstring Shown;   // the phone as the window shows it, for the alerts
};

// The folder a phone uploads into is its own name as it gives it on the LAN,
// sent as UTF-8 like the upload's names and decoded as they are, so that the
// same bytes always name the same folder whatever this PC's code page: the
// name of its latest search answer from the address the run asks (a phone
// renamed on the LAN is known by its new name at once), else its device-list
// entry's, else the name it was queued under (the queue keeps the bytes the
// phone sent, which a code page of two-byte characters may not give back
// whole). Anyone on the network can answer as the phone, and the list and
// the queue may have taken a name while no store could be looked at: each
// is taken only when it may name the phone's folder in the store this run
// writes to. With none, every upload of the run is refused; the refusal
// still names the phone as the schedule shows it.
RUN_PHONE_NAME RunPhoneName(const TMainForm& f, const BACKUP_PLAN& entry, ULONG address, const std::wstring& store) {
  RUN_PHONE_NAME name;
  std::string id;
  std::string bytes;
  const auto take = [&](bool heard) {
    if (!heard || !MayNamePhoneFolder(f, id, Utf8ToWide(bytes), store)) return false;
    name.Folder = Utf8ToWide(bytes);
    name.Shown = PhoneNameToWide(bytes);
    return true;
  };
  const bool known = WideToAnsiChecked(entry.PlanId, id);
  if (!known || !(take(f.Lan_Listener && f.Lan_Listener->NameOfHostAt(id, address, &bytes)) ||
                  take(FindListedPhoneName(f, id, &bytes)))) {
    const std::wstring queued = QueuedPhoneFolder(entry.SourcePath);
    if (known && MayNamePhoneFolder(f, id, queued, store)) name.Folder = queued;
    name.Shown = QueuedPhoneNameToWide(entry.SourcePath);
  }
  // A phone that gives no name at all is still named: by its id.
  if (name.Shown.empty()) name.Shown = entry.PlanId;
  return name;
}

// A phone whose upload was taken into its folder has backed up under that
// name from this PC: the name stays its own after a rename, also after a
// restart.
void RecordClaimedFolder(TMainForm& f, const BACKUP_PLAN& entry) {
  const std::wstring folder = f.Phone_Link_Host ? f.Phone_Link_Host->TakeClaimedFolder() : std::wstring();
  std::string id;
  if (!folder.empty() && WideToAnsiChecked(entry.PlanId, id)) RecordPhoneFolderName(id, folder);
}

}  // namespace

void clPhoneBackupRun::Start(int index, BACKUP_PLAN* entry) {
  TMainForm& f = *form_;
  if (!f.Run_Gate.IsFree() || !entry || !f.Lan_Server || !f.Lan_Client || !f.Phone_Link_Host) return;
  // A phone no longer paired here stays queued and is not asked.
  const ULONG address = f.PhoneRunAddress(*entry);
  if (address == INADDR_NONE) return;
  // Without a target the plan stays queued for the scheduler's next pass.
  const std::wstring target = PhoneBackupTarget(f);
  if (target.empty()) return;
  if (!ConfirmTargetRoom(*entry, target)) return;
  // Held from here until the upload has ended (EndPhonePlanRun).
  clRunLease lease = f.Run_Gate.BeginRun();
  if (!lease) return;
  ResetCounters();
  entry->Running = 1;
  Mobile_Run_Plan.reset(new BACKUP_PLAN(*entry));
  Mobile_Run_Index = index;
  f.ShowRunProgress(index, *entry);
  f.Schedule_Page->ArrangeScheduleItems();
  Mobile_Run_Lease = std::move(lease);
  const std::wstring store = GetStoreFolder(target, true);
  f.Lan_Server->SetReceiveFolder(store);
  Mobile_Wait_Start_Tick = GetTickCount();
  const RUN_PHONE_NAME phone = RunPhoneName(f, *entry, address, store);
  Mobile_Run_Phone_Name = phone.Shown;
  f.Phone_Link_Host->ExpectUpload(address, phone.Folder, phone.Shown);
  f.Lan_Client->SendBackupAndroid(address);
  f.Network_Progress_Timer->SetEnabled(true);
}

bool clPhoneBackupRun::ConfirmTargetRoom(const BACKUP_PLAN& entry, const std::wstring& target) {
  TMainForm& f = *form_;
  // Held while the alert is up, so the scheduler does not ask again meanwhile.
  clRunLease hold = f.Run_Gate.HoldRuns();
  const DWORD room = ConfirmRunRoom(f.Engine_Host, {{target, PHONE_RUN_MIN_FREE_BYTES}}, LANG_TEXT_INSUFFICIENT_SPACE);
  hold.Release();
  if (room == 0) return true;
  // Settled like a drive plan refused for room: its queue record goes, so
  // the scheduler's next pass does not ask (and tell) again.
  const BACKUP_PLAN refused = entry;
  f.Plan_Runner.FinishPlanRun(refused);
  f.EndSessionRunEnded();
  return false;
}

void clPhoneBackupRun::ResetCounters() {
  Mobile_Transfer_State = 0;
  Mobile_Pause_Flag = 0;
  Mobile_Stop_Flag = 0;
  Mobile_Done_Bytes = 0;
  Mobile_Total_Bytes = 0;
  Mobile_Elapsed_Seconds = 1;
  Mobile_Last_Tick = 0;
}

void clPhoneBackupRun::Network_Progress_TimerTimer(TObject*) { UpdateNetworkProgress(); }

void clPhoneBackupRun::UpdateNetworkProgress() {
  TMainForm& f = *form_;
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
  f.ShowRunBars(done, total);
}

bool clPhoneBackupRun::IsPhoneRunWaitOver(int32_t state) {
  // Only a run that still waits for the phone's upload ends here.
  if (state != 0 && state != 2) return false;
  clMainFormPhoneLinkHost* link = form_->Phone_Link_Host.get();
  if (!link) return true;  // the link has stopped: nothing can come
  const bool over = Mobile_Stop_Flag || GetTickCount() - Mobile_Wait_Start_Tick >= GetPhoneLinkPorts().RunWaitTimeoutMs;
  // An upload claimed meanwhile is seen to its end.
  return over && link->StopExpectingUpload();
}

void clPhoneBackupRun::UpdatePhoneRemainingTime() {
  const DWORD tick = form_->Engine_Host.TickCount();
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
  form_->Schedule_Page->ShowRemainingTime(
      FormatRemainingTimeText(form_->LangText(left.Text_Id), left.Hours, left.Minutes, left.Seconds));
}

void clPhoneBackupRun::EndPhonePlanRun() {
  TMainForm& f = *form_;
  f.Network_Progress_Timer->SetEnabled(false);
  if (f.Phone_Link_Host) f.Phone_Link_Host->StopExpectingUpload();
  if (!Mobile_Run_Plan) return;
  // Final by now: the run takes no upload any more and its upload's thread
  // has ended.
  const int32_t state = Mobile_Transfer_State;
  const bool stopped = Mobile_Stop_Flag != 0;
  BACKUP_PLAN entry = *Mobile_Run_Plan;
  Mobile_Run_Plan.reset();
  entry.Running = 0;
  f.HideRunProgress(Mobile_Run_Index, entry, false);
  f.Schedule_Page->ArrangeScheduleItems();
  RecordClaimedFolder(f, entry);
  ReportRunEnd(f, state, stopped, Mobile_Run_Phone_Name);
  // The run is over before the schedule is rebuilt: items made while the gate
  // is still held would keep their start buttons off until the next rebuild.
  Mobile_Run_Lease.Release();
  // Removes the phone's queue record and rebuilds the table.
  f.Plan_Runner.FinishPlanRun(entry);
  f.EndSessionRunEnded();
}

void clPhoneBackupRun::ShowUploadPath(const std::wstring& relativePath) {
  // A report still queued when its run ended is dropped.
  if (!Mobile_Run_Plan) return;
  form_->ShowRunFilePath(relativePath);
}
