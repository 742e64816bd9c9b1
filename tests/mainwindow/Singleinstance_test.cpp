// The program as the user and the setup programs meet it: a first start owns
// the application window of class "TApplication" titled "Backup Brelt "; a
// second start, a separate process, finds it, raises it and ends with 0; a
// WM_CLOSE to that window (as the installer sends) ends the first.
#include <gtest/gtest.h>

#include <string>

#include "tests/mainwindow/Mainwinfixture.h"
#include "tests/support/Bitmapprobe.h"
#include "tests/support/Formtestutil.h"

namespace {

const wchar_t kClass[] = L"TApplication";
const wchar_t kTitle[] = L"Backup Brelt ";

struct PROCESS {
  PROCESS_INFORMATION Info = {};
  bool Started = false;
  ~PROCESS() {
    if (!Started) return;
    if (WaitForSingleObject(Info.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(Info.hProcess, 99);
    CloseHandle(Info.hThread);
    CloseHandle(Info.hProcess);
  }
};

bool Start(PROCESS& p) {
  std::wstring exe = WinePathOf(BB_APP_EXE);
  std::wstring commandLine = L"\"" + exe + L"\"";
  STARTUPINFOW si = {};
  si.cb = sizeof(si);
  p.Started =
      CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &p.Info) != FALSE;
  return p.Started;
}

HWND WaitForAppWindow(DWORD timeoutMs) {
  DWORD start = GetTickCount();
  for (;;) {
    HWND w = FindWindowW(kClass, kTitle);
    if (w || GetTickCount() - start > timeoutMs) return w;
    Sleep(50);
  }
}

int CountAppWindows() {
  int count = 0;
  EnumWindows(
      [](HWND w, LPARAM lp) -> BOOL {
        wchar_t cls[64] = {}, title[64] = {};
        GetClassNameW(w, cls, 64);
        GetWindowTextW(w, title, 64);
        if (std::wstring(cls) == kClass && std::wstring(title) == kTitle) ++*reinterpret_cast<int*>(lp);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&count));
  return count;
}

// The visible 900 x 700 top-level window of a process: the main window.
HWND FindMainWindowOf(DWORD processId, DWORD timeoutMs) {
  HWND found = nullptr;
  DWORD start = GetTickCount();
  while (!(found = FindShownWindowOf(processId, 900, 700)) && GetTickCount() - start < timeoutMs) Sleep(50);
  return found;
}

TEST(SingleInstance, SecondStartRaisesTheFirstAndEndsThenWmCloseEndsTheFirst) {
  ASSERT_EQ(FindWindowW(kClass, kTitle), nullptr) << "another instance is running";
  PROCESS first;
  ASSERT_TRUE(Start(first)) << GetLastError();
  HWND app = WaitForAppWindow(30000);
  ASSERT_NE(app, nullptr);
  DWORD owner = 0;
  GetWindowThreadProcessId(app, &owner);
  EXPECT_EQ(owner, first.Info.dwProcessId);

  // What a person sees of the first start: the frame and the no-device panel.
  HWND mainWindow = FindMainWindowOf(first.Info.dwProcessId, 30000);
  ASSERT_NE(mainWindow, nullptr);
  Sleep(500);
  BitmapProbe shot(900, 700);
  ASSERT_TRUE(shot.CaptureScreen(mainWindow));
  EXPECT_TRUE(shot.SaveBmp(WinePathOf(BB_SCREENSHOT_DIR) + L"\\program.bmp"));
  // For a person to look at: other tests' windows may cover it when tests
  // run side by side, so its pixels are not checked here.

  PROCESS second;
  ASSERT_TRUE(Start(second));
  ASSERT_EQ(WaitForSingleObject(second.Info.hProcess, 30000), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeProcess(second.Info.hProcess, &code);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(WaitForSingleObject(first.Info.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(CountAppWindows(), 1);

  // The installer's way of closing the program.
  PostMessageW(app, WM_CLOSE, 0, 0);
  ASSERT_EQ(WaitForSingleObject(first.Info.hProcess, 30000), WAIT_OBJECT_0);
  GetExitCodeProcess(first.Info.hProcess, &code);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(FindWindowW(kClass, kTitle), nullptr);
}

}  // namespace
