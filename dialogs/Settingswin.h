// TSettingsForm: the options dialog. It offers the interface language, starting
// the application after logging into Windows, and the list of signed-in cloud
// accounts with a button that signs in one more. The main window opens it
// modally (TMainForm::RunOptionsDialog), handing it a clWindowHost for the
// language, the colours and the accounts, and, when Settings_Result is set,
// applies the language and the start-up choice itself: the dialog writes
// neither "LangSet.ini" nor the Startup-folder link.
#pragma once

#include <memory>
#include <string>

#include "classlib/Vcl.h"
#include "classlib/Vclcontrols.h"

class clWindowHost;
struct CLOUD_USERACCOUNT_INFO;

// The run-time controls of one account row (row i shows entry i of the host's
// cloud accounts); the rows live in the host's account panel list (the main
// window's Cloud_Account_Panels_List).
struct UI_CLOUD_ACCOUNT_PANEL_LISTITEM {
  TPanel* Panel = nullptr;
  TImage* Service_Image = nullptr;
  TLabel* Email_BK_Label = nullptr;
  TEdit* Email_Edit = nullptr;
  TImage* Delete_Image = nullptr;
};

// Pictures of the dialog (resource type "BINRES").
const int SETTINGS_PICTURE_TICKED = 24004;
const int SETTINGS_PICTURE_EMPTY = 24005;
const int SETTINGS_PICTURE_DELETE = 24042;
const int SETTINGS_PICTURE_DROPBOX = 24043;
const int SETTINGS_PICTURE_GOOGLE_DRIVE = 24044;

class TSettingsForm : public TForm {
 public:
  TSettingsForm(TComponent* AOwner, clWindowHost& host);

  // Read by the caller after the modal loop.
  bool Settings_Result = false;       // closed with OK (or the hidden centre button)
  bool Startup_Windows_Flag = false;  // start after logging into Windows

  TImage* Title_Image = nullptr;
  TLabel* Title_Label = nullptr;
  TImage* Close_Image = nullptr;
  TPanel* Settings_Panel = nullptr;
  TScrollBox* Settings_ScrollBox = nullptr;
  TImage* Language_Img = nullptr;
  TComboBox* Language_ComboBox = nullptr;
  TImage* Startup_Windlows_CheckBox_Image = nullptr;
  TLabel* Startup_Windlows_CheckBox_Label = nullptr;
  TLabel* BackupSettings_Separate_Label = nullptr;
  TImage* Cloud_Image = nullptr;
  TComboBox* CloudType_ComboBox = nullptr;
  TImage* CloudAccount_Add_Btn_Image = nullptr;
  TLabel* CloudAccount_LoginDes_Label = nullptr;
  TLabel* Cloud_Accounts_List_BK_Label = nullptr;
  // The template row (hidden) whose look every account row copies.
  TPanel* CloudService_Sample_Panel = nullptr;
  TImage* CloudService_Sample_Image = nullptr;
  TLabel* CloudService_Sample_Email_BK_Label = nullptr;
  TEdit* CloudService_Sample_Email_Edit = nullptr;
  TImage* CloudService_Sample_Delete_Image = nullptr;
  TShape* Left_Btn_BK_Shape = nullptr;
  TLabel* Left_Btn_Label = nullptr;
  TShape* Right_Btn_BK_Shape = nullptr;
  TLabel* Right_Btn_Label = nullptr;
  TShape* Center_Btn_BK_Shape = nullptr;
  TLabel* Center_Btn_Lab = nullptr;

  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void FormMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void FormClick(TObject* Sender);
  void Title_LabelMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void Left_Btn_LabelClick(TObject* Sender);
  void Center_Btn_LabClick(TObject* Sender);
  void Right_Btn_LabelClick(TObject* Sender);
  void Close_ImageClick(TObject* Sender);
  void Startup_Windlows_CheckBox_ImageClick(TObject* Sender);
  void CloudAccount_Add_Btn_ImageClick(TObject* Sender);
  void Settings_PanelClick(TObject* Sender);

  // Signs in one account of the named service and stores it.
  void AddCloudAccount(const std::wstring& serviceWord);
  // What follows a successful sign-in: an account already listed (same
  // account id) only gets its e-mail file written again; a new one is
  // appended to the host's account list, its e-mail file written and the rows
  // rebuilt. Returns false when the rows are being rebuilt right now.
  bool StoreCloudAccount(const CLOUD_USERACCOUNT_INFO& signedIn);
  // Make and free the rows in the host's account panel list.
  // The builder pumps messages after each row; meanwhile both do nothing.
  void BuildCloudAccountPanels();
  void FreeCloudAccountPanels();

 private:
  void BuildLayout();
  void BuildTemplateRow();
  void BuildButtons();
  std::unique_ptr<UI_CLOUD_ACCOUNT_PANEL_LISTITEM> MakeAccountRow(int index, int rowsBefore);
  void ArrangeAccountRows();
  void ShowStartupCheck();
  void DragWindow();
  void CloseDialog(bool confirmed);

  // The sign-in and the row builder both pump messages: a click that arrives
  // meanwhile must not start another sign-in or free the rows under the builder.
  bool signing_in_ = false;
  bool building_rows_ = false;
  clWindowHost& host_;
};
