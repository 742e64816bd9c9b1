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

// The same rules as the application's own path helpers.
using ::CreateFolderIfAbsent;  // one level, only for paths that begin with "X:"
using ::GetDataFolder;         // <AppData>\Backup_Brelt, never hidden
using ::GetIniFolder;          // <data folder>\Ini
using ::GetLangSetIniPath;     // <data folder>\Ini\LangSet.ini (the folders are made on create)
using ::PathExists;            // file or folder

// "\" appended unless the text already ends with one (empty text: "\").
std::wstring IncludeTrailingBackslash(const std::wstring& path);
// The text before the last "\" once a trailing one is removed ("C:\Folder\"
// gives "C:"); empty text when there is none.
std::wstring GetParentFolder(const std::wstring& path);

std::wstring GetAppDataFolder();
std::wstring GetTempFolder(bool create);       // <data folder>\Temp
std::wstring GetSetupTempFolder(bool create);  // <data folder>\SetupTemp
std::wstring GetProgramFilesFolder();          // the 32-bit one under WOW64
std::wstring GetInstallFolder(bool create);    // <program files>\Backup Brelt
std::wstring GetCommonProgramsFolder();
std::wstring GetStartMenuFolder(bool create);  // <common programs>\Backup Brelt
std::wstring GetCommonDesktopFolder();
std::wstring GetCommonStartupFolder();
std::wstring GetDesktopFolder();  // the current user's
std::wstring GetSystemFolder();
std::wstring GetWindowsFolder();
std::wstring GetDriversFolder(bool wow);   // <Windows>\System32\drivers or <Windows>\SysWOW64\drivers
std::wstring GetDriverFilePath(bool wow);  // <drivers folder>\VEXOURPX.SYS

}  // namespace setup
