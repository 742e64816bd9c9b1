// TMainForm: construction, start, activation, timers, title-bar and tray
// handlers, shut-down; and the program entry's single-instance rule.
#include <winsock2.h>

#include "mainwindow/Mainwin.h"

#include <ole2.h>

#include "classlib/Resstream.h"
#include "cloud/Cloudaccountinfo.h"
#include "cloud/Cloudhostprobe.h"
#include "device/Clvendorsmartfuns.h"
#include "device/Devicelistutil.h"
#include "device/Deviceopenutil.h"
#include "device/Proxydriverutil.h"
#include "dialogs/Settingswin.h"
#include "engine/Filecopyutil.h"
#include "engine/Realtimequeueutil.h"
#include "foundation/Cfgmgr32dllfun.h"
#include "foundation/Platformutil.h"
#include "foundation/Errortextutil.h"
#include "foundation/Shell32dllfun.h"
#include "foundation/Shellopenutil.h"
#include "foundation/Startuplinkutil.h"
#include "foundation/Winfolderutil.h"
#include "mainwindow/Mainwinphonehost.h"
#include "mainwindow/Systemiconutil.h"
#include "phonelink/Clfindhostinlan.h"
#include "phonelink/Clselectclient.h"
#include "phonelink/Clselectserver.h"

const wchar_t kApplicationTitle[] = L"Backup Brelt ";

TMainForm* MainForm = nullptr;

namespace {}  // namespace

// ---------------------------------------------------------------- engine host

ENGINE_RUN_STATE& clMainFormEngineHost::State() { return form_->Run; }
clRunGate& clMainFormEngineHost::RunGate() { return form_->Run_Gate; }

bool clMainFormEngineHost::ReportDue(DWORD* last) {
  const DWORD now = TickCount();
  if (*last != 0 && now - *last < RUN_REPORT_INTERVAL_MS) return false;
  *last = now == 0 ? 1 : now;
  return true;
}

void clMainFormEngineHost::PumpMessages() {
  if (Application) Application->ProcessMessages();
}

void clMainFormEngineHost::ShowBusyCursor(bool on) {
  if (!Screen) return;
  if (on && busy_depth_++ == 0) {
    cursor_before_busy_ = Screen->Cursor();
    Screen->SetCursor(crHourGlass);
  } else if (!on && busy_depth_ > 0 && --busy_depth_ == 0) {
    Screen->SetCursor(cursor_before_busy_);
  }
}

void clMainFormEngineHost::UpdateRunProgress() {
  if (ReportDue(&last_progress_)) form_->UpdateRunProgress();
}

void clMainFormEngineHost::ShowRunFile(const std::wstring& path) {
  if (!ReportDue(&last_file_)) return;
  form_->ShowRunFilePath(path);
}

double clMainFormEngineHost::NowDateTime() { return LocalNowDateTime(); }

DWORD clMainFormEngineHost::TickCount() { return GetTickCount(); }

std::wstring clMainFormEngineHost::LangText(int id) { return form_->LangText(id); }

void clMainFormEngineHost::ShowAlertMessage(const std::wstring& text) { form_->ShowAlertMessage(text); }

std::wstring clMainFormEngineHost::WindowsFolder() { return GetWindowsFolder(); }

std::wstring clMainFormEngineHost::DataFolder() { return GetDataFolder(true); }

// ---------------------------------------------------------------- construction

TMainForm::TMainForm(TComponent* AOwner) : TForm(AOwner) {
  MainForm = this;
  // Translations may run longer than the boxes: labels fit their texts.
  SetFitTexts(true);
  // 1. The components of the form.
  MakeComponents();
  BindHandlers();
  // 2-3. Platform first, then critical errors fail instead of asking the user.
  DetectPlatform();
  SetErrorMode(SEM_FAILCRITICALERRORS);
  // 4. The disk layer opens devices through the proxy driver where needed.
  SetProxyOpenHooks(OpenDeviceThroughProxy, OpenDeviceThroughProxyW);
  // 5. Configuration Manager table.
  LoadCfgMgr32ApiTable();
  // 6. Shell notification state and the shell table.
  Shell_Monitor_Wanted = 0;
  Shell_Monitor_Registered = 0;
  Shell_Notify_Id = 0;
  if (IsNtFamily()) {
    LoadShell32ApiTableNt();
  } else {
    LoadShell32ApiTable9x();
  }
  // 7. Colours.
  for (int i = 0; i < THEME_COLOR_COUNT; ++i) Theme_Colors[i] = kThemeColors[i];
  // 8-9, 11. Lists, selections, flags and counters.
  CreateLists();
  // The phone upload and the cloud run pause and stop with the run panel.
  Run_Gate.AddSwitches(&Phone_Run.Mobile_Pause_Flag, &Phone_Run.Mobile_Stop_Flag);
  Run_Gate.AddSwitches(nullptr, &Cloud_Run.Cloud_Stop_Flag);
  // 10. The system's small-icon list (shared, never destroyed here).
  FillSystemIconList(SystemIcon_ImageList);
  // 12. Layout, timers all off.
  BuildMainWindow();
  // 13. Language.
  Current_Lcid = ChooseStartLanguage();
  LoadLanguageTable(&Lang_Text_StringList, Current_Lcid);
  ApplyLanguageTexts();
  // 14-15.
  Lan_Discovery_Option = 1;
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) == 0) wsa_started_ = true;
}

TMainForm::~TMainForm() {
  // The link's threads end before the form they report to.
  StopPhoneLink();
  if (MainForm == this) MainForm = nullptr;
}

void TMainForm::CreateLists() {
  Device_Panels_List.clear();
  Local_Drive_Roots.Count = 0;
  Font_Charset = DEFAULT_CHARSET;
  Plan_Runner.Selected_Device_Index = -1;
  Selected_Schedule_Index = -1;
  Selected_Plan_Index = -1;
  AddPlan_Mode = 0;
  Run = ENGINE_RUN_STATE();
  Phone_Run.Mobile_Pause_Flag = 0;
  Phone_Run.Mobile_Stop_Flag = 0;
  First_Activation = 1;
  RealTime_Tick_Count = Renew_Tick_Count = DeviceArrival_Tick_Count = 0;
  Mobile_Charging_Tick_Count = Mobile_Backup_Tick_Count = 0;
}

std::vector<TTimer*> TMainForm::AllTimers() const {
  std::vector<TTimer*> timers = {Schedule_Timer,
                                 RealTimeBackup_Timer,
                                 WinMsg_DeviceArrival_Timer,
                                 Renew_RealTimeMonitor_Timer,
                                 Restore_Page->Timer(),
                                 DiskInfo_Page->Timer(),
                                 Lan_Heartbeat_Timer,
                                 Lan_Paired_Mobile_UpdateUI_Timer,
                                 Lan_Get_MobileCharging_Timer,
                                 Network_Progress_Timer,
                                 Lan_Start_Mobile_Backup_Timer};
  if (PhoneSearch_Page) {
    for (TTimer* t : PhoneSearch_Page->Timers()) timers.push_back(t);
  }
  return timers;
}

void TMainForm::BindHandlers() {
  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnActivate = [this](TObject* s) { FormActivate(s); };
  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
  OnDestroy = [this](TObject* s) { FormDestroy(s); };
  OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { FormMouseDown(s, b, sh, x, y); };
  Schedule_Timer->OnTimer = [this](TObject* s) { Schedule_TimerTimer(s); };
  RealTimeBackup_Timer->OnTimer = [this](TObject* s) { RealTimeBackup_TimerTimer(s); };
  Renew_RealTimeMonitor_Timer->OnTimer = [this](TObject* s) { Renew_RealTimeMonitor_TimerTimer(s); };
  WinMsg_DeviceArrival_Timer->OnTimer = [this](TObject* s) { WinMsg_DeviceArrival_TimerTimer(s); };
  Main_Close_Image->OnClick = [this](TObject* s) { Main_Close_ImageClick(s); };
  Main_Minimize_Image->OnClick = [this](TObject* s) { Main_Minimize_ImageClick(s); };
  Main_Options_Image->OnClick = [this](TObject* s) { Main_Options_ImageClick(s); };
  Main_Help_Image->OnClick = [this](TObject* s) { Main_Help_ImageClick(s); };
  TrayIcon->OnClick = [this](TObject* s) { TrayIconClick(s); };
  Tray_Exit_MenuItem->OnClick = [this](TObject* s) { Tray_Exit_MenuItemClick(s); };
  BackupPlans_Schedule_Btn_Label->OnClick = [this](TObject* s) { BackupPlans_Schedule_Btn_LabelClick(s); };
  Device_00.Info_Btn_Label->OnClick = [this](TObject* s) { Device_00_Info_Btn_LabelClick(s); };
  Device_00.Action1_Btn_Label->OnClick = [this](TObject* s) { Device_00_Action1_Btn_LabelClick(s); };
  Device_00.Action2_Btn_Label->OnClick = [this](TObject* s) { Device_00_Action2_Btn_LabelClick(s); };
}

// ---------------------------------------------------------------- start

void TMainForm::FormCreate(TObject*) {
  // 1. OLE for the drag-out of restored files.
  OleInitialize(nullptr);
  // 2. Network services and cloud accounts.
  StartNetworkServices();
  LoadCloudAccounts();
  // 3. Queued phone backups and restore requests do not survive a restart.
  for (const std::wstring& queue : {GetMobilePlanQueuePath(false), GetRestoreQueuePath(false)}) {
    if (!queue.empty() && PathExists(queue)) DeletePathTree(&Engine_Host, queue);
  }
  // 4-5. Drives, device column, phone settings, schedule.
  RefreshExternalStorageList(&Scanned_Storage_List);
  GetInternalDriveLetters(&Local_Drive_Roots);
  MergeDeviceList(External_Storage_List, Scanned_Storage_List, true);
  RebuildDevicePanels();
  LoadMobileSettings();
  RebuildScheduleTable();
  RebuildScheduleList();
  // 6. Device notifications to this window; new disks get a row of the disk information page.
  InstallDiskInfoHooks();
  StartDiskLists(Handle());
  // 7. The SMART attribute names, kept until the process ends.
  if (!Smart_Name_Funs) Smart_Name_Funs = new clVendorSmartFuns;
  // 8-9. The phone link starts here.
  Lan_Adapter_Filter = 0;
  StartPhoneLink();
  PhoneSearch_Page->Search_Mobile_Refresh_Btn_LabelClick(nullptr);
  // 10.
  Lan_Heartbeat_Timer->SetEnabled(true);
  // 11. The notification-area icon.
  TrayIcon->SetHint(Application ? Application->Title() : std::wstring(kApplicationTitle));
  TrayIcon->SetVisible(true);
}

void TMainForm::FormActivate(TObject*) {
  StartShellMonitor();
  Schedule_Timer->SetEnabled(true);
  RealTimeBackup_Timer->SetEnabled(true);
  if (!First_Activation) return;
  First_Activation = 0;
  GetHiddenMarkerFolder(true);
  DiskInfo_Page->Timer()->SetEnabled(true);
  if (IsHostUnreachable(GetCloudProbePort(), GetCloudProbeHost().c_str())) ShowAlertMessage(LangText(20271));
  if (Run.RealTime_Enabled) QueueRealTimeChange(REALTIME_EVENT_FOLDER_CHANGED, GetDesktopFolder(), std::wstring());
}

// ---------------------------------------------------------------- timers

void TMainForm::Schedule_TimerTimer(TObject*) { RunDuePlans(); }

void TMainForm::RealTimeBackup_TimerTimer(TObject*) { ProcessRealTimeQueue(); }

void TMainForm::Renew_RealTimeMonitor_TimerTimer(TObject*) { RenewRealTimeMonitorStep(); }

void TMainForm::WinMsg_DeviceArrival_TimerTimer(TObject*) { DeviceArrivalStep(); }

void TMainForm::StartDeviceArrivalTimer() {
  DeviceArrival_Tick_Count = 0;
  WinMsg_DeviceArrival_Timer->SetEnabled(true);
}

void TMainForm::DeviceArrivalStep() {
  if (!Run.Idle_Flag) return;  // the count does not advance during a run
  ++DeviceArrival_Tick_Count;
  if (DeviceArrival_Tick_Count < 7) return;
  WinMsg_DeviceArrival_Timer->SetEnabled(false);
  DeviceArrival_Tick_Count = 0;
  RefreshAll();
  if (Run.RealTime_Enabled) RestartRealTimeMonitor();
}

void TMainForm::RefreshDevicesWhenIdle() {
  if (!Device_Refresh_Pending || !Run.Idle_Flag) return;
  Device_Refresh_Pending = 0;
  RefreshAll();
}

void TMainForm::RefreshAll() {
  Device_Refresh_Pending = 0;
  Plan_Runner.Selected_Device_Index = -1;
  Selected_Schedule_Index = -1;
  Selected_Plan_Index = -1;
  BackupPlans_Schedule_Btn_LabelClick(nullptr);
  RefreshExternalStorageList(&Scanned_Storage_List);
  GetInternalDriveLetters(&Local_Drive_Roots);
  AddPairedPhonesToList(Scanned_Storage_List);
  MergeDeviceList(External_Storage_List, Scanned_Storage_List, true);
  RebuildDevicePanels();
  LoadMobileSettings();
  RebuildScheduleTable();
  RebuildScheduleList();
}

// ---------------------------------------------------------------- title bar, tray

void TMainForm::Main_Close_ImageClick(TObject*) {
  // The close image never ends the program: it goes on in the notification area.
  if (Application) Application->Minimize();
  Hide();
}

void TMainForm::Main_Minimize_ImageClick(TObject*) {
  if (Application) Application->Minimize();
}

void TMainForm::Main_Options_ImageClick(TObject*) {
  // Adding an account during a run would rebuild the plan table under the
  // running backup: the options wait until the run has ended.
  if (!Run.Idle_Flag) return;
  bool startWithWindows = false;
  if (!RunOptionsDialog(&startWithWindows)) return;
  ApplyLanguageTexts();
  SaveLanguage(Current_Lcid);
  if (startWithWindows) {
    CreateUserStartupShortcut();
  } else {
    DeleteUserStartupShortcut();
  }
}

std::wstring TMainForm::GetHelpPagePath() const {
  // Beside the program, not in whatever the working folder happens to be.
  wchar_t module[MAX_PATH * 2] = {};
  DWORD n = GetModuleFileNameW(nullptr, module, static_cast<DWORD>(sizeof(module) / sizeof(module[0])));
  std::wstring folder = n ? GetParentFolder(std::wstring(module, n)) : std::wstring();
  std::wstring help = AddTrailingBackslash(AddTrailingBackslash(folder) + GetHelpFolderName());
  std::wstring page = AddTrailingBackslash(help + GetLangCodeOfLcid(Current_Lcid)) + L"help.html";
  if (!PathExists(page)) page = AddTrailingBackslash(help + GetLangCodeOfLcid(LANG_ENGLISH_LCID)) + L"help.html";
  return page;
}

void TMainForm::Main_Help_ImageClick(TObject*) { OpenWithShell(GetHelpPagePath(), std::wstring(), SW_SHOWNORMAL); }

void TMainForm::OpenWithShell(const std::wstring& path, const std::wstring& folder, int show) {
  // No language text says that a page cannot be opened: the box names the
  // file, and the system's text the cause (no such file, no program for its
  // type).
  const DWORD e = ShellOpenPath(Handle(), path, folder, show);
  if (e) ShowAlertMessage(FormatOpenFailureText(path, e));
}

void TMainForm::TrayIconClick(TObject*) {
  if (Application) Application->Restore();
  Show();
  SetWindowPos(Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(Handle());
}

void TMainForm::Tray_Exit_MenuItemClick(TObject*) {
  TrayIcon->SetVisible(false);
  Close();
}

void TMainForm::FormMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
  ReleaseCapture();
  SendMessageW(Handle(), WM_SYSCOMMAND, 0xF012, 0);
  if (Application) Application->ProcessMessages();
}

// ---------------------------------------------------------------- shut-down

void TMainForm::FormClose(TObject*, TCloseAction&) {
  // A run nested in a message pump ends at its next check; the form and its
  // lists are freed only after the outermost handler has returned (the
  // class library frees the main form after its message loop has ended).
  // Nothing begins after it: no waiting plan, queue entry or pass.
  Run_Gate.RequestEnd(RUN_END_PROGRAM);
  StopShellMonitor();
  StopPhoneLink();
  StopNetworkServices();
}

void TMainForm::FormDestroy(TObject*) { StopDiskLists(); }

// ---------------------------------------------------------------- language

std::wstring TMainForm::LangText(int id) const { return LookupLangText(&Lang_Text_StringList, id); }

// ---------------------------------------------------------------- program entry

bool RaiseRunningInstance() {
  HWND other = FindWindowW(L"TApplication", kApplicationTitle);
  if (!other) return false;
  ShowWindow(other, SW_SHOWNORMAL);
  SetWindowPos(other, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED);
  SetForegroundWindow(other);
  return true;
}

int RunBackupBrelt() {
  if (RaiseRunningInstance()) return 0;
  Application->Initialize();
  Application->SetTitle(kApplicationTitle);
  Application->CreateForm(new TMainForm(Application));
  Application->Run();
  return 0;
}
