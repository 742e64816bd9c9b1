/*
 * Builds a small modal box out of labels, panels and an image. CreateComponents makes the controls
 * and BuildLayout places them left to right. For the Arabic language id, LayoutRightToLeft then
 * mirrors the icon, the text and the buttons, and the constructor binds the event handlers.
 * ShowSetupMessage and AskSetupQuestion create a box, fill it through PrepareMessage or
 * PrepareQuestion and hand it to RunModal, which shows it, reads Msg_Result and frees it. Each
 * button panel's colour is the button's border: hovering sets it to the title colour and leaving
 * sets it back to black.
 */
#include "setup/core/Setupmsgwin.h"

#include <vector>

#include "classlib/Formlayoututil.h"
#include "classlib/Stringlist.h"
#include "setup/core/Setuplangutil.h"

namespace setup {

namespace {

const int W = 350;
const int H = 150;
const int BUTTON_WIDTH = 80;
const int BUTTON_HEIGHT = 23;

// Boxes currently inside ShowModal. A box opened while another is shown is pushed on top, so
// back() is the innermost one.
std::vector<TSetupMsgForm*> g_activeBoxes;

void ColourArea(TLabel* label, int left, int top, int width, int height, TColor colour) {
  label->SetBounds(left, top, width, height);
  label->SetColor(colour);
  label->SetTransparent(false);
  label->SetCaption(std::wstring());
}

void PlaceButtonPanel(TPanel* panel, int left) {
  panel->SetBounds(left, H - BUTTON_HEIGHT - 10, BUTTON_WIDTH, BUTTON_HEIGHT);
  panel->SetColor(clBlack);
  panel->SetParentColor(false);
  panel->SetCaption(std::wstring());
  panel->SetVisible(true);
  panel->SetDoubleBuffered(true);
  panel->BringToFront();
}

// The box is on the stack only while ShowModal runs. Msg_Result is read before Free because the
// box must not be touched once freed. A box closed any way other than the left button returns
// false.
bool RunModal(TSetupMsgForm* box) {
  g_activeBoxes.push_back(box);
  box->ShowModal();
  g_activeBoxes.pop_back();
  bool result = box->Msg_Result;
  box->Free();
  return result;
}

}  // namespace

TSetupMsgForm::TSetupMsgForm(TComponent* AOwner, const SETUP_MSG_HOST& host) : TForm(AOwner), host_(host) {
  CreateComponents();
  Msg_Result = false;
  BuildLayout();
  // Must follow BuildLayout, because the mirroring reads the message label's top and height and
  // the right panel's width that BuildLayout set.
  if (host_.LangId == SETUP_ARABIC_LCID) LayoutRightToLeft();
  OnCreate = [this](TObject* sender) { FormCreate(sender); };
  LB_Btn_Lab->OnClick = [this](TObject* sender) { LB_Btn_LabClick(sender); };
  RB_Btn_Lab->OnClick = [this](TObject* sender) { RB_Btn_LabClick(sender); };
  Top_Title_Lab->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    Top_Title_LabMouseDown(s, b, sh, x, y);
  };
  LB_Btn_Lab->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { LB_Btn_LabMouseMove(s, sh, x, y); };
  RB_Btn_Lab->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { RB_Btn_LabMouseMove(s, sh, x, y); };
  LB_Btn_Lab->OnMouseLeave = [this](TObject* s) { LB_Btn_LabMouseLeave(s); };
  RB_Btn_Lab->OnMouseLeave = [this](TObject* s) { RB_Btn_LabMouseLeave(s); };
  DoCreate();
}

void TSetupMsgForm::CreateComponents() {
  SetName(L"SetupMsgForm");
  Main_BK_Black_Lab = MakePageControl<TLabel>(this, this, L"Main_BK_Black_Lab");
  Main_BK_White_Lab = MakePageControl<TLabel>(this, this, L"Main_BK_White_Lab");
  Top_BK_Lab = MakePageControl<TLabel>(this, this, L"Top_BK_Lab");
  Top_Title_Lab = MakePageControl<TLabel>(this, this, L"Top_Title_Lab");
  MsgLogo_Img = MakePageControl<TImage>(this, this, L"MsgLogo_Img");
  Msg_Lab = MakePageControl<TLabel>(this, this, L"Msg_Lab");
  Btn_Left_Pan = MakePageControl<TPanel>(this, this, L"Btn_Left_Pan");
  Btn_Right_Pan = MakePageControl<TPanel>(this, this, L"Btn_Right_Pan");
  LB_Btn_Lab = MakePageControl<TLabel>(this, Btn_Left_Pan, L"LB_Btn_Lab");
  RB_Btn_Lab = MakePageControl<TLabel>(this, Btn_Right_Pan, L"RB_Btn_Lab");
}

void TSetupMsgForm::BuildLayout() {
  SetDoubleBuffered(true);
  SetPosition(poMainFormCenter);
  SetBounds(Left(), Top(), W, H);
  SetVisible(false);

  // The black area fills the whole form, and the title and white areas are inset by one pixel,
  // which leaves a black one-pixel border. With W 350 and H 150 the white area starts at y 19 and
  // is 150 - 19 - 1 = 130 high.
  ColourArea(Main_BK_Black_Lab, 0, 0, W, H, clBlack);
  Main_BK_Black_Lab->SendToBack();
  ColourArea(Top_BK_Lab, 1, 1, W - 2, 18, host_.TitleColor);
  Top_Title_Lab->SetBounds(9, 1, W - 9 - 18, Top_BK_Lab->Height());
  Top_Title_Lab->SetLayout(tlCenter);
  Top_Title_Lab->SetTransparent(true);
  Top_Title_Lab->Font().SetColor(clWhite);
  Top_Title_Lab->Font().SetHeight(15);
  Top_Title_Lab->Font().SetCharset(host_.Charset);
  Top_Title_Lab->SetCaption(host_.TitleCaption);
  Top_Title_Lab->BringToFront();
  int whiteTop = Top_BK_Lab->Top() + Top_BK_Lab->Height();
  ColourArea(Main_BK_White_Lab, 1, whiteTop, W - 2, H - whiteTop - 1, clWhite);
  MsgLogo_Img->SetBounds(22, whiteTop + 20, 32, 32);
  LoadBinresPicture(MsgLogo_Img, SETUP_ICON_WARNING);
  // The text starts 10 pixels right of the icon, at 22 + 32 + 10 = 64, so its width is 350 - 64 -
  // 11 = 275.
  int msgLeft = MsgLogo_Img->Left() + MsgLogo_Img->Width() + 10;
  Msg_Lab->SetBounds(msgLeft, MsgLogo_Img->Top() + 8, W - msgLeft - 11, 45);
  Msg_Lab->SetWordWrap(true);
  Msg_Lab->SetTransparent(true);
  Msg_Lab->Font().SetColor(clBlack);
  Msg_Lab->Font().SetHeight(15);
  Msg_Lab->Font().SetCharset(host_.Charset);
  Msg_Lab->BringToFront();
  // Order matters: the left panel is placed relative to the right panel's Left, so the right panel
  // must be placed first.
  LayoutRightButton();
  LayoutLeftButton();
}

void TSetupMsgForm::StyleButtonLabel(TLabel* label, const wchar_t* caption) {
  // These coordinates are inside the 80 x 23 button panel. The 78 x 21 white label leaves a
  // one-pixel rim of panel colour, which acts as the border.
  label->SetBounds(1, 1, BUTTON_WIDTH - 2, BUTTON_HEIGHT - 2);
  label->SetColor(clWhite);
  label->SetTransparent(false);
  label->SetAlignment(taCenter);
  label->SetLayout(tlCenter);
  label->SetCursor(crHandPoint);
  label->Font().SetColor(clBlack);
  label->Font().SetHeight(15);
  label->Font().SetCharset(host_.Charset);
  label->SetCaption(caption);
}

void TSetupMsgForm::LayoutRightButton() {
  // Panels sit at y 150 - 23 - 10 = 117. The right panel starts at 350 / 2 + 5 = 180, and the left
  // one at 180 - 80 - 10 = 90.
  PlaceButtonPanel(Btn_Right_Pan, W / 2 + 5);
  StyleButtonLabel(RB_Btn_Lab, L"No");
}

void TSetupMsgForm::LayoutLeftButton() {
  PlaceButtonPanel(Btn_Left_Pan, Btn_Right_Pan->Left() - BUTTON_WIDTH - 10);
  StyleButtonLabel(LB_Btn_Lab, L"Yes");
}

void TSetupMsgForm::LayoutRightToLeft() {
  // Mirrors the normal layout. The icon moves to 350 - 54 = 296 and the text starts at x 11 with
  // width 296 - 21 = 275. The right panel moves to 175 - 80 - 5 = 90 and the left panel to 90 + 80
  // + 10 = 180.
  MsgLogo_Img->SetLeft(W - 32 - 22);
  Msg_Lab->SetBounds(11, Msg_Lab->Top(), MsgLogo_Img->Left() - 11 - 10, Msg_Lab->Height());
  Btn_Right_Pan->SetLeft(W / 2 - BUTTON_WIDTH - 5);
  Btn_Left_Pan->SetLeft(Btn_Right_Pan->Left() + Btn_Right_Pan->Width() + 10);
}

void TSetupMsgForm::FormCreate(TObject*) {
  // Uses the same Arabic test as the constructor, here to choose the text alignment and the
  // reading order.
  bool rtl = host_.LangId == SETUP_ARABIC_LCID;
  Top_Title_Lab->SetAlignment(rtl ? taRightJustify : taLeftJustify);
  Msg_Lab->SetRightToLeftReading(rtl);
  RB_Btn_Lab->SetRightToLeftReading(rtl);
  LB_Btn_Lab->SetRightToLeftReading(rtl);
}

void TSetupMsgForm::PrepareMessage(int kind, const std::wstring& text) {
  // Kind 1 picks the error picture, kind 2 the information picture, and any other value the
  // warning picture.
  int icon = kind == SETUP_MSG_ERROR ? SETUP_ICON_ERROR : kind == SETUP_MSG_INFO ? SETUP_ICON_INFO : SETUP_ICON_WARNING;
  LoadBinresPicture(MsgLogo_Img, icon);
  Msg_Lab->SetCaption(text);
  // Only the right button remains, and its click closes the box without setting Msg_Result, so a
  // message box always yields false.
  Btn_Left_Pan->Hide();
  // Replaces the default No caption with text from the host's language table.
  RB_Btn_Lab->SetCaption(LookupLangText(host_.LangTable, 20004));
}

void TSetupMsgForm::PrepareQuestion(const std::wstring& text) {
  LoadBinresPicture(MsgLogo_Img, SETUP_ICON_QUESTION);
  Msg_Lab->SetCaption(text);
  // Both captions replace the Yes and No defaults set by StyleButtonLabel with the host's language
  // texts.
  LB_Btn_Lab->SetCaption(LookupLangText(host_.LangTable, 20002));
  RB_Btn_Lab->SetCaption(LookupLangText(host_.LangTable, 20003));
}

void TSetupMsgForm::LB_Btn_LabClick(TObject*) {
  // This is the only place Msg_Result becomes true; RunModal reads it after the modal loop ends.
  Msg_Result = true;
  Close();
}

void TSetupMsgForm::RB_Btn_LabClick(TObject*) { Close(); }

void TSetupMsgForm::Top_Title_LabMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
  ReleaseCapture();
  // Mouse capture is released first. The system command is sent only when the window handle
  // exists, and ProcessMessages then handles whatever is queued.
  if (HandleAllocated()) SendMessageW(Handle(), WM_SYSCOMMAND, 0xF012, 0);
  if (Application) Application->ProcessMessages();
}

void TSetupMsgForm::LB_Btn_LabMouseMove(TObject*, TShiftState Shift, int, int) {
  // The border takes the title colour only while the left mouse button is not held; MouseLeave
  // restores black.
  if (!(Shift & ssLeft)) Btn_Left_Pan->SetColor(host_.TitleColor);
}

void TSetupMsgForm::RB_Btn_LabMouseMove(TObject*, TShiftState Shift, int, int) {
  if (!(Shift & ssLeft)) Btn_Right_Pan->SetColor(host_.TitleColor);
}

void TSetupMsgForm::LB_Btn_LabMouseLeave(TObject*) { Btn_Left_Pan->SetColor(clBlack); }
void TSetupMsgForm::RB_Btn_LabMouseLeave(TObject*) { Btn_Right_Pan->SetColor(clBlack); }

void ShowSetupMessage(const SETUP_MSG_HOST& host, int kind, const std::wstring& text) {
  auto* box = new TSetupMsgForm(Application, host);
  box->PrepareMessage(kind, text);
  RunModal(box);
}

bool AskSetupQuestion(const SETUP_MSG_HOST& host, const std::wstring& text) {
  auto* box = new TSetupMsgForm(Application, host);
  box->PrepareQuestion(text);
  return RunModal(box);
}

// Null when no box is in its modal loop.
TSetupMsgForm* GetActiveSetupMsgForm() { return g_activeBoxes.empty() ? nullptr : g_activeBoxes.back(); }

}  // namespace setup
