#include "setup/core/Setuppathutil.h"

#include <windows.h>
#include <shlobj.h>

#include "setup/core/Setupplatformutil.h"

namespace setup {

const wchar_t kProductTitle[] = L"Backup Brelt";
const wchar_t kAppWindowTitle[] = L"Backup Brelt ";
const wchar_t kProgramFileName[] = L"Backup Brelt.exe";
const wchar_t kUninstallerFileName[] = L"Uninstall.exe";
const wchar_t kDriverServiceName[] = L"VEXOURPX";
const wchar_t kLinkFileName[] = L"Backup Brelt.lnk";

namespace {

std::wstring Join(const std::wstring& folder, const wchar_t* name) {
  return folder.empty() ? std::wstring() : IncludeTrailingBackslash(folder) + name;
}

std::wstring JoinFolder(const std::wstring& folder, const wchar_t* name, bool create) {
  std::wstring path = Join(folder, name);
  if (create && !path.empty()) CreateFolderIfAbsent(path);
  return path;
}

}  // namespace

std::wstring IncludeTrailingBackslash(const std::wstring& path) {
  if (!path.empty() && path.back() == L'\\') return path;
  return path + L'\\';
}

std::wstring GetParentFolder(const std::wstring& path) {
  std::wstring p = path;
  if (!p.empty() && p.back() == L'\\') p.pop_back();
  size_t at = p.rfind(L'\\');
  return at == std::wstring::npos ? std::wstring() : p.substr(0, at);
}

std::wstring GetAppDataFolder() { return GetSpecialFolderPath(CSIDL_APPDATA); }
std::wstring GetTempFolder(bool create) { return JoinFolder(GetDataFolder(create), L"Temp", create); }
std::wstring GetSetupTempFolder(bool create) { return JoinFolder(GetDataFolder(create), L"SetupTemp", create); }

std::wstring GetProgramFilesFolder() {
  return GetSpecialFolderPath(IsWow64() ? CSIDL_PROGRAM_FILESX86 : CSIDL_PROGRAM_FILES);
}

std::wstring GetInstallFolder(bool create) { return JoinFolder(GetProgramFilesFolder(), kProductTitle, create); }
std::wstring GetCommonProgramsFolder() { return GetSpecialFolderPath(CSIDL_COMMON_PROGRAMS); }
std::wstring GetStartMenuFolder(bool create) { return JoinFolder(GetCommonProgramsFolder(), kProductTitle, create); }
std::wstring GetCommonDesktopFolder() { return GetSpecialFolderPath(CSIDL_COMMON_DESKTOPDIRECTORY); }
std::wstring GetCommonStartupFolder() { return GetSpecialFolderPath(CSIDL_COMMON_STARTUP); }
std::wstring GetDesktopFolder() { return GetSpecialFolderPath(CSIDL_DESKTOPDIRECTORY); }

std::wstring GetSystemFolder() {
  std::wstring path;
  if (GetSpecialFolderOverride(CSIDL_SYSTEM, path)) return path;
  PIDLIST_ABSOLUTE pidl = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_SYSTEM, &pidl)) || !pidl) return std::wstring();
  wchar_t buffer[MAX_PATH + 1] = {};
  if (SHGetPathFromIDListW(pidl, buffer)) path = buffer;
  CoTaskMemFree(pidl);
  return path;
}

std::wstring GetWindowsFolder() {
  std::wstring path;
  if (GetSpecialFolderOverride(CSIDL_WINDOWS, path)) return path;
  wchar_t buffer[MAX_PATH] = {};
  UINT length = GetWindowsDirectoryW(buffer, MAX_PATH);
  return length && length < MAX_PATH ? std::wstring(buffer, length) : std::wstring();
}

std::wstring GetDriversFolder(bool wow) {
  return Join(GetWindowsFolder(), wow ? L"SysWOW64\\drivers" : L"System32\\drivers");
}

std::wstring GetDriverFilePath(bool wow) { return Join(GetDriversFolder(wow), L"VEXOURPX.SYS"); }

}  // namespace setup
