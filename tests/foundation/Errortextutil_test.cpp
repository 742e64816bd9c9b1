#include "foundation/Errortextutil.h"

#include <gtest/gtest.h>

TEST(Errortextutil, SystemTextWithoutItsLineBreak) {
  for (DWORD error : {static_cast<DWORD>(ERROR_FILE_NOT_FOUND), static_cast<DWORD>(ERROR_ACCESS_DENIED),
                      static_cast<DWORD>(ERROR_DISK_FULL)}) {
    const std::wstring text = GetSystemErrorText(error);
    ASSERT_FALSE(text.empty()) << error;
    EXPECT_NE(text, L"Error " + std::to_wstring(error)) << "the system knows this one";
    EXPECT_EQ(text.find_last_of(L"\r\n"), std::wstring::npos) << error;
    EXPECT_NE(text.back(), L' ') << error;
  }
}

TEST(Errortextutil, NumberWhenTheSystemHasNoText) { EXPECT_EQ(GetSystemErrorText(0x2FFFFFF0), L"Error 805306352"); }
