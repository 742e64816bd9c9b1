// The backup plans page: the plans stored on one drive, each with its start,
// report, delete and modify buttons, and the title's add button that opens
// the plan wizard.
#include "mainwindow/Mainwin.h"

#include "classlib/Formlayoututil.h"
#include "device/Debugutil.h"
#include "engine/Planrecordfile.h"
#include "engine/Realtimequeueutil.h"
#include "foundation/Winfolderutil.h"

namespace {

// Roots ("X:\") of a device's removable and fixed partitions, in its order.
std::vector<std::wstring> PlanRootsOf(const EXTERNAL_STORAGE_INFO_LISTITEM& d) {
  std::vector<std::wstring> roots;
  for (uint32_t i = 0; i < UsedLetterCount(d); ++i) {
    if (d.DriveTypes[i] != DRIVE_REMOVABLE && d.DriveTypes[i] != DRIVE_FIXED) continue;
    roots.push_back(std::wstring(1, static_cast<wchar_t>(d.Letters[i])) + L":\\");
  }
  return roots;
}

}  // namespace

// ---------------------------------------------------------------- layout

void TMainForm::BuildPlansHeader() {
  TPanel* page = Action_BackupPlans_Panel;
  PlacePagePanel(page, 0, 0, Workbench_Panel->ClientWidth(), Workbench_Panel->ClientHeight(), clWhite);
  page->Hide();
  BackupPlans_Title_Panel = MakePageControl<TPanel>(this, page, L"BackupPlans_Title_Panel");
  TPanel* title = BackupPlans_Title_Panel;
  PlacePagePanel(title, 0, 0, page->Width(), 50, Theme_Colors[3]);
  BackupPlans_Title_Image = MakePageControl<TImage>(this, title, L"BackupPlans_Title_Image");
  PlacePageImage(BackupPlans_Title_Image, 8, 9, 31, 31);
  LoadBinresImage(BackupPlans_Title_Image, L"PLANS_TITLE");
  BackupPlans_Add_Btn_Image = MakePageControl<TImage>(this, title, L"BackupPlans_Add_Btn_Image");
  const int addLeft = title->Width() - 31 - 8;
  PlacePageImage(BackupPlans_Add_Btn_Image, addLeft, 9, 31, 31);
  LoadBinresImage(BackupPlans_Add_Btn_Image, L"WIZARD_TITLE");
  BackupPlans_Add_Btn_Image->SetCursor(crHandPoint);
  BackupPlans_Add_Btn_Image->OnClick = [this](TObject* s) { BackupPlans_Add_Btn_ImageClick(s); };
  BackupPlans_Title_Label = MakePageControl<TLabel>(this, title, L"BackupPlans_Title_Label");
  const int left = 8 + 31 + 8;
  PlacePageLabel(BackupPlans_Title_Label, left, 9, addLeft - left, 31, 20, clBlack, Font_Charset);
  BackupPlans_Title_Label->SetLayout(tlCenter);
  BackupPlans_Title_Label->SetWordWrap(true);
  BackupPlans_Title_Label->SetTransparent(true);
  BackupPlans_Title_Label->SetCaption(L"Backup Plans");

  BackupPlans_ScrollBox = MakePageControl<TScrollBox>(this, page, L"BackupPlans_ScrollBox");
  TScrollBox* box = BackupPlans_ScrollBox;
  box->SetBounds(0, 50, page->Width(), Workbench_Panel->ClientHeight() - 50);
  box->SetColor(clWhite);
  box->HorzScrollBar().SetVisible(false);
  box->HorzScrollBar().SetRange(box->Width());
  BackupPlans_ScrollBase_Label = MakePageControl<TLabel>(this, box, L"BackupPlans_ScrollBase_Label");
  PlaceColourLabel(BackupPlans_ScrollBase_Label, 0, 0, box->Width(), 15, clWhite);
}

// ---------------------------------------------------------------- items

UI_PLAN_PANEL_LISTITEM* TMainForm::BuildPlanItem() {
  auto owned = std::make_unique<UI_PLAN_PANEL_LISTITEM>();
  UI_PLAN_PANEL_LISTITEM* item = owned.get();
  MakePlanItemControls(item, BackupPlans_ScrollBox, 0, true);
  item->Btn1_Label->OnClick = [this](TObject* s) { PlanItem_Start_Btn_LabelClick(s); };
  item->Btn2_Label->OnClick = [this](TObject* s) { PlanItem_Log_Btn_LabelClick(s); };
  item->Btn3_Label->OnClick = [this](TObject* s) { PlanItem_Delete_Btn_LabelClick(s); };
  item->Btn4_Label->OnClick = [this](TObject* s) { PlanItem_Modify_Btn_LabelClick(s); };
  Plan_Items_List.push_back(std::move(owned));
  if (Application) Application->ProcessMessages();
  // Re-stack: items 15 pixels apart below the list's top margin.
  const TLabel* base = BackupPlans_ScrollBase_Label;
  int b = base->Height();
  for (const std::unique_ptr<UI_PLAN_PANEL_LISTITEM>& other : Plan_Items_List) {
    if (!other || !other->Panel) continue;
    other->Panel->SetTop(base->Top() + b);
    b += other->Panel->Height() + 15;
  }
  BackupPlans_ScrollBox->VertScrollBar().SetRange(base->Height() + b);
  BackupPlans_ScrollBox->VertScrollBar().SetVisible(true);
  return item;
}

void TMainForm::FreePlanItems() {
  for (size_t i = Plan_Items_List.size(); i-- > 0;) {
    UI_PLAN_PANEL_LISTITEM* item = Plan_Items_List[i].get();
    if (item && item->Panel) item->Panel->Free();  // its controls, then itself
  }
  Plan_Items_List.clear();
}

void TMainForm::RebuildPlanList(int deviceIndex) {
  Plan_List_Wanted_Device = deviceIndex;
  if (Plan_List_Building) {
    Plan_List_Rebuild_Wanted = 1;
    return;
  }
  Plan_List_Building = 1;
  do {
    Plan_List_Rebuild_Wanted = 0;
    FillPlanList(Plan_List_Wanted_Device);
  } while (Plan_List_Rebuild_Wanted);
  Plan_List_Building = 0;
}

void TMainForm::FillPlanList(int deviceIndex) {
  FreePlanItems();
  if (deviceIndex < 0 || static_cast<size_t>(deviceIndex) >= External_Storage_List.size()) return;
  const EXTERNAL_STORAGE_INFO_LISTITEM* device = External_Storage_List[static_cast<size_t>(deviceIndex)];
  if (!device) return;
  // Copied: the device list may change while the items pump messages.
  const std::vector<std::wstring> roots = PlanRootsOf(*device);
  const unsigned generation = Schedule_Table_Generation;
  for (const std::wstring& root : roots) {
    for (size_t i = 0; i < Backup_Plans_List.size(); ++i) {
      if (!Backup_Plans_List[i] || Backup_Plans_List[i]->DeviceRoot != root) continue;
      UI_PLAN_PANEL_LISTITEM* item = BuildPlanItem();  // pumps messages
      if (generation != Schedule_Table_Generation) Plan_List_Rebuild_Wanted = 1;
      if (Plan_List_Rebuild_Wanted) return;
      const BACKUP_PLAN& plan = *Backup_Plans_List[i];
      item->Panel->SetName(L"BckupPlan_Index" + std::to_wstring(i) + L"Panel");
      item->Panel->SetHint(std::to_wstring(i));
      item->Panel->Show();
      FillPlanItemTexts(item, plan, true);
    }
  }
}

void TMainForm::ApplyPlanItemTexts() {
  for (const std::unique_ptr<UI_PLAN_PANEL_LISTITEM>& item : Plan_Items_List) {
    if (!item || !item->Panel) continue;
    const int i = ParseIndexText(item->Panel->Hint());
    if (i < 0 || static_cast<size_t>(i) >= Backup_Plans_List.size() || !Backup_Plans_List[static_cast<size_t>(i)]) {
      continue;
    }
    const BACKUP_PLAN& plan = *Backup_Plans_List[static_cast<size_t>(i)];
    if (plan.PlanId == item->PlanId && plan.DeviceRoot == item->DeviceRoot) FillPlanItemTexts(item.get(), plan, true);
  }
}

// The plan a plan item's button stands for, checked against the id and root
// the item was built for; -1 while the list is built or when the plan is no
// longer at the item's index.
int TMainForm::PlanIndexOfButton(TObject* sender, std::wstring* planId, std::wstring* root) {
  if (Plan_List_Building) return -1;
  TControl* label = dynamic_cast<TControl*>(sender);
  if (!label || !label->Parent()) return -1;
  const UI_PLAN_PANEL_LISTITEM* item = nullptr;
  for (const std::unique_ptr<UI_PLAN_PANEL_LISTITEM>& candidate : Plan_Items_List) {
    if (candidate && candidate->Panel == label->Parent()) item = candidate.get();
  }
  if (!item) return -1;
  const int i = ParseIndexText(item->Panel->Hint());
  if (i < 0 || static_cast<size_t>(i) >= Backup_Plans_List.size()) return -1;
  const BACKUP_PLAN* plan = Backup_Plans_List[static_cast<size_t>(i)].get();
  if (!plan || plan->PlanId != item->PlanId || plan->DeviceRoot != item->DeviceRoot) return -1;
  if (planId) *planId = item->PlanId;
  if (root) *root = item->DeviceRoot;
  return i;
}

// ---------------------------------------------------------------- handlers

// After the wizard: both lists again from the files, and a full real-time
// pass when the wizard's real-time choice was set.
void TMainForm::AfterPlanWizard(bool realtimeChoice) {
  RebuildScheduleTable();
  RebuildScheduleList();
  if (Selected_Device_Index >= 0) RebuildPlanList(Selected_Device_Index);
  if (realtimeChoice) QueueRealTimeChange(REALTIME_EVENT_FOLDER_CHANGED, GetDesktopFolder(), std::wstring());
}

void TMainForm::BackupPlans_Add_Btn_ImageClick(TObject*) {
  if (!Idle_Flag) return;
  AddPlan_Mode = 1;
  AfterPlanWizard(OpenPlanWizard(1, -1));
}

void TMainForm::PlanItem_Start_Btn_LabelClick(TObject* Sender) {
  if (!Idle_Flag) return;
  const int index = PlanIndexOfButton(Sender, nullptr, nullptr);
  if (index < 0) return;
  Selected_Plan_Index = index;
  if (Backup_Plans_List[static_cast<size_t>(index)]->DeviceKind != PLAN_DEVICE_DRIVE) return;
  StartPlanNow(index);
}

void TMainForm::PlanItem_Log_Btn_LabelClick(TObject* Sender) {
  const int index = PlanIndexOfButton(Sender, nullptr, nullptr);
  if (index < 0) return;
  Selected_Plan_Index = index;
  OpenPlanReport(Backup_Plans_List[static_cast<size_t>(index)].get());
}

void TMainForm::PlanItem_Delete_Btn_LabelClick(TObject* Sender) {
  if (!Idle_Flag) return;
  // What the item stands for is taken before the question: the lists may be
  // rebuilt (and this item freed) while the question is open.
  std::wstring planId;
  std::wstring root;
  int index = PlanIndexOfButton(Sender, &planId, &root);
  if (index < 0) return;
  // No run starts and no device change rebuilds the lists while it asks.
  const BYTE idle = HoldIdleForModal();
  const bool yes = AskYesNo(LangText(20101)) != 0;
  RestoreIdleAfterModal(idle);
  if (!yes) return;
  // The record is found by the plan's id on its own drive; the index only
  // names the entry when it still holds that plan.
  const BACKUP_PLAN* plan = index < static_cast<int>(Backup_Plans_List.size())
                                ? Backup_Plans_List[static_cast<size_t>(index)].get()
                                : nullptr;
  if (!plan || plan->PlanId != planId || plan->DeviceRoot != root) {
    index = -1;
    for (size_t k = 0; k < Backup_Plans_List.size(); ++k) {
      const BACKUP_PLAN* p = Backup_Plans_List[k].get();
      if (p && p->PlanId == planId && p->DeviceRoot == root) index = static_cast<int>(k);
    }
  }
  Selected_Plan_Index = index;
  BACKUP_PLAN where;
  where.DeviceRoot = root;
  Selected_Device_Index = FindDeviceIndexOfPlan(where);
  const std::wstring path = GetPlanFilePath(root, true);
  if (path.empty() || !PathExists(path)) return;
  // Removes the record and its history log; no match leaves the file as it is.
  // A failed write is not put to the user: the rebuilt page still lists the
  // plan. It goes to the debug output so it is not lost.
  const DWORD deleted = DeletePlanRecord(root, planId);
  if (deleted != 0 && deleted != ERROR_NOT_FOUND) DebugOutput("plan delete failed: error %lu\n", deleted);
  RebuildScheduleTable();
  RebuildScheduleList();
  if (Selected_Device_Index >= 0) RebuildPlanList(Selected_Device_Index);
}

void TMainForm::PlanItem_Modify_Btn_LabelClick(TObject* Sender) {
  if (!Idle_Flag) return;
  const int index = PlanIndexOfButton(Sender, nullptr, nullptr);
  if (index < 0) return;
  Selected_Plan_Index = index;
  Selected_Device_Index = FindDeviceIndexOfPlan(*Backup_Plans_List[static_cast<size_t>(index)]);
  AddPlan_Mode = 3;
  AfterPlanWizard(OpenPlanWizard(3, index));
}
