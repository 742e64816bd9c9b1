// TMainForm: the main window and the shared state object of the application.
// One instance lives from the program entry to the end of the process; the
// engine reaches it through Engine_Host, the dialogs through Window_Host, the
// cloud run and the phone link through MainForm. It owns the device, plan,
// schedule, phone and account lists, the run flags (kept in the engine's run
// state, so the engine reads the same bytes, and written only by its run
// gate), the language table, the real-time change queue and the frame's
// timers (each page owns its own).
#pragma once

#include <windows.h>

#include <dbt.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "classlib/Langtextutil.h"
#include "classlib/Stringlist.h"
#include "classlib/Themecolors.h"
#include "classlib/Vcl.h"
#include "classlib/Vclcontrols.h"
#include "cloud/Cloudsourcerun.h"
#include "device/Externaldriveutil.h"
#include "dialogs/Windowhost.h"
#include "engine/Clplanrunner.h"
#include "engine/Enginehost.h"
#include "engine/Realtimerunutil.h"
#include "engine/Restorerunutil.h"
#include "engine/Scheduletable.h"
#include "mainwindow/Cldiskinfopage.h"
#include "mainwindow/Clphonebackuprun.h"
#include "mainwindow/Clphonepage.h"
#include "mainwindow/Clphonesearchpage.h"
#include "mainwindow/Clplanspage.h"
#include "mainwindow/Clrestorepage.h"
#include "mainwindow/Clschedulepage.h"
#include "mainwindow/Dragoututil.h"

class TMainForm;
class clFindHostInLAN;
class clSelectServer;
class clSelectClient;
class clMainFormPhoneLinkHost;
struct UI_CLOUD_ACCOUNT_PANEL_LISTITEM;
struct CLOUD_USERACCOUNT_INFO;
class clFunDisk;
class clSmart;
struct SMART_ATTRIBUTE;

// The title of the hidden application window: a second start and the setup
// programs find the running program by it (class "TApplication").
extern const wchar_t kApplicationTitle[];  // "Backup Brelt " (trailing blank)
const int APPLICATION_VERSION = 10016;

// The controls of one device item: TMainForm::Device_00 shows device 0 and is
// the template of the run-time items after it; run-time item k shows device k + 1.
struct UI_DEVICE_PANEL_LISTITEM {
  TPanel* Panel = nullptr;
  TLabel* BK_Label = nullptr;
  TLabel* Info_BK_Label = nullptr;
  TLabel* Action1_BK_Label = nullptr;
  TLabel* Action2_BK_Label = nullptr;
  TImage* Info_Image = nullptr;
  TLabel* Info_Name_Label = nullptr;
  TLabel* Info_Capacity_Label = nullptr;
  TLabel* Info_PartitionsStr_Label = nullptr;
  TLabel* Info_Capacity_Progress_BK_Label = nullptr;
  TLabel* Info_Capacity_Progress_Bar_Label = nullptr;
  TLabel* Info_FreeSpace_Label = nullptr;
  TImage* Action1_Image = nullptr;
  TLabel* Action1_Name_Label = nullptr;
  TImage* Action2_Image = nullptr;
  TLabel* Action2_Name_Label = nullptr;
  TLabel* Info_Btn_Label = nullptr;
  TLabel* Action1_Btn_Label = nullptr;
  TLabel* Action2_Btn_Label = nullptr;
};

// One host of the phone link's found-host list, copied out under the list's
// lock (the receiver thread keeps updating the list itself).
struct FOUND_PHONE_HOST {
  std::string Name;
  std::string System;
  std::string Id;
  std::string Text4;
  BYTE Paired = 0;
  DWORD Address = 0;  // IPv4, network order as received
  uint64_t TotalBytes = 0;
  uint64_t FreeBytes = 0;
  std::string TotalSizeText;
  std::string FreeSizeText;
  uint64_t AnswerSerial = 0;  // a later answer has a greater one
};
// The device-list entry (kind 2) of a paired phone.
EXTERNAL_STORAGE_INFO_LISTITEM* MakePhoneStorageItem(const FOUND_PHONE_HOST& host);

// Adapts the engine's host interface to the main window: its run state, the
// message loop, the run panel and the language table.
// The run panel shows a run's file and byte counts at most once in this many
// milliseconds of the run's clock: they come far faster than anyone can read,
// and each update costs more than the file it reports.
const DWORD RUN_REPORT_INTERVAL_MS = 50;

class clMainFormEngineHost : public clEngineHost {
 public:
  explicit clMainFormEngineHost(TMainForm* form) : form_(form) {}
  ENGINE_RUN_STATE& State() override;
  clRunGate& RunGate() override;
  void PumpMessages() override;
  void ShowBusyCursor(bool on) override;
  void UpdateRunProgress() override;
  void ShowRunFile(const std::wstring& path) override;
  double NowDateTime() override;
  DWORD TickCount() override;
  std::wstring LangText(int id) override;
  void ShowAlertMessage(const std::wstring& text) override;
  std::wstring WindowsFolder() override;
  std::wstring DataFolder() override;

 private:
  // True when the last report of its kind lies an interval back (or there
  // was none); the report's time is then taken.
  bool ReportDue(DWORD* last);

  TMainForm* form_;
  DWORD last_progress_ = 0;
  DWORD last_file_ = 0;
  unsigned busy_depth_ = 0;
  TCursor cursor_before_busy_ = crDefault;
};

// The engine's plan runner with the window's share: the run panel, the
// schedule and plan pages, the table rebuild of the main window, the drive
// roots of the device column.
class clMainFormPlanRunner : public clPlanRunner {
 public:
  explicit clMainFormPlanRunner(TMainForm* form);
  void StartPhonePlanRun(int index, BACKUP_PLAN* entry) override;
  void RunRestoreRequest(int index, BACKUP_PLAN* entry) override;
  void ShowRunProgress(int index, const BACKUP_PLAN& entry) override;
  void HideRunProgress(int index, const BACKUP_PLAN& entry, bool showItem) override;
  void ArrangeScheduleItems() override;
  void RebuildScheduleTable() override;
  void RebuildScheduleList() override;
  void DueTimesMoved() override;
  int FindDeviceIndexOfPlan(const BACKUP_PLAN& entry) override;
  void RebuildPlanList(int deviceIndex) override;
  std::vector<std::wstring> LocalDriveRoots() override;
  void RunCloudBackupPlan(const BACKUP_PLAN& entry, const std::vector<std::wstring>& lines) override;

 private:
  TMainForm* form_;
};

// The dialogs' host in the main window: its language table, theme, cloud
// accounts, selections and message boxes, and its schedule rebuild.
class clMainFormWindowHost : public clWindowHost {
 public:
  explicit clMainFormWindowHost(TMainForm* form) : form_(form) {}
  std::wstring LangText(int id) override;
  TColor ThemeColor(int index) override;
  BYTE FontCharset() override;
  int CurrentLcid() override;
  void SetCurrentLcid(int lcid) override;
  TStringList& LangTextList() override;
  CLOUD_ACCOUNT_LIST& CloudAccounts() override;
  CLOUD_ACCOUNT_PANEL_LIST& CloudAccountPanels() override;
  bool IsIdle() override;
  void ScheduleChanged() override;
  void ShowAlertMessage(const std::wstring& text) override;
  bool IsHostUnreachable(unsigned short port, const char* hostName) override;
  int AddPlanMode() override;
  const BACKUP_PLAN* EditedPlan() override;
  const EXTERNAL_STORAGE_INFO_LISTITEM* SelectedDevice() override;
  const RECORD_DEVICECODE& LocalDriveRoots() override;

 private:
  TMainForm* form_;
};

class TMainForm : public TForm {
 public:
  explicit TMainForm(TComponent* AOwner);
  ~TMainForm() override;

  // ---- Run state shared with the engine (one copy: Run) ----
  ENGINE_RUN_STATE Run;
  // The only writer of Run.Idle_Flag and the run panel's switches: every run
  // begins through it, and a modal box holds it only while no run does. It
  // outlives every run object below (the phone run keeps its lease).
  clRunGate Run_Gate{Run};
  clMainFormEngineHost Engine_Host{this};
  // The plan runs' state (one copy: Plan_Runner): one run at a time, on the
  // main thread; the runner carries the run's sources, the device it
  // selected, a table rebuild held back while a run goes on, and the
  // snapshot's result.
  clMainFormPlanRunner Plan_Runner{this};

  // ---- Phone backup run (one copy: Phone_Run; Clphonebackuprun.h) ----
  // Its switches are polled by a phone upload's copy thread and follow the
  // run gate's pause and stop.
  clPhoneBackupRun Phone_Run{this};
  BYTE First_Activation = 1;

  // ---- Lists (created here, live until the process ends) ----
  std::vector<std::unique_ptr<UI_DEVICE_PANEL_LISTITEM>> Device_Panels_List;
  EXTERNAL_STORAGE_LIST External_Storage_List;
  EXTERNAL_STORAGE_LIST Scanned_Storage_List;
  SCHEDULE_TABLE Schedule_Table;
  CLOUD_ACCOUNT_LIST Cloud_Accounts_List;
  CLOUD_ACCOUNT_PANEL_LIST Cloud_Account_Panels_List;
  TStringList Lang_Text_StringList;
  TStringList RealTime_Change_StringList;  // first in, first out; duplicates kept
  RECORD_DEVICECODE Local_Drive_Roots;

  // ---- What the dialogs see of this window ----
  clMainFormWindowHost Window_Host{this};

  // ---- Language and appearance ----
  int Current_Lcid = LANG_ENGLISH_LCID;
  TColor Theme_Colors[THEME_COLOR_COUNT] = {};
  BYTE Font_Charset = DEFAULT_CHARSET;

  // ---- Selections and modes ----
  int Selected_Schedule_Index = -1;
  int Selected_Plan_Index = -1;
  int AddPlan_Mode = 0;

  // ---- Tick counters ----
  int RealTime_Tick_Count = 0;
  int Renew_Tick_Count = 0;
  int DeviceArrival_Tick_Count = 0;
  int Mobile_Charging_Tick_Count = 0;
  int Mobile_Backup_Tick_Count = 0;

  // ---- Shell notification ----
  ULONG Shell_Notify_Id = 0;
  BYTE Shell_Monitor_Wanted = 0;
  BYTE Shell_Monitor_Registered = 0;

  // ---- Run progress display ----
  int Progress_Bar_Width = 0;
  DWORD Progress_Seconds = 0;
  DWORD Progress_Last_Tick = 0;
  DWORD Progress_Now_Tick = 0;

  // ---- Phone link ----
  // The link's network objects, made by StartPhoneLink and stopped (their
  // threads joined) by StopPhoneLink in the reverse of this order, server
  // first: its loop still drops phones from the listener's list, and the
  // host outlives every thread that reports to it.
  std::unique_ptr<clMainFormPhoneLinkHost> Phone_Link_Host;
  std::unique_ptr<clFindHostInLAN> Lan_Listener;
  std::unique_ptr<clFindHostInLAN> Lan_Searcher;
  std::unique_ptr<clSelectClient> Lan_Client;
  std::unique_ptr<clSelectServer> Lan_Server;
  BYTE Lan_Discovery_Option = 0;
  DWORD Lan_Adapter_Filter = 0;
  BYTE Mobile_StartOnCharge = 0;
  BYTE Mobile_StartOnConnect = 0;
  std::wstring Mobile_Backup_Target;

  // ---- Cloud-source run (one copy: Cloud_Run) ----
  clCloudSourceRun Cloud_Run{Engine_Host, Cloud_Accounts_List};
  void RunCloudBackupPlan(const BACKUP_PLAN& plan, const std::vector<std::wstring>& sources);

  // ---- Components of the frame ----
  TImage* Product_Logo_Image = nullptr;
  TLabel* Version_Lab = nullptr;
  TImage* Main_Close_Image = nullptr;
  TImage* Main_Minimize_Image = nullptr;
  TImage* Main_Options_Image = nullptr;
  TImage* Main_Help_Image = nullptr;
  TImage* Main_Resize_Image = nullptr;
  TPanel* BackupPlans_Schedule_Panel = nullptr;
  TLabel* ComputerName_Label = nullptr;
  TImage* Schedule_Info_Image = nullptr;
  TLabel* CurrentAction_Name_Label = nullptr;
  TLabel* BackingUp_FilePath_Label = nullptr;
  TLabel* BackingUp_Progress_BK_Label = nullptr;
  TLabel* BackingUp_Progress_Bar_Label = nullptr;
  TLabel* BackupPlans_Schedule_Btn_Label = nullptr;

  // Device column (template item and the add-a-phone entry).
  TScrollBox* Devices_ScrollBox = nullptr;
  // The first device item: its controls are made with the frame (the
  // template the later items copy); Device_00_* name them one by one.
  UI_DEVICE_PANEL_LISTITEM Device_00;
  TPanel* Device_Add_Mobile_Panel = nullptr;
  TLabel* Add_Mobile_BK_Label = nullptr;
  TImage* Add_Mobile_Image = nullptr;
  TLabel* Add_Mobile_Label = nullptr;
  TLabel* Add_Mobile_Btn_Label = nullptr;
  TPanel* NoDevice_Panel = nullptr;
  TImage* NoDevice_Image = nullptr;
  TLabel* NoDevice_Label = nullptr;

  // Work area and its six pages.
  TPanel* Workbench_Panel = nullptr;
  TPanel* Schedule_Events_Panel = nullptr;
  TPanel* Action_DiskInfo_Panel = nullptr;
  TPanel* Action_BackupPlans_Panel = nullptr;
  TPanel* Action_Restore_Panel = nullptr;
  TPanel* Action_MobilePhone_Panel = nullptr;
  TPanel* Action_AddMobile_Panel = nullptr;
  // The page objects on those panels, made by BuildWorkbench in the same
  // order; each owns its page's controls, timers and handlers.
  std::unique_ptr<clSchedulePage> Schedule_Page;
  std::unique_ptr<clDiskInfoPage> DiskInfo_Page;
  std::unique_ptr<clPlansPage> Plans_Page;
  std::unique_ptr<clRestorePage> Restore_Page;
  std::unique_ptr<clPhonePage> Phone_Page;
  std::unique_ptr<clPhoneSearchPage> PhoneSearch_Page;
  // Every page object in WorkPages() order (null before BuildWorkbench).
  std::vector<clMainWinPage*> PageObjects() const;

  void Product_Logo_ImageClick(TObject* Sender);
  void Device_00_Info_Expand_ImageClick(TObject* Sender);
  // Locks (false) or frees the controls that could start other work.
  void EnableRunControls(bool enable);

  // Image lists, tray icon and its menu.
  TImageList* SystemIcon_ImageList = nullptr;
  TTrayIcon* TrayIcon = nullptr;
  TImageList* TrayIcon_Imglist = nullptr;
  TPopupMenu* TrayIcon_PopupMenu = nullptr;
  TMenuItem* Tray_Exit_MenuItem = nullptr;

  // Timers.
  TTimer* Schedule_Timer = nullptr;
  TTimer* RealTimeBackup_Timer = nullptr;
  TTimer* WinMsg_DeviceArrival_Timer = nullptr;
  TTimer* Renew_RealTimeMonitor_Timer = nullptr;
  TTimer* Lan_Heartbeat_Timer = nullptr;
  TTimer* Lan_Paired_Mobile_UpdateUI_Timer = nullptr;
  TTimer* Lan_Get_MobileCharging_Timer = nullptr;
  TTimer* Network_Progress_Timer = nullptr;
  TTimer* Lan_Start_Mobile_Backup_Timer = nullptr;
  // Every timer of the window and its pages: the frame's in the order of its
  // timer table with the restore and disk-information pages' in their places,
  // then the phone search page's.
  std::vector<TTimer*> AllTimers() const;

  // ---- Plan runs (their state: Plan_Runner) ----
  REALTIME_PASS_OUTCOME Last_RealTime_Pass;  // of the latest real-time pass
  // Set while a session end waits for a run to stop.
  BYTE End_Session_Blocked = 0;
  BYTE End_Session_Halted_RealTime = 0;
  // Set when a session end was refused for a run. Windows need not tell a
  // program that refused whether the session goes on: once the run has
  // stopped and this many schedule steps (5 minutes) have passed with no
  // WM_ENDSESSION, the session is taken to go on.
  BYTE End_Session_Refused = 0;
  int End_Session_Idle_Steps = 0;
  static const int END_SESSION_GIVE_UP_STEPS = 150;
  void GiveUpRefusedSessionEnd();
  // The start buttons of the plans page (index into Schedule_Table.Backup_Plans_List) and
  // the schedule page (index into Schedule_Table.Scheduled_Plans_List).
  void StartPlanNow(int planIndexInBackup_Plans_List);
  void StartScheduledPlanNow(int scheduleIndex);
  // Schedule_Timer step.
  void RunDuePlans();
  void RunBackupPlan(int index, BACKUP_PLAN* entry);
  void RunRealTimePlan(int index, BACKUP_PLAN* entry, const std::wstring& change);
  // RealTimeBackup_Timer and Renew_RealTimeMonitor_Timer steps.
  void ProcessRealTimeQueue();
  void RenewRealTimeMonitorStep();
  bool IsRunInProgress() const { return !Run_Gate.IsFree(); }
  // The run panel (frame labels and the schedule page's "Processing now").
  void ShowRunProgress(int index, const BACKUP_PLAN& entry);
  void HideRunProgress(int index, const BACKUP_PLAN& entry, bool showItem);
  void SetDeviceControlsEnabled(bool enabled);
  void UpdateRunProgress();
  // The run panel's bars (frame, schedule page, restore page) and the file
  // shown under way, for plan, restore and phone runs alike.
  void ShowRunBars(ULONGLONG done, ULONGLONG total);
  void ShowRunFilePath(const std::wstring& path);
  void UpdateRemainingTime();
  // Index in External_Storage_List of the device holding the plan's record, or -1.
  int FindDeviceIndexOfPlan(const BACKUP_PLAN& entry);
  // Starts of the scheduler that belong to the phone link (a restore
  // request runs on the restore page).
  void StartPhonePlanRun(int index, BACKUP_PLAN* entry);
  // Window messages: power, volumes, shell changes, end of session.
  bool WndProc(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  void OnVolumeArrival(const DEV_BROADCAST_HDR* header);
  void OnVolumeRemoval(const DEV_BROADCAST_HDR* header);
  void OnShellChangeNotify(const void* pair, LONG shellEvent);
  void QueueRealTimeChangeForPlans(LONG event, const std::wstring& path, const std::wstring& secondPath);
  // WM_QUERYENDSESSION: true when the session may end now; during a run the
  // run is told to stop and the end waits for it.
  bool QueryEndSession();
  void EndSession(bool ending);
  // After every run: lets a waiting session end go on.
  void EndSessionRunEnded();

  // ---- Start, activation, shut-down ----
  void FormCreate(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormDestroy(TObject* Sender);
  void FormMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);

  // ---- Timers ----
  void Schedule_TimerTimer(TObject* Sender);
  void RealTimeBackup_TimerTimer(TObject* Sender);
  void Renew_RealTimeMonitor_TimerTimer(TObject* Sender);
  void WinMsg_DeviceArrival_TimerTimer(TObject* Sender);
  void StartDeviceArrivalTimer();
  void DeviceArrivalStep();
  void RefreshAll();
  // A device left while a run (or a modal box) held the run gate: the lists are
  // refreshed once the engine is idle again, so the run panel and its
  // buttons stay where they are meanwhile.
  void RefreshDevicesWhenIdle();
  BYTE Device_Refresh_Pending = 0;

  // ---- Title bar and tray ----
  void Main_Close_ImageClick(TObject* Sender);
  void Main_Minimize_ImageClick(TObject* Sender);
  void Main_Options_ImageClick(TObject* Sender);
  void Main_Help_ImageClick(TObject* Sender);
  void TrayIconClick(TObject* Sender);
  void Tray_Exit_MenuItemClick(TObject* Sender);
  // The path Main_Help_ImageClick opens (the page of the current language,
  // else the English one) under the program's own folder.
  std::wstring GetHelpPagePath() const;
  // Opens a page or file with the shell; a failure is shown in an alert.
  void OpenWithShell(const std::wstring& path, const std::wstring& folder, int show);

  // ---- Frame and navigation ----
  void BuildMainWindow();
  void BuildDeviceColumn();
  void BuildDeviceTemplate();
  void BuildAddMobileEntry();
  void BuildNoDevicePanel();
  void BuildWorkbench();
  void ApplyLanguageTexts();
  void BackupPlans_Schedule_Btn_LabelClick(TObject* Sender);
  void Device_00_Info_Btn_LabelClick(TObject* Sender);
  void Device_00_Action1_Btn_LabelClick(TObject* Sender);
  void Device_00_Action2_Btn_LabelClick(TObject* Sender);
  void DeviceItem_Info_Btn_LabelClick(TObject* Sender);
  void DeviceItem_Action1_Btn_LabelClick(TObject* Sender);
  void DeviceItem_Action2_Btn_LabelClick(TObject* Sender);
  // The six work pages in a fixed order (schedule first).
  std::vector<TPanel*> WorkPages() const;

  // ---- Device column and pages ----
  // Device column.
  UI_DEVICE_PANEL_LISTITEM* BuildDevicePanel(int deviceIndex);
  void RestackDevicePanels();
  // The paired phones of Lan_Listener's found-host list, copied under its
  // lock; empty until the phone link is built.
  std::vector<FOUND_PHONE_HOST> CopyFoundHosts();
  // The plan wizard: sets AddPlan_Mode to mode (1 add, 2 edit the plan at
  // planIndex of Schedule_Table.Scheduled_Plans_List, which becomes Selected_Schedule_Index,
  // 3 edit the plan at planIndex of Schedule_Table.Backup_Plans_List, which becomes
  // Selected_Plan_Index; an edit also selects the plan's device),
  // shows it modally and frees it. Returns its real-time choice, read after
  // it closed whether or not the user confirmed.
  bool OpenPlanWizard(int mode, int planIndex);
  // Counts the schedule table's rebuilds: a list filler that pumped messages
  // starts again when the table was rebuilt meanwhile.
  unsigned Schedule_Table_Generation = 0;

  // ---- Message boxes (modal, topmost; on the main thread) ----
  void ShowInfoMessage(bool success, const std::wstring& text);
  void ShowAlertMessage(const std::wstring& text);
  int AskYesNo(const std::wstring& text);

  // ---- Language ----
  std::wstring LangText(int id) const;

  // ---- Services of neighbouring subsystems (network, cloud accounts, shell
  // monitor, device column, schedule table, phone link) ----
  bool StartNetworkServices();
  void StopNetworkServices();
  void LoadCloudAccounts();
  bool IsHostUnreachable(unsigned short port, const char* hostName);
  void StartShellMonitor();
  void StopShellMonitor();
  void QueueRealTimeChange(LONG event, const std::wstring& path1, const std::wstring& path2);
  void RestartRealTimeMonitor();
  void RebuildDevicePanels();
  // A device item's free-space line, one wording for drives and phones alike.
  std::wstring DeviceFreeSpaceText(const EXTERNAL_STORAGE_INFO_LISTITEM& item) const;
  // Reads the drives' sizes again and shows them on their items (after a
  // run has written to a drive).
  void RefreshDeviceSizes();
  void FreeDevicePanels();
  void AddPairedPhonesToList(EXTERNAL_STORAGE_LIST& list);
  bool MergeDeviceList(EXTERNAL_STORAGE_LIST& devices, EXTERNAL_STORAGE_LIST& scanned, bool initial);
  // True when a known phone's name changed (its item shows the name).
  bool RefreshKnownDevice(EXTERNAL_STORAGE_INFO_LISTITEM* known, const EXTERNAL_STORAGE_INFO_LISTITEM& scan);
  // A phone new to the list that has names on record here and answers under
  // a name that may not name its folder is listed under the name it was
  // last recorded under; one with none on record (paired before they were
  // kept) has the name it answers with recorded, unless that is no phone's
  // or another paired phone's.
  void SettleNewPhoneName(EXTERNAL_STORAGE_INFO_LISTITEM* phone);
  void LoadMobileSettings();
  // Now, or once the run in progress has ended (Plan_Runner decides).
  void RebuildScheduleTable();
  // Reads the table from the files of the listed devices at once.
  void ReadScheduleTable();
  // The schedule step moved due times on and sorted the table again: the
  // schedule and plan lists are filled anew.
  void ScheduleTableReordered();
  void RebuildScheduleList();
  void RebuildPlanList(int deviceIndex);
  // The four network objects of the phone link: made, started and bound to
  // their timers at start; stopped (their threads joined) at close.
  void StartPhoneLink();
  void StopPhoneLink();
  void Lan_Heartbeat_TimerTimer(TObject* Sender);
  // Writes the phone's record into the phone backup queue unless it is
  // queued; 0 or a Windows error.
  DWORD QueuePhoneBackup(const EXTERNAL_STORAGE_INFO_LISTITEM& phone);
  // The queued phone backups join the schedule one tick later.
  void StartMobileBackupTimer();
  void Lan_Start_Mobile_Backup_TimerTimer(TObject* Sender);
  // A phone new in a search's merge: queued when start-on-connect is on,
  // else asked for its charge state when start-on-charge is on.
  void StartNewPhone(const EXTERNAL_STORAGE_INFO_LISTITEM& phone);
  // Where a phone plan's run asks for the upload; INADDR_NONE when the phone
  // was not paired by this PC.
  ULONG PhoneRunAddress(const BACKUP_PLAN& entry) const;
  // A charging notice, on the main thread: the phone backup is queued at the
  // first poll tick with no run in progress.
  void OnMobileChargingNotice(const std::string& phoneId);
  void Lan_Get_MobileCharging_TimerTimer(TObject* Sender);
  std::string Charging_Mobile_Id;
  // Runs the options dialog; false when it was not confirmed.
  bool RunOptionsDialog(bool* startWithWindows);

  // The phones this PC paired, handed to the found-host list.
  void LoadPairedPhones();

 private:
  // The "Add a mobile" entry of the device column opens that page itself.
  friend class clPhoneSearchPage;
  void MakeComponents();
  void BindHandlers();
  void CreateLists();
  void ApplyDeviceTexts();
  void ApplyPageTexts();
  void ColourNavigation(TLabel* selected, bool schedulePanelSelected);
  void ShowOnlyPage(TPanel* page);
  void ShowDevicePage(int deviceIndex, int which);
  int MessageBoxCommon(int iconId, bool yesNo, const std::wstring& text);
  uint64_t DeviceFreeBytes(const EXTERNAL_STORAGE_INFO_LISTITEM& item) const;
  bool wsa_started_ = false;
  bool http_started_ = false;
};

// The application's main-form pointer.
extern TMainForm* MainForm;

// The program entry's work, separated so tests can run the single-instance
// check: true when another instance was found (and raised).
bool RaiseRunningInstance();
int RunBackupBrelt();
