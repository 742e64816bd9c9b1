/*
 * Builds the setup programs' folder and file paths by appending fixed names to shell and Windows
 * folders. Join yields an empty path when its base is empty, so a failed lookup passes along as an
 * empty string and JoinFolder then creates nothing. The create flag goes to the base folder first,
 * so the parent exists before the child is made. GetSystemFolder and GetWindowsDirectoryFolder
 * take a GetSpecialFolderOverride result first, when it supplies one.
 */
#include "setup/core/Setuppathutil.h"

#include <windows.h>
#include <shlobj.h>

namespace setup {

const wchar_t kProductTitle[] = L"Backup Brelt";
const wchar_t kAppWindowTitle[] = L"Backup Brelt ";
const wchar_t kProgramFileName[] = L"Backup Brelt.exe";
const wchar_t kUninstallerFileName[] = L"Uninstall.exe";
const wchar_t kDriverServiceName[] = L"VEXOURPX";
const wchar_t kLinkFileName[] = L"Backup Brelt.lnk";

namespace {

// Example: folder C:\Data with name Temp gives C:\Data\Temp, and a folder that already ends in a
// backslash gets no second one.
std::wstring Join(const std::wstring& folder, const wchar_t* name) {
  return folder.empty() ? std::wstring() : AddTrailingBackslash(folder) + name;
}

std::wstring JoinFolder(const std::wstring& folder, const wchar_t* name, bool create) {
  std::wstring path = Join(folder, name);
  if (create && !path.empty()) CreateFolderIfAbsent(path);
  return path;
}

}  // namespace

std::wstring GetTempFolder(bool create) { return JoinFolder(GetDataFolder(create), L"Temp", create); }
std::wstring GetSetupTempFolder(bool create) { return JoinFolder(GetDataFolder(create), L"SetupTemp", create); }

std::wstring GetCommonProgramsFolder() { return GetSpecialFolderPath(CSIDL_COMMON_PROGRAMS); }
std::wstring GetStartMenuFolder(bool create) { return JoinFolder(GetCommonProgramsFolder(), kProductTitle, create); }
std::wstring GetCommonDesktopFolder() { return GetSpecialFolderPath(CSIDL_COMMON_DESKTOPDIRECTORY); }
std::wstring GetCommonStartupFolder() { return GetSpecialFolderPath(CSIDL_COMMON_STARTUP); }

std::wstring GetSystemFolder() {
  std::wstring path;
  if (GetSpecialFolderOverride(CSIDL_SYSTEM, path)) return path;
  PIDLIST_ABSOLUTE pidl = nullptr;
  // A failed call or a null item list gives an empty path; the list is freed only on the path
  // where it was obtained.
  if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_SYSTEM, &pidl)) || !pidl) return std::wstring();
  wchar_t buffer[MAX_PATH + 1] = {};
  if (SHGetPathFromIDListW(pidl, buffer)) path = buffer;
  CoTaskMemFree(pidl);
  return path;
}

std::wstring GetWindowsDirectoryFolder() {
  std::wstring path;
  if (GetSpecialFolderOverride(CSIDL_WINDOWS, path)) return path;
  wchar_t buffer[MAX_PATH] = {};
  UINT length = GetWindowsDirectoryW(buffer, MAX_PATH);
  // A length of zero means failure, and MAX_PATH or more means the buffer was too small; both give
  // an empty path.
  return length && length < MAX_PATH ? std::wstring(buffer, length) : std::wstring();
}

std::wstring GetDriversFolder(bool wow) {
  return Join(GetWindowsDirectoryFolder(), wow ? L"SysWOW64\\drivers" : L"System32\\drivers");
}

std::wstring GetDriverFilePath(bool wow) { return Join(GetDriversFolder(wow), L"VEXOURPX.SYS"); }

}  // namespace setup
