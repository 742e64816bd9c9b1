// The install routine's fixed order of steps: what each writer gets, which
// results count, and the progress after each step. The writers come in a
// table so that the order can be followed with stand-ins.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace setup {

const ULONGLONG MIN_SYSTEM_FREE_BYTES = 0x1E00000;  // 30 MiB
const int TEXT_NOT_ENOUGH_SPACE = 20048;
const int TEXT_INSTALL_FAILED = 20026;

struct INSTALL_WRITERS {
  std::function<void()> CloseRunningApplication;
  std::function<bool()> HasEnoughSystemDiskSpace;
  std::function<DWORD()> StartProxyDriver;
  std::function<bool()> WriteDriverFile;
  // The file WriteDriverFile writes: whether it is there, and its removal
  // when a failed install takes back what it put in place.
  std::function<bool()> DriverFileExists;
  std::function<void()> DeleteDriverFile;
  std::function<bool(const std::wstring&)> WriteSslLibraries;
  std::function<bool(const std::wstring&)> ExtractAppFiles;
  std::function<bool(int)> WriteUninstallEntry;
  std::function<bool(int)> SaveLanguage;
  std::function<bool()> WriteDriverUsage;
  std::function<DWORD()> InstallDriverService;
  std::function<void()> CreateDesktopShortcut;
  std::function<void()> CreateStartupShortcut;
  std::function<void()> CreateStartMenuShortcuts;
};
// The real writers of this machine.
INSTALL_WRITERS GetSystemInstallWriters();

struct INSTALL_CHOICES {
  std::wstring Destination;
  int LangId;
  bool DesktopShortcut;
  bool RunAfterBoot;
};

// Runs the steps; progress(10) ... progress(100) after each. 0 when every
// step that counts succeeded, else the text id of the failure (20048 or
// 20026). A failure takes back the driver file when this run put it there
// (a file that was there before belongs to an earlier install and stays);
// the driver service is registered only after the last step that can fail.
int RunInstallSteps(const INSTALL_WRITERS& writers, const INSTALL_CHOICES& choices,
                    const std::function<void(int)>& progress);

// Free bytes of the volume of the system folder, at least 30 MiB.
bool HasEnoughSystemDiskSpace();
bool IsEnoughSystemFreeSpace(ULONGLONG freeBytes);

}  // namespace setup
