#pragma once
// Security functions loaded by name on first use, and the SID helpers.
#include <windows.h>
#include <sddl.h>

typedef BOOLEAN(WINAPI* SYSTEM_FUNCTION_036_FN)(PVOID buffer, ULONG length);

struct ADVAPI32_API_TABLE {
  HMODULE hAdvapi32;
  decltype(&::SetSecurityDescriptorControl) pSetSecurityDescriptorControl;
  decltype(&::ConvertSidToStringSidA) pConvertSidToStringSidA;
  decltype(&::ConvertStringSidToSidA) pConvertStringSidToSidA;
  SYSTEM_FUNCTION_036_FN pSystemFunction036;  // RtlGenRandom
};

// True once the table exists; when the library does not load there is no
// table and the next wrapper call tries again.
bool LoadAdvapi32ApiTable();

// Each answers 0 (last error set) when the library or the entry is missing.
BOOL DynSetSecurityDescriptorControl(PSECURITY_DESCRIPTOR descriptor, SECURITY_DESCRIPTOR_CONTROL bitsOfInterest,
                                     SECURITY_DESCRIPTOR_CONTROL bitsToSet);
BOOL DynConvertSidToStringSidA(PSID sid, LPSTR* text);   // text: LocalFree
BOOL DynConvertStringSidToSidA(LPCSTR text, PSID* sid);  // sid: LocalFree
// True when the buffer was filled with random bytes.
BOOLEAN DynSystemFunction036(PVOID buffer, ULONG length);

// SID helpers. `error` may be null; it receives 0 on success, else a Windows error.
// The SID of an account name on the local system (release with free());
// error 1 for a null name, 122 when memory runs out.
PSID GetAccountSidW(const wchar_t* accountName, DWORD* error);
// The SID of the user the process runs as, from the process token (release with free()).
PSID GetCurrentUserSid(DWORD* error);
// That SID as text ("S-1-..."), release with LocalFree; null on failure.
char* GetCurrentUserSidStringA(DWORD* error);
// The built-in Users group (S-1-5-32-545), release with LocalFree; null on failure.
PSID GetUsersGroupSid(DWORD* error);

// Test hooks; production code never calls them.
ADVAPI32_API_TABLE* GetAdvapi32ApiTableForTest();
ADVAPI32_API_TABLE* InstallEmptyAdvapi32ApiTableForTest();
void ResetAdvapi32ApiTableForTest(const char* libraryName = nullptr);
