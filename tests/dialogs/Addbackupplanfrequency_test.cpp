// The wizard's frequency page: each choice with the edge values of its
// fields, the range rules of typing and of the "-" and "+" labels, and the
// record's first and third lines that come of them.
#include "engine/Planrecordfile.h"
#include "tests/dialogs/Wizardfixture.h"

namespace {

// CHOSEN colours the controls of the chosen frequency and IDLE greys the others. Both are compared
// as raw TColor values.
const TColor CHOSEN = 0xD3961E;
const TColor IDLE = 0xC0C0C0;

using PlanWizardFrequency = PlanWizardTest;

// Simulates a left press at (1,1) on a "-" or "+" label. The step happens on MouseDown alone, so
// no click or mouse-up is sent.
void Press(TLabel* label) { label->MouseDown(mbLeft, 0, 1, 1); }

// One row of the table below: the choice index, the field edits made after choosing, and the
// summary caption, line-1 flags and line-3 schedule that must result.
struct FrequencyCase {
  const char* Name;
  int Choice;
  std::function<void(TAddBackupPlan_Form&)> Set;
  const wchar_t* Summary;
  const char* Flags;     // positions 12 to 17 of line 1
  const char* Schedule;  // line 3
};

TEST_F(PlanWizardFrequency, EachChoiceWithEdgeValuesIsSummarisedAndSaved) {
  const FrequencyCase cases[] = {
      {"realtime", FREQ_REALTIME, [](TAddBackupPlan_Form&) {}, L"Real-time backup", "100000", "0;0;0;1;0;0;1;"},
      {"hour, minute 59 typed as 75", FREQ_EVERYHOUR,
       [](TAddBackupPlan_Form& w) { w.Frequency_EveryHour_SetMin_Edit->SetText(L"75"); }, L"Every hour at 59 Minute",
       "010000", "59;0;0;1;0;0;1;"},
      {"day 23:59 by + at the top", FREQ_EVERYDAY,
       [](TAddBackupPlan_Form& w) {
         // 22, then two presses of "+": the first gives 23, and the second is held at the hour's
         // top.
         w.Frequency_EveryDay_SetHour_Edit->SetText(L"22");
         Press(w.Frequency_Fields[FIELD_DAY_HOUR].Inc_Label);
         Press(w.Frequency_Fields[FIELD_DAY_HOUR].Inc_Label);  // stays 23
         w.Frequency_EveryDay_SetMin_Edit->SetText(L"59");
         Press(w.Frequency_Fields[FIELD_DAY_MIN].Inc_Label);  // stays 59
       },
       L"Every day at 23 : 59", "001000", "0;23;59;1;0;0;1;"},
      {"week day 0 from Monday with -", FREQ_EVERYWEEK,
       [](TAddBackupPlan_Form& w) {
         // The week day starts at 1, Monday, as the default schedules show. One "-" gives 0,
         // Sunday, which is written as the fourth schedule value.
         Press(w.Frequency_Fields[FIELD_WEEK_DAY].Dec_Label);
         w.Frequency_EveryWeek_SetHour_Edit->SetText(L"7");
         Press(w.Frequency_Fields[FIELD_WEEK_MIN].Dec_Label);  // 0 stays 0
       },
       L"On Sunday 7 : 0", "000100", "0;0;0;0;7;0;1;"},
      {"month day 31", FREQ_EVERYMONTH,
       [](TAddBackupPlan_Form& w) {
         // 30, then 31 from the first "+"; the second press is held at the month's top.
         w.Frequency_EveryMonth_SetDay_Edit->SetText(L"30");
         Press(w.Frequency_Fields[FIELD_MONTH_DAY].Inc_Label);
         Press(w.Frequency_Fields[FIELD_MONTH_DAY].Inc_Label);  // stays 31
       },
       L"On day-of-month  31", "000010", "0;0;0;1;0;0;31;"},
      {"snapshot keeps every value", FREQ_SNAPSHOT,
       [](TAddBackupPlan_Form& w) { w.Frequency_EveryHour_SetMin_Edit->SetText(L"5"); }, L"Snapshot", "000001",
       "5;0;0;1;0;0;1;"},
  };
  for (const FrequencyCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TAddBackupPlan_Form& w = *OpenWizard(ADDPLAN_MODE_ADD);
    GoToStep3();
    // Clicking the picture chooses the frequency and Set edits the fields afterwards, so the
    // summary must follow edits made while the choice stands.
    w.Frequency_Choices[c.Choice].Check_Image->Click();
    c.Set(w);
    // The summary is checked before Next, so it is updated as the fields change, not on save.
    EXPECT_EQ(w.Selected_Frequency_Label->Caption(), c.Summary);
    for (int i = 0; i < FREQ_COUNT; ++i) {
      // Exactly one flag is set, the chosen one. 24004 is the chosen picture id and 24005 that of
      // every other choice, checked over all FREQ_COUNT choices.
      EXPECT_EQ(w.FrequencyFlag(i), i == c.Choice);
      EXPECT_EQ(w.Frequency_Choices[i].Check_Image->PictureId(), i == c.Choice ? 24004 : 24005);
    }
    // On step 3, Next saves the plan, and Plan_Saved tells whether it was written.
    w.Step_Next_Btn_Label->Click();
    ASSERT_TRUE(w.Plan_Saved);
    std::vector<std::string> lines = PlanLines(Root1());
    // Records are five lines each, so a count not divisible by five means a partial record.
    ASSERT_EQ(lines.size() % 5, 0u);
    ASSERT_GE(lines.size(), 5u);
    const size_t r = lines.size() - 5;  // each save appends its record
    EXPECT_EQ(lines[r].substr(11), c.Flags);
    EXPECT_EQ(lines[r + 2], c.Schedule);
  }
  // With six cases the file ends with 30 lines: one record per save, none overwritten.
  EXPECT_EQ(PlanLines(Root1()).size(), 5u * (sizeof(cases) / sizeof(cases[0])));
}

// Once weekly is chosen, only its day, hour and minute fields are enabled and painted CHOSEN; all
// other fields are disabled and IDLE. The chosen choice's label turns black while another choice's
// label stays IDLE.
TEST_F(PlanWizardFrequency, ChosenFieldsAreEnabledAndColouredOthersGrey) {
  TAddBackupPlan_Form& w = *OpenWizard(ADDPLAN_MODE_ADD);
  w.Frequency_Choices[FREQ_EVERYWEEK].Check_Image->Click();
  for (int f = 0; f < FIELD_COUNT; ++f) {
    const bool week = f == FIELD_WEEK_DAY || f == FIELD_WEEK_HOUR || f == FIELD_WEEK_MIN;
    const WIZARD_VALUE_CONTROLS& v = w.Frequency_Fields[f];
    EXPECT_EQ(v.Edit->Enabled(), week) << f;
    EXPECT_EQ(v.Dec_Label->Enabled(), week) << f;
    EXPECT_EQ(v.Inc_Label->Color(), week ? CHOSEN : IDLE) << f;
    EXPECT_EQ(v.Edit_BK_Lower_Label->Color(), week ? CHOSEN : IDLE) << f;
    EXPECT_EQ(v.Edit->Font().Color(), week ? CHOSEN : IDLE) << f;
  }
  EXPECT_EQ(w.Frequency_EveryWeek_SetHourMin_Colon_Label->Font().Color(), CHOSEN);
  EXPECT_EQ(w.Frequency_EveryDay_SetHourMin_Colon_Label->Font().Color(), IDLE);
  EXPECT_EQ(w.Frequency_Choices[FREQ_EVERYWEEK].Label->Font().Color(), 0x000000u);
  EXPECT_EQ(w.Frequency_Choices[FREQ_SNAPSHOT].Label->Font().Color(), IDLE);
  // The week-day edit shows a day name rather than a number, so it is changed only through its "-"
  // and "+" labels.
  EXPECT_TRUE(w.Frequency_EveryWeek_SetDay_Edit->ReadOnly());
  EXPECT_TRUE(w.Frequency_EveryHour_SetMin_Edit->NumbersOnly());
}

// Width of a text in a label's font.
int TextWidthInFont(const TLabel* label, const std::wstring& text) {
  // Uses the screen DC with the label's font selected and puts the old font back before releasing
  // the DC. The result is the single-line width in pixels, without wrapping.
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, label->Font().Handle());
  SIZE size = {};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return size.cx;
}

// Height of a text wrapped at a label's width in the label's font.
int WrappedHeightInFont(const TLabel* label, const std::wstring& text) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, label->Font().Handle());
  // The rectangle starts zero-high at the label's width. DT_CALCRECT makes DrawTextW only measure,
  // growing bottom to the height the word-wrapped text needs. DT_NOPREFIX keeps "&" from being
  // treated as a mnemonic mark, so the caption is measured as written.
  RECT r = {0, 0, label->Width(), 0};
  DrawTextW(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return r.bottom - r.top;
}

TEST_F(PlanWizardFrequency, LongDescriptionsGoOnToASecondLineElseEndInAnEllipsis) {
  TAddBackupPlan_Form& w = *OpenWizard(ADDPLAN_MODE_ADD);
  for (int choice : {FREQ_REALTIME, FREQ_SNAPSHOT}) {
    const TLabel* des = w.Frequency_Choices[choice].Des_Label;
    EXPECT_EQ(des->EllipsisPosition(), epEndEllipsis) << choice;
    EXPECT_TRUE(des->WordWrap()) << choice;
    const std::wstring caption = des->Caption();
    const std::wstring shown = des->ShownText();
    // If the wrapped caption fits the label's height, nothing may be cut, so the shown text must
    // equal the caption.
    if (WrappedHeightInFont(des, caption) <= des->Height()) {
      EXPECT_EQ(shown, caption) << choice;
      continue;
    }
    // Otherwise the shown text must end in "..." and what precedes it must start the caption
    // (rfind at 0 is a starts-with test), with the whole caption in the tooltip. For example, a
    // shown "Perform a backup..." passes if the caption begins "Perform a backup".
    ASSERT_GT(shown.size(), 3u);
    EXPECT_EQ(shown.substr(shown.size() - 3), L"...") << Narrow(shown);
    EXPECT_EQ(caption.rfind(shown.substr(0, shown.size() - 3), 0), 0u) << Narrow(shown);
    EXPECT_EQ(des->TooltipText(), caption);
  }
  // The English snapshot description is longer than one line: it is read
  // whole on two, its key words included.
  const TLabel* snapshot = w.Frequency_Choices[FREQ_SNAPSHOT].Des_Label;
  EXPECT_EQ(snapshot->Caption(), L"Perform a backup immediately.It will not build any plans.");
  // The caption is wider than the label on one line, so it needs wrapping. The checks below
  // require it shown whole, wrapped and not cut.
  EXPECT_GT(TextWidthInFont(snapshot, snapshot->Caption()), snapshot->Width());
  EXPECT_EQ(snapshot->ShownText(), snapshot->Caption());
  EXPECT_TRUE(snapshot->ShownWordWrap());
  EXPECT_FALSE(snapshot->TextCut());
}

TEST_F(PlanWizardFrequency, NumberFieldsShowBothDigits) {
  TAddBackupPlan_Form& w = *OpenWizard(ADDPLAN_MODE_ADD);
  // The form is shown so that its edits have real windows, with final size and font, for the
  // edit-control messages below.
  w.Show();
  GoToStep3();
  struct CASE {
    int Field;
    const wchar_t* Typed;
  };
  const CASE cases[] = {
      {FIELD_HOUR_MIN, L"53"},  {FIELD_DAY_HOUR, L"20"}, {FIELD_DAY_MIN, L"58"},
      {FIELD_WEEK_HOUR, L"23"}, {FIELD_WEEK_MIN, L"48"}, {FIELD_MONTH_DAY, L"28"},
  };
  for (const CASE& c : cases) {
    TEdit* edit = w.Frequency_Fields[c.Field].Edit;
    edit->SetText(c.Typed);
    ASSERT_EQ(edit->Text(), c.Typed);
    HWND h = edit->Handle();
    // The caret after the last digit, as after typing them.
    SendMessageW(h, EM_SETSEL, 2, 2);
    RECT area = {};
    // EM_GETRECT gives the formatting rectangle the text is drawn in. EM_POSFROMCHAR returns a
    // character's client position with x in the low word, cast to short because a character
    // scrolled off to the left has a negative x.
    SendMessageW(h, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&area));
    const LRESULT first = SendMessageW(h, EM_POSFROMCHAR, 0, 0);
    const LRESULT second = SendMessageW(h, EM_POSFROMCHAR, 1, 0);
    HDC dc = GetDC(h);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(h, WM_GETFONT, 0, 0)));
    SIZE last = {};
    // c.Typed + 1 points at the second digit, so this measures that one character's width in the
    // edit's own font.
    GetTextExtentPoint32W(dc, c.Typed + 1, 1, &last);
    SelectObject(dc, old);
    ReleaseDC(h, dc);
    EXPECT_GE(static_cast<short>(LOWORD(first)), area.left) << c.Field << ": the first digit scrolled away";
    // The second digit's left edge plus its width must not pass the right edge. For "53", the x of
    // "3" plus the width of "3" must be at most area.right.
    EXPECT_LE(static_cast<short>(LOWORD(second)) + last.cx, area.right) << c.Field << ": the last digit is cut";
  }
}

// Needs no step 3: the edits apply their rules on SetText whichever page is shown.
TEST_F(PlanWizardFrequency, RangeRulesOfTypingAndSteps) {
  TAddBackupPlan_Form& w = *OpenWizard(ADDPLAN_MODE_ADD);
  TEdit* minute = w.Frequency_EveryHour_SetMin_Edit;
  TEdit* month = w.Frequency_EveryMonth_SetDay_Edit;
  struct TypeCase {
    TEdit* Edit;
    const wchar_t* Typed;
    const wchar_t* Kept;
  };
  // Typed values over the top are held at it (75 to 59, 24 to 23, 60 to 59, 32 to 31). An empty
  // minute becomes 0 and an empty month day 1, the eleven-digit minute gives 0, and a typed month
  // day 0 is kept.
  const TypeCase typed[] = {
      {minute, L"75", L"59"},
      {minute, L"7", L"7"},
      {minute, L"", L"0"},
      {minute, L"99999999999", L"0"},
      {w.Frequency_EveryDay_SetHour_Edit, L"24", L"23"},
      {w.Frequency_EveryWeek_SetMin_Edit, L"60", L"59"},
      {month, L"32", L"31"},
      {month, L"0", L"0"},
      {month, L"", L"1"},
  };
  for (const TypeCase& t : typed) {
    t.Edit->SetText(t.Typed);
    EXPECT_EQ(t.Edit->Text(), t.Kept) << Narrow(t.Typed);
  }
  struct StepCase {
    int Field;
    const wchar_t* Before;
    int Delta;
    const wchar_t* After;
  };
  const StepCase steps[] = {
      {FIELD_HOUR_MIN, L"59", +1, L"59"},  {FIELD_HOUR_MIN, L"0", -1, L"0"},    {FIELD_HOUR_MIN, L"12", +1, L"13"},
      {FIELD_DAY_HOUR, L"23", +1, L"23"},  {FIELD_MONTH_DAY, L"31", +1, L"31"}, {FIELD_MONTH_DAY, L"1", -1, L"1"},
      {FIELD_MONTH_DAY, L"31", -1, L"30"}, {FIELD_MONTH_DAY, L"0", +1, L"1"},   {FIELD_MONTH_DAY, L"0", -1, L"1"},
  };
  // Each step first sets the value and checks it stuck, so the press alone makes the change. Only
  // the sign of Delta is used, to pick the "+" or "-" label. Steps stop at the range ends, and a
  // month day of 0 goes to 1 in either direction.
  for (const StepCase& s : steps) {
    TEdit* edit = w.Frequency_Fields[s.Field].Edit;
    edit->SetText(s.Before);
    ASSERT_EQ(edit->Text(), s.Before);
    Press(s.Delta > 0 ? w.Frequency_Fields[s.Field].Inc_Label : w.Frequency_Fields[s.Field].Dec_Label);
    EXPECT_EQ(edit->Text(), s.After) << s.Field << " " << Narrow(s.Before);
  }
  // The week day wraps both ways.
  w.Week_Day = 6;
  // Setting Week_Day does not update the edit; ShowWeekDay writes its name, with 6 being Saturday.
  w.ShowWeekDay();
  EXPECT_EQ(w.Frequency_EveryWeek_SetDay_Edit->Text(), L"Saturday");
  // "+" from 6 wraps to 0, Sunday, and "-" from 0 wraps back to 6.
  Press(w.Frequency_Fields[FIELD_WEEK_DAY].Inc_Label);
  EXPECT_EQ(w.Week_Day, 0);
  EXPECT_EQ(w.Frequency_EveryWeek_SetDay_Edit->Text(), L"Sunday");
  Press(w.Frequency_Fields[FIELD_WEEK_DAY].Dec_Label);
  EXPECT_EQ(w.Week_Day, 6);
}

// A month day typed as 0 reaches the seventh schedule value unchanged. The file holds only this
// test's single five-line record.
TEST_F(PlanWizardFrequency, MonthDayTypedAsZeroIsWrittenUnchanged) {
  TAddBackupPlan_Form& w = *OpenWizard(ADDPLAN_MODE_ADD);
  GoToStep3();
  w.Frequency_Choices[FREQ_EVERYMONTH].Check_Image->Click();
  w.Frequency_EveryMonth_SetDay_Edit->SetText(L"0");
  w.Step_Next_Btn_Label->Click();
  const std::vector<std::string> lines = PlanLines(Root1());
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2], "0;0;0;1;0;0;0;");
}

}  // namespace
