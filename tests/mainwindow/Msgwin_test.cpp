// The message box: icons, buttons, the result of a question, and closing by
// a click on the coloured margin. A timer plays the user while the box runs
// its modal loop.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mainwindow/Mainwin.h"
#include "foundation/Errortextutil.h"
#include "mainwindow/Msgwin.h"
#include "tests/mainwindow/Mainwinfixture.h"
#include "tests/support/Textfitprobe.h"
#include "tests/support/Vclprobe.h"

namespace {

struct SEEN {
  int Icon = 0;
  bool LeftVisible = false;
  bool CentreVisible = false;
  bool RightVisible = false;
  std::wstring Left, Centre, Right, Text, Title;
  bool Topmost = false;
  int Width = 0, Height = 0;
};

class MessageBox : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Application->Initialize(); }
  void SetUp() override {
    form_ = new TMainForm(Application);
    // Each test starts from the 1033 language table, and a return of zero means it loaded. The
    // English captions and title the tests expect rest on this table, and a test may load another
    // table over it later.
    ASSERT_EQ(LoadLanguageTable(&form_->Lang_Text_StringList, 1033), 0u);
  }
  void TearDown() override {
    form_->Free();
    Application->ResetForTests();
  }

  // Arms a timer that, once the box is up, records what it shows and acts.
  void PlayUser(std::function<void(TMsgForm*)> act) {
    // Resetting the pointer frees any earlier timer, so a second PlayUser call in the same test
    // arms a fresh one.
    timer_.reset(new TTimer(nullptr));
    timer_->SetInterval(30);
    timer_->OnTimer = [this, act](TObject*) {
      // Ticks that come before the box is up do nothing. The first tick that finds a box disables
      // the timer, so the act runs once for each box.
      TMsgForm* box = GetActiveMsgForm();
      if (!box) return;
      timer_->SetEnabled(false);
      seen_.Icon = box->IconId();
      // A button counts as visible only when both its label and its background shape are visible.
      seen_.LeftVisible = box->Left_Btn_Label->Visible() && box->Left_Btn_BK_Shape->Visible();
      seen_.CentreVisible = box->Center_Btn_Lab->Visible() && box->Center_Btn_BK_Shape->Visible();
      seen_.RightVisible = box->Right_Btn_Label->Visible() && box->Right_Btn_BK_Shape->Visible();
      seen_.Left = box->Left_Btn_Label->Caption();
      seen_.Centre = box->Center_Btn_Lab->Caption();
      seen_.Right = box->Right_Btn_Label->Caption();
      seen_.Text = box->Msg_Lab->Caption();
      seen_.Title = box->Message_Title_Label->Caption();
      // The topmost flag is read from the extended window style, and only when a handle exists;
      // without a handle it stays false.
      seen_.Topmost = box->HandleAllocated() && (GetWindowLongW(box->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
      seen_.Width = box->Width();
      seen_.Height = box->Height();
      // The act runs after everything is recorded, so a click that closes the box cannot change
      // what was read.
      act(box);
    };
    timer_->SetEnabled(true);
  }

  AppDataRedirect appData_;
  TMainForm* form_ = nullptr;
  std::unique_ptr<TTimer> timer_;
  // The record outlives the modal loop, so the test checks it after the Ask or Show call returns.
  SEEN seen_;
};

TEST_F(MessageBox, YesGivesOneAndShowsTheQuestionIcon) {
  PlayUser([](TMsgForm* box) { box->Left_Btn_Label->Click(); });
  EXPECT_EQ(form_->AskYesNo(L"Delete it?"), 1);
  EXPECT_EQ(seen_.Icon, MSG_ICON_QUESTION);
  EXPECT_TRUE(seen_.LeftVisible);
  EXPECT_TRUE(seen_.RightVisible);
  EXPECT_FALSE(seen_.CentreVisible);
  EXPECT_EQ(seen_.Left, L"Yes");
  EXPECT_EQ(seen_.Right, L"No");
  EXPECT_EQ(seen_.Text, L"Delete it?");
  EXPECT_EQ(seen_.Title, L"Backup Brelt");
  EXPECT_TRUE(seen_.Topmost);
  EXPECT_EQ(seen_.Width, 500);
  EXPECT_EQ(seen_.Height, 180);
  // Once the modal loop returns, no message box is active any more.
  EXPECT_EQ(GetActiveMsgForm(), nullptr);
}

TEST_F(MessageBox, NoAndAMarginClickGiveZero) {
  PlayUser([](TMsgForm* box) { box->Right_Btn_Label->Click(); });
  EXPECT_EQ(form_->AskYesNo(L"Continue?"), 0);
  // A real click on the title strip's left margin (no label there) closes it.
  PlayUser([](TMsgForm* box) { ClickAt(box->Message_Panel, 5, 10); });
  EXPECT_EQ(form_->AskYesNo(L"Continue?"), 0);
}

TEST_F(MessageBox, AClickOnTheWhiteBodyDoesNotCloseIt) {
  bool stillUp = false;
  PlayUser([&](TMsgForm* box) {
    ClickAt(box->Message_Panel, 250, 135);  // body, between text and separator
    // Checked straight after the body click and before the Yes click, which is only there to end
    // the loop so AskYesNo can return.
    stillUp = GetActiveMsgForm() == box && box->ModalResult() == mrNone;
    box->Left_Btn_Label->Click();
  });
  // AskYesNo gives 1 here only because the earlier body click left the box open for the Yes click.
  EXPECT_EQ(form_->AskYesNo(L"?"), 1);
  EXPECT_TRUE(stillUp);
}

TEST_F(MessageBox, InfoAndAlertShowOneOkButtonAndTheirIcons) {
  struct CASE {
    std::function<void()> Show;
    int Icon;
  };
  const CASE cases[] = {
      {[&] { form_->ShowInfoMessage(true, L"Done"); }, MSG_ICON_SUCCESS},
      {[&] { form_->ShowInfoMessage(false, L"Failed"); }, MSG_ICON_FAILURE},
      {[&] { form_->ShowAlertMessage(L"Alert"); }, MSG_ICON_FAILURE},
  };
  // Each case arms a new timer before showing its box, because the previous tick disabled its own
  // timer.
  for (const CASE& c : cases) {
    // The point (250, 160) lies right of the centre button's left edge at 200 and below the button
    // shapes' top at 144.
    PlayUser([](TMsgForm* box) { ClickAt(box->Message_Panel, 250, 160); });  // on the OK button
    c.Show();
    EXPECT_EQ(seen_.Icon, c.Icon);
    EXPECT_TRUE(seen_.CentreVisible);
    EXPECT_FALSE(seen_.LeftVisible);
    EXPECT_FALSE(seen_.RightVisible);
    EXPECT_EQ(seen_.Centre, L"OK");
  }
}

TEST_F(MessageBox, ButtonTextsFollowTheLanguage) {
  // This table is loaded over the one from SetUp, so the captions must follow it without a new
  // window being made.
  ASSERT_EQ(LoadLanguageTable(&form_->Lang_Text_StringList, 1031), 0u);
  PlayUser([](TMsgForm* box) { box->Right_Btn_Label->Click(); });
  EXPECT_EQ(form_->AskYesNo(L"?"), 0);
  EXPECT_EQ(seen_.Left, L"Ja");
  EXPECT_EQ(seen_.Right, L"Nein");
}

// Every box shows its whole text: a text taller than the 88-pixel area (the
// failure to open a run's record page names the page, the cause and the
// folder) makes the box taller, with the separator and the button below it.
TEST_F(MessageBox, EveryBoxShowsItsWholeText) {
  const std::wstring page =
      L"U:\\Backup_Brelt\\DESKTOP-7H2K9Q1\\BacConRec\\{5A0B7C7E-0000-4000-8000-000000000001}_RecordLog.html";
  ASSERT_EQ(LoadLanguageTable(&form_->Lang_Text_StringList, 1049), 0u);
  struct CASE {
    const char* Name;
    std::wstring Text;
    bool Taller;
  };
  const CASE cases[] = {
      {"short", L"Done", false},
      {"record page missing", FormatOpenFailureText(page, ERROR_FILE_NOT_FOUND), true},
      {"no program for the page", FormatOpenFailureText(page, ERROR_NO_ASSOCIATION), true},
      {"long path without blanks", page + page, true},
      {"long Russian text", form_->LangText(20451) + L" " + form_->LangText(20201), true},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<CUT_TEXT> cut;
    int textHeight = 0, labelHeight = 0, labelBottom = 0, separatorTop = 0, buttonBottom = 0, boxHeight = 0;
    // textCut starts true, so a box that never opens fails the check below.
    bool textCut = true;
    int face = 0;
    PlayUser([&](TMsgForm* box) {
      cut = FindCutTexts(box);
      textCut = box->Msg_Lab->TextCut();
      face = box->Msg_Lab->ShownFontHeight();
      // Measures the text with the label's own font, word-wrapped to the label's width.
      // DT_CALCRECT only fills in the rectangle and draws nothing, which gives the height the
      // whole text needs.
      HDC dc = GetDC(nullptr);
      HGDIOBJ old = SelectObject(dc, box->Msg_Lab->Font().Handle());
      RECT r = {0, 0, box->Msg_Lab->Width(), 0};
      DrawTextW(dc, c.Text.c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
      SelectObject(dc, old);
      ReleaseDC(nullptr, dc);
      textHeight = r.bottom - r.top;
      labelHeight = box->Msg_Lab->Height();
      labelBottom = box->Msg_Lab->Top() + labelHeight;
      separatorTop = box->Message_Info_Separate_Label->Top();
      buttonBottom = box->Center_Btn_BK_Shape->Top() + box->Center_Btn_BK_Shape->Height();
      boxHeight = box->Height();
      // OK is clicked only after every measurement is taken, and this ends ShowAlertMessage.
      box->Center_Btn_Lab->Click();
    });
    form_->ShowAlertMessage(c.Text);
    EXPECT_EQ(seen_.Text, c.Text);
    EXPECT_TRUE(cut.empty()) << DescribeCutTexts(cut);
    EXPECT_FALSE(textCut);
    EXPECT_EQ(face, 20) << "the text in its own face";
    EXPECT_LE(textHeight, labelHeight);
    EXPECT_LE(labelBottom, separatorTop);
    // The button's bottom must stay at least one pixel inside the box.
    EXPECT_LE(buttonBottom, boxHeight - 1);
    // A box may grow for long text, but never past the screen's height.
    EXPECT_LE(boxHeight, GetSystemMetrics(SM_CYSCREEN));
    // 180 is the height of a box with short text, as in the first test. The taller cases must go
    // past it, and the short case must not.
    EXPECT_EQ(boxHeight > 180, c.Taller) << boxHeight;
    EXPECT_EQ(seen_.Width, 500);
  }
}

TEST_F(MessageBox, LayoutOfTheBox) {
  // The box is built directly and never shown, so only the layout and colours it starts with are
  // checked.
  TMsgForm box(nullptr, form_->Theme_Colors, form_->Font_Charset);
  EXPECT_EQ(box.Message_Panel->Color(), 0xD3961Eu);
  EXPECT_EQ(box.Message_Title_Label->Left(), 15);
  EXPECT_EQ(box.Message_Title_Label->Width(), 470);
  EXPECT_EQ(box.Message_BK_Label->Top(), 30);
  // The background starts at 30 and is 149 high, so it ends at 179, one pixel short of the
  // 180-pixel box.
  EXPECT_EQ(box.Message_BK_Label->Height(), 149);
  EXPECT_EQ(box.Message_BK_Label->ZIndex(), 0);
  EXPECT_EQ(box.Msg_Ico_Img->Left(), 15);
  EXPECT_EQ(box.Msg_Lab->Left(), 114);
  EXPECT_EQ(box.Msg_Lab->Width(), 369);
  EXPECT_EQ(box.Message_Info_Separate_Label->Top(), 140);
  EXPECT_EQ(box.Message_Info_Separate_Label->Color(), 0xC0C0C0u);
  EXPECT_EQ(box.Left_Btn_Label->Left(), 130);
  EXPECT_EQ(box.Center_Btn_Lab->Left(), 200);
  EXPECT_EQ(box.Right_Btn_Label->Left(), 270);
  EXPECT_EQ(box.Right_Btn_BK_Shape->Top(), 144);
  EXPECT_EQ(box.Right_Btn_BK_Shape->BrushColor(), 0xC58332u);
  // No answer has been recorded before the box is used.
  EXPECT_EQ(box.Msg_Result, 0);
}

}  // namespace
