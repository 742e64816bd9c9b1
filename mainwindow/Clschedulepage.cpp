// The schedule page: the title, the "Processing now" panel of the run in
// progress with its cancel and pause buttons, and one item per entry of the
// schedule table in run order.
#include "mainwindow/Clschedulepage.h"

#include "classlib/Formlayoututil.h"
#include "engine/Runprogressutil.h"
#include "mainwindow/Mainwin.h"

// The rebuild helper is handed FillScheduleList as its fill, so both Rebuild() and a rebuild asked
// for during a fill end up in FillScheduleList.
clSchedulePage::clSchedulePage(TMainForm* form, TPanel* panel)
    : clMainWinPage(form, panel), Schedule_List_Rebuild([this]() { FillScheduleList(); }) {}

// ---------------------------------------------------------------- layout

void clSchedulePage::Build() {
  // The page panel covers the whole client area of the workbench panel. The schedule items are not
  // made here: they come only from Rebuild.
  PlacePagePanel(panel_, 0, 0, form_->Workbench_Panel->ClientWidth(), form_->Workbench_Panel->ClientHeight(), clWhite);
  panel_->Show();
  BuildScheduleTitle();
  BuildProcessingPanel();
}

void clSchedulePage::ApplyTexts() {
  // Both title labels get this separator after their language text. The pause button's caption
  // follows Run.Pause_Flag, with 20133 while paused and 20131 otherwise, the same pair the pause
  // click uses.
  const std::wstring sep = L" : ";
  const std::pair<TLabel*, std::wstring> texts[] = {
      {Schedule_Title_Label, form_->LangText(20084)},
      {Processing_Event_SourcePath_Title_Label, form_->LangText(20313) + sep},
      {Processing_Event_TargetDrive_Title_Label, form_->LangText(20314) + sep},
      {Processing_Event_Btn1_Label, form_->LangText(20005)},
      {Processing_Event_Btn2_Label, form_->LangText(form_->Run.Pause_Flag ? 20133 : 20131)},
  };
  for (const auto& t : texts) {
    // Labels are null before Build, so texts applied earlier are skipped for them.
    if (t.first) t.first->SetCaption(t.second);
  }
  ApplyItemTexts();
}

void clSchedulePage::BuildScheduleTitle() {
  TPanel* page = panel_;
  const BYTE charset = form_->Font_Charset;
  Schedule_Title_Panel = MakePageControl<TPanel>(form_, page, L"Schedule_Title_Panel");
  // The title band is 50 pixels high, and the scroll box below starts at top 50 to sit right under
  // it.
  PlacePagePanel(Schedule_Title_Panel, 0, 0, page->Width(), 50, form_->Theme_Colors[3]);
  Schedule_Title_Image = MakePageControl<TImage>(form_, Schedule_Title_Panel, L"Schedule_Title_Image");
  PlacePageImage(Schedule_Title_Image, 8, 4, 33, 41);
  LoadBinresImage(Schedule_Title_Image, L"SCHEDULE_TITLE");
  Schedule_Title_Label = MakePageControl<TLabel>(form_, Schedule_Title_Panel, L"Schedule_Title_Label");
  // The label starts after the image: 8 left margin plus 33 image width plus 8 gap, giving 49. It
  // then takes the rest of the page width.
  const int left = 8 + 33 + 8;
  PlacePageLabel(Schedule_Title_Label, left, 4, page->Width() - left, 41, 20, clBlack, charset);
  Schedule_Title_Label->SetLayout(tlCenter);
  Schedule_Title_Label->SetWordWrap(true);
  Schedule_Title_Label->SetTransparent(true);
  Schedule_Title_Label->SetCaption(L"Schedule List");
}

void clSchedulePage::BuildProcessingPanel() {
  TPanel* page = panel_;
  const BYTE charset = form_->Font_Charset;
  Schedule_Events_ScrollBox = MakePageControl<TScrollBox>(form_, page, L"Schedule_Events_ScrollBox");
  TScrollBox* box = Schedule_Events_ScrollBox;
  // The scroll box fills the workbench from under the 50-pixel title down to its bottom.
  box->SetBounds(0, 50, page->Width(), form_->Workbench_Panel->ClientHeight() - 50);
  box->SetColor(clWhite);
  box->HorzScrollBar().SetVisible(false);
  box->HorzScrollBar().SetRange(box->Width());

  Processing_Event_Panel = MakePageControl<TPanel>(form_, box, L"Processing_Event_Panel");
  TPanel* p = Processing_Event_Panel;
  // The panel width leaves 15 pixels on the left and 25 on the right of the box. For example, a
  // 600-pixel box gives pw = 560.
  const int pw = box->Width() - 15 - 25;
  PlacePagePanel(p, 15, 15, pw, PLAN_ITEM_HEIGHT, form_->Theme_Colors[8]);
  // The panel stays hidden until ShowRun shows it for a run.
  p->Hide();
  auto label = [&](const wchar_t* name) { return MakePageControl<TLabel>(form_, p, name); };
  Processing_Event_BK_Label = label(L"Processing_Event_BK_Label");
  // This white label leaves a 1-pixel theme-coloured edge on the left, right and bottom, and a
  // 36-pixel theme band on top for the title. It is sent to back so the other labels draw over it.
  PlaceColourLabel(Processing_Event_BK_Label, 1, 36, pw - 2, PLAN_ITEM_HEIGHT - 37, clWhite);
  Processing_Event_BK_Label->SendToBack();
  Processing_Event_Title_Label = label(L"Processing_Event_Title_Label");
  PlacePageLabel(Processing_Event_Title_Label, 15, 0, pw - 30, 36, 20, clWhite, charset);
  Processing_Event_Title_Label->SetLayout(tlCenter);
  Processing_Event_Title_Label->SetWordWrap(true);
  Processing_Event_Title_Label->SetTransparent(true);
  Processing_Event_Title_Label->SetCaption(L"Processing now");
  Processing_Event_Image = MakePageControl<TImage>(form_, p, L"Processing_Event_Image");
  PlacePageImage(Processing_Event_Image, 15, 45, 61, 61);
  LoadBinresImage(Processing_Event_Image, 22002);
  // Text starts at 86, to the right of the 61-pixel image placed at 15, and keeps a 15-pixel right
  // margin. With pw = 560 this gives 558 - 86 - 15 = 457.
  const int textWidth = (pw - 2) - 86 - 15;
  auto text = [&](TLabel* l, int left, int top, int width) {
    PlacePageLabel(l, left, top, width, 20, 16, clBlack, charset);
    l->SetTransparent(true);
  };
  Processing_Event_Frequency_Label = label(L"Processing_Event_Frequency_Label");
  text(Processing_Event_Frequency_Label, 86, 45, textWidth);
  Processing_Event_SourcePath_Title_Label = label(L"Processing_Event_SourcePath_Title_Label");
  // The "From" and "To" title labels are built hidden. Their captions are replaced by language
  // texts in ApplyTexts.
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
  BuildProcessingProgress(textWidth);
  BuildProcessingButtons(pw);
}

void clSchedulePage::BuildProcessingProgress(int textWidth) {
  TPanel* p = Processing_Event_Panel;
  const BYTE charset = form_->Font_Charset;
  const TColor theme = form_->Theme_Colors[8];
  auto label = [&](const wchar_t* name) { return MakePageControl<TLabel>(form_, p, name); };
  // The bar sits 15 pixels under the target line, which spans 85 to 105, so barTop = 120. The bar
  // is 90 pixels shorter than the text to leave room for the percentage. With textWidth 457 this
  // gives barWidth 367.
  const int barTop = 85 + 20 + 15;
  const int barWidth = textWidth - 90;
  Processing_Event_Progress_BK_Label = label(L"Processing_Event_Progress_BK_Label");
  PlaceColourLabel(Processing_Event_Progress_BK_Label, 86, barTop, barWidth, 5, clSilver);
  Processing_Event_Progress_Bar_Label = label(L"Processing_Event_Progress_Bar_Label");
  // The bar starts empty. ShowRunProgress later sets its width against the full width of the
  // silver background.
  PlaceColourLabel(Processing_Event_Progress_Bar_Label, 86, barTop, 0, 5, theme);
  Processing_Event_PercentValue_Label = label(L"Processing_Event_PercentValue_Label");
  // The number goes 10 pixels right of the bar's end, 60 wide, and the % sign 5 pixels after it.
  // With barWidth 367 they start at 463 and 528.
  const int percentLeft = 86 + barWidth + 10;
  // The number is 50 high from barTop - 25, so its centre lines up with the bar.
  PlacePageLabel(Processing_Event_PercentValue_Label, percentLeft, barTop - 25, 60, 50, 40, theme, charset);
  Processing_Event_PercentValue_Label->SetAlignment(taCenter);
  Processing_Event_PercentValue_Label->SetLayout(tlCenter);
  Processing_Event_PercentValue_Label->SetTransparent(true);
  Processing_Event_PercentValue_Label->SetCaption(L"0");
  Processing_Event_PercentSymbol_Label = label(L"Processing_Event_PercentSymbol_Label");
  PlacePageLabel(Processing_Event_PercentSymbol_Label, percentLeft + 60 + 5, barTop - 25 + 2, 20, 50, 30, theme,
                 charset);
  Processing_Event_PercentSymbol_Label->SetLayout(tlCenter);
  Processing_Event_PercentSymbol_Label->SetTransparent(true);
  Processing_Event_PercentSymbol_Label->SetCaption(L"%");
  // The progress labels stay hidden until ShowRun turns them on.
  ShowProgressLabels(false);
}

void clSchedulePage::BuildProcessingButtons(int panelWidth) {
  TPanel* p = Processing_Event_Panel;
  const BYTE charset = form_->Font_Charset;
  const TColor button = form_->Theme_Colors[0];
  auto label = [&](const wchar_t* name) { return MakePageControl<TLabel>(form_, p, name); };
  Processing_Event_Info_Separate_Label = label(L"Processing_Event_Info_Separate_Label");
  // The 1-pixel separator at 140 sits just above the buttons, which start at 144.
  PlaceColourLabel(Processing_Event_Info_Separate_Label, 1, 140, panelWidth - 2, 1, form_->Theme_Colors[2]);

  // Cancel sits 110 pixels in from the panel's right edge, and Pause another 110 to its left.
  const int btn1Left = panelWidth - 110;
  Processing_Event_Btn1_BK_Shape = MakePageControl<TShape>(form_, p, L"Processing_Event_Btn1_BK_Shape");
  Processing_Event_Btn1_Label = label(L"Processing_Event_Btn1_Label");
  PlaceShapeButton(Processing_Event_Btn1_BK_Shape, Processing_Event_Btn1_Label, btn1Left, 144, button, 16, charset);
  Processing_Event_Btn1_Label->SetCaption(L"Cancel");
  Processing_Event_Btn2_BK_Shape = MakePageControl<TShape>(form_, p, L"Processing_Event_Btn2_BK_Shape");
  Processing_Event_Btn2_Label = label(L"Processing_Event_Btn2_Label");
  PlaceShapeButton(Processing_Event_Btn2_BK_Shape, Processing_Event_Btn2_Label, btn1Left - 110, 144, button, 16,
                   charset);
  Processing_Event_Btn2_Label->SetCaption(L"Pause");
  TLabel::ShareFace({Processing_Event_Btn1_Label, Processing_Event_Btn2_Label});
  Processing_Event_Btn1_Label->OnClick = [this](TObject* s) { Processing_Event_Btn1_LabelClick(s); };
  Processing_Event_Btn2_Label->OnClick = [this](TObject* s) { Processing_Event_Btn2_LabelClick(s); };
}

// ---------------------------------------------------------------- items

UI_SCHEDULE_PANEL_LISTITEM* clSchedulePage::BuildScheduleItem() {
  // The list owns the item through the unique_ptr. The returned raw pointer stays valid until
  // FreeScheduleItems clears the list.
  auto owned = std::make_unique<UI_SCHEDULE_PANEL_LISTITEM>();
  UI_SCHEDULE_PANEL_LISTITEM* item = owned.get();
  // The first guess at the top counts every existing item, hidden ones too. ArrangeScheduleItems
  // then recomputes all positions anyway.
  int top = Processing_Event_Panel->Top() + Processing_Event_Panel->Height() + 15;
  for (const std::unique_ptr<UI_SCHEDULE_PANEL_LISTITEM>& other : Schedule_Items_List) {
    if (other && other->Panel) top += other->Panel->Height() + 15;
  }
  MakePlanItemControls(*form_, item, Schedule_Events_ScrollBox, top, false);
  // Items start hidden. FillScheduleList decides whether each one is shown.
  item->Panel->Hide();
  item->Btn1_Label->OnClick = [this](TObject* s) { ScheduleItem_Start_Btn_LabelClick(s); };
  item->Btn2_Label->OnClick = [this](TObject* s) { ScheduleItem_Log_Btn_LabelClick(s); };
  // An item made during a run gets the same grey, disabled start button that
  // SetScheduleStartButtonsEnabled(false) gives the others.
  if (!form_->Run.Idle_Flag) {
    // A run is under way: its start button is off like those of the others.
    item->Btn1_BK_Shape->SetPenColor(clGray);
    item->Btn1_BK_Shape->SetBrushColor(clGray);
    item->Btn1_Label->SetEnabled(false);
  }
  Schedule_Items_List.push_back(std::move(owned));
  // Pumping messages lets other handlers run mid-fill, including ones that rebuild the schedule
  // table. That is why FillScheduleList checks the generation after each item.
  if (Application) Application->ProcessMessages();
  ArrangeScheduleItems();
  return item;
}

void clSchedulePage::ArrangeScheduleItems() {
  // With no items the scroll range is left as it was.
  if (Schedule_Items_List.empty()) return;
  TPanel* p = Processing_Event_Panel;
  int a = 15;
  for (const std::unique_ptr<UI_SCHEDULE_PANEL_LISTITEM>& item : Schedule_Items_List) {
    if (!item || !item->Panel) continue;
    // When the processing panel is shown, items go below it. When it is hidden, the first item
    // takes the panel's own top instead, since a + Top - 15 equals Top for a = 15. Hidden items
    // get a position but do not advance a, so the next shown item lands on top of them.
    item->Panel->SetTop(p->Visible() ? p->Top() + p->Height() + a : a + p->Top() - 15);
    if (item->Panel->Visible()) a += item->Panel->Height() + 15;
  }
  // The range always adds the processing panel's height, even when that panel is hidden.
  Schedule_Events_ScrollBox->VertScrollBar().SetRange(a + p->Height() + 15);
  Schedule_Events_ScrollBox->VertScrollBar().SetVisible(true);
}

void clSchedulePage::SetScheduleItemVisible(int index, bool visible) {
  // An index outside the list is ignored.
  if (index < 0 || static_cast<size_t>(index) >= Schedule_Items_List.size()) return;
  UI_SCHEDULE_PANEL_LISTITEM* item = Schedule_Items_List[static_cast<size_t>(index)].get();
  if (item && item->Panel) item->Panel->SetVisible(visible);
}

void clSchedulePage::SetScheduleStartButtonsEnabled(bool enabled) {
  // Enabled buttons take theme colour 0, the colour BuildProcessingButtons uses. Disabled ones
  // take the grey of BuildScheduleItem.
  const TColor colour = enabled ? form_->Theme_Colors[0] : clGray;
  for (const std::unique_ptr<UI_SCHEDULE_PANEL_LISTITEM>& item : Schedule_Items_List) {
    if (!item || !item->Btn1_BK_Shape || !item->Btn1_Label) continue;
    item->Btn1_BK_Shape->SetPenColor(colour);
    item->Btn1_BK_Shape->SetBrushColor(colour);
    item->Btn1_Label->SetEnabled(enabled);
  }
}

void clSchedulePage::FreeScheduleItems() {
  // Panels are freed from last to first. The item structs themselves go with the clear below.
  for (size_t i = Schedule_Items_List.size(); i-- > 0;) {
    UI_SCHEDULE_PANEL_LISTITEM* item = Schedule_Items_List[i].get();
    // The panel owns the item's controls: they go first, then the panel.
    if (item && item->Panel) item->Panel->Free();
  }
  Schedule_Items_List.clear();
}

void clSchedulePage::Rebuild() { Schedule_List_Rebuild.Rebuild(); }

void clSchedulePage::FillScheduleList() {
  // The old items always go first, so an empty table leaves no items at all, and the run panel is
  // hidden as well.
  FreeScheduleItems();
  if (form_->Schedule_Table.Scheduled_Plans_List.empty()) {
    Processing_Event_Panel->Hide();
    return;
  }
  // The generation is read once, so any change to the table during the pumps inside
  // BuildScheduleItem can be detected.
  const unsigned generation = form_->Schedule_Table_Generation;
  for (size_t i = 0; i < form_->Schedule_Table.Scheduled_Plans_List.size(); ++i) {
    UI_SCHEDULE_PANEL_LISTITEM* item = BuildScheduleItem();  // pumps messages
    // The table was rebuilt meanwhile: the list starts again from the loop.
    if (generation != form_->Schedule_Table_Generation) Schedule_List_Rebuild.Request();
    // This leaves early without arranging, so the new fill that was asked for does the layout. The
    // size test also covers a table that shrank during the pump.
    if (Schedule_List_Rebuild.Wanted() || i >= form_->Schedule_Table.Scheduled_Plans_List.size()) return;
    const BACKUP_PLAN* plan = form_->Schedule_Table.Scheduled_Plans_List[i];
    // The hint carries the table index. ScheduleEntryOfButton parses it back from the parent of
    // the clicked label.
    item->Panel->SetName(L"Schedule_PlanIndex" + std::to_wstring(i) + L"Panel");
    item->Panel->SetHint(std::to_wstring(i));
    // A null entry keeps its hidden, textless item, so item indexes still match table indexes.
    if (!plan) continue;
    // Phone entries keep their item but are not shown; so does the entry
    // running now when the list is rebuilt during its run.
    item->Panel->SetVisible(plan->DeviceKind == PLAN_DEVICE_DRIVE && !plan->Running);
    FillPlanItemTexts(*form_, item, *plan, false);
  }
  ArrangeScheduleItems();
}

void clSchedulePage::ApplyItemTexts() {
  const SCHEDULED_PLAN_LIST& plans = form_->Schedule_Table.Scheduled_Plans_List;
  // Items and entries are paired by index, up to the shorter of the two lists. Null slots are
  // skipped.
  for (size_t i = 0; i < Schedule_Items_List.size() && i < plans.size(); ++i) {
    if (Schedule_Items_List[i] && plans[i]) {
      FillPlanItemTexts(*form_, Schedule_Items_List[i].get(), *plans[i], false);
    }
  }
}

// The schedule entry an item's button stands for: null while the list is
// being built or when the table no longer holds that plan at the item's index.
BACKUP_PLAN* clSchedulePage::ScheduleEntryOfButton(TObject* sender, int* index) {
  *index = -1;
  // Clicks during a fill return null, so the caller's index stays -1.
  if (Schedule_List_Rebuild.Building()) return nullptr;
  TControl* label = dynamic_cast<TControl*>(sender);
  if (!label || !label->Parent()) return nullptr;
  const int i = ParseIndexText(label->Parent()->Hint());
  if (i < 0 || static_cast<size_t>(i) >= Schedule_Items_List.size() ||
      static_cast<size_t>(i) >= form_->Schedule_Table.Scheduled_Plans_List.size()) {
    return nullptr;
  }
  const UI_SCHEDULE_PANEL_LISTITEM* item = Schedule_Items_List[static_cast<size_t>(i)].get();
  BACKUP_PLAN* plan = form_->Schedule_Table.Scheduled_Plans_List[static_cast<size_t>(i)];
  // The panel at that index must be the label's own parent, so a click from a panel whose hint no
  // longer fits is refused.
  if (!item || item->Panel != label->Parent() || !plan) return nullptr;
  // The table entry must still carry the plan id and device root the item holds. If the entry at
  // this index has changed, the click is ignored.
  if (plan->PlanId != item->PlanId || plan->DeviceRoot != item->DeviceRoot) return nullptr;
  *index = i;
  return plan;
}

// ---------------------------------------------------------------- handlers

void clSchedulePage::ScheduleItem_Start_Btn_LabelClick(TObject* Sender) {
  // A start click is ignored while a run is under way.
  if (!form_->Run.Idle_Flag) return;
  int index = -1;
  BACKUP_PLAN* plan = ScheduleEntryOfButton(Sender, &index);
  if (!plan) return;
  // The selection is recorded even for entries that are not drives; only drive entries then start.
  form_->Selected_Schedule_Index = index;
  if (plan->DeviceKind != PLAN_DEVICE_DRIVE) return;
  form_->StartScheduledPlanNow(index);
}

// The log button has no idle check, so a report can be opened during a run.
void clSchedulePage::ScheduleItem_Log_Btn_LabelClick(TObject* Sender) {
  int index = -1;
  BACKUP_PLAN* plan = ScheduleEntryOfButton(Sender, &index);
  if (!plan) return;
  form_->Selected_Schedule_Index = index;
  OpenPlanReport(*form_, plan);
}

void clSchedulePage::Processing_Event_Btn1_LabelClick(TObject*) {
  const std::wstring question = form_->LangText(20142);
  // The run waits while the question is open.
  form_->Run_Gate.SetPaused(true);
  // While the question is open, the pause button shows the paused text.
  Processing_Event_Btn2_Label->SetCaption(form_->LangText(20133));
  // A stop is asked for only on yes. The pause is lifted on both answers.
  if (form_->AskYesNo(question)) form_->Run_Gate.RequestStop();
  form_->Run_Gate.SetPaused(false);
  Processing_Event_Btn2_Label->SetCaption(form_->LangText(20131));
}

void clSchedulePage::Processing_Event_Btn2_LabelClick(TObject*) {
  // This toggles the gate's pause. The caption then follows the gate's new state, using the same
  // two texts as ApplyTexts.
  form_->Run_Gate.SetPaused(!form_->Run_Gate.IsPaused());
  Processing_Event_Btn2_Label->SetCaption(form_->LangText(form_->Run_Gate.IsPaused() ? 20133 : 20131));
}

void clSchedulePage::Processing_Event_ImageClick(TObject*) {}

// ---------------------------------------------------------------- the run panel

void clSchedulePage::ShowProgressLabels(bool shown) {
  // Labels still null before the build are skipped.
  for (TLabel* l : {Processing_Event_Progress_BK_Label, Processing_Event_Progress_Bar_Label,
                    Processing_Event_PercentValue_Label, Processing_Event_PercentSymbol_Label}) {
    if (l) l->SetVisible(shown);
  }
}

// The target text goes into the label on the source-path line. The file and remaining-time labels
// are cleared here, to be filled by ShowRunFile and ShowRemainingTime as the run goes on.
void clSchedulePage::ShowRun(int pictureId, const std::wstring& title, const std::wstring& targetText) {
  if (Processing_Event_Image) LoadBinresImage(Processing_Event_Image, pictureId);
  const std::pair<TLabel*, std::wstring> texts[] = {
      {Processing_Event_SourcePath_Label, targetText},    {Processing_Event_Title_Label, title},
      {Processing_Event_Frequency_Label, std::wstring()}, {Processing_Event_TargetDrive_Label, std::wstring()},
      {Processing_Event_PercentValue_Label, L"0"},        {Processing_Event_PercentSymbol_Label, L"%"},
  };
  for (const auto& t : texts) {
    if (t.first) t.first->SetCaption(t.second);
  }
  // The bar is reset to zero width so a new run does not start from the last run's progress.
  if (Processing_Event_Progress_Bar_Label) Processing_Event_Progress_Bar_Label->SetWidth(0);
  ShowProgressLabels(true);
  if (Processing_Event_Panel) Processing_Event_Panel->Show();
}

void clSchedulePage::HideRun() {
  // HideRun leaves the bar, number and sign in the same zero state ShowRun starts from.
  if (Processing_Event_Progress_Bar_Label) Processing_Event_Progress_Bar_Label->SetWidth(0);
  if (Processing_Event_PercentValue_Label) Processing_Event_PercentValue_Label->SetCaption(L"0");
  if (Processing_Event_PercentSymbol_Label) Processing_Event_PercentSymbol_Label->SetCaption(L"%");
  ShowProgressLabels(false);
  HidePanel();
}

void clSchedulePage::HidePanel() {
  if (Processing_Event_Panel) Processing_Event_Panel->Hide();
}

void clSchedulePage::ShowRunProgress(ULONGLONG done, ULONGLONG total) {
  // The width is only set when both labels exist, because the bar's width is scaled from the
  // background label's full width.
  if (Processing_Event_Progress_Bar_Label && Processing_Event_Progress_BK_Label) {
    Processing_Event_Progress_Bar_Label->SetWidth(
        ScaleProgressWidth(Processing_Event_Progress_BK_Label->Width(), done, total));
  }
  if (Processing_Event_PercentValue_Label) {
    Processing_Event_PercentValue_Label->SetCaption(std::to_wstring(ProgressPercent(done, total)));
  }
}

void clSchedulePage::ShowRunFile(const std::wstring& path) {
  if (Processing_Event_Frequency_Label) Processing_Event_Frequency_Label->SetCaption(path);
}

void clSchedulePage::ShowRemainingTime(const std::wstring& text) {
  if (Processing_Event_TargetDrive_Label) Processing_Event_TargetDrive_Label->SetCaption(text);
}

int clSchedulePage::ProgressBarWidth() const {
  // This returns 0 until BuildProcessingProgress has made the background label.
  return Processing_Event_Progress_BK_Label ? Processing_Event_Progress_BK_Label->Width() : 0;
}
