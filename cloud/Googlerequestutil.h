// What every Google Drive request shares: the API host, the header texts
// with the access token, and the renewal of that token when a request fails.
#pragma once

#include "cloud/Clgoogledrive.h"

#include <functional>
#include <string>

// Header sets of the API requests, each with "Authorization: Bearer <token>".
enum class GOOGLE_HEADERS { Json, Create, Media };
std::wstring BuildGoogleHeaders(GOOGLE_HEADERS set, const char* accessToken);

// Erases a text that held a token or a code before its memory is reused.
void WipeText(std::wstring& text);
void WipeText(std::string& text);
void FreeSecretText(char*& text);

// The fields every item request asks for.
extern const char kGoogleItemFields[];
extern const char kGoogleFolderType[];
extern const char kGoogleFileType[];

// One buffer request to the API host. The headers are made from the access
// token at the time of sending, so a repeated request carries a renewed one.
struct GOOGLE_REQUEST {
  const wchar_t* Verb = L"GET";
  std::wstring Path;
  std::function<std::wstring(const char* accessToken)> Headers;
  const void* Body = nullptr;
  DWORD BodyLength = 0;
  DWORD InitialCapacity = 2048;
};

// Sends the request once: the body of a 200 reply (free()), or null with
// *result (1 for another status, 13 for an empty body).
char* SendGoogleRequest(clGoogleDrive* drive, const GOOGLE_REQUEST& request, DWORD* result);
// The same; a request that brings no body is sent once more after the
// access token was renewed (a failed renewal is the result).
char* RunGoogleRequest(clGoogleDrive* drive, const GOOGLE_REQUEST& request, DWORD* result);
// Runs attempt; when it fails (but was not cancelled by the user) the access
// token is renewed and attempt runs once more, and that is the result.
DWORD RetryAfterGoogleRefresh(clGoogleDrive* drive, const std::function<DWORD()>& attempt);

// ASCII text to UTF-16 (paths and headers of requests).
std::wstring WidenAscii(const std::string& text);

// UrlEncode of a whole text; false when memory runs out.
bool UrlEncodeText(const std::string& text, std::string& encoded);
