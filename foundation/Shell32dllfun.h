#pragma once
// Shell functions loaded by name. Filled once by platform detection (and again,
// as a no-op, by the main window); callers use the Dyn wrappers only.
#include <windows.h>
#include <shlobj.h>
#include <shellapi.h>

struct SHELL32_API_TABLE {
  HMODULE hShell32;
  HMODULE hShFolder;
  HMODULE hUnicows;  // older family only
  decltype(&::SHChangeNotifyDeregister) pSHChangeNotifyDeregister;
  decltype(&::SHChangeNotifyRegister) pSHChangeNotifyRegister;
  decltype(&::SHGetSpecialFolderLocation) pSHGetSpecialFolderLocation;
  decltype(&::SHGetPathFromIDListA) pSHGetPathFromIDListA;
  decltype(&::SHGetPathFromIDListW) pSHGetPathFromIDListW;
  decltype(&::SHCreateDirectoryExW) pSHCreateDirectoryExW;
  decltype(&::SHGetFileInfoA) pSHGetFileInfoA;
  decltype(&::SHGetKnownFolderPath) pSHGetKnownFolderPath;  // Vista and later
};

// True once the table exists. A missing Shell32 leaves no table (false), so a
// later call tries again. The first module that exports a name wins:
// older family unicows, Shell32, SHFolder; NT family Shell32, SHFolder.
bool LoadShell32ApiTable9x();
bool LoadShell32ApiTableNt();

// Results when the table or the entry is missing (last error then set):
BOOL DynSHChangeNotifyDeregister(ULONG id);  // 0; also 0 without a call for id 0
ULONG DynSHChangeNotifyRegister(HWND window, int sources, LONG events, UINT message, int count,
                                const SHChangeNotifyEntry* entries);                          // 0
HRESULT DynSHGetSpecialFolderLocation(HWND window, int folder, PIDLIST_ABSOLUTE* pidl);       // -1
BOOL DynSHGetPathFromIDListA(PCIDLIST_ABSOLUTE pidl, LPSTR path);                             // 0
BOOL DynSHGetPathFromIDListW(PCIDLIST_ABSOLUTE pidl, LPWSTR path);                            // 0
int DynSHCreateDirectoryExW(HWND window, LPCWSTR path, const SECURITY_ATTRIBUTES* security);  // E_FAIL
// Zeroes *info and passes its size; falls back to the static SHGetFileInfoA.
DWORD_PTR DynSHGetFileInfoA(LPCSTR path, DWORD attributes, SHFILEINFOA* info, UINT flags);
// E_FAIL (path left null) when the table or the entry is missing; release path with CoTaskMemFree.
HRESULT DynSHGetKnownFolderPath(REFKNOWNFOLDERID id, DWORD flags, HANDLE token, PWSTR* path);

// The path of a PIDL in a new buffer of MAX_PATH characters (release with free()),
// or null for a null PIDL or when the shell cannot give a path.
char* GetPathFromIDListA(PCIDLIST_ABSOLUTE pidl);
wchar_t* GetPathFromIDListW(PCIDLIST_ABSOLUTE pidl);
// The shell's display name of a path, in info->szDisplayName; false for a null path.
bool GetDisplayNameA(const char* path, SHFILEINFOA* info);
// The drive letter when the first PIDL of a change notification's pair is a
// drive root ("X:\"), else 0.
char GetDriveLetterOfIDList(const PCIDLIST_ABSOLUTE* pair);

// Test hooks; production code never calls them.
SHELL32_API_TABLE* GetShell32ApiTableForTest();
SHELL32_API_TABLE* InstallEmptyShell32ApiTableForTest();
void ResetShell32ApiTableForTest(const char* shell32Library = nullptr, const char* shFolderLibrary = nullptr,
                                 const char* unicowsLibrary = nullptr);
