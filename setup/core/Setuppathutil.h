// Every folder and file name the setup programs use. Folder builders return
// their path without a trailing backslash; a builder's create flag makes the
// folder (and, through the chain, its parents inside the data folder).
#pragma once

#include <string>

#include "foundation/Winfolderutil.h"

namespace setup {

extern const wchar_t kProductTitle[];         // "Backup Brelt": install folder, start-menu folder, entry, links
extern const wchar_t kAppWindowTitle[];       // "Backup Brelt ": finds a running application
extern const wchar_t kProgramFileName[];      // "Backup Brelt.exe"
extern const wchar_t kUninstallerFileName[];  // "Uninstall.exe"
extern const wchar_t kDriverServiceName[];    // "VEXOURPX"
extern const wchar_t kLinkFileName[];         // "Backup Brelt.lnk"
const int SETUP_VERSION_NUMBER = 10016;

// The application's own path helpers: the installer must put the program
// where the application looks for itself.
using ::AddTrailingBackslash;   // "\" appended unless the text ends with one (empty text: "\")
using ::CreateFolderIfAbsent;   // one level, only for paths that begin with "X:"
using ::GetAppDataFolder;       // roaming
using ::GetDataFolder;          // <AppData>\Backup_Brelt, never hidden
using ::GetDesktopFolder;       // the current user's
using ::GetIniFolder;           // <data folder>\Ini
using ::GetInstallFolder;       // <program files>\Backup Brelt (one level made on create)
using ::GetLangSetIniPath;      // <data folder>\Ini\LangSet.ini (the folders are made on create)
using ::GetProgramFilesFolder;  // the 32-bit one on a 64-bit Windows, whatever this build's width
using ::PathExists;             // file or folder

std::wstring GetTempFolder(bool create);       // <data folder>\Temp
std::wstring GetSetupTempFolder(bool create);  // <data folder>\SetupTemp
std::wstring GetCommonProgramsFolder();
std::wstring GetStartMenuFolder(bool create);  // <common programs>\Backup Brelt
std::wstring GetCommonDesktopFolder();
std::wstring GetCommonStartupFolder();
std::wstring GetSystemFolder();
// GetWindowsDirectoryW, not the shell: the older shells of Windows 95 and NT 4
// do not know CSIDL_WINDOWS, and no platform detection runs for it.
std::wstring GetWindowsDirectoryFolder();
std::wstring GetDriversFolder(bool wow);   // <Windows>\System32\drivers or <Windows>\SysWOW64\drivers
std::wstring GetDriverFilePath(bool wow);  // <drivers folder>\VEXOURPX.SYS

}  // namespace setup
