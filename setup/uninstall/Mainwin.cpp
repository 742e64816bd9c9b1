/*
 * The uninstaller's main window, built entirely in code: it creates the controls, lays them out in
 * a fixed 500 by 400 window, loads the language table and applies its texts, and mirrors the
 * layout for Arabic. Pressing Next moves Wizard_State from 3 to 4, which shows the progress page
 * and runs the removers synchronously, reporting each step through SetInstallProgress. After a
 * successful run, RunUninstall picks the done text, prepares a self-delete batch and moves to
 * state 5. The shared fields Uninstall_Done and Batch_Folder then let FinishSelfDelete start that
 * batch when the form is destroyed, or fall back to deletion at the next Windows start when the
 * session ends.
 */
#include "setup/uninstall/Mainwin.h"

#include "setup/core/Setuplangutil.h"
#include "setup/core/Setuplayoututil.h"
#include "setup/core/Setuppathutil.h"
#include "setup/core/Setupversionutil.h"
#include "setup/core/Shortcututil.h"

using setup::PlaceSetupButton;
using setup::PlaceSetupPicture;
using setup::PlaceSetupText;

namespace {

// Window size, also used for centring: on a 1920 by 1080 screen, SetBounds puts the left edge at
// (1920-500)/2 = 710 and the top at (1080-400)/2 = 340.
const int W = 500;
const int H = 400;
const int PICTURE_LOGO = 21010;
const int PICTURE_BANNER = 21012;
const int PICTURE_STEP_1_PASSED = 21024, PICTURE_STEP_1_CURRENT = 21025;
const int PICTURE_STEP_2_IDLE = 21026, PICTURE_STEP_2_CURRENT = 21027;
const int PICTURE_STEP_3_IDLE = 21028, PICTURE_STEP_3_CURRENT = 21029;
// The right arrows are placed by BuildMainPanel; LayoutRightToLeft swaps in the left ones.
const int PICTURE_ARROW_RIGHT = 21030, PICTURE_ARROW_LEFT = 21031;

}  // namespace

// Controls must exist before BuildWindowLayout dereferences them, and the layout must be built
// before LayoutRightToLeft overwrites its left-to-right caption and positions. Events are bound
// last, once every control exists and carries its text.
TMainForm::TMainForm(TComponent* AOwner) : TForm(AOwner) {
  // Translations may run longer than the boxes: labels fit their texts.
  SetFitTexts(true);
  CreateComponents();
  Removers = setup::GetSystemUninstallRemovers();
  SelfDelete = setup::GetSystemSelfDeleteSteps();
  BuildWindowLayout();
  // A result of -1 means no language was stored, so the user's default language id is used
  // instead.
  Lang_Id = setup::ReadSetupLanguage();
  if (Lang_Id == -1) Lang_Id = static_cast<int>(GetUserDefaultLangID());
  setup::LoadSetupLanguageTable(&Lang_Table, Lang_Id);
  ApplyLanguage(Lang_Id);
  // Only the Arabic id moves controls; ApplyLanguage has already set the reading order and title
  // alignment.
  if (Lang_Id == setup::SETUP_ARABIC_LCID) LayoutRightToLeft();
  BindEvents();
}

// Every control is owned by the form and parented as given. Start_Pan, Lang_Lab, Lang_CBox and
// License_Memo are created only to be hidden by HideUnusedComponents.
void TMainForm::CreateComponents() {
  SetName(L"MainForm");
  Main_BK_Lab = MakePageControl<TLabel>(this, this, L"Main_BK_Lab");
  Top_BK_Lab = MakePageControl<TLabel>(this, this, L"Top_BK_Lab");
  Top_Title_Lab = MakePageControl<TLabel>(this, this, L"Top_Title_Lab");
  Main_BK_Up_Lab = MakePageControl<TLabel>(this, this, L"Main_BK_Up_Lab");
  Main_BK_Down_Lab = MakePageControl<TLabel>(this, this, L"Main_BK_Down_Lab");
  Logo_Product_Img = MakePageControl<TImage>(this, this, L"Logo_Product_Img");
  Main_Title_Lab = MakePageControl<TLabel>(this, this, L"Main_Title_Lab");
  NextBtn_BK_Lab = MakePageControl<TLabel>(this, this, L"NextBtn_BK_Lab");
  NextBtn_Lab = MakePageControl<TLabel>(this, this, L"NextBtn_Lab");
  QuitBtn_BK_Lab = MakePageControl<TLabel>(this, this, L"QuitBtn_BK_Lab");
  QuitBtn_Lab = MakePageControl<TLabel>(this, this, L"QuitBtn_Lab");
  Main_Pan = MakePageControl<TPanel>(this, this, L"Main_Pan");
  Step_1_Img = MakePageControl<TImage>(this, Main_Pan, L"Step_1_Img");
  Step_2_Img = MakePageControl<TImage>(this, Main_Pan, L"Step_2_Img");
  Step_3_Img = MakePageControl<TImage>(this, Main_Pan, L"Step_3_Img");
  Step_Arrow_0_Img = MakePageControl<TImage>(this, Main_Pan, L"Step_Arrow_0_Img");
  Step_Arrow_1_Img = MakePageControl<TImage>(this, Main_Pan, L"Step_Arrow_1_Img");
  Main_BK_Logo_Img = MakePageControl<TImage>(this, Main_Pan, L"Main_BK_Logo_Img");
  MainMsg_Lab = MakePageControl<TLabel>(this, Main_Pan, L"MainMsg_Lab");
  Progress_Pan = MakePageControl<TPanel>(this, Main_Pan, L"Progress_Pan");
  Progress_BK_Black_Lab = MakePageControl<TLabel>(this, Progress_Pan, L"Progress_BK_Black_Lab");
  Progress_BK_White_Lab = MakePageControl<TLabel>(this, Progress_Pan, L"Progress_BK_White_Lab");
  Progress_BK_Bar_Lab = MakePageControl<TLabel>(this, Progress_Pan, L"Progress_BK_Bar_Lab");
  Progress_Percent_Lab = MakePageControl<TLabel>(this, Progress_Pan, L"Progress_Percent_Lab");
  Progress_Bar = MakePageControl<TProgressBar>(this, Progress_Pan, L"Progress_Bar");
  Start_Pan = MakePageControl<TPanel>(this, Main_Pan, L"Start_Pan");
  Lang_Lab = MakePageControl<TLabel>(this, Start_Pan, L"Lang_Lab");
  Lang_CBox = MakePageControl<TComboBox>(this, Start_Pan, L"Lang_CBox");
  License_Memo = MakePageControl<TMemo>(this, this, L"License_Memo");
}

// The handlers capture this, so they are valid only while the form lives.
void TMainForm::BindEvents() {
  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
  OnDestroy = [this](TObject* s) { FormDestroy(s); };
  Top_Title_Lab->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    Top_Title_LabMouseDown(s, b, sh, x, y);
  };
  NextBtn_Lab->OnClick = [this](TObject* s) { NextBtn_LabClick(s); };
  QuitBtn_Lab->OnClick = [this](TObject* s) { QuitBtn_LabClick(s); };
  NextBtn_Lab->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { NextBtn_LabMouseMove(s, sh, x, y); };
  QuitBtn_Lab->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { QuitBtn_LabMouseMove(s, sh, x, y); };
  NextBtn_Lab->OnMouseLeave = [this](TObject* s) { NextBtn_LabMouseLeave(s); };
  QuitBtn_Lab->OnMouseLeave = [this](TObject* s) { QuitBtn_LabMouseLeave(s); };
}

void TMainForm::BuildWindowLayout() {
  SetDoubleBuffered(true);
  SetColor(clWhite);
  SetPosition(poScreenCenter);
  SetBounds((GetSystemMetrics(SM_CXSCREEN) - W) / 2, (GetSystemMetrics(SM_CYSCREEN) - H) / 2, W, H);
  // The black label fills the whole window; the bands above it are inset by one pixel (for example
  // 1,1 with width 498 = 500-2), which leaves a one-pixel black frame.
  PlaceColourLabel(Main_BK_Lab, 0, 0, W, H, clBlack);
  Main_BK_Lab->SendToBack();
  PlaceColourLabel(Top_BK_Lab, 1, 1, 498, 18, Title_Color);
  PlaceSetupText(Top_Title_Lab, 9, 0, 473, 18, 15, Font_Charset);
  Top_Title_Lab->SetLayout(tlCenter);
  Top_Title_Lab->Font().SetColor(clWhite);
  // Left-to-right order: product title, four spaces, "ver" and the version; LayoutRightToLeft
  // reverses it.
  Top_Title_Lab->SetCaption(setup::FormatTextWithString(L"%s    ver ", setup::kProductTitle) +
                            setup::FormatVersionText(setup::SETUP_VERSION_NUMBER));
  PlaceColourLabel(Main_BK_Up_Lab, 1, 19, 498, 46, Header_Color);
  // The bands stack vertically: title 1 to 19, header 19 to 65, Main_Pan 65 to 369 and footer 369
  // to 399.
  PlaceColourLabel(Main_BK_Down_Lab, 1, 369, 498, 30, Header_Color);
  PlaceSetupPicture(Logo_Product_Img, 50, 18, 47, 47, PICTURE_LOGO);
  Logo_Product_Img->SetStretch(true);
  PlaceSetupText(Main_Title_Lab, 99, 29, 400, 23, 18, Font_Charset);
  Main_Title_Lab->Font().SetBold(true);
  Main_Title_Lab->SetLayout(tlCenter);
  PlaceSetupButton(NextBtn_BK_Lab, NextBtn_Lab, 277, 375, clBlack, Font_Charset);
  PlaceSetupButton(QuitBtn_BK_Lab, QuitBtn_Lab, 386, 375, clBlack, Font_Charset);
  BuildMainPanel();
  HideUnusedComponents();
}

void TMainForm::HideUnusedComponents() {
  // These controls are not part of the uninstaller's pages.
  for (TControl* c : std::initializer_list<TControl*>{Start_Pan, Lang_Lab, Lang_CBox, License_Memo}) c->Hide();
}

void TMainForm::BuildMainPanel() {
  Main_Pan->SetBounds(1, 65, 498, 304);
  Main_Pan->SetColor(clWhite);
  Main_Pan->SetDoubleBuffered(true);
  PlaceSetupPicture(Step_1_Img, 60, 17, 31, 31, PICTURE_STEP_1_CURRENT);
  PlaceSetupPicture(Step_2_Img, 138, 17, 31, 31, PICTURE_STEP_2_IDLE);
  PlaceSetupPicture(Step_3_Img, 216, 17, 31, 31, PICTURE_STEP_3_IDLE);
  PlaceSetupPicture(Step_Arrow_0_Img, 104, 23, 21, 21, PICTURE_ARROW_RIGHT);
  PlaceSetupPicture(Step_Arrow_1_Img, 182, 23, 21, 21, PICTURE_ARROW_RIGHT);
  PlaceSetupPicture(Main_BK_Logo_Img, 45, 93, 392, 85, PICTURE_BANNER);
  PlaceSetupText(MainMsg_Lab, 50, 198, 398, 46, 18, Font_Charset);
  MainMsg_Lab->Font().SetBold(true);
  MainMsg_Lab->SetAlignment(taCenter);
  MainMsg_Lab->SetLayout(tlCenter);
  MainMsg_Lab->SetWordWrap(true);
  BuildProgressPage();
}

void TMainForm::BuildProgressPage() {
  // The panel sits at y 178, just under the banner (93+85), and covers MainMsg_Lab's rows 198 to
  // 244 while it is shown.
  Progress_Pan->SetBounds(0, 178, 498, 126);
  Progress_Pan->SetColor(clWhite);
  Progress_Pan->SetDoubleBuffered(true);
  Progress_Pan->Hide();
  // The black 400 by 22 label behind the white 398 by 20 one draws a one-pixel frame; the bar
  // label starts at the same origin and SetInstallProgress sets its width.
  PlaceColourLabel(Progress_BK_Black_Lab, 50, 30, 400, 22, clBlack);
  Progress_BK_Black_Lab->SendToBack();
  PlaceColourLabel(Progress_BK_White_Lab, 51, 31, 398, 20, clWhite);
  PlaceColourLabel(Progress_BK_Bar_Lab, 51, 31, 398, 20, Title_Color);
  PlaceSetupText(Progress_Percent_Lab, 51, 51, 398, 20, 16, Font_Charset);
  Progress_Percent_Lab->SetAlignment(taCenter);
  Progress_Percent_Lab->SetLayout(tlCenter);
  Progress_Bar->SetBounds(51, 31, 398, 20);
  // SetInstallProgress advances the position by one per call whatever the percent, so the bar is
  // full after eight calls.
  Progress_Bar->SetRange(0, 8);
  Progress_Bar->SetPosition(0);
  Progress_Bar->SetSmooth(true);
  Progress_Bar->SetBackgroundColor(clWhite);
  Progress_Bar->SetBarColor(Title_Color);
  Progress_Bar->Show();
}

// Mirrors the layout: the steps run from the right at 47-pixel spacing (360, 313, 266) with arrows
// between them, and Quit moves to the left of Next.
void TMainForm::LayoutRightToLeft() {
  Top_Title_Lab->SetCaption(L"ver " + setup::FormatVersionText(setup::SETUP_VERSION_NUMBER) +
                            setup::FormatTextWithString(L"    %s", setup::kProductTitle));
  Logo_Product_Img->SetLeft(401);
  Main_Title_Lab->SetBounds(1, Main_Title_Lab->Top(), 398, Main_Title_Lab->Height());
  QuitBtn_BK_Lab->SetLeft(17);
  QuitBtn_Lab->SetLeft(18);
  NextBtn_BK_Lab->SetLeft(126);
  NextBtn_Lab->SetLeft(127);
  Step_1_Img->SetLeft(360);
  Step_2_Img->SetLeft(313);
  Step_3_Img->SetLeft(266);
  Step_Arrow_0_Img->SetLeft(334);
  Step_Arrow_1_Img->SetLeft(287);
  LoadBinresPicture(Step_Arrow_0_Img, PICTURE_ARROW_LEFT);
  LoadBinresPicture(Step_Arrow_1_Img, PICTURE_ARROW_LEFT);
}

std::wstring TMainForm::Text(int id) const { return setup::LookupLangText(&Lang_Table, id); }

// The charset is set before the captions so the translated text renders in it. The title and the
// message both show text 20031 with the product title substituted in. ProcessMessages repaints at
// once.
void TMainForm::ApplyLanguage(int lcid) {
  Font_Charset = setup::CharsetOfLcid(lcid);
  for (TLabel* label : {Main_Title_Lab, MainMsg_Lab, QuitBtn_Lab, NextBtn_Lab, Progress_Percent_Lab}) {
    label->Font().SetCharset(Font_Charset);
  }
  bool rtl = lcid == setup::SETUP_ARABIC_LCID;
  Top_Title_Lab->SetAlignment(rtl ? taRightJustify : taLeftJustify);
  for (TLabel* label : {Main_Title_Lab, MainMsg_Lab, QuitBtn_Lab, NextBtn_Lab}) label->SetRightToLeftReading(rtl);
  std::wstring question = setup::FormatTextWithString(Text(20031), setup::kProductTitle);
  Main_Title_Lab->SetCaption(question);
  MainMsg_Lab->SetCaption(question);
  QuitBtn_Lab->SetCaption(Text(20003));
  NextBtn_Lab->SetCaption(Text(20002));
  if (Application) Application->ProcessMessages();
}

void TMainForm::SetStepPictures(int first, int second, int third) {
  LoadBinresPicture(Step_1_Img, first);
  LoadBinresPicture(Step_2_Img, second);
  LoadBinresPicture(Step_3_Img, third);
}

// Only states 4 and 5 have pages here; any other value leaves the window as it is.
void TMainForm::ShowWizardPage() {
  if (Wizard_State == 4) ShowInstallingPage();
  if (Wizard_State == 5) ShowDonePage();
}

// Both buttons are hidden so nothing can be pressed during the run. The bar and percent are reset
// before the panel shows. RunUninstall runs inside this call, so it returns only after the done
// page is shown or Close is called.
void TMainForm::ShowInstallingPage() {
  Main_Title_Lab->SetCaption(Text(20024));
  MainMsg_Lab->SetCaption(Text(20024));
  for (TLabel* label : {NextBtn_BK_Lab, NextBtn_Lab, QuitBtn_BK_Lab, QuitBtn_Lab}) label->Hide();
  Progress_BK_Bar_Lab->SetWidth(0);
  Progress_Percent_Lab->SetCaption(std::wstring());
  Progress_Pan->Show();
  SetStepPictures(PICTURE_STEP_1_PASSED, PICTURE_STEP_2_CURRENT, PICTURE_STEP_3_IDLE);
  RunUninstall();
}

void TMainForm::ShowDonePage() {
  // Done_Text_Id is chosen by RunUninstall just before state 5.
  Main_Title_Lab->SetCaption(Text(Done_Text_Id));
  MainMsg_Lab->SetCaption(Text(Done_Text_Id));
  NextBtn_BK_Lab->Hide();
  NextBtn_Lab->Hide();
  QuitBtn_BK_Lab->Show();
  QuitBtn_Lab->Show();
  QuitBtn_Lab->SetCaption(Text(20006));
  Progress_Pan->Hide();
  SetStepPictures(PICTURE_STEP_1_PASSED, PICTURE_STEP_2_IDLE, PICTURE_STEP_3_CURRENT);
}

// The bar width follows the percent: at 50 percent with a 398-pixel white label, the width is
// 50*398/100 = 199. Processing messages and sleeping 100 ms let each step show, since the work
// runs on this thread.
void TMainForm::SetInstallProgress(int percent) {
  Progress_Bar->SetPosition(Progress_Bar->Position() + 1);
  Progress_BK_Bar_Lab->SetWidth(percent * Progress_BK_White_Lab->Width() / 100);
  Progress_Percent_Lab->SetCaption(std::to_wstring(percent) + L" %");
  Progress_Pan->Invalidate();
  if (Application) Application->ProcessMessages();
  Sleep(100);
}

void TMainForm::RunUninstall() {
  // On failure the error is shown and the window closes without setting Uninstall_Done or
  // Batch_Folder here, so FinishSelfDelete does nothing.
  if (!setup::RunUninstallSteps(Removers, [this](int percent) { SetInstallProgress(percent); })) {
    ShowSetupMessage(setup::SETUP_MSG_ERROR, Text(setup::TEXT_UNINSTALL_FAILED));
    Close();
    return;
  }
  // What stays now stays for good; the running uninstaller's own file and
  // folder go through the batch once the program has ended, or else when
  // Windows next starts. The done page says "completed" only when nothing
  // else is left.
  const std::wstring install = Removers.GetInstallFolder();
  bool stays = Removers.HasLeftovers();
  bool untilRestart = false;
  // An empty folder means the batch could not be prepared; deletion at restart is then the only
  // way out, and if that also fails the files count as staying.
  Batch_Folder = SelfDelete.PrepareBatch(install);
  if (Batch_Folder.empty()) {
    untilRestart = SelfDelete.DeleteAtRestart(install);
    stays = stays || !untilRestart;
  }
  // Leftovers, or no batch and no restart entry, give TEXT_FILES_LEFT. No leftovers with a
  // prepared batch gives completed. No batch but a restart entry gives until-restart.
  Done_Text_Id = stays          ? setup::TEXT_FILES_LEFT
                 : untilRestart ? setup::TEXT_FILES_LEFT_UNTIL_RESTART
                                : setup::TEXT_UNINSTALL_COMPLETED;
  Uninstall_Done = true;
  Wizard_State = 5;
  ShowWizardPage();
  // Tells the shell the desktop folder changed, so it refreshes what it shows.
  setup::NotifyFolderUpdated(setup::GetDesktopFolder());
}

void TMainForm::ShowSetupMessage(int kind, const std::wstring& text) {
  setup::ShowSetupMessage(
      setup::SETUP_MSG_HOST{Lang_Id, Font_Charset, Title_Color, Top_Title_Lab->Caption(), &Lang_Table}, kind, text);
}

// The table is emptied on close, so Text lookups after this no longer see the loaded language.
void TMainForm::FormClose(TObject*, TCloseAction&) { Lang_Table.Clear(); }

// Normal end of the program: the batch is started (sessionEnding is false).
void TMainForm::FormDestroy(TObject*) { FinishSelfDelete(false); }

bool TMainForm::WndProc(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // The session's end ends the program without destroying its window.
  if (msg == WM_ENDSESSION && wParam) FinishSelfDelete(true);
  return TForm::WndProc(msg, wParam, lParam, result);
}

void TMainForm::FinishSelfDelete(bool sessionEnding) {
  // Clearing Batch_Folder below makes any later call return here, so a destroy after session end
  // does not start the discarded batch.
  if (!Uninstall_Done || Batch_Folder.empty()) return;
  const std::wstring install = Removers.GetInstallFolder();
  const std::wstring batch = Batch_Folder;
  Batch_Folder.clear();  // once
  // A batch started as the session ends would be ended with it before the
  // uninstaller has gone: the next start of Windows takes the uninstaller.
  if (sessionEnding) {
    SelfDelete.DiscardBatch(batch);
    SelfDelete.DeleteAtRestart(install);
  } else if (!SelfDelete.StartBatch(batch, install)) {
    SelfDelete.DeleteAtRestart(install);
  }
}

void TMainForm::Top_Title_LabMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
  ReleaseCapture();
  // Hands the press to the system as a window move, so dragging the title label drags the window.
  if (HandleAllocated()) SendMessageW(Handle(), WM_SYSCOMMAND, 0xF012, 0);
  if (Application) Application->ProcessMessages();
}

void TMainForm::NextBtn_LabClick(TObject*) {
  // Only states 3 to 5 advance; 3 to 4 starts the uninstall, and a press in state 5 reaches 6,
  // which ShowWizardPage ignores.
  if (Wizard_State >= 3 && Wizard_State <= 5) ++Wizard_State;
  ShowWizardPage();
}

void TMainForm::QuitBtn_LabClick(TObject*) { Close(); }

void TMainForm::NextBtn_LabMouseMove(TObject*, TShiftState, int, int) {
  // Only enabled buttons react to hover; leaving restores the black frame colour that
  // PlaceSetupButton was given.
  if (NextBtn_Lab->Enabled()) NextBtn_BK_Lab->SetColor(Hover_Color);
}

void TMainForm::QuitBtn_LabMouseMove(TObject*, TShiftState, int, int) {
  if (QuitBtn_Lab->Enabled()) QuitBtn_BK_Lab->SetColor(Hover_Color);
}

void TMainForm::NextBtn_LabMouseLeave(TObject*) {
  if (NextBtn_Lab->Enabled()) NextBtn_BK_Lab->SetColor(clBlack);
}

void TMainForm::QuitBtn_LabMouseLeave(TObject*) {
  if (QuitBtn_Lab->Enabled()) QuitBtn_BK_Lab->SetColor(clBlack);
}
