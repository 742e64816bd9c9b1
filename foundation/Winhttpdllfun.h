/*
 * Declares the table of WinHTTP entry pointers, the loader that fills it, wrappers with the same
 * parameters as the WinHTTP calls they forward to, and hooks that let tests inspect, replace or
 * reset the table. Callers go through the DynWinHttp functions, and each of them looks up its own
 * slot in the shared table.
 */
#pragma once
// WinHTTP client functions loaded by name on first use.
#include <windows.h>
#include <winhttp.h>

// Each pointer is typed with decltype of the function declared in winhttp.h, so a slot's type
// always matches that signature and a wrapper cannot pass arguments of the wrong types.
struct WINHTTP_API_TABLE {
  // The loaded library module; the entries are resolved from it.
  HMODULE hWinHttp;
  decltype(&::WinHttpOpen) pWinHttpOpen;
  decltype(&::WinHttpCloseHandle) pWinHttpCloseHandle;
  decltype(&::WinHttpConnect) pWinHttpConnect;
  decltype(&::WinHttpOpenRequest) pWinHttpOpenRequest;
  decltype(&::WinHttpSendRequest) pWinHttpSendRequest;
  decltype(&::WinHttpReceiveResponse) pWinHttpReceiveResponse;
  decltype(&::WinHttpQueryDataAvailable) pWinHttpQueryDataAvailable;
  decltype(&::WinHttpReadData) pWinHttpReadData;
  decltype(&::WinHttpSetOption) pWinHttpSetOption;
  decltype(&::WinHttpQueryOption) pWinHttpQueryOption;
  decltype(&::WinHttpAddRequestHeaders) pWinHttpAddRequestHeaders;
  decltype(&::WinHttpCrackUrl) pWinHttpCrackUrl;
  decltype(&::WinHttpSetTimeouts) pWinHttpSetTimeouts;
  decltype(&::WinHttpQueryHeaders) pWinHttpQueryHeaders;
};

// True once a table exists; false when the table cannot be allocated or the library cannot be
// opened, in which case nothing is kept and the next call tries again.
bool LoadWinHttpApiTable();

// When the library or the entry is missing the handle wrappers answer null and
// the others FALSE, with the last error set (callers read GetLastError).
HINTERNET DynWinHttpOpen(LPCWSTR agent, DWORD accessType, LPCWSTR proxy, LPCWSTR bypass, DWORD flags);
BOOL DynWinHttpCloseHandle(HINTERNET handle);
HINTERNET DynWinHttpConnect(HINTERNET session, LPCWSTR host, INTERNET_PORT port, DWORD reserved);
HINTERNET DynWinHttpOpenRequest(HINTERNET connection, LPCWSTR verb, LPCWSTR objectName, LPCWSTR version,
                                LPCWSTR referrer, LPCWSTR* acceptTypes, DWORD flags);
BOOL DynWinHttpSendRequest(HINTERNET request, LPCWSTR headers, DWORD headersLength, LPVOID optional,
                           DWORD optionalLength, DWORD totalLength, DWORD_PTR context);
BOOL DynWinHttpReceiveResponse(HINTERNET request, LPVOID reserved);
BOOL DynWinHttpQueryDataAvailable(HINTERNET request, LPDWORD available);
BOOL DynWinHttpReadData(HINTERNET request, LPVOID buffer, DWORD toRead, LPDWORD read);
BOOL DynWinHttpSetOption(HINTERNET handle, DWORD option, LPVOID buffer, DWORD length);
BOOL DynWinHttpQueryOption(HINTERNET handle, DWORD option, LPVOID buffer, LPDWORD length);
BOOL DynWinHttpAddRequestHeaders(HINTERNET request, LPCWSTR headers, DWORD length, DWORD modifiers);
BOOL DynWinHttpCrackUrl(LPCWSTR url, DWORD urlLength, DWORD flags, LPURL_COMPONENTS components);
BOOL DynWinHttpSetTimeouts(HINTERNET handle, int resolve, int connect, int send, int receive);
BOOL DynWinHttpQueryHeaders(HINTERNET request, DWORD infoLevel, LPCWSTR name, LPVOID buffer, LPDWORD length,
                            LPDWORD index);

// Test hooks; production code never calls them.
WINHTTP_API_TABLE* GetWinHttpApiTableForTest();
// Starts the table anew with no library behind it, so tests can set the slots they want by hand.
WINHTTP_API_TABLE* InstallEmptyWinHttpApiTableForTest();
void ResetWinHttpApiTableForTest(const char* libraryName = nullptr);
