/*
 * Loads Shell32 and SHFolder (and on 95/98/Me also the Unicode layer) once into a process-wide
 * table of function pointers, and exposes Dyn wrappers that call through the table. Each wrapper
 * looks its slot up through FindDllEntry and returns a failure value (FALSE, 0, -1 or E_FAIL) when
 * no function is found, so callers run unchanged where an export is missing. The path helpers
 * build on the wrappers; test hooks swap the library names and the table.
 */
#include "foundation/Shell32dllfun.h"

#include <cstdlib>
#include <cstring>

#include "foundation/Dllfunutil.h"

namespace {

const char* const kShell32Library = "Shell32.DLL";
const char* const kShFolderLibrary = "SHFolder.DLL";
const char* const kUnicowsLibrary = "unicows.dll";

// Null until a load succeeds; a non-null table is what makes both loaders return at once.
SHELL32_API_TABLE* g_Table = nullptr;  // set once, never freed
const char* g_Shell32Library = kShell32Library;
const char* g_ShFolderLibrary = kShFolderLibrary;
const char* g_UnicowsLibrary = kUnicowsLibrary;

bool TablePresent() { return g_Table != nullptr; }

// Fills only the slots still empty, so the first module that exports a name wins.
void ResolveShell32Functions(SHELL32_API_TABLE* table, HMODULE module) {
  if (!module) return;
  ResolveDllEntryIfNull(module, "SHChangeNotifyDeregister", table->pSHChangeNotifyDeregister);
  ResolveDllEntryIfNull(module, "SHChangeNotifyRegister", table->pSHChangeNotifyRegister);
  ResolveDllEntryIfNull(module, "SHGetSpecialFolderLocation", table->pSHGetSpecialFolderLocation);
  ResolveDllEntryIfNull(module, "SHGetPathFromIDListA", table->pSHGetPathFromIDListA);
  ResolveDllEntryIfNull(module, "SHGetPathFromIDListW", table->pSHGetPathFromIDListW);
  ResolveDllEntryIfNull(module, "SHCreateDirectoryExW", table->pSHCreateDirectoryExW);
  ResolveDllEntryIfNull(module, "SHGetFileInfoA", table->pSHGetFileInfoA);
  ResolveDllEntryIfNull(module, "SHGetKnownFolderPath", table->pSHGetKnownFolderPath);
}

// A table with Shell32 loaded, or null (nothing kept) when Shell32 does not load.
SHELL32_API_TABLE* CreateTable() {
  SHELL32_API_TABLE* table = AllocateDllTable<SHELL32_API_TABLE>();
  if (!table) return nullptr;
  table->hShell32 = LoadSystemLibrary(g_Shell32Library);
  // Without Shell32 the table is deleted and nothing is kept, so a later call tries again.
  if (!table->hShell32) {
    delete table;
    return nullptr;
  }
  // SHFolder is optional: a null handle is skipped by ResolveShell32Functions.
  table->hShFolder = LoadSystemLibrary(g_ShFolderLibrary);
  return table;
}

}  // namespace

bool LoadShell32ApiTable9x() {
  if (g_Table) return true;
  SHELL32_API_TABLE* table = CreateTable();
  if (!table) return false;
  // The Unicode layer ships beside the program, so it is not a system-folder load.
  table->hUnicows = LoadLibraryA(g_UnicowsLibrary);
  // The Unicode layer is resolved first, so its exports take the slots before Shell32's or
  // SHFolder's.
  ResolveShell32Functions(table, table->hUnicows);
  ResolveShell32Functions(table, table->hShell32);
  ResolveShell32Functions(table, table->hShFolder);
  g_Table = table;
  return true;
}

bool LoadShell32ApiTableNt() {
  if (g_Table) return true;
  SHELL32_API_TABLE* table = CreateTable();
  if (!table) return false;
  ResolveShell32Functions(table, table->hShell32);
  ResolveShell32Functions(table, table->hShFolder);
  g_Table = table;
  return true;
}

BOOL DynSHChangeNotifyDeregister(ULONG id) {
  // Id 0 is rejected before the table is consulted, with ERROR_INVALID_PARAMETER as the last
  // error.
  if (id == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto entry = FindDllEntry(&TablePresent, g_Table, &SHELL32_API_TABLE::pSHChangeNotifyDeregister);
  return entry ? entry(id) : FALSE;
}

ULONG DynSHChangeNotifyRegister(HWND window, int sources, LONG events, UINT message, int count,
                                const SHChangeNotifyEntry* entries) {
  auto entry = FindDllEntry(&TablePresent, g_Table, &SHELL32_API_TABLE::pSHChangeNotifyRegister);
  return entry ? entry(window, sources, events, message, count, entries) : 0;
}

HRESULT DynSHGetSpecialFolderLocation(HWND window, int folder, PIDLIST_ABSOLUTE* pidl) {
  auto entry = FindDllEntry(&TablePresent, g_Table, &SHELL32_API_TABLE::pSHGetSpecialFolderLocation);
  return entry ? entry(window, folder, pidl) : static_cast<HRESULT>(-1);
}

BOOL DynSHGetPathFromIDListA(PCIDLIST_ABSOLUTE pidl, LPSTR path) {
  auto entry = FindDllEntry(&TablePresent, g_Table, &SHELL32_API_TABLE::pSHGetPathFromIDListA);
  return entry ? entry(pidl, path) : FALSE;
}

BOOL DynSHGetPathFromIDListW(PCIDLIST_ABSOLUTE pidl, LPWSTR path) {
  auto entry = FindDllEntry(&TablePresent, g_Table, &SHELL32_API_TABLE::pSHGetPathFromIDListW);
  return entry ? entry(pidl, path) : FALSE;
}

int DynSHCreateDirectoryExW(HWND window, LPCWSTR path, const SECURITY_ATTRIBUTES* security) {
  auto entry = FindDllEntry(&TablePresent, g_Table, &SHELL32_API_TABLE::pSHCreateDirectoryExW);
  return entry ? entry(window, path, security) : static_cast<int>(E_FAIL);
}

DWORD_PTR DynSHGetFileInfoA(LPCSTR path, DWORD attributes, SHFILEINFOA* info, UINT flags) {
  // The info struct is cleared, and its size is passed as 0 when it is null.
  if (info) memset(info, 0, sizeof(*info));
  const UINT size = info ? sizeof(*info) : 0;
  // Unlike the other wrappers, a missing entry falls back to the SHGetFileInfoA the program links
  // directly.
  if (g_Table && g_Table->pSHGetFileInfoA) return g_Table->pSHGetFileInfoA(path, attributes, info, size, flags);
  return SHGetFileInfoA(path, attributes, info, size, flags);
}

HRESULT DynSHGetKnownFolderPath(REFKNOWNFOLDERID id, DWORD flags, HANDLE token, PWSTR* path) {
  // Cleared before the call, so a failed lookup never leaves a stale pointer for the caller.
  if (path) *path = nullptr;
  auto entry = FindDllEntry(&TablePresent, g_Table, &SHELL32_API_TABLE::pSHGetKnownFolderPath);
  return entry ? entry(id, flags, token, path) : E_FAIL;
}

char* GetPathFromIDListA(PCIDLIST_ABSOLUTE pidl) {
  if (!pidl) return nullptr;
  // MAX_PATH characters, zeroed, as SHGetPathFromIDList expects a buffer of that size; freed on
  // failure, else the caller frees it.
  char* path = static_cast<char*>(calloc(MAX_PATH, sizeof(char)));
  if (!path) return nullptr;
  if (!DynSHGetPathFromIDListA(pidl, path)) {
    free(path);
    return nullptr;
  }
  return path;
}

wchar_t* GetPathFromIDListW(PCIDLIST_ABSOLUTE pidl) {
  if (!pidl) return nullptr;
  wchar_t* path = static_cast<wchar_t*>(calloc(MAX_PATH, sizeof(wchar_t)));
  if (!path) return nullptr;
  if (!DynSHGetPathFromIDListW(pidl, path)) {
    free(path);
    return nullptr;
  }
  return path;
}

bool GetDisplayNameA(const char* path, SHFILEINFOA* info) {
  if (!path) return false;
  return DynSHGetFileInfoA(path, 0, info, SHGFI_DISPLAYNAME) != 0;
}

char GetDriveLetterOfIDList(const PCIDLIST_ABSOLUTE* pair) {
  if (!pair) return 0;
  char* path = GetPathFromIDListA(pair[0]);
  if (!path) return 0;
  char letter = 0;
  // Only the first ID list of the pair is read, and only a bare drive root counts: "D:\" gives
  // 'D', while "D:\Data" or a UNC path gives 0.
  if (strlen(path) == 3 && path[1] == ':' && path[2] == '\\') letter = path[0];
  free(path);
  return letter;
}

SHELL32_API_TABLE* GetShell32ApiTableForTest() { return g_Table; }

SHELL32_API_TABLE* InstallEmptyShell32ApiTableForTest() {
  ResetShell32ApiTableForTest();
  // Installs a freshly allocated table without loading any library, so the loaders see a table and
  // return at once.
  g_Table = AllocateDllTable<SHELL32_API_TABLE>();
  return g_Table;
}

void ResetShell32ApiTableForTest(const char* shell32Library, const char* shFolderLibrary, const char* unicowsLibrary) {
  delete g_Table;
  g_Table = nullptr;
  // A null name restores the default, so a bare reset returns to the real libraries.
  g_Shell32Library = shell32Library ? shell32Library : kShell32Library;
  g_ShFolderLibrary = shFolderLibrary ? shFolderLibrary : kShFolderLibrary;
  g_UnicowsLibrary = unicowsLibrary ? unicowsLibrary : kUnicowsLibrary;
}
