#include "engine/Versionbrowseutil.h"

#include <shellapi.h>

#include "engine/Filecopyutil.h"
#include "engine/Folderwalkutil.h"
#include "engine/Restorerunutil.h"
#include "foundation/Filesysdllfun.h"
#include "foundation/Winfolderutil.h"

namespace {

// Calls visit(find data) for every entry of folder\*.* (not "." or "..") in
// the order the file system gives them. A name this system could not have
// made (a drive written elsewhere) is left out: its path would lead
// somewhere else. Backup rows keep a name ending in a dot or a blank
// (restores write it through the long-path form); folders a plan may name
// do not.
// visit answers false to stop; false when it did.
enum ENTRY_NAMES { PLAIN_NAMES, STORED_NAMES };

template <typename Visit>
bool ForEachEntry(const std::wstring& folder, ENTRY_NAMES names, Visit visit) {
  clFolderWalk walk;
  walk.Enter(folder);
  while (walk.Next() == clFolderWalk::ENTRY) {
    const wchar_t* name = walk.Data().cFileName;
    const bool listed = names == STORED_NAMES ? IsLongFormNameComponent(name, kMaxListedNameLength)
                                              : IsSafeNameComponent(name, kMaxListedNameLength);
    if (listed && !visit(walk.Data())) return false;
  }
  return true;
}

// One row of an unchanged file whose list line is inside the store and
// directly in the shown folder; false when the rows are full.
bool AddRepeatedFileRow(const std::wstring& line, const std::wstring& shown, const std::wstring& drive,
                        const std::wstring& root, std::vector<BROWSE_ROW>& rows) {
  if (!IsRepeatLineInsideStore(line, root)) return true;
  const std::wstring older = drive + line;
  const std::wstring olderVersion = GetFirstRelativeComponent(older, root);
  const size_t relStart = root.size() + 1 + olderVersion.size() + 1;
  if (relStart >= older.size()) return true;
  const std::wstring relative = older.substr(relStart);
  if (GetTextBeforeLastBackslash(relative) != shown) return true;
  const size_t at = relative.rfind(L'\\');
  const std::wstring caption = at == std::wstring::npos ? relative : relative.substr(at + 1);
  if (!IsLongFormNameComponent(caption, kMaxListedNameLength)) return true;
  if (rows.size() >= kMaxBrowseRows) return false;
  rows.push_back({caption, GetSystemSmallIconIndex(older), older, false, false});
  return true;
}

bool IsFile(const std::wstring& path) {
  const DWORD a = FsGetFileAttributesW(ToLongPath(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::wstring GetFirstRelativeComponent(const std::wstring& path, const std::wstring& root) {
  if (path.size() <= root.size()) return std::wstring();
  std::wstring rest = path.substr(root.size());
  if (!rest.empty() && rest[0] == L'\\') rest.erase(0, 1);
  const size_t at = rest.find(L'\\');
  return at == std::wstring::npos ? rest : rest.substr(0, at);
}

int GetSystemSmallIconIndex(const std::wstring& path) {
  SHFILEINFOW info = {};
  if (!SHGetFileInfoW(path.c_str(), 0, &info, sizeof(info), SHGFI_SYSICONINDEX | SHGFI_SMALLICON)) return 0;
  return info.iIcon;
}

const wchar_t kUploadUnfinishedMarkName[] = L"UploadUnfinished.ini";

bool IsVersionComplete(const std::wstring& versionFolder) {
  // An upload that ended early keeps its finished files listed in its
  // ledgers: only its mark tells it from a whole one.
  if (IsFile(versionFolder + L"\\" + kUploadUnfinishedMarkName)) return false;
  return IsFile(GetRecordPath(versionFolder)) || IsFile(versionFolder + L"\\CopiedFiles.ini") ||
         IsFile(versionFolder + L"\\DuplicateFiles.ini");
}

void ListSubfolderRows(const std::wstring& folder, std::vector<BROWSE_ROW>& rows) {
  rows.clear();
  const std::wstring base = AddTrailingBackslash(folder);
  if (base.size() > 3) rows.push_back({L"..", 1, L"", true, false});
  ForEachEntry(base, PLAIN_NAMES, [&](const WIN32_FIND_DATAW& d) {
    const std::wstring name = d.cFileName;
    if (!(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (d.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM)) return true;
    rows.push_back({name, 1, base + name, true, false});
    return true;
  });
}

void ListComputerFolders(const std::wstring& storeFolder, const std::wstring& thisComputer,
                         std::vector<std::wstring>& names, int* selected) {
  names.clear();
  if (selected) *selected = -1;
  if (storeFolder.empty()) return;
  ForEachEntry(storeFolder, PLAIN_NAMES, [&](const WIN32_FIND_DATAW& d) {
    const std::wstring name = d.cFileName;
    if (!(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (d.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM)) return true;
    if (selected && name == thisComputer) *selected = static_cast<int>(names.size());
    names.push_back(name);
    return true;
  });
}

bool ListBackupFileRows(const std::wstring& folder, const std::wstring& root, std::vector<BROWSE_ROW>& rows) {
  rows.clear();
  if (folder != root) rows.push_back({L"..", GetSystemSmallIconIndex(folder), L"", true, false});
  const std::wstring base = AddTrailingBackslash(folder);
  const bool atRoot = folder == root;
  // The version's own lists lie directly in the version folder only.
  const bool inVersionFolder =
      !atRoot && GetTextBeforeLastBackslash(folder) == root && GetFirstRelativeComponent(folder, root) != L"";
  return ForEachEntry(base, STORED_NAMES, [&](const WIN32_FIND_DATAW& d) {
    const std::wstring name = d.cFileName;
    const std::wstring path = base + name;
    // A link in a store is never read through, so it is not offered.
    if ((d.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM) || IsLinkEntry(d)) return true;
    const bool isFolder = (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (isFolder && name == GetBackupConfigFolderName()) return true;
    if (!isFolder && inVersionFolder && IsVersionListFileName(name)) return true;
    if (rows.size() >= kMaxBrowseRows) return false;
    BROWSE_ROW row{name, GetSystemSmallIconIndex(path), path, isFolder, false};
    if (isFolder && atRoot && name != GetRealtimeFolderName()) row.Incomplete = !IsVersionComplete(path);
    rows.push_back(row);
    return true;
  });
}

bool AppendRepeatedFileRows(const std::wstring& folder, const std::wstring& root, std::vector<BROWSE_ROW>& rows) {
  if (folder == root) return true;
  const std::wstring version = GetFirstRelativeComponent(folder, root);
  if (version.empty() || version == GetRealtimeFolderName()) return true;
  const std::wstring versionFolder = AddTrailingBackslash(AddTrailingBackslash(root) + version);
  const std::wstring list = versionFolder + GetRepeatListFileName();
  if (!PathExists(list)) return true;
  const std::wstring drive = versionFolder.substr(0, 3);
  const std::wstring shown = folder.size() >= versionFolder.size() ? folder.substr(versionFolder.size()) : L"";
  bool whole = true;
  ForEachVersionListLine(list, [&](const std::wstring& line, bool tooLong) {
    whole = tooLong || AddRepeatedFileRow(line, shown, drive, root, rows);
    return whole;
  });
  return whole;
}

bool AddRepeatedFileRows(const std::vector<std::wstring>& lines, const std::wstring& folder,
                         const std::wstring& versionFolder, const std::wstring& root, std::vector<BROWSE_ROW>& rows) {
  if (versionFolder.size() < 3) return true;
  const std::wstring drive = versionFolder.substr(0, 3);
  const std::wstring shown = folder.size() >= versionFolder.size() ? folder.substr(versionFolder.size()) : L"";
  for (const std::wstring& line : lines)
    if (!AddRepeatedFileRow(line, shown, drive, root, rows)) return false;
  return true;
}
