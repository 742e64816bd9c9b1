#pragma once
// HTTP Server API (version 2.0) loaded by name on first use, and the guarded
// calls of the cloud sign-in's local listener.
// http.h pulls in Windows Sockets, which must come before windows.h.
#include <winsock2.h>
#include <windows.h>
#include <http.h>

struct HTTPSERVER_API_TABLE {
  HMODULE hHttpApi;
  decltype(&::HttpInitialize) pHttpInitialize;
  decltype(&::HttpTerminate) pHttpTerminate;
  decltype(&::HttpCreateHttpHandle) pHttpCreateHttpHandle;
  decltype(&::HttpAddUrl) pHttpAddUrl;
  decltype(&::HttpRemoveUrl) pHttpRemoveUrl;
  decltype(&::HttpReceiveHttpRequest) pHttpReceiveHttpRequest;
  decltype(&::HttpSendHttpResponse) pHttpSendHttpResponse;
};

bool LoadHttpServerApiTable();

// Each answers 122 when the library is missing and 1 when the entry is missing
// (last error set to the same value).
ULONG DynHttpInitialize(HTTPAPI_VERSION version, ULONG flags, PVOID reserved);
ULONG DynHttpTerminate(ULONG flags, PVOID reserved);
ULONG DynHttpCreateHttpHandle(PHANDLE queue, ULONG reserved);
ULONG DynHttpAddUrl(HANDLE queue, PCWSTR urlPrefix, PVOID reserved);
ULONG DynHttpRemoveUrl(HANDLE queue, PCWSTR urlPrefix);
ULONG DynHttpReceiveHttpRequest(HANDLE queue, HTTP_REQUEST_ID requestId, ULONG flags, PHTTP_REQUEST buffer,
                                ULONG bufferSize, PULONG bytesReceived, LPOVERLAPPED overlapped);
ULONG DynHttpSendHttpResponse(HANDLE queue, HTTP_REQUEST_ID requestId, ULONG flags, PHTTP_RESPONSE response,
                              PVOID reserved1, PULONG bytesSent, PVOID reserved2, ULONG reserved3,
                              LPOVERLAPPED overlapped, PVOID reserved4);

// Guarded calls: 0 or a Windows error. All but initialise and terminate answer
// 1 without calling the system while the API is not initialised.
ULONG HttpServerInitialize();  // once per process; 0 at once when already done
void HttpServerTerminate();
ULONG HttpServerCreateHandle(PHANDLE queue);
ULONG HttpServerAddUrl(HANDLE queue, PCWSTR urlPrefix);
ULONG HttpServerRemoveUrl(HANDLE queue, PCWSTR urlPrefix);
ULONG HttpServerReceiveRequest(HANDLE queue, HTTP_REQUEST_ID requestId, PHTTP_REQUEST buffer, ULONG bufferSize,
                               PULONG bytesReceived, LPOVERLAPPED overlapped);
ULONG HttpServerSendResponse(HANDLE queue, HTTP_REQUEST_ID requestId, PHTTP_RESPONSE response, PULONG bytesSent);
bool IsHttpServerInitialized();

// Test hooks; production code never calls them. Reset also clears the
// initialised flag (without terminating anything).
HTTPSERVER_API_TABLE* GetHttpServerApiTableForTest();
HTTPSERVER_API_TABLE* InstallEmptyHttpServerApiTableForTest();
void ResetHttpServerApiTableForTest(const char* libraryName = nullptr);
