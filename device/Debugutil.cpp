/*
 * Formats printf-style text into a string sized by a first measuring pass, then shows it in a
 * message box or sends it to the debugger output.
 */
#include "device/Debugutil.h"

#include <windows.h>
#include <cstdarg>
#include <cstdio>
#include <string>

std::string FormatDebugText(const char* format, va_list args) {
  if (!format) return std::string();
  va_list copy;
  // The measuring vsnprintf uses up its va_list, so it works on a copy and args stays valid for
  // the real pass.
  va_copy(copy, args);
  int n = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return std::string();
  // The extra byte holds the terminator that vsnprintf writes, and the resize then drops it.
  std::string text(static_cast<size_t>(n) + 1, '\0');
  vsnprintf(&text[0], text.size(), format, args);
  text.resize(static_cast<size_t>(n));
  return text;
}

void DebugMessageBox(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatDebugText(format, args);
  va_end(args);
  MessageBoxA(nullptr, text.c_str(), "Debug", MB_SETFOREGROUND | MB_ICONINFORMATION);
}

void DebugOutput(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatDebugText(format, args);
  va_end(args);
  OutputDebugStringA(text.c_str());
}
