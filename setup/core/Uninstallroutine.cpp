#include "setup/core/Uninstallroutine.h"

#include <sddl.h>

#include <vector>

#include "foundation/Handleowner.h"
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

const wchar_t kBatchFileName[] = L"SelfDel.bat";

// Sets the variables for the life of one process start, then takes them away.
class clScopedEnvironment {
 public:
  void Set(const wchar_t* name, const std::wstring& value) {
    SetEnvironmentVariableW(name, value.c_str());
    names_.push_back(name);
  }
  ~clScopedEnvironment() {
    for (const wchar_t* name : names_) SetEnvironmentVariableW(name, nullptr);
  }

 private:
  std::vector<const wchar_t*> names_;
};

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
  r.GetDataFolder = [] { return ::GetDataFolder(false); };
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
  r.HasLeftovers = [] { return HasProductLeftovers(setup::GetInstallFolder(false), ::GetDataFolder(false)); };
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
  // Whole, here: no later step has to find it again on a path of its own.
  r.DeleteFolderTree(r.GetDataFolder());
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

bool HasProductLeftovers(const std::wstring& installFolder, const std::wstring& dataFolder) {
  if (!dataFolder.empty() && PathExists(dataFolder)) return true;
  if (installFolder.empty()) return false;
  WIN32_FIND_DATAW data;
  clFindHandle find(FindFirstFileW((AddTrailingBackslash(installFolder) + L"*").c_str(), &data));
  if (!find.Valid()) return false;
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    const bool ownFile =
        !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && EqualPathNoCase(name, kUninstallerFileName);
    if (!ownFile) return true;
  } while (FindNextFileW(find.Get(), &data));
  return false;
}

const wchar_t kSelfDeleteProgramVariable[] = L"BB_SELFDEL_PROGRAM";
const wchar_t kSelfDeleteFolderVariable[] = L"BB_SELFDEL_FOLDER";
const wchar_t kSelfDeleteBatchVariable[] = L"BB_SELFDEL_BATCH";

std::string BuildSelfDeleteBatch() {
  // Each line is read when it is reached, so %tries% is the count so far.
  // The last line is read whole before it runs: the batch leaves its folder
  // (a cmd.exe that keeps it open would keep the folder from going) onto
  // the file made for it beside the folder, the folder goes, then the file.
  return "@echo off\r\n"
         "set /a tries=0\r\n"
         ":wait\r\n"
         "ping 127.0.0.1 -n 3 -w 1000 > nul\r\n"
         "del /f /q \"%BB_SELFDEL_PROGRAM%\" > nul 2>&1\r\n"
         "set /a tries+=1\r\n"
         "if exist \"%BB_SELFDEL_PROGRAM%\" if %tries% lss 30 goto wait\r\n"
         "rmdir \"%BB_SELFDEL_FOLDER%\" > nul 2>&1\r\n"
         "move /y \"%BB_SELFDEL_BATCH%\\SelfDel.bat\" \"%BB_SELFDEL_BATCH%.bat\" > nul 2>&1 & "
         "rmdir \"%BB_SELFDEL_BATCH%\" > nul 2>&1 & del /f /q \"%BB_SELFDEL_BATCH%.bat\" > nul 2>&1\r\n";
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
  for (int attempt = 0; attempt < 64 && folder.empty(); ++attempt) {
    std::wstring candidate = AddTrailingBackslash(temp) + L"BackupBreltUninstall_" +
                             std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(attempt);
    // CreateDirectoryW fails on an existing folder, and CREATE_NEW on any
    // existing name (a folder, a link): both are always fresh ones. Their
    // protection is set again in case the creation left the parent's in place.
    if (!CreateDirectoryW(candidate.c_str(), &sa)) continue;
    const std::wstring spare = candidate + L".bat";
    HANDLE file = CreateFileW(spare.c_str(), GENERIC_WRITE, 0, &sa, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      RemoveDirectoryW(candidate.c_str());
      continue;
    }
    CloseHandle(file);
    const SECURITY_INFORMATION info = DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION;
    if (SetFileSecurityW(candidate.c_str(), info, sd) && SetFileSecurityW(spare.c_str(), info, sd)) {
      folder = candidate;
    } else {
      DeleteFileW(spare.c_str());
      RemoveDirectoryW(candidate.c_str());
    }
  }
  LocalFree(sd);
  return folder;
}

namespace {

// A folder the batch may be given: the product's, and without "%", which
// some cmd.exe (Wine's among them) read again inside a variable's value.
bool IsBatchInstallFolder(const std::wstring& installFolder) {
  return IsProductFolder(installFolder, kProductTitle) && installFolder.find(L'%') == std::wstring::npos;
}

}  // namespace

void DiscardSelfDeleteBatch(const std::wstring& batchFolder) {
  if (batchFolder.empty()) return;
  DeleteFileW((AddTrailingBackslash(batchFolder) + kBatchFileName).c_str());
  RemoveDirectoryW(batchFolder.c_str());
  DeleteFileW((batchFolder + L".bat").c_str());
}

std::wstring PrepareSelfDeleteBatch(const std::wstring& installFolder) {
  if (!IsBatchInstallFolder(installFolder)) return std::wstring();
  std::wstring folder = CreateAdminOnlyFolder();
  // cmd.exe would read a "%" of the batch's own path in its command line as a variable.
  if (folder.empty() || folder.find(L'%') != std::wstring::npos) {
    if (!folder.empty()) DiscardSelfDeleteBatch(folder);
    return std::wstring();
  }
  const std::string batch = BuildSelfDeleteBatch();
  const std::wstring path = AddTrailingBackslash(folder) + kBatchFileName;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  bool ok = file != INVALID_HANDLE_VALUE;
  if (ok) {
    DWORD written = 0;
    ok = WriteFile(file, batch.data(), static_cast<DWORD>(batch.size()), &written, nullptr) && written == batch.size();
    CloseHandle(file);
  }
  if (!ok) {
    DiscardSelfDeleteBatch(folder);
    return std::wstring();
  }
  return folder;
}

bool StartSelfDeleteBatch(const std::wstring& batchFolder, const std::wstring& installFolder) {
  if (batchFolder.empty()) return false;
  wchar_t system[MAX_PATH] = {};
  UINT length = GetSystemDirectoryW(system, MAX_PATH);
  if (!IsBatchInstallFolder(installFolder) || !length || length >= MAX_PATH) {
    DiscardSelfDeleteBatch(batchFolder);
    return false;
  }
  const std::wstring path = AddTrailingBackslash(batchFolder) + kBatchFileName;
  // No AutoRun commands of the registry, no delayed expansion ("!" is a
  // character of a path), command extensions on (set /a).
  std::wstring command = L"\"" + AddTrailingBackslash(system) + L"cmd.exe\" /d /e:on /v:off /c \"" + path + L"\"";
  STARTUPINFOW si = {};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION pi = {};
  bool started;
  {
    clScopedEnvironment environment;
    environment.Set(kSelfDeleteProgramVariable, AddTrailingBackslash(installFolder) + kUninstallerFileName);
    environment.Set(kSelfDeleteFolderVariable, installFolder);
    environment.Set(kSelfDeleteBatchVariable, batchFolder);
    // Started in the system folder: a process's current folder cannot be
    // removed. It inherits the variables with this process's environment.
    started =
        CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, system, &si, &pi) != 0;
  }
  if (!started) {
    DiscardSelfDeleteBatch(batchFolder);
    return false;
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

const wchar_t kLeftUninstallerPrefix[] = L"Uninstall_";

namespace {

// Moves the file to a fresh name beside it (a running program's file can be
// renamed); the new path, or empty text. An existing file or folder of a
// name is never replaced: the next number is taken.
std::wstring MoveToOwnName(const std::wstring& path, const std::wstring& folder) {
  const std::wstring stem =
      AddTrailingBackslash(folder) + kLeftUninstallerPrefix + std::to_wstring(GetCurrentProcessId()) + L"_";
  for (int attempt = 0; attempt < 64; ++attempt) {
    const std::wstring own = stem + std::to_wstring(attempt) + L".del";
    if (MoveFileExW(path.c_str(), own.c_str(), 0)) return own;
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) break;
  }
  return std::wstring();
}

}  // namespace

bool DeleteUninstallerAtRestart(const std::wstring& installFolder) {
  if (!IsProductFolder(installFolder, kProductTitle)) return false;
  const std::wstring program = AddTrailingBackslash(installFolder) + kUninstallerFileName;
  // In this order: the folder goes once it is empty.
  if (PathExists(program)) {
    const std::wstring own = MoveToOwnName(program, installFolder);
    if (own.empty() || !MoveFileExW(own.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) return false;
  }
  return !PathExists(installFolder) || MoveFileExW(installFolder.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
}

SELF_DELETE_STEPS GetSystemSelfDeleteSteps() {
  SELF_DELETE_STEPS steps;
  steps.PrepareBatch = PrepareSelfDeleteBatch;
  steps.StartBatch = StartSelfDeleteBatch;
  steps.DiscardBatch = DiscardSelfDeleteBatch;
  steps.DeleteAtRestart = DeleteUninstallerAtRestart;
  return steps;
}

}  // namespace setup
