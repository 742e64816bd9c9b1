// The direct children of a Dropbox folder, page by page.
#include "cloud/Dropboxfilepropertyfun.h"
#include "cloud/Dropboxrequestutil.h"
#include "foundation/Jsonutil.h"

#include <cstdlib>

namespace {

// Hands every usable entry of one page to the callback; 13 when the page
// lacks its members. *cursor (free()) and *hasMore describe what follows.
DWORD ReadListPage(clCloudDrive* drive, const char* page, CLOUD_LIST_CALLBACK callback, char** cursor, bool* hasMore) {
  unsigned char more = 0;
  int entriesAt = -1;
  int entriesEnd = -1;
  *cursor = JsonGetString(page, "cursor");
  if (!*cursor || !JsonGetBool(page, "has_more", &more) || !JsonFindMember(page, "entries", &entriesAt, &entriesEnd) ||
      page[entriesAt] != '[') {
    return ERROR_INVALID_DATA;
  }
  *hasMore = more != 0;
  uint32_t* entries = JsonListArrayElements(page, entriesAt);
  for (uint32_t* at = entries; at && *at; ++at) {
    DWORD ignored = 0;
    CLOUD_ITEM_INFO* item = ReadDropboxEntry(page + *at, DROPBOX_ENTRY_BY_TAG, &ignored);
    if (!item) continue;
    if (callback) callback(drive, item);
    std::free(item);
  }
  std::free(entries);
  return 0;
}

std::string FirstPageBody(const std::string& escapedPath) {
  return "{\"path\": \"" + escapedPath +
         "\",\"recursive\": false,\"include_media_info\": false,\"include_deleted\": false,"
         "\"include_has_explicit_shared_members\": false,\"include_mounted_folders\": true,"
         "\"include_non_downloadable_files\": false}";
}

}  // namespace

// The empty path is the account's root here, unlike in every other operation.
DWORD clDropboxDrive::ListFolder(const wchar_t* path, CLOUD_LIST_CALLBACK callback) {
  std::wstring headers = DropboxRpcHeaders(this);
  DWORD result = 0;
  char* page = DropboxPostText(this, GetCloudEndpoints().DropboxApi, L"/2/files/list_folder", headers,
                               FirstPageBody(EscapeDropboxPath(path)), &result);
  if (!page) return result ? result : ERROR_INVALID_DATA;
  uint32_t pages = 0;
  while (page) {
    char* cursor = nullptr;
    bool hasMore = false;
    result = ReadListPage(this, page, callback, &cursor, &hasMore);
    std::free(page);
    page = nullptr;
    if (result == 0 && hasMore) result = CheckNextListPage(++pages);
    if (result == 0 && hasMore) {
      page = DropboxPostText(this, GetCloudEndpoints().DropboxApi, L"/2/files/list_folder/continue", headers,
                             std::string("{\"cursor\": \"") + cursor + "\"}", &result);
      if (!page && result == 0) result = ERROR_INVALID_DATA;
    }
    std::free(cursor);
  }
  return result;
}
