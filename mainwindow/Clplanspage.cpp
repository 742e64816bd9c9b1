// The backup plans page: the plans stored on one drive, each with its start,
// report, delete and modify buttons, and the title's add button that opens
// the plan wizard.
#include "mainwindow/Clplanspage.h"

#include "classlib/Formlayoututil.h"
#include "device/Debugutil.h"
#include "engine/Planrecordfile.h"
#include "engine/Realtimequeueutil.h"
#include "foundation/Winfolderutil.h"
#include "mainwindow/Mainwin.h"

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

clPlansPage::clPlansPage(TMainForm* form, TPanel* panel)
    : clMainWinPage(form, panel), Plan_List_Rebuild([this]() { FillPlanList(Plan_List_Wanted_Device); }) {}

// ---------------------------------------------------------------- layout

void clPlansPage::Build() {
  PlacePagePanel(panel_, 0, 0, form_->Workbench_Panel->ClientWidth(), form_->Workbench_Panel->ClientHeight(), clWhite);
  panel_->Hide();
  BuildPlansTitle();
  BuildPlansBox();
}

void clPlansPage::ApplyTexts() {
  if (BackupPlans_Title_Label) BackupPlans_Title_Label->SetCaption(form_->LangText(20333));
  if (form_->Plan_Runner.Selected_Device_Index != -1) ApplyItemTexts();
}

void clPlansPage::BuildPlansTitle() {
  TPanel* page = panel_;
  BackupPlans_Title_Panel = MakePageControl<TPanel>(form_, page, L"BackupPlans_Title_Panel");
  TPanel* title = BackupPlans_Title_Panel;
  PlacePagePanel(title, 0, 0, page->Width(), 50, form_->Theme_Colors[3]);
  BackupPlans_Title_Image = MakePageControl<TImage>(form_, title, L"BackupPlans_Title_Image");
  PlacePageImage(BackupPlans_Title_Image, 8, 9, 31, 31);
  LoadBinresImage(BackupPlans_Title_Image, L"PLANS_TITLE");
  BackupPlans_Add_Btn_Image = MakePageControl<TImage>(form_, title, L"BackupPlans_Add_Btn_Image");
  const int addLeft = title->Width() - 31 - 8;
  PlacePageImage(BackupPlans_Add_Btn_Image, addLeft, 9, 31, 31);
  LoadBinresImage(BackupPlans_Add_Btn_Image, L"WIZARD_TITLE");
  BackupPlans_Add_Btn_Image->SetCursor(crHandPoint);
  BackupPlans_Add_Btn_Image->OnClick = [this](TObject* s) { BackupPlans_Add_Btn_ImageClick(s); };
  BackupPlans_Title_Label = MakePageControl<TLabel>(form_, title, L"BackupPlans_Title_Label");
  const int left = 8 + 31 + 8;
  PlacePageLabel(BackupPlans_Title_Label, left, 9, addLeft - left, 31, 20, clBlack, form_->Font_Charset);
  BackupPlans_Title_Label->SetLayout(tlCenter);
  BackupPlans_Title_Label->SetWordWrap(true);
  BackupPlans_Title_Label->SetTransparent(true);
  BackupPlans_Title_Label->SetCaption(L"Backup Plans");
}

void clPlansPage::BuildPlansBox() {
  TPanel* page = panel_;
  BackupPlans_ScrollBox = MakePageControl<TScrollBox>(form_, page, L"BackupPlans_ScrollBox");
  TScrollBox* box = BackupPlans_ScrollBox;
  box->SetBounds(0, 50, page->Width(), form_->Workbench_Panel->ClientHeight() - 50);
  box->SetColor(clWhite);
  box->HorzScrollBar().SetVisible(false);
  box->HorzScrollBar().SetRange(box->Width());
  BackupPlans_ScrollBase_Label = MakePageControl<TLabel>(form_, box, L"BackupPlans_ScrollBase_Label");
  PlaceColourLabel(BackupPlans_ScrollBase_Label, 0, 0, box->Width(), 15, clWhite);
}

// ---------------------------------------------------------------- items

const BACKUP_PLAN_LIST& clPlansPage::Plans() const { return form_->Schedule_Table.Backup_Plans_List; }

UI_PLAN_PANEL_LISTITEM* clPlansPage::BuildPlanItem() {
  auto owned = std::make_unique<UI_PLAN_PANEL_LISTITEM>();
  UI_PLAN_PANEL_LISTITEM* item = owned.get();
  MakePlanItemControls(*form_, item, BackupPlans_ScrollBox, 0, true);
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

void clPlansPage::FreePlanItems() {
  for (size_t i = Plan_Items_List.size(); i-- > 0;) {
    UI_PLAN_PANEL_LISTITEM* item = Plan_Items_List[i].get();
    if (item && item->Panel) item->Panel->Free();  // its controls, then itself
  }
  Plan_Items_List.clear();
}

void clPlansPage::Rebuild(int deviceIndex) {
  Plan_List_Wanted_Device = deviceIndex;
  Plan_List_Rebuild.Rebuild();
}

void clPlansPage::FillPlanList(int deviceIndex) {
  FreePlanItems();
  if (deviceIndex < 0 || static_cast<size_t>(deviceIndex) >= form_->External_Storage_List.size()) return;
  const EXTERNAL_STORAGE_INFO_LISTITEM* device = form_->External_Storage_List[static_cast<size_t>(deviceIndex)];
  if (!device) return;
  // Copied: the device list may change while the items pump messages.
  const std::vector<std::wstring> roots = PlanRootsOf(*device);
  const unsigned generation = form_->Schedule_Table_Generation;
  for (const std::wstring& root : roots) {
    for (size_t i = 0; i < Plans().size(); ++i) {
      if (!Plans()[i] || Plans()[i]->DeviceRoot != root) continue;
      UI_PLAN_PANEL_LISTITEM* item = BuildPlanItem();  // pumps messages
      // The table was rebuilt meanwhile: the list starts again from the loop.
      if (generation != form_->Schedule_Table_Generation) Plan_List_Rebuild.Request();
      if (Plan_List_Rebuild.Wanted()) return;
      const BACKUP_PLAN& plan = *Plans()[i];
      item->Panel->SetName(L"BckupPlan_Index" + std::to_wstring(i) + L"Panel");
      item->Panel->SetHint(std::to_wstring(i));
      item->Panel->Show();
      FillPlanItemTexts(*form_, item, plan, true);
    }
  }
}

void clPlansPage::ApplyItemTexts() {
  for (const std::unique_ptr<UI_PLAN_PANEL_LISTITEM>& item : Plan_Items_List) {
    if (!item || !item->Panel) continue;
    const int i = ParseIndexText(item->Panel->Hint());
    if (i < 0 || static_cast<size_t>(i) >= Plans().size() || !Plans()[static_cast<size_t>(i)]) {
      continue;
    }
    const BACKUP_PLAN& plan = *Plans()[static_cast<size_t>(i)];
    if (plan.PlanId == item->PlanId && plan.DeviceRoot == item->DeviceRoot)
      FillPlanItemTexts(*form_, item.get(), plan, true);
  }
}

// The plan a plan item's button stands for, checked against the id and root
// the item was built for; -1 while the list is built or when the plan is no
// longer at the item's index.
int clPlansPage::PlanIndexOfButton(TObject* sender, std::wstring* planId, std::wstring* root) {
  if (Plan_List_Rebuild.Building()) return -1;
  TControl* label = dynamic_cast<TControl*>(sender);
  if (!label || !label->Parent()) return -1;
  const UI_PLAN_PANEL_LISTITEM* item = nullptr;
  for (const std::unique_ptr<UI_PLAN_PANEL_LISTITEM>& candidate : Plan_Items_List) {
    if (candidate && candidate->Panel == label->Parent()) item = candidate.get();
  }
  if (!item) return -1;
  const int i = ParseIndexText(item->Panel->Hint());
  if (i < 0 || static_cast<size_t>(i) >= Plans().size()) return -1;
  const BACKUP_PLAN* plan = Plans()[static_cast<size_t>(i)].get();
  if (!plan || plan->PlanId != item->PlanId || plan->DeviceRoot != item->DeviceRoot) return -1;
  if (planId) *planId = item->PlanId;
  if (root) *root = item->DeviceRoot;
  return i;
}

// ---------------------------------------------------------------- handlers

void clPlansPage::AfterPlanWizard(bool realtimeChoice) {
  form_->RebuildScheduleTable();
  form_->RebuildScheduleList();
  if (form_->Plan_Runner.Selected_Device_Index >= 0) Rebuild(form_->Plan_Runner.Selected_Device_Index);
  if (realtimeChoice) form_->QueueRealTimeChange(REALTIME_EVENT_FOLDER_CHANGED, GetDesktopFolder(), std::wstring());
}

void clPlansPage::BackupPlans_Add_Btn_ImageClick(TObject*) {
  if (!form_->Run.Idle_Flag) return;
  form_->AddPlan_Mode = 1;
  AfterPlanWizard(form_->OpenPlanWizard(1, -1));
}

void clPlansPage::PlanItem_Start_Btn_LabelClick(TObject* Sender) {
  if (!form_->Run.Idle_Flag) return;
  const int index = PlanIndexOfButton(Sender, nullptr, nullptr);
  if (index < 0) return;
  form_->Selected_Plan_Index = index;
  if (Plans()[static_cast<size_t>(index)]->DeviceKind != PLAN_DEVICE_DRIVE) return;
  form_->StartPlanNow(index);
}

void clPlansPage::PlanItem_Log_Btn_LabelClick(TObject* Sender) {
  const int index = PlanIndexOfButton(Sender, nullptr, nullptr);
  if (index < 0) return;
  form_->Selected_Plan_Index = index;
  OpenPlanReport(*form_, Plans()[static_cast<size_t>(index)].get());
}

void clPlansPage::PlanItem_Delete_Btn_LabelClick(TObject* Sender) {
  if (!form_->Run.Idle_Flag) return;
  // What the item stands for is taken before the question: the lists may be
  // rebuilt (and this item freed) while the question is open.
  std::wstring planId;
  std::wstring root;
  int index = PlanIndexOfButton(Sender, &planId, &root);
  if (index < 0) return;
  // No run starts and no device change rebuilds the lists while it asks.
  clRunLease hold = form_->Run_Gate.HoldRuns();
  const bool yes = form_->AskYesNo(form_->LangText(20101)) != 0;
  hold.Release();
  if (!yes) return;
  DeletePlan(index, planId, root);
}

void clPlansPage::DeletePlan(int index, const std::wstring& planId, const std::wstring& root) {
  // The record is found by the plan's id on its own drive; the index only
  // names the entry when it still holds that plan.
  const BACKUP_PLAN* plan =
      index < static_cast<int>(Plans().size()) ? Plans()[static_cast<size_t>(index)].get() : nullptr;
  if (!plan || plan->PlanId != planId || plan->DeviceRoot != root) {
    index = -1;
    for (size_t k = 0; k < Plans().size(); ++k) {
      const BACKUP_PLAN* p = Plans()[k].get();
      if (p && p->PlanId == planId && p->DeviceRoot == root) index = static_cast<int>(k);
    }
  }
  form_->Selected_Plan_Index = index;
  BACKUP_PLAN where;
  where.DeviceRoot = root;
  form_->Plan_Runner.Selected_Device_Index = form_->FindDeviceIndexOfPlan(where);
  const std::wstring path = GetPlanFilePath(root, true);
  if (path.empty() || !PathExists(path)) return;
  // Removes the record and its history log; no match leaves the file as it is.
  // A failed write is not put to the user: the rebuilt page still lists the
  // plan. It goes to the debug output so it is not lost.
  const DWORD deleted = DeletePlanRecord(root, planId);
  if (deleted != 0 && deleted != ERROR_NOT_FOUND) DebugOutput("plan delete failed: error %lu\n", deleted);
  form_->RebuildScheduleTable();
  form_->RebuildScheduleList();
  if (form_->Plan_Runner.Selected_Device_Index >= 0) Rebuild(form_->Plan_Runner.Selected_Device_Index);
}

void clPlansPage::PlanItem_Modify_Btn_LabelClick(TObject* Sender) {
  if (!form_->Run.Idle_Flag) return;
  const int index = PlanIndexOfButton(Sender, nullptr, nullptr);
  if (index < 0) return;
  form_->Selected_Plan_Index = index;
  form_->Plan_Runner.Selected_Device_Index = form_->FindDeviceIndexOfPlan(*Plans()[static_cast<size_t>(index)]);
  form_->AddPlan_Mode = 3;
  AfterPlanWizard(form_->OpenPlanWizard(3, index));
}
