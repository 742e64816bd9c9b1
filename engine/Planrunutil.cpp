/*
 * Builds the source list of a plan run and decides which sources may be walked. FillPlanSources
 * appends each line in three forms at one shared index, which GetSourceParent relies on when it
 * cuts the last component off the full path. CheckSourceAllowed refuses the target root, store
 * folders and paths through links. CountSnapshotBytes sums the tree of each allowed source and
 * then subtracts a drive root's own store.
 */
#include "engine/Planrunutil.h"

#include "engine/Enginehost.h"
#include "engine/Filecopyutil.h"
#include "engine/Folderwalkutil.h"
#include "foundation/Winfolderutil.h"

void AllocPlanSources(PLAN_SOURCE_LIST& list, size_t n) {
  list = PLAN_SOURCE_LIST();
  // With n of 0 the lists stay empty and nothing is reserved.
  if (n >= 1) {
    list.Full_Paths.reserve(n);
    list.Last_Components.reserve(n);
    list.Store_Forms.reserve(n);
  }
}

void FillPlanSources(const std::vector<std::wstring>& lines, PLAN_SOURCE_LIST& list) {
  for (const std::wstring& line : lines) {
    list.Full_Paths.push_back(line);
    list.Last_Components.push_back(GetLastPathComponentOrRoot(line));
    list.Store_Forms.push_back(StripDriveColon(line));
    list.Count = static_cast<DWORD>(list.Full_Paths.size());
  }
}

std::wstring GetLastPathComponentOrRoot(const std::wstring& path) {
  if (IsDriveRootPath(path)) return path;
  const size_t slash = path.rfind(L'\\');
  // An empty last component makes GetSourceParent return the whole path.
  if (slash == std::wstring::npos) return std::wstring();
  return path.substr(slash + 1);
}

std::wstring StripDriveColon(const std::wstring& path) {
  // Example: "D:\" loses its last two characters and becomes "D".
  if (IsDriveRootPath(path)) return path.substr(0, path.size() - 2);
  const size_t at = path.find(L":\\");
  if (at == std::wstring::npos) return path;
  // Example: "C:\Users" becomes "C" + "\Users" = "C\Users".
  return path.substr(0, at) + path.substr(at + 1);
}

std::wstring GetSourceParent(const PLAN_SOURCE_LIST& list, size_t i) {
  const std::wstring& full = list.Full_Paths[i];
  const std::wstring& last = list.Last_Components[i];
  // Example: "C:\Users\Music" minus "Music" gives "C:\Users\"; for a drive root the last component
  // is the whole path, so the parent is empty.
  return full.substr(0, full.size() - last.size());
}

bool IsInsideAnyStore(const std::wstring& path) {
  // "X:\" + store name, then the end or a backslash.
  if (path.size() < 4 || path[1] != L':' || path[2] != L'\\') return false;
  const std::wstring store = GetStoreFolder(path.substr(0, 3), false);
  if (path.size() < store.size()) return false;
  if (!EqualPathNoCase(path.substr(0, store.size()), store)) return false;
  // The end-or-backslash test keeps out a sibling folder whose name only begins with the store's
  // name.
  return path.size() == store.size() || path[store.size()] == L'\\';
}

DWORD CheckSourceAllowed(const std::wstring& source, const std::wstring& targetRoot) {
  const std::wstring s = RemoveTrailingBackslashes(source);
  // The target root would walk into the version being written.
  if (!targetRoot.empty() && EqualPathNoCase(AddTrailingBackslash(s), AddTrailingBackslash(targetRoot)))
    return ERROR_INVALID_PARAMETER;
  if (IsInsideAnyStore(s)) return ERROR_INVALID_PARAMETER;
  // A source that is a link, or lies below one, may lead anywhere, the
  // store being written included: it is neither counted nor copied.
  if (s.size() > 3 && s[1] == L':' && PassesThroughLink(s.substr(0, 3), s)) return kLinkNotFollowedError;
  return 0;
}

void CountSnapshotBytes(clEngineHost& host, ULONGLONG& bytes, ULONGLONG& files, const PLAN_SOURCE_LIST& sources,
                        const std::wstring& targetRoot) {
  // Stop_Flag is checked before each source, so a stop ends the loop only after the current
  // source's sum returns.
  for (size_t i = 0; i < sources.Count && !host.State().Stop_Flag; ++i) {
    if (CheckSourceAllowed(sources.Full_Paths[i], targetRoot) != 0) continue;
    SumTreeSize(&host, bytes, files, GetSourceParent(sources, i), sources.Last_Components[i], L"*.*");
    if (!IsDriveRootPath(sources.Full_Paths[i])) continue;
    // The drive's own store is not walked by the run, so it needs no room.
    ULONGLONG storeBytes = 0, storeFiles = 0;
    const std::wstring root = sources.Full_Paths[i];
    const std::wstring store = GetStoreFolder(root, false);
    SumTreeSize(&host, storeBytes, storeFiles, root, store.substr(root.size()), L"*.*");
    // Clamped so the totals never wrap below zero when the store sums exceed them.
    bytes -= storeBytes <= bytes ? storeBytes : bytes;
    files -= storeFiles <= files ? storeFiles : files;
  }
}
