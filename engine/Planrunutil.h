// The sources of one plan run: the plan's flags turned into folder paths,
// each kept in three forms (full path, last component, store form), and the
// checks that decide which sources a run may walk at all.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

class clEngineHost;

struct PLAN_SOURCE_LIST {
  DWORD Count = 0;
  std::vector<std::wstring> Full_Paths;       // the source path itself
  std::vector<std::wstring> Last_Components;  // text after the last "\"; a drive root whole
  std::vector<std::wstring> Store_Forms;      // the full path without its drive colon
};

// Releases the lists and, for n >= 1, makes room for n empty sources.
void AllocPlanSources(PLAN_SOURCE_LIST& list, size_t n);
// Appends one source per line (all three forms), counting up.
void FillPlanSources(const std::vector<std::wstring>& lines, PLAN_SOURCE_LIST& list);

// "C:\Users\user\Music" -> "Music"; a drive root ("D:\") stays whole; no "\" -> "".
std::wstring GetLastPathComponentOrRoot(const std::wstring& path);
// The colon of the first ":\" removed: "C:\Users" -> "C\Users", "D:\" -> "D".
std::wstring StripDriveColon(const std::wstring& path);
// The full path without its last component ("C:\Users\" for "C:\Users\Music",
// empty for a drive root).
std::wstring GetSourceParent(const PLAN_SOURCE_LIST& list, size_t i);

// True for the backup store folder of any drive ("X:\Backup_Brelt") and for
// everything inside it; never a source nor walked by a source.
bool IsInsideAnyStore(const std::wstring& path);
// Why a source may not be walked: 0 when it may; ERROR_INVALID_PARAMETER for
// the target drive's root or a path inside a backup store;
// kLinkNotFollowedError for a source that is a link or lies below one.
DWORD CheckSourceAllowed(const std::wstring& source, const std::wstring& targetRoot);

// Sizes and counts of every file of every allowed source, as the free-space
// test needs them; the stores inside a drive-root source are left out, since
// the run never walks them. Ends early when Stop_Flag is set.
void CountSnapshotBytes(clEngineHost& host, ULONGLONG& bytes, ULONGLONG& files, const PLAN_SOURCE_LIST& sources,
                        const std::wstring& targetRoot);
