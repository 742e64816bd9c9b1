// Helpers of the tests that drive windows of our class library: run the
// message loop for a while, name controls in failure messages, check bounds.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "classlib/Vcl.h"

// Runs the application's message loop for about ms milliseconds, so timers
// fire and windows paint.
inline void Pump(int ms) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < static_cast<DWORD>(ms)) {
    Application->ProcessMessages();
    Sleep(10);
  }
}

// Runs the message loop until done() holds or ms milliseconds have passed.
inline void PumpUntil(DWORD ms, const std::function<bool()>& done) {
  const DWORD start = GetTickCount();
  while (!done() && GetTickCount() - start < ms) {
    Application->ProcessMessages();
    Sleep(10);
  }
}

// ASCII text of a wide string (anything else becomes '?'), for comparing
// with file bytes and naming controls in failure messages.
inline std::string Narrow(const std::wstring& w) {
  std::string s;
  for (wchar_t c : w) s += c < 128 ? static_cast<char>(c) : '?';
  return s;
}

// The shown top-level window of a process with the given outer size, or null
// (another program's window found from outside).
inline HWND FindShownWindowOf(DWORD processId, int width, int height) {
  struct SEARCH {
    DWORD ProcessId;
    int Width, Height;
    HWND Found;
  } search{processId, width, height, nullptr};
  EnumWindows(
      [](HWND w, LPARAM lp) -> BOOL {
        auto* s = reinterpret_cast<SEARCH*>(lp);
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        RECT r;
        if (pid == s->ProcessId && IsWindowVisible(w) && GetWindowRect(w, &r) && r.right - r.left == s->Width &&
            r.bottom - r.top == s->Height) {
          s->Found = w;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.Found;
}

inline void ExpectBounds(const TControl* c, int left, int top, int width, int height) {
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Left(), left) << Narrow(c->Name());
  EXPECT_EQ(c->Top(), top) << Narrow(c->Name());
  EXPECT_EQ(c->Width(), width) << Narrow(c->Name());
  EXPECT_EQ(c->Height(), height) << Narrow(c->Name());
}
