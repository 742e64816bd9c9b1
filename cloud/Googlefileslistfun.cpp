/*
 * Finds Google Drive items through search queries on the files endpoint: by name in a parent
 * folder, by a path walked one name at a time from the root, and as the paged listing of a
 * folder's children. BuildGoogleQuery makes the query text, and ListGoogleFiles sends one page of
 * it. FirstFile picks the first element of the reply's files array, which FindGoogleChildId and
 * FindGoogleChild turn into an id or a record. ListGoogleChildren follows nextPageToken until none
 * is left.
 */
#include "cloud/Googlefileslistfun.h"

#include "cloud/Googlefilesgetfun.h"
#include "cloud/Googlerequestutil.h"
#include "foundation/Jsonutil.h"
#include "foundation/Strutil.h"
#include "foundation/Utf8util.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

// The id the API takes for the root folder, used for an empty or "/" path.
const char kRootId[] = "root";
// Listing replies start with a larger buffer than the 2048 bytes other requests get.
constexpr DWORD kListCapacity = 32768;

// A name between single quotes of the query language.
bool QuotedName(const wchar_t* name, std::string& quoted) {
  size_t length = 0;
  char* utf8 = Utf16ToUtf8(name, std::wcslen(name) * sizeof(wchar_t), &length);
  if (!utf8) return false;
  quoted.clear();
  for (size_t i = 0; i < length; ++i) {
    // Backslash and apostrophe are escaped, e.g. O'Neil becomes O\'Neil, so the name cannot close
    // the quotes.
    if (utf8[i] == '\\' || utf8[i] == '\'') quoted += '\\';
    quoted += utf8[i];
  }
  std::free(utf8);
  return true;
}

char* CopyText(const char* text) {
  char* copy = static_cast<char*>(std::malloc(std::strlen(text) + 1));
  if (copy) std::strcpy(copy, text);
  return copy;
}

// The first element of the search's "files", or null with *result 13.
char* FirstFile(clGoogleDrive* drive, const char* parentId, const wchar_t* name, GOOGLE_ITEM_KIND kind,
                uint32_t* offset, DWORD* result) {
  std::string query;
  if (!BuildGoogleQuery(parentId, name, kind, query)) {
    *result = ERROR_INSUFFICIENT_BUFFER;
    return nullptr;
  }
  char* body = ListGoogleFiles(drive, query, nullptr, result);
  if (!body) return nullptr;
  uint32_t* elements = JsonGetArray(body, "files");
  // JsonGetArray gives the offsets of the elements in body, ended by a zero; no array, or a zero
  // first entry, means no match.
  if (!elements || !elements[0]) {
    std::free(elements);
    std::free(body);
    *result = ERROR_INVALID_DATA;
    return nullptr;
  }
  *offset = elements[0];
  std::free(elements);
  return body;
}

}  // namespace

bool BuildGoogleQuery(const char* parentId, const wchar_t* name, GOOGLE_ITEM_KIND kind, std::string& query) {
  query = std::string("trashed = false and '") + parentId + "' in parents";
  // Without a name, kind is not applied either, so a listing gets files and folders alike.
  if (!name) return true;
  std::string quoted;
  if (!QuotedName(name, quoted)) return false;
  query += " and name = '" + quoted + "'";
  // E.g. parent root, name a and Folder add name = 'a' and mimeType =
  // 'application/vnd.google-apps.folder' to the parent clause.
  if (kind == GOOGLE_ITEM_KIND::Folder) query += std::string(" and mimeType = '") + kGoogleFolderType + "'";
  if (kind == GOOGLE_ITEM_KIND::NotFolder) query += std::string(" and mimeType != '") + kGoogleFolderType + "'";
  return true;
}

char* ListGoogleFiles(clGoogleDrive* drive, const std::string& query, const char* pageToken, DWORD* result) {
  std::string encoded, token;
  if (!UrlEncodeText(query, encoded) || !UrlEncodeText(pageToken ? pageToken : "", token)) {
    *result = ERROR_INSUFFICIENT_BUFFER;
    return nullptr;
  }
  // Sorting by name, then by createdTime, makes the earliest created of several same-named items
  // the first match.
  std::string path = "/drive/v3/files?q=" + encoded + "&orderBy=name,createdTime&fields=nextPageToken,files(" +
                     kGoogleItemFields + ")";
  if (pageToken) path += "&pageToken=" + token;
  GOOGLE_REQUEST request;
  request.Path = WidenAscii(path);
  request.Headers = [](const char* access) { return BuildGoogleHeaders(GOOGLE_HEADERS::Json, access); };
  request.InitialCapacity = kListCapacity;
  return RunGoogleRequest(drive, request, result);
}

char* FindGoogleChildId(clGoogleDrive* drive, const char* parentId, const wchar_t* name, GOOGLE_ITEM_KIND kind,
                        DWORD* result) {
  uint32_t offset = 0;
  char* body = FirstFile(drive, parentId, name, kind, &offset, result);
  if (!body) return nullptr;
  char* id = JsonGetString(body + offset, "id");
  std::free(body);
  *result = id ? 0 : ERROR_INVALID_DATA;
  return id;
}

DWORD FindGoogleChild(clGoogleDrive* drive, const char* parentId, const wchar_t* name, GOOGLE_ITEM_KIND kind,
                      CLOUD_ITEM_INFO** item) {
  uint32_t offset = 0;
  DWORD result = 0;
  char* body = FirstFile(drive, parentId, name, kind, &offset, &result);
  if (!body) return result;
  result = ParseGoogleFile(body + offset, item);
  std::free(body);
  return result;
}

bool IsGoogleRoot(const wchar_t* path) { return !path || !path[0] || std::wcscmp(path, L"/") == 0; }

void SplitGooglePath(const std::wstring& path, std::wstring* parent, std::wstring* name) {
  // E.g. /a/b gives /a and b; /a gives the empty root and a; a with no slash also gives the root
  // and a.
  size_t slash = path.rfind(L'/');
  *parent = slash == std::wstring::npos ? L"" : path.substr(0, slash);
  *name = slash == std::wstring::npos ? path : path.substr(slash + 1);
}

char* ResolveGooglePath(clGoogleDrive* drive, const std::wstring& path, GOOGLE_ITEM_KIND kind, DWORD* result) {
  if (IsGoogleRoot(path.c_str())) {
    char* root = CopyText(kRootId);
    *result = root ? 0 : ERROR_INSUFFICIENT_BUFFER;
    return root;
  }
  std::wstring parent, name;
  SplitGooglePath(path, &parent, &name);
  // Every ancestor is resolved as a folder with one search per name, so /a/b searches for a in the
  // root and then for b in a.
  char* parentId = ResolveGooglePath(drive, parent, GOOGLE_ITEM_KIND::Folder, result);
  if (!parentId) return nullptr;
  char* id = FindGoogleChildId(drive, parentId, name.c_str(), kind, result);
  std::free(parentId);
  return id;
}

DWORD ListGoogleChildren(clGoogleDrive* drive, const char* folderId, CLOUD_LIST_CALLBACK callback) {
  std::string query;
  BuildGoogleQuery(folderId, nullptr, GOOGLE_ITEM_KIND::Any, query);
  char* pageToken = nullptr;
  DWORD result = 0;
  uint32_t pages = 0;
  do {
    // Each page after the first is numbered for CheckNextListPage, whose non-zero result stops the
    // walk.
    if (pageToken) result = drive->CheckNextListPage(++pages);
    if (result) break;
    char* body = ListGoogleFiles(drive, query, pageToken, &result);
    char* asked = pageToken;
    pageToken = nullptr;
    if (!body) {
      std::free(asked);
      break;
    }
    // A page that names itself as the next one would be asked for forever.
    char* next = JsonGetString(body, "nextPageToken");
    const bool repeats = next && asked && std::strcmp(next, asked) == 0;
    std::free(asked);
    if (repeats) {
      std::free(next);
      std::free(body);
      result = kCloudListingRepeats;
      break;
    }
    uint32_t* elements = JsonGetArray(body, "files");
    // An element that does not parse is skipped. Each record is freed after the callback, so the
    // callback must not keep it.
    for (uint32_t* at = elements; at && *at; ++at) {
      CLOUD_ITEM_INFO* item = nullptr;
      if (ParseGoogleFile(body + *at, &item) != 0) continue;
      callback(drive, item);
      std::free(item);
    }
    std::free(elements);
    pageToken = next;
    std::free(body);
  } while (pageToken);
  // Only a stop by CheckNextListPage leaves a token here.
  std::free(pageToken);
  return result;
}
