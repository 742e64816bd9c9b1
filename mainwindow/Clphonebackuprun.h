// The phone backup run: its transfer counters, pause and cancel, the wait
// for the phone's upload, the progress step and the run's end. One object,
// owned by the main window as Phone_Run; the phone link's threads write its
// counters and switches (through clMainFormPhoneLinkHost), everything else
// runs on the main thread.
//
// Where a phone backup starts: each of the three entrances writes the phone
// into the phone backup queue (TMainForm::QueuePhoneBackup) and the queue
// joins the schedule table; the scheduler's step (RunDuePlans) then hands the
// queued phone plan to TMainForm::StartPhonePlanRun, which calls Start here.
//   - the phone page's backup button: clPhonePage::Mobile_Func_Backup_Btn_ImageClick;
//   - on connect: a phone new in a search's merge, TMainForm::StartNewPhone;
//   - on charge: the phone's charging notice, TMainForm::OnMobileChargingNotice
//     and the poll Lan_Get_MobileCharging_TimerTimer.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "classlib/Vcl.h"
#include "engine/Rungateutil.h"
#include "engine/Scheduletable.h"

class TMainForm;

// The bytes a phone run asks of its target before the phone has said how
// much it sends: a target with no free byte at all takes nothing.
const ULONGLONG PHONE_RUN_MIN_FREE_BYTES = 1;

class clPhoneBackupRun {
 public:
  explicit clPhoneBackupRun(TMainForm* form) : form_(form) {}
  clPhoneBackupRun(const clPhoneBackupRun&) = delete;
  clPhoneBackupRun& operator=(const clPhoneBackupRun&) = delete;

  // Starts the queued phone plan entry (index into the scheduled plans) and
  // returns at once; Network_Progress_Timer carries the run on. Nothing
  // happens while the run gate is not free, without the phone link, for a
  // phone not paired here or without a target; a target refused by the room
  // check is told and the plan's queue record settled.
  void Start(int index, BACKUP_PLAN* entry);
  // The transfer's counters and switches back to their start (at the run's
  // beginning).
  void ResetCounters();

  // Network_Progress_Timer's step: progress, remaining time, and the run's
  // end once the upload has ended, or the phone never uploaded and the user
  // cancelled or the wait ran out.
  void Network_Progress_TimerTimer(TObject* Sender);
  void UpdateNetworkProgress();
  void UpdatePhoneRemainingTime();
  bool IsPhoneRunWaitOver(int32_t state);
  // Ends the run; a run that did not end in a finished upload, and was not
  // stopped by the user or the window's close, is told once.
  void EndPhonePlanRun();
  // The file being received, shown on the run panel (main thread).
  void ShowUploadPath(const std::wstring& relativePath);

  // Written by the phone link's threads.
  std::atomic<int32_t> Mobile_Transfer_State{0};
  std::atomic<uint64_t> Mobile_Done_Bytes{0};
  std::atomic<uint64_t> Mobile_Total_Bytes{0};
  // Polled by the upload's copy thread; registered with the run gate, whose
  // pause and stop (the run panel's buttons, the window's close) set them.
  std::atomic<BYTE> Mobile_Pause_Flag{0};
  std::atomic<BYTE> Mobile_Stop_Flag{0};
  // The remaining-time clock: seconds counted, tick of the last counted second.
  DWORD Mobile_Elapsed_Seconds = 1;
  DWORD Mobile_Last_Tick = 0;
  // When the run began to wait for the phone's upload.
  DWORD Mobile_Wait_Start_Tick = 0;
  int Mobile_Run_Index = -1;
  // The phone as the schedule shows it, for the alert of a run that
  // received nothing.
  std::wstring Mobile_Run_Phone_Name;
  // The running phone plan's own copy (the table may be rebuilt during the
  // run); null while no phone run is in progress.
  std::unique_ptr<BACKUP_PLAN> Mobile_Run_Plan;
  // The run's hold on the run gate, from its start until its upload has
  // ended; empty while no phone run is in progress.
  clRunLease Mobile_Run_Lease;

 private:
  // The room check of the target; false when the run is refused (told, and
  // the plan's queue record settled).
  bool ConfirmTargetRoom(const BACKUP_PLAN& entry, const std::wstring& target);

  TMainForm* form_;
};
