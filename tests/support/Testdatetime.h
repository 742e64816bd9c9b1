// Calendar times and their date-time numbers (days since 1899-12-30), for
// tests that fix the engine's clock.
#pragma once
#include <windows.h>

#include "engine/Enginehost.h"

inline SYSTEMTIME SystemTimeOf(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
  SYSTEMTIME st = {};
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(mo);
  st.wDay = static_cast<WORD>(d);
  st.wHour = static_cast<WORD>(h);
  st.wMinute = static_cast<WORD>(mi);
  st.wSecond = static_cast<WORD>(s);
  st.wMilliseconds = static_cast<WORD>(ms);
  return st;
}

inline double At(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
  return SystemTimeToDateTime(SystemTimeOf(y, mo, d, h, mi, s, ms));
}
