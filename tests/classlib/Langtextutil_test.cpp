// Language tables, text lookup, the saved language and the text fillers.
#include <gtest/gtest.h>

#include "classlib/Langtextutil.h"
#include "classlib/Stringlist.h"
#include "classlib/Vclcontrols.h"
#include "tests/mainwindow/Mainwinfixture.h"

namespace {

TStringList ListOf(std::initializer_list<const wchar_t*> lines) {
  TStringList list;
  for (const wchar_t* l : lines) list.Add(l);
  return list;
}

// Each line is read as a five-digit id in its first five characters, one skipped separator
// character, and then the text, with trailing blanks and tabs kept. For example "200041\tsix
// digits" has the id 20004, skips the "1" and gives "\tsix digits". A line under five characters
// or without a leading number gives no id at all.
TEST(LookupLangText, EdgeCasesOfTheLineFormat) {
  TStringList table = ListOf({
      L"2000",                     // too short to hold an id
      L"abcde\tnot an id",         // first five characters are not a number
      L"20002\tYes",               //
      L"20003",                    // id without tab and text
      L"20007\tQuit %s",           //
      L"20379\tOn day-of-month ",  // trailing blank belongs to the text
      L"20429\tTransfer\t",        // so does a trailing tab
      L"20002\tSecond Yes",        // a later duplicate never wins
      L"200041\tsix digits",       // the sixth character is skipped as the tab
      L"",
  });
  struct CASE {
    int Id;
    const wchar_t* Expected;
  };
  // The duplicate 20002 keeps the first text, "Yes". The id 20003 has no tab and gives an empty
  // string, just like the missing 20001, so an empty result cannot tell a bare id from an absent
  // one.
  const CASE cases[] = {
      {20002, L"Yes"},
      {20003, L""},
      {20007, L"Quit %s"},
      {20379, L"On day-of-month "},
      {20429, L"Transfer\t"},
      {20004, L"\tsix digits"},  // "20004" are the first five characters
      {20001, L""},              // missing id
      {0, L""},
      {-1, L""},
  };
  for (const CASE& c : cases) {
    EXPECT_EQ(LookupLangText(&table, c.Id), c.Expected) << c.Id;
  }
  // A null table and an empty list both give an empty string rather than a failure.
  EXPECT_EQ(LookupLangText(nullptr, 20002), L"");
  TStringList empty;
  EXPECT_EQ(LookupLangText(&empty, 20002), L"");
}

// LoadLanguageTable returns 0 when it loads a table. After loading 1033, id 20002 reads "Yes", and
// loading 1031 into the same list changes it to "Ja".
TEST(LanguageTable, EnglishGermanAndFallbacks) {
  TStringList table;
  ASSERT_EQ(LoadLanguageTable(&table, 1033), 0u);
  EXPECT_GT(table.Count(), 100);
  EXPECT_EQ(LookupLangText(&table, 20002), L"Yes");
  EXPECT_EQ(LookupLangText(&table, 20446), L"No device were found. Make sure the device is connected.");
  EXPECT_EQ(LookupLangText(&table, 20271), L"Unable to connect to the Internet");

  ASSERT_EQ(LoadLanguageTable(&table, 1031), 0u);
  EXPECT_EQ(LookupLangText(&table, 20002), L"Ja");

  // A regional variant and an unknown LCID get English; so does Arabic.
  for (int lcid : {3076, 2070, 1025, 0, -1}) {
    // Each of these LCIDs gets the table that reads "Yes". This matches GetLangTableIdOfLcid,
    // which maps all of them to 31001 in the test below.
    ASSERT_EQ(LoadLanguageTable(&table, lcid), 0u) << lcid;
    EXPECT_EQ(LookupLangText(&table, 20002), L"Yes") << lcid;
  }
  // Loading replaces the old lines.
  TStringList list = ListOf({L"20002\tstale"});
  // The list already holds a stale line. Loading clears it first, so the new text wins and the old
  // line can no longer be found.
  ASSERT_EQ(LoadLanguageTable(&list, 1033), 0u);
  EXPECT_EQ(LookupLangText(&list, 20002), L"Yes");
  EXPECT_EQ(list.IndexOf(L"20002\tstale"), -1);
}

// These are the same thirteen LCIDs that the language combo offers. Every one must load and give a
// non-empty text for each of the common ids.
TEST(LanguageTable, EveryMappedLanguageLoadsAndHasTheCommonTexts) {
  for (int lcid : {1028, 1031, 1033, 1036, 1040, 1041, 1042, 1043, 1046, 1049, 1053, 2052, 3082}) {
    TStringList table;
    ASSERT_EQ(LoadLanguageTable(&table, lcid), 0u) << lcid;
    for (int id : {20002, 20003, 20004, 20007, 20084, 20421, 20446}) {
      EXPECT_FALSE(LookupLangText(&table, id).empty()) << lcid << " " << id;
    }
  }
}

// 1025 shares table 31001 with 1033 but keeps its own code "ARA". The table and the code are
// therefore looked up separately, and only the table falls back to 31001.
TEST(LanguageTable, TableAndHelpCodeMaps) {
  struct CASE {
    int Lcid;
    int Table;
    const wchar_t* Code;
  };
  const CASE cases[] = {
      {1025, 31001, L"ARA"}, {1028, 31004, L"CHT"}, {1031, 31007, L"DEU"}, {1033, 31001, L"ENG"}, {1036, 31009, L"FRA"},
      {1040, 31010, L"ITA"}, {1041, 31005, L"JPN"}, {1042, 31006, L"KOR"}, {1043, 31015, L"NLD"}, {1046, 31011, L"PTG"},
      {1049, 31012, L"RUS"}, {1053, 31016, L"SVE"}, {2052, 31003, L"CHS"}, {3082, 31008, L"ESN"}, {3076, 31001, L"ENG"},
      {2070, 31001, L"ENG"}, {0, 31001, L"ENG"},    {-1, 31001, L"ENG"},
  };
  for (const CASE& c : cases) {
    EXPECT_EQ(GetLangTableIdOfLcid(c.Lcid), c.Table) << c.Lcid;
    EXPECT_EQ(GetLangCodeOfLcid(c.Lcid), c.Code) << c.Lcid;
  }
}

// The resource holds one line per combo entry: a zero-padded five-digit LCID, a tab and the
// display name. This is the same layout that LookupLangText reads. The padding, as in "01033",
// keeps every id five characters long.
TEST(LanguageList, ThirteenLanguagesInComboOrder) {
  TStringList list;
  ASSERT_EQ(LoadBinresTextLines(&list, LANG_LIST_RESOURCE_ID), 0u);
  ASSERT_EQ(list.Count(), 13);
  EXPECT_EQ(list[0], L"01033\tEnglish");
  EXPECT_EQ(list[1], L"02052\t\u7b80\u4f53\u4e2d\u6587");
  EXPECT_EQ(list[11], L"03082\tEspa\u00f1ol");
  EXPECT_EQ(list[12], L"01053\tSvenska");
}

// The last two digits are the third part, the two before them the second part, and the rest the
// first part. For example 123456 gives 12.34.56, and 5 is padded to 0005, which gives 0.00.05.
TEST(FormatVersionText, KnownAnswers) {
  EXPECT_EQ(FormatVersionText(10016), L"1.00.16");
  EXPECT_EQ(FormatVersionText(123456), L"12.34.56");
  EXPECT_EQ(FormatVersionText(20000), L"2.00.00");
  EXPECT_EQ(FormatVersionText(5), L"0.00.05");  // padded to four digits
}

// The numbers start at the largest unit that is not zero. For example (0, 3, 4) fills minutes and
// then seconds, while (1, 2, 3) starts at the hours. The seconds-only format therefore shows 1.
// The value 5000000000 only fits a 64-bit number.
TEST(FormatRemainingTimeText, ChoosesTheNumbersByTheLargestUnit) {
  const std::wstring h = L"%I64d hours %I64d minutes %I64d seconds remaining.";
  const std::wstring m = L"%I64d minutes %I64d seconds remaining";
  const std::wstring s = L"%I64d seconds remaining";
  EXPECT_EQ(FormatRemainingTimeText(h, 2, 3, 4), L"2 hours 3 minutes 4 seconds remaining.");
  EXPECT_EQ(FormatRemainingTimeText(m, 0, 3, 4), L"3 minutes 4 seconds remaining");
  EXPECT_EQ(FormatRemainingTimeText(s, 0, 0, 5), L"5 seconds remaining");
  EXPECT_EQ(FormatRemainingTimeText(s, 0, 0, 0), L"0 seconds remaining");
  EXPECT_EQ(FormatRemainingTimeText(h, 5000000000LL, 0, 0), L"5000000000 hours 0 minutes 0 seconds remaining.");
  // A format with fewer placeholders than numbers takes what it has.
  EXPECT_EQ(FormatRemainingTimeText(s, 1, 2, 3), L"1 seconds remaining");
}

TEST(LanguageSubstituter, StrayPercentSignsInTranslationsAreShownNotFormatted) {
  // The expected strings in the cases below are built from this title.
  const std::wstring title = kProductTitleText;
  struct CASE {
    const wchar_t* Format;
    const wchar_t* Expected;
  };
  const CASE cases[] = {
      {L"Quit %s", L"Quit Backup Brelt"},
      {L"%s beenden", L"Backup Brelt beenden"},
      {L"100% sure, %s", L"100% sure, Backup Brelt"},
      {L"%n%x%d %s %s", L"%n%x%d Backup Brelt %s"},  // one text: the second %s stays
      {L"50%% %s", L"50% Backup Brelt"},
      {L"%I64d %s", L"%I64d Backup Brelt"},  // a number placeholder gets no text
      {L"trailing %", L"trailing %"},
      {L"no placeholder", L"no placeholder"},
  };
  // Both formatters put the title into the first %s only. Other percent sequences are copied as
  // they are, "%%" becomes "%", and a lone trailing "%" is kept.
  for (const CASE& c : cases) {
    EXPECT_EQ(FormatLangTextWithString(c.Format, title), c.Expected) << c.Format;
    EXPECT_EQ(FormatTextWithString(c.Format, title), c.Expected) << c.Format;
  }
  EXPECT_EQ(FormatLangTextWithString(L"", title), L"");
  // FormatRemainingTimeText fills only %I64d. It leaves %s and %d as text and still turns "%%"
  // into "%".
  EXPECT_EQ(FormatRemainingTimeText(L"%s %I64d %d%%", 0, 0, 7), L"%s 7 %d%");
}

// FormatTextWithString and FormatRemainingTimeText stop at 259 characters, but
// FormatLangTextWithString does not. The 400 x's plus "!" come back whole from it.
TEST(LanguageSubstituter, BoundedHelpersStopAt259Characters) {
  std::wstring longText(400, L'x');
  EXPECT_EQ(FormatTextWithString(L"%s", longText).size(), 259u);
  EXPECT_EQ(FormatLangTextWithString(L"%s!", longText), longText + L"!");
  EXPECT_EQ(FormatRemainingTimeText(std::wstring(300, L'y') + L"%I64d", 0, 0, 1).size(), 259u);
  EXPECT_EQ(FormatULongText(4294967295u), L"4294967295");
  EXPECT_EQ(FormatULongText(0), L"0");
}

// A fresh fixture is built for each test, so appData_ is constructed before each test body and
// destroyed after it. IniPath is the file that the tests write and read.
class SavedLanguage : public ::testing::Test {
 protected:
  std::wstring IniPath() const { return GetLangSetIniPath(true); }
  AppDataRedirect appData_;
};

// The first check runs before any file exists. Only the first line counts, and blanks around the
// number are trimmed. Anything that is not a whole number gives -1. UTF-16 with a byte order mark
// and UTF-8 with one are both read.
TEST_F(SavedLanguage, MissingEmptyAndNonNumericFilesGiveMinusOne) {
  EXPECT_EQ(ReadSavedLanguage(), -1);  // no file
  struct CASE {
    std::string Bytes;
    int Expected;
  };
  const CASE cases[] = {
      {"", -1},
      {"\r\n", -1},
      {"abc\r\n", -1},
      {"10x41\r\n", -1},
      {"1041\r\nother\r\nlines\r\n", 1041},
      {"2052", 2052},
      {" 1031 \r\n", 1031},
      {"3076\r\n", 3076},  // not checked against the language list
      {std::string("\xFF\xFE"
                   "1\0"
                   "0\0"
                   "4\0"
                   "9\0"
                   "\r\0\n\0",
                   14),
       1049},  // UTF-16 as the installer writes it
      {"\xEF\xBB\xBF"
       "1036\r\n",
       1036},
  };
  for (const CASE& c : cases) {
    // Each case overwrites the file completely, so no case depends on the one before it.
    ASSERT_TRUE(WriteTestFile(IniPath(), c.Bytes));
    EXPECT_EQ(ReadSavedLanguage(), c.Expected) << c.Bytes;
  }
}

TEST_F(SavedLanguage, SaveWritesOneAnsiLineAndReadsBack) {
  // SaveLanguage returns 1 and writes exactly one ANSI line ending in CRLF. ChooseStartLanguage
  // then prefers this saved value.
  EXPECT_EQ(SaveLanguage(1041), 1);
  std::string bytes;
  ASSERT_TRUE(ReadTestFile(IniPath(), bytes));
  EXPECT_EQ(bytes, "1041\r\n");
  EXPECT_EQ(ReadSavedLanguage(), 1041);
  EXPECT_EQ(ChooseStartLanguage(), 1041);
  // Replaces an installer's UTF-16 file with our ANSI one.
  ASSERT_TRUE(WriteTestFile(IniPath(), std::string("\xFF\xFE"
                                                   "2\0"
                                                   "0\0"
                                                   "5\0"
                                                   "2\0",
                                                   10)));
  // Saving replaces the UTF-16 file instead of appending to it, so the bytes read back are ANSI
  // again.
  EXPECT_EQ(SaveLanguage(1031), 1);
  ASSERT_TRUE(ReadTestFile(IniPath(), bytes));
  EXPECT_EQ(bytes, "1031\r\n");
}

TEST_F(SavedLanguage, WithoutAFileTheStartLanguageIsTheUsersDefault) {
  // Without a file, ReadSavedLanguage gives -1, and the start language falls back to the user's
  // default language id.
  EXPECT_EQ(ChooseStartLanguage(), static_cast<int>(GetUserDefaultLangID()));
}

}  // namespace

namespace {

// The count stays 13 across repeated fills, so each call replaces the items instead of adding to
// them. The indexes follow the order of the language list resource. An LCID that is not in the
// list selects index 0.
TEST(LanguageCombo, FillSelectsTheLcidAndUnknownOnesShowEnglish) {
  TComboBox box(nullptr);
  struct CASE {
    int Lcid;
    int Index;
  };
  const CASE cases[] = {{1033, 0}, {2052, 1}, {1041, 7}, {1053, 12}, {3082, 11}, {3076, 0}, {1025, 0}, {0, 0}};
  for (const CASE& c : cases) {
    FillLanguageCombo(&box, c.Lcid);
    ASSERT_EQ(box.Items().Count(), 13);
    EXPECT_EQ(box.ItemIndex(), c.Index) << c.Lcid;
  }
  EXPECT_EQ(box.Items()[0], L"English");
  EXPECT_EQ(box.Items()[5], L"Deutsch");
}

TEST(LanguageCombo, SelectedEntryGivesItsLcidAndLoadsItsTable) {
  TComboBox box(nullptr);
  FillLanguageCombo(&box, 1033);
  // These are the LCIDs in combo order, the same order as the lines of the language list resource.
  const int expected[] = {1033, 2052, 1028, 1043, 1036, 1031, 1040, 1041, 1042, 1046, 1049, 3082, 1053};
  TStringList table;
  for (int i = 0; i < 13; ++i) {
    box.SetItemIndex(i);
    EXPECT_EQ(GetLcidOfLanguageCombo(&box, &table), expected[i]) << i;
    EXPECT_FALSE(LookupLangText(&table, 20002).empty());
  }
  box.SetItemIndex(5);
  GetLcidOfLanguageCombo(&box, &table);
  EXPECT_EQ(LookupLangText(&table, 20002), L"Ja");
  // With no selection, the LCID falls back to 1033, and the table it loads reads "Yes".
  box.SetItemIndex(-1);
  EXPECT_EQ(GetLcidOfLanguageCombo(&box, &table), 1033);
  EXPECT_EQ(LookupLangText(&table, 20002), L"Yes");
}

}  // namespace
