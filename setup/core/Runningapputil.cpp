#include "setup/core/Runningapputil.h"

#include <windows.h>

#include "classlib/Vcl.h"

namespace setup {

namespace {

const int LOOKS_PER_PASS = 100;
const DWORD LOOK_INTERVAL_MS = 100;
const int PASSES = 24;

HWND FindApplicationWindow() { return FindWindowA("TApplication", "Backup Brelt "); }

}  // namespace

void CloseRunningApplication() {
  HWND window = FindApplicationWindow();
  if (!window) return;
  SendMessageA(window, WM_CLOSE, 0, 0);
  for (int i = 0; i < LOOKS_PER_PASS; ++i) {
    if (!FindApplicationWindow()) return;
    if (Application) Application->ProcessMessages();
    Sleep(LOOK_INTERVAL_MS);
  }
}

void CloseRunningApplicationRepeatedly() {
  for (int i = 0; i < PASSES; ++i) CloseRunningApplication();
}

}  // namespace setup
