// The plan wizard laid out in code, once, by its constructor: the window and
// title row, the plan panel with the step indicator and the summary, the Back
// and Next buttons, step 1 with its three tab pages, step 2 with the first
// volume item (and the further items made at run time) and step 3 with the
// six frequency choices and their value fields. Many controls copy the
// geometry of one laid out before them, so the order of the builders matters.
#include "dialogs/Addbackupplan_win.h"

#include "classlib/Formlayoututil.h"
#include "dialogs/Windowhost.h"

namespace {

// Name parts of the basic-folder entries, in Basic_Entries order. MakeComponents turns each one
// into names such as "Basic_<part>_Check_Image".
const wchar_t* const kBasicNames[BASIC_ENTRY_COUNT] = {L"AllData",  L"UserData", L"Documents", L"Music",
                                                       L"Pictures", L"Videos",   L"Downloads", L"Desktop"};
// Name parts of the frequency choices, in Frequency_Choices order, used the same way to make
// "Frequency_<part>_..." names.
const wchar_t* const kFrequencyNames[FREQ_COUNT] = {L"Realtime",  L"EveryHour",  L"EveryDay",
                                                    L"EveryWeek", L"EveryMonth", L"Snapshot"};
// Name prefixes of the value fields, indexed by field like kRanges. Each prefix ends in an
// underscore, so the part names ("Edit", "Inc_Label", ...) are appended directly.
const wchar_t* const kFieldPrefixes[FIELD_COUNT] = {L"Frequency_EveryHour_SetMin_",  L"Frequency_EveryDay_SetHour_",
                                                    L"Frequency_EveryDay_SetMin_",   L"Frequency_EveryWeek_SetDay_",
                                                    L"Frequency_EveryWeek_SetHour_", L"Frequency_EveryWeek_SetMin_",
                                                    L"Frequency_EveryMonth_SetDay_"};

// Texts take the character set of the host's language, which the wizard's own
// font carries (set first thing by BuildLayout).
BYTE Charset(const TComponent* control) {
  // Walks the owner chain, nearest owner first, and takes the font charset of the first form it
  // meets. A control with no form among its owners gets DEFAULT_CHARSET.
  for (const TComponent* owner = control->Owner(); owner; owner = owner->Owner()) {
    if (const auto* form = dynamic_cast<const TForm*>(owner)) return form->Font().Charset();
  }
  return DEFAULT_CHARSET;
}

// Panels: no border, their own white background, double-buffered, no caption.
void PlacePanel(TPanel* panel, int left, int top, int width, int height, bool visible) {
  PlacePagePanel(panel, left, top, width, height, clWhite);
  panel->SetVisible(visible);
  // Brought to the front among its siblings. The step and tab pages share bounds, so their
  // visibility decides which page is seen.
  panel->BringToFront();
}

// Defaults of a text label: a 16 pixel font, black, left aligned, vertically centred, wrapping,
// arrow cursor. Callers copy a style and change only what differs.
struct LABEL_STYLE {
  int FontHeight = 16;
  TColor FontColour = clBlack;
  bool Bold = false;
  TAlignment Alignment = taLeftJustify;
  TTextLayout Layout = tlCenter;
  bool Wrap = true;
  bool Hand = false;
};

// A text label, transparent over its parent.
void PlaceText(TLabel* label, int left, int top, int width, int height, const LABEL_STYLE& s,
               const std::wstring& text) {
  // AutoSize goes off before SetBounds so that the given size holds whatever the text.
  label->SetAutoSize(false);
  label->SetBounds(left, top, width, height);
  label->SetTransparent(true);
  label->Font().SetHeight(s.FontHeight);
  label->Font().SetColor(s.FontColour);
  label->Font().SetBold(s.Bold);
  // Read through the owner chain, so it depends on the form's charset that BuildLayout sets before
  // any label is placed.
  label->Font().SetCharset(Charset(label));
  label->SetAlignment(s.Alignment);
  label->SetLayout(s.Layout);
  label->SetWordWrap(s.Wrap);
  // Only sets the hand cursor; a label whose style has Hand false keeps the cursor it already had.
  if (s.Hand) label->SetCursor(crHandPoint);
  label->SetCaption(text);
  label->BringToFront();
}

// A line or frame: an opaque label without text.
void PlaceBar(TLabel* label, int left, int top, int width, int height, TColor colour, bool atBack = false) {
  label->SetAutoSize(false);
  label->SetBounds(left, top, width, height);
  // An empty caption with an opaque background leaves just a coloured rectangle.
  label->SetCaption(std::wstring());
  label->SetTransparent(false);
  label->SetColor(colour);
  if (atBack) {
    // Frames go behind the controls laid on top of them, so their colour shows only in the gaps
    // left between those controls.
    label->SendToBack();
  } else {
    label->BringToFront();
  }
}

void PlaceImage(TImage* image, int left, int top, int width, int height, bool hand) {
  PlacePageImage(image, left, top, width, height);
  if (hand) image->SetCursor(crHandPoint);
  image->BringToFront();
}

// Sets the text, then lets the label take the size of its text.
void SizeToText(TLabel* label, const std::wstring& text) {
  // Wrapping is turned off first so that the auto size gives one line of text. Controls placed
  // afterwards through Right() of this label then start where its text ends.
  label->SetAutoSize(false);
  label->SetWordWrap(false);
  label->SetCaption(text);
  label->SetAutoSize(true);
}

// Right and Bottom give the edge one pixel past the control. Most builders chain the next control
// from them, which is why hidden controls still count in a layout.
int Right(const TControl* c) { return c->Left() + c->Width(); }
int Bottom(const TControl* c) { return c->Top() + c->Height(); }

void PlaceEdit(TEdit* edit, int left, int top, int width, int height, int fontHeight, const std::wstring& text) {
  edit->SetBounds(left, top, width, height);
  // ParentColor off keeps the white background from being replaced by the parent's colour.
  edit->SetParentColor(false);
  edit->SetColor(clWhite);
  edit->Font().SetHeight(fontHeight);
  edit->Font().SetCharset(Charset(edit));
  edit->SetAlignment(taLeftJustify);
  edit->SetText(text);
  edit->BringToFront();
}

// Blank pixels each side of a week day's name inside its edit.
const int WEEK_DAY_TEXT_MARGIN = 3;

// The frame width (at least the given one) whose edit shows every week day
// name of the window's language whole: the frame holds the edit 5 pixels in
// from each side, and the edit its margins and a pixel for the caret.
int WeekDayFrameWidth(const TEdit* edit, const std::vector<std::wstring>& names, int atLeast) {
  // Measures on the screen's device context with the edit's own font selected, then restores the
  // previous object before releasing the context.
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, edit->Font().Handle());
  int widest = 0;
  for (const std::wstring& name : names) {
    RECT r = {0, 0, 0, 0};
    // DT_CALCRECT only measures; it does not draw. With DT_SINGLELINE each name is measured as one
    // line.
    DrawTextW(dc, name.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    if (r.right - r.left > widest) widest = r.right - r.left;
  }
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  // 2 * 3 for the margins, 1 for the caret, 10 for the edit's inset of 5 on each side, and 2 for
  // the grey border's pixel on each side. A widest name of 80 gives 99, so 100 is kept; 90 gives
  // 109.
  const int needed = widest + 2 * WEEK_DAY_TEXT_MARGIN + 1 + 10 + 2;
  return needed > atLeast ? needed : atLeast;
}

void PlaceList(TListView* list, int left, int top, int width, int height, TImageList* images) {
  list->SetBounds(left, top, width, height);
  list->SetParentColor(false);
  list->SetColor(clWhite);
  list->Font().SetHeight(18);
  list->Font().SetCharset(Charset(list));
  // Whole rows select, and with no header the single visible column reads as a plain list. The
  // columns themselves are added in MakeComponents.
  list->SetRowSelect(true);
  list->SetShowColumnHeaders(false);
  list->SetSmallImages(images);
  list->BringToFront();
}

}  // namespace

// ---------------------------------------------------------------- components

// Every component with its name and parent, and the design pictures.
void TAddBackupPlan_Form::MakeComponents() {
  // Every control is made with its parent, so each parent is made before anything that sits on it:
  // the plan panel before its steps, and the steps before their contents.
  Title_Image = MakePageControl<TImage>(this, this, L"Title_Image");
  Close_Image = MakePageControl<TImage>(this, this, L"Close_Image");
  Minimize_Image = MakePageControl<TImage>(this, this, L"Minimize_Image");
  Title_Label = MakePageControl<TLabel>(this, this, L"Title_Label");
  Step_Back_Btn_BK_Shape = MakePageControl<TShape>(this, this, L"Step_Back_Btn_BK_Shape");
  Step_Next_Btn_BK_Shape = MakePageControl<TShape>(this, this, L"Step_Next_Btn_BK_Shape");
  Step_Back_Btn_Label = MakePageControl<TLabel>(this, this, L"Step_Back_Btn_Label");
  Step_Next_Btn_Label = MakePageControl<TLabel>(this, this, L"Step_Next_Btn_Label");
  AddBackupPlan_Panel = MakePageControl<TPanel>(this, this, L"AddBackupPlan_Panel");
  // The image lists are components, not controls, and have no parent.
  CheckBox_ImageList = MakePageComponent<TImageList>(this, L"CheckBox_ImageList");
  FileIcon_ImageList = MakePageComponent<TImageList>(this, L"FileIcon_ImageList");
  CloudType_ImageList = MakePageComponent<TImageList>(this, L"CloudType_ImageList");

  // Everything from here to the step panels sits on the plan panel.
  TPanel* pp = AddBackupPlan_Panel;
  Add_Step1_Image = MakePageControl<TImage>(this, pp, L"Add_Step1_Image");
  Add_Step1_Label = MakePageControl<TLabel>(this, pp, L"Add_Step1_Label");
  Add_Arrow1_Image = MakePageControl<TImage>(this, pp, L"Add_Arrow1_Image");
  Add_Step2_Image = MakePageControl<TImage>(this, pp, L"Add_Step2_Image");
  Add_Step2_Label = MakePageControl<TLabel>(this, pp, L"Add_Step2_Label");
  Add_Arrow2_Image = MakePageControl<TImage>(this, pp, L"Add_Arrow2_Image");
  Add_Step3_Image = MakePageControl<TImage>(this, pp, L"Add_Step3_Image");
  Add_Step3_Label = MakePageControl<TLabel>(this, pp, L"Add_Step3_Label");
  BackupContent_Separate_Label = MakePageControl<TLabel>(this, pp, L"BackupContent_Separate_Label");
  Selected_Files_Label = MakePageControl<TLabel>(this, pp, L"Selected_Files_Label");
  Selected_WillBeBackupTo_Title_Label = MakePageControl<TLabel>(this, pp, L"Selected_WillBeBackupTo_Title_Label");
  Selected_TargetDrive_Label = MakePageControl<TLabel>(this, pp, L"Selected_TargetDrive_Label");
  Selected_Frequency_Title_Label = MakePageControl<TLabel>(this, pp, L"Selected_Frequency_Title_Label");
  Selected_Frequency_Label = MakePageControl<TLabel>(this, pp, L"Selected_Frequency_Label");
  Step1_BackupContent_Panel = MakePageControl<TPanel>(this, pp, L"Step1_BackupContent_Panel");
  Step2_SelectTargetDrive_Panel = MakePageControl<TPanel>(this, pp, L"Step2_SelectTargetDrive_Panel");
  Step3_SetFrequency_Panel = MakePageControl<TPanel>(this, pp, L"Step3_SetFrequency_Panel");

  TPanel* s1 = Step1_BackupContent_Panel;
  BasicFolder_Label = MakePageControl<TLabel>(this, s1, L"BasicFolder_Label");
  BasicFolder_HighLight_UnderLine_Label = MakePageControl<TLabel>(this, s1, L"BasicFolder_HighLight_UnderLine_Label");
  SpecifyFolder_Label = MakePageControl<TLabel>(this, s1, L"SpecifyFolder_Label");
  SpecifyFolder_HighLight_UnderLine_Label =
      MakePageControl<TLabel>(this, s1, L"SpecifyFolder_HighLight_UnderLine_Label");
  Cloud_Label = MakePageControl<TLabel>(this, s1, L"Cloud_Label");
  Cloud_HighLight_UnderLine_Label = MakePageControl<TLabel>(this, s1, L"Cloud_HighLight_UnderLine_Label");
  BackupContent_Tag_Separate_Label = MakePageControl<TLabel>(this, s1, L"BackupContent_Tag_Separate_Label");
  BasicFolder_Panel = MakePageControl<TPanel>(this, s1, L"BasicFolder_Panel");
  SpecifyFolder_Panel = MakePageControl<TPanel>(this, s1, L"SpecifyFolder_Panel");
  Cloud_Panel = MakePageControl<TPanel>(this, s1, L"Cloud_Panel");
  // Every basic entry starts with the ticked picture. BuildBasicFolderPage later gives only the
  // AllData entry the empty picture.
  for (int i = 0; i < BASIC_ENTRY_COUNT; ++i) {
    const std::wstring base = std::wstring(L"Basic_") + kBasicNames[i];
    Basic_Entries[i].Check_Image = MakePageControl<TImage>(this, BasicFolder_Panel, base + L"_Check_Image");
    Basic_Entries[i].Label = MakePageControl<TLabel>(this, BasicFolder_Panel, base + L"_Label");
    Basic_Entries[i].Des_Label = MakePageControl<TLabel>(this, BasicFolder_Panel, base + L"_Des_Label");
    LoadBinresImage(Basic_Entries[i].Check_Image, WIZARD_PICTURE_TICKED);
  }
  SpecifyFolder_BK_Label = MakePageControl<TLabel>(this, SpecifyFolder_Panel, L"SpecifyFolder_BK_Label");
  SourcePath_BK_Label = MakePageControl<TLabel>(this, SpecifyFolder_Panel, L"SourcePath_BK_Label");
  SourcePath_Edit = MakePageControl<TEdit>(this, SpecifyFolder_Panel, L"SourcePath_Edit");
  Src_DriveLetter_ListView = MakePageControl<TListView>(this, SpecifyFolder_Panel, L"Src_DriveLetter_ListView");
  Src_Files_ListView = MakePageControl<TListView>(this, SpecifyFolder_Panel, L"Src_Files_ListView");
  Cloud_BK_Label = MakePageControl<TLabel>(this, Cloud_Panel, L"Cloud_BK_Label");
  Cloud_SrcPath_BK_Label = MakePageControl<TLabel>(this, Cloud_Panel, L"Cloud_SrcPath_BK_Label");
  Cloud_SrcPath_Edit = MakePageControl<TEdit>(this, Cloud_Panel, L"Cloud_SrcPath_Edit");
  Cloud_Type_ListView = MakePageControl<TListView>(this, Cloud_Panel, L"Cloud_Type_ListView");
  Cloud_SrcFiles_ListView = MakePageControl<TListView>(this, Cloud_Panel, L"Cloud_SrcFiles_ListView");
  // Widths given here are set again by the page builders once the lists are sized.
  Src_DriveLetter_ListView->AddColumn(L"DriveLetter", 256);
  Src_Files_ListView->AddColumn(L"FileName", 477);
  Cloud_Type_ListView->AddColumn(L"CloudType", 256);
  Cloud_SrcFiles_ListView->AddColumn(L"Cloud_FileName", 477);
  // A second column of width 0 holds the account id next to each cloud file name.
  Cloud_SrcFiles_ListView->AddColumn(L"Cloud_AccoundID", 0);

  TPanel* s2 = Step2_SelectTargetDrive_Panel;
  DiskVolume_Tag_Separate_Label = MakePageControl<TLabel>(this, s2, L"DiskVolume_Tag_Separate_Label");
  DiskVolumes_ScrollBox = MakePageControl<TScrollBox>(this, s2, L"DiskVolumes_ScrollBox");
  // Volume_00_Panel is the template item: AddVolumePanel copies its geometry and places every
  // later item to its right.
  Volume_00_Panel = MakePageControl<TPanel>(this, DiskVolumes_ScrollBox, L"Volume_00_Panel");
  TPanel* vp = Volume_00_Panel;
  Volume_00_BK_Label = MakePageControl<TLabel>(this, vp, L"Volume_00_BK_Label");
  Volume_00_Info_Image = MakePageControl<TImage>(this, vp, L"Volume_00_Info_Image");
  Volume_00_Info_Name_Label = MakePageControl<TLabel>(this, vp, L"Volume_00_Info_Name_Label");
  Volume_00_Info_Capacity_Label = MakePageControl<TLabel>(this, vp, L"Volume_00_Info_Capacity_Label");
  Volume_00_Info_Capacity_Progress_BK_Label =
      MakePageControl<TLabel>(this, vp, L"Volume_00_Info_Capacity_Progress_BK_Label");
  Volume_00_Info_Capacity_Progress_Bar_Label =
      MakePageControl<TLabel>(this, vp, L"Volume_00_Info_Capacity_Progress_Bar_Label");
  Volume_00_Info_FreeSpace_Label = MakePageControl<TLabel>(this, vp, L"Volume_00_Info_FreeSpace_Label");
  Volume_00_Disk_Name_Label = MakePageControl<TLabel>(this, vp, L"Volume_00_Disk_Name_Label");
  Volume_00_RootPath_Label = MakePageControl<TLabel>(this, vp, L"Volume_00_RootPath_Label");
  Volume_00_Capacity_Label = MakePageControl<TLabel>(this, vp, L"Volume_00_Capacity_Label");
  Volume_00_FreeSpace_Label = MakePageControl<TLabel>(this, vp, L"Volume_00_FreeSpace_Label");
  Volume_00_EstimateRemainSpace_Title_Label =
      MakePageControl<TLabel>(this, vp, L"Volume_00_EstimateRemainSpace_Title_Label");
  Volume_00_EstimateRemainSpace_Label = MakePageControl<TLabel>(this, vp, L"Volume_00_EstimateRemainSpace_Label");
  Volume_00_Btn_Label = MakePageControl<TLabel>(this, vp, L"Volume_00_Btn_Label");

  TPanel* s3 = Step3_SetFrequency_Panel;
  Frequency_Tag_Separate_Label = MakePageControl<TLabel>(this, s3, L"Frequency_Tag_Separate_Label");
  // Each choice gets its check picture, title and description.
  for (int i = 0; i < FREQ_COUNT; ++i) {
    const std::wstring base = std::wstring(L"Frequency_") + kFrequencyNames[i];
    Frequency_Choices[i].Check_Image = MakePageControl<TImage>(this, s3, base + L"_Check_Image");
    Frequency_Choices[i].Label = MakePageControl<TLabel>(this, s3, base + L"_Label");
    Frequency_Choices[i].Des_Label = MakePageControl<TLabel>(this, s3, base + L"_Des_Label");
  }
  // Each value field gets five parts: "-", the grey frame, the white inside, the edit and "+".
  for (int i = 0; i < FIELD_COUNT; ++i) {
    const std::wstring p = kFieldPrefixes[i];
    Frequency_Fields[i].Dec_Label = MakePageControl<TLabel>(this, s3, p + L"Dec_Label");
    Frequency_Fields[i].Edit_BK_Lower_Label = MakePageControl<TLabel>(this, s3, p + L"Edit_BK_Lower_Label");
    Frequency_Fields[i].Edit_BK_Upper_Label = MakePageControl<TLabel>(this, s3, p + L"Edit_BK_Upper_Label");
    Frequency_Fields[i].Edit = MakePageControl<TEdit>(this, s3, p + L"Edit");
    Frequency_Fields[i].Inc_Label = MakePageControl<TLabel>(this, s3, p + L"Inc_Label");
  }
  Frequency_EveryDay_SetHourMin_Colon_Label =
      MakePageControl<TLabel>(this, s3, L"Frequency_EveryDay_SetHourMin_Colon_Label");
  Frequency_EveryWeek_SetHourMin_Colon_Label =
      MakePageControl<TLabel>(this, s3, L"Frequency_EveryWeek_SetHourMin_Colon_Label");
  Frequency_EveryHour_SetMin_MinDes_Label =
      MakePageControl<TLabel>(this, s3, L"Frequency_EveryHour_SetMin_MinDes_Label");
  Frequency_EveryMonth_SetDay_DayDes_Label =
      MakePageControl<TLabel>(this, s3, L"Frequency_EveryMonth_SetDay_DayDes_Label");
  // These named edits are the same objects as the Frequency_Fields edits, so the frequency code
  // may use either name.
  Frequency_EveryHour_SetMin_Edit = Frequency_Fields[FIELD_HOUR_MIN].Edit;
  Frequency_EveryDay_SetHour_Edit = Frequency_Fields[FIELD_DAY_HOUR].Edit;
  Frequency_EveryDay_SetMin_Edit = Frequency_Fields[FIELD_DAY_MIN].Edit;
  Frequency_EveryWeek_SetDay_Edit = Frequency_Fields[FIELD_WEEK_DAY].Edit;
  Frequency_EveryWeek_SetHour_Edit = Frequency_Fields[FIELD_WEEK_HOUR].Edit;
  Frequency_EveryWeek_SetMin_Edit = Frequency_Fields[FIELD_WEEK_MIN].Edit;
  Frequency_EveryMonth_SetDay_Edit = Frequency_Fields[FIELD_MONTH_DAY].Edit;

  // Design pictures.
  LoadBinresImage(Title_Image, WIZARD_PICTURE_TITLE);
  LoadBinresImage(Close_Image, WIZARD_PICTURE_CLOSE);
  LoadBinresImage(Minimize_Image, WIZARD_PICTURE_MINIMIZE);
  LoadBinresImage(Add_Step1_Image, 24021);
  LoadBinresImage(Add_Step2_Image, 24024);
  LoadBinresImage(Add_Step3_Image, 24026);
  LoadBinresImage(Add_Arrow1_Image, WIZARD_PICTURE_ARROW);
  LoadBinresImage(Add_Arrow2_Image, WIZARD_PICTURE_ARROW);
  LoadBinresImage(Volume_00_Info_Image, WIZARD_PICTURE_DRIVE);

  // Form settings the components carry from their declaration.
  Font().SetName(L"Tahoma");
  // The font size set by height; the Place* helpers later give each control its own height.
  Font().SetHeight(-11);  // 8 point
  Font().SetColor(clWindowText);
  Step_Next_Btn_Label->SetTransparent(true);
}

// ---------------------------------------------------------------- window, title row, buttons

void TAddBackupPlan_Form::BuildLayout() {
  // Set first because every Place* helper copies this charset through Charset().
  Font().SetCharset(host_.FontCharset());
  SetVisible(false);
  SetBounds(Left(), Top(), 800, 600);  // the size first; the whole of it is client area
  // Centres the window on the main form of the application.
  SetPosition(poMainFormCenter);
  SetColor(ThemeColor(1));
  SetDoubleBuffered(true);

  // A 31 pixel square picture, 10 pixels in from the top left corner; the title row is built
  // around it.
  PlaceImage(Title_Image, 10, 10, 31, 31, true);
  LABEL_STYLE title;
  title.FontHeight = 24;
  title.FontColour = clWhite;
  // The title runs from 5 pixels right of the picture and is as high as the picture, so its
  // centred text lines up with it.
  PlaceText(Title_Label, Right(Title_Image) + 5, 10, 500, Title_Image->Height(), title, Text(20335));
  // The close picture sits 10 pixels in from the right edge: 800 - 31 - 10 = 759.
  PlaceImage(Close_Image, Width() - 31 - 10, 10, 31, 31, true);
  // The minimize picture sits 5 pixels left of the close picture, at 723, and starts hidden.
  PlaceImage(Minimize_Image, Close_Image->Left() - 31 - 5, 10, 31, 31, true);
  Minimize_Image->Hide();

  // Built before the buttons, whose positions come from the plan panel's bottom edge.
  BuildPlanPanel();

  TPanel* pp = AddBackupPlan_Panel;
  // Both buttons are rounded rectangles with the same pen and brush colour; the text lies over
  // them as a label.
  for (TShape* shape : {Step_Back_Btn_BK_Shape, Step_Next_Btn_BK_Shape}) {
    shape->SetShape(stRoundRect);
    shape->SetPenColor(ThemeColor(0));
    shape->SetBrushColor(ThemeColor(0));
  }
  // The Back button sits 8 pixels below the plan panel, at its left edge, and starts hidden
  // together with its label.
  Step_Back_Btn_BK_Shape->SetBounds(pp->Left(), Bottom(pp) + 8, 100, 32);
  Step_Back_Btn_BK_Shape->BringToFront();
  Step_Back_Btn_BK_Shape->Hide();
  LABEL_STYLE button;
  button.FontColour = clWhite;
  button.Alignment = taCenter;
  button.Hand = true;
  PlaceText(Step_Back_Btn_Label, Step_Back_Btn_BK_Shape->Left(), Step_Back_Btn_BK_Shape->Top(), 100, 32, button,
            Text(20336));
  Step_Back_Btn_Label->Hide();
  // The Next button sits 8 pixels below the plan panel, flush with its right edge.
  Step_Next_Btn_BK_Shape->SetBounds(Right(pp) - 100, Bottom(pp) + 8, 100, 32);
  Step_Next_Btn_BK_Shape->BringToFront();
  // PlaceText reads the style only while it runs, so the larger font reaches the Next label and
  // not the Back label.
  button.FontHeight = 18;
  PlaceText(Step_Next_Btn_Label, Step_Next_Btn_BK_Shape->Left(), Step_Next_Btn_BK_Shape->Top(), 100, 32, button,
            Text(20337));
  Step_Back_Btn_Label->SetTextMargin(BUTTON_TEXT_MARGIN);
  Step_Next_Btn_Label->SetTextMargin(BUTTON_TEXT_MARGIN);
}

// ---------------------------------------------------------------- plan panel, indicator, summary

void TAddBackupPlan_Form::BuildPlanPanel() {
  TPanel* pp = AddBackupPlan_Panel;
  // Placed with height 0, then sized from the window: the top is 41 + 10 = 51 and the height is
  // 600 - 51 - 50 = 499. That leaves the buttons at 558 to 590, 10 pixels above the window's
  // bottom.
  PlacePanel(pp, 10, Bottom(Title_Image) + 10, Width() - 20, 0, true);
  pp->SetHeight(Height() - pp->Top() - 50);
  // Rounded corners with a 15 pixel radius setting on each axis.
  pp->SetRoundedRegion(15, 15);

  LABEL_STYLE step;
  PlaceImage(Add_Step1_Image, 10, 10, 31, 31, false);
  // Step pictures show no hand cursor; this resets any cursor the picture had.
  Add_Step1_Image->SetCursor(crDefault);
  PlaceText(Add_Step1_Label, Right(Add_Step1_Image) + 5, Add_Step1_Image->Top(), 170, Add_Step1_Image->Height(), step,
            Text(20341));
  TImage* images[3] = {Add_Step1_Image, Add_Step2_Image, Add_Step3_Image};
  TLabel* labels[3] = {Add_Step1_Label, Add_Step2_Label, Add_Step3_Label};
  TImage* arrows[2] = {Add_Arrow1_Image, Add_Arrow2_Image};
  const int texts[3] = {20341, 20342, 20343};
  // Chains the indicator left to right. Each arrow sits 5 pixels after the previous label and 5
  // pixels lower, which centres 21 in 31. Each step picture sits 20 pixels after its arrow. Across
  // the row: picture 1 at 10, label 1 at 46, arrow 1 at 221, picture 2 at 262, label 2 at 298,
  // arrow 2 at 473, picture 3 at 514 and label 3 at 550.
  for (int k = 1; k < 3; ++k) {
    TLabel* before = labels[k - 1];
    PlaceImage(arrows[k - 1], Right(before) + 5, before->Top() + 5, 21, 21, false);
    PlaceImage(images[k], Right(arrows[k - 1]) + 20, Add_Step1_Image->Top(), Add_Step1_Image->Width(),
               Add_Step1_Image->Height(), false);
    PlaceText(labels[k], Right(images[k]) + 5, images[k]->Top(), Add_Step1_Label->Width(), Add_Step1_Label->Height(),
              step, Text(texts[k]));
  }

  // Step 1 is built first because steps 2 and 3 copy its panel bounds and the top of its tab
  // separator. Step 3 also copies the basic entries' geometry.
  BuildContentStep();
  BuildTargetStep();
  BuildFrequencyStep();

  TPanel* page = Step1_BackupContent_Panel;
  // The separator sits 10 pixels under step 1's page. That page spans 51 to 51 + (499 - 51 - 90) =
  // 409, so the separator is at 419 and the files line at 431.
  PlaceBar(BackupContent_Separate_Label, 10, Bottom(page) + 10, 760, 2, ThemeColor(2));
  LABEL_STYLE value;
  value.Bold = true;
  PlaceText(Selected_Files_Label, 10, Bottom(BackupContent_Separate_Label) + 10, 760, 20, value, Text(20351));
  LABEL_STYLE title;
  title.FontColour = clGray;
  title.Wrap = false;
  // Placed empty, then sized to its own text, so that the drive value starts right where the
  // title's words end.
  PlaceText(Selected_WillBeBackupTo_Title_Label, 10, Bottom(Selected_Files_Label), 120, 20, title, std::wstring());
  SizeToText(Selected_WillBeBackupTo_Title_Label, Text(20062) + L" : ");
  PlaceText(Selected_TargetDrive_Label, Right(Selected_WillBeBackupTo_Title_Label), Bottom(Selected_Files_Label), 300,
            20, value, std::wstring());
  // Starts with the first title's width, then SizeToText gives it its own width. Each value label
  // therefore starts after its own title.
  PlaceText(Selected_Frequency_Title_Label, 10, Bottom(Selected_WillBeBackupTo_Title_Label),
            Selected_WillBeBackupTo_Title_Label->Width(), 20, title, std::wstring());
  SizeToText(Selected_Frequency_Title_Label, Text(20344) + L" : ");
  // UpdateFrequencyPage replaces this caption with the chosen choice's summary.
  PlaceText(Selected_Frequency_Label, Right(Selected_Frequency_Title_Label), Selected_Frequency_Title_Label->Top(), 300,
            Selected_Frequency_Title_Label->Height(), value, L"Realtime ");
}

// ---------------------------------------------------------------- step 1

void TAddBackupPlan_Form::BuildContentStep() {
  TPanel* page = Step1_BackupContent_Panel;
  // Step 1 is placed inside the plan panel, 10 pixels under the indicator, and shown first.
  PlacePanel(page, Add_Step1_Image->Left(), Bottom(Add_Step1_Image) + 10, AddBackupPlan_Panel->Width() - 20,
             AddBackupPlan_Panel->Height() - 51 - 90, true);
  LABEL_STYLE tab;
  tab.Alignment = taCenter;
  tab.Hand = true;
  tab.Wrap = false;  // one line: the strip is 20 pixels high
  TLabel* tabs[3] = {BasicFolder_Label, SpecifyFolder_Label, Cloud_Label};
  TLabel* lines[3] = {BasicFolder_HighLight_UnderLine_Label, SpecifyFolder_HighLight_UnderLine_Label,
                      Cloud_HighLight_UnderLine_Label};
  const int texts[3] = {20345, 20346, 20347};
  // Tabs run left to right from x = 0, one pixel apart.
  int left = 0;
  for (int k = 0; k < 3; ++k) {
    // 100 pixels, or as wide as a longer translation needs (the strip has
    // room for far more than three such tabs).
    PlaceText(tabs[k], left, 0, 100, 20, tab, Text(texts[k]));
    // Text width plus 12 pixels: a 120 pixel translation needs 132, so the tab grows to 132 and
    // the next one starts at 133.
    const int needed = tabs[k]->TextExtent().cx + 12;
    if (needed > tabs[k]->Width()) tabs[k]->SetWidth(needed);
    left = Right(tabs[k]) + 1;
    // Each tab gets an underline of its own width, 2 pixels high. Only the first tab's underline
    // starts visible, matching the basic-folder page shown first.
    PlaceBar(lines[k], tabs[k]->Left(), Bottom(tabs[k]), tabs[k]->Width(), 2, ThemeColor(8));
    lines[k]->SetVisible(k == 0);
  }
  // The full-width separator lies right under the underlines, at y = 22.
  PlaceBar(BackupContent_Tag_Separate_Label, 0, Bottom(BasicFolder_HighLight_UnderLine_Label), page->Width(), 2,
           ThemeColor(2));
  // The basic-folder page goes first because the other two tab pages copy its bounds.
  BuildBasicFolderPage();
  BuildSpecifyFolderPage();
  BuildCloudPage();
}

void TAddBackupPlan_Form::BuildBasicFolderPage() {
  TPanel* page = Step1_BackupContent_Panel;
  // The tab pages start 10 pixels under the separator: 22 + 2 + 10 = 34.
  const int top = Bottom(BackupContent_Tag_Separate_Label) + 10;
  PlacePanel(BasicFolder_Panel, 0, top, page->Width(), page->Height() - top, true);
  const int titleIds[BASIC_ENTRY_COUNT] = {20351, 20353, 20355, 20357, 20359, 20361, 20363, 20365};
  LABEL_STYLE title;
  title.FontHeight = 18;
  LABEL_STYLE des;
  des.FontHeight = 14;
  des.FontColour = clGray;
  des.Layout = tlTop;
  // Four entries per column, filled top to bottom: index 0 to 3 on the left, 4 to 7 on the right.
  for (int i = 0; i < BASIC_ENTRY_COUNT; ++i) {
    const int column = i / 4;
    const int row = i % 4;
    // 36 is the 31 pixel picture plus its 5 pixel gap, so the right column starts at 396.
    const int left = column == 0 ? 0 : 36 + 300 + 60;  // the right column starts 60 px after the left texts
    // Rows are 71 pixels apart, with pictures at 35, 106, 177 and 248. Each title starts 5 pixels
    // above its picture and its description 36 pixels below that.
    const int picTop = 35 + row * (31 + 40);
    WIZARD_CHOICE_CONTROLS& e = Basic_Entries[i];
    PlaceImage(e.Check_Image, left, picTop, 31, 31, true);
    PlaceText(e.Label, Right(e.Check_Image) + 5, picTop - 5, 300, 36, title, Text(titleIds[i]));
    // Each description's text id follows its title's id.
    PlaceText(e.Des_Label, e.Label->Left(), e.Label->Top() + 36, 300, 40, des, Text(titleIds[i] + 1));
  }
  // Only AllData starts with the empty picture; the other entries keep the ticked one from
  // MakeComponents.
  LoadBinresImage(Basic_Entries[BASIC_ALLDATA].Check_Image, WIZARD_PICTURE_EMPTY);
}

void TAddBackupPlan_Form::BuildSpecifyFolderPage() {
  TPanel* tabPage = BasicFolder_Panel;
  // Same bounds as the basic-folder page; hidden until its tab is chosen.
  PlacePanel(SpecifyFolder_Panel, tabPage->Left(), tabPage->Top(), tabPage->Width(), tabPage->Height(), false);
  TLabel* frame = SpecifyFolder_BK_Label;
  // A grey frame, 5 pixels short of the page's bottom, sits behind the controls. The 1 pixel gaps
  // left between those controls show through as grey lines.
  PlaceBar(frame, 0, 0, SpecifyFolder_Panel->Width(), SpecifyFolder_Panel->Height() - 5, ThemeColor(2), true);
  PlaceBar(SourcePath_BK_Label, 1, 1, frame->Width() - 2, 32, clWhite);
  // The path edit sits 6 pixels inside its white strip.
  PlaceEdit(SourcePath_Edit, SourcePath_BK_Label->Left() + 6, SourcePath_BK_Label->Top() + 6,
            SourcePath_BK_Label->Width() - 8, 22, 18, L"Disk(D:\\)");
  SourcePath_Edit->SetReadOnly(true);
  // The lists start one pixel below the strip and end one pixel above the frame's bottom. They are
  // split by a one pixel gap at x = 257.
  const int listTop = Bottom(SourcePath_BK_Label) + 1;
  const int listHeight = Bottom(frame) - 1 - listTop;
  PlaceList(Src_DriveLetter_ListView, 1, listTop, 256, listHeight, FileIcon_ImageList);
  Src_DriveLetter_ListView->Column(0)->SetWidth(256);
  const int filesLeft = Right(Src_DriveLetter_ListView) + 1;
  PlaceList(Src_Files_ListView, filesLeft, listTop, Right(frame) - 1 - filesLeft, listHeight, FileIcon_ImageList);
  // The file column is 24 pixels narrower than its list.
  Src_Files_ListView->Column(0)->SetWidth(Src_Files_ListView->Width() - 24);
  // The image lists hold 32-bit pictures from the start (FillImageLists).
}

void TAddBackupPlan_Form::BuildCloudPage() {
  TPanel* tabPage = BasicFolder_Panel;
  // Built like the folder page, over the same bounds and hidden, but with the cloud-type list on
  // the left.
  PlacePanel(Cloud_Panel, tabPage->Left(), tabPage->Top(), tabPage->Width(), tabPage->Height(), false);
  TLabel* frame = Cloud_BK_Label;
  PlaceBar(frame, 0, 0, Cloud_Panel->Width(), Cloud_Panel->Height() - 5, ThemeColor(2), true);
  // A white strip one pixel inside the frame, 32 pixels high, holding the path edit.
  PlaceBar(Cloud_SrcPath_BK_Label, 1, 1, frame->Width() - 2, 32, clWhite);
  PlaceEdit(Cloud_SrcPath_Edit, Cloud_SrcPath_BK_Label->Left() + 6, Cloud_SrcPath_BK_Label->Top() + 6,
            Cloud_SrcPath_BK_Label->Width() - 8, 22, 18, L"Dropbox");
  const int listTop = Bottom(Cloud_SrcPath_BK_Label) + 1;
  const int listHeight = Bottom(frame) - 1 - listTop;
  PlaceList(Cloud_Type_ListView, 1, listTop, 256, listHeight, CloudType_ImageList);
  Cloud_Type_ListView->Column(0)->SetWidth(256);
  const int filesLeft = Right(Cloud_Type_ListView) + 1;
  // The cloud file list takes the rest of the width, up to one pixel inside the frame's right
  // edge.
  PlaceList(Cloud_SrcFiles_ListView, filesLeft, listTop, Right(frame) - 1 - filesLeft, listHeight, FileIcon_ImageList);
  Cloud_SrcFiles_ListView->Column(0)->SetWidth(Cloud_SrcFiles_ListView->Width() - 24);
  Cloud_SrcFiles_ListView->Column(1)->SetWidth(0);  // holds the account id, never shown
}

// ---------------------------------------------------------------- step 2

void TAddBackupPlan_Form::BuildTargetStep() {
  TPanel* first = Step1_BackupContent_Panel;
  TPanel* page = Step2_SelectTargetDrive_Panel;
  // Step 2 takes step 1's bounds and starts hidden.
  PlacePanel(page, first->Left(), first->Top(), first->Width(), first->Height(), false);
  // The separator has the same top as step 1's tab separator and the height of a tab underline, so
  // it appears in the same place when the steps change.
  PlaceBar(DiskVolume_Tag_Separate_Label, 0, BackupContent_Tag_Separate_Label->Top(), page->Width(),
           BasicFolder_HighLight_UnderLine_Label->Height(), ThemeColor(2));
  TScrollBox* box = DiskVolumes_ScrollBox;
  const int boxTop = Bottom(DiskVolume_Tag_Separate_Label);
  // The scroll box fills the page below the separator.
  box->SetBounds(0, boxTop, page->Width(), page->Height() - boxTop);
  box->SetParentColor(false);
  box->SetColor(clWhite);
  box->SetDoubleBuffered(true);
  // A range equal to the width means nothing scrolls until AddVolumePanel widens the range.
  box->HorzScrollBar().SetRange(box->Width());
  box->HorzScrollBar().SetVisible(true);
  box->VertScrollBar().SetRange(box->Height());
  box->VertScrollBar().SetVisible(false);
  box->BringToFront();

  TPanel* vp = Volume_00_Panel;
  // The template item is 250 pixels wide and 10 pixels down. It ends 30 pixels above the box's
  // bottom.
  PlacePanel(vp, 0, 10, 250, box->Height() - 10 - 30, true);
  vp->SetColor(ThemeColor(8));  // the coloured margin is the chosen item's frame
  // A white inside, inset by one pixel, leaves a one pixel frame in the panel's colour.
  PlaceBar(Volume_00_BK_Label, 1, 1, vp->Width() - 2, vp->Height() - 2, clWhite, true);
  PlaceImage(Volume_00_Info_Image, 15, 30, 61, 61, false);
  LABEL_STYLE text;
  // The information column starts at 15 + 61 + 8 = 84 and is 250 - 84 - 8 = 158 pixels wide.
  const int infoLeft = Right(Volume_00_Info_Image) + 8;
  PlaceText(Volume_00_Info_Name_Label, infoLeft, Volume_00_Info_Image->Top() - 5, vp->Width() - infoLeft - 8,
            DEVICE_NAME_LABEL_HEIGHT, text, L"Vexo Backup Brelt (D:)");
  TLabel* name = Volume_00_Info_Name_Label;
  LABEL_STYLE badge;
  badge.FontColour = clWhite;
  badge.Wrap = false;
  // The capacity badge is grey with white text, placed 2 pixels under the name and sized to its
  // text.
  PlaceText(Volume_00_Info_Capacity_Label, name->Left(), Bottom(name) + 2, name->Width(), name->Height(), badge,
            std::wstring());
  Volume_00_Info_Capacity_Label->SetTransparent(false);
  Volume_00_Info_Capacity_Label->SetColor(clGray);
  SizeToText(Volume_00_Info_Capacity_Label, L" 500 GB ");
  // A 5 pixel silver track 8 pixels under the badge, with the coloured bar over its left half.
  PlaceBar(Volume_00_Info_Capacity_Progress_BK_Label, name->Left(), Bottom(Volume_00_Info_Capacity_Label) + 8,
           name->Width(), 5, clSilver);
  TLabel* track = Volume_00_Info_Capacity_Progress_BK_Label;
  PlaceBar(Volume_00_Info_Capacity_Progress_Bar_Label, track->Left(), track->Top(), track->Width() / 2, 5,
           ThemeColor(0));
  LABEL_STYLE free;
  free.FontColour = ThemeColor(0);
  PlaceText(Volume_00_Info_FreeSpace_Label, name->Left(), Bottom(track), name->Width(), name->Height(), free,
            L"300 GB free");
  // The lower lines start under the picture, each 20 pixels high and stacked from the one above.
  const int lowerLeft = Volume_00_Info_Image->Left();
  const int lowerWidth = vp->Width() - lowerLeft - 8;
  PlaceText(Volume_00_Disk_Name_Label, lowerLeft, Bottom(Volume_00_Info_Image) + 20, lowerWidth, 20, text,
            L"Segate ST5000LM000-2AN170");
  // The hidden disk-name line still fixes where the root path goes, because Bottom() counts hidden
  // controls too.
  Volume_00_Disk_Name_Label->Hide();
  PlaceText(Volume_00_RootPath_Label, lowerLeft, Bottom(Volume_00_Disk_Name_Label), lowerWidth, 20, text, L"D:\\");
  PlaceText(Volume_00_Capacity_Label, lowerLeft, Bottom(Volume_00_RootPath_Label), lowerWidth, 20, text,
            L"Total 500GB ");
  PlaceText(Volume_00_FreeSpace_Label, lowerLeft, Bottom(Volume_00_Capacity_Label), lowerWidth, 20, text,
            L"300GB Free");
  PlaceText(Volume_00_EstimateRemainSpace_Title_Label, lowerLeft, Bottom(Volume_00_FreeSpace_Label) + 60, lowerWidth,
            20, text, L"Remain space after backup.");
  Volume_00_EstimateRemainSpace_Title_Label->Hide();
  PlaceText(Volume_00_EstimateRemainSpace_Label, lowerLeft, Bottom(Volume_00_EstimateRemainSpace_Title_Label),
            lowerWidth, 20, text, L"256 GB");
  Volume_00_EstimateRemainSpace_Label->Hide();
  LABEL_STYLE button;
  button.Hand = true;
  // A transparent label over the whole white inside, with the hand cursor, so the item is clicked
  // as one area.
  PlaceText(Volume_00_Btn_Label, Volume_00_BK_Label->Left(), Volume_00_BK_Label->Top(), Volume_00_BK_Label->Width(),
            Volume_00_BK_Label->Height(), button, std::wstring());
}

// One more volume item of the template's look, and the row laid out again.
void TAddBackupPlan_Form::AddVolumePanel() {
  // For n existing items the offset is 20 plus the sum of each item's width plus 20. It is counted
  // before the new item is added.
  int offset = 20;
  for (const std::unique_ptr<UI_VOLUME_PANEL_LISTITEM>& item : Volume_Panels_List) offset += item->Panel->Width() + 20;

  Volume_Panels_List.push_back(std::make_unique<UI_VOLUME_PANEL_LISTITEM>());
  UI_VOLUME_PANEL_LISTITEM* item = Volume_Panels_List.back().get();
  // Each item's panel sits in the scroll box, and its parts sit on that panel. These get no names.
  TPanel* panel = MakePageControl<TPanel>(DiskVolumes_ScrollBox, DiskVolumes_ScrollBox, std::wstring());
  item->Panel = panel;
  item->BK_Label = MakePageControl<TLabel>(panel, panel, std::wstring());
  item->Info_Image = MakePageControl<TImage>(panel, panel, std::wstring());
  item->Info_Name_Label = MakePageControl<TLabel>(panel, panel, std::wstring());
  item->Info_Capacity_Label = MakePageControl<TLabel>(panel, panel, std::wstring());
  item->Info_Capacity_Progress_BK_Label = MakePageControl<TLabel>(panel, panel, std::wstring());
  item->Info_Capacity_Progress_Bar_Label = MakePageControl<TLabel>(panel, panel, std::wstring());
  item->Info_FreeSpace_Label = MakePageControl<TLabel>(panel, panel, std::wstring());
  item->Disk_Name_Label = MakePageControl<TLabel>(panel, panel, std::wstring());
  item->RootPath_Label = MakePageControl<TLabel>(panel, panel, std::wstring());
  item->Capacity_Label = MakePageControl<TLabel>(panel, panel, std::wstring());
  item->FreeSpace_Label = MakePageControl<TLabel>(panel, panel, std::wstring());
  item->EstimateRemainSpace_Title_Label = MakePageControl<TLabel>(panel, panel, std::wstring());
  item->EstimateRemainSpace_Label = MakePageControl<TLabel>(panel, panel, std::wstring());
  item->Btn_Label = MakePageControl<TLabel>(panel, panel, std::wstring());

  TPanel* vp = Volume_00_Panel;
  // Each item copies the template's size and top. The first extra item starts at 250 + 20 = 270
  // and the second at 540.
  PlacePanel(panel, Right(vp) + offset, vp->Top(), vp->Width(), vp->Height(), true);
  // The frame takes the idle colour, unlike the template's chosen colour.
  panel->SetColor(ThemeColor(2));
  PlaceBar(item->BK_Label, 1, 1, panel->Width() - 2, panel->Height() - 2, clWhite, true);
  // Every part copies the template's geometry, so all the items line up line for line.
  const TImage* pic = Volume_00_Info_Image;
  PlaceImage(item->Info_Image, pic->Left(), pic->Top(), pic->Width(), pic->Height(), false);
  LoadBinresImage(item->Info_Image, WIZARD_PICTURE_DRIVE);
  const TLabel* name = Volume_00_Info_Name_Label;
  LABEL_STYLE text;
  PlaceText(item->Info_Name_Label, name->Left(), name->Top(), name->Width(), name->Height(), text,
            L"Vexo Backup Brelt (D:)");
  LABEL_STYLE badge;
  badge.FontColour = clWhite;
  badge.Wrap = false;
  PlaceText(item->Info_Capacity_Label, name->Left(), Bottom(name) + 2, name->Width(), name->Height(), badge,
            std::wstring());
  item->Info_Capacity_Label->SetTransparent(false);
  item->Info_Capacity_Label->SetColor(clGray);
  SizeToText(item->Info_Capacity_Label, L" 500 GB ");
  const TLabel* track = Volume_00_Info_Capacity_Progress_BK_Label;
  PlaceBar(item->Info_Capacity_Progress_BK_Label, name->Left(), Bottom(Volume_00_Info_Capacity_Label) + 8,
           name->Width(), 5, clSilver);
  PlaceBar(item->Info_Capacity_Progress_Bar_Label, track->Left(), track->Top(), track->Width() / 2, track->Height(),
           ThemeColor(0));
  LABEL_STYLE free;
  free.FontColour = ThemeColor(0);
  PlaceText(item->Info_FreeSpace_Label, name->Left(), Bottom(track), name->Width(), name->Height(), free,
            L"300 GB free");
  const TLabel* disk = Volume_00_Disk_Name_Label;
  PlaceText(item->Disk_Name_Label, disk->Left(), disk->Top(), disk->Width(), disk->Height(), text,
            L"Segate ST5000LM000-2AN170");
  item->Disk_Name_Label->Hide();
  PlaceText(item->RootPath_Label, disk->Left(), Bottom(disk), disk->Width(), disk->Height(), text, L"D:\\");
  // Heights come from the template's labels, so each line here lands at the template's height.
  PlaceText(item->Capacity_Label, disk->Left(), Bottom(Volume_00_RootPath_Label), disk->Width(), disk->Height(), text,
            L"Total 500GB ");
  PlaceText(item->FreeSpace_Label, disk->Left(), Bottom(Volume_00_Capacity_Label), disk->Width(), disk->Height(), text,
            L"300GB Free");
  PlaceText(item->EstimateRemainSpace_Title_Label, disk->Left(), Bottom(Volume_00_FreeSpace_Label) + 60, disk->Width(),
            disk->Height(), text, L"Remain space after backup.");
  item->EstimateRemainSpace_Title_Label->Hide();
  PlaceText(item->EstimateRemainSpace_Label, disk->Left(), Bottom(Volume_00_EstimateRemainSpace_Title_Label),
            disk->Width(), disk->Height(), text, L"256 GB");
  item->EstimateRemainSpace_Label->Hide();
  LABEL_STYLE button;
  button.Hand = true;
  PlaceText(item->Btn_Label, item->BK_Label->Left(), item->BK_Label->Top(), item->BK_Label->Width(),
            item->BK_Label->Height(), button, std::wstring());
  // Only the clickable cover gets a handler; clicks on it reach VolumeItem_Btn_LabelClick with the
  // cover as sender.
  item->Btn_Label->OnClick = [this](TObject* s) { VolumeItem_Btn_LabelClick(s); };

  // The waiting messages once; handlers that run meanwhile see the new item
  // at its first place and the old scroll range.
  building_volumes_ = true;
  // Handlers that run during this call see building_volumes_ set.
  Application->ProcessMessages();
  building_volumes_ = false;

  // Every item is laid out again with the same formula as above, from the template's right edge.
  offset = 20;
  for (const std::unique_ptr<UI_VOLUME_PANEL_LISTITEM>& it : Volume_Panels_List) {
    it->Panel->SetLeft(Right(Volume_00_Panel) + offset);
    offset += it->Panel->Width() + 20;
  }
  if (!Volume_Panels_List.empty()) {
    // The range reaches 20 pixels past the last item. With two items the offset ends at 560 and
    // the range is 250 + 560 = 810.
    DiskVolumes_ScrollBox->HorzScrollBar().SetRange(Volume_00_Panel->Width() + offset);
    DiskVolumes_ScrollBox->HorzScrollBar().SetVisible(true);
  }
}

// ---------------------------------------------------------------- step 3

void TAddBackupPlan_Form::BuildFrequencyStep() {
  TPanel* first = Step1_BackupContent_Panel;
  TPanel* page = Step3_SetFrequency_Panel;
  // Step 3 takes step 1's bounds and starts hidden; its separator sits where the others do.
  PlacePanel(page, first->Left(), first->Top(), first->Width(), first->Height(), false);
  PlaceBar(Frequency_Tag_Separate_Label, 0, BackupContent_Tag_Separate_Label->Top(), page->Width(), 2, ThemeColor(2));

  // The choices copy the AllData entry's sizes. The right column starts where the Pictures entry
  // does, at 396.
  const TImage* checkModel = Basic_Entries[BASIC_ALLDATA].Check_Image;
  const TLabel* titleModel = Basic_Entries[BASIC_ALLDATA].Label;
  const TLabel* desModel = Basic_Entries[BASIC_ALLDATA].Des_Label;
  const int rightColumn = Basic_Entries[BASIC_PICTURES].Check_Image->Left();
  const int titleIds[FREQ_COUNT] = {20247, 20372, 20088, 20373, 20374, 20318};
  const int desIds[FREQ_COUNT] = {20371, 20375, 20376, 20378, 20379, 20377};
  // The first row starts 45 pixels under the separator, at 24 + 45 = 69. Rows are 31 + 70 = 101
  // pixels apart, so at 69, 170 and 271.
  const int firstTop = Bottom(Frequency_Tag_Separate_Label) + 45;
  for (int i = 0; i < FREQ_COUNT; ++i) {
    // Choices 0 to 2 fill the left column and choices 3 onward the right one.
    const int left = i < 3 ? 0 : rightColumn;
    const int picTop = firstTop + (i % 3) * (checkModel->Height() + 70);
    WIZARD_CHOICE_CONTROLS& c = Frequency_Choices[i];
    PlaceImage(c.Check_Image, left, picTop, checkModel->Width(), checkModel->Height(), true);
    const bool snapshot = i == FREQ_SNAPSHOT;
    // Only the snapshot choice starts ticked with a black title; the others start empty with grey
    // titles.
    LoadBinresImage(c.Check_Image, snapshot ? WIZARD_PICTURE_TICKED : WIZARD_PICTURE_EMPTY);
    LABEL_STYLE title;
    title.FontHeight = 18;
    title.FontColour = snapshot ? clBlack : ThemeColor(2);
    PlaceText(c.Label, Right(c.Check_Image) + 5, picTop - 5, titleModel->Width(), titleModel->Height(), title,
              Text(titleIds[i]));
    LABEL_STYLE des;
    des.FontHeight = 14;
    des.FontColour = clGray;
    des.Layout = tlTop;
    des.Wrap = false;
    const bool schedule = i != FREQ_REALTIME && i != FREQ_SNAPSHOT;
    // Scheduled choices' descriptions start 80 pixels wide and are then sized to their words.
    // Realtime and snapshot get 300 pixels.
    PlaceText(c.Des_Label, c.Label->Left(), c.Label->Top() + 36, schedule ? 80 : 300, desModel->Height(), des,
              std::wstring());
    if (schedule) {
      SizeToText(c.Des_Label, Text(desIds[i]));  // the value fields start where the words end
    } else {
      // A description longer than its line goes on to a second one (the box
      // holds two); longer still, it ends in "..." and the whole text is
      // the tooltip.
      c.Des_Label->SetWordWrap(true);
      c.Des_Label->SetEllipsisPosition(epEndEllipsis);
      c.Des_Label->SetCaption(Text(desIds[i]));
    }
  }

  // One value field: "-", a grey frame with a white inside, the edit, "+".
  auto field = [&](int f, int start, int top, int frameWidth, const std::wstring& text) {
    WIZARD_VALUE_CONTROLS& v = Frequency_Fields[f];
    LABEL_STYLE sign;
    sign.FontHeight = 18;
    sign.Bold = true;
    sign.FontColour = clWhite;
    sign.Alignment = taCenter;
    sign.Wrap = false;
    sign.Hand = true;
    PlaceText(v.Dec_Label, start, top, 15, 20, sign, L"-");
    v.Dec_Label->SetTransparent(false);
    v.Dec_Label->SetColor(ThemeColor(2));
    // Fields start disabled; UpdateFrequencyPage enables only those of the chosen choice.
    v.Dec_Label->SetEnabled(false);
    // The grey frame takes the minus sign's colour. UpdateFrequencyPage later recolours the sign,
    // the frame, the edit text and "+" together.
    PlaceBar(v.Edit_BK_Lower_Label, Right(v.Dec_Label), top, frameWidth, 20, v.Dec_Label->Color());
    TLabel* lower = v.Edit_BK_Lower_Label;
    // The white inside, one pixel in on each side, leaves a one pixel grey border.
    PlaceBar(v.Edit_BK_Upper_Label, lower->Left() + 1, lower->Top() + 1, lower->Width() - 2, lower->Height() - 2,
             clWhite);
    TLabel* upper = v.Edit_BK_Upper_Label;
    // The edit sits 5 pixels in from each side of the white inside, which is the 10 that
    // WeekDayFrameWidth counts.
    PlaceEdit(v.Edit, upper->Left() + 5, upper->Top(), upper->Width() - 10, upper->Height(), 16, text);
    // The number fields are as narrow as two digits: no blank beside them.
    if (f != FIELD_WEEK_DAY) v.Edit->SetTextMargins(0, 0);
    v.Edit->Font().SetColor(v.Dec_Label->Color());
    if (f == FIELD_WEEK_DAY) {
      // The week day can only change through its "-" and "+" labels, which move Week_Day.
      v.Edit->SetReadOnly(true);
    } else {
      // Only digits can be typed; Frequency_EditChange then caps the value.
      v.Edit->SetNumbersOnly(true);
    }
    v.Edit->SetEnabled(false);
    // The "+" label starts at the edit's right edge.
    PlaceText(v.Inc_Label, Right(v.Edit), top, 15, 20, sign, L"+");
    v.Inc_Label->SetTransparent(false);
    v.Inc_Label->SetColor(v.Dec_Label->Color());
    v.Inc_Label->SetEnabled(false);
  };
  LABEL_STYLE colon;
  colon.FontHeight = 18;
  colon.Bold = true;
  colon.FontColour = ThemeColor(2);
  colon.Alignment = taCenter;
  colon.Wrap = false;

  const TLabel* hourDes = Frequency_Choices[FREQ_EVERYHOUR].Des_Label;
  // The minutes-per-hour field starts 5 pixels after its description's words.
  field(FIELD_HOUR_MIN, Right(hourDes) + 5, hourDes->Top(), 30, L"0");
  const TLabel* hourInc = Frequency_Fields[FIELD_HOUR_MIN].Inc_Label;
  LABEL_STYLE minDes;
  minDes.FontHeight = 14;
  minDes.FontColour = clGray;
  minDes.Layout = tlTop;
  minDes.Wrap = false;
  // The label after the field uses text id 20124, the same id that UpdateFrequencyPage puts after
  // the minutes in the hourly summary.
  PlaceText(Frequency_EveryHour_SetMin_MinDes_Label, Right(hourInc) + 10, hourInc->Top(), 80,
            Basic_Entries[BASIC_ALLDATA].Des_Label->Height(), minDes, Text(20124));

  const TLabel* dayDes = Frequency_Choices[FREQ_EVERYDAY].Des_Label;
  field(FIELD_DAY_HOUR, Right(dayDes) + 5, dayDes->Top(), 30, L"0");
  const TLabel* dayHourInc = Frequency_Fields[FIELD_DAY_HOUR].Inc_Label;
  // The colon sits right after the hour field's "+" and the minute field right after it.
  // UpdateFrequencyPage recolours it with the daily choice.
  PlaceText(Frequency_EveryDay_SetHourMin_Colon_Label, Right(dayHourInc), dayHourInc->Top(), 15, 20, colon, L":");
  field(FIELD_DAY_MIN, Right(Frequency_EveryDay_SetHourMin_Colon_Label), dayDes->Top(), 30, L"0");

  const TLabel* weekDes = Frequency_Choices[FREQ_EVERYWEEK].Des_Label;
  // Placed first at 100 pixels so that the edit has its font before WeekDayFrameWidth measures
  // with it.
  field(FIELD_WEEK_DAY, Right(weekDes) + 5, weekDes->Top(), 100, Text(20089));
  // 100 pixels, or as wide as the longest week day name of the language
  // needs ("Segunda-feira", "Понедельник").
  TEdit* dayEdit = Frequency_Fields[FIELD_WEEK_DAY].Edit;
  // Margins of 3 on each side, the WEEK_DAY_TEXT_MARGIN counted in WeekDayFrameWidth. The second
  // placement leaves them in place.
  dayEdit->SetTextMargins(WEEK_DAY_TEXT_MARGIN, WEEK_DAY_TEXT_MARGIN);
  std::vector<std::wstring> dayNames;
  // Ids 20089 to 20095 are the seven names that kWeekDayTexts indexes.
  for (int id = 20089; id <= 20095; ++id) dayNames.push_back(Text(id));
  const int dayFrame = WeekDayFrameWidth(dayEdit, dayNames, 100);
  // Laid out again only when a name needs more than 100 pixels. This must come before the hour
  // field, which is placed from the day's "+" label.
  if (dayFrame > 100) field(FIELD_WEEK_DAY, Right(weekDes) + 5, weekDes->Top(), dayFrame, Text(20089));
  // The week's hour field starts 20 pixels after the day field's "+".
  field(FIELD_WEEK_HOUR, Right(Frequency_Fields[FIELD_WEEK_DAY].Inc_Label) + 20, weekDes->Top(), 30, L"0");
  const TLabel* weekHourInc = Frequency_Fields[FIELD_WEEK_HOUR].Inc_Label;
  PlaceText(Frequency_EveryWeek_SetHourMin_Colon_Label, Right(weekHourInc), weekHourInc->Top(), 15, 20, colon, L":");
  field(FIELD_WEEK_MIN, Right(Frequency_EveryWeek_SetHourMin_Colon_Label), weekDes->Top(), 30, L"0");

  const TLabel* monthDes = Frequency_Choices[FREQ_EVERYMONTH].Des_Label;
  // The month day starts at "1", the lowest day that stepping allows.
  field(FIELD_MONTH_DAY, Right(monthDes) + 5, monthDes->Top(), 30, L"1");
  const TLabel* monthInc = Frequency_Fields[FIELD_MONTH_DAY].Inc_Label;
  // Built like the minutes label but aligned to the bottom; it has no caption.
  LABEL_STYLE dayDesStyle = minDes;
  dayDesStyle.Layout = tlBottom;
  PlaceText(Frequency_EveryMonth_SetDay_DayDes_Label, Right(monthInc) + 10, monthInc->Top(), 80, monthInc->Height(),
            dayDesStyle, std::wstring());
}
