// The schedule page: the title, the "Processing now" panel of the run in
// progress with its cancel and pause buttons, one item per entry of the
// schedule table in run order, and the frequency and source texts that the
// plans page shares.
#include "mainwindow/Mainwin.h"

#include <climits>

#include "classlib/Formlayoututil.h"
#include "engine/Runhistoryutil.h"
#include "foundation/Numtextutil.h"
#include "foundation/Winfolderutil.h"

namespace {

const int ITEM_HEIGHT = 180;

}  // namespace

// ---------------------------------------------------------------- texts

std::wstring TMainForm::FormatPlanTitleText(const BACKUP_PLAN& plan) const {
  if (plan.Source == PLAN_SOURCE_RESTORE) return LangText(20027);
  if (plan.Source != PLAN_SOURCE_PLAN_FILE) return std::wstring();
  if (plan.Snapshot) return LangText(20318);
  if (plan.Realtime) return LangText(20247);
  wchar_t dateSeparator = L'/';
  wchar_t timeSeparator = L':';
  GetRunTimeSeparators(&dateSeparator, &timeSeparator);
  std::wstring next = FormatRunTime(plan.NextRun, dateSeparator, timeSeparator);
  if (next.size() > 3) next.resize(next.size() - 3);  // to the minute
  return LangText(20317) + L" ( " + LangText(20319) + L" : " + next + L" )";
}

std::wstring TMainForm::FormatPlanFrequencyText(const BACKUP_PLAN& plan) const {
  static const int kWeekDayTexts[7] = {20095, 20089, 20090, 20091, 20092, 20093, 20094};
  const std::wstring* f = plan.ScheduleFields;
  int weekDay = 1;  // a field that is no number names Monday
  if (!ParseIntW(f[SCHEDULE_WEEK_DAY], INT_MIN, INT_MAX, &weekDay)) weekDay = 1;
  const std::wstring dayName = weekDay >= 0 && weekDay <= 6 ? LangText(kWeekDayTexts[weekDay]) : std::wstring();
  if (plan.Snapshot) {
    if (plan.Source == PLAN_SOURCE_RESTORE) return LangText(20027);
    if (plan.Source == PLAN_SOURCE_PLAN_FILE) return LangText(plan.DeviceKind == PLAN_DEVICE_PHONE ? 20423 : 20318);
    return std::wstring();
  }
  if (plan.Realtime) return LangText(20247);
  if (plan.EveryHour) return LangText(20375) + L" " + f[SCHEDULE_HOUR_MINUTE] + L" " + LangText(20124);
  if (plan.EveryDay) return LangText(20376) + L" " + f[SCHEDULE_DAY_HOUR] + L" : " + f[SCHEDULE_DAY_MINUTE];
  if (plan.EveryWeek) {
    return LangText(20378) + L" " + dayName + L" " + f[SCHEDULE_WEEK_HOUR] + L" : " + f[SCHEDULE_WEEK_MINUTE];
  }
  if (plan.EveryMonth) return LangText(20379) + L" " + f[SCHEDULE_MONTH_DAY];
  return std::wstring();
}

std::wstring TMainForm::FormatPlanSourceText(const BACKUP_PLAN& plan) const {
  if (plan.DeviceKind == PLAN_DEVICE_PHONE || plan.Source == PLAN_SOURCE_RESTORE) return plan.SourcePath;
  if (plan.DeviceKind != PLAN_DEVICE_DRIVE || plan.Source != PLAN_SOURCE_PLAN_FILE) return std::wstring();
  if (plan.BasicFolder) {
    if (plan.AllData) return LangText(20351);
    if (plan.UserData) return LangText(20353);
    const std::pair<BYTE, int> folders[] = {{plan.Documents, 20355}, {plan.Music, 20357},     {plan.Pictures, 20359},
                                            {plan.Videos, 20361},    {plan.Downloads, 20363}, {plan.Desktop, 20365}};
    std::wstring text;
    for (const auto& folder : folders) {
      if (folder.first) text += LangText(folder.second) + L" , ";
    }
    return text;
  }
  if (plan.SpecifyFolder || plan.Cloud) return plan.SourcePath;
  return std::wstring();
}

std::wstring PlanReportPath(const BACKUP_PLAN& plan) {
  if (plan.DeviceKind != PLAN_DEVICE_DRIVE || plan.Source != PLAN_SOURCE_PLAN_FILE) return std::wstring();
  // Showing a report only reads: nothing is created on the drive.
  return GetPlanRecordLogPath(plan.DeviceRoot, GetRunLogKey(plan), false);
}

void TMainForm::OpenPlanReport(const BACKUP_PLAN* plan) {
  const std::wstring path = plan ? PlanReportPath(*plan) : std::wstring();
  if (path.empty() || !PathExists(path)) {
    ShowAlertMessage(LangText(20380));
    return;
  }
  OpenWithShell(path, GetParentFolder(path), SW_SHOW);
}

// Texts and picture of a schedule or plan item for its entry.
void TMainForm::FillPlanItemTexts(UI_SCHEDULE_PANEL_LISTITEM* item, const BACKUP_PLAN& plan, bool planItem) {
  const bool phone = plan.DeviceKind == PLAN_DEVICE_PHONE;
  LoadBinresImage(item->Image, phone ? 22001 : 22002);
  if (phone && !planItem) {
    item->Title_Label->SetCaption(LangText(20423));
    item->TargetDrive_Label->SetCaption(Mobile_Backup_Target.empty() ? plan.DeviceRoot : Mobile_Backup_Target);
  } else {
    item->Title_Label->SetCaption(FormatPlanTitleText(plan));
    item->TargetDrive_Label->SetCaption(plan.DeviceRoot);
  }
  item->Frequency_Label->SetCaption(FormatPlanFrequencyText(plan));
  item->SourcePath_Title_Label->SetCaption(LangText(20313) + L" : ");
  item->SourcePath_Label->SetCaption(FormatPlanSourceText(plan));
  item->TargetDrive_Title_Label->SetCaption(LangText(20314) + L" : ");
  item->Btn1_Label->SetCaption(LangText(20315));
  item->Btn2_Label->SetCaption(LangText(20316));
  if (planItem) {
    item->Btn3_Label->SetCaption(LangText(20321));
    item->Btn4_Label->SetCaption(LangText(20322));
  }
  item->PlanId = plan.PlanId;
  item->DeviceRoot = plan.DeviceRoot;
}

// ---------------------------------------------------------------- layout

void TMainForm::BuildSchedulePage() {
  TPanel* page = Schedule_Events_Panel;
  PlacePagePanel(page, 0, 0, Workbench_Panel->ClientWidth(), Workbench_Panel->ClientHeight(), clWhite);
  page->Show();
  BuildScheduleTitle();
  BuildProcessingPanel();
}

void TMainForm::BuildScheduleTitle() {
  TPanel* page = Schedule_Events_Panel;
  Schedule_Title_Panel = MakePageControl<TPanel>(this, page, L"Schedule_Title_Panel");
  PlacePagePanel(Schedule_Title_Panel, 0, 0, page->Width(), 50, Theme_Colors[3]);
  Schedule_Title_Image = MakePageControl<TImage>(this, Schedule_Title_Panel, L"Schedule_Title_Image");
  PlacePageImage(Schedule_Title_Image, 8, 4, 33, 41);
  LoadBinresImage(Schedule_Title_Image, L"SCHEDULE_TITLE");
  Schedule_Title_Label = MakePageControl<TLabel>(this, Schedule_Title_Panel, L"Schedule_Title_Label");
  const int left = 8 + 33 + 8;
  PlacePageLabel(Schedule_Title_Label, left, 4, page->Width() - left, 41, 20, clBlack, Font_Charset);
  Schedule_Title_Label->SetLayout(tlCenter);
  Schedule_Title_Label->SetWordWrap(true);
  Schedule_Title_Label->SetTransparent(true);
  Schedule_Title_Label->SetCaption(L"Schedule List");
}

void TMainForm::BuildProcessingPanel() {
  TPanel* page = Schedule_Events_Panel;
  Schedule_Events_ScrollBox = MakePageControl<TScrollBox>(this, page, L"Schedule_Events_ScrollBox");
  TScrollBox* box = Schedule_Events_ScrollBox;
  box->SetBounds(0, 50, page->Width(), Workbench_Panel->ClientHeight() - 50);
  box->SetColor(clWhite);
  box->HorzScrollBar().SetVisible(false);
  box->HorzScrollBar().SetRange(box->Width());

  Processing_Event_Panel = MakePageControl<TPanel>(this, box, L"Processing_Event_Panel");
  TPanel* p = Processing_Event_Panel;
  const int pw = box->Width() - 15 - 25;
  PlacePagePanel(p, 15, 15, pw, ITEM_HEIGHT, Theme_Colors[8]);
  p->Hide();
  auto label = [&](const wchar_t* name) { return MakePageControl<TLabel>(this, p, name); };
  Processing_Event_BK_Label = label(L"Processing_Event_BK_Label");
  PlaceColourLabel(Processing_Event_BK_Label, 1, 36, pw - 2, ITEM_HEIGHT - 37, clWhite);
  Processing_Event_BK_Label->SendToBack();
  Processing_Event_Title_Label = label(L"Processing_Event_Title_Label");
  PlacePageLabel(Processing_Event_Title_Label, 15, 0, pw - 30, 36, 20, clWhite, Font_Charset);
  Processing_Event_Title_Label->SetLayout(tlCenter);
  Processing_Event_Title_Label->SetWordWrap(true);
  Processing_Event_Title_Label->SetTransparent(true);
  Processing_Event_Title_Label->SetCaption(L"Processing now");
  Processing_Event_Image = MakePageControl<TImage>(this, p, L"Processing_Event_Image");
  PlacePageImage(Processing_Event_Image, 15, 45, 61, 61);
  LoadBinresImage(Processing_Event_Image, 22002);
  const int textWidth = (pw - 2) - 86 - 15;
  auto text = [&](TLabel* l, int left, int top, int width) {
    PlacePageLabel(l, left, top, width, 20, 16, clBlack, Font_Charset);
    l->SetTransparent(true);
  };
  Processing_Event_Frequency_Label = label(L"Processing_Event_Frequency_Label");
  text(Processing_Event_Frequency_Label, 86, 45, textWidth);
  Processing_Event_SourcePath_Title_Label = label(L"Processing_Event_SourcePath_Title_Label");
  text(Processing_Event_SourcePath_Title_Label, 86, 65, 50);
  Processing_Event_SourcePath_Title_Label->SetCaption(L"From : ");
  Processing_Event_SourcePath_Title_Label->Hide();
  Processing_Event_TargetDrive_Title_Label = label(L"Processing_Event_TargetDrive_Title_Label");
  text(Processing_Event_TargetDrive_Title_Label, 86, 85, 50);
  Processing_Event_TargetDrive_Title_Label->SetCaption(L"To : ");
  Processing_Event_TargetDrive_Title_Label->Hide();
  Processing_Event_SourcePath_Label = label(L"Processing_Event_SourcePath_Label");
  text(Processing_Event_SourcePath_Label, 86, 65, textWidth);
  Processing_Event_TargetDrive_Label = label(L"Processing_Event_TargetDrive_Label");
  text(Processing_Event_TargetDrive_Label, 86, 85, textWidth);

  const int barTop = 85 + 20 + 15;
  const int barWidth = textWidth - 90;
  Processing_Event_Progress_BK_Label = label(L"Processing_Event_Progress_BK_Label");
  PlaceColourLabel(Processing_Event_Progress_BK_Label, 86, barTop, barWidth, 5, clSilver);
  Processing_Event_Progress_Bar_Label = label(L"Processing_Event_Progress_Bar_Label");
  PlaceColourLabel(Processing_Event_Progress_Bar_Label, 86, barTop, 0, 5, Theme_Colors[8]);
  Processing_Event_PercentValue_Label = label(L"Processing_Event_PercentValue_Label");
  const int percentLeft = 86 + barWidth + 10;
  PlacePageLabel(Processing_Event_PercentValue_Label, percentLeft, barTop - 25, 60, 50, 40, Theme_Colors[8],
                 Font_Charset);
  Processing_Event_PercentValue_Label->SetAlignment(taCenter);
  Processing_Event_PercentValue_Label->SetLayout(tlCenter);
  Processing_Event_PercentValue_Label->SetTransparent(true);
  Processing_Event_PercentValue_Label->SetCaption(L"0");
  Processing_Event_PercentSymbol_Label = label(L"Processing_Event_PercentSymbol_Label");
  PlacePageLabel(Processing_Event_PercentSymbol_Label, percentLeft + 60 + 5, barTop - 25 + 2, 20, 50, 30,
                 Theme_Colors[8], Font_Charset);
  Processing_Event_PercentSymbol_Label->SetLayout(tlCenter);
  Processing_Event_PercentSymbol_Label->SetTransparent(true);
  Processing_Event_PercentSymbol_Label->SetCaption(L"%");
  for (TLabel* l : {Processing_Event_Progress_BK_Label, Processing_Event_Progress_Bar_Label,
                    Processing_Event_PercentValue_Label, Processing_Event_PercentSymbol_Label}) {
    l->Hide();
  }
  Processing_Event_Info_Separate_Label = label(L"Processing_Event_Info_Separate_Label");
  PlaceColourLabel(Processing_Event_Info_Separate_Label, 1, 140, pw - 2, 1, Theme_Colors[2]);

  const int btn1Left = pw - 110;
  Processing_Event_Btn1_BK_Shape = MakePageControl<TShape>(this, p, L"Processing_Event_Btn1_BK_Shape");
  Processing_Event_Btn1_Label = label(L"Processing_Event_Btn1_Label");
  PlaceShapeButton(Processing_Event_Btn1_BK_Shape, Processing_Event_Btn1_Label, btn1Left, 144, Theme_Colors[0], 16,
                   Font_Charset);
  Processing_Event_Btn1_Label->SetCaption(L"Cancel");
  Processing_Event_Btn2_BK_Shape = MakePageControl<TShape>(this, p, L"Processing_Event_Btn2_BK_Shape");
  Processing_Event_Btn2_Label = label(L"Processing_Event_Btn2_Label");
  PlaceShapeButton(Processing_Event_Btn2_BK_Shape, Processing_Event_Btn2_Label, btn1Left - 110, 144, Theme_Colors[0],
                   16, Font_Charset);
  Processing_Event_Btn2_Label->SetCaption(L"Pause");
  Processing_Event_Btn1_Label->OnClick = [this](TObject* s) { Processing_Event_Btn1_LabelClick(s); };
  Processing_Event_Btn2_Label->OnClick = [this](TObject* s) { Processing_Event_Btn2_LabelClick(s); };
}

// One item's controls in a list box (schedule or plans page), owned by its
// panel; the panel is placed by the caller's re-stacking.
void TMainForm::MakePlanItemControls(UI_SCHEDULE_PANEL_LISTITEM* item, TScrollBox* box, int top, bool planItem) {
  const int pw = Processing_Event_Panel->Width();
  TPanel* p = new TPanel(this);
  p->SetParent(box);
  item->Panel = p;
  PlacePagePanel(p, 15, top, pw, ITEM_HEIGHT, clSilver);
  auto label = [&]() {
    TLabel* l = new TLabel(p);
    l->SetParent(p);
    return l;
  };
  item->BK_Label = label();
  PlaceColourLabel(item->BK_Label, 1, 36, pw - 2, ITEM_HEIGHT - 37, clWhite);
  item->BK_Label->SendToBack();
  item->Title_Label = label();
  PlacePageLabel(item->Title_Label, 15, 0, pw - 30, 36, 20, clWhite, Font_Charset);
  item->Title_Label->SetLayout(tlCenter);
  item->Title_Label->SetWordWrap(true);
  item->Title_Label->SetTransparent(true);
  item->Image = new TImage(p);
  item->Image->SetParent(p);
  PlacePageImage(item->Image, 15, 45, 61, 61);
  const int textWidth = (pw - 2) - 86 - 15;
  auto text = [&](TLabel* l, int left, int top2, int width) {
    PlacePageLabel(l, left, top2, width, 20, 16, clBlack, Font_Charset);
    l->SetWordWrap(true);
    l->SetTransparent(true);
  };
  item->Frequency_Label = label();
  text(item->Frequency_Label, 86, 45, textWidth);
  item->SourcePath_Title_Label = label();
  text(item->SourcePath_Title_Label, 86, 65, 50);
  item->SourcePath_Label = label();
  text(item->SourcePath_Label, 136, 65, textWidth);
  item->TargetDrive_Title_Label = label();
  text(item->TargetDrive_Title_Label, 86, 85, 50);
  item->TargetDrive_Label = label();
  text(item->TargetDrive_Label, 136, 85, textWidth);
  item->Separate_Label = label();
  PlaceColourLabel(item->Separate_Label, 1, 140, pw - 2, 1, Theme_Colors[2]);
  TShape** shapes[] = {&item->Btn1_BK_Shape, &item->Btn2_BK_Shape, &item->Btn3_BK_Shape, &item->Btn4_BK_Shape};
  TLabel** labels[] = {&item->Btn1_Label, &item->Btn2_Label, &item->Btn3_Label, &item->Btn4_Label};
  for (int b = 0; b < 4; ++b) {
    *shapes[b] = new TShape(p);
    (*shapes[b])->SetParent(p);
    *labels[b] = label();
    PlaceShapeButton(*shapes[b], *labels[b], pw - 110 * (b + 1), 144, Theme_Colors[0], 16, Font_Charset);
    if (!planItem && b >= 2) {
      (*shapes[b])->Hide();
      (*labels[b])->Hide();
    }
  }
}

// ---------------------------------------------------------------- items

UI_SCHEDULE_PANEL_LISTITEM* TMainForm::BuildScheduleItem() {
  auto owned = std::make_unique<UI_SCHEDULE_PANEL_LISTITEM>();
  UI_SCHEDULE_PANEL_LISTITEM* item = owned.get();
  int top = Processing_Event_Panel->Top() + Processing_Event_Panel->Height() + 15;
  for (const std::unique_ptr<UI_SCHEDULE_PANEL_LISTITEM>& other : Schedule_Items_List) {
    if (other && other->Panel) top += other->Panel->Height() + 15;
  }
  MakePlanItemControls(item, Schedule_Events_ScrollBox, top, false);
  item->Panel->Hide();
  item->Btn1_Label->OnClick = [this](TObject* s) { ScheduleItem_Start_Btn_LabelClick(s); };
  item->Btn2_Label->OnClick = [this](TObject* s) { ScheduleItem_Log_Btn_LabelClick(s); };
  if (!Idle_Flag) {
    // A run is under way: its start button is off like those of the others.
    item->Btn1_BK_Shape->SetPenColor(clGray);
    item->Btn1_BK_Shape->SetBrushColor(clGray);
    item->Btn1_Label->SetEnabled(false);
  }
  Schedule_Items_List.push_back(std::move(owned));
  if (Application) Application->ProcessMessages();
  ArrangeScheduleItems();
  return item;
}

void TMainForm::ArrangeScheduleItems() {
  if (Schedule_Items_List.empty()) return;
  TPanel* p = Processing_Event_Panel;
  int a = 15;
  for (const std::unique_ptr<UI_SCHEDULE_PANEL_LISTITEM>& item : Schedule_Items_List) {
    if (!item || !item->Panel) continue;
    item->Panel->SetTop(p->Visible() ? p->Top() + p->Height() + a : a + p->Top() - 15);
    if (item->Panel->Visible()) a += item->Panel->Height() + 15;
  }
  Schedule_Events_ScrollBox->VertScrollBar().SetRange(a + p->Height() + 15);
  Schedule_Events_ScrollBox->VertScrollBar().SetVisible(true);
}

void TMainForm::SetScheduleItemVisible(int index, bool visible) {
  if (index < 0 || static_cast<size_t>(index) >= Schedule_Items_List.size()) return;
  UI_SCHEDULE_PANEL_LISTITEM* item = Schedule_Items_List[static_cast<size_t>(index)].get();
  if (item && item->Panel) item->Panel->SetVisible(visible);
}

void TMainForm::SetScheduleStartButtonsEnabled(bool enabled) {
  const TColor colour = enabled ? Theme_Colors[0] : clGray;
  for (const std::unique_ptr<UI_SCHEDULE_PANEL_LISTITEM>& item : Schedule_Items_List) {
    if (!item || !item->Btn1_BK_Shape || !item->Btn1_Label) continue;
    item->Btn1_BK_Shape->SetPenColor(colour);
    item->Btn1_BK_Shape->SetBrushColor(colour);
    item->Btn1_Label->SetEnabled(enabled);
  }
}

void TMainForm::FreeScheduleItems() {
  for (size_t i = Schedule_Items_List.size(); i-- > 0;) {
    UI_SCHEDULE_PANEL_LISTITEM* item = Schedule_Items_List[i].get();
    // The panel owns the item's controls: they go first, then the panel.
    if (item && item->Panel) item->Panel->Free();
  }
  Schedule_Items_List.clear();
}

void TMainForm::RebuildScheduleList() {
  if (Schedule_List_Building) {
    Schedule_List_Rebuild_Wanted = 1;
    return;
  }
  Schedule_List_Building = 1;
  do {
    Schedule_List_Rebuild_Wanted = 0;
    FillScheduleList();
  } while (Schedule_List_Rebuild_Wanted);
  Schedule_List_Building = 0;
}

void TMainForm::FillScheduleList() {
  FreeScheduleItems();
  if (Scheduled_Plans_List.empty()) {
    Processing_Event_Panel->Hide();
    return;
  }
  const unsigned generation = Schedule_Table_Generation;
  for (size_t i = 0; i < Scheduled_Plans_List.size(); ++i) {
    UI_SCHEDULE_PANEL_LISTITEM* item = BuildScheduleItem();  // pumps messages
    if (generation != Schedule_Table_Generation) Schedule_List_Rebuild_Wanted = 1;
    if (Schedule_List_Rebuild_Wanted || i >= Scheduled_Plans_List.size()) return;
    const BACKUP_PLAN* plan = Scheduled_Plans_List[i];
    item->Panel->SetName(L"Schedule_PlanIndex" + std::to_wstring(i) + L"Panel");
    item->Panel->SetHint(std::to_wstring(i));
    if (!plan) continue;
    // Phone entries keep their item but are not shown; so does the entry
    // running now when the list is rebuilt during its run.
    item->Panel->SetVisible(plan->DeviceKind == PLAN_DEVICE_DRIVE && !plan->Running);
    FillPlanItemTexts(item, *plan, false);
  }
  ArrangeScheduleItems();
}

void TMainForm::ApplyScheduleItemTexts() {
  for (size_t i = 0; i < Schedule_Items_List.size() && i < Scheduled_Plans_List.size(); ++i) {
    if (Schedule_Items_List[i] && Scheduled_Plans_List[i]) {
      FillPlanItemTexts(Schedule_Items_List[i].get(), *Scheduled_Plans_List[i], false);
    }
  }
}

// The schedule entry an item's button stands for: null while the list is
// being built or when the table no longer holds that plan at the item's index.
BACKUP_PLAN* TMainForm::ScheduleEntryOfButton(TObject* sender, int* index) {
  *index = -1;
  if (Schedule_List_Building) return nullptr;
  TControl* label = dynamic_cast<TControl*>(sender);
  if (!label || !label->Parent()) return nullptr;
  const int i = ParseIndexText(label->Parent()->Hint());
  if (i < 0 || static_cast<size_t>(i) >= Schedule_Items_List.size() ||
      static_cast<size_t>(i) >= Scheduled_Plans_List.size()) {
    return nullptr;
  }
  const UI_SCHEDULE_PANEL_LISTITEM* item = Schedule_Items_List[static_cast<size_t>(i)].get();
  BACKUP_PLAN* plan = Scheduled_Plans_List[static_cast<size_t>(i)];
  if (!item || item->Panel != label->Parent() || !plan) return nullptr;
  if (plan->PlanId != item->PlanId || plan->DeviceRoot != item->DeviceRoot) return nullptr;
  *index = i;
  return plan;
}

// ---------------------------------------------------------------- handlers

void TMainForm::ScheduleItem_Start_Btn_LabelClick(TObject* Sender) {
  if (!Idle_Flag) return;
  int index = -1;
  BACKUP_PLAN* plan = ScheduleEntryOfButton(Sender, &index);
  if (!plan) return;
  Selected_Schedule_Index = index;
  if (plan->DeviceKind != PLAN_DEVICE_DRIVE) return;
  StartScheduledPlanNow(index);
}

void TMainForm::ScheduleItem_Log_Btn_LabelClick(TObject* Sender) {
  int index = -1;
  BACKUP_PLAN* plan = ScheduleEntryOfButton(Sender, &index);
  if (!plan) return;
  Selected_Schedule_Index = index;
  OpenPlanReport(plan);
}

void TMainForm::Processing_Event_Btn1_LabelClick(TObject*) {
  const std::wstring question = LangText(20142);
  // The run waits while the question is open.
  Pause_Flag = 1;
  Mobile_Pause_Flag = 1;
  Processing_Event_Btn2_Label->SetCaption(LangText(20133));
  if (AskYesNo(question)) {
    Stop_Flag = 1;
    Mobile_Stop_Flag = 1;
  }
  Pause_Flag = 0;
  Mobile_Pause_Flag = 0;
  Processing_Event_Btn2_Label->SetCaption(LangText(20131));
}

void TMainForm::Processing_Event_Btn2_LabelClick(TObject*) {
  Pause_Flag = Pause_Flag ? 0 : 1;
  Mobile_Pause_Flag = Pause_Flag;
  Processing_Event_Btn2_Label->SetCaption(LangText(Pause_Flag ? 20133 : 20131));
}
