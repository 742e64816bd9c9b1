// Helpers for the web-facing code: reason phrases of the local sign-in listener's
// replies, URL splitting and response header queries over the WinHTTP wrappers, and the
// braced GUID text that names computers and plans.
// Heap texts are allocated with malloc and freed by the caller with free().
#pragma once

#include <windows.h>
#include <winhttp.h>

#include <cstdint>
#include <string>

// The reason phrase of a status code; "Unknown Error" for codes outside the table.
const char* GetHttpReasonPhrase(uint16_t statusCode);

// Splits a URL. 0 with a new host text, a new text of the path with its query (null
// when the URL has no path) and the port (the scheme's default when none is given);
// otherwise the split's error, 1232 when the URL has no host, 122 when memory runs out.
DWORD CrackHttpUrl(const wchar_t* url, INTERNET_PORT* port, wchar_t** host, wchar_t** path);

// A response header as a new text, or null with *error (may be null) set: 1 when the
// size query unexpectedly succeeds, 122 when memory runs out, else the last error.
wchar_t* QueryHttpHeaderText(HINTERNET request, DWORD infoLevel, DWORD* error);
wchar_t* QueryHttpLocation(HINTERNET request, DWORD* error);
// 0 with the numeric status code, or the last error.
DWORD QueryHttpStatusCode(HINTERNET request, DWORD* statusCode);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case from UuidCreate; the empty text
// when no GUID could be made (callers that store identities treat that as a failure).
std::wstring CreateGuidText();
