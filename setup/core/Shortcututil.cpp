/*
 * Creates and removes the installer's shell links. Each link points at a file in the install
 * folder and goes into the common desktop, the common Startup folder or the start-menu folder.
 * Removal deletes one link by its file name, or the whole start-menu folder tree. SHChangeNotify
 * is reached only through an already loaded Shell32.
 */
#include "setup/core/Shortcututil.h"

#include <windows.h>
#include <shlobj.h>

#include "setup/core/Payloadutil.h"
#include "setup/core/Setuppathutil.h"

namespace setup {

namespace {

std::wstring InstalledFile(const wchar_t* name) { return AddTrailingBackslash(GetInstallFolder(true)) + name; }

// An empty folder name is skipped, so no link is looked for outside a known shell folder.
void DeleteLink(const std::wstring& folder) {
  if (!folder.empty()) DeleteFileW((AddTrailingBackslash(folder) + kLinkFileName).c_str());
}

}  // namespace

void CreateDesktopShortcut() {
  CreateShellLink(InstalledFile(kProgramFileName), kLinkFileName, GetCommonDesktopFolder());
}

void CreateStartupShortcut() {
  CreateShellLink(InstalledFile(kProgramFileName), kLinkFileName, GetCommonStartupFolder());
}

void CreateStartMenuShortcuts() {
  std::wstring folder = GetStartMenuFolder(true);
  CreateShellLink(InstalledFile(kProgramFileName), kLinkFileName, folder);
  CreateShellLink(InstalledFile(kUninstallerFileName), L"Uninstall.lnk", folder);
}

void DeleteDesktopShortcut() { DeleteLink(GetCommonDesktopFolder()); }
void DeleteStartupShortcut() { DeleteLink(GetCommonStartupFolder()); }
void DeleteStartMenuFolder() { DeleteFolderTree(GetStartMenuFolder(false)); }

void NotifyFolderUpdated(const std::wstring& path) {
  // GetModuleHandleW finds Shell32 only when the process has already loaded it, and it takes no
  // reference, so nothing is freed afterwards.
  HMODULE shell = GetModuleHandleW(L"Shell32.DLL");
  if (!shell) return;
  using NotifyFn = void(WINAPI*)(LONG, UINT, LPCVOID, LPCVOID);
  auto notify = reinterpret_cast<NotifyFn>(reinterpret_cast<void*>(GetProcAddress(shell, "SHChangeNotify")));
  // SHCNF_FLUSHNOWAIT hands the notice over without waiting for the shell to process it.
  if (notify) notify(SHCNE_UPDATEDIR, SHCNF_PATHW | SHCNF_FLUSHNOWAIT, path.c_str(), nullptr);
}

}  // namespace setup
