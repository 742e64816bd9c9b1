// The record of the folder names each phone backed up under: read back as a
// restarted application reads it, bounded, and tolerant of a missing, damaged
// or oversized file.
#include <winsock2.h>

#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/Winfolderutil.h"
#include "phonelink/Phonefoldernames.h"
#include "tests/support/Tempfolder.h"

namespace {

class PhoneFolderNamesTest : public ::testing::Test {
 protected:
  void SetUp() override { SetSpecialFolderOverrideForTests(CSIDL_APPDATA, temp_.Path()); }
  void TearDown() override { SetSpecialFolderOverrideForTests(CSIDL_APPDATA, std::wstring()); }

  std::wstring RecordPath() const { return JoinPath(GetMobileConfigFolder(true), L"PhoneFolderNames.ini"); }

  TempFolder temp_;
};

using Names = std::vector<std::wstring>;

TEST_F(PhoneFolderNamesTest, NamesComeBackPerPhoneMostRecentLastAndWithoutCaseTwins) {
  EXPECT_EQ(LoadPhoneFolderNames("p1"), Names{});
  // Ids of any bytes, names beyond ASCII.
  const std::string odd = "id;\t\x01\xFF";
  ASSERT_EQ(RecordPhoneFolderName("p1", L"Phone"), 0u);
  ASSERT_EQ(RecordPhoneFolderName(odd, L"\u96FB\u8A71"), 0u);
  ASSERT_EQ(RecordPhoneFolderName("p1", L"T\u00E9l\u00E9phone \u00FC"), 0u);
  // Another letter case is the same folder: it becomes the most recent.
  ASSERT_EQ(RecordPhoneFolderName("p1", L"pHONE"), 0u);
  EXPECT_EQ(LoadPhoneFolderNames("p1"), (Names{L"T\u00E9l\u00E9phone \u00FC", L"pHONE"}));
  EXPECT_EQ(LoadPhoneFolderNames(odd), (Names{L"\u96FB\u8A71"}));
  EXPECT_EQ(LoadPhoneFolderNames("p2"), Names{});
}

TEST_F(PhoneFolderNamesTest, NoNameThatIsNoPlainFolderNameAndNoEmptyIdIsRecorded) {
  for (const wchar_t* name : {L"", L"..", L"a\\b", L"a/b", L"Phone.", L"Phone ", L"a:b", L"tab\there"}) {
    EXPECT_EQ(RecordPhoneFolderName("p1", name), DWORD(ERROR_INVALID_DATA)) << name;
  }
  EXPECT_EQ(RecordPhoneFolderName("", L"Phone"), DWORD(ERROR_INVALID_DATA));
  EXPECT_EQ(LoadPhoneFolderNames("p1"), Names{});
  EXPECT_FALSE(PathExists(RecordPath()));
}

TEST_F(PhoneFolderNamesTest, TheRecordKeepsItsBoundsOfNamesAndPhones) {
  for (size_t i = 0; i < PHONE_FOLDER_NAMES_PER_PHONE + 3; ++i) {
    ASSERT_EQ(RecordPhoneFolderName("p1", L"Name " + std::to_wstring(i)), 0u);
  }
  const Names names = LoadPhoneFolderNames("p1");
  ASSERT_EQ(names.size(), PHONE_FOLDER_NAMES_PER_PHONE);
  EXPECT_EQ(names.front(), L"Name 3");
  EXPECT_EQ(names.back(), L"Name " + std::to_wstring(PHONE_FOLDER_NAMES_PER_PHONE + 2));
  for (size_t i = 0; i < PHONE_FOLDER_NAMES_PHONES_MAX; ++i) {
    ASSERT_EQ(RecordPhoneFolderName("other" + std::to_string(i), L"Phone"), 0u);
  }
  // The phone recorded longest ago is forgotten first.
  EXPECT_EQ(LoadPhoneFolderNames("p1"), Names{});
  EXPECT_EQ(LoadPhoneFolderNames("other0"), Names{L"Phone"});
}

TEST_F(PhoneFolderNamesTest, ADamagedOrOversizedFileGivesWhatReadsBackAndIsReplacedWhole) {
  const std::wstring path = RecordPath();
  // Lines that do not read back are passed by; the good ones still count.
  ASSERT_TRUE(WriteTestFile(
      path, std::string("7031\tPhone\r\nzz\tBad id\r\n7031\r\n\t\r\n7031\t..\r\n") + "7031\t\xC3\r\n7032\tOther\r\n"));
  // Not UTF-8 as a whole: the file is read as damaged.
  EXPECT_EQ(LoadPhoneFolderNames("p1"), Names{});
  ASSERT_TRUE(WriteTestFile(path, "7031\tPhone\r\nzz\tBad id\r\n7031\r\n\t\r\n7031\t..\r\n7032\tOther\r\n"));
  EXPECT_EQ(LoadPhoneFolderNames("p1"), Names{L"Phone"});
  EXPECT_EQ(LoadPhoneFolderNames("p2"), Names{L"Other"});
  ASSERT_EQ(RecordPhoneFolderName("p1", L"New"), 0u);
  std::vector<std::string> lines;
  ASSERT_TRUE(ReadCrLfLines(path, &lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"7032\tOther", "7031\tPhone", "7031\tNew"}));
  // Larger than any record this program writes: not read at all.
  ASSERT_TRUE(WriteTestFile(path, "7031\tPhone\r\n" + std::string(PHONE_FOLDER_NAMES_FILE_MAX, 'x')));
  EXPECT_EQ(LoadPhoneFolderNames("p1"), Names{});
  ASSERT_EQ(RecordPhoneFolderName("p1", L"Again"), 0u);
  EXPECT_EQ(LoadPhoneFolderNames("p1"), Names{L"Again"});
}

// Whose name a folder is: every phone that has it on record, in any letter
// case, beyond ASCII too; none when no phone has.
TEST_F(PhoneFolderNamesTest, ThePhonesRecordedUnderAFolderNameAreFoundInAnyLetterCase) {
  ASSERT_EQ(RecordPhoneFolderName("p1", L"Phone"), 0u);
  ASSERT_EQ(RecordPhoneFolderName("p2", L"Second phone"), 0u);
  ASSERT_EQ(RecordPhoneFolderName("p3", L"pHONE"), 0u);
  ASSERT_EQ(RecordPhoneFolderName("p4", L"T\u00E9l\u00E9phone"), 0u);
  const struct {
    const wchar_t* folder;
    std::vector<std::string> ids;
  } cases[] = {{L"Phone", {"p1", "p3"}},
               {L"SECOND PHONE", {"p2"}},
               {L"T\u00C9L\u00C9PHONE", {"p4"}},
               {L"Third phone", {}},
               {L"Phone.", {}}};
  for (const auto& c : cases) EXPECT_EQ(PhonesRecordedUnder(c.folder), c.ids) << c.folder;
}

}  // namespace
