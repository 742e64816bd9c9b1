// The setup message box: layout of a message and a question, the Arabic
// mirror, the hover frames, and the answers of the modal box (a timer plays
// the user).
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "classlib/Stringlist.h"
#include "setup/core/Setuplangutil.h"
#include "setup/core/Setupmsgwin.h"
#include "tests/support/Vclprobe.h"

using namespace setup;

namespace {

// The title colour handed to every box through Host; the title bar and the hover frame must show
// exactly this value.
const TColor kTitleColour = 0xC38031;

// Every box reads its texts through the English table loaded in SetUp, and
// Application->ResetForTests runs after each test.
class SetupMessageBox : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Application->Initialize(); }
  // Host stores the address of table_, so table_ must outlive every box made from it.
  void SetUp() override { ASSERT_EQ(setup::LoadSetupLanguageTable(&table_, 1033), 0u); }
  void TearDown() override { Application->ResetForTests(); }

  SETUP_MSG_HOST Host(int lcid) {
    // An Arabic host differs from an English one only in the LCID and the charset derived from it.
    return SETUP_MSG_HOST{lcid, CharsetOfLcid(lcid), kTitleColour, L"Backup Brelt    ver 1.00.16", &table_};
  }
  std::unique_ptr<TSetupMsgForm, void (*)(TSetupMsgForm*)> Make(int lcid) {
    // The deleter calls the form's own Free, so each box is released that way when the unique_ptr
    // leaves scope instead of through delete.
    return {new TSetupMsgForm(nullptr, Host(lcid)), [](TSetupMsgForm* f) { f->Free(); }};
  }
  // Once the box is up, act on it.
  void PlayUser(std::function<void(TSetupMsgForm*)> act) {
    // AskSetupQuestion and ShowSetupMessage return only once the box closes, so the user's action
    // must come from a timer; a new timer replaces any earlier one, letting one test play twice.
    timer_.reset(new TTimer(nullptr));
    timer_->SetInterval(30);
    // Ticks are ignored until a box is showing; the timer then stops itself so the action runs
    // once, and the icon is recorded before acting because the box is gone afterwards.
    timer_->OnTimer = [this, act](TObject*) {
      TSetupMsgForm* box = GetActiveSetupMsgForm();
      if (!box || !box->Showing()) return;
      timer_->SetEnabled(false);
      seenIcon_ = box->MsgLogo_Img->PictureId();
      act(box);
    };
    timer_->SetEnabled(true);
  }

  TStringList table_;
  std::unique_ptr<TTimer> timer_;
  int seenIcon_ = 0;
};

}  // namespace

TEST_F(SetupMessageBox, FrameTitleIconAndText) {
  // A fresh box before any Prepare call: 350 by 150, title width 350 - 9 - 18 = 323, the white
  // area from 19 with height 130, and the warning icon.
  auto box = Make(1033);
  EXPECT_EQ(box->Width(), 350);
  EXPECT_EQ(box->Height(), 150);
  EXPECT_EQ(box->Main_BK_Black_Lab->BoundsRect().right, 350);
  EXPECT_EQ(box->Top_BK_Lab->Color(), kTitleColour);
  EXPECT_EQ(box->Top_BK_Lab->Width(), 348);
  EXPECT_EQ(box->Top_Title_Lab->Caption(), L"Backup Brelt    ver 1.00.16");
  EXPECT_EQ(box->Top_Title_Lab->Width(), 350 - 9 - 18);
  EXPECT_EQ(box->Top_Title_Lab->Alignment(), taLeftJustify);
  EXPECT_EQ(box->Main_BK_White_Lab->Top(), 19);
  EXPECT_EQ(box->Main_BK_White_Lab->Height(), 150 - 19 - 1);
  EXPECT_EQ(box->MsgLogo_Img->Left(), 22);
  EXPECT_EQ(box->MsgLogo_Img->Top(), 39);
  EXPECT_EQ(box->Msg_Lab->Left(), 64);
  EXPECT_EQ(box->Msg_Lab->Top(), 47);
  // The message label runs from 64 to 11 short of the right edge: 350 - 64 - 11 = 275.
  EXPECT_EQ(box->Msg_Lab->Width(), 350 - 64 - 11);
  EXPECT_TRUE(box->Msg_Lab->WordWrap());
  EXPECT_FALSE(box->Msg_Lab->RightToLeftReading());
  EXPECT_EQ(box->MsgLogo_Img->PictureId(), SETUP_ICON_WARNING);
}

// One button only: the right panel, 80 wide, at top 150 - 23 - 10 = 117.
TEST_F(SetupMessageBox, MessageShowsOneButtonRightOfTheCentre) {
  const struct {
    int Lcid;
    int Left;
  } cases[] = {{1033, 180}, {1025, 90}};
  for (const auto& c : cases) {
    auto box = Make(c.Lcid);
    box->PrepareMessage(SETUP_MSG_ERROR, L"Installation failed !");
    EXPECT_FALSE(box->Btn_Left_Pan->Visible());
    EXPECT_TRUE(box->Btn_Right_Pan->Visible());
    // Arabic's 90 is English's 180 mirrored: 350 - 180 - 80 = 90.
    EXPECT_EQ(box->Btn_Right_Pan->Left(), c.Left) << c.Lcid;
    EXPECT_EQ(box->Btn_Right_Pan->Top(), 150 - 23 - 10);
    EXPECT_EQ(box->Btn_Right_Pan->Width(), 80);
    EXPECT_EQ(box->RB_Btn_Lab->Caption(), L"OK");
    // The caption label ends at 79, inside the 80-wide panel.
    EXPECT_EQ(box->RB_Btn_Lab->BoundsRect().right, 79);
    EXPECT_EQ(box->Msg_Lab->Caption(), L"Installation failed !");
    EXPECT_EQ(box->MsgLogo_Img->PictureId(), SETUP_ICON_ERROR);
  }
}

TEST_F(SetupMessageBox, QuestionShowsYesAndNoMirroredForArabic) {
  auto box = Make(1033);
  box->PrepareQuestion(L"Do you want to quit?");
  // English puts Yes in the left panel at 90 and No in the right panel at 180.
  EXPECT_EQ(box->Btn_Left_Pan->Left(), 90);
  EXPECT_EQ(box->Btn_Right_Pan->Left(), 180);
  EXPECT_EQ(box->LB_Btn_Lab->Caption(), L"Yes");
  EXPECT_EQ(box->RB_Btn_Lab->Caption(), L"No");
  EXPECT_EQ(box->MsgLogo_Img->PictureId(), SETUP_ICON_QUESTION);

  auto arabic = Make(1025);
  arabic->PrepareQuestion(L"?");
  EXPECT_EQ(arabic->Btn_Right_Pan->Left(), 90);  // No on the left
  EXPECT_EQ(arabic->Btn_Left_Pan->Left(), 180);  // Yes on the right
  EXPECT_EQ(arabic->MsgLogo_Img->Left(), 350 - 32 - 22);
  EXPECT_EQ(arabic->Msg_Lab->Left(), 11);
  // The message label now runs from 11 up to 10 short of the mirrored icon's left, 296: 296 - 11 -
  // 10 = 275, the English width again.
  EXPECT_EQ(arabic->Msg_Lab->Width(), 296 - 11 - 10);
  EXPECT_EQ(arabic->Top_Title_Lab->Alignment(), taRightJustify);
  EXPECT_TRUE(arabic->Msg_Lab->RightToLeftReading());
  EXPECT_TRUE(arabic->LB_Btn_Lab->RightToLeftReading());
  EXPECT_TRUE(arabic->RB_Btn_Lab->RightToLeftReading());
}

TEST_F(SetupMessageBox, IconByMessageKind) {
  const struct {
    int Kind;
    int Icon;
  } cases[] = {{0, SETUP_ICON_WARNING}, {1, SETUP_ICON_ERROR}, {2, SETUP_ICON_INFO}, {3, SETUP_ICON_WARNING}};
  for (const auto& c : cases) {
    auto box = Make(1033);
    box->PrepareMessage(c.Kind, L"text");
    EXPECT_EQ(box->MsgLogo_Img->PictureId(), c.Icon) << c.Kind;
  }
}

TEST_F(SetupMessageBox, HoverFrameOnlyWithoutAHeldButton) {
  auto box = Make(1033);
  box->PrepareQuestion(L"?");
  // The box is shown so the mouse messages reach the panels' windows.
  box->Show();
  // Over Yes with the left button held: no colour.
  MouseMessageAt(box->Btn_Left_Pan, WM_MOUSEMOVE, 40, 10, MK_LBUTTON);
  EXPECT_EQ(box->Btn_Left_Pan->Color(), clBlack);
  MouseMessageAt(box->Btn_Left_Pan, WM_MOUSEMOVE, 40, 10);
  EXPECT_EQ(box->Btn_Left_Pan->Color(), kTitleColour);
  // Only the hovered panel takes the colour; the other stays black.
  EXPECT_EQ(box->Btn_Right_Pan->Color(), clBlack);
  // Leaving the button's window gives the frame its black back.
  SendMessageW(box->Btn_Left_Pan->Handle(), WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(box->Btn_Left_Pan->Color(), clBlack);
  MouseMessageAt(box->Btn_Right_Pan, WM_MOUSEMOVE, 40, 10);
  EXPECT_EQ(box->Btn_Right_Pan->Color(), kTitleColour);
  SendMessageW(box->Btn_Right_Pan->Handle(), WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(box->Btn_Right_Pan->Color(), clBlack);
  box->Hide();
}

TEST_F(SetupMessageBox, YesAnswersTrue) {
  // The timer is armed before the modal call; a click at 40,10 lands inside the Yes panel.
  PlayUser([](TSetupMsgForm* box) { ClickAt(box->Btn_Left_Pan, 40, 10); });
  EXPECT_TRUE(AskSetupQuestion(Host(1033), L"Replace it?"));
  EXPECT_EQ(seenIcon_, SETUP_ICON_QUESTION);
  // Once the call returns, no box is active any more.
  EXPECT_EQ(GetActiveSetupMsgForm(), nullptr);
}

TEST_F(SetupMessageBox, NoOrClosingAnswersFalse) {
  PlayUser([](TSetupMsgForm* box) { ClickAt(box->Btn_Right_Pan, 40, 10); });
  EXPECT_FALSE(AskSetupQuestion(Host(1033), L"Replace it?"));
  // WM_CLOSE is posted, not sent, so the box handles it in its own message loop; closing answers
  // false like No.
  PlayUser([](TSetupMsgForm* box) { PostMessageW(box->Handle(), WM_CLOSE, 0, 0); });
  EXPECT_FALSE(AskSetupQuestion(Host(1033), L"Replace it?"));
}

TEST_F(SetupMessageBox, MessageEndsWithItsOneButton) {
  // A message has only the right panel, so clicking it is the one way to end ShowSetupMessage.
  PlayUser([](TSetupMsgForm* box) { ClickAt(box->Btn_Right_Pan, 40, 10); });
  ShowSetupMessage(Host(1033), SETUP_MSG_INFO, L"Installation is completed !");
  EXPECT_EQ(seenIcon_, SETUP_ICON_INFO);
  EXPECT_EQ(GetActiveSetupMsgForm(), nullptr);
}
