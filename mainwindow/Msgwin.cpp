/*
 * Builds and runs the program's modal message boxes. The TMsgForm constructor creates the
 * controls, wires their clicks and lays them out at a fixed 500 by 180.
 * TMainForm::MessageBoxCommon then sets the icon, the text and the buttons, and shows the box
 * modally. Setting the text can make the box taller and moves the separator and buttons down with
 * it. While a box is up it sits on gActiveBoxes, so GetActiveMsgForm returns the newest open box.
 * The caller reads Msg_Result, which is 1 for the left or centre button and 0 for the right, and
 * then frees the box.
 */
#include "mainwindow/Msgwin.h"

#include "classlib/Formlayoututil.h"
#include "classlib/Langtextutil.h"
#include "mainwindow/Mainwin.h"

namespace {

// FitHeightToText grows the box from BOX_HEIGHT by however much the text overflows
// MSG_TEXT_HEIGHT.
const int BOX_WIDTH = 500;
const int BOX_HEIGHT = 180;
const int MSG_TEXT_HEIGHT = 88;

// Boxes shown modally, newest last (a box can come up while another is up).
std::vector<TMsgForm*> gActiveBoxes;

void StyleFont(TLabel* label, int height, TColor colour, BYTE charset) {
  label->Font().SetHeight(height);
  label->Font().SetColor(colour);
  label->Font().SetCharset(charset);
}

}  // namespace

// Returns nullptr when no box shown through MessageBoxCommon is up.
TMsgForm* GetActiveMsgForm() { return gActiveBoxes.empty() ? nullptr : gActiveBoxes.back(); }

// Layout reads themeColors[0], [2] and [8], so the array must hold at least nine colours.
TMsgForm::TMsgForm(TComponent* AOwner, const TColor* themeColors, BYTE charset) : TForm(AOwner) {
  Message_Panel = MakePageControl<TPanel>(this, this, L"Message_Panel");
  Message_BK_Label = MakePageControl<TLabel>(this, Message_Panel, L"Message_BK_Label");
  Message_Title_Label = MakePageControl<TLabel>(this, Message_Panel, L"Message_Title_Label");
  Msg_Ico_Img = MakePageControl<TImage>(this, Message_Panel, L"Msg_Ico_Img");
  Msg_Lab = MakePageControl<TLabel>(this, Message_Panel, L"Msg_Lab");
  Message_Info_Separate_Label = MakePageControl<TLabel>(this, Message_Panel, L"Message_Info_Separate_Label");
  Left_Btn_BK_Shape = MakePageControl<TShape>(this, Message_Panel, L"Left_Btn_BK_Shape");
  Left_Btn_Label = MakePageControl<TLabel>(this, Message_Panel, L"Left_Btn_Label");
  Center_Btn_BK_Shape = MakePageControl<TShape>(this, Message_Panel, L"Center_Btn_BK_Shape");
  Center_Btn_Lab = MakePageControl<TLabel>(this, Message_Panel, L"Center_Btn_Lab");
  Right_Btn_BK_Shape = MakePageControl<TShape>(this, Message_Panel, L"Right_Btn_BK_Shape");
  Right_Btn_Label = MakePageControl<TLabel>(this, Message_Panel, L"Right_Btn_Label");

  Left_Btn_Label->OnClick = [this](TObject* s) { Left_Btn_LabelClick(s); };
  Center_Btn_Lab->OnClick = [this](TObject* s) { Center_Btn_LabClick(s); };
  Right_Btn_Label->OnClick = [this](TObject* s) { Right_Btn_LabelClick(s); };
  Message_Panel->OnClick = [this](TObject* s) { Message_PanelClick(s); };
  OnClick = [this](TObject* s) { FormClick(s); };
  // Pressing the mouse on the title strip lets the user drag the borderless box.
  Message_Title_Label->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    Message_Title_LabelMouseDown(s, b, sh, x, y);
  };
  Layout(themeColors, charset);
}

void TMsgForm::Layout(const TColor* themeColors, BYTE charset) {
  // 1. Window. Texts too big for their boxes shrink, go on more lines or, as
  // a last resort, end in "..." with the whole text as a tooltip.
  SetFitTexts(true);
  SetVisible(false);
  SetDoubleBuffered(true);
  Font().SetName(L"Tahoma");
  Font().SetCharset(charset);
  SetPosition(poMainFormCenter);
  SetBounds(0, 0, BOX_WIDTH, BOX_HEIGHT);
  // 2. Frame and title strip colour.
  Message_Panel->SetBounds(0, 0, ClientWidth(), ClientHeight());
  Message_Panel->SetColor(themeColors[8]);
  Message_Panel->SetDoubleBuffered(true);
  Message_Panel->SetCaption(std::wstring());
  const int pw = Message_Panel->Width();
  const int ph = Message_Panel->Height();
  // 3. Title.
  Message_Title_Label->SetBounds(15, 0, pw - 30, 30);
  Message_Title_Label->SetLayout(tlCenter);
  Message_Title_Label->SetAlignment(taLeftJustify);
  StyleFont(Message_Title_Label, 20, clWhite, charset);
  Message_Title_Label->SetWordWrap(true);
  Message_Title_Label->SetTransparent(true);
  Message_Title_Label->SetCaption(kProductTitleText);
  // 4. White body with a 1-pixel frame, behind everything.
  Message_BK_Label->SetBounds(1, 30, pw - 2, ph - 1 - 30);
  Message_BK_Label->SetColor(clWhite);
  Message_BK_Label->SetCaption(std::wstring());
  Message_BK_Label->SendToBack();
  // 5. Icon, 6. text right of it.
  Msg_Ico_Img->SetBounds(15, 39, 89, 88);
  Msg_Ico_Img->SetStretch(true);
  // The text starts at 114 pixels: the icon's 15-pixel margin, plus its 89-pixel width, plus a
  // 10-pixel gap.
  const int textLeft = 15 + 89 + 10;
  Msg_Lab->SetBounds(textLeft, 39, Message_BK_Label->Width() - textLeft - 15, MSG_TEXT_HEIGHT);
  StyleFont(Msg_Lab, 20, clBlack, charset);
  Msg_Lab->SetWordWrap(true);
  Msg_Lab->SetTransparent(true);
  Msg_Lab->SetLayout(tlCenter);
  Msg_Lab->SetAlignment(taLeftJustify);
  // Paths (a record page's name) are longer than a line: broken, not clipped.
  Msg_Lab->SetBreakLongWords(true);
  // 7. Separator.
  Message_Info_Separate_Label->SetBounds(1, 140, pw - 2, 1);
  Message_Info_Separate_Label->SetColor(themeColors[2]);
  Message_Info_Separate_Label->SetCaption(std::wstring());
  // 8. Buttons.
  const int top = 140 + 1 + 3;
  const int rightLeft = pw / 2 + 20;
  const int leftLeft = rightLeft - 100 - 40;
  const int centreLeft = (pw - 100) / 2;
  struct BUTTON {
    TShape* Shape;
    TLabel* Label;
    int Left;
    const wchar_t* Placeholder;
  };
  const BUTTON buttons[] = {{Left_Btn_BK_Shape, Left_Btn_Label, leftLeft, L"Yes"},
                            {Center_Btn_BK_Shape, Center_Btn_Lab, centreLeft, L"OK"},
                            {Right_Btn_BK_Shape, Right_Btn_Label, rightLeft, L"No"}};
  for (const BUTTON& b : buttons) {
    PlaceShapeButton(b.Shape, b.Label, b.Left, top, themeColors[0], 18, charset);
    b.Label->SetWordWrap(true);
    // These captions are only placeholders; SetButtons replaces them with the texts the caller
    // passes.
    b.Label->SetCaption(b.Placeholder);
    b.Label->BringToFront();
  }
  TLabel::ShareFace({Left_Btn_Label, Right_Btn_Label});
}

// A yes/no box shows only the left and right buttons, and any other box only the centre one. When
// yesNo is false, second is ignored.
void TMsgForm::SetButtons(bool yesNo, const std::wstring& first, const std::wstring& second) {
  if (yesNo) {
    Left_Btn_Label->SetCaption(first);
    Right_Btn_Label->SetCaption(second);
  } else {
    Center_Btn_Lab->SetCaption(first);
  }
  Left_Btn_BK_Shape->SetVisible(yesNo);
  Left_Btn_Label->SetVisible(yesNo);
  Right_Btn_BK_Shape->SetVisible(yesNo);
  Right_Btn_Label->SetVisible(yesNo);
  Center_Btn_BK_Shape->SetVisible(!yesNo);
  Center_Btn_Lab->SetVisible(!yesNo);
}

void TMsgForm::SetIcon(int pictureId) {
  iconId_ = pictureId;
  LoadBinresImage(Msg_Ico_Img, pictureId);
  Msg_Ico_Img->Show();
}

void TMsgForm::SetText(const std::wstring& text) {
  Msg_Lab->SetCaption(text);
  FitHeightToText();
}

// The text is measured with DrawTextW and DT_CALCRECT at the label's width, breaking words as the
// label does. The overflow past 88 pixels is clamped between 0 and the work area's height minus
// 180. Example: a text 130 pixels high gives extra 42, so the box becomes 222 high, the separator
// moves to 182 and the buttons to 186.
void TMsgForm::FitHeightToText() {
  // The text's height on the lines of its label, in its own face.
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, Msg_Lab->Font().Handle());
  RECT r = {0, 0, Msg_Lab->Width(), 0};
  const std::wstring& text = Msg_Lab->Caption();
  DrawTextW(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX | DT_EXPANDTABS);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  // A text taller than the 88-pixel area makes the box taller, as far as
  // the screen's work area allows; the rest is left to fitting.
  RECT work = {0, 0, 0, 0};
  // If the work area can't be read, the full screen height is used, with top left at 0.
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) work.bottom = GetSystemMetrics(SM_CYSCREEN);
  const int most = (work.bottom - work.top) - BOX_HEIGHT;
  int extra = (r.bottom - r.top) - MSG_TEXT_HEIGHT;
  if (extra > most) extra = most;
  if (extra < 0) extra = 0;
  SetHeight(BOX_HEIGHT + extra);
  Message_Panel->SetHeight(BOX_HEIGHT + extra);
  Message_BK_Label->SetHeight(BOX_HEIGHT + extra - 1 - 30);
  Msg_Lab->SetHeight(MSG_TEXT_HEIGHT + extra);
  Message_Info_Separate_Label->SetTop(140 + extra);
  for (TControl* c : {static_cast<TControl*>(Left_Btn_BK_Shape), static_cast<TControl*>(Left_Btn_Label),
                      static_cast<TControl*>(Center_Btn_BK_Shape), static_cast<TControl*>(Center_Btn_Lab),
                      static_cast<TControl*>(Right_Btn_BK_Shape), static_cast<TControl*>(Right_Btn_Label)}) {
    c->SetTop(140 + 1 + 3 + extra);
  }
}

// A modal box ends ShowModal through its modal result; a box shown any other way is simply closed.
void TMsgForm::CloseBox() {
  if (IsModal()) {
    SetModalResult(mrOk);
  } else {
    Close();
  }
}

void TMsgForm::Left_Btn_LabelClick(TObject*) {
  Msg_Result = 1;
  CloseBox();
}

void TMsgForm::Center_Btn_LabClick(TObject*) {
  Msg_Result = 1;
  CloseBox();
}

void TMsgForm::Right_Btn_LabelClick(TObject*) {
  Msg_Result = 0;
  CloseBox();
}

// Clicking the body or the form closes the box without touching Msg_Result.
void TMsgForm::Message_PanelClick(TObject*) { CloseBox(); }

void TMsgForm::FormClick(TObject*) { CloseBox(); }

void TMsgForm::Message_Title_LabelMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
  ReleaseCapture();
  if (HandleAllocated()) SendMessageW(Handle(), WM_SYSCOMMAND, 0xF012, 0);
  if (Application) Application->ProcessMessages();
}

// ---------------------------------------------------------------- the three operations

int TMainForm::MessageBoxCommon(int iconId, bool yesNo, const std::wstring& text) {
  // The box is made topmost only if its window handle already exists at this point.
  TMsgForm* box = new TMsgForm(Application, Theme_Colors, Font_Charset);
  box->SetIcon(iconId);
  box->SetText(text);
  if (yesNo) {
    box->SetButtons(true, LangText(20002), LangText(20003));
  } else {
    box->SetButtons(false, LangText(20004), std::wstring());
  }
  if (box->HandleAllocated()) {
    SetWindowPos(box->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  }
  // The box is pushed before ShowModal and popped after it. A box opened while this one is up
  // therefore stacks above it, and GetActiveMsgForm always gives the innermost one.
  gActiveBoxes.push_back(box);
  box->ShowModal();
  gActiveBoxes.pop_back();
  // Msg_Result must be read before Free, which destroys the box.
  int result = box->Msg_Result;
  box->Free();
  return result;
}

void TMainForm::ShowInfoMessage(bool success, const std::wstring& text) {
  MessageBoxCommon(success ? MSG_ICON_SUCCESS : MSG_ICON_FAILURE, false, text);
}

void TMainForm::ShowAlertMessage(const std::wstring& text) { MessageBoxCommon(MSG_ICON_FAILURE, false, text); }

int TMainForm::AskYesNo(const std::wstring& text) {
  // Only the left button sets 1, so the answer is 1 for Yes and 0 for everything else.
  return MessageBoxCommon(MSG_ICON_QUESTION, true, text) == 1 ? 1 : 0;
}
