// Opening the plan wizard from the main window's pages.
#include "mainwindow/Mainwin.h"

#include "dialogs/Addbackupplan_win.h"
#include "engine/Planrecordfile.h"

namespace {

// The device of External_Storage_List that holds a drive plan's root, or -1.
int DeviceIndexOfRoot(const EXTERNAL_STORAGE_LIST& devices, const std::wstring& root) {
  if (root.size() < 3) return -1;
  for (size_t d = 0; d < devices.size(); ++d) {
    const EXTERNAL_STORAGE_INFO_LISTITEM* item = devices[d];
    if (!item || item->Kind != STORAGE_ITEM_DRIVE) continue;
    const uint32_t count = UsedLetterCount(*item);
    for (uint32_t i = 0; i < count; ++i) {
      if (towupper(static_cast<wchar_t>(item->Letters[i])) == towupper(root[0])) return static_cast<int>(d);
    }
  }
  return -1;
}

}  // namespace

bool TMainForm::OpenPlanWizard(int mode, int planIndex) {
  const BACKUP_PLAN* plan = nullptr;
  if (mode == ADDPLAN_MODE_EDIT_FROM_SCHEDULE) {
    if (planIndex < 0 || static_cast<size_t>(planIndex) >= Schedule_Table.Scheduled_Plans_List.size()) return false;
    plan = Schedule_Table.Scheduled_Plans_List[static_cast<size_t>(planIndex)];
    Selected_Schedule_Index = planIndex;
  } else if (mode == ADDPLAN_MODE_EDIT_FROM_PLAN) {
    if (planIndex < 0 || static_cast<size_t>(planIndex) >= Schedule_Table.Backup_Plans_List.size()) return false;
    plan = Schedule_Table.Backup_Plans_List[static_cast<size_t>(planIndex)].get();
    Selected_Plan_Index = planIndex;
  } else {
    mode = ADDPLAN_MODE_ADD;
  }
  // Only drive plans are edited here (phone backups and restore requests are not plans of a drive).
  if (plan && (plan->DeviceKind != PLAN_DEVICE_DRIVE || plan->Source != PLAN_SOURCE_PLAN_FILE)) return false;
  if (plan) Plan_Runner.Selected_Device_Index = DeviceIndexOfRoot(External_Storage_List, plan->DeviceRoot);
  AddPlan_Mode = mode;

  TAddBackupPlan_Form* wizard = new TAddBackupPlan_Form(Application, Window_Host);
  TComponent::TWeakRef alive(wizard);
  wizard->ShowModal();
  // Read whenever the wizard closed, saved or not.
  const bool realtime = alive.Alive() && wizard->Frequency_Realtime_Flag;
  if (alive.Alive()) wizard->Free();
  return realtime;
}
