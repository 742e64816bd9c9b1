// Version numbers: the installed program's version resource against the
// built-in number, and the texts made of numbers.
#include <gtest/gtest.h>

#include "Setupfixture.h"
#include "setup/core/Setuppathutil.h"
#include "setup/core/Setupversionutil.h"

using namespace setup;

// Each case copies a test program into a fresh temporary folder as "Backup Brelt.exe" and compares
// its version with SETUP_VERSION_NUMBER; a number packs major*10000 + minor*100 + release, so
// 1.0.15 is 10015 and 1.1.0 is 10100.
TEST(SetupVersion, InstalledVersionAgainstTheBuiltInNumber) {
  const struct {
    const wchar_t* Program;
    int Result;
    int Number;
  } cases[] = {{BB_VERSION_1_0_16, INSTALLED_SAME, 10016},
               {BB_VERSION_1_0_15, INSTALLED_OLDER, 10015},
               {BB_VERSION_1_1_0, INSTALLED_NEWER, 10100},
               {BB_VERSION_NONE, INSTALLED_SAME, 0}};
  for (const auto& c : cases) {
    TempFolder folder;
    std::wstring program = LinuxPathInWine(c.Program);
    ASSERT_TRUE(CopyFileW(program.c_str(), folder.Sub(L"Backup Brelt.exe").c_str(), FALSE)) << c.Program;
    // Starting at -1 proves the call wrote the number, including the 0 expected for the last case.
    int number = -1;
    EXPECT_EQ(GetInstalledVersion(folder.Path(), SETUP_VERSION_NUMBER, &number), c.Result) << c.Program;
    EXPECT_EQ(number, c.Number) << c.Program;
    // A folder path ending in a backslash, with a null number pointer, must give the same result.
    EXPECT_EQ(GetInstalledVersion(folder.Path() + L"\\", SETUP_VERSION_NUMBER, nullptr), c.Result);
  }
}

// With no program in the folder the result is INSTALLED_NONE, and the preset 77 must stay
// untouched.
TEST(SetupVersion, NothingInstalledLeavesTheNumberAlone) {
  TempFolder folder;
  int number = 77;
  EXPECT_EQ(GetInstalledVersion(folder.Path(), SETUP_VERSION_NUMBER, &number), INSTALLED_NONE);
  EXPECT_EQ(number, 77);
}

TEST(SetupVersion, NumberTexts) {
  EXPECT_EQ(FormatVersionText(10016), L"1.00.16");
  // Minor and release always take two digits: 123456 gives 12, 34, 56.
  EXPECT_EQ(FormatVersionText(123456), L"12.34.56");
  int major = 0, minor = 0, release = 0;
  SplitVersionNumber(10016, &major, &minor, &release);
  EXPECT_EQ(major, 1);
  EXPECT_EQ(minor, 0);
  EXPECT_EQ(release, 16);
  SplitVersionNumber(20317, &major, &minor, &release);
  EXPECT_EQ(major, 2);
  EXPECT_EQ(minor, 3);
  EXPECT_EQ(release, 17);
  // The question writes minor and release without padding, so 10015 reads 1.0.15, unlike
  // FormatVersionText's 1.00.16.
  EXPECT_EQ(FormatVersionQuestion(L"%s version %s is already installed. Do you want to replace it with version %s ?",
                                  L"Backup Brelt", 10015, 10016),
            L"Backup Brelt version 1.0.15 is already installed. Do you want to replace it with version 1.0.16 ?");
}
