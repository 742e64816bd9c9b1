// The dialogs' host: what the plan wizard and the options dialog read of the
// main window, and what they tell it.
#include "cloud/Cloudaccountinfo.h"
#include "dialogs/Settingswin.h"
#include "engine/Planrecordfile.h"
#include "mainwindow/Mainwin.h"

std::wstring clMainFormWindowHost::LangText(int id) { return form_->LangText(id); }

TColor clMainFormWindowHost::ThemeColor(int index) { return form_->Theme_Colors[index]; }

BYTE clMainFormWindowHost::FontCharset() { return form_->Font_Charset; }

int clMainFormWindowHost::CurrentLcid() { return form_->Current_Lcid; }

void clMainFormWindowHost::SetCurrentLcid(int lcid) { form_->Current_Lcid = lcid; }

TStringList& clMainFormWindowHost::LangTextList() { return form_->Lang_Text_StringList; }

CLOUD_ACCOUNT_LIST& clMainFormWindowHost::CloudAccounts() { return form_->Cloud_Accounts_List; }

CLOUD_ACCOUNT_PANEL_LIST& clMainFormWindowHost::CloudAccountPanels() { return form_->Cloud_Account_Panels_List; }

// Idle is read straight from the form's Run_Gate at each call, so a dialog that checked it earlier
// must check again before relying on it.
bool clMainFormWindowHost::IsIdle() { return form_->Run_Gate.IsFree(); }

// Plan_Runner is only asked to rebuild the table, while the schedule page's list is rebuilt at
// once, so both views follow a plan that a dialog added, changed or removed.
void clMainFormWindowHost::ScheduleChanged() {
  form_->RebuildScheduleTable();
  form_->RebuildScheduleList();
}

void clMainFormWindowHost::ShowAlertMessage(const std::wstring& text) { form_->ShowAlertMessage(text); }

bool clMainFormWindowHost::IsHostUnreachable(unsigned short port, const char* hostName) {
  return form_->IsHostUnreachable(port, hostName);
}

int clMainFormWindowHost::AddPlanMode() { return form_->AddPlan_Mode; }

// AddPlan_Mode picks the list. Editing from the schedule indexes Scheduled_Plans_List with
// Selected_Schedule_Index. Editing from the plan list indexes Backup_Plans_List, which owns its
// plans, with Selected_Plan_Index. Any other mode, a negative index such as -1, or an index past
// the list's end gives nullptr.
const BACKUP_PLAN* clMainFormWindowHost::EditedPlan() {
  if (form_->AddPlan_Mode == ADDPLAN_MODE_EDIT_FROM_SCHEDULE) {
    const int i = form_->Selected_Schedule_Index;
    if (i >= 0 && static_cast<size_t>(i) < form_->Schedule_Table.Scheduled_Plans_List.size()) {
      return form_->Schedule_Table.Scheduled_Plans_List[static_cast<size_t>(i)];
    }
  } else if (form_->AddPlan_Mode == ADDPLAN_MODE_EDIT_FROM_PLAN) {
    const int i = form_->Selected_Plan_Index;
    if (i >= 0 && static_cast<size_t>(i) < form_->Schedule_Table.Backup_Plans_List.size()) {
      return form_->Schedule_Table.Backup_Plans_List[static_cast<size_t>(i)].get();
    }
  }
  return nullptr;
}

// Only a drive is returned. An index outside External_Storage_List, a null entry or an item of any
// other Kind gives nullptr.
const EXTERNAL_STORAGE_INFO_LISTITEM* clMainFormWindowHost::SelectedDevice() {
  const int i = form_->Plan_Runner.Selected_Device_Index;
  if (i < 0 || static_cast<size_t>(i) >= form_->External_Storage_List.size()) return nullptr;
  const EXTERNAL_STORAGE_INFO_LISTITEM* d = form_->External_Storage_List[static_cast<size_t>(i)];
  return d && d->Kind == STORAGE_ITEM_DRIVE ? d : nullptr;
}

const RECORD_DEVICECODE& clMainFormWindowHost::LocalDriveRoots() { return form_->Local_Drive_Roots; }
