// A Dropbox folder, made unless the path already names an item.
#include "cloud/Dropboxfilepropertyfun.h"
#include "cloud/Dropboxrequestutil.h"
#include "foundation/Jsonutil.h"

#include <cstdlib>

DWORD clDropboxDrive::CreateFolder(const wchar_t* path, CLOUD_ITEM_INFO** item) {
  CLOUD_ITEM_INFO* existing = nullptr;
  // Any item already at the path, file or folder, is handed back with 0. Any failure of the lookup
  // leads on to creating the folder.
  if (GetItemInfo(path, &existing) == 0) {
    HandOverDropboxItem(existing, item);
    return 0;
  }
  std::string escaped = EscapeDropboxPath(path);
  if (escaped.empty()) return ERROR_INSUFFICIENT_BUFFER;
  DWORD result = 0;
  char* reply =
      DropboxPostText(this, GetCloudEndpoints().DropboxApi, L"/2/files/create_folder_v2", DropboxRpcHeaders(this),
                      "{\"path\": \"" + escaped + "\",\"autorename\": false}", &result);
  // A null reply with result 0, an empty body, is reported as ERROR_INVALID_DATA.
  if (!reply) return result ? result : ERROR_INVALID_DATA;
  int metadata = JsonGetObject(reply, "metadata");
  CLOUD_ITEM_INFO* record = nullptr;
  // ERROR_INVALID_DATA stays the result when the reply has no metadata object.
  result = ERROR_INVALID_DATA;
  if (metadata >= 0) record = ReadDropboxEntry(reply + metadata, DROPBOX_ENTRY_FOLDER, &result);
  std::free(reply);
  HandOverDropboxItem(record, item);
  return result;
}
