/*
 * Wraps the WinHTTP and RPC calls used for web requests. CrackHttpUrl copies the host and path out
 * of the URL into new heap texts. QueryHttpHeaderText uses the usual two-call pattern, first
 * asking for the size and then filling a buffer; QueryHttpLocation is that same call for the
 * Location header. QueryHttpStatusCode reads the status into a fixed buffer and parses it as
 * decimal. GetHttpReasonPhrase and CreateGuidText are standalone helpers for reply text and
 * identifiers.
 */
#include "foundation/Webutil.h"

#include "foundation/Strutil.h"
#include "foundation/Winhttpdllfun.h"

#include <rpc.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

// Returns static string literals that the caller must not free.
const char* GetHttpReasonPhrase(uint16_t statusCode) {
  switch (statusCode) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 206:
      return "Partial Content";
    case 308:
      return "Resume Incomplete";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 409:
      return "Conflict";
    case 411:
      return "Length Required";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 503:
      return "Service Unavailable";
    case 510:
      return "Not Extended";
    default:
      return "Unknown Error";
  }
}

DWORD CrackHttpUrl(const wchar_t* url, INTERNET_PORT* port, wchar_t** host, wchar_t** path) {
  // Clears the outputs first, so they are null on every failure path.
  if (host) *host = nullptr;
  if (path) *path = nullptr;
  if (!url || !port || !host || !path) return ERROR_INVALID_PARAMETER;
  URL_COMPONENTS parts;
  memset(&parts, 0, sizeof(parts));
  parts.dwStructSize = sizeof(parts);
  // -1 lengths ask for pointers into the URL rather than copies.
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!DynWinHttpCrackUrl(url, static_cast<DWORD>(wcslen(url)), 0, &parts)) return GetLastError();
  if (parts.dwHostNameLength == 0 || !parts.lpszHostName) return ERROR_HOST_UNREACHABLE;  // 1232
  // lpszHostName points into the URL and runs past the host, so exactly dwHostNameLength
  // characters are copied and then terminated.
  wchar_t* hostText = static_cast<wchar_t*>(malloc((parts.dwHostNameLength + 1) * sizeof(wchar_t)));
  if (!hostText) return ERROR_NOT_ENOUGH_MEMORY;
  wmemcpy(hostText, parts.lpszHostName, parts.dwHostNameLength);
  hostText[parts.dwHostNameLength] = L'\0';
  wchar_t* pathText = nullptr;
  if (parts.dwUrlPathLength != 0 && parts.lpszUrlPath) {
    pathText = DuplicateStringW(parts.lpszUrlPath);  // runs to the end of the URL: keeps the query
    if (!pathText) {
      free(hostText);
      return ERROR_NOT_ENOUGH_MEMORY;
    }
  }
  *host = hostText;
  *path = pathText;
  *port = parts.nPort;
  return 0;
}

wchar_t* QueryHttpHeaderText(HINTERNET request, DWORD infoLevel, DWORD* error) {
  DWORD dummy;
  if (!error) error = &dummy;
  DWORD size = 0;
  // The size query is expected to fail with ERROR_INSUFFICIENT_BUFFER, leaving the needed size in
  // bytes in size.
  if (DynWinHttpQueryHeaders(request, infoLevel, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                             WINHTTP_NO_HEADER_INDEX)) {
    *error = 1;
    return nullptr;
  }
  DWORD last = GetLastError();
  if (last != ERROR_INSUFFICIENT_BUFFER) {
    *error = last;
    return nullptr;
  }
  // Two extra zeroed bytes guarantee a wide NUL after the header text.
  wchar_t* text = static_cast<wchar_t*>(calloc(1, size + 2));
  if (!text) {
    *error = ERROR_NOT_ENOUGH_MEMORY;
    return nullptr;
  }
  if (!DynWinHttpQueryHeaders(request, infoLevel, WINHTTP_HEADER_NAME_BY_INDEX, text, &size, WINHTTP_NO_HEADER_INDEX)) {
    *error = GetLastError();
    free(text);
    return nullptr;
  }
  *error = 0;
  return text;
}

wchar_t* QueryHttpLocation(HINTERNET request, DWORD* error) {
  return QueryHttpHeaderText(request, WINHTTP_QUERY_LOCATION, error);
}

DWORD QueryHttpStatusCode(HINTERNET request, DWORD* statusCode) {
  wchar_t buffer[16] = {};                        // 32 bytes
  // Limits the query to 15 characters, so buffer[15] stays the NUL that DecimalStringToUInt64W
  // needs.
  DWORD size = sizeof(buffer) - sizeof(wchar_t);  // keep room for the terminating NUL
  if (!DynWinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE, WINHTTP_HEADER_NAME_BY_INDEX, buffer, &size,
                              WINHTTP_NO_HEADER_INDEX))
    return GetLastError();
  if (statusCode) *statusCode = static_cast<DWORD>(DecimalStringToUInt64W(buffer));
  return 0;
}

std::wstring CreateGuidText() {
  UUID id;
  if (UuidCreate(&id) != RPC_S_OK) return std::wstring();
  wchar_t text[40];
  // The braced form is 38 characters plus the NUL, which fits in the 40-character buffer.
  swprintf(text, 40, L"{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned long>(id.Data1),
           id.Data2, id.Data3, id.Data4[0], id.Data4[1], id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5],
           id.Data4[6], id.Data4[7]);
  return text;
}
