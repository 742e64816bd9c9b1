// TAddBackupPlan_Form: the modal three-step plan wizard (what to back up,
// to which volume, how often) that creates or edits one plan and writes its
// five-line record into the target drive's plan file. Laid out in code once,
// by the constructor; the window that opens it (TMainForm::OpenPlanWizard)
// hands it a clWindowHost for everything it reads of that window, and reads
// Frequency_Realtime_Flag after it has closed.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "classlib/Vcl.h"
#include "classlib/Vclcontrols.h"

class clWindowHost;

// Design pictures of the wizard's form (resource type "BINRES").
const int WIZARD_PICTURE_TITLE = 29020;  // white plus on a blue disc, 31 x 31
const int WIZARD_PICTURE_ARROW = 29021;  // light-blue double chevron, 21 x 21
const int WIZARD_PICTURE_CLOSE = 29002;
const int WIZARD_PICTURE_MINIMIZE = 29003;
const int WIZARD_PICTURE_DRIVE = 22002;  // grey external drive, 61 x 61
const int WIZARD_PICTURE_TICKED = 24004;
const int WIZARD_PICTURE_EMPTY = 24005;
const int WIZARD_PICTURE_DROPBOX = 24043;
const int WIZARD_PICTURE_GOOGLE_DRIVE = 24044;

// The controls of one volume item made at run time after Volume_00_Panel.
// The panel is owned by DiskVolumes_ScrollBox, the rest by the panel.
struct UI_VOLUME_PANEL_LISTITEM {
  TPanel* Panel = nullptr;
  TLabel* BK_Label = nullptr;
  TImage* Info_Image = nullptr;
  TLabel* Info_Name_Label = nullptr;
  TLabel* Info_Capacity_Label = nullptr;
  TLabel* Info_Capacity_Progress_BK_Label = nullptr;
  TLabel* Info_Capacity_Progress_Bar_Label = nullptr;
  TLabel* Info_FreeSpace_Label = nullptr;
  TLabel* Disk_Name_Label = nullptr;
  TLabel* RootPath_Label = nullptr;
  TLabel* Capacity_Label = nullptr;
  TLabel* FreeSpace_Label = nullptr;
  TLabel* EstimateRemainSpace_Title_Label = nullptr;
  TLabel* EstimateRemainSpace_Label = nullptr;
  TLabel* Btn_Label = nullptr;
};

// One entry of a cloud folder listing (folders only are kept).
struct LISTITEM_CLOUD_FILE_INFO {
  bool IsFolder = false;
  std::wstring Name;
};

// A signed-in cloud account as the source page lists it.
struct WIZARD_CLOUD_ACCOUNT {
  std::wstring Service;  // "Dropbox" or "Google Drive"
  std::wstring Email;
  std::wstring AccountId;
};

// The host's cloud accounts, in order.
std::vector<WIZARD_CLOUD_ACCOUNT> GetWizardCloudAccounts(clWindowHost& host);
// Lists the folders of one cloud folder ("" the account's root, else "/" and
// the components) of an account, pumping messages while it waits. 0 or a
// Windows error.
DWORD ListCloudFolderForWizard(const std::wstring& service, const std::wstring& accountId, const std::wstring& folder,
                               std::vector<LISTITEM_CLOUD_FILE_INFO>* items);

// The eight choices of the "Basic" page and the six frequencies, in record order.
enum WIZARD_BASIC_ENTRY {
  BASIC_ALLDATA = 0,
  BASIC_USERDATA,
  BASIC_DOCUMENTS,
  BASIC_MUSIC,
  BASIC_PICTURES,
  BASIC_VIDEOS,
  BASIC_DOWNLOADS,
  BASIC_DESKTOP,
  BASIC_ENTRY_COUNT
};
enum WIZARD_FREQUENCY {
  FREQ_REALTIME = 0,
  FREQ_EVERYHOUR,
  FREQ_EVERYDAY,
  FREQ_EVERYWEEK,
  FREQ_EVERYMONTH,
  FREQ_SNAPSHOT,
  FREQ_COUNT
};
// The seven value fields of the frequency page, in the order of the record's
// third line except the week day, which is a field too (shown by name).
enum WIZARD_VALUE_FIELD {
  FIELD_HOUR_MIN = 0,
  FIELD_DAY_HOUR,
  FIELD_DAY_MIN,
  FIELD_WEEK_DAY,
  FIELD_WEEK_HOUR,
  FIELD_WEEK_MIN,
  FIELD_MONTH_DAY,
  FIELD_COUNT
};

struct WIZARD_CHOICE_CONTROLS {
  TImage* Check_Image = nullptr;
  TLabel* Label = nullptr;
  TLabel* Des_Label = nullptr;
};

struct WIZARD_VALUE_CONTROLS {
  TLabel* Dec_Label = nullptr;
  TLabel* Edit_BK_Lower_Label = nullptr;
  TLabel* Edit_BK_Upper_Label = nullptr;
  TEdit* Edit = nullptr;
  TLabel* Inc_Label = nullptr;
};

class TAddBackupPlan_Form : public TForm {
 public:
  TAddBackupPlan_Form(TComponent* AOwner, clWindowHost& host);
  ~TAddBackupPlan_Form() override;

  // ---- State ----
  int AddPlan_Mode = 0;
  std::vector<std::unique_ptr<UI_VOLUME_PANEL_LISTITEM>> Volume_Panels_List;
  bool Volume_Template_Used = false;
  bool Basic_AllData_Flag = false;
  bool Basic_UserData_Flag = true;
  bool Basic_Documents_Flag = true;
  bool Basic_Music_Flag = true;
  bool Basic_Pictures_Flag = true;
  bool Basic_Videos_Flag = true;
  bool Basic_Downloads_Flag = true;
  bool Basic_Desktop_Flag = true;
  bool Frequency_Realtime_Flag = false;
  bool Frequency_EveryHour_Flag = false;
  bool Frequency_EveryDay_Flag = false;
  bool Frequency_EveryWeek_Flag = false;
  bool Frequency_EveryMonth_Flag = false;
  bool Frequency_Snapshot_Flag = true;
  std::wstring Folder_Source_Path;
  std::wstring Cloud_Source_Path;
  std::wstring Cloud_Account_Id;
  std::wstring Edited_Plan_Root;
  std::wstring Edited_Plan_Id;
  int Week_Day = 1;
  // Set once the record has been written (the caller's answer).
  bool Plan_Saved = false;
  // The error of the last refused save (0 when none).
  DWORD Last_Save_Error = 0;

  // The flags by index (WIZARD_BASIC_ENTRY, WIZARD_FREQUENCY).
  bool& BasicFlag(int entry);
  bool& FrequencyFlag(int choice);

  // ---- Components of the form ----
  TImage* Title_Image = nullptr;
  TImage* Close_Image = nullptr;
  TImage* Minimize_Image = nullptr;
  TLabel* Title_Label = nullptr;
  TShape* Step_Back_Btn_BK_Shape = nullptr;
  TShape* Step_Next_Btn_BK_Shape = nullptr;
  TLabel* Step_Back_Btn_Label = nullptr;
  TLabel* Step_Next_Btn_Label = nullptr;
  TPanel* AddBackupPlan_Panel = nullptr;
  TImageList* CheckBox_ImageList = nullptr;
  TImageList* FileIcon_ImageList = nullptr;
  TImageList* CloudType_ImageList = nullptr;

  // The plan panel: step indicator, step pages and the summary.
  TImage* Add_Step1_Image = nullptr;
  TImage* Add_Step2_Image = nullptr;
  TImage* Add_Step3_Image = nullptr;
  TImage* Add_Arrow1_Image = nullptr;
  TImage* Add_Arrow2_Image = nullptr;
  TLabel* Add_Step1_Label = nullptr;
  TLabel* Add_Step2_Label = nullptr;
  TLabel* Add_Step3_Label = nullptr;
  TLabel* BackupContent_Separate_Label = nullptr;
  TLabel* Selected_Files_Label = nullptr;
  TLabel* Selected_WillBeBackupTo_Title_Label = nullptr;
  TLabel* Selected_TargetDrive_Label = nullptr;
  TLabel* Selected_Frequency_Title_Label = nullptr;
  TLabel* Selected_Frequency_Label = nullptr;
  TPanel* Step1_BackupContent_Panel = nullptr;
  TPanel* Step2_SelectTargetDrive_Panel = nullptr;
  TPanel* Step3_SetFrequency_Panel = nullptr;

  // Step 1: tab strip and the three tab pages.
  TLabel* BasicFolder_Label = nullptr;
  TLabel* SpecifyFolder_Label = nullptr;
  TLabel* Cloud_Label = nullptr;
  TLabel* BasicFolder_HighLight_UnderLine_Label = nullptr;
  TLabel* SpecifyFolder_HighLight_UnderLine_Label = nullptr;
  TLabel* Cloud_HighLight_UnderLine_Label = nullptr;
  TLabel* BackupContent_Tag_Separate_Label = nullptr;
  TPanel* BasicFolder_Panel = nullptr;
  TPanel* SpecifyFolder_Panel = nullptr;
  TPanel* Cloud_Panel = nullptr;
  WIZARD_CHOICE_CONTROLS Basic_Entries[BASIC_ENTRY_COUNT];  // Basic_<entry>_Check_Image, _Label, _Des_Label
  TLabel* SpecifyFolder_BK_Label = nullptr;
  TLabel* SourcePath_BK_Label = nullptr;
  TEdit* SourcePath_Edit = nullptr;
  TListView* Src_DriveLetter_ListView = nullptr;
  TListView* Src_Files_ListView = nullptr;
  TLabel* Cloud_BK_Label = nullptr;
  TLabel* Cloud_SrcPath_BK_Label = nullptr;
  TEdit* Cloud_SrcPath_Edit = nullptr;
  TListView* Cloud_Type_ListView = nullptr;
  TListView* Cloud_SrcFiles_ListView = nullptr;

  // Step 2: the volume row.
  TLabel* DiskVolume_Tag_Separate_Label = nullptr;
  TScrollBox* DiskVolumes_ScrollBox = nullptr;
  TPanel* Volume_00_Panel = nullptr;
  TLabel* Volume_00_BK_Label = nullptr;
  TImage* Volume_00_Info_Image = nullptr;
  TLabel* Volume_00_Info_Name_Label = nullptr;
  TLabel* Volume_00_Info_Capacity_Label = nullptr;
  TLabel* Volume_00_Info_Capacity_Progress_BK_Label = nullptr;
  TLabel* Volume_00_Info_Capacity_Progress_Bar_Label = nullptr;
  TLabel* Volume_00_Info_FreeSpace_Label = nullptr;
  TLabel* Volume_00_Disk_Name_Label = nullptr;
  TLabel* Volume_00_RootPath_Label = nullptr;
  TLabel* Volume_00_Capacity_Label = nullptr;
  TLabel* Volume_00_FreeSpace_Label = nullptr;
  TLabel* Volume_00_EstimateRemainSpace_Title_Label = nullptr;
  TLabel* Volume_00_EstimateRemainSpace_Label = nullptr;
  TLabel* Volume_00_Btn_Label = nullptr;

  // Step 3: the six choices and the seven value fields.
  TLabel* Frequency_Tag_Separate_Label = nullptr;
  WIZARD_CHOICE_CONTROLS Frequency_Choices[FREQ_COUNT];  // Frequency_<choice>_Check_Image, ...
  WIZARD_VALUE_CONTROLS Frequency_Fields[FIELD_COUNT];   // Frequency_<field>_Dec_Label, ...
  TLabel* Frequency_EveryDay_SetHourMin_Colon_Label = nullptr;
  TLabel* Frequency_EveryWeek_SetHourMin_Colon_Label = nullptr;
  TLabel* Frequency_EveryHour_SetMin_MinDes_Label = nullptr;
  TLabel* Frequency_EveryMonth_SetDay_DayDes_Label = nullptr;
  TEdit* Frequency_EveryHour_SetMin_Edit = nullptr;
  TEdit* Frequency_EveryDay_SetHour_Edit = nullptr;
  TEdit* Frequency_EveryDay_SetMin_Edit = nullptr;
  TEdit* Frequency_EveryWeek_SetDay_Edit = nullptr;
  TEdit* Frequency_EveryWeek_SetHour_Edit = nullptr;
  TEdit* Frequency_EveryWeek_SetMin_Edit = nullptr;
  TEdit* Frequency_EveryMonth_SetDay_Edit = nullptr;

  // ---- Set-up (FormCreate runs these in order) ----
  void FormCreate(TObject* Sender);
  void PresetTargetDrive();
  void FillSourceDriveList();
  void FillCloudTypeList();
  void BuildTargetVolumePanels();
  void LoadPlanForEdit();

  // ---- Layout ----
  void BuildLayout();
  void BuildPlanPanel();
  void BuildContentStep();
  void BuildBasicFolderPage();
  void BuildSpecifyFolderPage();
  void BuildCloudPage();
  void BuildTargetStep();
  void BuildFrequencyStep();
  void AddVolumePanel();

  // ---- Steps, tabs, the "Basic" page, volumes ----
  // 1, 2 or 3: the visible step page.
  int CurrentStep() const;
  void Step_Next_Btn_LabelClick(TObject* Sender);
  void Step_Back_Btn_LabelClick(TObject* Sender);
  void Close_ImageClick(TObject* Sender);
  void Minimize_ImageClick(TObject* Sender);
  void TitleMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void ShowContentTab(int tab);  // 0 Basic, 1 Advanced, 2 Cloud Drive
  void Basic_Check_ImageClick(int entry);
  void UpdateSelectionSummary();
  void Volume_00_Btn_LabelClick(TObject* Sender);
  void VolumeItem_Btn_LabelClick(TObject* Sender);
  void TakeSelectedVolume();
  // Writes the record; false (with an alert shown) when the wizard must stay open.
  bool SaveBackupPlan();

  // ---- Source pages ----
  void Src_DriveLetter_ListViewClick(TObject* Sender);
  void Src_Files_ListViewClick(TObject* Sender);
  void Src_Files_ListViewDblClick(TObject* Sender);
  void Cloud_Type_ListViewClick(TObject* Sender);
  void FillCloudAccountList();
  void Cloud_SrcFiles_ListViewClick(TObject* Sender);
  void Cloud_SrcFiles_ListViewDblClick(TObject* Sender);
  void RefreshCloudSourceList();
  bool CloudListingBusy() const { return cloud_listing_; }

  // ---- Frequency page ----
  void UpdateFrequencyPage();
  void ShowWeekDay();
  void Frequency_Check_ImageClick(int choice);
  void Frequency_EditChange(int field);
  void Frequency_StepMouseDown(int field, int delta);

 private:
  void MakeComponents();
  void FillImageLists();
  void BindHandlers();
  void ShowStep(int step);
  void SetCheckPicture(TImage* image, bool ticked);
  void FillVolumeItem(TLabel* name, TLabel* capacity, TLabel* barTrack, TLabel* bar, TLabel* freeSpace, TLabel* root,
                      TLabel* totalText, TLabel* freeText, wchar_t letter, ULONGLONG total, ULONGLONG freeBytes);
  std::wstring Text(int id) const;
  TColor ThemeColor(int index) const;
  clWindowHost& host_;
  bool cloud_listing_ = false;       // a cloud listing pumps messages: ignore clicks meanwhile
  bool cloud_signin_shown_ = false;  // the account list only asks the user to sign in
  bool building_volumes_ = false;    // AddVolumePanel pumps messages
};
