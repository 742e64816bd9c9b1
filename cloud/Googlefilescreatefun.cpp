/*
 * Creates Google Drive items by posting a metadata JSON to the files resource, after first looking
 * for an existing child of the same name. For a path, it resolves the parent folder's id before
 * that lookup.
 */
#include "cloud/Googlefilescreatefun.h"

#include "cloud/Googlefilesgetfun.h"
#include "cloud/Googlefileslistfun.h"
#include "cloud/Googlerequestutil.h"
#include "foundation/Utf8util.h"

#include <cstdlib>

bool BuildGoogleItemMetadata(const char* parentId, const wchar_t* name, const char* type, std::string& json) {
  char* escaped = JsEscapeString(name);
  if (!escaped) return false;
  // Only the name is escaped. For parent p1, name a.txt and type text/plain, the JSON is
  // {"parents": ["p1"],"name": "a.txt","mimeType": "text/plain"}.
  json =
      std::string("{\"parents\": [\"") + parentId + "\"],\"name\": \"" + escaped + "\",\"mimeType\": \"" + type + "\"}";
  std::free(escaped);
  return true;
}

DWORD CreateGoogleFile(clGoogleDrive* drive, const char* parentId, const wchar_t* name, const char* type,
                       CLOUD_ITEM_INFO** item) {
  std::string json;
  if (!BuildGoogleItemMetadata(parentId, name, type, json)) return ERROR_INSUFFICIENT_BUFFER;
  GOOGLE_REQUEST request;
  request.Verb = L"POST";
  request.Path = WidenAscii(std::string("/drive/v3/files?fields=") + kGoogleItemFields);
  request.Headers = [](const char* token) { return BuildGoogleHeaders(GOOGLE_HEADERS::Create, token); };
  request.Body = json.data();
  request.BodyLength = DWORD(json.size());
  DWORD result = 0;
  char* body = RunGoogleRequest(drive, request, &result);
  if (!body) return result;
  result = ParseGoogleFile(body, item);
  std::free(body);
  return result;
}

DWORD FindOrCreateGoogleFile(clGoogleDrive* drive, const char* parentId, const wchar_t* name, const char* type,
                             CLOUD_ITEM_INFO** item) {
  // Any nonzero result of the lookup, whether not found or failed, leads to a creation.
  if (FindGoogleChild(drive, parentId, name, GOOGLE_ITEM_KIND::Any, item) == 0) return 0;
  return CreateGoogleFile(drive, parentId, name, type, item);
}

DWORD CreateGoogleItemAtPath(clGoogleDrive* drive, const std::wstring& path, const char* type, CLOUD_ITEM_INFO** item) {
  std::wstring parent, name;
  // The parent part must resolve to a folder; if it does not, its result is returned and nothing
  // is created.
  SplitGooglePath(path, &parent, &name);
  DWORD result = 0;
  char* parentId = ResolveGooglePath(drive, parent, GOOGLE_ITEM_KIND::Folder, &result);
  if (!parentId) return result;
  result = FindOrCreateGoogleFile(drive, parentId, name.c_str(), type, item);
  std::free(parentId);
  return result;
}
