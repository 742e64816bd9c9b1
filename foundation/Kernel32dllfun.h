#pragma once
// Kernel functions that differ between the Windows families (or that older
// systems lack), loaded by name. Filled once by platform detection; callers use
// the Dyn wrappers only.
#include <windows.h>

struct KERNEL32_API_TABLE {
  HMODULE hKernel32;
  HMODULE hUnicows;  // the Unicode layer, older family only
  decltype(&::GetNativeSystemInfo) pGetNativeSystemInfo;
  decltype(&::CreateFileA) pCreateFileA;
  decltype(&::CreateDirectoryW) pCreateDirectoryW;
  decltype(&::CreateFileW) pCreateFileW;
  decltype(&::SetFileAttributesW) pSetFileAttributesW;
  decltype(&::GetFileAttributesW) pGetFileAttributesW;
};

// Both return true once the table exists (also after a failed Kernel32 load:
// the table then stays empty and every wrapper uses the static import).
// Older family: the wide entries come from "unicows.dll" when it is present.
bool LoadKernel32ApiTable9x();
bool LoadKernel32ApiTableNt();

// Fills info and returns TRUE; FALSE (info untouched) when the entry is missing.
BOOL DynGetNativeSystemInfo(SYSTEM_INFO* info);
// These fall back to the statically imported function when the entry is missing.
BOOL DynCreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security);
HANDLE DynCreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                      DWORD flags, HANDLE templateFile);
HANDLE DynCreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                      DWORD flags, HANDLE templateFile);
BOOL DynSetFileAttributesW(LPCWSTR path, DWORD attributes);
DWORD DynGetFileAttributesW(LPCWSTR path);

// Test hooks; production code never calls them.
// The current table (null when not loaded); tests may empty or replace slots.
KERNEL32_API_TABLE* GetKernel32ApiTableForTest();
// Puts an empty table in place (no modules, every slot null) and returns it.
KERNEL32_API_TABLE* InstallEmptyKernel32ApiTableForTest();
// Drops the table; the next load uses the given library names (null: the real ones).
void ResetKernel32ApiTableForTest(const char* kernelLibrary = nullptr, const char* unicowsLibrary = nullptr);
