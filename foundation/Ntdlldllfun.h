#pragma once
// NT native functions loaded by name (the true version numbers, opens
// relative to an open folder).
#include <windows.h>
#include <winternl.h>

typedef void(WINAPI* RTL_GET_NT_VERSION_NUMBERS_FN)(DWORD* major, DWORD* minor, DWORD* build);
typedef NTSTATUS(WINAPI* NT_CREATE_FILE_FN)(HANDLE* file, ACCESS_MASK access, OBJECT_ATTRIBUTES* attributes,
                                            IO_STATUS_BLOCK* io, LARGE_INTEGER* allocationSize, ULONG fileAttributes,
                                            ULONG share, ULONG disposition, ULONG options, void* eaBuffer,
                                            ULONG eaLength);
typedef ULONG(WINAPI* RTL_NT_STATUS_TO_DOS_ERROR_FN)(NTSTATUS status);

struct NTDLL_API_TABLE {
  HMODULE hNtDll;
  RTL_GET_NT_VERSION_NUMBERS_FN pRtlGetNtVersionNumbers;
  NT_CREATE_FILE_FN pNtCreateFile;
  RTL_NT_STATUS_TO_DOS_ERROR_FN pRtlNtStatusToDosError;
};

// True once the table exists; a failed load leaves no table, so the next call tries again.
bool LoadNtDllApiTable();

// Loads the table when needed. All three are 0 when the entry is missing
// (last error set); otherwise the build keeps only its low 16 bits.
void DynRtlGetNtVersionNumbers(DWORD* major, DWORD* minor, DWORD* build);

// CreateFileW's open of the file name inside the open folder (a handle
// with any access): the name is one path component, taken as it stands,
// as in a "\\?\" path. The system then resolves only that name, not the
// whole path again. The answers and last errors are CreateFileW's;
// ERROR_CALL_NOT_IMPLEMENTED where the system has no such open.
HANDLE DynCreateFileInFolder(HANDLE folder, LPCWSTR name, DWORD access, DWORD share, DWORD disposition,
                             DWORD flagsAndAttributes);

// Test hooks; production code never calls them.
NTDLL_API_TABLE* GetNtDllApiTableForTest();
NTDLL_API_TABLE* InstallEmptyNtDllApiTableForTest();
void ResetNtDllApiTableForTest(const char* libraryName = nullptr);
