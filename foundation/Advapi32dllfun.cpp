/*
 * Loads advapi32 by name on first use into one process-wide table and calls its security entries
 * through that table. The Dyn wrappers hand FindDllEntry the loader, the table and the member they
 * need, and answer FALSE when no entry comes back. The SID helpers read the process token or look
 * an account up directly, and return blocks the caller frees. GetCurrentUserSidStringA chains
 * GetCurrentUserSid into the string conversion. Test hooks replace the table or the library name.
 */
#include "foundation/Advapi32dllfun.h"

#include <cstdlib>

#include "foundation/Dllfunutil.h"

namespace {

const char* const kAdvapi32Library = "advapi32.DLL";

ADVAPI32_API_TABLE* g_Table = nullptr;  // set once, never freed
// The library LoadAdvapi32ApiTable loads; a test reset may point it elsewhere, and a null name
// restores the default.
const char* g_Advapi32Library = kAdvapi32Library;

void SetError(DWORD* error, DWORD value) {
  if (error) *error = value;
}

// The TOKEN_USER record of the process token in a new block, or null with the error.
TOKEN_USER* QueryProcessTokenUser(DWORD* error) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    *error = LastErrorOr(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  TOKEN_USER* user = nullptr;
  DWORD size = 0;
  // The first call only asks for the size and is expected to fail with ERROR_INSUFFICIENT_BUFFER;
  // any other failure ends the query.
  if (!GetTokenInformation(token, TokenUser, nullptr, 0, &size) && GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    *error = LastErrorOr(ERROR_INVALID_SID);
  } else if (size == 0) {
    *error = ERROR_INVALID_SID;
  } else if (!(user = static_cast<TOKEN_USER*>(malloc(size)))) {
    *error = ERROR_INSUFFICIENT_BUFFER;
  } else if (!GetTokenInformation(token, TokenUser, user, size, &size)) {
    *error = LastErrorOr(ERROR_INVALID_SID);
    free(user);
    user = nullptr;
  } else {
    *error = 0;
  }
  // The token is closed on every path; the returned block is released with free().
  CloseHandle(token);
  return user;
}

}  // namespace

bool LoadAdvapi32ApiTable() {
  if (g_Table) return true;
  ADVAPI32_API_TABLE* table = AllocateDllTable<ADVAPI32_API_TABLE>();
  if (!table) return false;
  table->hAdvapi32 = LoadSystemLibrary(g_Advapi32Library);
  if (!table->hAdvapi32) {
    delete table;  // no table: the next call tries again
    return false;
  }
  HMODULE module = table->hAdvapi32;
  ResolveDllEntry(module, "SetSecurityDescriptorControl", table->pSetSecurityDescriptorControl);
  ResolveDllEntry(module, "ConvertSidToStringSidA", table->pConvertSidToStringSidA);
  ResolveDllEntry(module, "ConvertStringSidToSidA", table->pConvertStringSidToSidA);
  ResolveDllEntry(module, "SystemFunction036", table->pSystemFunction036);
  // g_Table is assigned only after the four look-ups, so the early return at the top sees a table
  // that has been filled.
  g_Table = table;
  return true;
}

BOOL DynSetSecurityDescriptorControl(PSECURITY_DESCRIPTOR descriptor, SECURITY_DESCRIPTOR_CONTROL bitsOfInterest,
                                     SECURITY_DESCRIPTOR_CONTROL bitsToSet) {
  auto entry = FindDllEntry(&LoadAdvapi32ApiTable, g_Table, &ADVAPI32_API_TABLE::pSetSecurityDescriptorControl);
  // A null entry makes the wrapper answer FALSE without calling anything.
  return entry ? entry(descriptor, bitsOfInterest, bitsToSet) : FALSE;
}

BOOL DynConvertSidToStringSidA(PSID sid, LPSTR* text) {
  auto entry = FindDllEntry(&LoadAdvapi32ApiTable, g_Table, &ADVAPI32_API_TABLE::pConvertSidToStringSidA);
  return entry ? entry(sid, text) : FALSE;
}

BOOL DynConvertStringSidToSidA(LPCSTR text, PSID* sid) {
  auto entry = FindDllEntry(&LoadAdvapi32ApiTable, g_Table, &ADVAPI32_API_TABLE::pConvertStringSidToSidA);
  return entry ? entry(text, sid) : FALSE;
}

BOOLEAN DynSystemFunction036(PVOID buffer, ULONG length) {
  auto entry = FindDllEntry(&LoadAdvapi32ApiTable, g_Table, &ADVAPI32_API_TABLE::pSystemFunction036);
  return entry ? entry(buffer, length) : FALSE;
}

PSID GetAccountSidW(const wchar_t* accountName, DWORD* error) {
  if (!accountName) {
    SetError(error, ERROR_INVALID_FUNCTION);
    return nullptr;
  }
  DWORD sidSize = 0;
  DWORD domainSize = 0;
  SID_NAME_USE use;
  // The first look-up, with no buffers, should fail with ERROR_INSUFFICIENT_BUFFER and report both
  // sizes. Success, any other error or a zero SID size ends here.
  if (LookupAccountNameW(nullptr, accountName, nullptr, &sidSize, nullptr, &domainSize, &use) ||
      GetLastError() != ERROR_INSUFFICIENT_BUFFER || sidSize == 0) {
    SetError(error, LastErrorOr(ERROR_NONE_MAPPED));
    return nullptr;
  }
  PSID sid = malloc(sidSize);
  // The domain buffer has one character more than the reported size; the domain name is needed
  // only by the call and is freed at once.
  wchar_t* domain = static_cast<wchar_t*>(malloc((domainSize + 1) * sizeof(wchar_t)));
  DWORD result = 0;
  if (!sid || !domain)
    result = ERROR_INSUFFICIENT_BUFFER;
  else if (!LookupAccountNameW(nullptr, accountName, sid, &sidSize, domain, &domainSize, &use))
    result = LastErrorOr(ERROR_NONE_MAPPED);
  free(domain);
  // On failure the SID block is freed, so nothing is left to free when null is returned.
  if (result != 0) {
    free(sid);
    sid = nullptr;
  }
  SetError(error, result);
  return sid;
}

PSID GetCurrentUserSid(DWORD* error) {
  // The token says who the process runs as; a look-up of the user name could
  // land on another account of the same name (for example a domain account).
  DWORD result = 0;
  TOKEN_USER* user = QueryProcessTokenUser(&result);
  if (!user) {
    SetError(error, result);
    return nullptr;
  }
  PSID sid = nullptr;
  // The SID is copied into a block of its own so the token block can be freed here; the caller
  // releases the result with free().
  const DWORD length = GetLengthSid(user->User.Sid);
  if (!(sid = malloc(length))) {
    result = ERROR_INSUFFICIENT_BUFFER;
  } else if (!CopySid(length, sid, user->User.Sid)) {
    result = LastErrorOr(ERROR_INVALID_SID);
    free(sid);
    sid = nullptr;
  }
  free(user);
  SetError(error, result);
  return sid;
}

char* GetCurrentUserSidStringA(DWORD* error) {
  DWORD result = 0;
  PSID sid = GetCurrentUserSid(&result);
  if (!sid) {
    SetError(error, result);
    return nullptr;
  }
  char* text = nullptr;
  if (!DynConvertSidToStringSidA(sid, &text)) {
    result = LastErrorOr(ERROR_INVALID_SID);
    text = nullptr;
  }
  // The binary SID is freed whether or not the conversion succeeded; only the text reaches the
  // caller.
  free(sid);
  SetError(error, result);
  return text;
}

PSID GetUsersGroupSid(DWORD* error) {
  PSID sid = nullptr;
  if (!DynConvertStringSidToSidA("S-1-5-32-545", &sid)) {
    SetError(error, LastErrorOr(ERROR_INVALID_SID));
    return nullptr;
  }
  SetError(error, 0);
  return sid;
}

ADVAPI32_API_TABLE* GetAdvapi32ApiTableForTest() { return g_Table; }

ADVAPI32_API_TABLE* InstallEmptyAdvapi32ApiTableForTest() {
  // The previous table is deleted first; the new one is allocated without loading the library.
  ResetAdvapi32ApiTableForTest();
  g_Table = AllocateDllTable<ADVAPI32_API_TABLE>();
  return g_Table;
}

void ResetAdvapi32ApiTableForTest(const char* libraryName) {
  // With the table gone, the next wrapper call loads the library again, by libraryName or by the
  // default.
  delete g_Table;
  g_Table = nullptr;
  g_Advapi32Library = libraryName ? libraryName : kAdvapi32Library;
}
