// A Google Drive account: the drive object with its refresh token, and the
// operations, which walk paths by name from the root since the service knows
// items only by id.
#pragma once

#include "cloud/Clclouddrive.h"

// The Google Drive kind of clCloudDrive. It keeps its own refresh token beside the access token
// that the base class stores.
class clGoogleDrive : public clCloudDrive {
 public:
  ~clGoogleDrive() override;
  bool IsKindOf(const char* className) const override;
  bool ParseToken() override;
  // A borrowed pointer. It is replaced by ParseToken and released by ClearTokens and by the
  // destructor.
  const char* GetRefreshToken() const { return refreshToken_; }

  DWORD Authorize(const char* replyPage) override;
  DWORD GetAccountInfo() override;
  DWORD GetSpaceUsage(uint64_t* limit, uint64_t* usage) override;
  DWORD GetItemInfo(const wchar_t* path, CLOUD_ITEM_INFO** item) override;
  DWORD ListFolder(const wchar_t* path, CLOUD_LIST_CALLBACK callback) override;
  DWORD CreateFolder(const wchar_t* path, CLOUD_ITEM_INFO** item) override;
  DWORD DeleteItem(const wchar_t* path) override;
  DWORD DownloadRange(const wchar_t* path, uint64_t offset, void* buffer, uint32_t length, uint32_t* received) override;
  DWORD UploadData(const wchar_t* path, const void* data, uint32_t length, CLOUD_ITEM_INFO** item) override;
  DWORD DownloadToMemory(const wchar_t* path, void** buffer, uint32_t* size) override;
  DWORD DownloadToFile(const wchar_t* remotePath, const wchar_t* localPath, CLOUD_DRIVE_PROGRESS progress) override;
  DWORD UploadFile(const wchar_t* localPath, const wchar_t* remotePath, CLOUD_ITEM_INFO** item,
                   CLOUD_DRIVE_PROGRESS progress) override;
  // An empty or null id makes these behave like the path forms; otherwise the id must be plain
  // letters, digits, '_' or '-'.
  DWORD ListFolderById(const wchar_t* path, const char* id, CLOUD_LIST_CALLBACK callback) override;
  DWORD DownloadToFileById(const wchar_t* remotePath, const char* id, const wchar_t* localPath,
                           CLOUD_DRIVE_PROGRESS progress) override;
  // Tells callers that the ById variants can be used for this drive.
  bool ListsFoldersById() const override { return true; }

 protected:
  void ClearTokens() override;

 private:
  // Owned text from JsonGetString; it is released only through FreeSecretText.
  char* refreshToken_ = nullptr;
};
