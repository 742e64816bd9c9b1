// The plan wizard's frequency page: one of six choices, the values it needs
// kept inside their ranges, and the one-line summary of the choice.
#include "dialogs/Addbackupplan_win.h"

#include <climits>

#include "foundation/Numtextutil.h"

namespace {

// Limits for one value field. Frequency_EditChange applies High and NotANumber to typed text.
// Frequency_StepMouseDown takes High from here for the hour and minute fields but uses its own
// bounds for the month day.
struct FIELD_RANGE {
  int Low;
  int High;
  const wchar_t* NotANumber;  // what a text that is no whole number becomes
};

// Indexed by WIZARD_VALUE_FIELD (the week day has its own rule).
const FIELD_RANGE kRanges[FIELD_COUNT] = {{0, 59, L"0"}, {0, 23, L"0"}, {0, 59, L"0"}, {0, 6, L"1"},
                                          {0, 23, L"0"}, {0, 59, L"0"}, {1, 31, L"1"}};

// The fields of each choice, and its colon label.
const int kChoiceFields[FREQ_COUNT][3] = {{-1, -1, -1},
                                          {FIELD_HOUR_MIN, -1, -1},
                                          {FIELD_DAY_HOUR, FIELD_DAY_MIN, -1},
                                          {FIELD_WEEK_DAY, FIELD_WEEK_HOUR, FIELD_WEEK_MIN},
                                          {FIELD_MONTH_DAY, -1, -1},
                                          {-1, -1, -1}};

// Text ids of the week-day names, indexed by Week_Day from 0 to 6. ShowWeekDay brings Week_Day
// back into that range before it reads this table.
const int kWeekDayTexts[7] = {20095, 20089, 20090, 20091, 20092, 20093, 20094};

}  // namespace

// Sets the clicked choice's flag, clears every other one, then repaints. A choice outside 0 to
// FREQ_COUNT - 1 leaves all flags cleared.
void TAddBackupPlan_Form::Frequency_Check_ImageClick(int choice) {
  for (int i = 0; i < FREQ_COUNT; ++i) FrequencyFlag(i) = i == choice;
  UpdateFrequencyPage();
}

// Repaints the page from the flags alone: each tick and title colour, each choice's fields enabled
// only while it is chosen, and the summary built from the chosen choice's edit texts. With no flag
// set the summary keeps its old caption; with several set, the last chosen one writes it.
void TAddBackupPlan_Form::UpdateFrequencyPage() {
  const TColor chosenColour = ThemeColor(8);
  const TColor idleColour = ThemeColor(2);
  for (int c = 0; c < FREQ_COUNT; ++c) {
    const bool chosen = FrequencyFlag(c);
    const TColor colour = chosen ? chosenColour : idleColour;
    SetCheckPicture(Frequency_Choices[c].Check_Image, chosen);
    Frequency_Choices[c].Label->Font().SetColor(chosen ? clBlack : idleColour);
    // Rows are padded with -1 entries, which the next line skips; the realtime and snapshot rows
    // hold no fields at all.
    for (int f : kChoiceFields[c]) {
      if (f < 0) continue;
      WIZARD_VALUE_CONTROLS& v = Frequency_Fields[f];
      v.Dec_Label->SetColor(colour);
      v.Inc_Label->SetColor(colour);
      v.Edit_BK_Lower_Label->SetColor(colour);
      v.Edit->Font().SetColor(colour);
      // A disabled field can be neither typed into nor stepped, so only the chosen choice's values
      // can change.
      v.Edit->SetEnabled(chosen);
      v.Dec_Label->SetEnabled(chosen);
      v.Inc_Label->SetEnabled(chosen);
    }
    // The colon labels belong to no field, so they are recoloured here with the choice they sit
    // in.
    if (c == FREQ_EVERYDAY) Frequency_EveryDay_SetHourMin_Colon_Label->Font().SetColor(colour);
    if (c == FREQ_EVERYWEEK) Frequency_EveryWeek_SetHourMin_Colon_Label->Font().SetColor(colour);
    if (!chosen) continue;
    std::wstring summary;
    switch (c) {
      case FREQ_REALTIME:
        summary = Text(20247);
        break;
      case FREQ_EVERYHOUR:
        // Built from the edit texts as shown, so the summary follows every typed or stepped
        // change.
        summary = Text(20375) + L" " + Frequency_EveryHour_SetMin_Edit->Text() + L" " + Text(20124);
        break;
      case FREQ_EVERYDAY:
        summary = Text(20376) + L" " + Frequency_EveryDay_SetHour_Edit->Text() + L" : " +
                  Frequency_EveryDay_SetMin_Edit->Text();
        break;
      case FREQ_EVERYWEEK:
        summary = Text(20378) + L" " + Frequency_EveryWeek_SetDay_Edit->Text() + L" " +
                  Frequency_EveryWeek_SetHour_Edit->Text() + L" : " + Frequency_EveryWeek_SetMin_Edit->Text();
        break;
      case FREQ_EVERYMONTH:
        summary = Text(20379) + L" " + Frequency_EveryMonth_SetDay_Edit->Text();
        break;
      // Reached by FREQ_SNAPSHOT and by any choice without its own case.
      default:
        summary = Text(20318);
        break;
    }
    Selected_Frequency_Label->SetCaption(summary);
  }
}

void TAddBackupPlan_Form::ShowWeekDay() {
  // Wraps one step past either end: 7 becomes 0 and -1 becomes 6.
  if (Week_Day > 6) Week_Day = 0;
  if (Week_Day < 0) Week_Day = 6;
  Frequency_EveryWeek_SetDay_Edit->SetText(Text(kWeekDayTexts[Week_Day]));
  UpdateFrequencyPage();
}

void TAddBackupPlan_Form::Frequency_EditChange(int field) {
  // The week-day edit is read-only and is driven by Week_Day through ShowWeekDay instead.
  if (field < 0 || field >= FIELD_COUNT || field == FIELD_WEEK_DAY) return;
  TEdit* edit = Frequency_Fields[field].Edit;
  const FIELD_RANGE& r = kRanges[field];
  int value = 0;
  // A replacement raises the change event again, which then keeps the text.
  if (!ParseIntW(edit->Text(), INT_MIN, INT_MAX, &value)) {
    // Text that ParseIntW rejects becomes the field's default, for example "1" in the month-day
    // field.
    edit->SetText(r.NotANumber);
  } else if (value > r.High) {
    // Only the upper bound is applied to typed values: 75 typed in a minutes field becomes 59.
    edit->SetText(std::to_wstring(r.High));
  }
  UpdateFrequencyPage();
}

// Steps one field by the sign of delta. The week day instead moves by delta itself and is wrapped
// by ShowWeekDay.
void TAddBackupPlan_Form::Frequency_StepMouseDown(int field, int delta) {
  if (field < 0 || field >= FIELD_COUNT) return;
  if (field == FIELD_WEEK_DAY) {
    Week_Day += delta;
    ShowWeekDay();
    return;
  }
  TEdit* edit = Frequency_Fields[field].Edit;
  int value = 0;
  std::wstring text;
  if (field == FIELD_MONTH_DAY) {
    if (!ParseIntW(edit->Text(), INT_MIN, INT_MAX, &value)) {
      text = L"1";
    } else if (delta > 0) {
      // The INT_MAX guard here, and the INT_MIN guard below, keep the step from overflowing.
      value = value >= INT_MAX ? value : value + 1;
      // Stepping up: 31 + 1 = 32 shows "31", and a parsed value of 0 or less shows "1".
      text = value >= 32 ? L"31" : value <= 0 ? L"1" : std::to_wstring(value);
    } else {
      value = value <= INT_MIN ? value : value - 1;
      // Stepping down: 1 - 1 = 0 shows "1", and 45 - 1 = 44 shows "30".
      text = value > 30 ? L"30" : value <= 0 ? L"1" : std::to_wstring(value);
    }
  } else {
    const int high = kRanges[field].High;
    if (!ParseIntW(edit->Text(), INT_MIN, INT_MAX, &value)) {
      text = L"0";
    } else {
      value = delta > 0 ? (value >= INT_MAX ? value : value + 1) : (value <= INT_MIN ? value : value - 1);
      // Clamped to the range 0 through High: 59 + 1 in a minutes field stays "59", and 0 - 1 stays
      // "0".
      text = value > high ? std::to_wstring(high) : value < 0 ? L"0" : std::to_wstring(value);
    }
  }
  edit->SetText(text);
  UpdateFrequencyPage();
}
