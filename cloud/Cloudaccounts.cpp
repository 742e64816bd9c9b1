/*
 * Builds and starts a drive for each service word, derives an account's file names from its id,
 * and signs accounts in. It also turns the token files in the "Cld" folder into
 * CLOUD_USERACCOUNT_INFO records. LoadCloudAccounts starts one drive per service in turn and hands
 * it to LoadCloudAccountsOfKind. That function loads each matching token file into the drive, so
 * the drive's tokens change with every file. The record is therefore built straight after each
 * load, either from the service or from the e-mail text file, depending on whether the probe host
 * can be reached.
 */
#include "cloud/Cloudaccounts.h"

#include "cloud/Clclouddrive.h"
#include "cloud/Clgoogledrive.h"
#include "cloud/Cloudhostprobe.h"
#include "cloud/Cloudsigninpage.h"
#include "foundation/Filesysdllfun.h"
#include "foundation/Fileutil.h"
#include "foundation/Handleowner.h"
#include "foundation/Strutil.h"
#include "foundation/Winfolderutil.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kDropboxIdPrefix = 5;  // "dbid:"
constexpr size_t kTokenNamePrefix = 7;  // "DB_Acn_" / "GD_Acn_"
constexpr size_t kTokenNameSuffix = 4;  // ".ini"
constexpr DWORD kNoReplyPage = 122;     // ERROR_INSUFFICIENT_BUFFER
constexpr DWORD kNoAccountData = 13;    // ERROR_INVALID_DATA

// The kind is told by class name through IsKindOf; a null drive counts as neither kind.
bool IsDropbox(const clCloudDrive* drive) { return drive && drive->IsKindOf("clDropboxDrive"); }
bool IsGoogleDrive(const clCloudDrive* drive) { return drive && drive->IsKindOf("clGoogleDrive"); }

// Which token files a drive takes: those of its service, or all for another kind.
bool IsTokenFileOfKind(const clCloudDrive* drive, const wchar_t* name) {
  // Only the first two characters are compared, so any name beginning with them is tried.
  if (IsDropbox(drive)) return std::wcsncmp(name, L"DB", 2) == 0;
  if (IsGoogleDrive(drive)) return std::wcsncmp(name, L"GD", 2) == 0;
  return true;
}

// The account id a token file's name carries, or empty when it could not
// safely name the account's files.
std::string AccountIdOfTokenFile(const std::wstring& name) {
  // Only the lengths of the prefix and suffix are removed, not their text. For example
  // "GD_Acn_abc.ini" has 14 characters, and substr(7, 3) gives "abc". A name of 11 characters or
  // fewer gives no id.
  if (name.size() <= kTokenNamePrefix + kTokenNameSuffix) return std::string();
  std::string id;
  // A name whose characters do not convert gives no id, so no file path can be built from an
  // altered form of it.
  if (!WideToAnsiChecked(name.substr(kTokenNamePrefix, name.size() - kTokenNamePrefix - kTokenNameSuffix), id)) {
    return std::string();
  }
  return IsSafeCloudAccountId(id.c_str()) ? id : std::string();
}

// The first line of the account's e-mail text file (UTF-8); false when the
// file is missing or holds no e-mail.
bool ReadAccountEmail(const std::wstring& path, std::string* email) {
  std::vector<BYTE> bytes;
  if (path.empty() || ReadFileToVector(path.c_str(), bytes) != 0) return false;
  std::string text(bytes.begin(), bytes.end());
  // A UTF-8 byte order mark would otherwise become part of the e-mail.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  *email = text.substr(0, text.find_first_of("\r\n"));
  return !email->empty();
}

// The record made without the internet leaves Display_Name empty; its access token is the one just
// loaded from the token file.
std::unique_ptr<CLOUD_USERACCOUNT_INFO> MakeOfflineRecord(const clCloudDrive* drive, const std::string& id) {
  std::string email;
  if (!ReadAccountEmail(GetCloudAccountInfoPath(drive, AnsiToWide(id)), &email)) return nullptr;
  auto record = std::make_unique<CLOUD_USERACCOUNT_INFO>();
  record->Service = GetCloudServiceWord(drive);
  record->Access_Token = drive->GetAccessToken() ? drive->GetAccessToken() : "";
  record->Account_Id = id;
  record->Email = email;
  return record;
}

std::unique_ptr<CLOUD_USERACCOUNT_INFO> MakeOnlineRecord(clCloudDrive* drive) {
  // When the account query fails, no record is made for this token file.
  if (drive->GetAccountInfo() != 0) return nullptr;
  std::string id = GetShortCloudAccountId(drive);
  if (id.empty()) return nullptr;
  auto record = std::make_unique<CLOUD_USERACCOUNT_INFO>();
  record->Service = GetCloudServiceWord(drive);
  record->Access_Token = drive->GetAccessToken() ? drive->GetAccessToken() : "";
  record->Account_Id = id;
  if (drive->GetAccountDisplayName()) record->Display_Name = drive->GetAccountDisplayName();
  if (drive->GetAccountEmail()) record->Email = drive->GetAccountEmail();
  return record;
}

}  // namespace

// The worker is stopped before the delete, because the base destructor does not stop the thread.
void clCloudDriveStopper::operator()(clCloudDrive* drive) const {
  drive->Stop();
  delete drive;
}

STARTED_CLOUD_DRIVE StartCloudDrive(const std::wstring& serviceWord) {
  std::unique_ptr<clCloudDrive> drive;
  if (serviceWord == kDropboxServiceWord) {
    drive = std::make_unique<clDropboxDrive>();
  } else if (serviceWord == kGoogleDriveServiceWord) {
    drive = std::make_unique<clGoogleDrive>();
  }
  // Before Start succeeds, the drive is held by a plain unique_ptr, so a drive whose worker never
  // started is deleted without Stop.
  if (!drive || drive->Start() != 0) return nullptr;
  return STARTED_CLOUD_DRIVE(drive.release());
}

std::wstring GetCloudServiceWord(const clCloudDrive* drive) {
  if (IsDropbox(drive)) return kDropboxServiceWord;
  if (IsGoogleDrive(drive)) return kGoogleDriveServiceWord;
  return std::wstring();
}

std::string GetShortCloudAccountId(const clCloudDrive* drive) {
  const char* id = drive ? drive->GetAccountId() : nullptr;
  if (!id) return std::string();
  std::string shortId = id;
  // For example "dbid:AAB" becomes "AAB"; an id of five characters or fewer becomes empty and is
  // then refused.
  if (IsDropbox(drive)) shortId = shortId.size() > kDropboxIdPrefix ? shortId.substr(kDropboxIdPrefix) : "";
  return IsSafeCloudAccountId(shortId.c_str()) ? shortId : std::string();
}

std::wstring GetCloudTokenPath(const clCloudDrive* drive, const std::wstring& accountId) {
  if (IsDropbox(drive)) return GetDropboxTokenPath(accountId, true);
  if (IsGoogleDrive(drive)) return GetGoogleDriveTokenPath(accountId, true);
  return std::wstring();
}

std::wstring GetCloudAccountInfoPath(const clCloudDrive* drive, const std::wstring& accountId) {
  if (IsDropbox(drive)) return GetDropboxAccountInfoPath(accountId, true);
  if (IsGoogleDrive(drive)) return GetGoogleDriveAccountInfoPath(accountId, true);
  return std::wstring();
}

// Each step needs the one before it: the account id comes from GetAccountInfo, and the token path
// comes from that id. The reply page is freed as soon as Authorize returns.
DWORD SignInCloudAccount(clCloudDrive* drive) {
  char* page = GetSignInReplyPage(drive);
  if (!page) return kNoReplyPage;
  DWORD result = drive->Authorize(page);
  std::free(page);
  if (result) return result;
  if ((result = drive->GetAccountInfo()) != 0) return result;
  const std::string id = GetShortCloudAccountId(drive);
  if (id.empty()) return kNoAccountData;
  const std::wstring path = GetCloudTokenPath(drive, AnsiToWide(id));
  if (path.empty()) return kNoAccountData;
  return drive->SaveTokenFile(path.c_str());
}

void LoadCloudAccountsOfKind(clCloudDrive* drive, CLOUD_ACCOUNT_LIST& accounts) {
  const std::wstring folder = GetCloudTokenFolder(false);
  WIN32_FIND_DATAW found;
  // The token folder is not created here, so when it is missing the find fails and nothing is
  // added.
  clFindHandle find(FsFindFirstFileW((folder + L"\\*").c_str(), &found));
  if (!find.Valid()) return;
  do {
    // Folders and system files are never treated as token files.
    if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_SYSTEM)) continue;
    if (!IsTokenFileOfKind(drive, found.cFileName)) continue;
    const std::wstring name = found.cFileName;
    // A file that does not load is skipped; one that loads replaces the tokens the drive held
    // before.
    if (drive->LoadTokenFile((folder + L"\\" + name).c_str()) != 0) continue;
    const std::string id = AccountIdOfTokenFile(name);
    if (id.empty()) continue;  // a name no account of ours could have
    std::unique_ptr<CLOUD_USERACCOUNT_INFO> record;
    // Reachability is probed once for each token file, so a single load can mix records made
    // online and offline.
    if (IsHostUnreachable(GetCloudProbePort(), GetCloudProbeHost().c_str())) {
      record = MakeOfflineRecord(drive, id);
    } else {
      record = MakeOnlineRecord(drive);
    }
    if (record) accounts.push_back(std::move(record));
  } while (FsFindNextFileW(find.Get(), &found));
}

void LoadCloudAccounts(CLOUD_ACCOUNT_LIST& accounts) {
  // The list is emptied first, so calling this again does not duplicate records.
  accounts.clear();
  for (const wchar_t* service : {kDropboxServiceWord, kGoogleDriveServiceWord}) {
    // A service whose worker does not start adds nothing. Each drive is stopped and deleted at the
    // end of its loop pass.
    STARTED_CLOUD_DRIVE drive = StartCloudDrive(service);
    if (drive) LoadCloudAccountsOfKind(drive.get(), accounts);
  }
}
