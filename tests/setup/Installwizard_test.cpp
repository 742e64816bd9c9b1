// The installer wizard's transitions and page contents as tables, headless.
#include <gtest/gtest.h>

#include "setup/core/Installwizardutil.h"

using namespace setup;

// Each row is a state, an event and the expected next state; a row whose state does not change is
// an event that state ignores, and 0 and 6, outside the pages, stay as they are.
TEST(InstallWizard, Transitions) {
  const struct {
    int From;
    WIZARD_EVENT Event;
    int To;
  } cases[] = {
      {3, WIZARD_NEXT, 4},      {3, WIZARD_BACK, 2},      {3, WIZARD_LICENSE_LINK, 1}, {1, WIZARD_BACK, 3},
      {2, WIZARD_BACK, 3},      {4, WIZARD_INSTALLED, 5}, {4, WIZARD_BACK, 3},         {5, WIZARD_BACK, 4},
      {4, WIZARD_NEXT, 5},      {1, WIZARD_NEXT, 1},      {2, WIZARD_NEXT, 2},         {5, WIZARD_NEXT, 5},
      {3, WIZARD_INSTALLED, 3}, {5, WIZARD_INSTALLED, 5}, {0, WIZARD_BACK, 0},         {6, WIZARD_NEXT, 6},
  };
  for (const auto& c : cases) {
    // Streams the state and event so a failing row can be found.
    EXPECT_EQ(NextWizardState(c.From, c.Event), c.To) << c.From << " " << c.Event;
  }
}

// Each page sets its title id, each panel to WIZ_SHOW, WIZ_HIDE or WIZ_KEEP, which buttons show,
// their captions and StepOn.
TEST(InstallWizard, PagesShowTheirPanelsAndButtons) {
  WIZARD_PAGE page;
  ASSERT_TRUE(GetWizardPage(WIZARD_START, &page));
  EXPECT_EQ(page.TitleId, 20032);
  EXPECT_TRUE(page.TitleFilled);
  EXPECT_EQ(page.StartPan, WIZ_SHOW);
  EXPECT_EQ(page.LicenseMemo, WIZ_HIDE);
  EXPECT_EQ(page.BackCaptionId, 20030);  // "Options" on the start page
  EXPECT_TRUE(page.NextShown && page.QuitShown);
  EXPECT_EQ(page.StepOn, 1);

  ASSERT_TRUE(GetWizardPage(WIZARD_LICENSE, &page));
  EXPECT_EQ(page.TitleId, 20034);
  EXPECT_EQ(page.MainPan, WIZ_HIDE);
  EXPECT_EQ(page.LicenseMemo, WIZ_SHOW);
  EXPECT_EQ(page.StartPan, WIZ_KEEP);
  EXPECT_FALSE(page.NextShown || page.QuitShown);
  EXPECT_EQ(page.StepOn, 0);

  ASSERT_TRUE(GetWizardPage(WIZARD_OPTIONS, &page));
  EXPECT_EQ(page.OptionsPan, WIZ_SHOW);
  EXPECT_EQ(page.BackCaptionId, 20021);
  EXPECT_FALSE(page.NextShown || page.QuitShown);

  ASSERT_TRUE(GetWizardPage(WIZARD_INSTALLING, &page));
  EXPECT_EQ(page.ProgressPan, WIZ_SHOW);
  EXPECT_FALSE(page.BackShown || page.NextShown || page.QuitShown);
  // No button shows while installing; StepOn reads 1, 0, 2 and 3 over start, license, installing
  // and done.
  EXPECT_EQ(page.StepOn, 2);

  ASSERT_TRUE(GetWizardPage(WIZARD_DONE, &page));
  EXPECT_EQ(page.TitleId, 20025);
  EXPECT_EQ(page.ProgressPan, WIZ_HIDE);
  EXPECT_TRUE(page.QuitShown);
  EXPECT_EQ(page.QuitCaptionId, 20006);
  EXPECT_EQ(page.StepOn, 3);

  // Numbers outside the pages make GetWizardPage return false.
  EXPECT_FALSE(GetWizardPage(0, &page));
  EXPECT_FALSE(GetWizardPage(6, &page));
}
