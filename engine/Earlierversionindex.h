// The earlier copies a snapshot run records unchanged files against. The
// index is read from the lists of the newest complete version that covers
// the run's sources ("OriSize.ini" names every file it holds, and
// "FileList_Repeat.ini" where each unchanged one points), so building it
// costs the same however many versions the drive holds. Versions without
// lists are walked; damaged lists make the whole index a walk of every
// earlier version. The last-write time of a copy named by the lists is read
// when a file of the run asks for it, or ahead of it by the read-ahead's workers
// in a run of many copies, a whole folder at once where many copies lie
// together. The lists are read a chunk and a line at a time.
#pragma once
#include <windows.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/Earliercopystore.h"
#include "engine/Snapshotcopyreadutil.h"
#include "engine/Planrunutil.h"

class clEngineHost;

// A physical file of an earlier version found by a walk of every version.
struct EARLIER_FILE {
  std::wstring Path;  // full path in its version
  ULONGLONG Size = 0;
  FILETIME Last_Write = {0, 0};
  unsigned Round = 0;  // the index's Walk_Round when Size and Last_Write were read
};

// The physical files of the earlier versions by their path relative to their
// version folder, each path's copies newest version first: in Copies when
// the versions' lists name them, else (damaged lists) walked into
// By_Relative_Path. A match takes its copy out, as the run records each file
// against one copy. The index points into its own folders and its
// read-ahead into its copies: it is neither copied nor moved.
struct EARLIER_VERSION_INDEX {
  EARLIER_VERSION_INDEX() = default;
  EARLIER_VERSION_INDEX(const EARLIER_VERSION_INDEX&) = delete;
  EARLIER_VERSION_INDEX& operator=(const EARLIER_VERSION_INDEX&) = delete;
  // Empty again, the read-ahead stopped before the copies it reads go.
  void Clear();

  clEarlierCopyStore Copies;
  std::unordered_map<std::wstring, std::vector<EARLIER_FILE>> By_Relative_Path;
  size_t File_Count = 0;
  // The folders of named copies by version and folder number.
  std::unordered_map<uint64_t, EARLIER_FOLDER> Folders;
  // The folder last looked up: a run asks for the copies of one folder in a row.
  uint64_t Last_Folder_Key = 0;
  EARLIER_FOLDER* Last_Folder_State = nullptr;
  std::wstring Path_Buffer;  // a copy's path, its buffer reused
  // The run's pause count (Pause_Waits) and its value when the answers were
  // last made good: a pause the run was held in, however it was cleared, has
  // everything read before it read again. Null: no run's pauses are watched.
  const DWORD* Run_Pauses = nullptr;
  DWORD Pauses_Seen = 0;
  // Walked copies (By_Relative_Path) of an older round are read again.
  unsigned Walk_Round = 0;
  // Reads the named copies ahead of the run; last, so that it stops before
  // the store it reads goes.
  std::unique_ptr<clEarlierCopyReadAhead> Read_Ahead;
};

// The copies one complete version names: its own files and the earlier
// copies its unchanged files point to. False when a list is missing or
// damaged (a line of another shape, a pointer that is not into an older
// version of this BackupData folder, a pointer without its file's line).
// Pointers into versions not in existing are dropped.
bool ReadVersionListEntries(const std::wstring& backupDataFolder, const std::wstring& versionFolder,
                            const std::unordered_set<std::wstring>& existing, std::vector<std::wstring>& copies);
// The store forms of a version's "Record.ini"; false when it is missing or damaged.
bool ReadVersionStoreForms(const std::wstring& versionFolder, std::vector<std::wstring>& storeForms);

// The index for a run into versionFolder with these sources.
void BuildEarlierVersionIndex(clEngineHost& host, EARLIER_VERSION_INDEX& index, const std::wstring& backupDataFolder,
                              const std::wstring& versionFolder, const PLAN_SOURCE_LIST& sources);

// Starts reading the copies the lists named ahead of the run, when there
// are many and the run was not stopped; the workers stop when the index goes
// or Read_Ahead is reset. While the run waits for them it pumps on its
// report clock and gives up the wait once stopped.
void StartEarlierReadAhead(clEngineHost& host, EARLIER_VERSION_INDEX& index);
// The run pauses, and goes on: what was read of the copies before, by the
// workers, in a folder's listing or by a walk of a version, is read again
// when it is asked for. A pause the run's count shows and no resume
// followed is resumed from at the next question about a copy.
void PauseEarlierReadAhead(EARLIER_VERSION_INDEX& index);
void ResumeEarlierReadAhead(EARLIER_VERSION_INDEX& index);

// Adds a copy to the index under its path relative to prefixLength
// characters of its path (the version folder and its backslash).
void AddEarlierFile(EARLIER_VERSION_INDEX& index, size_t prefixLength, EARLIER_FILE file);

// The unchanged test of one file: its path relative to the new version, its
// size and last-write time. On a match the earlier copy's path without its
// drive root goes to repeatLines and the copy leaves the index.
bool FindInEarlierVersions(EARLIER_VERSION_INDEX& index, std::vector<std::wstring>& repeatLines,
                           const std::wstring& relativePath, ULONGLONG size, const FILETIME& lastWrite);
