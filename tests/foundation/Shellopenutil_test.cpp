/*
 * Checks that ShellOpenPath returns ERROR_FILE_NOT_FOUND for a missing file and
 * ERROR_PATH_NOT_FOUND for a missing folder, with and without a working folder.
 */
#include "foundation/Shellopenutil.h"

#include <gtest/gtest.h>

#include "tests/support/Tempfolder.h"

TEST(ShellOpenPath, WhatIsMissingIsReported) {
  TempFolder folder;
  struct CASE {
    std::wstring Path;
    DWORD Error;
  };
  const CASE cases[] = {
      {folder.Sub(L"help.html"), ERROR_FILE_NOT_FOUND},
      {folder.Sub(L"Help\\ENG\\help.html"), ERROR_PATH_NOT_FOUND},
  };
  for (const CASE& c : cases) {
    EXPECT_EQ(ShellOpenPath(nullptr, c.Path, folder.Path(), SW_SHOWNORMAL), c.Error);
    // An empty working folder gives the same error as the temp folder.
    EXPECT_EQ(ShellOpenPath(nullptr, c.Path, std::wstring(), SW_SHOWNORMAL), c.Error);
  }
}
