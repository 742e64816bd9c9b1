// One snapshot run: a new version folder named by the run's start time, into
// which every file of the plan's sources is copied unless an earlier version
// holds a copy of it with the same relative path, size and last-write time
// (within 3 seconds); such a file is only recorded. The version folder gets
// "OriSize.ini", "FileList_Repeat.ini" and, last, "Record.ini": a version
// without "Record.ini" was never completed.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/Earlierversionindex.h"
#include "engine/Filecopyutil.h"
#include "engine/Foldermakerutil.h"
#include "engine/Folderwalkutil.h"
#include "engine/Planrunutil.h"
#include "engine/Snapshotlistutil.h"

class clEngineHost;

// Lists of one run (the per-version files, written a line at a time as the
// run builds them) and where it writes.
struct SNAPSHOT_LISTS {
  EARLIER_VERSION_INDEX Earlier;
  clListFileWriter Size_List;              // "OriSize.ini"
  clListFileWriter Repeat_List;            // "FileList_Repeat.ini"
  std::vector<std::wstring> Repeat_Found;  // the line a match gives, before it is encoded
  bool Unencodable = false;                // a line UTF-8 cannot hold: the lists are not written
  std::wstring Version_Folder;             // V
  std::wstring Relative_Path;              // of the file in hand, its buffer reused
  int Copy_Mode = 0;
  bool File_Shown = false;   // the host was told of a file of this run
  clFolderMaker Folders;     // the version's folders below each source's own
  clCopyBuffer Copy_Buffer;  // of every copy of the run
};

struct SNAPSHOT_RESULT {
  bool Completed = false;  // every list file written
  bool Stopped = false;    // Stop_Flag ended the run; its folder is gone
  DWORD List_Error = 0;    // first failure writing a per-version file
  std::wstring Version_Folder;
};

// The run. start is the run's local start time; the version folder takes its
// name, or the next free second when a folder of that name exists. Failed
// files, failed sources and failed list files land in Run_Failed_StringList.
[[nodiscard]] SNAPSHOT_RESULT BackupToNewVersion(clEngineHost& host, const SYSTEMTIME& start,
                                                 const PLAN_SOURCE_LIST& sources, const std::wstring& targetRoot);

// Creates B\"yyyymmdd_hhnnss" for start, or for the first later second whose
// folder does not exist yet; the folder made is never one that existed.
// Empty text when none could be made (the last error says why).
[[nodiscard]] std::wstring CreateNewVersionFolder(const std::wstring& backupDataFolder, const SYSTEMTIME& start);

// A version folder's name: exactly "yyyymmdd_hhnnss" in digits.
bool IsVersionStampName(const std::wstring& name);
// The version folders B\name lower than current (code unit order), newest first.
std::vector<std::wstring> ListLowerVersionFolders(clEngineHost& host, const std::wstring& backupDataFolder,
                                                  const std::wstring& current);
// The greatest version folder B\name lower than current (code unit order), or "".
std::wstring FindNextLowerVersionFolder(clEngineHost& host, const std::wstring& backupDataFolder,
                                        const std::wstring& current);
// Every earlier version below the version folder, newest first, walked into
// the index (what the index from the versions' lists stands for).
void GatherEarlierVersionFiles(clEngineHost& host, EARLIER_VERSION_INDEX& index, const std::wstring& backupDataFolder,
                               const std::wstring& versionFolder);
// Hands on each physical file of one version (hidden and system entries and
// the three list files left out), pumping and stopping as a run does.
typedef std::function<void(const clFolderWalk& walk)> VERSION_FILE_VISIT;
void ForEachVersionFile(clEngineHost& host, const std::wstring& versionFolder, const VERSION_FILE_VISIT& visit);
// The same files into the index.
void ListVersionFiles(clEngineHost& host, EARLIER_VERSION_INDEX& index, const std::wstring& versionFolder);

// Copies (or records) one source into the version. False when the source is
// missing or unreadable (reported as a failed item) or the run was stopped.
bool CopyTreeToVersion(clEngineHost& host, SNAPSHOT_LISTS& lists, const std::wstring& parent, const std::wstring& name,
                       const std::wstring& storeForm);

// text and CR LF, in UTF-8; false (nothing added) for text UTF-8 cannot hold.
bool AppendListLine(std::string& bytes, const wchar_t* text, size_t length);
// path + three blanks + size, and CR LF.
bool AppendSizeLine(std::string& bytes, const std::wstring& path, ULONGLONG size);
// The lines of "Record.ini": N, the N full paths, last components, store forms.
std::vector<std::wstring> BuildVersionRecordLines(const PLAN_SOURCE_LIST& sources);
[[nodiscard]] DWORD WriteVersionRecord(const std::wstring& versionFolder, const PLAN_SOURCE_LIST& sources);

// The two marker files of the data folder's "Ini" folder (ANSI).
std::wstring FormatDateTimeNumber(double dateTime);
[[nodiscard]] DWORD WriteLastBackupTime(clEngineHost& host);
[[nodiscard]] DWORD WriteAbnormalEndMarker(clEngineHost& host, int runKind, double start);
[[nodiscard]] bool DeleteAbnormalEndMarker(clEngineHost& host);
// The host's data folder\"Ini"\fileName (created), or "" when the host names none.
std::wstring GetEngineIniFilePath(clEngineHost& host, const std::wstring& fileName);
