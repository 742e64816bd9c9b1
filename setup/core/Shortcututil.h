// The installer's shell links (common desktop, common Startup folder, the
// start-menu folder) and their removal by the uninstaller. COM is initialised
// on the calling thread.
#pragma once

#include <string>

#include "foundation/Startuplinkutil.h"

namespace setup {

// <folder>\<linkFileName> pointing at target, working folder the target's
// folder; an existing link is replaced.
using ::CreateShellLink;

// "Backup Brelt.lnk" to the installed program (the install folder is created).
void CreateDesktopShortcut();
void CreateStartupShortcut();
// The start-menu folder with "Backup Brelt.lnk" and "Uninstall.lnk".
void CreateStartMenuShortcuts();

void DeleteDesktopShortcut();
void DeleteStartupShortcut();
void DeleteStartMenuFolder();
// Tells the shell that a folder's contents changed (SHChangeNotify, looked up
// by name; nothing when the shell lacks it).
void NotifyFolderUpdated(const std::wstring& path);

}  // namespace setup
