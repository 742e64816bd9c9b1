// One client of one cloud account, and the worker its requests run on: it
// owns the account's token text, the access token read from it and the
// account's identity, and declares the cloud operations the services fill in.
#pragma once

#include "cloud/Clcloudjobhttp.h"
#include "cloud/Clcloudthread.h"
#include "cloud/Clouddriveutil.h"

#include <cstdint>

// One allocation: the fixed part, then the texts it points at.
struct CLOUD_ACCOUNT_BLOCK {
  uint32_t TotalSize;
  char* Email;
  char* AccountId;
  wchar_t* DisplayName;
};

// One file or folder as the operations return it: one allocation (free()).
struct CLOUD_ITEM_INFO {
  uint32_t TotalSize;
  uint32_t IsFolder;
  wchar_t* Name;
  uint64_t Size;
  CLOUD_TIME Modified;
  char* Id;
  char* ContentHash;
};

// The same fields with separate heap texts (any may be null), as a reply is
// read before the record is made.
struct CLOUD_ITEM_PARTS {
  uint32_t IsFolder;
  wchar_t* Name;
  uint64_t Size;
  CLOUD_TIME Modified;
  char* Id;
  char* ContentHash;
};

CLOUD_ITEM_INFO* CreateCloudItemInfo(const CLOUD_ITEM_PARTS* parts);
void FreeCloudItemParts(CLOUD_ITEM_PARTS* parts);

// A listing that would need more pages than a drive's ListPageLimit ends with
// this: a service that says "more" forever must not keep the caller forever.
constexpr DWORD kCloudListingTooLong = ERROR_BUFFER_OVERFLOW;
// A listing whose next page would be one it already had (the same cursor or
// page token) ends with this at once.
constexpr DWORD kCloudListingRepeats = ERROR_INVALID_DATA;
constexpr uint32_t kDefaultCloudListPages = 10000;

class clCloudDrive;
// One child of the folder being listed. A listing may hand a file again (it
// changed while the folder was paged): the one with the same id and name
// handed before in that listing is replaced by it.
typedef void (*CLOUD_LIST_CALLBACK)(clCloudDrive* drive, const CLOUD_ITEM_INFO* item);
typedef void (*CLOUD_DRIVE_PROGRESS)(clCloudDrive* drive, uint64_t done, uint64_t total);

class clCloudDrive : public clCloudThread {
 public:
  clCloudDrive() = default;
  // Does not stop the thread: owners call Stop first.
  ~clCloudDrive() override;

  bool IsKindOf(const char* className) const override;

  virtual bool ParseToken();
  virtual DWORD LoadTokenFile(const wchar_t* path);
  virtual DWORD SaveTokenFile(const wchar_t* path);
  virtual DWORD Authorize(const char* replyPage);
  virtual DWORD GetAccountInfo();
  virtual DWORD GetSpaceUsage(uint64_t* allocated, uint64_t* used);
  virtual DWORD GetItemInfo(const wchar_t* path, CLOUD_ITEM_INFO** item);
  virtual DWORD ListFolder(const wchar_t* path, CLOUD_LIST_CALLBACK callback);
  virtual DWORD CreateFolder(const wchar_t* path, CLOUD_ITEM_INFO** item);
  virtual DWORD DeleteItem(const wchar_t* path);
  virtual DWORD DownloadRange(const wchar_t* path, uint64_t offset, void* buffer, uint32_t length, uint32_t* received);
  virtual DWORD UploadData(const wchar_t* path, const void* data, uint32_t length, CLOUD_ITEM_INFO** item);
  virtual DWORD DownloadToMemory(const wchar_t* path, void** buffer, uint32_t* size);
  virtual DWORD DownloadToFile(const wchar_t* remotePath, const wchar_t* localPath, CLOUD_DRIVE_PROGRESS progress);
  virtual DWORD UploadFile(const wchar_t* localPath, const wchar_t* remotePath, CLOUD_ITEM_INFO** item,
                           CLOUD_DRIVE_PROGRESS progress);
  // The same by the item's id from a listing where the service knows items by
  // id and names need not be unique (Google Drive); the path serves the others
  // and an empty or null id.
  virtual DWORD ListFolderById(const wchar_t* path, const char* id, CLOUD_LIST_CALLBACK callback);
  virtual DWORD DownloadToFileById(const wchar_t* remotePath, const char* id, const wchar_t* localPath,
                                   CLOUD_DRIVE_PROGRESS progress);
  // True when ListFolderById lists a folder by its id (the id names the
  // folder, whatever its path); false where the path does.
  virtual bool ListsFoldersById() const { return false; }

  // Pages one ListFolder call follows at most. Between pages the owner check
  // (clCloudThread) is asked: a stop ends the listing with 1223.
  uint32_t ListPageLimit = kDefaultCloudListPages;
  // 0 while the next page may be asked for; else the listing's end result.
  DWORD CheckNextListPage(uint32_t pagesDone);

  // Takes ownership of a heap text (malloc); false when it holds no usable
  // tokens, and the drive is then left without any.
  bool SetTokenText(char* text);
  const char* GetTokenText() const { return tokenText_; }
  const char* GetAccessToken() const { return accessToken_; }
  // Takes ownership of a heap text (malloc).
  void SetAccessToken(char* token);

  bool SetAccountInfo(const char* email, const char* accountId, const wchar_t* displayName);
  // The drive is left without account data.
  void ClearAccountInfo();
  const char* GetAccountId() const;
  const char* GetAccountEmail() const;
  const wchar_t* GetAccountDisplayName() const;

 protected:
  // Frees the token text and the access token (and a service's own tokens).
  virtual void ClearTokens();

 private:
  char* tokenText_ = nullptr;
  char* accessToken_ = nullptr;
  CLOUD_ACCOUNT_BLOCK* account_ = nullptr;
};

class clDropboxDrive : public clCloudDrive {
 public:
  bool IsKindOf(const char* className) const override;
  bool ParseToken() override;
  DWORD Authorize(const char* replyPage) override;
  DWORD GetAccountInfo() override;
  DWORD GetSpaceUsage(uint64_t* allocated, uint64_t* used) override;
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
};
