/*
 * Carries out the drive's operations by turning a slash path into an item id and then calling the
 * request helpers with that id. ResolveGooglePath walks the path, and GetFileRecord or
 * FindGoogleChild fetch a record. Every id and record these return is heap memory that is freed
 * with std::free once the request has run. The ById variants skip the walk when they are given an
 * id that passes IsPlainGoogleId, so same-named items can be told apart. ParseToken and
 * ClearTokens keep the refresh token beside the access token that the base class holds.
 */
#include "cloud/Clgoogledrive.h"

#include "cloud/Googlefilescreatefun.h"
#include "cloud/Googlefilesdeletefun.h"
#include "cloud/Googlefilesdownloadfun.h"
#include "cloud/Googlefilesgetfun.h"
#include "cloud/Googlefileslistfun.h"
#include "cloud/Googlerequestutil.h"
#include "foundation/Jsonutil.h"

#include <cstdlib>

namespace {

// A null path becomes an empty string, so the helpers always receive a valid std::wstring.
std::wstring PathText(const wchar_t* path) { return path ? path : L""; }

// Ids go into request paths and queries: only the service's own alphabet.
bool IsPlainGoogleId(const char* id) {
  // The check runs before the character at index length is counted, so 256 characters pass and a
  // 257th fails.
  constexpr size_t kLongestId = 256;
  size_t length = 0;
  for (const char* c = id; *c; ++c, ++length) {
    const bool plain =
        (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') || *c == '_' || *c == '-';
    if (!plain || length >= kLongestId) return false;
  }
  // An empty id fails here, because the loop never ran.
  return length > 0;
}

// The record of a file (not a folder) at path.
DWORD GetFileRecord(clGoogleDrive* drive, const wchar_t* path, CLOUD_ITEM_INFO** item) {
  // On success the caller owns *item and frees it with std::free; on any failure *item is left
  // null.
  if (DWORD result = drive->GetItemInfo(path, item)) return result;
  // A folder answers 1 and a record without an id answers ERROR_INVALID_DATA, because the
  // downloads that use this need a file id.
  DWORD result = (*item)->IsFolder ? 1 : !(*item)->Id ? ERROR_INVALID_DATA : 0;
  if (result) {
    std::free(*item);
    *item = nullptr;
  }
  return result;
}

}  // namespace

clGoogleDrive::~clGoogleDrive() { FreeSecretText(refreshToken_); }

bool clGoogleDrive::IsKindOf(const char* className) const {
  return IsClassName(className, "clGoogleDrive") || clCloudDrive::IsKindOf(className);
}

// Both tokens must be present for success. When only refresh_token is missing, the access token is
// already set but refreshToken_ is left null, because the old one was released first.
bool clGoogleDrive::ParseToken() {
  if (!GetTokenText()) return false;
  char* access = JsonGetString(GetTokenText(), "access_token");
  if (!access) return false;
  SetAccessToken(access);
  FreeSecretText(refreshToken_);
  refreshToken_ = JsonGetString(GetTokenText(), "refresh_token");
  return refreshToken_ != nullptr;
}

void clGoogleDrive::ClearTokens() {
  FreeSecretText(refreshToken_);
  clCloudDrive::ClearTokens();
}

DWORD clGoogleDrive::GetItemInfo(const wchar_t* path, CLOUD_ITEM_INFO** item) {
  // The root has no parent to search, so it cannot be looked up by name and answers 1.
  if (IsGoogleRoot(path)) return 1;  // the root has no record
  std::wstring parent, name;
  // Splits off the last name so that only the parent chain has to resolve to folders; the last
  // item may be of any kind.
  SplitGooglePath(path, &parent, &name);
  DWORD result = 0;
  char* parentId = ResolveGooglePath(this, parent, GOOGLE_ITEM_KIND::Folder, &result);
  if (!parentId) return result;
  result = FindGoogleChild(this, parentId, name.c_str(), GOOGLE_ITEM_KIND::Any, item);
  std::free(parentId);
  return result;
}

DWORD clGoogleDrive::ListFolder(const wchar_t* path, CLOUD_LIST_CALLBACK callback) {
  DWORD result = 0;
  // The whole path must resolve to a folder; its id is only needed until the listing ends.
  char* id = ResolveGooglePath(this, PathText(path), GOOGLE_ITEM_KIND::Folder, &result);
  if (!id) return result;
  result = ListGoogleChildren(this, id, callback);
  std::free(id);
  return result;
}

DWORD clGoogleDrive::CreateFolder(const wchar_t* path, CLOUD_ITEM_INFO** item) {
  CLOUD_ITEM_INFO* made = nullptr;
  // When an item already exists at the path, the record that comes back may be a file; that case
  // is answered with ERROR_FILE_EXISTS instead of a folder.
  if (DWORD result = CreateGoogleItemAtPath(this, PathText(path), kGoogleFolderType, &made)) return result;
  if (!made->IsFolder) {
    std::free(made);
    return ERROR_FILE_EXISTS;
  }
  // The record is optional: a null item means the caller only wants the result, so the record is
  // freed here.
  if (item)
    *item = made;
  else
    std::free(made);
  return 0;
}

DWORD clGoogleDrive::DeleteItem(const wchar_t* path) {
  DWORD result = 0;
  // Any kind is accepted, so the same call removes files and folders.
  char* id = ResolveGooglePath(this, PathText(path), GOOGLE_ITEM_KIND::Any, &result);
  if (!id) return result;
  result = DeleteGoogleFileById(this, id);
  std::free(id);
  return result;
}

DWORD clGoogleDrive::DownloadRange(const wchar_t* path, uint64_t offset, void* buffer, uint32_t length,
                                   uint32_t* received) {
  DWORD result = 0;
  // NotFolder makes a folder at the path fail during resolution, before any range request is sent.
  char* id = ResolveGooglePath(this, PathText(path), GOOGLE_ITEM_KIND::NotFolder, &result);
  if (!id) return result;
  result = DownloadGoogleRange(this, id, offset, buffer, length, received);
  std::free(id);
  return result;
}

DWORD clGoogleDrive::DownloadToMemory(const wchar_t* path, void** buffer, uint32_t* size) {
  CLOUD_ITEM_INFO* item = nullptr;
  if (DWORD result = GetFileRecord(this, path, &item)) return result;
  *size = uint32_t(item->Size);
  // 4 GiB or more does not fit the size a memory download can hold.
  DWORD result =
      item->Size > UINT32_MAX ? ERROR_INSUFFICIENT_BUFFER : DownloadGoogleToMemory(this, item->Id, *size, buffer);
  // The record is freed whatever the download returned; on success the body belongs to the caller
  // through buffer.
  std::free(item);
  return result;
}

DWORD clGoogleDrive::DownloadToFile(const wchar_t* remotePath, const wchar_t* localPath,
                                    CLOUD_DRIVE_PROGRESS progress) {
  CLOUD_ITEM_INFO* item = nullptr;
  if (DWORD result = GetFileRecord(this, remotePath, &item)) return result;
  // The size from the record is passed along, so the download knows how many bytes to expect.
  DWORD result = DownloadGoogleToFile(this, item->Id, item->Size, localPath, progress);
  std::free(item);
  return result;
}

// Two folders or files of one name are two items here: the id tells them apart.
DWORD clGoogleDrive::ListFolderById(const wchar_t* path, const char* id, CLOUD_LIST_CALLBACK callback) {
  // A null or empty id falls back to walking the path; an id outside the plain alphabet is refused
  // before any request is made.
  if (!id || !*id) return ListFolder(path, callback);
  if (!IsPlainGoogleId(id)) return ERROR_INVALID_DATA;
  return ListGoogleChildren(this, id, callback);
}

DWORD clGoogleDrive::DownloadToFileById(const wchar_t* remotePath, const char* id, const wchar_t* localPath,
                                        CLOUD_DRIVE_PROGRESS progress) {
  if (!id || !*id) return DownloadToFile(remotePath, localPath, progress);
  if (!IsPlainGoogleId(id)) return ERROR_INVALID_DATA;
  CLOUD_ITEM_INFO* item = nullptr;
  // The record is fetched first, so a folder is refused with 1 and the download knows the file's
  // size.
  if (DWORD result = GetGoogleFileById(this, id, &item)) return result;
  DWORD result = item->IsFolder ? 1 : DownloadGoogleToFile(this, id, item->Size, localPath, progress);
  std::free(item);
  return result;
}
