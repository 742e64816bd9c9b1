#include "foundation/Ntdlldllfun.h"

#include "foundation/Dllfunutil.h"

namespace {

const char* const kNtDllLibrary = "NtDll.DLL";

NTDLL_API_TABLE* g_Table = nullptr;  // set once, never freed
const char* g_NtDllLibrary = kNtDllLibrary;

}  // namespace

bool LoadNtDllApiTable() {
  if (g_Table) return true;
  NTDLL_API_TABLE* table = AllocateDllTable<NTDLL_API_TABLE>();
  if (!table) return false;
  table->hNtDll = LoadSystemLibrary(g_NtDllLibrary);
  if (!table->hNtDll) {
    delete table;  // no table: the next call tries again
    return false;
  }
  ResolveDllEntry(table->hNtDll, "RtlGetNtVersionNumbers", table->pRtlGetNtVersionNumbers);
  g_Table = table;
  return true;
}

void DynRtlGetNtVersionNumbers(DWORD* major, DWORD* minor, DWORD* build) {
  DWORD numbers[3] = {0, 0, 0};
  auto entry = FindDllEntry(&LoadNtDllApiTable, g_Table, &NTDLL_API_TABLE::pRtlGetNtVersionNumbers);
  if (entry) {
    entry(&numbers[0], &numbers[1], &numbers[2]);
    numbers[2] &= 0xFFFF;  // the high bits carry the checked/free build flags
  }
  if (major) *major = numbers[0];
  if (minor) *minor = numbers[1];
  if (build) *build = numbers[2];
}

NTDLL_API_TABLE* GetNtDllApiTableForTest() { return g_Table; }

NTDLL_API_TABLE* InstallEmptyNtDllApiTableForTest() {
  ResetNtDllApiTableForTest();
  g_Table = AllocateDllTable<NTDLL_API_TABLE>();
  return g_Table;
}

void ResetNtDllApiTableForTest(const char* libraryName) {
  delete g_Table;
  g_Table = nullptr;
  g_NtDllLibrary = libraryName ? libraryName : kNtDllLibrary;
}
