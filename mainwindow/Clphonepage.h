// clPhonePage: the phone page of a paired phone: its name, connection state
// and storage bar, its function buttons, and the phone backup settings panel
// with the list of backup targets.
#pragma once

#include <windows.h>

#include <string>

#include "mainwindow/Clmainwinpage.h"

struct EXTERNAL_STORAGE_INFO_LISTITEM;

class clPhonePage : public clMainWinPage {
 public:
  using clMainWinPage::clMainWinPage;
  void Build() override;
  void ApplyTexts() override;
  // Shows device deviceIndex of the device list when it is a phone.
  void FillPhoneStatus(int deviceIndex);
  // Shows the phone settings just read (the form's start choices; the edit
  // copies follow them when loaded from the file) and lists the drives a
  // phone backup can go to, the saved one selected when listed. Returns the
  // target the list shows (savedTarget while the list is not made).
  std::wstring ShowLoadedSettings(const std::wstring& savedTarget, bool loaded);
  // The target the settings panel's list shows; empty while it is not made.
  std::wstring ListedBackupTarget() const;

  // ---- Status ----
  TImage* Phone_Status_Image = nullptr;
  TLabel* Phone_Status_Info_Name_Label = nullptr;
  TLabel* Phone_Status_Info_ConnectionStatus_Label = nullptr;
  TLabel* Phone_Status_Info_Capacity_Progress_BK_Label = nullptr;
  TLabel* Phone_Status_Info_Capacity_Progress_Bar_Label = nullptr;
  TLabel* Phone_Status_Info_Capacity_Label = nullptr;
  TLabel* Phone_Status_Info_FreeSpace_Label = nullptr;
  TLabel* Phone_Status_Separate_Label = nullptr;

  // ---- Function buttons ----
  TImage* Mobile_Func_Backup_Btn_Image = nullptr;
  TImage* Mobile_Func_Settings_Btn_Image = nullptr;
  TImage* Mobile_Func_Unpair_Btn_Image = nullptr;
  TImage* Mobile_Func_ViewMobileFiles_Btn_Image = nullptr;
  TImage* Mobile_Func_BrowseRecvData_Btn_Image = nullptr;
  TLabel* Mobile_Func_Backup_Btn_Label = nullptr;
  TLabel* Mobile_Func_Settings_Btn_Label = nullptr;
  TLabel* Mobile_Func_Unpair_Btn_Label = nullptr;
  TLabel* Mobile_Func_ViewMobileFiles_Btn_Label = nullptr;
  TLabel* Mobile_Func_BrowseRecvData_Btn_Label = nullptr;

  // ---- Settings panel ----
  TPanel* Mobile_Func_Settings_Panel = nullptr;
  TImage* Mobile_Settings_Image = nullptr;
  TLabel* Mobile_Settings_Target_Title_Label = nullptr;
  TComboBox* Mobile_Settings_BackupTarget_ComboBox = nullptr;
  TImage* Mobile_Set_StartBackup_Charge_CheckBox_Image = nullptr;
  TLabel* Mobile_Set_StartBackup_Charge_Label = nullptr;
  TImage* Mobile_Set_StartBackup_Connect_CheckBox_Image = nullptr;
  TLabel* Mobile_Set_StartBackup_Connect_Label = nullptr;
  TLabel* Mobile_Settings_Separate_Label = nullptr;
  TShape* Mobile_Settings_OK_Btn_BK_Shape = nullptr;
  TLabel* Mobile_Settings_OK_Btn_Label = nullptr;
  TShape* Mobile_Settings_Cancel_Btn_BK_Shape = nullptr;
  TLabel* Mobile_Settings_Cancel_Btn_Label = nullptr;
  // The panel's check boxes change these copies; OK makes them the settings.
  BYTE Mobile_StartOnCharge_Edit = 0;
  BYTE Mobile_StartOnConnect_Edit = 0;

  // The selected device when it is a phone, else null.
  const EXTERNAL_STORAGE_INFO_LISTITEM* SelectedPhone() const;
  void ShowMobileCheckBoxes(BYTE onCharge, BYTE onConnect);

  // ---- Handlers ----
  void Mobile_Func_Backup_Btn_ImageClick(TObject* Sender);
  void Mobile_Func_Settings_Btn_ImageClick(TObject* Sender);
  void Mobile_Func_Unpair_Btn_ImageClick(TObject* Sender);
  void Mobile_Func_ViewMobileFiles_Btn_ImageClick(TObject* Sender);
  void Mobile_Func_BrowseRecvData_Btn_ImageClick(TObject* Sender);
  void Mobile_Set_StartBackup_Charge_CheckBox_ImageClick(TObject* Sender);
  void Mobile_Set_StartBackup_Connect_CheckBox_ImageClick(TObject* Sender);
  void Mobile_Settings_OK_Btn_LabelClick(TObject* Sender);
  void Mobile_Settings_Cancel_Btn_LabelClick(TObject* Sender);

 private:
  void BuildPhoneSettingsPanel();
};
