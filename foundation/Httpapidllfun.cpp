/*
 * Loads the HTTP Server API library by name into a process-wide table on first use, and wraps its
 * calls. Each Dyn wrapper looks up its slot through Entry, which loads the table when needed and
 * turns a missing library or entry into an error code instead of making a call. The HttpServer
 * calls sit above the wrappers. Initialise sets a process flag and terminate clears it. The others
 * refuse with ERROR_INVALID_FUNCTION until the flag is set.
 */
#include "foundation/Httpapidllfun.h"

#include "foundation/Dllfunutil.h"

namespace {

const char* const kHttpApiLibrary = "httpapi.DLL";

// Holds a table only once its library has loaded, so while it is null every lookup tries the load
// again.
HTTPSERVER_API_TABLE* g_Table = nullptr;  // set once, never freed
const char* g_HttpApiLibrary = kHttpApiLibrary;
// Set only by a successful HttpServerInitialize; cleared by a successful HttpServerTerminate or by
// the test reset.
bool g_Initialized = false;

// The entry, or null with the wrapper's answer in `failure` (and as last error).
template <typename F>
F Entry(F HTTPSERVER_API_TABLE::*slot, ULONG& failure) {
  DllEntryState state;
  // LoadHttpServerApiTable is handed over as the loader, so the first wrapper call of the process
  // is what loads the library.
  F entry = FindDllEntry(&LoadHttpServerApiTable, g_Table, slot, &state);
  if (!entry) {
    // A missing library answers ERROR_INSUFFICIENT_BUFFER and any other miss
    // ERROR_INVALID_FUNCTION. failure is written only on a miss, so each caller starts it at 0 and
    // reads it only when the entry is null.
    failure = state == DllEntryState::LibraryMissing ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_FUNCTION;
    SetLastError(failure);
  }
  return entry;
}

}  // namespace

bool LoadHttpServerApiTable() {
  // A published table is reused as it is. The exports below are each looked up on their own, and
  // no single lookup decides whether the load succeeds.
  if (g_Table) return true;
  HTTPSERVER_API_TABLE* table = AllocateDllTable<HTTPSERVER_API_TABLE>();
  if (!table) return false;
  table->hHttpApi = LoadSystemLibrary(g_HttpApiLibrary);
  if (!table->hHttpApi) {
    delete table;  // no table: the next call tries again
    return false;
  }
  HMODULE module = table->hHttpApi;
  ResolveDllEntry(module, "HttpInitialize", table->pHttpInitialize);
  ResolveDllEntry(module, "HttpTerminate", table->pHttpTerminate);
  ResolveDllEntry(module, "HttpCreateHttpHandle", table->pHttpCreateHttpHandle);
  ResolveDllEntry(module, "HttpAddUrl", table->pHttpAddUrl);
  ResolveDllEntry(module, "HttpRemoveUrl", table->pHttpRemoveUrl);
  ResolveDllEntry(module, "HttpReceiveHttpRequest", table->pHttpReceiveHttpRequest);
  ResolveDllEntry(module, "HttpSendHttpResponse", table->pHttpSendHttpResponse);
  // Published only after every lookup, so no other call ever sees a table whose module is missing.
  g_Table = table;
  return true;
}

ULONG DynHttpInitialize(HTTPAPI_VERSION version, ULONG flags, PVOID reserved) {
  ULONG failure = 0;
  auto entry = Entry(&HTTPSERVER_API_TABLE::pHttpInitialize, failure);
  return entry ? entry(version, flags, reserved) : failure;
}

ULONG DynHttpTerminate(ULONG flags, PVOID reserved) {
  ULONG failure = 0;
  auto entry = Entry(&HTTPSERVER_API_TABLE::pHttpTerminate, failure);
  return entry ? entry(flags, reserved) : failure;
}

ULONG DynHttpCreateHttpHandle(PHANDLE queue, ULONG reserved) {
  ULONG failure = 0;
  auto entry = Entry(&HTTPSERVER_API_TABLE::pHttpCreateHttpHandle, failure);
  return entry ? entry(queue, reserved) : failure;
}

ULONG DynHttpAddUrl(HANDLE queue, PCWSTR urlPrefix, PVOID reserved) {
  ULONG failure = 0;
  auto entry = Entry(&HTTPSERVER_API_TABLE::pHttpAddUrl, failure);
  return entry ? entry(queue, urlPrefix, reserved) : failure;
}

ULONG DynHttpRemoveUrl(HANDLE queue, PCWSTR urlPrefix) {
  ULONG failure = 0;
  auto entry = Entry(&HTTPSERVER_API_TABLE::pHttpRemoveUrl, failure);
  return entry ? entry(queue, urlPrefix) : failure;
}

ULONG DynHttpReceiveHttpRequest(HANDLE queue, HTTP_REQUEST_ID requestId, ULONG flags, PHTTP_REQUEST buffer,
                                ULONG bufferSize, PULONG bytesReceived, LPOVERLAPPED overlapped) {
  ULONG failure = 0;
  auto entry = Entry(&HTTPSERVER_API_TABLE::pHttpReceiveHttpRequest, failure);
  return entry ? entry(queue, requestId, flags, buffer, bufferSize, bytesReceived, overlapped) : failure;
}

ULONG DynHttpSendHttpResponse(HANDLE queue, HTTP_REQUEST_ID requestId, ULONG flags, PHTTP_RESPONSE response,
                              PVOID reserved1, PULONG bytesSent, PVOID reserved2, ULONG reserved3,
                              LPOVERLAPPED overlapped, PVOID reserved4) {
  ULONG failure = 0;
  auto entry = Entry(&HTTPSERVER_API_TABLE::pHttpSendHttpResponse, failure);
  return entry ? entry(queue, requestId, flags, response, reserved1, bytesSent, reserved2, reserved3, overlapped,
                       reserved4)
               : failure;
}

ULONG HttpServerInitialize() {
  // A repeated call skips HttpInitialize. Because the flag is set only on success, a failed call
  // can simply be retried.
  if (g_Initialized) return NO_ERROR;
  const HTTPAPI_VERSION version = HTTPAPI_VERSION_2;
  // Requests version 2 of the API with the server flag, the same flag HttpServerTerminate passes
  // back.
  const ULONG result = DynHttpInitialize(version, HTTP_INITIALIZE_SERVER, nullptr);
  if (result != NO_ERROR) return result;
  g_Initialized = true;
  return NO_ERROR;
}

void HttpServerTerminate() {
  // The flag drops only when HttpTerminate succeeds; after a failed terminate the guarded calls
  // keep working.
  if (g_Initialized && DynHttpTerminate(HTTP_INITIALIZE_SERVER, nullptr) == NO_ERROR) g_Initialized = false;
}

ULONG HttpServerCreateHandle(PHANDLE queue) {
  // Refused before initialisation without touching the system, as are the other guarded calls
  // below.
  if (!g_Initialized) return ERROR_INVALID_FUNCTION;
  return DynHttpCreateHttpHandle(queue, 0);
}

ULONG HttpServerAddUrl(HANDLE queue, PCWSTR urlPrefix) {
  if (!g_Initialized) return ERROR_INVALID_FUNCTION;
  return DynHttpAddUrl(queue, urlPrefix, nullptr);
}

ULONG HttpServerRemoveUrl(HANDLE queue, PCWSTR urlPrefix) {
  if (!g_Initialized) return ERROR_INVALID_FUNCTION;
  return DynHttpRemoveUrl(queue, urlPrefix);
}

ULONG HttpServerReceiveRequest(HANDLE queue, HTTP_REQUEST_ID requestId, PHTTP_REQUEST buffer, ULONG bufferSize,
                               PULONG bytesReceived, LPOVERLAPPED overlapped) {
  if (!g_Initialized) return ERROR_INVALID_FUNCTION;
  // Flags 0 and the caller's overlapped are passed through, so synchronous or asynchronous receipt
  // is the caller's choice.
  return DynHttpReceiveHttpRequest(queue, requestId, 0, buffer, bufferSize, bytesReceived, overlapped);
}

ULONG HttpServerSendResponse(HANDLE queue, HTTP_REQUEST_ID requestId, PHTTP_RESPONSE response, PULONG bytesSent) {
  if (!g_Initialized) return ERROR_INVALID_FUNCTION;
  // No overlapped structure is passed, so the response is sent synchronously, and the reserved
  // arguments are null or 0.
  return DynHttpSendHttpResponse(queue, requestId, 0, response, nullptr, bytesSent, nullptr, 0, nullptr, nullptr);
}

bool IsHttpServerInitialized() { return g_Initialized; }

HTTPSERVER_API_TABLE* GetHttpServerApiTableForTest() { return g_Table; }

HTTPSERVER_API_TABLE* InstallEmptyHttpServerApiTableForTest() {
  // Resetting first deletes any old table, restores the default library name and clears the flag.
  // The next lookups then see a table with no module and no entries.
  ResetHttpServerApiTableForTest();
  g_Table = AllocateDllTable<HTTPSERVER_API_TABLE>();
  return g_Table;
}

void ResetHttpServerApiTableForTest(const char* libraryName) {
  // Deletes the table but leaves its module loaded, and clears the flag without calling
  // HttpTerminate.
  delete g_Table;
  g_Table = nullptr;
  g_HttpApiLibrary = libraryName ? libraryName : kHttpApiLibrary;
  g_Initialized = false;
}
