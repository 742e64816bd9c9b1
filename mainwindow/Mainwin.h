// TMainForm: the main window and the shared state object of the application.
// One instance lives from the program entry to the end of the process; the
// engine reaches it through Engine_Host, the dialogs through Window_Host, the
// cloud run and the phone link through MainForm. It owns the device, plan,
// schedule, phone and account lists, the run flags (kept in the engine's run
// state, so the engine reads the same bytes), the language table, the
// real-time change queue and every timer.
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
struct UI_SCHEDULE_PANEL_LISTITEM;
struct UI_PLAN_PANEL_LISTITEM;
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

// The run-time controls of one schedule item (and, with the same fields, of
// one plan item). Item i of Schedule_Items_List shows Scheduled_Plans_List[i];
// a plan item's panel hint is its plan's index in Backup_Plans_List. The
// item also keeps the id and root of the plan it was built for, so that a
// button never acts on another plan after the lists have been rebuilt.
struct UI_SCHEDULE_PANEL_LISTITEM {
  TPanel* Panel = nullptr;
  TLabel* Title_Label = nullptr;
  TLabel* BK_Label = nullptr;
  TImage* Image = nullptr;
  TLabel* Frequency_Label = nullptr;
  TLabel* SourcePath_Title_Label = nullptr;
  TLabel* SourcePath_Label = nullptr;
  TLabel* TargetDrive_Title_Label = nullptr;
  TLabel* TargetDrive_Label = nullptr;
  TLabel* Separate_Label = nullptr;
  TShape* Btn1_BK_Shape = nullptr;  // start
  TLabel* Btn1_Label = nullptr;
  TShape* Btn2_BK_Shape = nullptr;  // run report
  TLabel* Btn2_Label = nullptr;
  TShape* Btn3_BK_Shape = nullptr;  // delete (plan items only)
  TLabel* Btn3_Label = nullptr;
  TShape* Btn4_BK_Shape = nullptr;  // modify (plan items only)
  TLabel* Btn4_Label = nullptr;
  std::wstring PlanId;
  std::wstring DeviceRoot;
};
struct UI_PLAN_PANEL_LISTITEM : UI_SCHEDULE_PANEL_LISTITEM {};

// One phone of the found-phone list on the phone search page: its controls
// (owned by its panel, freed with the item) and the texts it does not show.
struct UI_MOBILE_PHONE_LISTITEM {
  TPanel* Panel = nullptr;
  TShape* Shape = nullptr;
  TImage* Image = nullptr;
  TLabel* Name_Label = nullptr;
  TLabel* IP_Label = nullptr;
  TLabel* Btn_Label = nullptr;
  std::string SystemWord;
  std::string Id;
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
};
// The run report a plan's "View Records" opens ("Snapshot", "Realtime" or
// the plan id + "_RecordLog.html" on the plan's drive; its folder is made
// when missing); empty for phone and restore entries.
std::wstring PlanReportPath(const BACKUP_PLAN& plan);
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
  int FindDeviceIndexOfPlan(const BACKUP_PLAN& entry) override;
  void RebuildPlanList(int deviceIndex) override;
  std::vector<std::wstring> LocalDriveRoots() override;
  void RunCloudBackupPlan(const BACKUP_PLAN& entry, const std::vector<std::wstring>& lines) override;

 private:
  TMainForm* form_;
};

// The restore runner of the main window: the restore timer, the restore
// progress labels and the controls locked during a restore.
class clMainFormRestoreRunner : public clRestoreRunner {
 public:
  explicit clMainFormRestoreRunner(TMainForm* form);
  void EnableRestoreTimer(bool enable) override;
  void ShowRestoreProgress(bool show) override;
  void EnableRunControls(bool enable) override;
  void QueueFullRealTimePass() override;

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
  clMainFormEngineHost Engine_Host{this};
  // The plan runs' state (one copy: Plan_Runner): one run at a time, on the
  // main thread; the runner carries the run's sources, the device it
  // selected, a table rebuild held back while a run goes on, and the
  // snapshot's result. The members below of the same names read it.
  clMainFormPlanRunner Plan_Runner{this};
  BYTE& Idle_Flag = Run.Idle_Flag;
  BYTE& Pause_Flag = Run.Pause_Flag;
  BYTE& Stop_Flag = Run.Stop_Flag;
  BYTE& RealTime_Stop_Flag = Run.RealTime_Stop_Flag;
  BYTE& RealTime_Ready = Run.RealTime_Ready;
  BYTE& RealTime_Enabled = Run.RealTime_Enabled;
  BYTE& Schedule_Enabled = Run.Schedule_Enabled;
  BYTE& Pack_Backups = Run.Pack_Backups;
  BYTE& Hide_Store_Folders = Run.Hide_Store_Folders;
  const BYTE*& Pack_Key = Run.Pack_Key;
  PACK_PROGRESS*& Pack_Progress = Run.Pack_Progress;
  ULONGLONG& Run_Done_Bytes = Run.Run_Done_Bytes;
  ULONGLONG& Run_Total_Bytes = Run.Run_Total_Bytes;
  ULONGLONG& File_Done_Bytes = Run.File_Done_Bytes;
  std::vector<std::wstring>& Run_Copied_StringList = Run.Run_Copied_StringList;
  std::vector<std::wstring>& Run_Failed_StringList = Run.Run_Failed_StringList;
  std::wstring& Data_File_Suffix = Run.Data_File_Suffix;

  // Polled by a phone upload's copy thread.
  std::atomic<BYTE> Mobile_Pause_Flag{0};
  std::atomic<BYTE> Mobile_Stop_Flag{0};
  BYTE First_Activation = 1;

  // ---- Lists (created here, live until the process ends) ----
  std::vector<std::unique_ptr<UI_DEVICE_PANEL_LISTITEM>> Device_Panels_List;
  std::vector<std::unique_ptr<UI_SCHEDULE_PANEL_LISTITEM>> Schedule_Items_List;
  std::vector<std::unique_ptr<UI_PLAN_PANEL_LISTITEM>> Plan_Items_List;
  EXTERNAL_STORAGE_LIST External_Storage_List;
  EXTERNAL_STORAGE_LIST Scanned_Storage_List;
  SCHEDULE_TABLE Schedule_Table;
  BACKUP_PLAN_LIST& Backup_Plans_List = Schedule_Table.Backup_Plans_List;
  SCHEDULED_PLAN_LIST& Scheduled_Plans_List = Schedule_Table.Scheduled_Plans_List;
  std::vector<std::unique_ptr<UI_MOBILE_PHONE_LISTITEM>> Mobile_Items_List;
  CLOUD_ACCOUNT_LIST Cloud_Accounts_List;
  CLOUD_ACCOUNT_PANEL_LIST Cloud_Account_Panels_List;
  TStringList Lang_Text_StringList;
  TStringList RealTime_Change_StringList;  // first in, first out; duplicates kept
  std::vector<std::wstring>& Run_Source_StringList = Plan_Runner.Run_Source_StringList;
  RECORD_DEVICECODE Local_Drive_Roots;

  // ---- What the dialogs see of this window ----
  clMainFormWindowHost Window_Host{this};

  // ---- Language and appearance ----
  int Current_Lcid = LANG_ENGLISH_LCID;
  TColor Theme_Colors[THEME_COLOR_COUNT] = {};
  BYTE Font_Charset = DEFAULT_CHARSET;

  // ---- Selections and modes ----
  int& Selected_Device_Index = Plan_Runner.Selected_Device_Index;
  int Selected_Schedule_Index = -1;
  int Selected_Plan_Index = -1;
  int AddPlan_Mode = 0;

  // ---- Tick counters ----
  int RealTime_Tick_Count = 0;
  int Renew_Tick_Count = 0;
  int DeviceArrival_Tick_Count = 0;
  int Lan_Search_Tick_Count = 0;
  int Mobile_Charging_Tick_Count = 0;
  int Mobile_Backup_Tick_Count = 0;

  // ---- Shell notification ----
  ULONG Shell_Notify_Id = 0;
  BYTE Shell_Monitor_Wanted = 0;
  BYTE Shell_Monitor_Registered = 0;

  // ---- Restore page: drag-out and restore state (one copy: Restore_Runner) ----
  // The drop test of the shell change handler calls Restore_Runner.DropSeen
  // (target folder, dropped placeholder); Restore_Timer runs its steps.
  clMainFormRestoreRunner Restore_Runner{this};
  DRAG_OUT_START DragOut_Start;
  BYTE& Drag_Out_Active = Restore_Runner.Drag_Out_Active;
  BYTE& DragOut_Mouse_Down = DragOut_Start.DragOut_Mouse_Down;
  std::wstring& Restore_Source_Path = Restore_Runner.Restore_Source_Path;
  std::wstring& DragOut_Temp_Folder = DragOut_Start.DragOut_Temp_Folder;
  std::wstring& Restore_Target_Path = Restore_Runner.Restore_Target_Path;
  std::wstring& DragOut_Dropped_Path = Restore_Runner.DragOut_Dropped_Path;
  int& Restore_Timer_Ticks = Restore_Runner.Restore_Timer_Ticks;

  // ---- Run progress display ----
  int Progress_Bar_Width = 0;
  DWORD Progress_Seconds = 0;
  DWORD Progress_Last_Tick = 0;
  DWORD Progress_Now_Tick = 0;

  // ---- Phone link ----
  clFindHostInLAN* Lan_Listener = nullptr;
  clFindHostInLAN* Lan_Searcher = nullptr;
  clSelectServer* Lan_Server = nullptr;
  clSelectClient* Lan_Client = nullptr;
  BYTE Lan_Discovery_Option = 0;
  DWORD Lan_Adapter_Filter = 0;
  int Pairing_Code[4] = {0, 0, 0, 0};
  // The id of the phone the pair face shows: recorded as paired by this PC
  // when that phone, at that address, agrees.
  std::string Pairing_Phone_Id;
  BYTE Mobile_StartOnCharge = 0;
  BYTE Mobile_StartOnConnect = 0;
  BYTE Mobile_StartOnCharge_Edit = 0;
  BYTE Mobile_StartOnConnect_Edit = 0;
  std::wstring Mobile_Backup_Target;
  std::atomic<int32_t> Mobile_Transfer_State{0};  // written by the phone link's threads

  // ---- Phone backup run (Mainwinphonerun.cpp) ----
  // The transfer's byte counters, written by the upload's threads.
  std::atomic<uint64_t> Mobile_Done_Bytes{0};
  std::atomic<uint64_t> Mobile_Total_Bytes{0};
  // The remaining-time clock: seconds counted, tick of the last counted second.
  DWORD Mobile_Elapsed_Seconds = 1;
  DWORD Mobile_Last_Tick = 0;
  // When the run began to wait for the phone's upload.
  DWORD Mobile_Wait_Start_Tick = 0;
  int Mobile_Run_Index = -1;
  // The running phone plan's own copy (the table may be rebuilt during the
  // run); null while no phone run is in progress.
  std::unique_ptr<BACKUP_PLAN> Mobile_Run_Plan;
  // Network_Progress_Timer's step: progress, remaining time, and the run's
  // end once the upload has ended, or the phone never uploaded and the user
  // cancelled or the wait ran out.
  void UpdateNetworkProgress();
  void UpdatePhoneRemainingTime();
  void Network_Progress_TimerTimer(TObject* Sender);
  // The file being received, shown on the run panel (main thread).
  void ShowUploadPath(const std::wstring& relativePath);
  bool IsPhoneRunWaitOver(int32_t state);
  void EndPhonePlanRun();

  // ---- Cloud-source run (one copy: Cloud_Run) ----
  clCloudSourceRun Cloud_Run{Engine_Host, Cloud_Accounts_List, &Mobile_Stop_Flag};
  std::wstring& Cloud_Source_Service = Cloud_Run.Cloud_Source_Service;
  std::wstring& Cloud_Source_Email = Cloud_Run.Cloud_Source_Email;
  std::wstring& Cloud_Source_AccountId = Cloud_Run.Cloud_Source_AccountId;
  std::wstring& Cloud_Source_TokenPath = Cloud_Run.Cloud_Source_TokenPath;
  std::deque<std::wstring>& Cloud_Folder_Queue = Cloud_Run.Cloud_Folder_Queue;
  std::vector<std::wstring>& Cloud_File_List = Cloud_Run.Cloud_File_List;
  void RunCloudBackupPlan(const BACKUP_PLAN& plan, const std::vector<std::wstring>& sources);

  // ---- Disk information page (Mainwindiskinfo.cpp) ----
  // The view whose identity text and SMART table the hidden panel shows.
  clFunDisk* DiskInfo_Current_Disk = nullptr;
  TLabel* DI_DriveLetterStr_Label = nullptr;
  TLabel* DI_DiskInfo_Title_Mark_BK_Label = nullptr;
  TLabel* DI_DiskInfo_Title_Label = nullptr;
  TLabel* DI_DiskInfo_Name_Label = nullptr;
  TLabel* DI_DiskInfo_SerialNumber_Label = nullptr;
  TLabel* DI_Interface_Title_Mark_BK_Label = nullptr;
  TLabel* DI_Interface_Title_Label = nullptr;
  TLabel* DI_Interface_BusType_Label = nullptr;
  TLabel* DI_Interface_ExternalInterface_Label = nullptr;
  TLabel* DI_Health_Title_Mark_BK_Label = nullptr;
  TLabel* DI_Health_Title_Label = nullptr;
  TLabel* DI_Health_Label = nullptr;
  TLabel* DI_Temperature_Title_Mark_BK_Label = nullptr;
  TLabel* DI_Temperature_Title_Label = nullptr;
  TLabel* DI_Temperature_Label = nullptr;
  TPanel* DriveLifePanel = nullptr;  // hidden: the table of disks
  TListView* DiskInfo_ListView = nullptr;
  TMemo* DiskInfo_Memo = nullptr;
  TListView* Smart_ListView = nullptr;
  void BuildDiskInfoPage();
  void FillDiskInfoPage(const EXTERNAL_STORAGE_INFO_LISTITEM& item);
  // Callbacks of the disk layer (installed by InstallDiskInfoHooks).
  void AddDiskInfoRow(clFunDisk* view);
  void RemoveDiskInfoRow(clFunDisk* view);
  void RefreshDiskInfoRows();
  // DiskInfo_Timer's step; 0: the disk layer's tick follows.
  int DiskInfoTimerStep();
  void RefreshDiskInfoPage();
  int PreDispatchMessage(UINT message, WPARAM wParam, LPARAM lParam);
  clFunDisk* GetSelectedDisk();
  TListItem* FindDiskInfoRow(clFunDisk* view);
  void UpdateDiskInfoRow(clFunDisk* view);
  void ShowDiskIdentity(clFunDisk* view);
  void FillSmartList(clFunDisk* view);
  void AddSmartRow(clSmart* reader, const SMART_ATTRIBUTE& entry);
  TListItem* FindSmartRow(uint8_t id);
  void UpdateSmartRow(clSmart* reader, const SMART_ATTRIBUTE& entry);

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
  TPanel*& Device_00_Panel = Device_00.Panel;
  TLabel*& Device_00_BK_Label = Device_00.BK_Label;
  TLabel*& Device_00_Info_BK_Label = Device_00.Info_BK_Label;
  TLabel*& Device_00_Action1_BK_Label = Device_00.Action1_BK_Label;
  TLabel*& Device_00_Action2_BK_Label = Device_00.Action2_BK_Label;
  TImage*& Device_00_Info_Image = Device_00.Info_Image;
  TLabel*& Device_00_Info_Name_Label = Device_00.Info_Name_Label;
  TLabel*& Device_00_Info_Capacity_Label = Device_00.Info_Capacity_Label;
  TLabel*& Device_00_Info_PartitionsStr_Label = Device_00.Info_PartitionsStr_Label;
  TLabel*& Device_00_Info_Capacity_Progress_BK_Label = Device_00.Info_Capacity_Progress_BK_Label;
  TLabel*& Device_00_Info_Capacity_Progress_Bar_Label = Device_00.Info_Capacity_Progress_Bar_Label;
  TLabel*& Device_00_Info_FreeSpace_Label = Device_00.Info_FreeSpace_Label;
  TImage*& Device_00_Action1_Image = Device_00.Action1_Image;
  TLabel*& Device_00_Action1_Name_Label = Device_00.Action1_Name_Label;
  TImage*& Device_00_Action2_Image = Device_00.Action2_Image;
  TLabel*& Device_00_Action2_Name_Label = Device_00.Action2_Name_Label;
  TLabel*& Device_00_Info_Btn_Label = Device_00.Info_Btn_Label;
  TLabel*& Device_00_Action1_Btn_Label = Device_00.Action1_Btn_Label;
  TLabel*& Device_00_Action2_Btn_Label = Device_00.Action2_Btn_Label;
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

  // Page texts set by ApplyLanguageTexts; each page's builder makes them, and
  // a control a builder has not made is skipped.
  TLabel* Schedule_Title_Label = nullptr;
  TPanel* Processing_Event_Panel = nullptr;
  TLabel* Processing_Event_SourcePath_Title_Label = nullptr;
  TLabel* Processing_Event_TargetDrive_Title_Label = nullptr;
  TLabel* Processing_Event_Btn1_Label = nullptr;
  TLabel* Processing_Event_Btn2_Label = nullptr;
  TLabel* BackupPlans_Title_Label = nullptr;
  TLabel* Restore_Title_Label = nullptr;
  TLabel* Restore_Btn_Label = nullptr;
  TEdit* TraceBack_Backedup_FilePath_Edit = nullptr;
  TLabel* Mobile_Func_Backup_Btn_Label = nullptr;
  TLabel* Mobile_Func_Settings_Btn_Label = nullptr;
  TLabel* Mobile_Func_Unpair_Btn_Label = nullptr;
  TLabel* Mobile_Func_ViewMobileFiles_Btn_Label = nullptr;
  TLabel* Mobile_Func_BrowseRecvData_Btn_Label = nullptr;
  TLabel* Mobile_Settings_Target_Title_Label = nullptr;
  TLabel* Mobile_Set_StartBackup_Charge_Label = nullptr;
  TLabel* Mobile_Set_StartBackup_Connect_Label = nullptr;
  TLabel* Mobile_Settings_OK_Btn_Label = nullptr;
  TLabel* Mobile_Settings_Cancel_Btn_Label = nullptr;
  TLabel* Search_Mobile_Label = nullptr;
  TLabel* Search_Mobile_Refresh_Btn_Label = nullptr;
  TLabel* Pair_Mobile_Pair_Btn_Label = nullptr;
  TLabel* Pair_Mobile_Cancel_Btn_Label = nullptr;
  TLabel* Pair_Info_Comparison_Title_Label = nullptr;
  TLabel* Pair_Info_MakeSure_Des_Label = nullptr;
  TLabel* Pair_Info_AfterConfirm_Des_Label = nullptr;

  // Restore page (built by BuildRestorePage; the title, button label and path
  // edit are declared with the page texts above).
  TPanel* Restore_SelectPC_Panel = nullptr;
  TImage* Restore_Title_Image = nullptr;
  TShape* Restore_Btn_BK_Shape = nullptr;
  TComboBox* TraceBack_Computer_ComboBox = nullptr;
  TPanel* Timestamp_Panel = nullptr;
  TLabel* Restore_Progress_BK_Label = nullptr;
  TLabel* Restore_Progress_Bar_Label = nullptr;
  TLabel* Restore_PercentValue_Label = nullptr;
  TPanel* Restore_Panel = nullptr;
  TLabel* TraceBack_Backedup_BK_Label = nullptr;
  TLabel* TraceBack_Backedup_FilePath_BK_Label = nullptr;
  TListView* TraceBack_Backedup_Src_DriveLetter_ListView = nullptr;
  TListView* TraceBack_Backedup_Src_Files_ListView = nullptr;

  // ---- Restore page ----
  void BuildRestorePage();
  void BuildRestoreHeader();
  void BuildRestoreTimestampPanel();
  void BuildRestoreBrowser();
  // Shows the drives of device deviceIndex of External_Storage_List on the page.
  void FillRestoreVersions(int deviceIndex);
  void FillRestoreVersions(const EXTERNAL_STORAGE_INFO_LISTITEM& item);
  void ShowRestoreDriveRoot(const std::wstring& root);
  void ShowBackupFolder(const std::wstring& folder, const std::wstring& root, bool withUnchanged);
  void Restore_Btn_LabelClick(TObject* Sender);
  void TraceBack_Computer_ComboBoxChange(TObject* Sender);
  void TraceBack_Backedup_Src_DriveLetter_ListViewClick(TObject* Sender);
  void TraceBack_Backedup_Src_Files_ListViewDblClick(TObject* Sender);
  void TraceBack_Backedup_Src_Files_ListViewMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X,
                                                      int Y);
  void TraceBack_Backedup_Src_Files_ListViewMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X,
                                                    int Y);
  void TraceBack_Backedup_Src_Files_ListViewMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void Product_Logo_ImageClick(TObject* Sender);
  void Device_00_Info_Expand_ImageClick(TObject* Sender);
  void Processing_Event_ImageClick(TObject* Sender);
  // A drag-out's drop was seen: the restore runs at the third timer tick.
  void StartRestoreTimer();
  void RestoreTimerStep();
  // Locks (false) or frees the controls that could start other work.
  void EnableRunControls(bool enable);

  // Image lists, tray icon and its menu.
  TImageList* SystemIcon_ImageList = nullptr;
  TImageList* TraceBack_CheckBox_ImageList = nullptr;
  TImageList* TraceBack_FileIcon_ImageList = nullptr;
  TTrayIcon* TrayIcon = nullptr;
  TImageList* TrayIcon_Imglist = nullptr;
  TPopupMenu* TrayIcon_PopupMenu = nullptr;
  TMenuItem* Tray_Exit_MenuItem = nullptr;

  // Timers.
  TTimer* Schedule_Timer = nullptr;
  TTimer* RealTimeBackup_Timer = nullptr;
  TTimer* WinMsg_DeviceArrival_Timer = nullptr;
  TTimer* Renew_RealTimeMonitor_Timer = nullptr;
  TTimer* Restore_Timer = nullptr;
  TTimer* DiskInfo_Timer = nullptr;
  TTimer* Lan_Heartbeat_Timer = nullptr;
  TTimer* Lan_Search_Mobile_Timer = nullptr;
  TTimer* Lan_Search_Mobile_Interval_Timer = nullptr;
  TTimer* Lan_Searched_Mobile_UpdateUI_Timer = nullptr;
  TTimer* Lan_Paired_Mobile_UpdateUI_Timer = nullptr;
  TTimer* Lan_Cancel_PairMobile_Timer = nullptr;
  TTimer* Lan_Get_MobileCharging_Timer = nullptr;
  TTimer* Network_Progress_Timer = nullptr;
  TTimer* Lan_Start_Mobile_Backup_Timer = nullptr;
  // Every timer in the order of the frame's timer table.
  std::vector<TTimer*> AllTimers() const;

  // ---- Plan runs (their state: Plan_Runner) ----
  REALTIME_PASS_OUTCOME Last_RealTime_Pass;  // of the latest real-time pass
  // A table rebuild asked for while a run holds the table; done once idle.
  const BYTE& Schedule_Rebuild_Pending = Plan_Runner.RebuildPending();
  // Set while a session end waits for a run to stop.
  BYTE End_Session_Blocked = 0;
  BYTE End_Session_Halted_RealTime = 0;
  // The start buttons of the plans page (index into Backup_Plans_List) and
  // the schedule page (index into Scheduled_Plans_List).
  void StartPlanNow(int planIndexInBackup_Plans_List);
  void StartScheduledPlanNow(int scheduleIndex);
  // Schedule_Timer step.
  void RunDuePlans();
  void RunBackupPlan(int index, BACKUP_PLAN* entry);
  void RunRealTimePlan(int index, BACKUP_PLAN* entry, const std::wstring& change);
  // RealTimeBackup_Timer and Renew_RealTimeMonitor_Timer steps.
  void ProcessRealTimeQueue();
  void RenewRealTimeMonitorStep();
  bool IsRunInProgress() const { return !Idle_Flag; }
  // The run panel (frame labels and the schedule page's "Processing now").
  void ShowRunProgress(int index, const BACKUP_PLAN& entry);
  void HideRunProgress(int index, const BACKUP_PLAN& entry, bool showItem);
  void SetDeviceControlsEnabled(bool enabled);
  void UpdateRunProgress();
  void UpdateRemainingTime();
  // The schedule page's share of a run (item i shows Scheduled_Plans_List[i]).
  void ArrangeScheduleItems();
  void SetScheduleItemVisible(int index, bool visible);
  void SetScheduleStartButtonsEnabled(bool enabled);
  // Index in External_Storage_List of the device holding the plan's record, or -1.
  int FindDeviceIndexOfPlan(const BACKUP_PLAN& entry);
  // Starts of the scheduler that belong to the restore page and the phone
  // link, and the drag-out's drop place. A restore request runs whole in
  // RunRestoreRequest (Mainwinrestore.cpp): kind 1 restore from the
  // request's own item path, then only its own record is removed.
  void RunRestoreRequest(int index, BACKUP_PLAN* entry);
  void StartPhonePlanRun(int index, BACKUP_PLAN* entry);
  bool IsDragOutActive() const;
  void OnDragOutDropSeen(const std::wstring& targetFolder, const std::wstring& droppedPath);
  // Around a modal box shown by an idle handler: keeps runs from starting
  // while the box is up; restores the flag as it was (never sets it during a run).
  BYTE HoldIdleForModal();
  void RestoreIdleAfterModal(BYTE saved);
  // Controls of the "Processing now" panel, made by the schedule page's
  // builder; a control not made yet is skipped.
  TImage* Processing_Event_Image = nullptr;
  TLabel* Processing_Event_Title_Label = nullptr;
  TLabel* Processing_Event_SourcePath_Label = nullptr;
  TLabel* Processing_Event_Frequency_Label = nullptr;
  TLabel* Processing_Event_TargetDrive_Label = nullptr;
  TLabel* Processing_Event_Progress_BK_Label = nullptr;
  TLabel* Processing_Event_Progress_Bar_Label = nullptr;
  TLabel* Processing_Event_PercentValue_Label = nullptr;
  TLabel* Processing_Event_PercentSymbol_Label = nullptr;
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
  void Restore_TimerTimer(TObject* Sender);
  void DiskInfo_TimerTimer(TObject* Sender);
  void StartDeviceArrivalTimer();
  void DeviceArrivalStep();
  void RefreshAll();
  // A device left while a run (or a modal box) held Idle_Flag: the lists are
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
  // Schedule page (the run panel's progress controls are declared with the
  // plan runs).
  TPanel* Schedule_Title_Panel = nullptr;
  TImage* Schedule_Title_Image = nullptr;
  TScrollBox* Schedule_Events_ScrollBox = nullptr;
  TLabel* Processing_Event_BK_Label = nullptr;
  TLabel* Processing_Event_Info_Separate_Label = nullptr;
  TShape* Processing_Event_Btn1_BK_Shape = nullptr;
  TShape* Processing_Event_Btn2_BK_Shape = nullptr;
  void BuildSchedulePage();
  void BuildScheduleTitle();
  void BuildProcessingPanel();
  UI_SCHEDULE_PANEL_LISTITEM* BuildScheduleItem();
  void FreeScheduleItems();
  std::wstring FormatPlanFrequencyText(const BACKUP_PLAN& plan) const;
  std::wstring FormatPlanSourceText(const BACKUP_PLAN& plan) const;
  std::wstring FormatPlanTitleText(const BACKUP_PLAN& plan) const;
  void Processing_Event_Btn1_LabelClick(TObject* Sender);
  void Processing_Event_Btn2_LabelClick(TObject* Sender);
  void ScheduleItem_Start_Btn_LabelClick(TObject* Sender);
  void ScheduleItem_Log_Btn_LabelClick(TObject* Sender);
  // Backup plans page.
  TPanel* BackupPlans_Title_Panel = nullptr;
  TImage* BackupPlans_Title_Image = nullptr;
  TImage* BackupPlans_Add_Btn_Image = nullptr;
  TScrollBox* BackupPlans_ScrollBox = nullptr;
  TLabel* BackupPlans_ScrollBase_Label = nullptr;
  void BuildPlansHeader();
  UI_PLAN_PANEL_LISTITEM* BuildPlanItem();
  void FreePlanItems();
  void BackupPlans_Add_Btn_ImageClick(TObject* Sender);
  void PlanItem_Start_Btn_LabelClick(TObject* Sender);
  void PlanItem_Log_Btn_LabelClick(TObject* Sender);
  void PlanItem_Delete_Btn_LabelClick(TObject* Sender);
  void PlanItem_Modify_Btn_LabelClick(TObject* Sender);
  // The plan wizard: sets AddPlan_Mode to mode (1 add, 2 edit the plan at
  // planIndex of Scheduled_Plans_List, which becomes Selected_Schedule_Index,
  // 3 edit the plan at planIndex of Backup_Plans_List, which becomes
  // Selected_Plan_Index; an edit also selects the plan's device),
  // shows it modally and frees it. Returns its real-time choice, read after
  // it closed whether or not the user confirmed.
  bool OpenPlanWizard(int mode, int planIndex);
  // Shared by schedule and plan items.
  void MakePlanItemControls(UI_SCHEDULE_PANEL_LISTITEM* item, TScrollBox* box, int top, bool planItem);
  void FillPlanItemTexts(UI_SCHEDULE_PANEL_LISTITEM* item, const BACKUP_PLAN& plan, bool planItem);
  // Opens the plan's run report, or says there is none.
  void OpenPlanReport(const BACKUP_PLAN* plan);
  void FillScheduleList();
  BACKUP_PLAN* ScheduleEntryOfButton(TObject* sender, int* index);
  void FillPlanList(int deviceIndex);
  int PlanIndexOfButton(TObject* sender, std::wstring* planId, std::wstring* root);
  void AfterPlanWizard(bool realtimeChoice);
  // Counts the schedule table's rebuilds: a list filler that pumped messages
  // starts again when the table was rebuilt meanwhile.
  unsigned Schedule_Table_Generation = 0;
  // The schedule and plan lists pump messages while they fill; a rebuild
  // asked for meanwhile runs when the one under way has ended, and clicks on
  // items are ignored until then.
  BYTE Schedule_List_Building = 0;
  BYTE Schedule_List_Rebuild_Wanted = 0;
  BYTE Plan_List_Building = 0;
  BYTE Plan_List_Rebuild_Wanted = 0;
  int Plan_List_Wanted_Device = -1;

  // ---- Message boxes (modal, topmost; on the main thread) ----
  void ShowInfoMessage(bool success, const std::wstring& text);
  void ShowAlertMessage(const std::wstring& text);
  int AskYesNo(const std::wstring& text);

  // ---- Language ----
  std::wstring LangText(int id) const;

  // ---- Services of neighbouring subsystems (each does the least its own
  // subsystem's callers need until that subsystem is built) ----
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
  void RefreshKnownDevice(EXTERNAL_STORAGE_INFO_LISTITEM* known, const EXTERNAL_STORAGE_INFO_LISTITEM& scan);
  void LoadMobileSettings();
  // Now, or once the run in progress has ended (Plan_Runner decides).
  void RebuildScheduleTable();
  // Reads the table from the files of the listed devices at once.
  void ReadScheduleTable();
  void RebuildScheduleList();
  void ApplyScheduleItemTexts();
  void ApplyPlanItemTexts();
  void FillDiskInfoPage(int deviceIndex);
  void FillPhoneStatus(int deviceIndex);
  void RebuildPlanList(int deviceIndex);
  void Search_Mobile_Refresh_Btn_LabelClick(TObject* Sender);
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
  clMainFormPhoneLinkHost* Phone_Link_Host = nullptr;  // owned; lives while the link runs
  // Runs the options dialog; false when it was not confirmed.
  bool RunOptionsDialog(bool* startWithWindows);

  // ---- Phone search and pairing page, phone page (Mainwinphonesearch.cpp,
  // Mainwinphonepair.cpp, Mainwinphonepages.cpp, Mainwinphonesettings.cpp) ----
  TPanel* Search_Mobile_Panel = nullptr;
  TImage* Search_Mobile_Image = nullptr;
  TLabel* List_Mobiles_Separate_Label = nullptr;
  TScrollBox* List_Mobiles_ScrollBox = nullptr;
  TLabel* List_Mobiles_ScrollBase_Label = nullptr;
  TLabel* Search_Mobile_Btn_Separate_Label = nullptr;
  TShape* Search_Mobile_Refresh_Btn_BK_Shape = nullptr;
  // The found-phone item template (hidden); the items copy its look.
  UI_MOBILE_PHONE_LISTITEM MobilePhone_00;
  TPanel* Pair_Mobile_Panel = nullptr;
  TImage* Pair_Mobile_Image = nullptr;
  TLabel* Pair_Mobile_Name_Label = nullptr;
  TLabel* Pair_Mobile_IP_Label = nullptr;  // its hint: the dotted address being paired
  TLabel* Pair_Info_Separate_Label = nullptr;
  TLabel* Pair_Mobile_Btn_Separate_Label = nullptr;
  TShape* Pair_Mobile_Cancel_Btn_BK_Shape = nullptr;
  TPanel* Pair_Info_Panel = nullptr;
  TImage* Pair_Info_PairingCode_1_Image = nullptr;
  TImage* Pair_Info_PairingCode_2_Image = nullptr;
  TImage* Pair_Info_PairingCode_3_Image = nullptr;
  TImage* Pair_Info_PairingCode_4_Image = nullptr;
  void BuildPhoneSearchPage();
  void BuildPhoneSearchHeader();
  void BuildPhoneItemTemplate();
  void BuildPairDialog();
  void BuildPairCodePanel();
  UI_MOBILE_PHONE_LISTITEM* AddFoundPhoneItem();
  void FreeFoundPhoneItems();
  void RefreshFoundPhoneList();
  void ShowPairCodeDigit(int digit, TImage* picture);
  void SelectPhoneForPairing(TObject* clicked);
  void Pair_Mobile_Cancel_Btn_LabelClick(TObject* Sender);
  void Add_Mobile_Btn_LabelClick(TObject* Sender);
  void Lan_Search_Mobile_Interval_TimerTimer(TObject* Sender);
  void Lan_Searched_Mobile_UpdateUI_TimerTimer(TObject* Sender);
  void Lan_Search_Mobile_TimerTimer(TObject* Sender);
  void Lan_Cancel_PairMobile_TimerTimer(TObject* Sender);
  // Reports of the link's threads, handled on the main thread: the found
  // list changed; a phone answered a pair request (only the phone being
  // paired, while the pair face is open, is heard).
  void OnFoundPhonesChanged();
  void OnPairingAnswer(ULONG peerAddress, bool accepted);
  // The address (network order) the pair face shows; INADDR_NONE when none.
  ULONG PairingAddress() const;
  // The device merge at the end of a search or heartbeat.
  void MergeSearchedDevices();
  // The found list is rebuilt after the one under way when asked for while
  // it fills (filling pumps messages).
  BYTE Found_List_Building = 0;
  BYTE Found_List_Rebuild_Wanted = 0;

  TImage* Phone_Status_Image = nullptr;
  TLabel* Phone_Status_Info_Name_Label = nullptr;
  TLabel* Phone_Status_Info_ConnectionStatus_Label = nullptr;
  TLabel* Phone_Status_Info_Capacity_Progress_BK_Label = nullptr;
  TLabel* Phone_Status_Info_Capacity_Progress_Bar_Label = nullptr;
  TLabel* Phone_Status_Info_Capacity_Label = nullptr;
  TLabel* Phone_Status_Info_FreeSpace_Label = nullptr;
  TLabel* Phone_Status_Separate_Label = nullptr;
  TImage* Mobile_Func_Backup_Btn_Image = nullptr;
  TImage* Mobile_Func_Settings_Btn_Image = nullptr;
  TImage* Mobile_Func_Unpair_Btn_Image = nullptr;
  TImage* Mobile_Func_ViewMobileFiles_Btn_Image = nullptr;
  TImage* Mobile_Func_BrowseRecvData_Btn_Image = nullptr;
  TPanel* Mobile_Func_Settings_Panel = nullptr;
  TImage* Mobile_Settings_Image = nullptr;
  TComboBox* Mobile_Settings_BackupTarget_ComboBox = nullptr;
  TImage* Mobile_Set_StartBackup_Charge_CheckBox_Image = nullptr;
  TImage* Mobile_Set_StartBackup_Connect_CheckBox_Image = nullptr;
  TLabel* Mobile_Settings_Separate_Label = nullptr;
  TShape* Mobile_Settings_OK_Btn_BK_Shape = nullptr;
  TShape* Mobile_Settings_Cancel_Btn_BK_Shape = nullptr;
  void BuildPhonePage();
  void BuildPhoneSettingsPanel();
  // The selected device when it is a phone, else null.
  const EXTERNAL_STORAGE_INFO_LISTITEM* SelectedPhone() const;
  void ShowMobileCheckBoxes(BYTE onCharge, BYTE onConnect);
  void Mobile_Func_Backup_Btn_ImageClick(TObject* Sender);
  void Mobile_Func_Settings_Btn_ImageClick(TObject* Sender);
  void Mobile_Func_Unpair_Btn_ImageClick(TObject* Sender);
  void Mobile_Func_ViewMobileFiles_Btn_ImageClick(TObject* Sender);
  void Mobile_Func_BrowseRecvData_Btn_ImageClick(TObject* Sender);
  // The phones this PC paired, handed to the found-host list.
  void LoadPairedPhones();
  void Mobile_Set_StartBackup_Charge_CheckBox_ImageClick(TObject* Sender);
  void Mobile_Set_StartBackup_Connect_CheckBox_ImageClick(TObject* Sender);
  void Mobile_Settings_OK_Btn_LabelClick(TObject* Sender);
  void Mobile_Settings_Cancel_Btn_LabelClick(TObject* Sender);

 private:
  void MakeComponents();
  void BindHandlers();
  void CreateLists();
  void ApplyDeviceTexts();
  void ApplyPageTexts();
  void ColourNavigation(TLabel* selected, bool schedulePanelSelected);
  void ShowOnlyPage(TPanel* page);
  void ShowDevicePage(int deviceIndex, int which);
  void SendEndKeyToRestorePath();
  int MessageBoxCommon(int iconId, bool yesNo, const std::wstring& text);
  uint64_t DeviceFreeBytes(const EXTERNAL_STORAGE_INFO_LISTITEM& item) const;
  bool wsa_started_ = false;
  bool http_started_ = false;
};

// Restore page lists: the computer folders of a store folder (this
// computer's selected when present), the entries of a folder below a
// "BackupData" root (version folders newest first at the root, incomplete
// ones marked), and the unchanged files a version records for the folder.
void FillComputerFolderList(TComboBox* combo, const std::wstring& storeFolder);
// Both answer false when the rows stopped at what a page can show.
bool FillBackupFileList(TListView* list, const std::wstring& folder, const std::wstring& root);
bool OpenVersionSubfolder(TListView* list, const std::wstring& folder, const std::wstring& root);
// The entry name of a file-list row (a marked row's caption carries the mark).
std::wstring BackupFileRowName(const TListItem* row);
extern const wchar_t kIncompleteVersionMark[];

// The application's main-form pointer.
extern TMainForm* MainForm;

// Lets the disk layer make attached-disk views and the main window's rows for them.
void InstallDiskInfoHooks();

// The program entry's work, separated so tests can run the single-instance
// check: true when another instance was found (and raised).
bool RaiseRunningInstance();
int RunBackupBrelt();
