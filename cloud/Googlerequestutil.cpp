/*
 * Holds what every Google Drive request shares: the header texts with the bearer token, the wiping
 * of texts that held secrets, and the sending of a buffer request with one retry after the access
 * token is renewed. RunGoogleRequest wraps SendGoogleRequest in RetryAfterGoogleRefresh, and each
 * try builds its own headers, so a retry carries the new token.
 */
#include "cloud/Googlerequestutil.h"

#include "cloud/Clouddriveexecutil.h"
#include "cloud/Cloudendpoints.h"
#include "cloud/Googletokenfun.h"
#include "foundation/Urlutil.h"

#include <cstdlib>
#include <cstring>

const char kGoogleItemFields[] = "id,name,parents,mimeType,version,createdTime,modifiedTime,md5Checksum,size";
const char kGoogleFolderType[] = "application/vnd.google-apps.folder";
const char kGoogleFileType[] = "application/octet-stream";

// Each char becomes one wide char, so the text must be ASCII, as ids and encoded queries are.
std::wstring WidenAscii(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Header lines are separated by CR LF, as WinHTTP expects them.
std::wstring BuildGoogleHeaders(GOOGLE_HEADERS set, const char* accessToken) {
  // A null token gives an empty bearer value.
  std::wstring bearer = L"Authorization: Bearer " + WidenAscii(accessToken ? accessToken : "");
  switch (set) {
    case GOOGLE_HEADERS::Json:
      return L"Content-type: application/json\r\n" + bearer;
    case GOOGLE_HEADERS::Create:
      return bearer + L"\r\nContent-type: application/json";
    case GOOGLE_HEADERS::Media:
      // Media is the bearer line alone; callers join their own lines to it with CR LF.
      break;
  }
  return bearer;
}

void WipeText(std::wstring& text) {
  // SecureZeroMemory is not dropped by the optimizer, as a plain memset before clear may be.
  if (!text.empty()) SecureZeroMemory(&text[0], text.size() * sizeof(wchar_t));
  text.clear();
}

void WipeText(std::string& text) {
  if (!text.empty()) SecureZeroMemory(&text[0], text.size());
  text.clear();
}

void FreeSecretText(char*& text) {
  if (text) SecureZeroMemory(text, std::strlen(text));
  std::free(text);
  // The pointer is nulled so the caller cannot free or read it again.
  text = nullptr;
}

char* SendGoogleRequest(clGoogleDrive* drive, const GOOGLE_REQUEST& request, DWORD* result) {
  std::wstring headers = request.Headers(drive->GetAccessToken());
  clCloudJobHttpBuffer job;
  job.SetEndpoint(GetCloudEndpoints().GoogleApi);
  job.Verb = request.Verb;
  job.ObjectPath = request.Path.c_str();
  job.Headers = headers.c_str();
  job.SetBody(request.Body, request.BodyLength);
  job.InitialCapacity = request.InitialCapacity;
  char* body = ExecuteHttpBufferJob(drive, &job, result);
  WipeText(headers);
  // A call that succeeded but brought no body is 13.
  if (!body && *result == 0) *result = ERROR_INVALID_DATA;
  return body;
}

char* RunGoogleRequest(clGoogleDrive* drive, const GOOGLE_REQUEST& request, DWORD* result) {
  char* body = nullptr;
  *result = RetryAfterGoogleRefresh(drive, [&] {
    // The body of the first try is freed before the second try overwrites it.
    std::free(body);
    DWORD sent = 0;
    body = SendGoogleRequest(drive, request, &sent);
    return sent;
  });
  if (*result) {
    std::free(body);
    body = nullptr;
  }
  return body;
}

// A cancel is the user's answer and a time-out the service's pace, not a
// stale token: neither is sent again.
DWORD RetryAfterGoogleRefresh(clGoogleDrive* drive, const std::function<DWORD()>& attempt) {
  DWORD result = attempt();
  if (result == 0 || result == ERROR_CANCELLED || result == kCloudRequestTimedOut) return result;
  if (DWORD refreshed = RefreshGoogleAccessToken(drive)) return refreshed;
  return attempt();
}

bool UrlEncodeText(const std::string& text, std::string& encoded) {
  encoded.clear();
  // Empty text stays empty without a call to UrlEncode, so an absent page token costs no
  // allocation.
  if (text.empty()) return true;
  char* out = UrlEncode(text.c_str(), text.size());
  if (!out) return false;
  encoded = out;
  std::free(out);
  return true;
}
