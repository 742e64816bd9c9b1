#pragma once
// NT native functions loaded by name (the true version numbers).
#include <windows.h>

typedef void(WINAPI* RTL_GET_NT_VERSION_NUMBERS_FN)(DWORD* major, DWORD* minor, DWORD* build);

struct NTDLL_API_TABLE {
  HMODULE hNtDll;
  RTL_GET_NT_VERSION_NUMBERS_FN pRtlGetNtVersionNumbers;
};

// True once the table exists; a failed load leaves no table, so the next call tries again.
bool LoadNtDllApiTable();

// Loads the table when needed. All three are 0 when the entry is missing
// (last error set); otherwise the build keeps only its low 16 bits.
void DynRtlGetNtVersionNumbers(DWORD* major, DWORD* minor, DWORD* build);

// Test hooks; production code never calls them.
NTDLL_API_TABLE* GetNtDllApiTableForTest();
NTDLL_API_TABLE* InstallEmptyNtDllApiTableForTest();
void ResetNtDllApiTableForTest(const char* libraryName = nullptr);
