/*
 * Builds the installer's main window, a 500x400 form whose buttons, frames and tick boxes are
 * plain labels and images placed by hand. The wizard's pages are panels, shown or hidden from the
 * entry GetWizardPage returns for Wizard_State. Clicks become NextWizardState events, and
 * ShowWizardPage redraws the page. Entering the installing state runs RunInstallSteps
 * synchronously from inside ShowWizardPage, which fills the progress labels as it goes. A language
 * change reloads the text table, charsets and captions, and switches the layout to right to left
 * for the Arabic language id.
 */
#include "setup/install/Mainwin.h"

#include <shellapi.h>

#include "setup/core/Installwizardutil.h"
#include "setup/core/Payloadutil.h"
#include "setup/core/Runningapputil.h"
#include "setup/core/Setuplangutil.h"
#include "setup/core/Setuplayoututil.h"
#include "setup/core/Setuppathutil.h"
#include "setup/core/Setupplatformutil.h"
#include "setup/core/Setupversionutil.h"
#include "setup/core/Usernoticeutil.h"

using setup::PlaceSetupButton;
using setup::PlaceSetupText;

namespace {

// Every fixed coordinate below assumes this size, for example the buttons' top of 375 and the
// offsets measured from the right edge.
const int W = 500;
const int H = 400;
const TColor GREY_FRAME = 0x808080;
const int PICTURE_UNTICKED = 21002, PICTURE_TICKED = 21004, PICTURE_LOGO = 21010, PICTURE_BANNER = 21011;
const int PICTURE_ARROW_RIGHT = 21030, PICTURE_ARROW_LEFT = 21031;

// Gives a page or the page area fixed bounds, a white background, double buffering and an empty
// caption.
void WhitePanel(TPanel* panel, int left, int top, int width, int height) {
  panel->SetBounds(left, top, width, height);
  panel->SetColor(clWhite);
  panel->SetDoubleBuffered(true);
  panel->SetCaption(std::wstring());
}

int Right(const TControl* c) { return c->Left() + c->Width(); }
int Bottom(const TControl* c) { return c->Top() + c->Height(); }

// WIZ_KEEP leaves the control as it is, so a page entry only changes the panels it names.
void SetShown(TControl* control, setup::WIZARD_SHOW show) {
  if (show != setup::WIZ_KEEP) control->SetVisible(show == setup::WIZ_SHOW);
}

}  // namespace

// Changes the window's extended style directly. A control without a handle yet is left untouched,
// and the bits are not remembered for it.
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

// Writers and ShellOpen are kept as members. RunInstall uses Writers, and the Quit and user notice
// clicks use ShellOpen.
TMainForm::TMainForm(TComponent* AOwner) : TForm(AOwner) {
  // Translations may run longer than the boxes: labels fit their texts.
  SetFitTexts(true);
  // Controls must exist before BuildWindowLayout places them and before any language text is set
  // on them.
  CreateComponents();
  Writers = setup::GetSystemInstallWriters();
  ShellOpen = [](const std::wstring& file, const std::wstring& folder) {
    ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, folder.empty() ? nullptr : folder.c_str(), SW_SHOW);
  };
  BuildWindowLayout();
  // The user's default language is the starting language. The combo and Lang_Table are filled for
  // it before ApplyLanguage reads texts from the table.
  Lang_Id = static_cast<int>(GetUserDefaultLangID());
  setup::FillSetupLanguageCombo(Lang_CBox, nullptr, Lang_Id);
  setup::LoadSetupLanguageTable(&Lang_Table, Lang_Id);
  ApplyLanguage(Lang_Id);
  // Layout direction is set after the captions, because the right-to-left layout positions
  // controls from the widths of labels that fit their texts.
  ShowWizardPage();
  if (Lang_Id == setup::SETUP_ARABIC_LCID) {
    LayoutRightToLeft();
  } else {
    LayoutLeftToRight();
  }
  // Events are bound last, so filling the combo and setting captions above cannot call
  // Lang_CBoxChange or other handlers on a half-built form.
  BindEvents();
}

// Each control gets a parent: the form, Main_Pan, a page panel or a step panel. The names follow
// the control fields.
void TMainForm::CreateComponents() {
  SetName(L"MainForm");
  Main_BK_White_Lab = MakePageControl<TLabel>(this, this, L"Main_BK_White_Lab");
  Main_BK_Black_Lab = MakePageControl<TLabel>(this, this, L"Main_BK_Black_Lab");
  Top_BK_Lab = MakePageControl<TLabel>(this, this, L"Top_BK_Lab");
  Top_Title_Lab = MakePageControl<TLabel>(this, this, L"Top_Title_Lab");
  Main_BK_Up_Lab = MakePageControl<TLabel>(this, this, L"Main_BK_Up_Lab");
  Main_BK_Down_Lab = MakePageControl<TLabel>(this, this, L"Main_BK_Down_Lab");
  Logo_Product_Img = MakePageControl<TImage>(this, this, L"Logo_Product_Img");
  Main_Title_Lab = MakePageControl<TLabel>(this, this, L"Main_Title_Lab");
  BackBtn_BK_Lab = MakePageControl<TLabel>(this, this, L"BackBtn_BK_Lab");
  BackBtn_Lab = MakePageControl<TLabel>(this, this, L"BackBtn_Lab");
  QuitBtn_BK_Lab = MakePageControl<TLabel>(this, this, L"QuitBtn_BK_Lab");
  QuitBtn_Lab = MakePageControl<TLabel>(this, this, L"QuitBtn_Lab");
  NextBtn_BK_Lab = MakePageControl<TLabel>(this, this, L"NextBtn_BK_Lab");
  NextBtn_Lab = MakePageControl<TLabel>(this, this, L"NextBtn_Lab");
  License_Memo = MakePageControl<TMemo>(this, this, L"License_Memo");
  Main_Pan = MakePageControl<TPanel>(this, this, L"Main_Pan");
  // Four step markers are numbered 1 to 4 in their names. The three arrows between them are
  // numbered from 0.
  for (int i = 0; i < 4; ++i) {
    Step_Pan[i] = MakePageControl<TPanel>(this, Main_Pan, L"Step_" + std::to_wstring(i + 1) + L"_Pan");
    Step_Lab[i] = MakePageControl<TLabel>(this, Step_Pan[i], L"Step_" + std::to_wstring(i + 1) + L"_Lab");
  }
  for (int i = 0; i < 3; ++i) {
    Step_Arrow_Img[i] = MakePageControl<TImage>(this, Main_Pan, L"Step_Arrow_" + std::to_wstring(i) + L"_Img");
  }
  Main_BK_Logo_Img = MakePageControl<TImage>(this, Main_Pan, L"Main_BK_Logo_Img");
  Start_Pan = MakePageControl<TPanel>(this, Main_Pan, L"Start_Pan");
  Options_Pan = MakePageControl<TPanel>(this, Main_Pan, L"Options_Pan");
  Progress_Pan = MakePageControl<TPanel>(this, Main_Pan, L"Progress_Pan");
  Lang_Lab = MakePageControl<TLabel>(this, Start_Pan, L"Lang_Lab");
  Lang_CBox = MakePageControl<TComboBox>(this, Start_Pan, L"Lang_CBox");
  Lic_Check_Img = MakePageControl<TImage>(this, Start_Pan, L"Lic_Check_Img");
  Lic_Check_Lab = MakePageControl<TLabel>(this, Start_Pan, L"Lic_Check_Lab");
  Lic_Link_Lab = MakePageControl<TLabel>(this, Start_Pan, L"Lic_Link_Lab");
  UserNotice_Link_Lab = MakePageControl<TLabel>(this, Start_Pan, L"UserNotice_Link_Lab");
  SavePath_Title_Lab = MakePageControl<TLabel>(this, Options_Pan, L"SavePath_Title_Lab");
  SavePath_BK_Black_Lab = MakePageControl<TLabel>(this, Options_Pan, L"SavePath_BK_Black_Lab");
  SavePath_BK_White_Lab = MakePageControl<TLabel>(this, Options_Pan, L"SavePath_BK_White_Lab");
  SavePath_Edit = MakePageControl<TEdit>(this, Options_Pan, L"SavePath_Edit");
  Shortcut_Check_Img = MakePageControl<TImage>(this, Options_Pan, L"Shortcut_Check_Img");
  Shortcut_Check_Lab = MakePageControl<TLabel>(this, Options_Pan, L"Shortcut_Check_Lab");
  RunAafterBoot_Check_Img = MakePageControl<TImage>(this, Options_Pan, L"RunAafterBoot_Check_Img");
  RunAafterBoot_Check_Lab = MakePageControl<TLabel>(this, Options_Pan, L"RunAafterBoot_Check_Lab");
  Progress_BK_Black_Lab = MakePageControl<TLabel>(this, Progress_Pan, L"Progress_BK_Black_Lab");
  Progress_BK_White_Lab = MakePageControl<TLabel>(this, Progress_Pan, L"Progress_BK_White_Lab");
  Progress_BK_Bar_Lab = MakePageControl<TLabel>(this, Progress_Pan, L"Progress_BK_Bar_Lab");
  Progress_Percent_Lab = MakePageControl<TLabel>(this, Progress_Pan, L"Progress_Percent_Lab");
  Progress_Bar = MakePageControl<TProgressBar>(this, Progress_Pan, L"Progress_Bar");
}

void TMainForm::BindEvents() {
  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnActivate = [this](TObject* s) { FormActivate(s); };
  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
  BackBtn_Lab->OnClick = [this](TObject* s) { BackBtn_LabClick(s); };
  NextBtn_Lab->OnClick = [this](TObject* s) { NextBtn_LabClick(s); };
  QuitBtn_Lab->OnClick = [this](TObject* s) { QuitBtn_LabClick(s); };
  BackBtn_Lab->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { BackBtn_LabMouseMove(s, sh, x, y); };
  NextBtn_Lab->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { NextBtn_LabMouseMove(s, sh, x, y); };
  QuitBtn_Lab->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { QuitBtn_LabMouseMove(s, sh, x, y); };
  BackBtn_Lab->OnMouseLeave = [this](TObject* s) { BackBtn_LabMouseLeave(s); };
  NextBtn_Lab->OnMouseLeave = [this](TObject* s) { NextBtn_LabMouseLeave(s); };
  QuitBtn_Lab->OnMouseLeave = [this](TObject* s) { QuitBtn_LabMouseLeave(s); };
  Lic_Link_Lab->OnClick = [this](TObject* s) { Lic_Link_LabClick(s); };
  UserNotice_Link_Lab->OnClick = [this](TObject* s) { UserNotice_Link_LabClick(s); };
  Lic_Check_Img->OnClick = [this](TObject* s) { Lic_Check_ImgClick(s); };
  Shortcut_Check_Img->OnClick = [this](TObject* s) { Shortcut_Check_ImgClick(s); };
  RunAafterBoot_Check_Img->OnClick = [this](TObject* s) { RunAafterBoot_Check_ImgClick(s); };
  Lang_CBox->OnChange = [this](TObject* s) { Lang_CBoxChange(s); };
  Top_Title_Lab->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    Top_Title_LabMouseDown(s, b, sh, x, y);
  };
}

// Lays out the fixed window chrome. BuildStepPanels then adds the page area and the pages.
void TMainForm::BuildWindowLayout() {
  SetDoubleBuffered(true);
  SetColor(clWhite);
  Constraints.MinWidth = W;
  Constraints.MinHeight = H;
  SetPosition(poScreenCenter);
  // Centres the window on the primary screen by its own arithmetic, as well as through
  // poScreenCenter.
  SetBounds((GetSystemMetrics(SM_CXSCREEN) - W) / 2, (GetSystemMetrics(SM_CYSCREEN) - H) / 2, W, H);
  SetRoundedRegion(0, 0);
  // A white label one pixel inside a black full-size label draws the window's one-pixel black
  // frame. Both are sent to the back so that the rest sits over them.
  PlaceColourLabel(Main_BK_White_Lab, 1, 1, W - 3, H - 3, clWhite);
  Main_BK_White_Lab->SendToBack();
  PlaceColourLabel(Main_BK_Black_Lab, 0, 0, W, H, clBlack);
  Main_BK_Black_Lab->SendToBack();
  PlaceColourLabel(Top_BK_Lab, 1, 1, W - 3, 18, Title_Color);
  // The title text starts 9 pixels in and stops 18 short of the window's right edge.
  PlaceSetupText(Top_Title_Lab, 9, 1, W - 9 - 18, Top_BK_Lab->Height(), 15, Font_Charset);
  Top_Title_Lab->SetLayout(tlCenter);
  Top_Title_Lab->Font().SetColor(clWhite);
  // An 46-pixel header strip sits under the 18-pixel title bar, and a 30-pixel footer strip ends 2
  // pixels above the bottom. Main_Pan later fills the space between them.
  PlaceColourLabel(Main_BK_Up_Lab, 1, Bottom(Top_BK_Lab), Top_BK_Lab->Width(), 46, Header_Color);
  PlaceColourLabel(Main_BK_Down_Lab, 1, H - 30 - 2, Top_BK_Lab->Width(), 30, Header_Color);
  Logo_Product_Img->SetBounds(50, Main_BK_Up_Lab->Top() - 1, 47, 47);
  LoadBinresPicture(Logo_Product_Img, PICTURE_LOGO);
  int titleLeft = Right(Logo_Product_Img) + 2;
  PlaceSetupText(Main_Title_Lab, titleLeft, Main_BK_Up_Lab->Top() + 3, W - titleLeft - 1, Main_BK_Up_Lab->Height() - 7,
                 18, Font_Charset);
  Main_Title_Lab->SetWordWrap(true);
  Main_Title_Lab->SetLayout(tlCenter);
  Main_Title_Lab->Font().SetBold(true);
  // Buttons sit at y 375 inside the footer. Back is on the left, Quit is 17 from the right edge,
  // and Next is 12 left of Quit, with 97 as the button width these offsets assume. Next starts
  // disabled with a grey frame until the licence is ticked.
  PlaceSetupButton(BackBtn_BK_Lab, BackBtn_Lab, 16, 375, clBlack, Font_Charset);
  PlaceSetupButton(QuitBtn_BK_Lab, QuitBtn_Lab, W - 97 - 17, 375, clBlack, Font_Charset);
  PlaceSetupButton(NextBtn_BK_Lab, NextBtn_Lab, W - 97 - 17 - 97 - 12, 375, GREY_FRAME, Font_Charset);
  NextBtn_Lab->SetEnabled(false);
  // The licence memo sits under the header and stays hidden until a page entry shows it.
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
  // Markers are 31-pixel squares. The first three are 47 apart so an arrow fits between them, and
  // the fourth starts only 47 past the third. With the logo at 50 the left edge is 60, giving 60,
  // 138, 216 and 263.
  const int lefts[4] = {left, left + 31 + 47, left + 2 * (31 + 47), left + 2 * (31 + 47) + 47};
  for (int i = 0; i < 4; ++i) {
    Step_Pan[i]->SetBounds(lefts[i], 17, 31, 31);
    // Only step 1 is lit when the form is built. SetStep relights the markers for each page.
    Step_Pan[i]->SetColor(i == 0 ? Step_On_Color : Step_Off_Color);
    Step_Pan[i]->SetDoubleBuffered(true);
    Step_Pan[i]->SetCaption(std::wstring());
    Step_Pan[i]->BringToFront();
    Step_Pan[i]->SetRoundedRegion(5, 5);
    PlaceSetupText(Step_Lab[i], 0, 0, 31, 31, 16, Font_Charset);
    Step_Lab[i]->SetAlignment(taCenter);
    Step_Lab[i]->SetLayout(tlCenter);
    Step_Lab[i]->Font().SetBold(true);
    Step_Lab[i]->Font().SetColor(i == 0 ? Step_On_Text_Color : Step_Off_Text_Color);
    Step_Lab[i]->SetCaption(std::to_wstring(i + 1));
    Step_Lab[i]->BringToFront();
  }
  // The fourth marker and the third arrow start hidden, leaving three visible steps and two
  // arrows.
  Step_Pan[3]->Hide();
  for (int i = 0; i < 3; ++i) {
    // Each arrow sits 13 pixels right of its marker and 6 below the markers' top, inside the gap
    // before the next marker.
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

// The start page lies 20 pixels below the banner. It holds the language label and combo, the
// licence tick box with its text, and two link labels stacked under that text.
void TMainForm::BuildStartPage() {
  int top = Bottom(Main_BK_Logo_Img) + 20;
  WhitePanel(Start_Pan, Main_Pan->Left(), top, Main_Pan->Width(), Main_Pan->Height() - top);
  PlaceSetupText(Lang_Lab, Step_Pan[0]->Left(), 0, 100, 20, 15, Font_Charset);
  Lang_Lab->SetLayout(tlCenter);
  Lang_Lab->SetAutoSize(true);
  Lang_CBox->SetBounds(Lang_Lab->Left(), Bottom(Lang_Lab) + 2, 200, 22);
  Lang_CBox->SetColor(clWhite);
  Lang_CBox->Font().SetHeight(14);
  // The combo's charset is HANGEUL_CHARSET here and again in ApplyLanguage, whatever charset the
  // chosen language uses.
  Lang_CBox->Font().SetCharset(HANGEUL_CHARSET);
  Lic_Check_Img->SetBounds(Lang_Lab->Left(), Bottom(Lang_CBox) + 10, 18, 18);
  Lic_Check_Img->SetCursor(crHandPoint);
  LoadBinresPicture(Lic_Check_Img, PICTURE_UNTICKED);
  int textLeft = Right(Lic_Check_Img) + 2;
  // The text width leaves 60 pixels free at the page's right side. LayoutLeftToRight computes it
  // the same way again.
  PlaceSetupText(Lic_Check_Lab, textLeft, Lic_Check_Img->Top(), Start_Pan->Width() - textLeft - 60, 28, 15,
                 Font_Charset);
  Lic_Check_Lab->SetWordWrap(true);
  PlaceSetupText(Lic_Link_Lab, textLeft, Bottom(Lic_Check_Lab), Lic_Check_Lab->Width(), 30, 15, Font_Charset);
  PlaceSetupText(UserNotice_Link_Lab, textLeft, Bottom(Lic_Link_Lab), Lic_Check_Lab->Width(), 30, 15, Font_Charset);
  for (TLabel* link : {Lic_Link_Lab, UserNotice_Link_Lab}) {
    link->SetWordWrap(true);
    link->SetCursor(crHandPoint);
    link->Font().SetColor(0xFF0000);
    link->Font().SetUnderline(true);
  }
  UserNotice_Link_Lab->Hide();
}

// The options page holds the install folder and two tick boxes, and starts hidden.
void TMainForm::BuildOptionsPage() {
  int top = Bottom(Main_BK_Logo_Img);
  WhitePanel(Options_Pan, Main_Pan->Left(), top, Main_Pan->Width(), Main_Pan->Height() - Start_Pan->Top());
  Options_Pan->Hide();
  PlaceSetupText(SavePath_Title_Lab, Step_Pan[0]->Left(), 0, 350, 20, 15, Font_Charset);
  SavePath_Title_Lab->SetLayout(tlCenter);
  PlaceColourLabel(SavePath_BK_Black_Lab, SavePath_Title_Lab->Left(), Bottom(SavePath_Title_Lab), 350, 20, clBlack);
  PlaceColourLabel(SavePath_BK_White_Lab, SavePath_BK_Black_Lab->Left() + 1, SavePath_BK_Black_Lab->Top() + 1, 348, 18,
                   clWhite);
  SavePath_Edit->SetBounds(SavePath_BK_White_Lab->Left() + 5, SavePath_BK_White_Lab->Top(),
                           SavePath_BK_White_Lab->Width() - 5, SavePath_BK_White_Lab->Height());
  SavePath_Edit->SetColor(clWhite);
  SavePath_Edit->Font().SetHeight(15);
  // The install folder is shown read-only. RunInstall, FormActivate and the Quit click read the
  // path from this edit, but the user cannot change it.
  SavePath_Edit->SetText(setup::GetInstallFolder(true));
  SavePath_Edit->SetReadOnly(true);
  SavePath_Edit->BringToFront();
  Shortcut_Check_Img->SetBounds(SavePath_Title_Lab->Left(), Bottom(SavePath_BK_Black_Lab) + 10, 18, 18);
  RunAafterBoot_Check_Img->SetBounds(SavePath_Title_Lab->Left(), Bottom(Shortcut_Check_Img) + 5, 18, 18);
  for (TImage* box : {Shortcut_Check_Img, RunAafterBoot_Check_Img}) {
    box->SetCursor(crHandPoint);
    // Both boxes start showing ticked. Each click toggles its flag and its picture together, so
    // the flags' starting values must match these pictures.
    LoadBinresPicture(box, PICTURE_TICKED);
  }
  int textLeft = Right(Shortcut_Check_Img) + 2;
  PlaceSetupText(Shortcut_Check_Lab, textLeft, Shortcut_Check_Img->Top(), Options_Pan->Width() - textLeft - 16, 18, 15,
                 Font_Charset);
  PlaceSetupText(RunAafterBoot_Check_Lab, textLeft, RunAafterBoot_Check_Img->Top(), Shortcut_Check_Lab->Width(), 18, 15,
                 Font_Charset);
  Shortcut_Check_Lab->SetLayout(tlCenter);
  RunAafterBoot_Check_Lab->SetLayout(tlCenter);
  // The run-after-boot box and its text start hidden. Its flag is still passed to the install.
  RunAafterBoot_Check_Img->Hide();
  RunAafterBoot_Check_Lab->Hide();
}

void TMainForm::BuildProgressPage() {
  int top = Bottom(Main_BK_Logo_Img);
  WhitePanel(Progress_Pan, Main_Pan->Left(), top, Main_Pan->Width(), Main_Pan->Height() - top);
  Progress_Pan->Hide();
  // A black 400x22 box with a white 398x20 box inside draws the bar's frame. The coloured bar
  // label on top is resized by SetInstallProgress from 0 up to the full 398.
  PlaceColourLabel(Progress_BK_Black_Lab, 50, 30, 400, 22, clBlack);
  Progress_BK_Black_Lab->SendToBack();
  PlaceColourLabel(Progress_BK_White_Lab, 51, 31, 398, 20, clWhite);
  PlaceColourLabel(Progress_BK_Bar_Lab, 51, 31, 398, 20, Title_Color);
  Progress_BK_Bar_Lab->BringToFront();
  PlaceSetupText(Progress_Percent_Lab, 51, 51, 398, 20, 16, Font_Charset);
  Progress_Percent_Lab->SetAlignment(taCenter);
  Progress_Percent_Lab->SetLayout(tlCenter);
  // This caption only sizes the label at build time. ShowWizardPage empties it before the install
  // starts.
  Progress_Percent_Lab->SetCaption(L"100%");
  Progress_Percent_Lab->BringToFront();
  Progress_Bar->SetBounds(51, 31, 398, 20);
  // The TProgressBar advances one position per progress call on a 0..10 range, separately from the
  // label bar, which follows the percentage.
  Progress_Bar->SetRange(0, 10);
  Progress_Bar->SetSmooth(true);
  Progress_Bar->SetPosition(0);
  Progress_Bar->SetBackgroundColor(clWhite);
  Progress_Bar->SetBarColor(Title_Color);
  Progress_Bar->BringToFront();
}

// Sets the left-to-right positions of the title, logo, buttons and page controls. The caption
// reads as the product title, four spaces, "ver" and the version.
void TMainForm::LayoutLeftToRight() {
  Top_Title_Lab->SetCaption(setup::FormatTextWithString(L"%s    ver ", setup::kProductTitle) +
                            setup::FormatVersionText(setup::SETUP_VERSION_NUMBER));
  Logo_Product_Img->SetLeft(52);
  int titleLeft = Right(Logo_Product_Img) + 2;
  Main_Title_Lab->SetBounds(titleLeft, Main_Title_Lab->Top(), W - titleLeft - 1, Main_Title_Lab->Height());
  BackBtn_BK_Lab->SetLeft(16);
  // Buttons are placed from the right edge by their own widths: Quit 17 from the edge, and Next 12
  // left of Quit. Each caption label sits one pixel inside its frame.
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

// Mirrors the layout: the logo, step markers and page controls run from the right, and the version
// comes first in the title caption.
void TMainForm::LayoutRightToLeft() {
  Top_Title_Lab->SetCaption(L"ver " + setup::FormatVersionText(setup::SETUP_VERSION_NUMBER) +
                            setup::FormatTextWithString(L"    %s", setup::kProductTitle));
  // The logo is 52 from the right edge, and the main title fills the space to its left.
  Logo_Product_Img->SetLeft(W - Logo_Product_Img->Width() - 52);
  Main_Title_Lab->SetBounds(1, Main_Title_Lab->Top(), Logo_Product_Img->Left() - 1 - 2, Main_Title_Lab->Height());
  // Back moves to the right edge, while Quit and Next move to the left, with Next 12 right of
  // Quit.
  BackBtn_BK_Lab->SetLeft(W - BackBtn_BK_Lab->Width() - 16);
  QuitBtn_BK_Lab->SetLeft(17);
  NextBtn_BK_Lab->SetLeft(Right(QuitBtn_BK_Lab) + 12);
  BackBtn_Lab->SetLeft(BackBtn_BK_Lab->Left() + 1);
  QuitBtn_Lab->SetLeft(QuitBtn_BK_Lab->Left() + 1);
  NextBtn_Lab->SetLeft(NextBtn_BK_Lab->Left() + 1);
  // Markers run leftwards from 10 left of the logo, each 47 left of the previous one. Arrows start
  // 5 left of marker 1, step 47 leftwards, and get the left-pointing picture.
  Step_Pan[0]->SetLeft(Logo_Product_Img->Left() - 31 - 10);
  for (int i = 1; i < 4; ++i) Step_Pan[i]->SetLeft(Step_Pan[i - 1]->Left() - 47);
  Step_Arrow_Img[0]->SetLeft(Step_Pan[0]->Left() - Step_Arrow_Img[0]->Width() - 5);
  for (int i = 1; i < 3; ++i) Step_Arrow_Img[i]->SetLeft(Step_Arrow_Img[i - 1]->Left() - 47);
  for (TImage* arrow : Step_Arrow_Img) LoadBinresPicture(arrow, PICTURE_ARROW_LEFT);
  int logoRight = Right(Logo_Product_Img);
  // Lang_Lab ends 10 left of the logo's right edge, and the combo and the tick box end where the
  // label ends. This needs the label's width to already fit its translated text.
  Lang_Lab->SetLeft(logoRight - Lang_Lab->Width() - 10);
  Lang_CBox->SetLeft(Right(Lang_Lab) - Lang_CBox->Width());
  Lic_Check_Img->SetLeft(Right(Lang_Lab) - Lic_Check_Img->Width());
  for (TLabel* label : {Lic_Check_Lab, Lic_Link_Lab, UserNotice_Link_Lab}) {
    // Texts run from x 60 to 2 pixels left of the tick box, mirroring the 60-pixel margin of the
    // left-to-right layout.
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

// Looks up a text id in the loaded language table. ApplyLanguage treats an empty result for the
// notice link as missing.
std::wstring TMainForm::Text(int id) const { return setup::LookupLangText(&Lang_Table, id); }

// Charsets are set first, then window styles, then captions. ProcessMessages after each of the
// first two groups lets queued messages be handled before the next group.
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
  // The clear branch removes the same bits, so switching away from the Arabic language id undoes
  // the right-to-left styles, provided the controls have handles.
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
  // The licence text is reloaded for the new language along with the captions.
  setup::LoadLicenseText(License_Memo, lcid);
  Main_Title_Lab->SetCaption(setup::FormatTextWithString(Text(20032), setup::kProductTitle));
  QuitBtn_Lab->SetCaption(Text(20020));
  BackBtn_Lab->SetCaption(Text(20030));
  NextBtn_Lab->SetCaption(Text(20022));
  Lic_Link_Lab->SetCaption(setup::FormatTextWithString(Text(20034), setup::kProductTitle));
  std::wstring notice = Text(20051);
  // An empty text for the notice link falls back to a built-in English caption.
  UserNotice_Link_Lab->SetCaption(notice.empty() ? L"Software Overview and Precautions " : notice);
  Lic_Check_Lab->SetCaption(Text(20033));
  Lang_Lab->SetCaption(Text(20007));
  SavePath_Title_Lab->SetCaption(Text(20036));
  Shortcut_Check_Lab->SetCaption(Text(20037));
  RunAafterBoot_Check_Lab->SetCaption(Text(20038));
}

// A disabled Next gets a grey frame, and SetButtonHover leaves that frame alone.
void TMainForm::SetNextEnabled(bool enabled) {
  NextBtn_Lab->SetEnabled(enabled);
  NextBtn_BK_Lab->SetColor(enabled ? clBlack : GREY_FRAME);
}

// on is 1-based: SetStep(2) lights Step_Pan[1] only, and 0 or anything above 4 lights none.
void TMainForm::SetStep(int on) {
  for (int i = 0; i < 4; ++i) {
    bool lit = i + 1 == on;
    Step_Pan[i]->SetColor(lit ? Step_On_Color : Step_Off_Color);
    Step_Lab[i]->Font().SetColor(lit ? Step_On_Text_Color : Step_Off_Text_Color);
  }
}

void TMainForm::ShowWizardPage() {
  setup::WIZARD_PAGE page;
  // A state with no page entry leaves the window as it is.
  if (!setup::GetWizardPage(Wizard_State, &page)) return;
  std::wstring title = Text(page.TitleId);
  // TitleFilled marks a title text that takes the product title in its placeholder.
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
  // Only a page that sets a Next caption recomputes Next's enabled state from the licence tick.
  if (page.NextCaptionId) {
    NextBtn_Lab->SetCaption(Text(page.NextCaptionId));
    SetNextEnabled(License_Ticked);
  }
  QuitBtn_BK_Lab->SetVisible(page.QuitShown);
  QuitBtn_Lab->SetVisible(page.QuitShown);
  if (page.QuitCaptionId) QuitBtn_Lab->SetCaption(Text(page.QuitCaptionId));
  // A StepOn of 0 keeps the step that the previous page lit.
  if (page.StepOn) SetStep(page.StepOn);
  // Entering the installing state starts the install right here, after the progress page is shown
  // and its bar and percentage are emptied. RunInstall then calls ShowWizardPage again for the
  // next state, one level deeper.
  if (Wizard_State == setup::WIZARD_INSTALLING) {
    Progress_BK_Bar_Lab->SetWidth(0);
    Progress_Percent_Lab->SetCaption(std::wstring());
    RunInstall();
  }
}

void TMainForm::RunInstall() {
  // Lets the progress page paint before the install blocks the message loop.
  if (Application) Application->ProcessMessages();
  // Choices come from the read-only path edit, the current language and the two tick flags.
  setup::INSTALL_CHOICES choices{SavePath_Edit->Text(), Lang_Id, Desktop_Shortcut_Flag, Run_After_Boot_Flag};
  int failure = setup::RunInstallSteps(Writers, choices, [this](int percent) { SetInstallProgress(percent); });
  // A non-zero result is the text id of the failure. It is shown in an error box, and then the
  // window closes.
  if (failure) {
    ShowSetupMessage(setup::SETUP_MSG_ERROR, Text(failure));
    Close();
    return;
  }
  if (Application) Application->ProcessMessages();
  // Leaves the full bar on screen for half a second before the done page replaces it.
  Sleep(500);
  Wizard_State = setup::NextWizardState(Wizard_State, setup::WIZARD_INSTALLED);
  ShowWizardPage();
}

// Advances the progress bar one step per call, whatever the percentage, and sizes the drawn bar in
// proportion. For example, 40 percent of 398 gives 159 after integer division. ProcessMessages
// lets the page repaint between the install's blocking steps.
void TMainForm::SetInstallProgress(int percent) {
  Progress_Bar->SetPosition(Progress_Bar->Position() + 1);
  Progress_BK_Bar_Lab->SetWidth(percent * Progress_BK_White_Lab->Width() / 100);
  Progress_Percent_Lab->SetCaption(std::to_wstring(percent) + L" %");
  Progress_Pan->Invalidate();
  if (Application) Application->ProcessMessages();
}

// Message boxes get the current language, charset, title colour and the title bar's caption, so
// they match the window.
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
  // Applies a frame change and shows the window before any message box can appear over it.
  if (HandleAllocated()) {
    SetWindowPos(Handle(), nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
  }
  // An IA64 machine gets an error naming the product and the architecture, and the installer
  // closes.
  if (setup::GetNativeArchitecture() == setup::SETUP_ARCH_IA64) {
    ShowSetupMessage(setup::SETUP_MSG_ERROR,
                     setup::FormatTextWithTwoStrings(Text(20012), setup::kProductTitle, L"IA64"));
    Close();
    return;
  }
  // The installed version is read from the program in the folder shown in the edit, and a missing
  // program means no question. A same, older or newer version asks whether to replace it, and
  // declining closes the installer.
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
  // Checked again here, so a click on the greyed Next label is ignored.
  if (!NextBtn_Lab->Enabled()) return;
  Wizard_State = setup::NextWizardState(Wizard_State, setup::WIZARD_NEXT);
  ShowWizardPage();
}

void TMainForm::Lic_Link_LabClick(TObject*) {
  Wizard_State = setup::NextWizardState(Wizard_State, setup::WIZARD_LICENSE_LINK);
  ShowWizardPage();
}

// Deletes the temp folder tree first. On the done page Quit starts the installed program from its
// folder and closes without asking; on any other page it asks before closing.
void TMainForm::QuitBtn_LabClick(TObject*) {
  setup::DeleteFolderTree(setup::GetTempFolder(false));
  if (Wizard_State == setup::WIZARD_DONE) {
    std::wstring folder = AddTrailingBackslash(SavePath_Edit->Text());
    ShellOpen(folder + setup::kProgramFileName, folder);
    Close();
    return;
  }
  if (AskSetupQuestion(setup::FormatTextWithString(Text(20039), setup::kProductTitle))) Close();
}

// Toggles the licence flag, picture and Next button together, so they cannot disagree.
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

// The combo selection picks the language and reloads Lang_Table. Captions and charsets follow,
// then the layout direction is set again, since the new captions changed the fitted label widths.
void TMainForm::Lang_CBoxChange(TObject*) {
  Lang_Id = setup::SelectSetupLanguageOfCombo(Lang_CBox, &Lang_Table);
  ApplyLanguage(Lang_Id);
  if (Lang_Id == setup::SETUP_ARABIC_LCID) {
    LayoutRightToLeft();
  } else {
    LayoutLeftToRight();
  }
}

// Uses the current directory as the setup folder and opens the chosen path with the shell's "open"
// verb, even when that path does not exist.
void TMainForm::UserNotice_Link_LabClick(TObject*) {
  ShellOpen(setup::ChooseUserNoticePage(setup::GetSetupFolder(), Lang_Id), std::wstring());
}

// Under the mouse an enabled button's frame takes the hover colour, and goes
// back to black when the mouse leaves; a disabled Next keeps its grey frame.
void TMainForm::SetButtonHover(TLabel* label, TLabel* frame, bool over) {
  if (label->Enabled()) frame->SetColor(over ? Hover_Color : clBlack);
}

void TMainForm::BackBtn_LabMouseMove(TObject*, TShiftState, int, int) {
  SetButtonHover(BackBtn_Lab, BackBtn_BK_Lab, true);
}

void TMainForm::NextBtn_LabMouseMove(TObject*, TShiftState, int, int) {
  SetButtonHover(NextBtn_Lab, NextBtn_BK_Lab, true);
}

void TMainForm::QuitBtn_LabMouseMove(TObject*, TShiftState, int, int) {
  SetButtonHover(QuitBtn_Lab, QuitBtn_BK_Lab, true);
}

void TMainForm::BackBtn_LabMouseLeave(TObject*) { SetButtonHover(BackBtn_Lab, BackBtn_BK_Lab, false); }

void TMainForm::NextBtn_LabMouseLeave(TObject*) { SetButtonHover(NextBtn_Lab, NextBtn_BK_Lab, false); }

void TMainForm::QuitBtn_LabMouseLeave(TObject*) { SetButtonHover(QuitBtn_Lab, QuitBtn_BK_Lab, false); }

// Starts a window drag from the title label: mouse capture is released and a system command is
// sent to the form's window.
void TMainForm::Top_Title_LabMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
  ReleaseCapture();
  if (HandleAllocated()) SendMessageW(Handle(), WM_SYSCOMMAND, 0xF012, 0);
  if (Application) Application->ProcessMessages();
}
