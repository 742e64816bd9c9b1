// Screen captures of the wizard's three steps (and the two source pages)
// under Xvfb, saved beside the test build to look at; the checks use the
// wizard's own rendering, which other windows on the display cannot cover.
#include "engine/Planrecordfile.h"
#include "tests/dialogs/Wizardfixture.h"
#include "tests/support/Vclprobe.h"

namespace {

std::wstring ShotPath(const wchar_t* name) { return WinePathOf(BB_SCREENSHOT_DIR) + L"\\" + name; }

using PlanWizardShots = PlanWizardTest;

void Capture(TAddBackupPlan_Form& w, const wchar_t* name) {
  Pump(250);
  BitmapProbe screen(w.Width(), w.Height());
  ASSERT_TRUE(screen.CaptureScreen(w.Handle()));
  EXPECT_TRUE(screen.SaveBmp(ShotPath(name)));
}

TEST_F(PlanWizardShots, EachStepAsTheScreenShowsIt) {
  TAddBackupPlan_Form& w = *OpenWizard(ADDPLAN_MODE_ADD);
  w.Show();
  MoveToTestCorner(&w);
  Capture(w, L"wizard_step1_basic.bmp");
  auto step1 = RenderControl(&w);
  EXPECT_EQ(step1->Pixel(5, 300), 0xDEB685u);                           // window background, Theme_Colors[1]
  EXPECT_EQ(step1->Pixel(400, 300), 0xFFFFFFu);                         // plan panel
  EXPECT_EQ(step1->Pixel(700, 575), 0xC58332u);                         // Next button, Theme_Colors[0]
  EXPECT_EQ(step1->Pixel(30, 561), 0xDEB685u);                          // no Back button on step 1
  EXPECT_EQ(step1->Pixel(30, 51 + 51 + 21), 0xD3961Eu);                 // the Basic tab's underline
  EXPECT_GT(step1->CountColor(RECT{20, 482, 300, 502}, 0x000000), 30);  // "Personal files"

  w.SpecifyFolder_Label->Click();
  Capture(w, L"wizard_step1_advanced.bmp");
  auto advanced = RenderControl(&w);
  EXPECT_EQ(advanced->Pixel(20, 51 + 51 + 34), 0xC0C0C0u);  // the grey frame around the path strip

  w.Cloud_Label->Click();
  Capture(w, L"wizard_step1_cloud.bmp");
  w.BasicFolder_Label->Click();

  w.Step_Next_Btn_Label->Click();
  Capture(w, L"wizard_step2.bmp");
  auto step2 = RenderControl(&w);
  // First item framed in Theme_Colors[8], the second one in Theme_Colors[2].
  const int boxLeft = 10 + 10, boxTop = 51 + 51 + 24;
  EXPECT_EQ(step2->Pixel(boxLeft + 0, boxTop + 100), 0xD3961Eu);
  EXPECT_EQ(step2->Pixel(boxLeft + 270, boxTop + 100), 0xC0C0C0u);
  EXPECT_EQ(step2->Pixel(boxLeft + 200, boxTop + 240), 0xFFFFFFu);
  EXPECT_EQ(step2->Pixel(30, 561), 0xC58332u);  // Back button shown

  w.Step_Next_Btn_Label->Click();
  w.Frequency_Choices[FREQ_EVERYWEEK].Check_Image->Click();
  Capture(w, L"wizard_step3.bmp");
  auto step3 = RenderControl(&w);
  const TLabel* dec = w.Frequency_Fields[FIELD_WEEK_DAY].Dec_Label;
  POINT origin = {20 + dec->Left() + 7, 102 + dec->Top() + 2};
  EXPECT_EQ(step3->Pixel(origin.x, origin.y), 0xD3961Eu);  // chosen field's "-" label
  const TLabel* hourDec = w.Frequency_Fields[FIELD_HOUR_MIN].Dec_Label;
  EXPECT_EQ(step3->Pixel(20 + hourDec->Left() + 1, 102 + hourDec->Top() + 1), 0xC0C0C0u);  // grey, not chosen
}

}  // namespace
