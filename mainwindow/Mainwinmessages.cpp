// The main window's system messages: power events stop and restart the
// scheduler, volume arrival and removal refresh the device views, the
// shell's change notifications feed the real-time change queue (at most one
// registration is held), and the end of the session stops a running backup.
#include "mainwindow/Mainwin.h"

#include "device/Devicelistutil.h"
#include "device/Externaldriveutil.h"
#include "device/Proxydriverutil.h"
#include "engine/Realtimequeueutil.h"
#include "foundation/Shell32dllfun.h"
#include "foundation/Winfolderutil.h"

namespace {

// Power broadcast events.
const WPARAM POWER_SUSPEND = 4;              // PBT_APMSUSPEND
const WPARAM POWER_STANDBY = 5;              // PBT_APMSTANDBY
const WPARAM POWER_RESUME_SUSPEND = 7;       // PBT_APMRESUMESUSPEND
const WPARAM POWER_RESUME_STANDBY = 8;       // PBT_APMRESUMESTANDBY
const WPARAM POWER_RESUME_AUTOMATIC = 0x12;  // PBT_APMRESUMEAUTOMATIC

// An internal drive's arrival only lets the system settle.
const int INTERNAL_ARRIVAL_PUMPS = 200;

const wchar_t kEndSessionReason[] = L"Backup Brelt is stopping the backup in progress.";

REALTIME_WATCH WatchOf(const BACKUP_PLAN& plan) {
  REALTIME_WATCH w;
  w.Realtime = plan.Realtime;
  w.BasicFolder = plan.BasicFolder;
  w.SpecifyFolder = plan.SpecifyFolder;
  w.AllData = plan.AllData;
  w.UserData = plan.UserData;
  w.Documents = plan.Documents;
  w.Music = plan.Music;
  w.Pictures = plan.Pictures;
  w.Videos = plan.Videos;
  w.Downloads = plan.Downloads;
  w.Desktop = plan.Desktop;
  w.SourcePath = plan.SourcePath;
  return w;
}

// The block reason shown while the session end waits (Vista and later; the
// entries are missing on older systems, where the end is simply refused).
typedef BOOL(WINAPI* SHUTDOWN_BLOCK_CREATE)(HWND, LPCWSTR);
typedef BOOL(WINAPI* SHUTDOWN_BLOCK_DESTROY)(HWND);

BOOL DynShutdownBlockReasonCreate(HWND window, LPCWSTR reason) {
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  auto fn = user32 ? reinterpret_cast<SHUTDOWN_BLOCK_CREATE>(
                         reinterpret_cast<void*>(GetProcAddress(user32, "ShutdownBlockReasonCreate")))
                   : nullptr;
  return fn ? fn(window, reason) : FALSE;
}

BOOL DynShutdownBlockReasonDestroy(HWND window) {
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  auto fn = user32 ? reinterpret_cast<SHUTDOWN_BLOCK_DESTROY>(
                         reinterpret_cast<void*>(GetProcAddress(user32, "ShutdownBlockReasonDestroy")))
                   : nullptr;
  return fn ? fn(window) : FALSE;
}

}  // namespace

// ---------------------------------------------------------------- dispatch

bool TMainForm::WndProc(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  TWeakRef self(this);
  // 1. The form's own handling first.
  bool handled = TForm::WndProc(msg, wParam, lParam, result);
  if (!self.Alive()) return true;
  // 2. The disk layer keeps its device lists current; it never changes the result.
  if (DiskInfo_Page) DiskInfo_Page->PreDispatchMessage(msg, wParam, lParam);
  switch (msg) {
    case WM_POWERBROADCAST:
      if (wParam == POWER_SUSPEND || wParam == POWER_STANDBY) {
        Schedule_Timer->SetEnabled(false);
      } else if (wParam == POWER_RESUME_SUSPEND || wParam == POWER_RESUME_STANDBY || wParam == POWER_RESUME_AUTOMATIC) {
        // An unattended wake reports only the automatic resume.
        Schedule_Timer->SetEnabled(true);
      }
      break;
    case WM_DEVICECHANGE:
      if (wParam == DBT_DEVICEARRIVAL && lParam) {
        OnVolumeArrival(reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam));
      } else if (wParam == DBT_DEVICEREMOVECOMPLETE && lParam) {
        OnVolumeRemoval(reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam));
      }
      break;
    case REALTIME_SHELL_MESSAGE:
      OnShellChangeNotify(reinterpret_cast<const void*>(wParam), static_cast<LONG>(lParam));
      break;
    case WM_QUERYENDSESSION:
      result = QueryEndSession() ? TRUE : FALSE;
      handled = true;
      break;
    case WM_ENDSESSION:
      EndSession(wParam != 0);
      result = 0;
      handled = true;
      break;
    default:
      break;
  }
  return handled;
}

// ---------------------------------------------------------------- volumes

void TMainForm::OnVolumeArrival(const DEV_BROADCAST_HDR* header) {
  if (!header || header->dbch_devicetype != DBT_DEVTYP_VOLUME) return;
  const DWORD mask = reinterpret_cast<const DEV_BROADCAST_VOLUME*>(header)->dbcv_unitmask;
  for (wchar_t letter : GetDriveLettersOfUnitMask(mask)) {
    const std::wstring root = std::wstring(1, letter) + L":\\";
    if (GetDiskNumberByLetter(static_cast<uint8_t>(letter)) != -1) {
      StartDeviceArrivalTimer();
    } else if (IsInternalFixedDrive(root.c_str())) {
      for (int i = 0; i < INTERNAL_ARRIVAL_PUMPS; ++i) Engine_Host.PumpMessages();
    } else if (IsExternalDrive(root.c_str())) {
      StartDeviceArrivalTimer();
    }
  }
}

void TMainForm::OnVolumeRemoval(const DEV_BROADCAST_HDR* header) {
  if (!header || header->dbch_devicetype != DBT_DEVTYP_VOLUME) return;
  const DWORD mask = reinterpret_cast<const DEV_BROADCAST_VOLUME*>(header)->dbcv_unitmask;
  for (wchar_t letter : GetDriveLettersOfUnitMask(mask)) {
    const std::wstring root = std::wstring(1, letter) + L":\\";
    if (IsDriveInList(&Local_Drive_Roots, root.c_str())) continue;  // an internal drive
    // During a run the device column is left as it is (rebuilding it would
    // hide the run panel when the last drive goes); the run meets the
    // missing drive itself.
    if (Run.Idle_Flag)
      RefreshAll();
    else
      Device_Refresh_Pending = 1;
    RestartRealTimeMonitor();
  }
}

// ---------------------------------------------------------------- shell changes

void TMainForm::StartShellMonitor() {
  Shell_Monitor_Wanted = 1;
  if (Shell_Monitor_Registered) return;  // at most one registration
  Shell_Notify_Id = RegisterRealTimeShellNotify(Handle());
  Shell_Monitor_Registered = Shell_Notify_Id != 0;
}

void TMainForm::StopShellMonitor() {
  if (Shell_Monitor_Registered) {
    if (Shell_Notify_Id) DynSHChangeNotifyDeregister(Shell_Notify_Id);
    Shell_Notify_Id = 0;
    Shell_Monitor_Registered = 0;
  }
  Shell_Monitor_Wanted = 0;
}

void TMainForm::OnShellChangeNotify(const void* pair, LONG shellEvent) {
  std::wstring path;
  std::wstring secondPath;
  if (!ReadShellNotifyPaths(pair, &path, &secondPath)) return;
  LONG queueEvent = 0;
  switch (TranslateShellEvent(shellEvent, Restore_Page->IsDragOutActive(), &queueEvent)) {
    case SHELL_ACTION_QUEUE:
      QueueRealTimeChange(queueEvent, path, secondPath);
      break;
    case SHELL_ACTION_DROP_TEST: {
      // The shell made a copy of the dragged placeholder where it was dropped.
      const std::wstring placeholder = GetRestoreTempFolder(false);
      if (path.empty() || path == placeholder) break;
      if (GetLastPathComponent(path) != GetLastPathComponent(placeholder)) break;
      Restore_Page->OnDragOutDropSeen(GetParentFolder(path), path);
      break;
    }
    case SHELL_ACTION_NONE:
      break;
  }
}

void TMainForm::QueueRealTimeChange(LONG event, const std::wstring& path, const std::wstring& secondPath) {
  if (path.empty()) return;
  QueueRealTimeChangeForPlans(event, path, secondPath);
}

void TMainForm::QueueRealTimeChangeForPlans(LONG event, const std::wstring& path, const std::wstring& secondPath) {
  // Passes write into the data folder and the stores: queueing those would
  // start the next pass for ever.
  if (IsIgnoredRealTimeChange(path, GetDataFolder(false))) return;
  // Every entry makes a pass over every real-time plan: one waiting entry is enough.
  if (RealTime_Change_StringList.Count() > 0) return;
  const REALTIME_WATCH_FOLDERS folders = REALTIME_WATCH_FOLDERS::FromSystem();
  for (const BACKUP_PLAN* plan : Schedule_Table.Scheduled_Plans_List) {
    if (!plan || !plan->Realtime) continue;
    if (RealTimePlanWantsChange(WatchOf(*plan), event, path, folders)) {
      RealTime_Change_StringList.Add(FormatRealTimeChangeEntry(event, path, secondPath));
      return;
    }
  }
}

void TMainForm::RestartRealTimeMonitor() {
  Renew_Tick_Count = 0;
  Renew_RealTimeMonitor_Timer->SetEnabled(true);
}

// ---------------------------------------------------------------- end of the session

bool TMainForm::QueryEndSession() {
  // From here no run begins, until the session end is called off
  // (WM_ENDSESSION with FALSE) or, refused, given up
  // (GiveUpRefusedSessionEnd).
  Run_Gate.RequestEnd(RUN_END_SESSION);
  if (Run.Idle_Flag) {
    // Answered yes: WM_ENDSESSION follows, whatever the others answer.
    End_Session_Refused = 0;
    return true;
  }
  End_Session_Refused = 1;
  End_Session_Idle_Steps = 0;
  // The run is below this handler on the stack: it can only end after we
  // return. It is told to stop; the session end is held until it has
  // unwound (its stopped version folder removed, its history closed).
  if (!Run.RealTime_Stop_Flag) {
    Run.RealTime_Stop_Flag = 1;
    End_Session_Halted_RealTime = 1;
  }
  if (!End_Session_Blocked) {
    End_Session_Blocked = 1;
    DynShutdownBlockReasonCreate(Handle(), kEndSessionReason);
  }
  return false;
}

void TMainForm::EndSession(bool ending) {
  End_Session_Refused = 0;
  if (!ending) {
    // The session goes on: a stop already asked for ends with its run, and
    // the schedule goes on after it.
    Run_Gate.WithdrawEnd(RUN_END_SESSION);
    return;
  }
  Run_Gate.RequestEnd(RUN_END_SESSION);
  StopShellMonitor();
}

void TMainForm::GiveUpRefusedSessionEnd() {
  if (!End_Session_Refused || !Run.Idle_Flag) return;
  if (++End_Session_Idle_Steps < END_SESSION_GIVE_UP_STEPS) return;
  End_Session_Refused = 0;
  Run_Gate.WithdrawEnd(RUN_END_SESSION);
}

void TMainForm::EndSessionRunEnded() {
  if (!Run.Idle_Flag) return;
  if (End_Session_Halted_RealTime) {
    End_Session_Halted_RealTime = 0;
    Run.RealTime_Stop_Flag = 0;
    Run.RealTime_Ready = 1;
  }
  if (End_Session_Blocked) {
    End_Session_Blocked = 0;
    DynShutdownBlockReasonDestroy(Handle());
  }
}
