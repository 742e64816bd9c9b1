#include "setup/core/Uninstallroutine.h"

#include <sddl.h>

#include "foundation/Strutil.h"
#include "foundation/Winfolderutil.h"
#include "setup/core/Driverserviceutil.h"
#include "setup/core/Payloadutil.h"
#include "setup/core/Runningapputil.h"
#include "setup/core/Setuppathutil.h"
#include "setup/core/Setupplatformutil.h"
#include "setup/core/Setupregutil.h"
#include "setup/core/Shortcututil.h"

namespace setup {

const wchar_t kAdminOnlyFolderSecurity[] = L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";

namespace {

bool IsFullDrivePath(const std::wstring& path) {
  return path.size() > 3 && iswalpha(path[0]) && path[1] == L':' && path[2] == L'\\';
}

bool EndsWithNoCase(const std::wstring& text, const std::wstring& tail) {
  return text.size() >= tail.size() && EqualPathNoCase(text.substr(text.size() - tail.size()), tail);
}

// A folder the batch may remove: a full drive path ending in its own name.
bool IsProductFolder(const std::wstring& folder, const wchar_t* name) {
  return IsFullDrivePath(folder) && folder.back() != L'\\' && EndsWithNoCase(folder, std::wstring(L"\\") + name);
}

bool AreProductFolders(const std::wstring& installFolder, const std::wstring& dataFolder) {
  return IsProductFolder(installFolder, kProductTitle) && IsProductFolder(dataFolder, L"Backup_Brelt");
}

// "%" is the batch file's own sign: written doubled it stays a character.
std::wstring EscapePercent(const std::wstring& text) {
  std::wstring out;
  for (wchar_t c : text) {
    out += c;
    if (c == L'%') out += L'%';
  }
  return out;
}

bool WithWow64RedirectionOff(const std::function<bool()>& action) {
  HMODULE kernel = GetModuleHandleW(L"Kernel32.dll");
  using DisableFn = BOOL(WINAPI*)(PVOID*);
  using RevertFn = BOOL(WINAPI*)(PVOID);
  auto disable = kernel ? reinterpret_cast<DisableFn>(
                              reinterpret_cast<void*>(GetProcAddress(kernel, "Wow64DisableWow64FsRedirection")))
                        : nullptr;
  auto revert =
      kernel
          ? reinterpret_cast<RevertFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "Wow64RevertWow64FsRedirection")))
          : nullptr;
  PVOID old = nullptr;
  bool off = disable && revert && disable(&old);
  bool done = action();
  if (off) revert(old);
  return done;
}

}  // namespace

UNINSTALL_REMOVERS GetSystemUninstallRemovers() {
  UNINSTALL_REMOVERS r;
  r.CloseRunningApplication = CloseRunningApplicationRepeatedly;
  r.DeleteProgramFile = [] {
    return DeleteFileIfPresent(AddTrailingBackslash(setup::GetInstallFolder(false)) + kProgramFileName);
  };
  r.DeleteFolderTree = [](const std::wstring& path) { setup::DeleteFolderTree(path); };
  r.GetInstallFolder = [] { return setup::GetInstallFolder(false); };
  r.GetIniFolder = [] { return ::GetIniFolder(false); };
  r.DeleteUninstallEntry = DeleteUninstallEntry;
  r.DeleteDriverUsage = DeleteDriverUsage;
  r.HasDriverUsers = HasDriverUsers;
  r.RemoveDriver = RemoveDriverAndFile;
  r.DeleteDriverKeys = DeleteDriverKeys;
  r.HasMakerSubkeys = HasMakerSubkeys;
  r.DeleteMakerKey = DeleteMakerKey;
  r.DeleteDesktopShortcut = DeleteDesktopShortcut;
  r.DeleteStartupShortcut = DeleteStartupShortcut;
  r.DeleteStartMenuFolder = DeleteStartMenuFolder;
  return r;
}

bool DeleteFileIfPresent(const std::wstring& path) {
  if (DeleteFileW(path.c_str())) return true;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool RunUninstallSteps(const UNINSTALL_REMOVERS& r, const std::function<void(int)>& progress) {
  r.CloseRunningApplication();
  if (!r.DeleteProgramFile()) return false;
  progress(10);
  progress(20);
  progress(30);
  r.DeleteFolderTree(r.GetInstallFolder());  // the running uninstaller and its folder stay
  progress(40);
  r.DeleteFolderTree(r.GetIniFolder());
  progress(50);
  r.DeleteUninstallEntry();
  progress(60);
  r.DeleteDriverUsage();
  if (!r.HasDriverUsers()) {
    r.RemoveDriver();
    r.DeleteDriverKeys();
  }
  if (!r.HasMakerSubkeys()) r.DeleteMakerKey();
  progress(70);
  r.DeleteDesktopShortcut();
  progress(80);
  r.DeleteStartupShortcut();
  progress(90);
  r.DeleteStartMenuFolder();
  progress(100);
  return true;
}

std::wstring DriverFileOfImagePath(const std::wstring& imagePath) {
  std::wstring path = imagePath;
  const std::wstring systemRoot = L"\\SystemRoot\\";
  if (path.compare(0, 4, L"\\??\\") == 0) path = path.substr(4);
  if (path.size() >= systemRoot.size() && EqualPathNoCase(path.substr(0, systemRoot.size()), systemRoot)) {
    path = AddTrailingBackslash(GetWindowsDirectoryFolder()) + path.substr(systemRoot.size());
  } else if (!IsFullDrivePath(path) && !path.empty() && path[0] != L'\\') {
    path = AddTrailingBackslash(GetWindowsDirectoryFolder()) + path;  // relative to the Windows folder
  }
  if (!IsFullDrivePath(path) || !EndsWithNoCase(path, L"\\VEXOURPX.SYS")) return std::wstring();
  return path;
}

bool DeleteDriverFile(const std::wstring& path) {
  if (path.empty()) return false;
  if (!IsWow64()) return DeleteFileW(path.c_str()) != 0;
  return WithWow64RedirectionOff([&] { return DeleteFileW(path.c_str()) != 0; });
}

void RemoveDriverAndFile() {
  std::wstring imagePath;
  bool named = QueryDriverImagePath(kDriverServiceName, &imagePath) == 0;
  RemoveProxyDriver();
  if (named) DeleteDriverFile(DriverFileOfImagePath(imagePath));
}

std::string BuildSelfDeleteBatch(const std::wstring& installFolder, const std::wstring& dataFolder,
                                 const std::wstring& batchFolder) {
  if (!AreProductFolders(installFolder, dataFolder) || !IsFullDrivePath(batchFolder) || batchFolder.back() == L'\\') {
    return std::string();
  }
  const std::wstring batch = EscapePercent(batchFolder);
  std::wstring text = L"ping 127.0.0.1 -n 3 -w 1000 > nul\r\n";
  text += L"del \"" + EscapePercent(AddTrailingBackslash(installFolder) + kUninstallerFileName) + L"\"\n\r\n";
  text += L"rmdir \"" + EscapePercent(installFolder) + L"\" /s /q\n\r\n";
  text += L"rmdir \"" + EscapePercent(dataFolder) + L"\" /s /q\n\r\n";
  // One line, read whole before it runs: the batch file leaves its folder
  // (a cmd.exe that keeps it open would keep the folder from going), the
  // folder goes, then the file. Nothing is read after it.
  text += L"move /y \"" + batch + L"\\SelfDel.bat\" \"" + batch + L".bat\" > nul & rmdir \"" + batch + L"\" & del \"" +
          batch + L".bat\"\n\r\n";
  std::string ansi;
  // No best-fit stand-in: it could name another folder.
  return WideToAnsiChecked(text, ansi) ? ansi : std::string();
}

std::wstring CreateAdminOnlyFolder() {
  std::wstring temp = AddTrailingBackslash(GetWindowsDirectoryFolder()) + L"Temp";
  CreateFolderIfAbsent(temp);
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kAdminOnlyFolderSecurity, SDDL_REVISION_1, &sd, nullptr)) {
    return std::wstring();
  }
  SECURITY_ATTRIBUTES sa = {sizeof(sa), sd, FALSE};
  std::wstring folder;
  for (int attempt = 0; attempt < 16 && folder.empty(); ++attempt) {
    std::wstring candidate = AddTrailingBackslash(temp) + L"BackupBreltUninstall_" +
                             std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(GetTickCount() + attempt);
    // CreateDirectoryW fails on an existing folder: the folder is always a
    // fresh one. Its protection is set again in case the creation left the
    // parent's in place.
    if (CreateDirectoryW(candidate.c_str(), &sa) &&
        SetFileSecurityW(candidate.c_str(), DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, sd)) {
      folder = candidate;
    }
  }
  LocalFree(sd);
  return folder;
}

bool StartSelfDeleteBatch(const std::wstring& installFolder, const std::wstring& dataFolder) {
  if (!AreProductFolders(installFolder, dataFolder)) return false;
  std::wstring folder = CreateAdminOnlyFolder();
  if (folder.empty()) return false;
  std::string batch = BuildSelfDeleteBatch(installFolder, dataFolder, folder);
  std::wstring path = AddTrailingBackslash(folder) + L"SelfDel.bat";
  HANDLE file = batch.empty()
                    ? INVALID_HANDLE_VALUE
                    : CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  bool ok = file != INVALID_HANDLE_VALUE;
  if (ok) {
    DWORD written = 0;
    ok = WriteFile(file, batch.data(), static_cast<DWORD>(batch.size()), &written, nullptr) && written == batch.size();
    CloseHandle(file);
  }
  wchar_t system[MAX_PATH] = {};
  UINT length = GetSystemDirectoryW(system, MAX_PATH);
  if (!ok || !length || length >= MAX_PATH) {
    DeleteFileW(path.c_str());
    RemoveDirectoryW(folder.c_str());
    return false;
  }
  std::wstring command = L"\"" + AddTrailingBackslash(system) + L"cmd.exe\" /c \"" + path + L"\"";
  STARTUPINFOW si = {};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION pi = {};
  // Started in the system folder: a process's current folder cannot be removed.
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, system, &si, &pi)) {
    DeleteFileW(path.c_str());
    RemoveDirectoryW(folder.c_str());
    return false;
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

}  // namespace setup
