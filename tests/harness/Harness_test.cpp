// Checks that the test programs really run as Windows programs under the
// harness: the things every other test relies on.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/support/Windowwait.h"

TEST(Harness, RunsAsWindowsProgramWithWritableTempFolder) {
  wchar_t temp[MAX_PATH];
  DWORD n = GetTempPathW(MAX_PATH, temp);
  ASSERT_GT(n, 0u);
  std::wstring path = std::wstring(temp) + L"bb_harness_probe.txt";
  // CREATE_ALWAYS replaces a probe left behind by an earlier run, so a leftover file cannot fail
  // the test.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(h, "abc", 3, &written, nullptr));
  EXPECT_EQ(written, 3u);
  CloseHandle(h);
  EXPECT_TRUE(DeleteFileW(path.c_str()));
}

TEST(Harness, CanCreateAWindowOnTheDisplay) {
  std::string why;
  // why is handed to WaitForWindow and printed with the failure message when no window comes back.
  HWND w = WaitForWindow(
      [] {
        return CreateWindowExW(0, L"STATIC", L"probe", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
      },
      &why);
  ASSERT_NE(w, nullptr) << why << " (without a display: run the tests under xvfb-run)";
  EXPECT_TRUE(DestroyWindow(w));
}
