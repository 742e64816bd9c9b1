// The real-time pass: one plan's sources mirrored into the drive's
// "Realtime" folder. New and changed files are copied, every item is recorded
// in the plan's list "RTBac_Manual_<id>.ini" (path<?>identity<?>time), and
// what vanished at the source since the previous pass is deleted from the
// mirror.
//
// The mirror must never lose a good copy, so deletion is narrow: only after
// a pass that ran to its end, only for list lines that name a path under the
// plan's current sources, only when the source drive is there and the item
// itself reports not found, never for a file whose copy failed in the pass,
// and never outside the mirror or the mirror root itself. Updates of mirror
// files go through a temporary file, so a failed copy keeps the old one.
// Main thread only; the walks pump messages and stop on RealTime_Stop_Flag.
#pragma once
#include <windows.h>

#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class clEngineHost;

// One line of the list.
struct REALTIME_LIST_ENTRY {
  std::wstring Path;
  std::wstring Identity;
  std::wstring Time;
};

// Splits a line at its first two "<?>"; false when it has none.
bool SplitRealTimeEntry(const std::wstring& line, REALTIME_LIST_ENTRY* entry);
// path<?>identity<?>local time text (empty without a time).
std::wstring BuildRealTimeEntry(const std::wstring& path, const std::wstring& identity, const FILETIME* time);
// A list path the pass may act on: an absolute "X:\" path without "..",
// empty parts, wildcards, stream colons or control characters, lying under
// one of the sources (without regard to case). Anything else in a list file
// is ignored: a list lives on the PC and may be old, damaged or edited.
bool IsUsableRealTimeListPath(const std::wstring& path, const std::vector<std::wstring>& sources);
// Case-folded form used for the comparisons the file system makes without case.
std::wstring FoldPathCase(const std::wstring& path);
// The path inside the mirror folder: "C:\Users\a" -> mirror + "\C\Users\a".
std::wstring RealTimeMirrorPathOf(const std::wstring& mirror, const std::wstring& sourcePath);
// The same path written into out, whose buffer is kept from call to call.
void BuildRealTimeMirrorPath(const std::wstring& mirror, const std::wstring& sourcePath, std::wstring& out);

// The previous pass's list, looked up by path through a map.
class clRealTimeList {
 public:
  // Keeps the usable lines; the first line of a path wins.
  void Load(const std::vector<std::wstring>& lines, const std::vector<std::wstring>& sources);
  size_t Count() const { return entries_.size(); }
  const std::vector<REALTIME_LIST_ENTRY>& Entries() const { return entries_; }
  // The entry of exactly this path, or null.
  const REALTIME_LIST_ENTRY* Find(const std::wstring& path) const;

 private:
  std::vector<REALTIME_LIST_ENTRY> entries_;
  std::unordered_map<std::wstring, size_t> by_path_;
};

// The list's time text and a file time agree within 3 seconds either way.
bool RealTimeTimesAgree(const std::wstring& listTime, const FILETIME& lastWrite);

// Counters of one pass.
struct REALTIME_PASS_COUNTERS {
  ULONGLONG Bytes_To_Copy = 0;
  ULONGLONG Files_To_Copy = 0;
  ULONGLONG First_Size = 0;
  ULONGLONG Bytes_Copied = 0;
  ULONGLONG Files_Copied = 0;
  ULONGLONG Files_Deleted = 0;  // mirror items removed as vanished
};

// One plan as the pass needs it.
struct REALTIME_PASS_PLAN {
  std::wstring PlanId;                // names the list file
  std::wstring DeviceRoot;            // the target drive "X:\"
  std::vector<std::wstring> Sources;  // full paths: folders, drive roots or files
};

// The history log and the run report of the pass (set by the window; either
// may be empty). They record their own failures as failed items of the pass.
struct REALTIME_PASS_HOOKS {
  std::function<void(int state, double start)> AppendRunHistory;  // 1 start, 2 end
  std::function<void(double start)> WriteRunReport;
};

enum REALTIME_PASS_RESULT {
  REALTIME_PASS_NOT_STARTED,  // not idle, no target root, or halted before the start
  REALTIME_PASS_BAD_EVENT,    // the change text carries no accepted event
  REALTIME_PASS_NO_SPACE,     // free space unknown or short: skipped silently
  REALTIME_PASS_NO_MIRROR,    // the mirror folder cannot be named (no computer id)
  REALTIME_PASS_HALTED,       // RealTime_Stop_Flag ended it; the list file is unchanged
  REALTIME_PASS_DONE,
};

// What a pass did, for the caller and the tests.
struct REALTIME_PASS_OUTCOME {
  REALTIME_PASS_RESULT Result = REALTIME_PASS_NOT_STARTED;
  REALTIME_PASS_COUNTERS Counters;
  DWORD List_Save_Error = 0;  // 0, or why the list file could not be written
};

// Mirror copies a pass has seen, by source path: the size the copy had.
typedef std::unordered_map<std::wstring, ULONGLONG> REALTIME_MIRROR_SIZES;

// Totals what the pass will copy: files the old list shows unchanged (same
// time and a mirror copy of the same size) are left out. seen (may be null)
// receives the mirror copies found with the right size, so the mirror walk
// of the same pass need not ask for them again.
void CountRealTimeBytes(clEngineHost& host, const std::wstring& mirror, REALTIME_PASS_COUNTERS& counters,
                        const std::vector<std::wstring>& sources, const clRealTimeList& oldList, bool listLoaded,
                        REALTIME_MIRROR_SIZES* seen = nullptr);

// Mirrors every source into mirror and deletes what vanished. The new list
// receives the lines to save. Answers false when RealTime_Stop_Flag ended it,
// or when the mirror is reached through a link on its drive (nothing is
// written or deleted then). Folder links are listed as skipped in
// Run_Failed_StringList, at the source and in the mirror alike.
// seen: mirror copies the pass's count found (may be null).
[[nodiscard]] bool SyncRealTimeMirror(clEngineHost& host, const std::wstring& mirror,
                                      const std::vector<std::wstring>& sources, const clRealTimeList* oldList,
                                      std::vector<std::wstring>& newList, REALTIME_PASS_COUNTERS& counters,
                                      const REALTIME_MIRROR_SIZES* seen = nullptr);

// The pass proper: event check, free-space test, history, mirror, list,
// report. Holds the run gate while it runs; sets RealTime_Ready again when it
// has started.
[[nodiscard]] REALTIME_PASS_OUTCOME RunRealTimeBackup(clEngineHost& host, const std::wstring& changeText,
                                                      const REALTIME_PASS_PLAN& plan, const REALTIME_PASS_HOOKS& hooks);

// The list file of a plan: "RTBac_Manual_<id>.ini" in the data folder's "Ini"
// folder. Saved in the ANSI code page; a path the code page cannot hold makes
// the whole list UTF-8 instead (the loader recognises both), so one such
// name never keeps the list from being written.
DWORD LoadRealTimeList(const std::wstring& planId, std::vector<std::wstring>& lines);
[[nodiscard]] DWORD SaveRealTimeList(const std::wstring& planId, const std::vector<std::wstring>& lines);
