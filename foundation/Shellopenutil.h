// Opening a file or page with the program the shell associates with it.
#pragma once

#include <windows.h>

#include <string>

// Opens path with the shell's "open" verb, with folder (may be empty) as the
// working folder. 0, or the Windows error of the shell's refusal (no such
// file, no program for its type, ...). The shell shows no box of its own:
// the caller says what went wrong.
DWORD ShellOpenPath(HWND owner, const std::wstring& path, const std::wstring& folder, int show);

// Test hook: the call that ShellOpenPath makes instead of the shell's (null:
// the shell again), so that tests never start another program.
typedef DWORD (*SHELL_OPEN_FUNCTION)(HWND owner, const std::wstring& path, const std::wstring& folder, int show);
void SetShellOpenFunctionForTests(SHELL_OPEN_FUNCTION function);
