// The registry entries the installer writes and the uninstaller reads and
// removes: the uninstall entry and the usage keys of the maker's proxy
// driver. Every key lies under HKEY_LOCAL_MACHINE in the 32-bit view, named
// explicitly so that a 64-bit build agrees with the 32-bit programs.
#pragma once

#include <windows.h>

#include <string>

namespace setup {

extern const wchar_t kUninstallParentKey[];  // SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall
extern const wchar_t kUninstallEntryKey[];   // ...\Uninstall\Backup Brelt
extern const wchar_t kMakerKey[];            // SOFTWARE\VEXO
extern const wchar_t kDriverKey[];           // SOFTWARE\VEXO\VEXOURPX
extern const wchar_t kDriverUsedKey[];       // SOFTWARE\VEXO\VEXOURPX\Used
const DWORD DRIVER_USAGE_VERSION = 103;
const DWORD ESTIMATED_INSTALL_SIZE = 49554;

// The eight values of the uninstall entry, in the order written; the install
// folder is created. False at the first failed write (earlier values stay).
bool WriteUninstallEntry(int lcid);
// "Version" 103 under the driver key and this product's value under "Used"
// (the local date and time of the install).
bool WriteDriverUsage();
// "LangVer" of the uninstall entry as a number; -1 when absent or not a number.
int ReadUninstallLanguage();

// Removals of the uninstaller; a key that does not open is skipped.
void DeleteUninstallEntry();
void DeleteDriverUsage();
// Another product still claims the driver. A "Used" key that exists but
// cannot be read counts as claimed: the shared driver is never removed on a
// guess.
bool HasDriverUsers();
void DeleteDriverKeys();  // "Used", then "VEXOURPX" (each only when it has no subkeys)
bool HasMakerSubkeys();
void DeleteMakerKey();

// Test hook: the key that stands in for HKEY_LOCAL_MACHINE (null: the real one).
void SetSetupRegistryRootForTest(HKEY root);
// Access flags with the 32-bit view added.
REGSAM SetupRegAccess(REGSAM access);
HKEY GetSetupRegistryRoot();

}  // namespace setup
