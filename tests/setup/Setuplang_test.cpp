// Language tables of the setup programs, the language list, charsets and
// codes, text filling and the saved language.
#include <gtest/gtest.h>

#include "Setupfixture.h"
#include "classlib/Stringlist.h"
#include "classlib/Vclcontrols.h"
#include "setup/core/Setuplangutil.h"
#include "setup/core/Setuppathutil.h"
#include "setup/core/Setupregutil.h"
#include "tests/support/Tempfolder.h"

using namespace setup;

namespace {

class SetupLanguage : public ::testing::Test {
 protected:
  // Runs once for the whole suite, before the first SetUp creates any control.
  static void SetUpTestSuite() { Application->Initialize(); }
  void SetUp() override {
    // The form has no owner and is the one object TearDown frees; the combo and edit take the form
    // as owner, and SetParent places them inside it.
    form_ = new TForm(nullptr);
    combo_ = new TComboBox(form_);
    combo_->SetParent(form_);
    edit_ = new TEdit(form_);
    edit_->SetParent(form_);
  }
  // Only the form is freed here; the combo, the edit and any control a test adds with the form as
  // owner get no Free of their own.
  void TearDown() override { form_->Free(); }
  TForm* form_ = nullptr;
  TComboBox* combo_ = nullptr;
  TEdit* edit_ = nullptr;
};

}  // namespace

// 1034 and 0 have no row of their own and must give exactly the English 1033 row in all five
// columns, which checks the fallback of every lookup.
TEST(SetupLanguageTable, ColumnsByLcid) {
  const struct {
    int Lcid;
    const wchar_t* Code;
    int Table;
    int License;
    int Notice;
    BYTE Charset;
  } cases[] = {
      {1025, L"ARA", 11001, 11101, 12061, 178}, {1028, L"CHT", 11002, 11102, 12063, 1},
      {1031, L"DEU", 11006, 11106, 12064, 1},   {1033, L"ENG", 11000, 11100, 12065, 1},
      {1041, L"JPN", 11004, 11104, 12069, 128}, {1042, L"KOR", 11005, 11105, 12070, 129},
      {1043, L"NLD", 11016, 11112, 12071, 1},   {1049, L"RUS", 11015, 11111, 12073, 204},
      {1053, L"SVE", 11011, 11113, 12074, 1},   {2052, L"CHS", 11003, 11103, 12062, 134},
      {3082, L"ESN", 11007, 11107, 12066, 1},   {1034, L"ENG", 11000, 11100, 12065, 1},
      {0, L"ENG", 11000, 11100, 12065, 1},
  };
  // Streaming the LCID names the failing row, since the five checks share one loop.
  for (const auto& c : cases) {
    EXPECT_EQ(setup::GetLangCodeOfLcid(c.Lcid), c.Code) << c.Lcid;
    EXPECT_EQ(GetTextTableIdOfLcid(c.Lcid), c.Table) << c.Lcid;
    EXPECT_EQ(GetLicenseIdOfLcid(c.Lcid), c.License) << c.Lcid;
    EXPECT_EQ(GetUserNoticeIdOfLcid(c.Lcid), c.Notice) << c.Lcid;
    EXPECT_EQ(CharsetOfLcid(c.Lcid), c.Charset) << c.Lcid;
  }
}

TEST(SetupLanguageTable, LookupOfTheInstallersTables) {
  TStringList table;
  // Zero is the load's success result; ASSERT stops the test so no lookup runs on a list that
  // failed to load.
  ASSERT_EQ(setup::LoadSetupLanguageTable(&table, 1033), 0u);
  EXPECT_EQ(LookupLangText(&table, 20026), L"Installation failed !");
  EXPECT_EQ(LookupLangText(&table, 20034), L"Licensing Agreement of %s ");
  // An id with no line in the table answers an empty string, not an error.
  EXPECT_EQ(LookupLangText(&table, 19999), L"");
  // The same list is loaded again with German, and the next lookup must see the German text.
  ASSERT_EQ(setup::LoadSetupLanguageTable(&table, 1031), 0u);
  EXPECT_EQ(LookupLangText(&table, 20002), L"Ja");
  // An LCID without a table reads English.
  ASSERT_EQ(setup::LoadSetupLanguageTable(&table, 1034), 0u);
  EXPECT_EQ(LookupLangText(&table, 20003), L"No");
}

// Arabic 1025 is not among the 13 LCIDs in the combo's row order (see the selection test), so the
// fill falls back to row 0, English, and leaves the edit box empty.
TEST_F(SetupLanguage, ComboWithoutTheLcidSelectsEnglish) {
  FillSetupLanguageCombo(combo_, edit_, 1025);
  // Rows 0, 7 and 12 are English, Japanese and Swedish, the same indexes as 1033, 1041 and 1053 in
  // the LCID list below.
  ASSERT_EQ(combo_->Items().Count(), 13);
  EXPECT_EQ(combo_->Items()[0], L"English");
  EXPECT_EQ(combo_->Items()[7], L"日本語");
  EXPECT_EQ(combo_->Items()[12], L"Svenska");
  EXPECT_EQ(combo_->ItemIndex(), 0);
  EXPECT_EQ(edit_->Text(), L"");
}

// 3082 is row 11, and the fill writes that row's own name into the edit box; a null edit box is
// accepted and only the selection is made.
TEST_F(SetupLanguage, ComboSelectsTheLcidsRowAndNamesIt) {
  FillSetupLanguageCombo(combo_, edit_, 3082);
  EXPECT_EQ(combo_->ItemIndex(), 11);
  EXPECT_EQ(edit_->Text(), L"Español");
  FillSetupLanguageCombo(combo_, nullptr, 1033);
  EXPECT_EQ(combo_->ItemIndex(), 0);
}

TEST_F(SetupLanguage, SelectedRowGivesItsLcidAndLoadsItsTable) {
  FillSetupLanguageCombo(combo_, nullptr, 1033);
  TStringList table;
  combo_->SetItemIndex(7);
  // Row 7 gives 1041, and the list now holds Japanese text, which ColumnsByLcid maps to table
  // 11004.
  EXPECT_EQ(SelectSetupLanguageOfCombo(combo_, &table), 1041);
  TStringList japanese;
  ASSERT_EQ(LoadBinresTextLines(&japanese, 11004), 0u);
  EXPECT_EQ(table.Text(), japanese.Text());
  // LCIDs in row order; 1036, 1040 and 1046 appear only here and not in the column table.
  const int expected[] = {1033, 2052, 1028, 1043, 1036, 1031, 1040, 1041, 1042, 1046, 1049, 3082, 1053};
  for (int row = 0; row < 13; ++row) {
    combo_->SetItemIndex(row);
    EXPECT_EQ(SelectSetupLanguageOfCombo(combo_, &table), expected[row]) << row;
  }
  // With no row selected the answer is 1033.
  combo_->SetItemIndex(-1);
  EXPECT_EQ(SelectSetupLanguageOfCombo(combo_, &table), 1033);
}

TEST_F(SetupLanguage, LicenceTextByLcid) {
  auto* memo = new TMemo(form_);
  memo->SetParent(form_);
  // 1031 has its own licence; 1034 has none and reads the English one, so the first memo line is
  // the translated title.
  LoadLicenseText(memo, 1031);
  EXPECT_EQ(memo->Lines().Strings(0), L"Backup Brelt - Lizenzvereinbarung");
  LoadLicenseText(memo, 1034);
  EXPECT_EQ(memo->Lines().Strings(0), L"Backup Brelt - Licensing Agreement");
}

// %s takes the next argument while any are left; every other conversion, and any %s beyond the
// arguments, stays literal text, as the stray-conversion case shows.
TEST(SetupTextFilling, PlaceholdersAreFilledButNeverRead) {
  EXPECT_EQ(FormatTextWithString(L"Welcome to the %s Setup Wizard", L"Backup Brelt"),
            L"Welcome to the Backup Brelt Setup Wizard");
  EXPECT_EQ(FormatTextWithTwoStrings(L"%s does not support %s !", L"Backup Brelt", L"IA64"),
            L"Backup Brelt does not support IA64 !");
  // A translation with a stray conversion stays text.
  EXPECT_EQ(FormatTextWithTwoStrings(L"%d %n %s %x %s %s", L"a", L"b"), L"%d %n a %x b %s");
  // One argument fills at most 259 characters.
  EXPECT_EQ(FormatTextWithString(L"%s", std::wstring(400, L'x')).size(), 259u);
  // The two-string form is not held to the 259 limit: 300 x's plus y give all 301 characters.
  EXPECT_EQ(FormatTextWithTwoStrings(L"%s%s", std::wstring(300, L'x'), L"y").size(), 301u);
}

// The save makes the missing AppData\Backup_Brelt\Ini folders and writes the LCID as UTF-16LE: the
// FF FE mark, then each of the four digits and CR LF as two bytes, 2 + 6 x 2 = 14 bytes.
TEST(SetupSavedLanguage, LangSetIsUtf16WithByteOrderMark) {
  SetupWorld world;
  EXPECT_FALSE(PathExists(world.Sub(L"AppData\\Backup_Brelt")));
  ASSERT_TRUE(setup::SaveSetupLanguage(1041));
  std::string bytes;
  ASSERT_TRUE(ReadTestFile(world.Sub(L"AppData\\Backup_Brelt\\Ini\\LangSet.ini"), bytes));
  // Each character is its low byte followed by a zero byte; the literal's embedded zeros are why
  // the compare gives the length 14 explicitly.
  const char expected[] =
      "\xFF\xFE"
      "1\0"
      "0\0"
      "4\0"
      "1\0"
      "\r\0"
      "\n\0";
  // The (pointer, length) constructor keeps the embedded zeros that a plain char* constructor
  // would stop at.
  EXPECT_EQ(bytes, std::string(expected, 14));
  // A second save replaces the file rather than appending: 1033 also has four digits, so the size
  // stays 14.
  ASSERT_TRUE(setup::SaveSetupLanguage(1033));
  ASSERT_TRUE(ReadTestFile(world.Sub(L"AppData\\Backup_Brelt\\Ini\\LangSet.ini"), bytes));
  EXPECT_EQ(bytes.size(), 14u);
  EXPECT_EQ(bytes.substr(2, 2), std::string("1\0", 2));
  EXPECT_EQ(ReadSetupLanguage(), 1033);
}

// A non-empty LangSet.ini holding a number wins, whether UTF-8 with a mark, plain digits or the
// saved UTF-16; without it, the uninstall entry's LangVer is used; with neither, -1.
TEST(SetupSavedLanguage, ReadFromAnyEncodingThenTheUninstallEntry) {
  SetupWorld world;
  const std::wstring path = world.Sub(L"AppData\\Backup_Brelt\\Ini\\LangSet.ini");
  EXPECT_EQ(ReadSetupLanguage(), -1);  // neither file nor entry
  // The read alone leaves the Ini folder made, even when it finds no file.
  EXPECT_TRUE(PathExists(world.Sub(L"AppData\\Backup_Brelt\\Ini")));
  ASSERT_TRUE(WriteUninstallEntry(1049));
  EXPECT_EQ(ReadSetupLanguage(), 1049);
  ASSERT_TRUE(WriteTestFile(path, std::string()));  // an empty file is no file
  EXPECT_EQ(ReadSetupLanguage(), 1049);
  ASSERT_TRUE(WriteTestFile(path, std::string("\xEF\xBB\xBF"
                                              "2052\r\n")));
  EXPECT_EQ(ReadSetupLanguage(), 2052);
  ASSERT_TRUE(WriteTestFile(path, std::string("1036\r\n")));
  EXPECT_EQ(ReadSetupLanguage(), 1036);
  // Text that is no number is passed over and the uninstall entry's 1049 is answered again.
  ASSERT_TRUE(WriteTestFile(path, std::string("French\r\n")));
  EXPECT_EQ(ReadSetupLanguage(), 1049);
}
