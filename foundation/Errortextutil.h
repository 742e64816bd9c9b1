// The system's own text for a Windows error number, for message boxes that
// have no language text of their own for it.
#pragma once

#include <windows.h>

#include <string>

// The text without its trailing line break and blanks; "Error " and the number when the
// system has no text for it.
std::wstring GetSystemErrorText(DWORD error);
