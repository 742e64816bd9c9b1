// Restore of one item of the backup store: a whole version folder, or a
// folder or file inside a version (or inside the "Realtime" mirror). A
// version holds only what changed at its run; its "FileList_Repeat.ini" names
// the older copies of the unchanged files, so every restore makes two passes:
// the version's own files, then the listed older copies that fall under the
// item. Kind 1 writes every file back to the path it was backed up from;
// kind 0 (drag-out) writes the item into a chosen folder.
//
// A restore never damages the user's current files: every file is written
// beside its target first and replaces it only when complete, so a failed or
// stopped copy leaves the existing file as it was.
#pragma once
#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

class clEngineHost;
struct PLAN_RECORD;

enum : int {
  RESTORE_KIND_DRAG_OUT = 0,  // into a chosen folder
  RESTORE_KIND_ORIGIN = 1,    // back to where the files came from
};

const int LANG_TEXT_RESTORE_NO_SPACE = 20201;
// A drag-out into a backup store (the store folder at the root of the item's
// or the drop folder's drive, or anything below it, wherever links lead) is
// refused with this error before anything is written.
const DWORD kDropInStoreError = ERROR_ACCESS_DENIED;
// Failed items a restore keeps in its list; more are only counted
// (Run_Failed_Left_Out), so the count stays exact in bounded memory.
const size_t kMaxKeptFailedItems = 10000;

// ---- Path texts ----

// The text before the last "\" (the separator excluded); "" when there is none.
std::wstring GetTextBeforeLastBackslash(const std::wstring& path);
// The text from offset on with ":" after its first character ("C\Users\a"
// -> "C:\Users\a", "C" -> "C:"); "" when nothing follows the offset.
std::wstring StoreFormToSourcePath(const std::wstring& path, size_t offset);
// A restore target on the computer must be a drive path: "X:" or "X:\...".
bool IsDrivePathTarget(const std::wstring& path);
// The five list files a version folder may hold ("Record.ini", "OriSize.ini",
// "FileList_Repeat.ini", "CopiedFiles.ini", "DuplicateFiles.ini"). They are
// the version's own only directly inside the version folder; deeper down a
// file of that name is a user's file.
// The temporary file a list is written to before it takes its name
// ("<list>.~XXXXXXXX.tmp") counts as that list: a run killed while writing
// leaves it behind, and it is no backed-up file.
bool IsVersionListFileName(const std::wstring& name);
// The "BackupData" folder (B) that holds an item: the drive root, the store
// folder, the computer folder named by the path itself, "BackupData". "" when
// the path is not strictly inside a version or mirror folder of a store.
std::wstring GetBackupDataFolderOfItem(const std::wstring& itemPath);
// The version folder of an item inside B: B\ + the first component after B.
std::wstring GetVersionFolderOfItem(const std::wstring& itemPath, const std::wstring& backupDataFolder);

// ---- Per-version lists ----

// Lines of a per-version list, read piece by piece: a list on a drive may be
// huge, so only its non-empty lines are kept, and a list larger than maxBytes
// is not read at all (ERROR_FILE_TOO_LARGE). UTF-8, else the ANSI code page.
// 0 or the error of reading (lines empty then).
const ULONGLONG kMaxVersionListBytes = 64ULL * 1024 * 1024;
// No path is longer than 32767 characters: a longer line names nothing.
const size_t kMaxVersionListLineBytes = 32767 * 3;
// Called per non-empty line in order; tooLong lines (text empty) are refused
// unread. Answers false to stop reading.
typedef std::function<bool(const std::wstring& line, bool tooLong)> VERSION_LIST_VISIT;
// The same lines handed on one by one, never all held at once; lines longer
// than kMaxVersionListLineBytes are refused. 0 or the error of reading.
DWORD ForEachVersionListLine(const std::wstring& path, const VERSION_LIST_VISIT& visit,
                             ULONGLONG maxBytes = kMaxVersionListBytes);
DWORD ReadVersionListLines(const std::wstring& path, std::vector<std::wstring>& lines,
                           ULONGLONG maxBytes = kMaxVersionListBytes);
bool LoadVersionListLines(const std::wstring& path, std::vector<std::wstring>& lines);
// "OriSize.ini" of a version as sizes by path without its drive root, read
// line by line; with `below`, only the paths at or below that item of the
// version, and never more than kMaxKeptOriginalSizes of them.
typedef std::map<std::wstring, ULONGLONG> ORIGINAL_SIZE_MAP;
const size_t kMaxKeptOriginalSizes = 1000000;
void LoadOriginalSizes(const std::wstring& versionFolder, ORIGINAL_SIZE_MAP& sizes,
                       const std::wstring& below = std::wstring());
// A line of "FileList_Repeat.ini" may only name a file of the same BackupData
// folder: it must begin with B's path without its drive root and a
// backslash (compared without regard to case, as the file system does),
// name a version folder ("yyyymmdd_hhnnss") next, and hold no "." or ".."
// component, no ":" and no "/".
bool IsRepeatLineInsideStore(const std::wstring& line, const std::wstring& backupDataFolder);

// One listed older copy that belongs to the restored item.
struct RESTORE_REPEAT_ENTRY {
  std::wstring Older_Copy;     // full path of the physical copy (drive root of V + line)
  std::wstring Relative_Path;  // its path inside its version, as it would be named in V
};
// The entries of V's repeat list that belong to S (S itself when a file,
// everything below S when a folder, everything when S is V). Lines that leave
// the store are not returned; they go to `refused` (may be null). 0, or the
// error of a list that exists but cannot be read (too large, say), or of a
// version that is gone with its list (a drive pulled).
DWORD CollectRepeatEntries(const std::wstring& versionFolder, const std::wstring& itemPath, bool itemIsFolder,
                           const std::wstring& backupDataFolder, std::vector<RESTORE_REPEAT_ENTRY>& entries,
                           std::vector<std::wstring>* refused);
// The same handed on line by line, never all held at once: visit gets each
// entry that belongs to S, and null with the line for each line that leaves
// the store (an empty line for one longer than any path); it answers false
// to stop.
typedef std::function<bool(const RESTORE_REPEAT_ENTRY* entry, const std::wstring& line)> REPEAT_ENTRY_VISIT;
DWORD ForEachRepeatEntry(const std::wstring& versionFolder, const std::wstring& itemPath, bool itemIsFolder,
                         const std::wstring& backupDataFolder, const REPEAT_ENTRY_VISIT& visit);

// ---- The restore ----

// What a restore will write, in all and per target drive letter (upper
// case); sizes before packing where "OriSize.ini" records them.
struct RESTORE_ESTIMATE {
  ULONGLONG Total_Bytes = 0;
  std::map<wchar_t, ULONGLONG> Bytes_By_Drive;
};
// Adds the bytes of each source to the estimate. targetFolder is the drag-out
// folder for kind 0 (all bytes count on its drive; taken in its clean form,
// ToCleanFullPath) and empty for kind 1.
void EstimateRestoreBytes(clEngineHost& host, RESTORE_ESTIMATE& estimate, const std::vector<std::wstring>& sources,
                          const std::wstring& backupDataFolder, int kind, const std::wstring& targetFolder);

// The two passes for every source, results in the host's Run_Copied_StringList
// and Run_Failed_StringList; false when Stop_Flag ended it. A source that is
// a link or lies below one is a failed item, never read. Kind 0 writes into
// targetFolder made clean once (ToCleanFullPath), the stored names joined to
// it as they are; a folder that names no drive or share folder makes every
// source a failed item (ERROR_INVALID_NAME), and so does a target in a
// backup store (kDropInStoreError). *lost (may be null) receives
// the error of a source that went away while it was restored (its drive
// pulled), else 0.
[[nodiscard]] bool RestoreVersion(clEngineHost& host, const std::vector<std::wstring>& sources,
                                  const std::wstring& backupDataFolder, const std::wstring& targetFolder, int kind,
                                  DWORD* lost = nullptr);

// A whole restore of one item: checks, the drag-out folder made one full,
// clean path (it may come as the shell or a user gives it: a drive root, a
// trailing separator, "/", "." or "..", relative), the estimate into
// Run_Total_Bytes, the room check of every target drive (ConfirmRunRoom:
// text 20201 when short, the drive and the Windows error when its free space
// cannot be read; nothing written either way), the passes. 0 when it ran to
// its end (single files may still have failed); the store's error when the
// item went away mid-run (its drive pulled); ERROR_BUSY while the run gate is
// not free; ERROR_INVALID_PARAMETER for an item outside a version folder or
// an empty drag-out folder; ERROR_INVALID_NAME for a drag-out folder that
// names no folder of a drive or a share (a device); kDropInStoreError for a
// drag-out whose item would be written into a backup store (nothing read or
// written, the user told by ReportRestoreFailures); ERROR_DISK_FULL when
// space is short, the query's error when a drive's free space could not be
// read (*refusalTold, when given, is then true: the user has been told);
// ERROR_CANCELLED when stopped.
[[nodiscard]] DWORD RunRestoreItem(clEngineHost& host, const std::wstring& itemPath, int kind,
                                   const std::wstring& targetFolder, bool* refusalTold = nullptr);

// Tells the user, in one alert, how many items a restore could not write and
// why (the failed list), also when the whole item was refused or is gone.
void ReportRestoreFailures(clEngineHost& host, const std::wstring& itemPath, DWORD result);

// ---- The restore queue ("ResBacPlns.ini") ----

// The five lines of one restore request.
std::vector<std::wstring> BuildRestoreRequestLines(const std::wstring& itemPath, const std::wstring& computerId);
// The queue file is ANSI while every request fits the code page, else
// UTF-16 with its mark; a failed write keeps the old file.
// The complete requests of the queue file; 0, ERROR_FILE_NOT_FOUND without
// the file, or the error of reading (no records then).
DWORD ReadRestoreQueueRecords(const std::wstring& queuePath, std::vector<PLAN_RECORD>* records);
// Appends one request to the queue file. 0 or an error.
[[nodiscard]] DWORD AppendRestoreRequest(const std::wstring& queuePath, const std::wstring& itemPath,
                                         const std::wstring& computerId);
// Removes the first complete request whose item path (line 2) and id (line 4)
// match, and only that one; the file is deleted when no request is left.
// 0 when removed, ERROR_FILE_NOT_FOUND without the file, ERROR_NOT_FOUND
// without such a request, else the error of reading or writing.
[[nodiscard]] DWORD RemoveRestoreRequest(const std::wstring& queuePath, const std::wstring& itemPath,
                                         const std::wstring& computerId);

// ---- The window's share of a restore ----
// State of the drag-out road and the restore timer, with the window's
// controls behind virtual members (no window: nothing to show).
class clRestoreRunner {
 public:
  explicit clRestoreRunner(clEngineHost& host) : host_(host) {}
  clRestoreRunner(const clRestoreRunner&) = delete;
  clRestoreRunner& operator=(const clRestoreRunner&) = delete;
  virtual ~clRestoreRunner() = default;

  std::wstring Restore_Source_Path;   // the item chosen on the restore page
  std::wstring Restore_Target_Path;   // the drop folder of a drag-out
  std::wstring DragOut_Dropped_Path;  // the placeholder the drop created
  int Restore_Timer_Ticks = 0;
  DWORD Last_Result = 0;  // of the latest restore
  // Set while a drag-out waits for its drop to be seen; real-time backup
  // ignores shell reports meanwhile.
  BYTE Drag_Out_Active = 0;
  int Drop_Grace_Ticks = 0;  // ticks left before an unseen drop is given up
  static const int kDropGraceTicks = 5;

  // The drag's modal loop has returned. The shell may still report the drop
  // a moment later; when it does not within the grace time, the drag-out is
  // given up and a full real-time pass catches up on what it ignored.
  void DragEnded();
  // The drop test found the placeholder: restore into its folder.
  void DropSeen(const std::wstring& targetFolder, const std::wstring& droppedPath);

  // A drag-out's drop was seen: count ticks from 0 and run the timer.
  void StartRestoreTimer();
  // Restore_Timer handler: at the third tick, the drag-out restore, then the
  // placeholder is deleted.
  void RestoreTimerStep();
  // Kind 0 restore with the restore page's progress.
  void RunRestoreWithProgress();
  // Kind 1 restore of a queued request, from the request's own item path.
  DWORD RunRestoreRequestItem(const std::wstring& itemPath);

  virtual void EnableRestoreTimer(bool /*enable*/) {}
  virtual void ShowRestoreProgress(bool /*show*/) {}
  virtual void EnableRunControls(bool /*enable*/) {}
  virtual void QueueFullRealTimePass() {}

 protected:
  clEngineHost& host_;
};
