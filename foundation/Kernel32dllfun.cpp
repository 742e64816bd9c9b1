/*
 * Fills a process-wide table of kernel entry points by name, with one loader for each Windows
 * family, and routes calls through it. Both loaders use CreateTable, which publishes the table
 * before the kernel library loads, so a table exists after the first call either way. The older
 * family's loader takes the wide file functions from the Unicode layer when that layer loads. Only
 * the NT loader fills GetNativeSystemInfo. The other wrappers call the table slot when it is set
 * and otherwise the statically imported function.
 */
#include "foundation/Kernel32dllfun.h"

#include "foundation/Dllfunutil.h"

namespace {

const char* const kKernel32Library = "Kernel32.DLL";
const char* const kUnicowsLibrary = "unicows.dll";

// Shared by both loaders: whichever runs first decides the contents, and after that either loader
// returns true at once.
KERNEL32_API_TABLE* g_Table = nullptr;  // set once, never freed
const char* g_Kernel32Library = kKernel32Library;
const char* g_UnicowsLibrary = kUnicowsLibrary;

void ResolveKernel32AnsiFunctions(KERNEL32_API_TABLE* table, HMODULE module) {
  ResolveDllEntry(module, "CreateFileA", table->pCreateFileA);
}

void ResolveKernel32WideFunctions(KERNEL32_API_TABLE* table, HMODULE module) {
  ResolveDllEntry(module, "CreateDirectoryW", table->pCreateDirectoryW);
  ResolveDllEntry(module, "CreateFileW", table->pCreateFileW);
  ResolveDllEntry(module, "SetFileAttributesW", table->pSetFileAttributesW);
  ResolveDllEntry(module, "GetFileAttributesW", table->pGetFileAttributesW);
}

void ResolveKernel32NtFunctions(KERNEL32_API_TABLE* table, HMODULE module) {
  ResolveDllEntry(module, "GetNativeSystemInfo", table->pGetNativeSystemInfo);
}

// Steps shared by both loaders. After a failed Kernel32 load the empty table
// stays: later loads answer true and the wrappers use their static imports.
KERNEL32_API_TABLE* CreateTable() {
  KERNEL32_API_TABLE* table = AllocateDllTable<KERNEL32_API_TABLE>();
  if (!table) return nullptr;
  g_Table = table;
  table->hKernel32 = LoadSystemLibrary(g_Kernel32Library);
  // A null answer makes this first loader call return false with an empty table already in place.
  return table->hKernel32 ? table : nullptr;
}

}  // namespace

bool LoadKernel32ApiTable9x() {
  if (g_Table) return true;
  KERNEL32_API_TABLE* table = CreateTable();
  if (!table) return false;
  // The Unicode layer ships beside the program, so it is not a system-folder load.
  table->hUnicows = LoadLibraryA(g_UnicowsLibrary);
  ResolveKernel32AnsiFunctions(table, table->hKernel32);
  // Without the Unicode layer, the wide entries come from the kernel library's own exports.
  ResolveKernel32WideFunctions(table, table->hUnicows ? table->hUnicows : table->hKernel32);
  return true;
}

bool LoadKernel32ApiTableNt() {
  if (g_Table) return true;
  KERNEL32_API_TABLE* table = CreateTable();
  if (!table) return false;
  ResolveKernel32AnsiFunctions(table, table->hKernel32);
  ResolveKernel32WideFunctions(table, table->hKernel32);
  ResolveKernel32NtFunctions(table, table->hKernel32);
  return true;
}

BOOL DynGetNativeSystemInfo(SYSTEM_INFO* info) {
  // The loader handed over only reports whether a table exists, and the unary + turns the
  // captureless lambda into a plain function pointer. This wrapper therefore never loads anything
  // and answers FALSE until a loader has run, or when the older family's loader ran.
  auto present = [] { return g_Table != nullptr; };
  auto entry = FindDllEntry(+present, g_Table, &KERNEL32_API_TABLE::pGetNativeSystemInfo);
  if (!entry) return FALSE;
  entry(info);
  return TRUE;
}

BOOL DynCreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security) {
  // A missing table or empty slot falls through to the static import, as in each wrapper below.
  if (g_Table && g_Table->pCreateDirectoryW) return g_Table->pCreateDirectoryW(path, security);
  return CreateDirectoryW(path, security);
}

HANDLE DynCreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                      DWORD flags, HANDLE templateFile) {
  if (g_Table && g_Table->pCreateFileA)
    return g_Table->pCreateFileA(path, access, share, security, disposition, flags, templateFile);
  return CreateFileA(path, access, share, security, disposition, flags, templateFile);
}

HANDLE DynCreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                      DWORD flags, HANDLE templateFile) {
  if (g_Table && g_Table->pCreateFileW)
    return g_Table->pCreateFileW(path, access, share, security, disposition, flags, templateFile);
  return CreateFileW(path, access, share, security, disposition, flags, templateFile);
}

BOOL DynSetFileAttributesW(LPCWSTR path, DWORD attributes) {
  if (g_Table && g_Table->pSetFileAttributesW) return g_Table->pSetFileAttributesW(path, attributes);
  return SetFileAttributesW(path, attributes);
}

DWORD DynGetFileAttributesW(LPCWSTR path) {
  if (g_Table && g_Table->pGetFileAttributesW) return g_Table->pGetFileAttributesW(path);
  return GetFileAttributesW(path);
}

KERNEL32_API_TABLE* GetKernel32ApiTableForTest() { return g_Table; }

KERNEL32_API_TABLE* InstallEmptyKernel32ApiTableForTest() {
  // The reset drops any old table and restores both default names before the empty table is put in
  // place.
  ResetKernel32ApiTableForTest();
  g_Table = AllocateDllTable<KERNEL32_API_TABLE>();
  return g_Table;
}

void ResetKernel32ApiTableForTest(const char* kernelLibrary, const char* unicowsLibrary) {
  // Modules stay loaded: a reference count is all they cost.
  delete g_Table;
  g_Table = nullptr;
  g_Kernel32Library = kernelLibrary ? kernelLibrary : kKernel32Library;
  // The names take effect only at the next loader call, which finds no table.
  g_UnicowsLibrary = unicowsLibrary ? unicowsLibrary : kUnicowsLibrary;
}
