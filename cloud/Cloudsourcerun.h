// The run of a plan whose source is a folder of a signed-in cloud account: the
// folder tree is listed breadth-first through the account's drive, the target
// is checked for room, and every file that no earlier version of the account
// holds is downloaded into a new version folder beside the computer folders of
// the store ("(" service ") " e-mail \ "BackupData" \ start time). Files an
// earlier version holds are only recorded in the version's ledgers.
//
// The run reports through the engine host (progress, file label, alerts, the
// history log and the run report) like the drive runs. It runs on the main
// thread; each request runs on the drive's worker while the main thread pumps,
// so pause and cancel work during a download.
//
// Names from the service are never trusted: every component must be a plain
// file name, the path must stay inside the new version, and the tree's depth
// and path length are bounded. A refused item is a failed item of the run.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cloud/Cloudaccountinfo.h"
#include "engine/Scheduletable.h"

class clCloudDrive;
struct VERSION_LEDGERS;
class clEngineHost;
struct CLOUD_ITEM_INFO;

const int LANG_TEXT_NO_INTERNET = 20271;
const int LANG_TEXT_NO_SPACE = 20134;

// Folders deeper than this below the source, and relative paths longer than
// this, are refused: the tree comes from outside and must end.
const size_t kMaxCloudFolderDepth = 64;
const size_t kMaxCloudRelativePathLength = 1024;
// Files and folders one run lists at most: a service that never stops naming
// items ends the run as failed instead of keeping it (and every later run) busy.
const size_t kMaxCloudListedItems = 1000000;
const uint32_t kMaxCloudFolderPages = 10000;

// Decimal texts of a 64-bit and a 16-bit number.
std::wstring FormatUInt64Text(uint64_t value);
std::wstring FormatUInt16Text(uint16_t value);

// One line of the run's file list, fields each followed by ";": relative path
// ("/" between names), size, attributes (0), year, month, day, hour, minute,
// second of the service's modified time.
struct CLOUD_FILE_LINE {
  std::wstring RelativePath;
  uint64_t Size = 0;
  DWORD Attributes = 0;
  SYSTEMTIME Modified = {};
};
std::wstring FormatCloudFileLine(const std::wstring& relativePath, uint64_t size, const SYSTEMTIME& modified);
// The numbers are cut from the line's end, so ";" inside a name cannot shift
// them. False for a line of another form or a time that is no date.
bool ParseCloudFileLine(const std::wstring& line, CLOUD_FILE_LINE* parsed);

// The account's folder in the store: "(" service ") " e-mail; empty when that
// is no safe folder name.
std::wstring GetCloudAccountFolderName(const std::wstring& service, const std::wstring& email);
// True when the name has the form of an account folder of a service this
// program signs into (in any letter case, as the file system compares it):
// such a folder is never any other source's.
bool IsCloudAccountFolderForm(const std::wstring& name);

// Why a remote path is refused as a file of the new version: 0 when it may be
// written, ERROR_INVALID_NAME for an unsafe component or a ledger's name at the
// version's top, ERROR_FILENAME_EXCED_RANGE when too long. relativePath uses
// "/".
DWORD CheckCloudRelativePath(const std::wstring& relativePath);
// True when the canonical form of path lies strictly inside folder.
bool IsPathStrictlyInside(const std::wstring& folder, const std::wstring& path);

class clCloudSourceRun {
 public:
  clCloudSourceRun(clEngineHost& host, const CLOUD_ACCOUNT_LIST& accounts);
  clCloudSourceRun(const clCloudSourceRun&) = delete;
  clCloudSourceRun& operator=(const clCloudSourceRun&) = delete;

  // The whole run of one plan; does nothing while the run gate is not free
  // or when the plan has no target.
  void RunCloudBackupPlan(const BACKUP_PLAN& plan, const std::vector<std::wstring>& sources);
  void ListCloudSources(const std::vector<std::wstring>& sources);
  void SelectCloudSource(const std::wstring& source);
  void ListCloudFolderTree(const std::wstring& startFolder);
  void CopyCloudFilesToDrive(const std::wstring& root, const SYSTEMTIME& start);

  // The listing callback's work for the listing now running.
  void OnCloudListItem(const CLOUD_ITEM_INFO* item);
  // The drives' owner check (clCloudThread::SetOwnerCheck): true when the run
  // is cancelled or its listing went past its bound; with mayHold it first
  // pumps messages and keeps the caller while the run is paused.
  bool CheckOwner(bool mayHold);
  // Main thread: takes in the bytes the running download has written.
  void ApplyDownloadProgress();

  // The run's own stop switch besides the run state's Stop_Flag; the window
  // registers it with the run gate, whose stop sets it. Cleared at each start.
  std::atomic<BYTE> Cloud_Stop_Flag{0};

  // Listing state, kept from one run to the next and reset at each start.
  std::wstring Cloud_Source_Service;
  std::wstring Cloud_Source_Email;
  std::wstring Cloud_Source_AccountId;
  std::wstring Cloud_Source_TokenPath;
  std::wstring Cloud_Current_Folder;
  std::deque<std::wstring> Cloud_Folder_Queue;
  std::vector<std::wstring> Cloud_File_List;
  ULONGLONG Cloud_Total_Bytes = 0;

  // The version folder of the latest download pass (gone again when it was
  // cancelled).
  std::wstring Last_Version_Folder;

  // Bounds of one run's listing: pages of one folder, items of the whole run.
  uint32_t ListPageLimit = kMaxCloudFolderPages;
  size_t ListItemLimit = kMaxCloudListedItems;

  // The worker's side of a download (progress callback); public for the
  // callback only.
  struct DOWNLOAD_STATE {
    std::atomic<uint64_t> Written{0};
    std::atomic<bool> TooLong{false};
    uint64_t Listed = 0;  // the size the listing announced
    HWND Window = nullptr;
    clCloudDrive* Drive = nullptr;
    const volatile BYTE* Pause = nullptr;
    const volatile BYTE* Stop = nullptr;
  };

 private:
  bool IsCancelled() const;
  void ClearFolderQueue();
  void FailItem(const std::wstring& remotePath, DWORD error);
  void ShowNoInternet();
  void PumpWhilePaused();
  // One file of the pass; the ledgers are saved after a download attempt.
  void CopyOneFile(clCloudDrive* drive, const std::wstring& line, const std::string& id,
                   const std::wstring& backupFolder, const std::wstring& versionFolder, std::vector<std::wstring>& pool,
                   VERSION_LEDGERS& ledgers);
  void CountFailedFile(uint64_t listedSize);
  DWORD DownloadOneFile(clCloudDrive* drive, const std::wstring& remotePath, const std::string& id,
                        const std::wstring& target, uint64_t listedSize);
  void SaveLedgers(const VERSION_LEDGERS& ledgers, const std::wstring& versionFolder);

  clEngineHost& host_;
  const CLOUD_ACCOUNT_LIST& accounts_;
  // Depth of each queued folder below the start folder (beside the queue).
  std::deque<size_t> folderDepths_;
  // The service's id of each queued folder ("" for the start folder), and of
  // each listed file beside Cloud_File_List: names need not be unique.
  std::deque<std::string> folderIds_;
  std::vector<std::string> fileIds_;
  size_t currentDepth_ = 0;
  size_t listedItems_ = 0;
  bool listingTooLong_ = false;
  // A listing past its bound: the run reports it and downloads nothing.
  bool listingFailed_ = false;
  // A folder could not be listed: it is a failed item, the rest is backed up.
  bool listingIncomplete_ = false;
  // A listing found the service unreachable before it had named any item.
  bool serviceUnreached_ = false;
  // Where the drive lists folders by id: every folder id the run has queued
  // (service, e-mail and id), so that none is walked twice.
  bool listsById_ = false;
  std::set<std::wstring> listedFolderIds_;
  // The files of the folder now listed by id and name: where each one's line
  // is in Cloud_File_List and the size it added to Cloud_Total_Bytes.
  struct LISTED_FILE {
    size_t Index;
    uint64_t Size;
  };
  std::map<std::pair<std::string, std::wstring>, LISTED_FILE> folderFiles_;
  DOWNLOAD_STATE download_;
  bool downloadActive_ = false;
};
