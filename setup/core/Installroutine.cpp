#include "setup/core/Installroutine.h"

#include "setup/core/Driverserviceutil.h"
#include "setup/core/Payloadutil.h"
#include "setup/core/Runningapputil.h"
#include "setup/core/Setuplangutil.h"
#include "setup/core/Setuppathutil.h"
#include "setup/core/Setupregutil.h"
#include "setup/core/Shortcututil.h"

namespace setup {

INSTALL_WRITERS GetSystemInstallWriters() {
  INSTALL_WRITERS w;
  w.CloseRunningApplication = CloseRunningApplicationRepeatedly;
  w.HasEnoughSystemDiskSpace = [] { return setup::HasEnoughSystemDiskSpace(); };
  w.StartProxyDriver = StartProxyDriver;
  w.WriteDriverFile = WriteDriverFile;
  w.DriverFileExists = [] {
    const std::wstring path = WrittenDriverFilePath();
    return !path.empty() && PathExists(path);
  };
  w.DeleteDriverFile = [] {
    const std::wstring path = WrittenDriverFilePath();
    if (!path.empty()) DeleteFileW(path.c_str());
  };
  w.WriteSslLibraries = WriteSslLibraries;
  w.ExtractAppFiles = ExtractAppFiles;
  w.WriteUninstallEntry = WriteUninstallEntry;
  w.SaveLanguage = [](int lcid) { return SaveSetupLanguage(lcid); };
  w.WriteDriverUsage = WriteDriverUsage;
  w.InstallDriverService = InstallDriverService;
  w.CreateDesktopShortcut = CreateDesktopShortcut;
  w.CreateStartupShortcut = CreateStartupShortcut;
  w.CreateStartMenuShortcuts = CreateStartMenuShortcuts;
  return w;
}

int RunInstallSteps(const INSTALL_WRITERS& w, const INSTALL_CHOICES& c, const std::function<void(int)>& progress) {
  w.CloseRunningApplication();
  if (!w.HasEnoughSystemDiskSpace()) return TEXT_NOT_ENOUGH_SPACE;
  progress(10);
  // A running driver keeps its file: it is in use and already in place.
  bool driverFileOurs = false;
  if (w.StartProxyDriver() != ERROR_SERVICE_ALREADY_RUNNING) {
    const bool existed = w.DriverFileExists();
    if (!w.WriteDriverFile()) return TEXT_INSTALL_FAILED;
    driverFileOurs = !existed;
  }
  // Nothing else would ever remove a driver file this run left behind: no
  // uninstall entry names it yet.
  auto fail = [&] {
    if (driverFileOurs) w.DeleteDriverFile();
    return TEXT_INSTALL_FAILED;
  };
  progress(20);
  if (!w.WriteSslLibraries(c.Destination)) return fail();
  // Without the programs the entry and the links would point at nothing.
  if (!w.ExtractAppFiles(c.Destination)) return fail();
  progress(30);
  if (!w.WriteUninstallEntry(c.LangId)) return fail();
  w.SaveLanguage(c.LangId);
  progress(40);
  w.WriteDriverUsage();
  progress(50);
  // Registered after the last step that can fail: a failed install never
  // leaves a service behind. It may be registered already.
  w.InstallDriverService();
  w.StartProxyDriver();
  progress(60);
  if (c.DesktopShortcut) w.CreateDesktopShortcut();
  progress(70);
  if (c.RunAfterBoot) w.CreateStartupShortcut();
  progress(80);
  // Libraries lying beside the setup program are not copied in: nothing
  // from a download folder reaches the install folder.
  progress(90);
  w.CreateStartMenuShortcuts();
  progress(100);
  return 0;
}

bool IsEnoughSystemFreeSpace(ULONGLONG freeBytes) { return freeBytes >= MIN_SYSTEM_FREE_BYTES; }

bool HasEnoughSystemDiskSpace() {
  std::wstring root = GetSystemFolder().substr(0, 3);
  ULARGE_INTEGER totalFree = {};
  if (!GetDiskFreeSpaceExW(root.c_str(), nullptr, nullptr, &totalFree)) totalFree.QuadPart = 0;
  return IsEnoughSystemFreeSpace(totalFree.QuadPart);
}

}  // namespace setup
