/*
 * Reads the signed-in Google Drive account and its storage quota from the about resource, asking
 * for one field per request through QueryGoogleAbout.
 */
#include "cloud/Googleaboutfun.h"

#include "cloud/Clouddriveutil.h"
#include "cloud/Googlerequestutil.h"
#include "foundation/Jsonutil.h"
#include "foundation/Strutil.h"
#include "foundation/Utf8util.h"

#include <cstdlib>
#include <cstring>

char* QueryGoogleAbout(clGoogleDrive* drive, const char* field, DWORD* result) {
  GOOGLE_REQUEST request;
  request.Path = WidenAscii(std::string("/drive/v3/about?fields=") + field);
  // The headers are given as a function of the token rather than as fixed text.
  request.Headers = [](const char* token) { return BuildGoogleHeaders(GOOGLE_HEADERS::Json, token); };
  return RunGoogleRequest(drive, request, result);
}

DWORD clGoogleDrive::GetAccountInfo() {
  DWORD result = 0;
  char* body = QueryGoogleAbout(this, "user", &result);
  if (!body) return result;
  int user = JsonGetObject(body, "user");
  // Without a user object, the lookups run on the empty text and all of them fail.
  const char* object = user >= 0 ? body + user : "";
  char* email = JsonGetString(object, "emailAddress");
  char* id = JsonGetString(object, "permissionId");
  char* name = JsonGetString(object, "displayName");
  wchar_t* display = name ? Utf8ToUtf16(name, std::strlen(name), nullptr) : nullptr;
  // The permission id names the account's files: only a safe one is kept.
  bool kept = email && id && display && IsSafeCloudAccountId(id) && SetAccountInfo(email, id, display);
  // A missing member, an id that IsSafeCloudAccountId refuses or a refused SetAccountInfo clears
  // the stored account and gives ERROR_INVALID_DATA.
  if (!kept) ClearAccountInfo();
  std::free(display);
  std::free(name);
  std::free(id);
  std::free(email);
  std::free(body);
  return kept ? 0 : ERROR_INVALID_DATA;
}

DWORD clGoogleDrive::GetSpaceUsage(uint64_t* limit, uint64_t* usage) {
  DWORD result = 0;
  char* body = QueryGoogleAbout(this, "storageQuota", &result);
  if (!body) return result;
  int quota = JsonGetObject(body, "storageQuota");
  char* limitText = quota >= 0 ? JsonGetString(body + quota, "limit") : nullptr;
  char* usageText = quota >= 0 ? JsonGetString(body + quota, "usage") : nullptr;
  // Limit and usage arrive as decimal strings. Both must be present even when the caller asks for
  // only one, and null out pointers are skipped.
  result = limitText && usageText ? 0 : ERROR_INVALID_DATA;
  if (result == 0 && limit) *limit = DecimalStringToUInt64A(limitText);
  if (result == 0 && usage) *usage = DecimalStringToUInt64A(usageText);
  std::free(usageText);
  std::free(limitText);
  std::free(body);
  return result;
}
