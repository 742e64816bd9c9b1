// Windows that a test needs before it can go on. A process's first window
// needs Wine's desktop process; on a loaded machine the first start of that
// process can outlast the wait of user32, and the window is then not created
// although a later try succeeds. A test that needs a window tries again
// within a bound and, when the window still does not come, says why.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

// Generous: the desktop process of a machine at load 50 can take seconds.
const DWORD kWindowWaitMs = 60000;

// Calls create until it gives a window or the bound has passed; the window,
// or null with why filled in (the last error and the time waited).
inline HWND WaitForWindow(const std::function<HWND()>& create, std::string* why, DWORD boundMs = kWindowWaitMs) {
  const ULONGLONG start = GetTickCount64();
  DWORD error = 0;
  int tries = 0;
  for (;;) {
    ++tries;
    SetLastError(0);
    HWND window = create();
    if (window) return window;
    error = GetLastError();
    if (GetTickCount64() - start >= boundMs) break;
    // Not a synchronisation: a pause before the next try of the system.
    Sleep(100);
  }
  if (why) {
    *why = "no window after " + std::to_string(tries) + " tries in " + std::to_string(boundMs / 1000) +
           " s (last error " + std::to_string(error) + "): Wine's desktop process did not come up";
  }
  return nullptr;
}
