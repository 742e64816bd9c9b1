/*
 * Builds variable-size records whose strings live in the same heap block as their header, and
 * keeps a cloud drive's token text, access token and account details. Each block is made by
 * measuring every string, allocating once and copying the strings in right after the struct, so a
 * single free releases everything. Token text passed in is taken over: SetTokenText stores it,
 * lets ParseToken derive the access token, and clears both if that fails. Secrets are zeroed
 * before being freed. The Dropbox drive reads the access token from the JSON token text.
 */
#include "cloud/Clclouddrive.h"

#include "foundation/Jsonutil.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

// Erases a secret before its memory goes back to the heap.
void FreeSecret(char*& text) {
  // Zeroes the bytes up to the terminator, which memset right before free might not guarantee;
  // null is allowed.
  if (text) SecureZeroMemory(text, std::strlen(text));
  std::free(text);
  text = nullptr;
}

// Size with terminator, 0 for null, so absent strings take no space. Example: "abc" gives 4.
size_t TextBytes(const char* text) { return text ? std::strlen(text) + 1 : 0; }

// Example: L"abc" with a 2-byte wchar_t gives 8.
size_t TextBytes(const wchar_t* text) { return text ? (std::wcslen(text) + 1) * sizeof(wchar_t) : 0; }

template <class Char>
Char* CopyInto(unsigned char*& at, const Char* text) {
  if (!text) return nullptr;
  size_t bytes = TextBytes(text);
  std::memcpy(at, text, bytes);
  Char* copy = reinterpret_cast<Char*>(at);
  at += bytes;
  return copy;
}

}  // namespace

CLOUD_ITEM_INFO* CreateCloudItemInfo(const CLOUD_ITEM_PARTS* parts) {
  // Example: Id "a1" and no hash give sizeof(CLOUD_ITEM_INFO) + 3 + the name's bytes + 0. The
  // caller frees the result with one free.
  size_t total =
      sizeof(CLOUD_ITEM_INFO) + TextBytes(parts->Id) + TextBytes(parts->Name) + TextBytes(parts->ContentHash);
  CLOUD_ITEM_INFO* item = static_cast<CLOUD_ITEM_INFO*>(std::malloc(total));
  if (!item) return nullptr;
  item->TotalSize = uint32_t(total);
  item->IsFolder = parts->IsFolder;
  item->Size = parts->Size;
  item->Modified = parts->Modified;
  unsigned char* at = reinterpret_cast<unsigned char*>(item + 1);
  item->Id = CopyInto(at, parts->Id);
  item->Name = CopyInto(at, parts->Name);
  item->ContentHash = CopyInto(at, parts->ContentHash);
  return item;
}

// Parts hold separately allocated strings, unlike the single info block. Nulling them makes a
// second call free nothing.
void FreeCloudItemParts(CLOUD_ITEM_PARTS* parts) {
  std::free(parts->ContentHash);
  std::free(parts->Name);
  std::free(parts->Id);
  parts->ContentHash = nullptr;
  parts->Name = nullptr;
  parts->Id = nullptr;
}

// ---- clCloudDrive ----

clCloudDrive::~clCloudDrive() {
  FreeSecret(tokenText_);
  FreeSecret(accessToken_);
  std::free(account_);
}

bool clCloudDrive::IsKindOf(const char* className) const {
  return IsClassName(className, "clCloudDrive") || clCloudThread::IsKindOf(className);
}

bool clCloudDrive::ParseToken() { return false; }

void clCloudDrive::ClearTokens() {
  FreeSecret(tokenText_);
  FreeSecret(accessToken_);
}

// Takes ownership of text whether or not it parses; on failure it is zeroed and freed.
bool clCloudDrive::SetTokenText(char* text) {
  ClearTokens();
  tokenText_ = text;
  if (ParseToken()) return true;
  ClearTokens();
  return false;
}

void clCloudDrive::SetAccessToken(char* token) {
  FreeSecret(accessToken_);
  accessToken_ = token;
}

// An older-form file that loads is written again in the protected form.
DWORD clCloudDrive::LoadTokenFile(const wchar_t* path) {
  char* text = nullptr;
  bool olderForm = false;
  // A nonzero error from decryption is returned as is.
  if (DWORD result = DecryptTokenFile(path, &text, &olderForm)) return result;
  if (!SetTokenText(text)) return ERROR_INVALID_DATA;
  if (olderForm) SaveTokenFile(path);
  return 0;
}

DWORD clCloudDrive::SaveTokenFile(const wchar_t* path) {
  // Returns 1 when there is no token text to save.
  if (!tokenText_) return 1;
  return EncryptTokenFile(path, tokenText_);
}

// Email, id and display name share one block. The old block is replaced only after allocation
// succeeds, so a failure keeps the previous details.
bool clCloudDrive::SetAccountInfo(const char* email, const char* accountId, const wchar_t* displayName) {
  size_t total = sizeof(CLOUD_ACCOUNT_BLOCK) + TextBytes(email) + TextBytes(accountId) + TextBytes(displayName);
  CLOUD_ACCOUNT_BLOCK* block = static_cast<CLOUD_ACCOUNT_BLOCK*>(std::malloc(total));
  if (!block) return false;
  block->TotalSize = uint32_t(total);
  unsigned char* at = reinterpret_cast<unsigned char*>(block + 1);
  block->Email = CopyInto(at, email);
  block->AccountId = CopyInto(at, accountId);
  block->DisplayName = CopyInto(at, displayName);
  std::free(account_);
  account_ = block;
  return true;
}

void clCloudDrive::ClearAccountInfo() {
  std::free(account_);
  account_ = nullptr;
}

const char* clCloudDrive::GetAccountId() const { return account_ ? account_->AccountId : nullptr; }

const char* clCloudDrive::GetAccountEmail() const { return account_ ? account_->Email : nullptr; }

const wchar_t* clCloudDrive::GetAccountDisplayName() const { return account_ ? account_->DisplayName : nullptr; }

// Cancels when the owner asks to stop, and fails once pagesDone reaches ListPageLimit.
DWORD clCloudDrive::CheckNextListPage(uint32_t pagesDone) {
  if (OwnerWantsStop(true)) return ERROR_CANCELLED;
  return pagesDone >= ListPageLimit ? kCloudListingTooLong : 0;
}

// The base ignores the id and works by path.
DWORD clCloudDrive::ListFolderById(const wchar_t* path, const char*, CLOUD_LIST_CALLBACK callback) {
  return ListFolder(path, callback);
}

DWORD clCloudDrive::DownloadToFileById(const wchar_t* remotePath, const char*, const wchar_t* localPath,
                                       CLOUD_DRIVE_PROGRESS progress) {
  return DownloadToFile(remotePath, localPath, progress);
}

// The operations belong to the services; the base answers 1.
DWORD clCloudDrive::Authorize(const char*) { return 1; }
DWORD clCloudDrive::GetAccountInfo() { return 1; }
DWORD clCloudDrive::GetSpaceUsage(uint64_t*, uint64_t*) { return 1; }
DWORD clCloudDrive::GetItemInfo(const wchar_t*, CLOUD_ITEM_INFO**) { return 1; }
DWORD clCloudDrive::ListFolder(const wchar_t*, CLOUD_LIST_CALLBACK) { return 1; }
DWORD clCloudDrive::CreateFolder(const wchar_t*, CLOUD_ITEM_INFO**) { return 1; }
DWORD clCloudDrive::DeleteItem(const wchar_t*) { return 1; }
DWORD clCloudDrive::DownloadRange(const wchar_t*, uint64_t, void*, uint32_t, uint32_t*) { return 1; }
DWORD clCloudDrive::UploadData(const wchar_t*, const void*, uint32_t, CLOUD_ITEM_INFO**) { return 1; }
DWORD clCloudDrive::DownloadToMemory(const wchar_t*, void**, uint32_t*) { return 1; }
DWORD clCloudDrive::DownloadToFile(const wchar_t*, const wchar_t*, CLOUD_DRIVE_PROGRESS) { return 1; }
DWORD clCloudDrive::UploadFile(const wchar_t*, const wchar_t*, CLOUD_ITEM_INFO**, CLOUD_DRIVE_PROGRESS) { return 1; }

// ---- clDropboxDrive ----

bool clDropboxDrive::IsKindOf(const char* className) const {
  return IsClassName(className, "clDropboxDrive") || clCloudDrive::IsKindOf(className);
}

// Fails without token text or without an access_token member. The extracted string passes to
// SetAccessToken, which later zeroes and frees it.
bool clDropboxDrive::ParseToken() {
  if (!GetTokenText()) return false;
  char* access = JsonGetString(GetTokenText(), "access_token");
  if (!access) return false;
  SetAccessToken(access);
  return true;
}
