#include "setup/core/Runningapputil.h"

#include <windows.h>

#include "classlib/Vcl.h"
#include "foundation/Handleowner.h"

namespace setup {

namespace {

const int LOOKS_PER_PASS = 100;
const DWORD LOOK_INTERVAL_MS = 100;
const int PASSES = 24;

HWND FindApplicationWindow() { return FindWindowA("TApplication", "Backup Brelt "); }

// The process of the window, to wait for; none for our own process.
HANDLE OpenWindowProcess(HWND window) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (!pid || pid == GetCurrentProcessId()) return nullptr;
  return OpenProcess(SYNCHRONIZE, FALSE, pid);
}

bool StillRunning(const clKernelHandle& process) {
  return process.Valid() && WaitForSingleObject(process.Get(), 0) == WAIT_TIMEOUT;
}

}  // namespace

void CloseRunningApplication() {
  HWND window = FindApplicationWindow();
  if (!window) return;
  // The program file can be replaced or deleted only once the process has
  // ended, a little after its window has gone: the looks wait for both.
  clKernelHandle process(OpenWindowProcess(window));
  SendMessageA(window, WM_CLOSE, 0, 0);
  for (int i = 0; i < LOOKS_PER_PASS; ++i) {
    if (!FindApplicationWindow() && !StillRunning(process)) return;
    if (Application) Application->ProcessMessages();
    Sleep(LOOK_INTERVAL_MS);
  }
}

void CloseRunningApplicationRepeatedly() {
  for (int i = 0; i < PASSES; ++i) CloseRunningApplication();
}

}  // namespace setup
