// The uninstaller's fixed order of removals, the driver file named by the
// service, and the batch file that removes the uninstaller's own file and
// folder once it has ended. The removers come in a table so that the order can be followed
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
  std::function<std::wstring()> GetDataFolder;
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
  // After the removals: anything of the install folder besides the running
  // uninstaller's own file, or the data folder, still there.
  std::function<bool()> HasLeftovers;
};
UNINSTALL_REMOVERS GetSystemUninstallRemovers();

// Runs the removals; progress(10) ... progress(100). False (nothing removed)
// when the program file is there and cannot be deleted; later failures are
// passed over. The install folder's contents and the whole data folder go
// here, in this process (links removed, never walked into); only the running
// uninstaller's file and its folder are left for the batch.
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

// True when the data folder is there, or the install folder holds anything
// but the uninstaller's own file.
bool HasProductLeftovers(const std::wstring& installFolder, const std::wstring& dataFolder);

// The text ids of the done page.
const int TEXT_UNINSTALL_COMPLETED = 20025;
const int TEXT_UNINSTALL_FAILED = 20026;
const int TEXT_FILES_LEFT = 20027;                // something stays for good
const int TEXT_FILES_LEFT_UNTIL_RESTART = 20028;  // the uninstaller goes at the next start of Windows

// The batch file, plain ASCII: no path is written into it. cmd.exe finds
// the uninstaller, the install folder and the batch's own folder in its
// environment (kSelfDelete...Variable), where they keep every character
// whatever the code page. It waits until the uninstaller has ended (up to a
// minute), deletes its file without ever asking, removes the install folder
// only when that is empty, and last removes its own folder and itself.
extern const wchar_t kSelfDeleteProgramVariable[];
extern const wchar_t kSelfDeleteFolderVariable[];
extern const wchar_t kSelfDeleteBatchVariable[];
std::string BuildSelfDeleteBatch();

// The way the uninstaller's own file and folder go once it has ended; tests
// put in stand-ins.
struct SELF_DELETE_STEPS {
  // Writes the batch into a fresh folder; that folder, or empty text when
  // the install folder is not the product's, holds a "%" (some cmd.exe read
  // it again inside a variable's value), or nothing could be written.
  std::function<std::wstring(const std::wstring& installFolder)> PrepareBatch;
  // Starts the prepared batch hidden; false (the batch removed) when it did not start.
  std::function<bool(const std::wstring& batchFolder, const std::wstring& installFolder)> StartBatch;
  // Removes a prepared batch that will not be started, with its folder.
  std::function<void(const std::wstring& batchFolder)> DiscardBatch;
  // Has Windows delete the uninstaller and then its folder when it next starts.
  std::function<bool(const std::wstring& installFolder)> DeleteAtRestart;
};
SELF_DELETE_STEPS GetSystemSelfDeleteSteps();

std::wstring PrepareSelfDeleteBatch(const std::wstring& installFolder);
bool StartSelfDeleteBatch(const std::wstring& batchFolder, const std::wstring& installFolder);
void DiscardSelfDeleteBatch(const std::wstring& batchFolder);
// The uninstaller is first moved to a fresh name of this process beside it
// (kLeftUninstallerPrefix<process id>_<n>.del), and that name is what Windows
// deletes: an install made before the restart writes its own Uninstall.exe,
// which the restart must leave. The folder goes at the restart only when it
// is empty then. False when the file could not be moved or nothing could be
// marked.
extern const wchar_t kLeftUninstallerPrefix[];
bool DeleteUninstallerAtRestart(const std::wstring& installFolder);

// The fresh folder (under the Windows folder's Temp folder), and beside it
// the fresh file "<folder>.bat" the batch moves itself onto before it
// removes the folder: both are made by this call (an existing file or folder
// of either name is never used), so the batch is never moved into a folder
// someone else made. Empty text on failure. Their access: administrators and
// the system only, nothing inherited.
extern const wchar_t kAdminOnlyFolderSecurity[];
std::wstring CreateAdminOnlyFolder();

}  // namespace setup
