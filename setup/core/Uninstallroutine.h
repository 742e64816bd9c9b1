// The uninstaller's fixed order of removals, the driver file named by the
// service, and the batch file that removes what is left once the uninstaller
// has ended. The removers come in a table so that the order can be followed
// with stand-ins.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace setup {

struct UNINSTALL_REMOVERS {
  std::function<void()> CloseRunningApplication;
  std::function<bool()> DeleteProgramFile;
  std::function<void(const std::wstring&)> DeleteFolderTree;
  std::function<std::wstring()> GetInstallFolder;
  std::function<std::wstring()> GetIniFolder;
  std::function<void()> DeleteUninstallEntry;
  std::function<void()> DeleteDriverUsage;
  std::function<bool()> HasDriverUsers;
  // Removes the service and then the file its image path named.
  std::function<void()> RemoveDriver;
  std::function<void()> DeleteDriverKeys;
  std::function<bool()> HasMakerSubkeys;
  std::function<void()> DeleteMakerKey;
  std::function<void()> DeleteDesktopShortcut;
  std::function<void()> DeleteStartupShortcut;
  std::function<void()> DeleteStartMenuFolder;
};
UNINSTALL_REMOVERS GetSystemUninstallRemovers();

// Runs the removals; progress(10) ... progress(100). False (nothing removed)
// when the program file is there and cannot be deleted; later failures are
// passed over.
bool RunUninstallSteps(const UNINSTALL_REMOVERS& removers, const std::function<void(int)>& progress);

// True when the file is gone afterwards: deleted now, or not there at all (a
// program file deleted by hand must not keep the product on the machine).
// False only for a file that is there and stays (in use, protected).
bool DeleteFileIfPresent(const std::wstring& path);

// Stops and deletes the driver service, then deletes the file its image path
// names, but only a file named VEXOURPX.SYS: a changed registry cannot lead
// it to another file.
void RemoveDriverAndFile();
// The file an image path names ("\SystemRoot\...", "\??\C:\...",
// "System32\..." or a full path); empty text for anything else.
std::wstring DriverFileOfImagePath(const std::wstring& imagePath);
// Deletes the file; a 32-bit process on a 64-bit Windows turns the WOW64
// file-system redirection off around it, so that System32 means System32.
bool DeleteDriverFile(const std::wstring& path);

// The five lines of the batch file that deletes the uninstaller, the install
// folder and the data folder, and last the folder it lies in (batchFolder,
// as SelfDel.bat) with itself; empty when either product folder is empty,
// relative or not the product's own folder, or the batch folder is not a
// full path.
std::string BuildSelfDeleteBatch(const std::wstring& installFolder, const std::wstring& dataFolder,
                                 const std::wstring& batchFolder);
// Writes the batch into a fresh folder only administrators can write and
// starts it hidden through cmd.exe. False when it refused or failed.
bool StartSelfDeleteBatch(const std::wstring& installFolder, const std::wstring& dataFolder);
// The fresh folder (under the Windows folder's Temp folder); empty on failure.
// Its access: administrators and the system only, nothing inherited.
extern const wchar_t kAdminOnlyFolderSecurity[];
std::wstring CreateAdminOnlyFolder();

}  // namespace setup
