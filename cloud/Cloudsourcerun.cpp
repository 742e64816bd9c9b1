// The cloud-source run: the run itself, the choice of the source's account and
// the breadth-first listing of its folder tree; the texts and checks of the
// run's file list. The download pass is in Cloudsourcerun_copy.cpp.
#include <winsock2.h>  // before windows.h: the cloud drive needs sockets

#include "cloud/Cloudsourcerun.h"

#include "cloud/Clclouddrive.h"
#include "cloud/Cloudaccounts.h"
#include "engine/Versionledgerutil.h"
#include "engine/Enginehost.h"
#include "engine/Runhistoryutil.h"
#include "engine/Runprologueutil.h"
#include "foundation/Filesysdllfun.h"
#include "foundation/Numtextutil.h"
#include "foundation/Strutil.h"
#include "foundation/Winfolderutil.h"

namespace {

const size_t kFileLineNumbers = 8;  // size, attributes, six date and time fields

// The run whose listing is going on: the listing callback has no other way to it.
clCloudSourceRun* g_listing_run = nullptr;

void OnCloudListItem(clCloudDrive*, const CLOUD_ITEM_INFO* item) {
  if (g_listing_run) g_listing_run->OnCloudListItem(item);
}

bool CheckRunOwner(void* run, bool mayHold) { return static_cast<clCloudSourceRun*>(run)->CheckOwner(mayHold); }

// A hourglass while the tree is listed: the listing shows no progress.
class clBusyCursor {
 public:
  explicit clBusyCursor(clEngineHost& host) : host_(host) { host_.ShowBusyCursor(true); }
  ~clBusyCursor() { host_.ShowBusyCursor(false); }
  clBusyCursor(const clBusyCursor&) = delete;
  clBusyCursor& operator=(const clBusyCursor&) = delete;

 private:
  clEngineHost& host_;
};

// A number field of the file list: at most 20 digits, the value at most limit.
bool ParseCloudNumber(const std::wstring& text, uint64_t limit, uint64_t* value) {
  return text.size() <= 20 && ParseUInt64W(text, limit, value);
}

// The service could not be reached: nothing more of the source can be
// listed, and the user is told the Internet is missing. Any other failure is
// the service's answer for one folder.
bool IsNoConnection(DWORD error) {
  return error == ERROR_WINHTTP_CANNOT_CONNECT || error == ERROR_WINHTTP_NAME_NOT_RESOLVED;
}

bool IsLedgerName(const std::wstring& name) {
  const wchar_t* const kNames[] = {kCopiedFilesName, kDuplicateFilesName, GetRepeatListFileName(),
                                   GetOriginalSizeFileName(), GetRecordFileName()};
  for (const wchar_t* ledger : kNames) {
    if (EqualPathNoCase(name, ledger)) return true;
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------- texts and checks

std::wstring FormatUInt64Text(uint64_t value) { return std::to_wstring(value); }
std::wstring FormatUInt16Text(uint16_t value) { return std::to_wstring(value); }

std::wstring FormatCloudFileLine(const std::wstring& relativePath, uint64_t size, const SYSTEMTIME& modified) {
  const WORD fields[] = {modified.wMonth, modified.wDay, modified.wHour, modified.wMinute, modified.wSecond};
  std::wstring line = relativePath + L";" + FormatUInt64Text(size) + L";0;" + FormatUInt16Text(modified.wYear) + L";";
  for (WORD f : fields) line += FormatUInt16Text(f) + L";";
  return line;
}

bool ParseCloudFileLine(const std::wstring& line, CLOUD_FILE_LINE* parsed) {
  if (line.empty() || line.back() != L';') return false;
  size_t end = line.size() - 1;
  uint64_t numbers[kFileLineNumbers];
  for (size_t i = kFileLineNumbers; i-- > 0;) {
    const size_t at = end == 0 ? std::wstring::npos : line.rfind(L';', end - 1);
    if (at == std::wstring::npos) return false;
    const uint64_t limit = i == 0 ? UINT64_MAX : 0xFFFF;
    if (!ParseCloudNumber(line.substr(at + 1, end - at - 1), limit, &numbers[i])) return false;
    end = at;
  }
  if (end == 0) return false;
  parsed->RelativePath = line.substr(0, end);
  parsed->Size = numbers[0];
  parsed->Attributes = static_cast<DWORD>(numbers[1]);
  SYSTEMTIME& t = parsed->Modified;
  t = SYSTEMTIME();
  t.wYear = static_cast<WORD>(numbers[2]);
  t.wMonth = static_cast<WORD>(numbers[3]);
  t.wDay = static_cast<WORD>(numbers[4]);
  t.wHour = static_cast<WORD>(numbers[5]);
  t.wMinute = static_cast<WORD>(numbers[6]);
  t.wSecond = static_cast<WORD>(numbers[7]);
  FILETIME check;
  return SystemTimeToFileTime(&t, &check) != FALSE;
}

namespace {

// What every account folder of the service begins with: the service word in
// parentheses and a blank.
std::wstring CloudAccountFolderPrefix(const std::wstring& service) { return L"(" + service + L") "; }

}  // namespace

std::wstring GetCloudAccountFolderName(const std::wstring& service, const std::wstring& email) {
  const std::wstring name = CloudAccountFolderPrefix(service) + email;
  return IsSafeNameComponent(name, kMaxListedNameLength) ? name : std::wstring();
}

bool IsCloudAccountFolderForm(const std::wstring& name) {
  for (const wchar_t* service : {kDropboxServiceWord, kGoogleDriveServiceWord}) {
    const std::wstring prefix = CloudAccountFolderPrefix(service);
    if (name.size() > prefix.size() && BeginsWithPathNoCase(name, prefix)) return true;
  }
  return false;
}

DWORD CheckCloudRelativePath(const std::wstring& relativePath) {
  if (relativePath.size() > kMaxCloudRelativePathLength) return ERROR_FILENAME_EXCED_RANGE;
  // "/" is the only separator of a remote path; a "\" would make one name two.
  if (relativePath.find(L'\\') != std::wstring::npos) return ERROR_INVALID_NAME;
  const std::wstring relative = ConvertSlashesToBackslashes(relativePath);
  if (!IsSafeRelativePath(relative, kMaxListedNameLength)) return ERROR_INVALID_NAME;
  // The version's own lists lie at its top; a file there must not replace them.
  if (relative.find(L'\\') == std::wstring::npos && IsLedgerName(relative)) return ERROR_INVALID_NAME;
  return 0;
}

bool IsPathStrictlyInside(const std::wstring& folder, const std::wstring& path) {
  wchar_t full[MAX_PATH * 8];
  wchar_t base[MAX_PATH * 8];
  const DWORD n = GetFullPathNameW(path.c_str(), ARRAYSIZE(full), full, nullptr);
  const DWORD m = GetFullPathNameW(folder.c_str(), ARRAYSIZE(base), base, nullptr);
  if (n == 0 || n >= ARRAYSIZE(full) || m == 0 || m >= ARRAYSIZE(base)) return false;
  const std::wstring inside = AddTrailingBackslash(RemoveTrailingBackslashes(base));
  const std::wstring canonical(full, n);
  return canonical.size() > inside.size() && BeginsWithPathNoCase(canonical, inside);
}

// ---------------------------------------------------------------- the run

clCloudSourceRun::clCloudSourceRun(clEngineHost& host, const CLOUD_ACCOUNT_LIST& accounts)
    : host_(host), accounts_(accounts) {}

bool clCloudSourceRun::IsCancelled() const { return host_.State().Stop_Flag || Cloud_Stop_Flag.load(); }

void clCloudSourceRun::ClearFolderQueue() {
  Cloud_Folder_Queue.clear();
  folderDepths_.clear();
  folderIds_.clear();
}

bool clCloudSourceRun::CheckOwner(bool mayHold) {
  if (mayHold) PumpWhilePaused();
  return IsCancelled() || listingTooLong_;
}

void clCloudSourceRun::FailItem(const std::wstring& remotePath, DWORD error) {
  host_.State().Run_Failed_StringList.push_back(FormatFailedItem(remotePath, error));
}

void clCloudSourceRun::ShowNoInternet() { host_.ShowAlertMessage(host_.LangText(LANG_TEXT_NO_INTERNET)); }

void clCloudSourceRun::RunCloudBackupPlan(const BACKUP_PLAN& plan, const std::vector<std::wstring>& sources) {
  ENGINE_RUN_STATE& run = host_.State();
  if (!host_.RunGate().IsFree() || plan.DeviceRoot.empty()) return;
  const clRunLease lease = host_.RunGate().BeginRun();
  Cloud_Stop_Flag = 0;
  if (!sources.empty()) {
    ClearFolderQueue();
    Cloud_File_List.clear();
    fileIds_.clear();
    Cloud_Total_Bytes = 0;
    listedItems_ = 0;
    listingTooLong_ = false;
    listingFailed_ = false;
    listingIncomplete_ = false;
    serviceUnreached_ = false;
    listedFolderIds_.clear();
    ListCloudSources(sources);
    run.Run_Total_Bytes = Cloud_Total_Bytes;

    if (ConfirmRunRoom(host_, {{plan.DeviceRoot, Cloud_Total_Bytes}}, LANG_TEXT_NO_SPACE) != 0) return;
    const RUN_START begun = LogRunStart(host_, plan);
    const double start = begun.Start;
    // A service never reached listed nothing: an empty version would pass
    // for a complete backup of an empty source.
    const bool unreached = serviceUnreached_ && listedItems_ == 0;
    if (!IsCancelled() && !listingFailed_ && !unreached) CopyCloudFilesToDrive(plan.DeviceRoot, begun.Start_Time);
    // A cancelled run leaves no version and no report; its end is logged.
    if (!IsCancelled()) LogRunReport(host_, plan, start);
    LogRunHistory(host_, plan, RUN_STATE_END, start);
    // A folder that could not be listed, or a listing past its bound, makes
    // the run one that did not complete: the user is told which.
    if (!IsCancelled() && (listingFailed_ || listingIncomplete_)) ShowRunFailureAlert(host_, run.Run_Failed_StringList);
  }
}

void clCloudSourceRun::ListCloudSources(const std::vector<std::wstring>& sources) {
  for (const std::wstring& source : sources) {
    if (IsCancelled() || listingFailed_) return;
    SelectCloudSource(source);
  }
}

void clCloudSourceRun::SelectCloudSource(const std::wstring& source) {
  std::wstring rest = source;
  size_t slash = rest.find(L'/');
  Cloud_Source_Service = rest.substr(0, slash);
  rest = slash == std::wstring::npos ? std::wstring() : rest.substr(slash + 1);
  slash = rest.find(L'/');
  Cloud_Source_Email = rest.substr(0, slash);
  const std::wstring startFolder = slash == std::wstring::npos ? std::wstring() : rest.substr(slash);
  Cloud_Source_AccountId.clear();
  for (const std::unique_ptr<CLOUD_USERACCOUNT_INFO>& account : accounts_) {
    if (!account || account->Service != Cloud_Source_Service) continue;
    std::wstring email;
    if (!Utf8ToWideChecked(account->Email.data(), account->Email.size(), email) || email != Cloud_Source_Email)
      continue;
    Cloud_Source_AccountId = AnsiToWide(account->Account_Id);
    break;
  }
  ListCloudFolderTree(startFolder);
}

void clCloudSourceRun::ListCloudFolderTree(const std::wstring& startFolder) {
  Cloud_Folder_Queue.push_back(startFolder);
  folderDepths_.push_back(0);
  folderIds_.push_back(std::string());
  STARTED_CLOUD_DRIVE drive = StartCloudDrive(Cloud_Source_Service);
  if (!drive) {
    // Nothing of this source can be listed; its folders must not reach the next one.
    ClearFolderQueue();
    return;
  }
  clBusyCursor busy(host_);
  Cloud_Source_TokenPath = GetCloudTokenPath(drive.get(), Cloud_Source_AccountId);
  if (drive->LoadTokenFile(Cloud_Source_TokenPath.c_str()) != 0) {
    ClearFolderQueue();
    ShowNoInternet();
    return;
  }
  drive->ListPageLimit = ListPageLimit;
  drive->SetOwnerCheck(&CheckRunOwner, this);
  listsById_ = drive->ListsFoldersById();
  while (!Cloud_Folder_Queue.empty()) {
    // Pause and Cancel reach the listing between folders as between pages.
    if (CheckOwner(true)) break;
    Cloud_Current_Folder = Cloud_Folder_Queue.front();
    currentDepth_ = folderDepths_.front();
    const std::string id = folderIds_.front();
    Cloud_Folder_Queue.pop_front();
    folderDepths_.pop_front();
    folderIds_.pop_front();
    folderFiles_.clear();
    g_listing_run = this;
    const DWORD result = drive->ListFolderById(Cloud_Current_Folder.c_str(), id.c_str(), &::OnCloudListItem);
    g_listing_run = nullptr;
    if (result == 0 || IsCancelled() || listingTooLong_) continue;
    if (result == kCloudListingTooLong) {
      ClearFolderQueue();
      FailItem(Cloud_Current_Folder, result);
      listingFailed_ = true;
      return;
    }
    if (IsNoConnection(result)) {
      ShowNoInternet();
      if (listedItems_ > 0) {
        // Lost after it answered: the folders it can no longer list are
        // failed items, or the version would pass for a complete one.
        FailItem(Cloud_Current_Folder, result);
        for (const std::wstring& folder : Cloud_Folder_Queue) FailItem(folder, result);
        listingIncomplete_ = true;
      } else {
        serviceUnreached_ = true;
      }
      ClearFolderQueue();
      return;
    }
    // A folder the service would not list (or whose id is refused) costs
    // only itself: it is a failed item and the rest of the tree goes on.
    FailItem(Cloud_Current_Folder, result);
    listingIncomplete_ = true;
  }
  ClearFolderQueue();
  // A cancel is the user's own answer; a listing past its bound is a failure.
  if (listingTooLong_ && !IsCancelled()) {
    FailItem(Cloud_Current_Folder, kCloudListingTooLong);
    listingFailed_ = true;
  }
}

void clCloudSourceRun::OnCloudListItem(const CLOUD_ITEM_INFO* item) {
  if (!item || listingTooLong_) return;
  if (++listedItems_ > ListItemLimit) {
    listingTooLong_ = true;
    return;
  }
  const std::wstring name = item->Name ? item->Name : L"";
  const std::wstring path = Cloud_Current_Folder + L"/" + name;
  std::wstring relative = path;
  if (!relative.empty() && relative[0] == L'/') relative.erase(0, 1);
  // A name that cannot be a file name here is refused with all it holds.
  if (!IsSafeNameComponent(name, kMaxListedNameLength)) return FailItem(path, ERROR_INVALID_NAME);
  if (relative.size() > kMaxCloudRelativePathLength) return FailItem(path, ERROR_FILENAME_EXCED_RANGE);
  if (item->IsFolder) {
    // A folder the run has met before (a folder inside itself, two folders
    // inside each other, one folder in two places) is walked once.
    if (listsById_ && item->Id && item->Id[0] &&
        !listedFolderIds_.insert(Cloud_Source_Service + L"/" + Cloud_Source_Email + L"/" + AnsiToWide(item->Id))
             .second) {
      return;
    }
    if (currentDepth_ + 1 > kMaxCloudFolderDepth) return FailItem(path, ERROR_FILENAME_EXCED_RANGE);
    Cloud_Folder_Queue.push_back(path);
    folderDepths_.push_back(currentDepth_ + 1);
    folderIds_.push_back(item->Id ? item->Id : "");
    return;
  }
  SYSTEMTIME modified = {};
  modified.wYear = item->Modified.Year;
  modified.wMonth = item->Modified.Month;
  modified.wDay = item->Modified.Day;
  modified.wHour = item->Modified.Hour;
  modified.wMinute = item->Modified.Minute;
  modified.wSecond = item->Modified.Second;
  std::string id = item->Id ? item->Id : "";
  std::wstring line = FormatCloudFileLine(relative, item->Size, modified);
  // A file the listing hands again (it changed while its folder was paged)
  // is backed up in its newer state, in the place of the one handed before.
  const auto given = folderFiles_.emplace(std::make_pair(id, name), LISTED_FILE{Cloud_File_List.size(), item->Size});
  if (given.second) {
    Cloud_File_List.push_back(std::move(line));
    fileIds_.push_back(std::move(id));
  } else {
    LISTED_FILE& earlier = given.first->second;
    Cloud_File_List[earlier.Index] = std::move(line);
    // A total held at its bound no longer says what it holds.
    if (Cloud_Total_Bytes != UINT64_MAX) Cloud_Total_Bytes -= earlier.Size;
    earlier.Size = item->Size;
  }
  // Sizes come from outside: a total that wrapped would pass the free-space check.
  Cloud_Total_Bytes = item->Size > UINT64_MAX - Cloud_Total_Bytes ? UINT64_MAX : Cloud_Total_Bytes + item->Size;
}
