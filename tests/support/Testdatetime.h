// Date-time numbers (days since 1899-12-30) of a calendar time, for tests
// that fix the engine's clock.
#pragma once
#include <windows.h>

#include "engine/Enginehost.h"

inline double At(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
  SYSTEMTIME st = {};
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(mo);
  st.wDay = static_cast<WORD>(d);
  st.wHour = static_cast<WORD>(h);
  st.wMinute = static_cast<WORD>(mi);
  st.wSecond = static_cast<WORD>(s);
  st.wMilliseconds = static_cast<WORD>(ms);
  return SystemTimeToDateTime(st);
}
