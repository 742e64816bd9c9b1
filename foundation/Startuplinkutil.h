// The run-at-logon link "Backup Brelt.lnk" in the current user's Startup folder, pointing
// at the installed program file. COM must be initialised on the calling thread.
#pragma once

#include <windows.h>

#include <string>

// Writes linkFolder\linkName pointing at target, with the target's folder as working
// folder; an existing link is replaced. The result is an HRESULT (S_OK on success).
HRESULT CreateShellLink(const std::wstring& target, const std::wstring& linkName, const std::wstring& linkFolder);
const wchar_t* GetStartupShortcutName();  // "Backup Brelt.lnk"
std::wstring GetUserStartupShortcutPath();
// Creates the install folder when missing, then the link. S_OK or the failing HRESULT.
HRESULT CreateUserStartupShortcut();
// A missing link is no failure: true unless an existing link could not be deleted.
bool DeleteUserStartupShortcut();
bool UserStartupShortcutExists();  // only tests the presence of the file
