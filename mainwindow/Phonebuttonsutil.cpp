// The phone page's buttons: queue a backup of the phone, ask it to show its
// files, browse its backups, open the phone backup settings, unpair the
// phone; and the settings panel's check boxes, OK and Cancel.
#include <winsock2.h>

#include "mainwindow/Clphonepage.h"

#include "mainwindow/Mainwin.h"

#include "foundation/Errortextutil.h"
#include "phonelink/Clfindhostinlan.h"
#include "phonelink/Clselectclient.h"
#include "phonelink/Phonepairedutil.h"
#include "phonelink/Phonequeueutil.h"

void clPhonePage::Mobile_Func_Backup_Btn_ImageClick(TObject*) {
  const EXTERNAL_STORAGE_INFO_LISTITEM* phone = SelectedPhone();
  if (!phone) return;
  const DWORD error = form_->QueuePhoneBackup(*phone);
  // No run may start while a box is up (a run that holds the gate keeps it).
  clRunLease hold = form_->Run_Gate.HoldRuns();
  if (error) {
    form_->ShowAlertMessage(GetSystemErrorText(error));
    return;
  }
  form_->ShowInfoMessage(true, form_->LangText(20447));
  hold.Release();
  form_->StartMobileBackupTimer();
}

void clPhonePage::Mobile_Func_ViewMobileFiles_Btn_ImageClick(TObject*) {
  const EXTERNAL_STORAGE_INFO_LISTITEM* phone = SelectedPhone();
  // The phone shows its own files; nothing else happens here.
  if (phone && form_->Lan_Client) form_->Lan_Client->SendBrowseMobileFiles(phone->Address, std::wstring());
}

void clPhonePage::Mobile_Func_BrowseRecvData_Btn_ImageClick(TObject*) {}

void clPhonePage::Mobile_Func_Settings_Btn_ImageClick(TObject*) {
  Mobile_StartOnCharge_Edit = form_->Mobile_StartOnCharge;
  Mobile_StartOnConnect_Edit = form_->Mobile_StartOnConnect;
  ShowMobileCheckBoxes(Mobile_StartOnCharge_Edit, Mobile_StartOnConnect_Edit);
  Mobile_Func_Settings_Panel->Show();
  Mobile_Func_Settings_Panel->BringToFront();
  TComboBox* combo = Mobile_Settings_BackupTarget_ComboBox;
  if (form_->Mobile_Backup_Target.empty()) {
    if (combo->Items().Count() > 0) combo->SetItemIndex(0);
    form_->Mobile_Backup_Target = combo->Text();
    return;
  }
  for (int i = 0; i < combo->Items().Count(); ++i) {
    if (combo->Items()[i] != form_->Mobile_Backup_Target) continue;
    combo->SetItemIndex(i);
    return;
  }
}

void clPhonePage::Mobile_Set_StartBackup_Charge_CheckBox_ImageClick(TObject*) {
  Mobile_StartOnCharge_Edit = Mobile_StartOnCharge_Edit ? 0 : 1;
  ShowMobileCheckBoxes(Mobile_StartOnCharge_Edit, Mobile_StartOnConnect_Edit);
}

void clPhonePage::Mobile_Set_StartBackup_Connect_CheckBox_ImageClick(TObject*) {
  Mobile_StartOnConnect_Edit = Mobile_StartOnConnect_Edit ? 0 : 1;
  ShowMobileCheckBoxes(Mobile_StartOnCharge_Edit, Mobile_StartOnConnect_Edit);
}

void clPhonePage::Mobile_Settings_OK_Btn_LabelClick(TObject*) {
  Mobile_Func_Settings_Panel->Hide();
  form_->Mobile_Backup_Target = Mobile_Settings_BackupTarget_ComboBox->Text();
  form_->Mobile_StartOnCharge = Mobile_StartOnCharge_Edit;
  form_->Mobile_StartOnConnect = Mobile_StartOnConnect_Edit;
  MOBILE_SETTINGS settings;
  settings.Target = form_->Mobile_Backup_Target;
  settings.StartOnCharge = form_->Mobile_StartOnCharge;
  settings.StartOnConnect = form_->Mobile_StartOnConnect;
  const DWORD error = SaveMobileSettingsFile(settings);
  if (!error) return;
  const clRunLease hold = form_->Run_Gate.HoldRuns();
  form_->ShowAlertMessage(GetSystemErrorText(error));
}

void clPhonePage::Mobile_Settings_Cancel_Btn_LabelClick(TObject*) { Mobile_Func_Settings_Panel->Hide(); }

void clPhonePage::Mobile_Func_Unpair_Btn_ImageClick(TObject*) {
  const EXTERNAL_STORAGE_INFO_LISTITEM* phone = SelectedPhone();
  if (!phone) return;
  // Taken before the question: the entry is not read again after the box.
  const ULONG address = phone->Address;
  const std::string id = phone->PhoneId;
  clRunLease hold = form_->Run_Gate.HoldRuns();
  const bool yes = form_->AskYesNo(form_->LangText(20433)) != 0;
  hold.Release();
  if (!yes) return;
  if (form_->Lan_Client) form_->Lan_Client->SendUnpair(address);
  // This PC no longer counts the phone as paired, whatever it answers later.
  RemovePairedPhoneId(id);
  form_->LoadPairedPhones();
  if (form_->Lan_Listener) form_->Lan_Listener->RemoveHost(address);
  form_->RefreshAll();
}
