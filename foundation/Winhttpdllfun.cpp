/*
 * Loads the WinHTTP library on demand and calls its functions through a table of entry pointers
 * filled once by name. Each DynWinHttp wrapper asks Entry for its slot, which hands FindDllEntry
 * the loader, the current table and the member pointer. When no entry comes back, the wrapper
 * returns nullptr or FALSE without calling anything. The table lives in g_Table from a successful
 * load until a test hook deletes it, and those hooks can also switch the library name it is loaded
 * from.
 */
#include "foundation/Winhttpdllfun.h"

#include "foundation/Dllfunutil.h"

namespace {

const char* const kWinHttpLibrary = "WinHttp.DLL";

WINHTTP_API_TABLE* g_Table = nullptr;  // set once, never freed
// The library the next load opens; ResetWinHttpApiTableForTest sets it, and a null name there
// restores kWinHttpLibrary.
const char* g_WinHttpLibrary = kWinHttpLibrary;

// Looks up one slot by member pointer, so each wrapper names its function once and gets back the
// slot's exact pointer type.
template <typename F>
F Entry(F WINHTTP_API_TABLE::*slot) {
  return FindDllEntry(&LoadWinHttpApiTable, g_Table, slot);
}

}  // namespace

bool LoadWinHttpApiTable() {
  // Once a table is present nothing is reloaded, so repeated calls cost one test; a table a test
  // installed also counts as loaded.
  if (g_Table) return true;
  WINHTTP_API_TABLE* table = AllocateDllTable<WINHTTP_API_TABLE>();
  if (!table) return false;
  table->hWinHttp = LoadSystemLibrary(g_WinHttpLibrary);
  if (!table->hWinHttp) {
    delete table;  // no table: the next call tries again
    return false;
  }
  HMODULE module = table->hWinHttp;
  // Results of ResolveDllEntry are not checked here; each wrapper tests its own slot before
  // calling it.
  ResolveDllEntry(module, "WinHttpOpen", table->pWinHttpOpen);
  ResolveDllEntry(module, "WinHttpCloseHandle", table->pWinHttpCloseHandle);
  ResolveDllEntry(module, "WinHttpConnect", table->pWinHttpConnect);
  ResolveDllEntry(module, "WinHttpOpenRequest", table->pWinHttpOpenRequest);
  ResolveDllEntry(module, "WinHttpSendRequest", table->pWinHttpSendRequest);
  ResolveDllEntry(module, "WinHttpReceiveResponse", table->pWinHttpReceiveResponse);
  ResolveDllEntry(module, "WinHttpQueryDataAvailable", table->pWinHttpQueryDataAvailable);
  ResolveDllEntry(module, "WinHttpReadData", table->pWinHttpReadData);
  ResolveDllEntry(module, "WinHttpSetOption", table->pWinHttpSetOption);
  ResolveDllEntry(module, "WinHttpQueryOption", table->pWinHttpQueryOption);
  ResolveDllEntry(module, "WinHttpAddRequestHeaders", table->pWinHttpAddRequestHeaders);
  ResolveDllEntry(module, "WinHttpCrackUrl", table->pWinHttpCrackUrl);
  ResolveDllEntry(module, "WinHttpSetTimeouts", table->pWinHttpSetTimeouts);
  ResolveDllEntry(module, "WinHttpQueryHeaders", table->pWinHttpQueryHeaders);
  // Published only after every slot has been resolved, so g_Table never points at a table still
  // being filled.
  g_Table = table;
  return true;
}

// Every wrapper below has the same shape: a null slot yields the function's failure value, nullptr
// for the calls that return handles and FALSE for the rest.
HINTERNET DynWinHttpOpen(LPCWSTR agent, DWORD accessType, LPCWSTR proxy, LPCWSTR bypass, DWORD flags) {
  auto entry = Entry(&WINHTTP_API_TABLE::pWinHttpOpen);
  return entry ? entry(agent, accessType, proxy, bypass, flags) : nullptr;
}

BOOL DynWinHttpCloseHandle(HINTERNET handle) {
  auto entry = Entry(&WINHTTP_API_TABLE::pWinHttpCloseHandle);
  return entry ? entry(handle) : FALSE;
}

HINTERNET DynWinHttpConnect(HINTERNET session, LPCWSTR host, INTERNET_PORT port, DWORD reserved) {
  auto entry = Entry(&WINHTTP_API_TABLE::pWinHttpConnect);
  return entry ? entry(session, host, port, reserved) : nullptr;
}

HINTERNET DynWinHttpOpenRequest(HINTERNET connection, LPCWSTR verb, LPCWSTR objectName, LPCWSTR version,
                                LPCWSTR referrer, LPCWSTR* acceptTypes, DWORD flags) {
  auto entry = Entry(&WINHTTP_API_TABLE::pWinHttpOpenRequest);
  return entry ? entry(connection, verb, objectName, version, referrer, acceptTypes, flags) : nullptr;
}

BOOL DynWinHttpSendRequest(HINTERNET request, LPCWSTR headers, DWORD headersLength, LPVOID optional,
                           DWORD optionalLength, DWORD totalLength, DWORD_PTR context) {
  auto entry = Entry(&WINHTTP_API_TABLE::pWinHttpSendRequest);
  return entry ? entry(request, headers, headersLength, optional, optionalLength, totalLength, context) : FALSE;
}

BOOL DynWinHttpReceiveResponse(HINTERNET request, LPVOID reserved) {
  auto entry = Entry(&WINHTTP_API_TABLE::pWinHttpReceiveResponse);
  return entry ? entry(request, reserved) : FALSE;
}

BOOL DynWinHttpQueryDataAvailable(HINTERNET request, LPDWORD available) {
  auto entry = Entry(&WINHTTP_API_TABLE::pWinHttpQueryDataAvailable);
  return entry ? entry(request, available) : FALSE;
}

BOOL DynWinHttpReadData(HINTERNET request, LPVOID buffer, DWORD toRead, LPDWORD read) {
  auto entry = Entry(&WINHTTP_API_TABLE::pWinHttpReadData);
  return entry ? entry(request, buffer, toRead, read) : FALSE;
}

BOOL DynWinHttpSetOption(HINTERNET handle, DWORD option, LPVOID buffer, DWORD length) {
  auto entry = Entry(&WINHTTP_API_TABLE::pWinHttpSetOption);
  return entry ? entry(handle, option, buffer, length) : FALSE;
}

BOOL DynWinHttpQueryOption(HINTERNET handle, DWORD option, LPVOID buffer, LPDWORD length) {
  auto entry = Entry(&WINHTTP_API_TABLE::pWinHttpQueryOption);
  return entry ? entry(handle, option, buffer, length) : FALSE;
}

BOOL DynWinHttpAddRequestHeaders(HINTERNET request, LPCWSTR headers, DWORD length, DWORD modifiers) {
  auto entry = Entry(&WINHTTP_API_TABLE::pWinHttpAddRequestHeaders);
  return entry ? entry(request, headers, length, modifiers) : FALSE;
}

BOOL DynWinHttpCrackUrl(LPCWSTR url, DWORD urlLength, DWORD flags, LPURL_COMPONENTS components) {
  auto entry = Entry(&WINHTTP_API_TABLE::pWinHttpCrackUrl);
  return entry ? entry(url, urlLength, flags, components) : FALSE;
}

BOOL DynWinHttpSetTimeouts(HINTERNET handle, int resolve, int connect, int send, int receive) {
  auto entry = Entry(&WINHTTP_API_TABLE::pWinHttpSetTimeouts);
  return entry ? entry(handle, resolve, connect, send, receive) : FALSE;
}

BOOL DynWinHttpQueryHeaders(HINTERNET request, DWORD infoLevel, LPCWSTR name, LPVOID buffer, LPDWORD length,
                            LPDWORD index) {
  auto entry = Entry(&WINHTTP_API_TABLE::pWinHttpQueryHeaders);
  return entry ? entry(request, infoLevel, name, buffer, length, index) : FALSE;
}

WINHTTP_API_TABLE* GetWinHttpApiTableForTest() { return g_Table; }

// Drops any loaded table and puts in a fresh one without opening the library. Since g_Table is
// then set, LoadWinHttpApiTable returns true at once, and tests can fill the slots they need.
WINHTTP_API_TABLE* InstallEmptyWinHttpApiTableForTest() {
  ResetWinHttpApiTableForTest();
  g_Table = AllocateDllTable<WINHTTP_API_TABLE>();
  return g_Table;
}

// Deletes the table so the next call loads again, from libraryName when one is given.
void ResetWinHttpApiTableForTest(const char* libraryName) {
  delete g_Table;
  g_Table = nullptr;
  g_WinHttpLibrary = libraryName ? libraryName : kWinHttpLibrary;
}
