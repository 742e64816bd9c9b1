// The system's own text for a Windows error number, for message boxes that
// have no language text of their own for it.
#pragma once

#include <windows.h>

#include <string>

// The text without its trailing line break and blanks; "Error " and the number when the
// system has no text for it.
std::wstring GetSystemErrorText(DWORD error);

// The system's text for an error with its inserts ("%1", "%2!s!", ...) filled
// with the given text, "%%" as "%"; never a raw insert.
std::wstring GetSystemErrorTextWith(DWORD error, const std::wstring& insert);

// What a person reads when a file could not be opened: the file's name on the
// first line, the system's reason (inserts filled with the name) on the
// second, the folder that holds the file on the third. A path has no blanks
// to break it at: the short lines come first, so a narrow box that cuts the
// folder still names the file and the reason.
std::wstring FormatOpenFailureText(const std::wstring& path, DWORD error);
