// The direct children of a Dropbox folder, page by page.
#include "cloud/Dropboxfilepropertyfun.h"
#include "cloud/Dropboxrequestutil.h"
#include "foundation/Jsonutil.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace {

struct FREE_DELETER {
  void operator()(void* block) const { std::free(block); }
};
typedef std::unique_ptr<CLOUD_ITEM_INFO, FREE_DELETER> ITEM_OWNER;
// An entry as the listing gave it: kind and id, and name.
typedef std::pair<std::string, std::wstring> ENTRY_KEY;

// Hands every usable entry of one page to the callback; 13 when the page
// lacks its members. *cursor (free()) and *hasMore describe what follows.
// The cursor also brings back entries that changed since an earlier page: a
// file given again is handed again (its newer state replaces the one handed
// before), a folder given again is the folder already handed and is not. A
// page that answers with the cursor it was asked with would be asked for
// again and again: it ends the listing with kCloudListingRepeats and none of
// its entries is given.
DWORD ReadListPage(clCloudDrive* drive, const char* page, const char* askedCursor, CLOUD_LIST_CALLBACK callback,
                   std::set<ENTRY_KEY>& listed, char** cursor, bool* hasMore) {
  unsigned char more = 0;
  int entriesAt = -1;
  int entriesEnd = -1;
  *cursor = JsonGetString(page, "cursor");
  if (!*cursor || !JsonGetBool(page, "has_more", &more) || !JsonFindMember(page, "entries", &entriesAt, &entriesEnd) ||
      page[entriesAt] != '[') {
    return ERROR_INVALID_DATA;
  }
  *hasMore = more != 0;
  if (askedCursor && std::strcmp(askedCursor, *cursor) == 0) return kCloudListingRepeats;
  uint32_t* entries = JsonListArrayElements(page, entriesAt);
  for (uint32_t* at = entries; at && *at; ++at) {
    DWORD ignored = 0;
    ITEM_OWNER item(ReadDropboxEntry(page + *at, DROPBOX_ENTRY_BY_TAG, &ignored));
    if (!item) continue;
    ENTRY_KEY key(std::string(item->IsFolder ? "d" : "f") + (item->Id ? item->Id : ""), item->Name ? item->Name : L"");
    if (!listed.insert(std::move(key)).second && item->IsFolder) continue;
    if (callback) callback(drive, item.get());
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
  std::set<ENTRY_KEY> listed;
  char* asked = nullptr;  // the cursor the page in hand was asked with
  while (page) {
    char* cursor = nullptr;
    bool hasMore = false;
    result = ReadListPage(this, page, asked, callback, listed, &cursor, &hasMore);
    std::free(page);
    page = nullptr;
    std::free(asked);
    asked = nullptr;
    if (result == 0 && hasMore) result = CheckNextListPage(++pages);
    if (result == 0 && hasMore) {
      page = DropboxPostText(this, GetCloudEndpoints().DropboxApi, L"/2/files/list_folder/continue", headers,
                             std::string("{\"cursor\": \"") + cursor + "\"}", &result);
      if (!page && result == 0) result = ERROR_INVALID_DATA;
    }
    asked = cursor;
  }
  std::free(asked);
  return result;
}
