/*
 * Turns Dropbox metadata JSON into cloud item records. RequestDropboxMetadata posts a get_metadata
 * request for an escaped path, and ReadDropboxEntry reads one entry into parts and builds the
 * record. The entry's kind comes from the caller or, for DROPBOX_ENTRY_BY_TAG, from its ".tag".
 * HandOverDropboxItem then gives the record to the caller or frees it, and GetItemInfo chains
 * these for one path.
 */
#include "cloud/Dropboxfilepropertyfun.h"

#include "cloud/Dropboxrequestutil.h"
#include "foundation/Jsonutil.h"
#include "foundation/Utf8util.h"

#include <cstdlib>
#include <cstring>

namespace {

// Fills the parts of a file entry; false when a required member is missing.
bool ReadFileParts(const char* entry, CLOUD_ITEM_PARTS* parts) {
  // A file entry needs both a parsable client_modified time and a size; content_hash is optional
  // and may stay null.
  char* modified = JsonGetString(entry, "client_modified");
  bool timed = modified && ParseCloudTime(modified, &parts->Modified);
  std::free(modified);
  if (!timed || !JsonGetUInt64(entry, "size", &parts->Size)) return false;
  parts->ContentHash = JsonGetString(entry, "content_hash");
  return true;
}

DROPBOX_ENTRY_KIND KindOfTag(const char* entry) {
  char* tag = JsonGetString(entry, ".tag");
  // DROPBOX_ENTRY_BY_TAG also marks an unusable entry: a missing tag, or any tag other than file
  // or folder, makes ReadDropboxEntry return null.
  DROPBOX_ENTRY_KIND kind = DROPBOX_ENTRY_BY_TAG;  // unusable
  if (tag && std::strcmp(tag, "file") == 0) kind = DROPBOX_ENTRY_FILE;
  if (tag && std::strcmp(tag, "folder") == 0) kind = DROPBOX_ENTRY_FOLDER;
  std::free(tag);
  return kind;
}

}  // namespace

CLOUD_ITEM_INFO* ReadDropboxEntry(const char* entry, DROPBOX_ENTRY_KIND kind, DWORD* result) {
  *result = ERROR_INVALID_DATA;
  if (kind == DROPBOX_ENTRY_BY_TAG) kind = KindOfTag(entry);
  if (kind == DROPBOX_ENTRY_BY_TAG) return nullptr;
  CLOUD_ITEM_PARTS parts = {};
  parts.IsFolder = kind == DROPBOX_ENTRY_FOLDER ? 1 : 0;
  char* name = JsonGetString(entry, "name");
  // An empty name is treated like a missing one, so the entry yields no record.
  parts.Name = name && *name ? JsUnescapeUtf8String(name) : nullptr;
  std::free(name);
  CLOUD_ITEM_INFO* item = nullptr;
  if (parts.Name && (parts.IsFolder || ReadFileParts(entry, &parts))) {
    parts.Id = JsonGetString(entry, "id");
    item = CreateCloudItemInfo(&parts);
    *result = item ? 0 : ERROR_INSUFFICIENT_BUFFER;
  }
  // The parts are freed on every path, whether or not a record was built.
  FreeCloudItemParts(&parts);
  return item;
}

void HandOverDropboxItem(CLOUD_ITEM_INFO* record, CLOUD_ITEM_INFO** item) {
  if (item) {
    *item = record;
  } else {
    // A caller passing a null item learns only the result code, and the record is not leaked.
    std::free(record);
  }
}

char* RequestDropboxMetadata(clCloudDrive* drive, const wchar_t* path, DWORD* result) {
  std::string escaped = EscapeDropboxPath(path);
  // An empty escaped path is refused before any request is sent.
  if (escaped.empty()) {
    *result = ERROR_INSUFFICIENT_BUFFER;
    return nullptr;
  }
  std::string body = "{\"path\": \"" + escaped +
                     "\",\"include_media_info\": false,\"include_deleted\": false,"
                     "\"include_has_explicit_shared_members\": false}";
  return DropboxPostText(drive, GetCloudEndpoints().DropboxApi, L"/2/files/get_metadata", DropboxRpcHeaders(drive),
                         body, result);
}

DWORD clDropboxDrive::GetItemInfo(const wchar_t* path, CLOUD_ITEM_INFO** item) {
  DWORD result = 0;
  char* reply = RequestDropboxMetadata(this, path, &result);
  if (!reply) return result ? result : ERROR_INVALID_DATA;
  CLOUD_ITEM_INFO* record = ReadDropboxEntry(reply, DROPBOX_ENTRY_BY_TAG, &result);
  std::free(reply);
  HandOverDropboxItem(record, item);
  return result;
}
