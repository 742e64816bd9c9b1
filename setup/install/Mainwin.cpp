#include "setup/install/Mainwin.h"

#include <shellapi.h>

#include "setup/core/Installwizardutil.h"
#include "setup/core/Payloadutil.h"
#include "setup/core/Runningapputil.h"
#include "setup/core/Setuplangutil.h"
#include "setup/core/Setuppathutil.h"
#include "setup/core/Setupplatformutil.h"
#include "setup/core/Setupversionutil.h"

namespace {

const int W = 500;
const int H = 400;
const TColor GREY_FRAME = 0x808080;
const int PICTURE_UNTICKED = 21002, PICTURE_TICKED = 21004, PICTURE_LOGO = 21010, PICTURE_BANNER = 21011;
const int PICTURE_ARROW_RIGHT = 21030, PICTURE_ARROW_LEFT = 21031;

template <class T>
T* Make(TMainForm* form, TWinControl* parent, const std::wstring& name) {
  T* control = new T(form);
  control->SetName(name);
  control->SetParent(parent);
  return control;
}

void Area(TLabel* label, int left, int top, int width, int height, TColor colour) {
  label->SetBounds(left, top, width, height);
  label->SetColor(colour);
  label->SetCaption(std::wstring());
}

void PlaceText(TLabel* label, int left, int top, int width, int height, int fontHeight, BYTE charset) {
  label->SetBounds(left, top, width, height);
  label->SetTransparent(true);
  label->Font().SetName(L"Arial");
  label->Font().SetHeight(fontHeight);
  label->Font().SetColor(clBlack);
  label->Font().SetCharset(charset);
}

void WhitePanel(TPanel* panel, int left, int top, int width, int height) {
  panel->SetBounds(left, top, width, height);
  panel->SetColor(clWhite);
  panel->SetDoubleBuffered(true);
  panel->SetCaption(std::wstring());
}

int Right(const TControl* c) { return c->Left() + c->Width(); }
int Bottom(const TControl* c) { return c->Top() + c->Height(); }

void SetShown(TControl* control, setup::WIZARD_SHOW show) {
  if (show != setup::WIZ_KEEP) control->SetVisible(show == setup::WIZ_SHOW);
}

}  // namespace

void SetRightToLeftStyle(TWinControl* control, LONG bits) {
  if (!control->HandleAllocated()) return;
  LONG style = GetWindowLongA(control->Handle(), GWL_EXSTYLE);
  SetWindowLongA(control->Handle(), GWL_EXSTYLE, style | bits);
}

void ClearRightToLeftStyle(TWinControl* control, LONG bits) {
  if (!control->HandleAllocated()) return;
  LONG style = GetWindowLongA(control->Handle(), GWL_EXSTYLE);
  SetWindowLongA(control->Handle(), GWL_EXSTYLE, style & ~bits);
}

TMainForm::TMainForm(TComponent* AOwner) : TForm(AOwner) {
  CreateComponents();
  Writers = setup::GetSystemInstallWriters();
  BuildWindowLayout();
  Lang_Id = static_cast<int>(GetUserDefaultLangID());
  setup::FillLanguageCombo(Lang_CBox, nullptr, Lang_Id);
  setup::LoadLanguageTable(&Lang_Table, Lang_Id);
  ApplyLanguage(Lang_Id);
  ShowWizardPage();
  if (Lang_Id == setup::SETUP_ARABIC_LCID) {
    LayoutRightToLeft();
  } else {
    LayoutLeftToRight();
  }
  BindEvents();
}

void TMainForm::CreateComponents() {
  SetName(L"MainForm");
  Main_BK_White_Lab = Make<TLabel>(this, this, L"Main_BK_White_Lab");
  Main_BK_Black_Lab = Make<TLabel>(this, this, L"Main_BK_Black_Lab");
  Top_BK_Lab = Make<TLabel>(this, this, L"Top_BK_Lab");
  Top_Title_Lab = Make<TLabel>(this, this, L"Top_Title_Lab");
  Main_BK_Up_Lab = Make<TLabel>(this, this, L"Main_BK_Up_Lab");
  Main_BK_Down_Lab = Make<TLabel>(this, this, L"Main_BK_Down_Lab");
  Logo_Product_Img = Make<TImage>(this, this, L"Logo_Product_Img");
  Main_Title_Lab = Make<TLabel>(this, this, L"Main_Title_Lab");
  BackBtn_BK_Lab = Make<TLabel>(this, this, L"BackBtn_BK_Lab");
  BackBtn_Lab = Make<TLabel>(this, this, L"BackBtn_Lab");
  QuitBtn_BK_Lab = Make<TLabel>(this, this, L"QuitBtn_BK_Lab");
  QuitBtn_Lab = Make<TLabel>(this, this, L"QuitBtn_Lab");
  NextBtn_BK_Lab = Make<TLabel>(this, this, L"NextBtn_BK_Lab");
  NextBtn_Lab = Make<TLabel>(this, this, L"NextBtn_Lab");
  License_Memo = Make<TMemo>(this, this, L"License_Memo");
  Main_Pan = Make<TPanel>(this, this, L"Main_Pan");
  for (int i = 0; i < 4; ++i) {
    Step_Pan[i] = Make<TPanel>(this, Main_Pan, L"Step_" + std::to_wstring(i + 1) + L"_Pan");
    Step_Lab[i] = Make<TLabel>(this, Step_Pan[i], L"Step_" + std::to_wstring(i + 1) + L"_Lab");
  }
  for (int i = 0; i < 3; ++i) {
    Step_Arrow_Img[i] = Make<TImage>(this, Main_Pan, L"Step_Arrow_" + std::to_wstring(i) + L"_Img");
  }
  Main_BK_Logo_Img = Make<TImage>(this, Main_Pan, L"Main_BK_Logo_Img");
  Start_Pan = Make<TPanel>(this, Main_Pan, L"Start_Pan");
  Options_Pan = Make<TPanel>(this, Main_Pan, L"Options_Pan");
  Progress_Pan = Make<TPanel>(this, Main_Pan, L"Progress_Pan");
  Lang_Lab = Make<TLabel>(this, Start_Pan, L"Lang_Lab");
  Lang_CBox = Make<TComboBox>(this, Start_Pan, L"Lang_CBox");
  Lic_Check_Img = Make<TImage>(this, Start_Pan, L"Lic_Check_Img");
  Lic_Check_Lab = Make<TLabel>(this, Start_Pan, L"Lic_Check_Lab");
  Lic_Link_Lab = Make<TLabel>(this, Start_Pan, L"Lic_Link_Lab");
  UserNotice_Link_Lab = Make<TLabel>(this, Start_Pan, L"UserNotice_Link_Lab");
  SavePath_Title_Lab = Make<TLabel>(this, Options_Pan, L"SavePath_Title_Lab");
  SavePath_BK_Black_Lab = Make<TLabel>(this, Options_Pan, L"SavePath_BK_Black_Lab");
  SavePath_BK_White_Lab = Make<TLabel>(this, Options_Pan, L"SavePath_BK_White_Lab");
  SavePath_Edit = Make<TEdit>(this, Options_Pan, L"SavePath_Edit");
  Shortcut_Check_Img = Make<TImage>(this, Options_Pan, L"Shortcut_Check_Img");
  Shortcut_Check_Lab = Make<TLabel>(this, Options_Pan, L"Shortcut_Check_Lab");
  RunAafterBoot_Check_Img = Make<TImage>(this, Options_Pan, L"RunAafterBoot_Check_Img");
  RunAafterBoot_Check_Lab = Make<TLabel>(this, Options_Pan, L"RunAafterBoot_Check_Lab");
  Progress_BK_Black_Lab = Make<TLabel>(this, Progress_Pan, L"Progress_BK_Black_Lab");
  Progress_BK_White_Lab = Make<TLabel>(this, Progress_Pan, L"Progress_BK_White_Lab");
  Progress_BK_Bar_Lab = Make<TLabel>(this, Progress_Pan, L"Progress_BK_Bar_Lab");
  Progress_Percent_Lab = Make<TLabel>(this, Progress_Pan, L"Progress_Percent_Lab");
  Progress_Bar = Make<TProgressBar>(this, Progress_Pan, L"Progress_Bar");
}

// A flat button's label: a click, and its frame coloured under the mouse
// while it is enabled (a disabled Next keeps its grey frame).
void TMainForm::BindButton(TLabel* label, TLabel* frame, void (TMainForm::*click)(TObject*)) {
  label->OnClick = [this, click](TObject* s) { (this->*click)(s); };
  label->OnMouseMove = [this, label, frame](TObject*, TShiftState, int, int) {
    if (label->Enabled()) frame->SetColor(Hover_Color);
  };
  label->OnMouseLeave = [label, frame](TObject*) {
    if (label->Enabled()) frame->SetColor(clBlack);
  };
}

void TMainForm::BindEvents() {
  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnActivate = [this](TObject* s) { FormActivate(s); };
  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
  BindButton(BackBtn_Lab, BackBtn_BK_Lab, &TMainForm::BackBtn_LabClick);
  BindButton(NextBtn_Lab, NextBtn_BK_Lab, &TMainForm::NextBtn_LabClick);
  BindButton(QuitBtn_Lab, QuitBtn_BK_Lab, &TMainForm::QuitBtn_LabClick);
  Lic_Link_Lab->OnClick = [this](TObject* s) { Lic_Link_LabClick(s); };
  Lic_Check_Img->OnClick = [this](TObject* s) { Lic_Check_ImgClick(s); };
  Shortcut_Check_Img->OnClick = [this](TObject* s) { Shortcut_Check_ImgClick(s); };
  RunAafterBoot_Check_Img->OnClick = [this](TObject* s) { RunAafterBoot_Check_ImgClick(s); };
  Lang_CBox->OnChange = [this](TObject* s) { Lang_CBoxChange(s); };
  Top_Title_Lab->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    Top_Title_LabMouseDown(s, b, sh, x, y);
  };
}

void TMainForm::BuildWindowLayout() {
  SetDoubleBuffered(true);
  SetColor(clWhite);
  Constraints.MinWidth = W;
  Constraints.MinHeight = H;
  SetPosition(poScreenCenter);
  SetBounds((GetSystemMetrics(SM_CXSCREEN) - W) / 2, (GetSystemMetrics(SM_CYSCREEN) - H) / 2, W, H);
  SetRoundedRegion(0, 0);
  Area(Main_BK_White_Lab, 1, 1, W - 3, H - 3, clWhite);
  Main_BK_White_Lab->SendToBack();
  Area(Main_BK_Black_Lab, 0, 0, W, H, clBlack);
  Main_BK_Black_Lab->SendToBack();
  Area(Top_BK_Lab, 1, 1, W - 3, 18, Title_Color);
  PlaceText(Top_Title_Lab, 9, 1, W - 9 - 18, Top_BK_Lab->Height(), 15, Font_Charset);
  Top_Title_Lab->SetLayout(tlCenter);
  Top_Title_Lab->Font().SetColor(clWhite);
  Area(Main_BK_Up_Lab, 1, Bottom(Top_BK_Lab), Top_BK_Lab->Width(), 46, Header_Color);
  Area(Main_BK_Down_Lab, 1, H - 30 - 2, Top_BK_Lab->Width(), 30, Header_Color);
  Logo_Product_Img->SetBounds(50, Main_BK_Up_Lab->Top() - 1, 47, 47);
  LoadBinresPicture(Logo_Product_Img, PICTURE_LOGO);
  int titleLeft = Right(Logo_Product_Img) + 2;
  PlaceText(Main_Title_Lab, titleLeft, Main_BK_Up_Lab->Top() + 3, W - titleLeft - 1, Main_BK_Up_Lab->Height() - 7, 18,
            Font_Charset);
  Main_Title_Lab->SetWordWrap(true);
  Main_Title_Lab->SetLayout(tlCenter);
  Main_Title_Lab->Font().SetBold(true);
  const struct {
    TLabel* Frame;
    TLabel* Label;
    int Left;
    TColor Colour;
  } buttons[] = {{BackBtn_BK_Lab, BackBtn_Lab, 16, clBlack},
                 {QuitBtn_BK_Lab, QuitBtn_Lab, W - 97 - 17, clBlack},
                 {NextBtn_BK_Lab, NextBtn_Lab, W - 97 - 17 - 97 - 12, GREY_FRAME}};
  for (const auto& b : buttons) {
    Area(b.Frame, b.Left, 375, 97, 20, b.Colour);
    PlaceText(b.Label, b.Left + 1, 376, 95, 18, 15, Font_Charset);
    b.Label->SetTransparent(false);
    b.Label->SetColor(clWhite);
    b.Label->SetAlignment(taCenter);
    b.Label->SetLayout(tlCenter);
    b.Label->SetCursor(crHandPoint);
    b.Label->BringToFront();
  }
  NextBtn_Lab->SetEnabled(false);
  License_Memo->SetBounds(25, Bottom(Main_BK_Up_Lab) + 15, 450, 270);
  License_Memo->SetColor(clWhite);
  License_Memo->SetReadOnly(true);
  License_Memo->SetVerticalScrollBar(true);
  License_Memo->Font().SetHeight(15);
  License_Memo->Hide();
  BuildStepPanels();
}

void TMainForm::BuildStepPanels() {
  WhitePanel(Main_Pan, 1, Bottom(Main_BK_Up_Lab), W - 3, Main_BK_Down_Lab->Top() - Bottom(Main_BK_Up_Lab));
  int left = Logo_Product_Img->Left() + 10;
  const int lefts[4] = {left, left + 31 + 47, left + 2 * (31 + 47), left + 2 * (31 + 47) + 47};
  for (int i = 0; i < 4; ++i) {
    Step_Pan[i]->SetBounds(lefts[i], 17, 31, 31);
    Step_Pan[i]->SetColor(i == 0 ? Step_On_Color : Step_Off_Color);
    Step_Pan[i]->SetDoubleBuffered(true);
    Step_Pan[i]->SetCaption(std::wstring());
    Step_Pan[i]->BringToFront();
    Step_Pan[i]->SetRoundedRegion(5, 5);
    PlaceText(Step_Lab[i], 0, 0, 31, 31, 16, Font_Charset);
    Step_Lab[i]->SetAlignment(taCenter);
    Step_Lab[i]->SetLayout(tlCenter);
    Step_Lab[i]->Font().SetBold(true);
    Step_Lab[i]->Font().SetColor(i == 0 ? Step_On_Text_Color : Step_Off_Text_Color);
    Step_Lab[i]->SetCaption(std::to_wstring(i + 1));
    Step_Lab[i]->BringToFront();
  }
  Step_Pan[3]->Hide();
  for (int i = 0; i < 3; ++i) {
    Step_Arrow_Img[i]->SetBounds(Right(Step_Pan[i]) + 13, Step_Pan[0]->Top() + 6, 21, 21);
    Step_Arrow_Img[i]->SetStretch(true);
    LoadBinresPicture(Step_Arrow_Img[i], PICTURE_ARROW_RIGHT);
  }
  Step_Arrow_Img[2]->Hide();
  Main_BK_Logo_Img->SetBounds(45, 93, 397, 86);
  LoadBinresPicture(Main_BK_Logo_Img, PICTURE_BANNER);
  BuildStartPage();
  BuildOptionsPage();
  BuildProgressPage();
}

void TMainForm::BuildStartPage() {
  int top = Bottom(Main_BK_Logo_Img) + 20;
  WhitePanel(Start_Pan, Main_Pan->Left(), top, Main_Pan->Width(), Main_Pan->Height() - top);
  PlaceText(Lang_Lab, Step_Pan[0]->Left(), 0, 100, 20, 15, Font_Charset);
  Lang_Lab->SetLayout(tlCenter);
  Lang_Lab->SetAutoSize(true);
  Lang_CBox->SetBounds(Lang_Lab->Left(), Bottom(Lang_Lab) + 2, 200, 22);
  Lang_CBox->SetColor(clWhite);
  Lang_CBox->Font().SetHeight(14);
  Lang_CBox->Font().SetCharset(HANGEUL_CHARSET);
  Lic_Check_Img->SetBounds(Lang_Lab->Left(), Bottom(Lang_CBox) + 10, 18, 18);
  Lic_Check_Img->SetCursor(crHandPoint);
  LoadBinresPicture(Lic_Check_Img, PICTURE_UNTICKED);
  int textLeft = Right(Lic_Check_Img) + 2;
  PlaceText(Lic_Check_Lab, textLeft, Lic_Check_Img->Top(), Start_Pan->Width() - textLeft - 60, 28, 15, Font_Charset);
  Lic_Check_Lab->SetWordWrap(true);
  PlaceText(Lic_Link_Lab, textLeft, Bottom(Lic_Check_Lab), Lic_Check_Lab->Width(), 30, 15, Font_Charset);
  PlaceText(UserNotice_Link_Lab, textLeft, Bottom(Lic_Link_Lab), Lic_Check_Lab->Width(), 30, 15, Font_Charset);
  for (TLabel* link : {Lic_Link_Lab, UserNotice_Link_Lab}) {
    link->SetWordWrap(true);
    link->SetCursor(crHandPoint);
    link->Font().SetColor(0xFF0000);
  }
  UserNotice_Link_Lab->Hide();
}

void TMainForm::BuildOptionsPage() {
  int top = Bottom(Main_BK_Logo_Img);
  WhitePanel(Options_Pan, Main_Pan->Left(), top, Main_Pan->Width(), Main_Pan->Height() - Start_Pan->Top());
  Options_Pan->Hide();
  PlaceText(SavePath_Title_Lab, Step_Pan[0]->Left(), 0, 350, 20, 15, Font_Charset);
  SavePath_Title_Lab->SetLayout(tlCenter);
  Area(SavePath_BK_Black_Lab, SavePath_Title_Lab->Left(), Bottom(SavePath_Title_Lab), 350, 20, clBlack);
  Area(SavePath_BK_White_Lab, SavePath_BK_Black_Lab->Left() + 1, SavePath_BK_Black_Lab->Top() + 1, 348, 18, clWhite);
  SavePath_Edit->SetBounds(SavePath_BK_White_Lab->Left() + 5, SavePath_BK_White_Lab->Top(),
                           SavePath_BK_White_Lab->Width() - 5, SavePath_BK_White_Lab->Height());
  SavePath_Edit->SetColor(clWhite);
  SavePath_Edit->Font().SetHeight(15);
  SavePath_Edit->SetText(setup::GetInstallFolder(true));
  SavePath_Edit->SetReadOnly(true);
  SavePath_Edit->BringToFront();
  Shortcut_Check_Img->SetBounds(SavePath_Title_Lab->Left(), Bottom(SavePath_BK_Black_Lab) + 10, 18, 18);
  RunAafterBoot_Check_Img->SetBounds(SavePath_Title_Lab->Left(), Bottom(Shortcut_Check_Img) + 5, 18, 18);
  for (TImage* box : {Shortcut_Check_Img, RunAafterBoot_Check_Img}) {
    box->SetCursor(crHandPoint);
    LoadBinresPicture(box, PICTURE_TICKED);
  }
  int textLeft = Right(Shortcut_Check_Img) + 2;
  PlaceText(Shortcut_Check_Lab, textLeft, Shortcut_Check_Img->Top(), Options_Pan->Width() - textLeft - 16, 18, 15,
            Font_Charset);
  PlaceText(RunAafterBoot_Check_Lab, textLeft, RunAafterBoot_Check_Img->Top(), Shortcut_Check_Lab->Width(), 18, 15,
            Font_Charset);
  Shortcut_Check_Lab->SetLayout(tlCenter);
  RunAafterBoot_Check_Lab->SetLayout(tlCenter);
  RunAafterBoot_Check_Img->Hide();
  RunAafterBoot_Check_Lab->Hide();
}

void TMainForm::BuildProgressPage() {
  int top = Bottom(Main_BK_Logo_Img);
  WhitePanel(Progress_Pan, Main_Pan->Left(), top, Main_Pan->Width(), Main_Pan->Height() - top);
  Progress_Pan->Hide();
  Area(Progress_BK_Black_Lab, 50, 30, 400, 22, clBlack);
  Progress_BK_Black_Lab->SendToBack();
  Area(Progress_BK_White_Lab, 51, 31, 398, 20, clWhite);
  Area(Progress_BK_Bar_Lab, 51, 31, 398, 20, Title_Color);
  Progress_BK_Bar_Lab->BringToFront();
  PlaceText(Progress_Percent_Lab, 51, 51, 398, 20, 16, Font_Charset);
  Progress_Percent_Lab->SetAlignment(taCenter);
  Progress_Percent_Lab->SetLayout(tlCenter);
  Progress_Percent_Lab->SetCaption(L"100%");
  Progress_Percent_Lab->BringToFront();
  Progress_Bar->SetBounds(51, 31, 398, 20);
  Progress_Bar->SetRange(0, 10);
  Progress_Bar->SetSmooth(true);
  Progress_Bar->SetPosition(0);
  Progress_Bar->SetBackgroundColor(clWhite);
  Progress_Bar->SetBarColor(Title_Color);
  Progress_Bar->BringToFront();
}

void TMainForm::LayoutLeftToRight() {
  Top_Title_Lab->SetCaption(setup::FormatTextWithString(L"%s    ver ", setup::kProductTitle) +
                            setup::FormatVersionText(setup::SETUP_VERSION_NUMBER));
  Logo_Product_Img->SetLeft(52);
  int titleLeft = Right(Logo_Product_Img) + 2;
  Main_Title_Lab->SetBounds(titleLeft, Main_Title_Lab->Top(), W - titleLeft - 1, Main_Title_Lab->Height());
  BackBtn_BK_Lab->SetLeft(16);
  QuitBtn_BK_Lab->SetLeft(W - QuitBtn_BK_Lab->Width() - 17);
  NextBtn_BK_Lab->SetLeft(QuitBtn_BK_Lab->Left() - NextBtn_BK_Lab->Width() - 12);
  for (TLabel* frame : {BackBtn_BK_Lab, QuitBtn_BK_Lab, NextBtn_BK_Lab}) {
    TLabel* label = frame == BackBtn_BK_Lab ? BackBtn_Lab : frame == QuitBtn_BK_Lab ? QuitBtn_Lab : NextBtn_Lab;
    label->SetLeft(frame->Left() + 1);
  }
  int left = Step_Pan[0]->Left();
  Lang_Lab->SetLeft(left);
  Lang_CBox->SetLeft(left);
  Lic_Check_Img->SetLeft(left);
  int textLeft = Right(Lic_Check_Img) + 2;
  for (TLabel* label : {Lic_Check_Lab, Lic_Link_Lab, UserNotice_Link_Lab}) {
    label->SetBounds(textLeft, label->Top(), Start_Pan->Width() - textLeft - 60, label->Height());
  }
  SavePath_Title_Lab->SetLeft(left);
  SavePath_BK_Black_Lab->SetLeft(left);
  SavePath_BK_White_Lab->SetLeft(left + 1);
  SavePath_Edit->SetLeft(left + 1 + 5);
  Shortcut_Check_Img->SetLeft(left);
  RunAafterBoot_Check_Img->SetLeft(left);
  int checkLeft = Right(Shortcut_Check_Img) + 2;
  Shortcut_Check_Lab->SetBounds(checkLeft, Shortcut_Check_Lab->Top(), Options_Pan->Width() - checkLeft - 16,
                                Shortcut_Check_Lab->Height());
  RunAafterBoot_Check_Lab->SetBounds(checkLeft, RunAafterBoot_Check_Lab->Top(), Shortcut_Check_Lab->Width(),
                                     RunAafterBoot_Check_Lab->Height());
}

void TMainForm::LayoutRightToLeft() {
  Top_Title_Lab->SetCaption(L"ver " + setup::FormatVersionText(setup::SETUP_VERSION_NUMBER) +
                            setup::FormatTextWithString(L"    %s", setup::kProductTitle));
  Logo_Product_Img->SetLeft(W - Logo_Product_Img->Width() - 52);
  Main_Title_Lab->SetBounds(1, Main_Title_Lab->Top(), Logo_Product_Img->Left() - 1 - 2, Main_Title_Lab->Height());
  BackBtn_BK_Lab->SetLeft(W - BackBtn_BK_Lab->Width() - 16);
  QuitBtn_BK_Lab->SetLeft(17);
  NextBtn_BK_Lab->SetLeft(Right(QuitBtn_BK_Lab) + 12);
  BackBtn_Lab->SetLeft(BackBtn_BK_Lab->Left() + 1);
  QuitBtn_Lab->SetLeft(QuitBtn_BK_Lab->Left() + 1);
  NextBtn_Lab->SetLeft(NextBtn_BK_Lab->Left() + 1);
  Step_Pan[0]->SetLeft(Logo_Product_Img->Left() - 31 - 10);
  for (int i = 1; i < 4; ++i) Step_Pan[i]->SetLeft(Step_Pan[i - 1]->Left() - 47);
  Step_Arrow_Img[0]->SetLeft(Step_Pan[0]->Left() - Step_Arrow_Img[0]->Width() - 5);
  for (int i = 1; i < 3; ++i) Step_Arrow_Img[i]->SetLeft(Step_Arrow_Img[i - 1]->Left() - 47);
  for (TImage* arrow : Step_Arrow_Img) LoadBinresPicture(arrow, PICTURE_ARROW_LEFT);
  int logoRight = Right(Logo_Product_Img);
  Lang_Lab->SetLeft(logoRight - Lang_Lab->Width() - 10);
  Lang_CBox->SetLeft(Right(Lang_Lab) - Lang_CBox->Width());
  Lic_Check_Img->SetLeft(Right(Lang_Lab) - Lic_Check_Img->Width());
  for (TLabel* label : {Lic_Check_Lab, Lic_Link_Lab, UserNotice_Link_Lab}) {
    label->SetBounds(60, label->Top(), Lic_Check_Img->Left() - 60 - 2, label->Height());
  }
  SavePath_Title_Lab->SetLeft(logoRight - SavePath_Title_Lab->Width() - 10);
  int left = SavePath_Title_Lab->Left();
  SavePath_BK_Black_Lab->SetLeft(left);
  SavePath_BK_White_Lab->SetLeft(left + 1);
  SavePath_Edit->SetLeft(left + 1 + 5);
  Shortcut_Check_Img->SetLeft(Right(SavePath_Title_Lab) - Shortcut_Check_Img->Width());
  Shortcut_Check_Lab->SetBounds(16, Shortcut_Check_Lab->Top(), Shortcut_Check_Img->Left() - 16 - 2,
                                Shortcut_Check_Lab->Height());
  RunAafterBoot_Check_Img->SetLeft(Shortcut_Check_Img->Left());
  RunAafterBoot_Check_Lab->SetBounds(16, RunAafterBoot_Check_Lab->Top(), Shortcut_Check_Lab->Width(),
                                     RunAafterBoot_Check_Lab->Height());
}

std::wstring TMainForm::Text(int id) const { return setup::LookupLangText(&Lang_Table, id); }

void TMainForm::ApplyLanguage(int lcid) {
  Lang_CBox->Font().SetCharset(HANGEUL_CHARSET);
  Font_Charset = setup::CharsetOfLcid(lcid);
  for (TControl* c : std::initializer_list<TControl*>{
           Main_Title_Lab, BackBtn_Lab, QuitBtn_Lab, NextBtn_Lab, License_Memo, Lang_Lab, Lic_Check_Lab, Lic_Link_Lab,
           UserNotice_Link_Lab, SavePath_Title_Lab, SavePath_Edit, Shortcut_Check_Lab, RunAafterBoot_Check_Lab,
           Progress_Percent_Lab}) {
    c->Font().SetCharset(Font_Charset);
  }
  if (Application) Application->ProcessMessages();
  bool rtl = lcid == setup::SETUP_ARABIC_LCID;
  auto style = rtl ? SetRightToLeftStyle : ClearRightToLeftStyle;
  style(SavePath_Edit, WS_EX_RIGHT);
  style(Lang_CBox, WS_EX_RIGHT | WS_EX_RTLREADING | WS_EX_LEFTSCROLLBAR);
  style(License_Memo, WS_EX_RTLREADING | WS_EX_NOINHERITLAYOUT | WS_EX_LAYOUTRTL);
  License_Memo->SetDoubleBuffered(!rtl);
  if (Application) Application->ProcessMessages();
  Top_Title_Lab->SetAlignment(rtl ? taRightJustify : taLeftJustify);
  for (TLabel* label : {Main_Title_Lab, BackBtn_Lab, QuitBtn_Lab, NextBtn_Lab, Lic_Link_Lab, UserNotice_Link_Lab,
                        Lic_Check_Lab, Lang_Lab, SavePath_Title_Lab, Shortcut_Check_Lab, RunAafterBoot_Check_Lab}) {
    label->SetRightToLeftReading(rtl);
  }
  setup::LoadLicenseText(License_Memo, lcid);
  Main_Title_Lab->SetCaption(setup::FormatTextWithString(Text(20032), setup::kProductTitle));
  QuitBtn_Lab->SetCaption(Text(20020));
  BackBtn_Lab->SetCaption(Text(20030));
  NextBtn_Lab->SetCaption(Text(20022));
  Lic_Link_Lab->SetCaption(setup::FormatTextWithString(Text(20034), setup::kProductTitle));
  std::wstring notice = Text(20051);
  UserNotice_Link_Lab->SetCaption(notice.empty() ? L"Software Overview and Precautions " : notice);
  Lic_Check_Lab->SetCaption(Text(20033));
  Lang_Lab->SetCaption(Text(20007));
  SavePath_Title_Lab->SetCaption(Text(20036));
  Shortcut_Check_Lab->SetCaption(Text(20037));
  RunAafterBoot_Check_Lab->SetCaption(Text(20038));
}

void TMainForm::SetNextEnabled(bool enabled) {
  NextBtn_Lab->SetEnabled(enabled);
  NextBtn_BK_Lab->SetColor(enabled ? clBlack : GREY_FRAME);
}

void TMainForm::SetStep(int on) {
  for (int i = 0; i < 4; ++i) {
    bool lit = i + 1 == on;
    Step_Pan[i]->SetColor(lit ? Step_On_Color : Step_Off_Color);
    Step_Lab[i]->Font().SetColor(lit ? Step_On_Text_Color : Step_Off_Text_Color);
  }
}

void TMainForm::ShowWizardPage() {
  setup::WIZARD_PAGE page;
  if (!setup::GetWizardPage(Wizard_State, &page)) return;
  std::wstring title = Text(page.TitleId);
  Main_Title_Lab->SetCaption(page.TitleFilled ? setup::FormatTextWithString(title, setup::kProductTitle) : title);
  SetShown(Main_Pan, page.MainPan);
  SetShown(License_Memo, page.LicenseMemo);
  SetShown(Start_Pan, page.StartPan);
  SetShown(Options_Pan, page.OptionsPan);
  SetShown(Progress_Pan, page.ProgressPan);
  BackBtn_BK_Lab->SetVisible(page.BackShown);
  BackBtn_Lab->SetVisible(page.BackShown);
  if (page.BackCaptionId) BackBtn_Lab->SetCaption(Text(page.BackCaptionId));
  NextBtn_BK_Lab->SetVisible(page.NextShown);
  NextBtn_Lab->SetVisible(page.NextShown);
  if (page.NextCaptionId) {
    NextBtn_Lab->SetCaption(Text(page.NextCaptionId));
    SetNextEnabled(License_Ticked);
  }
  QuitBtn_BK_Lab->SetVisible(page.QuitShown);
  QuitBtn_Lab->SetVisible(page.QuitShown);
  if (page.QuitCaptionId) QuitBtn_Lab->SetCaption(Text(page.QuitCaptionId));
  if (page.StepOn) SetStep(page.StepOn);
  if (Wizard_State == setup::WIZARD_INSTALLING) {
    Progress_BK_Bar_Lab->SetWidth(0);
    Progress_Percent_Lab->SetCaption(std::wstring());
    RunInstall();
  }
}

void TMainForm::RunInstall() {
  if (Application) Application->ProcessMessages();
  setup::INSTALL_CHOICES choices{SavePath_Edit->Text(), Lang_Id, Desktop_Shortcut_Flag, Run_After_Boot_Flag};
  int failure = setup::RunInstallSteps(Writers, choices, [this](int percent) { SetInstallProgress(percent); });
  if (failure) {
    ShowSetupMessage(setup::SETUP_MSG_ERROR, Text(failure));
    Close();
    return;
  }
  if (Application) Application->ProcessMessages();
  Sleep(500);
  Wizard_State = setup::NextWizardState(Wizard_State, setup::WIZARD_INSTALLED);
  ShowWizardPage();
}

void TMainForm::SetInstallProgress(int percent) {
  Progress_Bar->SetPosition(Progress_Bar->Position() + 1);
  Progress_BK_Bar_Lab->SetWidth(percent * Progress_BK_White_Lab->Width() / 100);
  Progress_Percent_Lab->SetCaption(std::to_wstring(percent) + L" %");
  Progress_Pan->Invalidate();
  if (Application) Application->ProcessMessages();
}

void TMainForm::ShowSetupMessage(int kind, const std::wstring& text) {
  setup::ShowSetupMessage(
      setup::SETUP_MSG_HOST{Lang_Id, Font_Charset, Title_Color, Top_Title_Lab->Caption(), &Lang_Table}, kind, text);
}

bool TMainForm::AskSetupQuestion(const std::wstring& text) {
  return setup::AskSetupQuestion(
      setup::SETUP_MSG_HOST{Lang_Id, Font_Charset, Title_Color, Top_Title_Lab->Caption(), &Lang_Table}, text);
}

void TMainForm::FormCreate(TObject*) { setup::CloseRunningApplication(); }

// The checks run at the first activation only: the replace question does not
// come back after its own box closes.
void TMainForm::FormActivate(TObject*) {
  if (activated_) return;
  activated_ = true;
  if (HandleAllocated()) {
    SetWindowPos(Handle(), nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
  }
  if (setup::GetNativeArchitecture() == setup::SETUP_ARCH_IA64) {
    ShowSetupMessage(setup::SETUP_MSG_ERROR,
                     setup::FormatTextWithTwoStrings(Text(20012), setup::kProductTitle, L"IA64"));
    Close();
    return;
  }
  int installed = 0;
  if (setup::GetInstalledVersion(SavePath_Edit->Text(), setup::SETUP_VERSION_NUMBER, &installed) ==
      setup::INSTALLED_NONE) {
    return;
  }
  std::wstring question =
      setup::FormatVersionQuestion(Text(20041), setup::kProductTitle, installed, setup::SETUP_VERSION_NUMBER);
  if (!AskSetupQuestion(question)) Close();
}

void TMainForm::FormClose(TObject*, TCloseAction&) { Lang_Table.Clear(); }

void TMainForm::BackBtn_LabClick(TObject*) {
  Wizard_State = setup::NextWizardState(Wizard_State, setup::WIZARD_BACK);
  ShowWizardPage();
}

void TMainForm::NextBtn_LabClick(TObject*) {
  if (!NextBtn_Lab->Enabled()) return;
  Wizard_State = setup::NextWizardState(Wizard_State, setup::WIZARD_NEXT);
  ShowWizardPage();
}

void TMainForm::Lic_Link_LabClick(TObject*) {
  Wizard_State = setup::NextWizardState(Wizard_State, setup::WIZARD_LICENSE_LINK);
  ShowWizardPage();
}

void TMainForm::QuitBtn_LabClick(TObject*) {
  setup::DeleteFolderTree(setup::GetTempFolder(false));
  if (Wizard_State == setup::WIZARD_DONE) {
    std::wstring folder = setup::IncludeTrailingBackslash(SavePath_Edit->Text());
    ShellExecuteW(nullptr, L"open", (folder + setup::kProgramFileName).c_str(), nullptr, folder.c_str(), SW_SHOW);
    Close();
    return;
  }
  if (AskSetupQuestion(setup::FormatTextWithString(Text(20039), setup::kProductTitle))) Close();
}

void TMainForm::Lic_Check_ImgClick(TObject*) {
  License_Ticked = !License_Ticked;
  LoadBinresPicture(Lic_Check_Img, License_Ticked ? PICTURE_TICKED : PICTURE_UNTICKED);
  SetNextEnabled(License_Ticked);
}

void TMainForm::Shortcut_Check_ImgClick(TObject*) {
  Desktop_Shortcut_Flag = !Desktop_Shortcut_Flag;
  LoadBinresPicture(Shortcut_Check_Img, Desktop_Shortcut_Flag ? PICTURE_TICKED : PICTURE_UNTICKED);
}

void TMainForm::RunAafterBoot_Check_ImgClick(TObject*) {
  Run_After_Boot_Flag = !Run_After_Boot_Flag;
  LoadBinresPicture(RunAafterBoot_Check_Img, Run_After_Boot_Flag ? PICTURE_TICKED : PICTURE_UNTICKED);
}

void TMainForm::Lang_CBoxChange(TObject*) {
  Lang_Id = setup::SelectLanguageOfCombo(Lang_CBox, &Lang_Table);
  ApplyLanguage(Lang_Id);
  if (Lang_Id == setup::SETUP_ARABIC_LCID) {
    LayoutRightToLeft();
  } else {
    LayoutLeftToRight();
  }
}

void TMainForm::Top_Title_LabMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
  ReleaseCapture();
  if (HandleAllocated()) SendMessageW(Handle(), WM_SYSCOMMAND, 0xF012, 0);
  if (Application) Application->ProcessMessages();
}
