#include "engine/Restorerunutil.h"

#include <algorithm>
#include <set>

#include "engine/Enginehost.h"
#include "engine/Filecopyutil.h"
#include "engine/Folderwalkutil.h"
#include "engine/Planrecordfile.h"
#include "engine/Runhistoryutil.h"
#include "engine/Runprogressutil.h"
#include "engine/Runprologueutil.h"
#include "engine/Snapshotlistutil.h"
#include "engine/Snapshotrunutil.h"
#include "engine/Versionbrowseutil.h"
#include "foundation/Filesysdllfun.h"
#include "foundation/Handleowner.h"
#include "foundation/Textlinesutil.h"
#include "foundation/Winfolderutil.h"

namespace {

const wchar_t kErrorCodeText[] = L"     ErrorCode : ";

// A crafted list can name millions of failed items: the first are kept for
// the alert, the others only counted.
void AddFailed(ENGINE_RUN_STATE& run, const std::wstring& path, DWORD error) {
  if (run.Run_Failed_StringList.size() < kMaxKeptFailedItems)
    run.Run_Failed_StringList.push_back(path + kErrorCodeText + std::to_wstring(error));
  else
    ++run.Run_Failed_Left_Out;
}

ULONGLONG HandledCount(const ENGINE_RUN_STATE& run) {
  return run.Run_Copied_StringList.size() + run.Run_Failed_StringList.size() + run.Run_Failed_Left_Out;
}

bool StartsWith(const std::wstring& text, const std::wstring& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool IsAsciiLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

wchar_t UpperLetter(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c; }

// The drive a kind 1 restore writes a file of V to, from its path below V:
// the letter of a first component that names a drive ("C\..."); 0 for
// anything else (a phone's folder), which the restore refuses and writes
// nowhere, so no drive's room is asked for it.
wchar_t OriginDriveOf(const std::wstring& relative) {
  if (relative.size() < 2 || relative[1] != L'\\') return 0;
  const wchar_t letter = UpperLetter(relative[0]);
  return letter >= L'A' && letter <= L'Z' ? letter : 0;
}

// Everything one restore needs while it walks.
struct RESTORE_CONTEXT {
  clEngineHost& Host;
  ENGINE_RUN_STATE& Run;
  std::wstring B;  // BackupData folder
  std::wstring V;  // version folder of the current source
  int Kind;
  ORIGINAL_SIZE_MAP Sizes;  // of V
  PACK_PROGRESS Progress;
  std::wstring Drop;                          // kind 0: the folder everything is written into, clean and full
  std::wstring Drop_Prefix;                   // Drop with one backslash at its end
  std::map<std::wstring, bool> Folders_Made;  // target folders made or found, and whether one may write there
  std::set<std::wstring> Store_Folders;       // folders of older copies known to be no links
  clTargetFolder Target_Folder;               // the open folder of the last file written
  clCopyBuffer Buffer{};                      // of every copy of the restore
};

// Every name below the place a restore writes to came from a listing or a
// list file of the drive, which may have been made elsewhere: each must be a
// plain name, so that no target leads out of its place. Targets are written
// through their long-path form, where a trailing dot or blank stays part of
// the name, so such a name (the snapshot copies it as it is) comes back. The
// drop folder is clean and each name plain, so the whole target is clean and
// the long-path form takes it as it is, never tidying a name into another.
bool IsSafeTarget(const RESTORE_CONTEXT& c, const std::wstring& target) {
  if (c.Kind == RESTORE_KIND_ORIGIN)
    return IsDrivePathTarget(target) && (target.size() <= 3 || IsLongFormRelativePath(target.substr(3)));
  const std::wstring& base = c.Drop_Prefix;
  return !c.Drop.empty() && target.size() > base.size() && target.compare(0, base.size(), base) == 0 &&
         IsLongFormRelativePath(target.substr(base.size()));
}

// Where kind 1 writes a file or folder of V: its store form turned back into
// the path it had; "" for V itself.
std::wstring OriginOf(const RESTORE_CONTEXT& c, const std::wstring& path) {
  if (path.size() <= c.V.size() + 1) return std::wstring();
  return StoreFormToSourcePath(path, c.V.size() + 1);
}

bool FolderExists(const std::wstring& path) {
  const DWORD a = FsGetFileAttributesW(ToLongPath(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// A folder below the drop folder that is a link (planted there, or there
// before) would take the restore's files where it points. The levels are
// checked before anything is made below them; a parent found plain before
// is not asked again.
bool IsLinkBelowDrop(const RESTORE_CONTEXT& c, const std::wstring& path) {
  const std::wstring parent = GetTextBeforeLastBackslash(path);
  const auto known = c.Folders_Made.find(parent);
  if (parent + L"\\" == c.Drop_Prefix || (known != c.Folders_Made.end() && known->second)) return IsLinkPath(path);
  return PassesThroughLink(c.Drop, path);
}

// Makes a target folder once per restore: one call makes it or finds it.
// False (reported once) when nothing may be written into it.
bool MakeFolder(RESTORE_CONTEXT& c, const std::wstring& path) {
  if (path.size() <= 3) return true;
  const auto known = c.Folders_Made.find(path);
  if (known != c.Folders_Made.end()) return known->second;
  const bool plain = c.Kind == RESTORE_KIND_ORIGIN || !IsLinkBelowDrop(c, path);
  if (plain)
    CreateLongFolderChain(path);
  else
    AddFailed(c.Run, path, kLinkNotFollowedError);
  c.Folders_Made[path] = plain;
  return plain;
}

// attributes: the file's, from the listing that found it, or
// INVALID_FILE_ATTRIBUTES. The copy itself probes for a packed header on
// the open it copies from; the unpack rule adds that the recorded size
// before packing (when "OriSize.ini" has one) equals the header's size.
void RestoreOneFile(RESTORE_CONTEXT& c, const std::wstring& file, const std::wstring& target,
                    const std::wstring& nameInVersion, DWORD attributes) {
  if (c.Kind == RESTORE_KIND_ORIGIN) c.Host.ShowRunFile(file);
  if (!IsSafeTarget(c, target)) {
    AddFailed(c.Run, file, ERROR_INVALID_NAME);
    return;
  }
  if (!MakeFolder(c, GetTextBeforeLastBackslash(target))) {
    AddFailed(c.Run, file, kLinkNotFollowedError);
    return;
  }
  COPY_FILE_REQUEST r;
  r.Source = file;
  r.Target = target;
  r.Mode = COPY_MODE_UNPACK;
  r.Source_Attributes = attributes;
  const auto recorded = c.Sizes.find(StripDriveRoot(nameInVersion));
  r.Unpack_Size_Known = recorded != c.Sizes.end();
  if (r.Unpack_Size_Known) r.Unpack_Size = recorded->second;
  r.Key = c.Run.Pack_Key;
  r.Progress = c.Run.Pack_Progress ? c.Run.Pack_Progress : &c.Progress;
  r.Use_Progress = true;
  r.Replace_Via_Temp = true;
  r.Host = &c.Host;
  r.Target_Folder = &c.Target_Folder;
  r.Buffer = &c.Buffer;
  if (CopyOneFile(r))
    c.Run.Run_Copied_StringList.push_back(file);
  else
    AddFailed(c.Run, file, r.Error);
}

// A folder of V and where it goes: false (reported) when kind 1 would write
// it outside this computer's drives (a phone's folder, say).
bool PrepareFolderTarget(RESTORE_CONTEXT& c, const std::wstring& folder, const std::wstring& target) {
  if (!(c.Kind == RESTORE_KIND_ORIGIN && target.empty()) && !IsSafeTarget(c, target)) {
    AddFailed(c.Run, folder, ERROR_INVALID_NAME);
    return false;
  }
  return MakeFolder(c, target);
}

// Pass one: item and everything below it. target is where item goes (kind 0)
// and is ignored by kind 1, which names each target from its own path.
void RestoreTree(RESTORE_CONTEXT& c, const std::wstring& item, const std::wstring& target) {
  const DWORD attributes = FsGetFileAttributesW(ToLongPath(item).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  const bool origin = c.Kind == RESTORE_KIND_ORIGIN;
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    if (attributes & FILE_ATTRIBUTE_SYSTEM) return;
    if (GetTextBeforeLastBackslash(item) == c.V && IsVersionListFileName(GetLastPathComponent(item))) return;
    RestoreOneFile(c, item, origin ? OriginOf(c, item) : target, item, attributes);
    return;
  }
  const std::wstring folderTarget = origin ? OriginOf(c, item) : target;
  if (!PrepareFolderTarget(c, item, folderTarget)) return;
  clFolderWalk walk(L"*");
  walk.Enter(item, origin ? std::wstring() : target);
  std::wstring originTarget;
  for (;;) {
    const clFolderWalk::Event event = walk.Next();
    if (event == clFolderWalk::END || c.Run.Stop_Flag) return;
    // A version folder that cannot be read to its end leaves files behind.
    if (event == clFolderWalk::BROKEN) AddFailed(c.Run, walk.Folder(), walk.Error());
    if (event != clFolderWalk::ENTRY) continue;
    const WIN32_FIND_DATAW& d = walk.Data();
    if (d.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM) continue;
    const std::wstring& child = walk.Path();
    // A drag-out names the target in the walk's own buffer, so no text is
    // made and dropped per entry.
    if (origin) originTarget = OriginOf(c, child);
    const std::wstring& childTarget = origin ? originTarget : walk.Target();
    if (walk.IsLink()) {
      AddFailed(c.Run, child, kLinkNotFollowedError);  // a link in a store is never followed
    } else if (walk.IsFolder()) {
      if (PrepareFolderTarget(c, child, childTarget)) walk.Descend();
    } else if (!(GetTextBeforeLastBackslash(child) == c.V && IsVersionListFileName(d.cFileName))) {
      RestoreOneFile(c, child, childTarget, child, d.dwFileAttributes);
    }
  }
}

// An older copy named by the list is read only when it is there and neither
// it nor a folder between B and it is a link; nothing is made for it before.
// 0 with its attributes, or why it is not read.
DWORD CheckOlderCopy(RESTORE_CONTEXT& c, const std::wstring& older, DWORD* attributes) {
  // The copy itself first: a line naming nothing costs one question,
  // however many levels it names.
  WIN32_FIND_DATAW d;
  {
    clFindHandle find(FsFindFirstFileW(ToLongPath(older).c_str(), &d));
    if (!find.Valid()) return GetLastError() ? GetLastError() : ERROR_FILE_NOT_FOUND;
  }
  if (IsLinkEntry(d)) return kLinkNotFollowedError;
  if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return ERROR_DIRECTORY;
  for (size_t at = older.find(L'\\', c.B.size() + 1); at != std::wstring::npos; at = older.find(L'\\', at + 1)) {
    const std::wstring folder = older.substr(0, at);
    if (c.Store_Folders.count(folder)) continue;
    if (IsLinkPath(folder)) return kLinkNotFollowedError;
    c.Store_Folders.insert(folder);
  }
  *attributes = d.dwFileAttributes;
  return 0;
}

// Pass two: the older copies of the unchanged files under S, each restored
// as its line is read.
void RestoreRepeats(RESTORE_CONTEXT& c, const std::wstring& source, bool isFolder) {
  const std::wstring sourcePart = source.size() > c.V.size() ? source.substr(c.V.size() + 1) : std::wstring();
  const std::wstring last = GetLastPathComponent(source);
  const std::wstring list = GetRepeatListPath(c.V);
  const DWORD error =
      ForEachRepeatEntry(c.V, source, isFolder, c.B, [&](const RESTORE_REPEAT_ENTRY* e, const std::wstring& line) {
        if (c.Run.Stop_Flag) return false;
        if (!e) {
          // A line that leaves the store, or one longer than any path.
          if (line.empty())
            AddFailed(c.Run, list, ERROR_FILENAME_EXCED_RANGE);
          else
            AddFailed(c.Run, line, ERROR_INVALID_NAME);
          return true;
        }
        std::wstring target;
        if (c.Kind == RESTORE_KIND_ORIGIN) {
          target = StoreFormToSourcePath(e->Relative_Path, 0);
        } else {
          target = c.Drop_Prefix + last;
          if (isFolder)
            target += L"\\" + (sourcePart.empty() ? e->Relative_Path : e->Relative_Path.substr(sourcePart.size() + 1));
        }
        DWORD attributes = INVALID_FILE_ATTRIBUTES;
        if (!IsSafeTarget(c, target))
          AddFailed(c.Run, e->Older_Copy, ERROR_INVALID_NAME);
        else if (const DWORD refused = CheckOlderCopy(c, e->Older_Copy, &attributes))
          AddFailed(c.Run, e->Older_Copy, refused);
        else
          RestoreOneFile(c, e->Older_Copy, target, c.V + L"\\" + e->Relative_Path, attributes);
        return true;
      });
  if (error != 0) AddFailed(c.Run, list, error);
}

bool IsFolderPath(const std::wstring& path) { return FolderExists(path); }

bool IsAtOrBelow(const std::wstring& path, const std::wstring& folder) {
  return EqualPathNoCase(path, folder) || BeginsWithPathNoCase(path, AddTrailingBackslash(folder));
}

// Where a drag-out writes the item (the drop folder and the item's name)
// lies in a backup store: the store folder at the root of the item's drive,
// of the drop's drive or of the drive its final path is on, or below it.
// Judged where the target really is, so that no link on the way, short name,
// other letter case or other drive letter for the same folder leads into a
// store unseen: by the identity of every level of its final path and of its
// named path against each store that is there (Wine may name a folder by any
// drive whose root holds it), and by name, for a store not made yet. A store
// written into would change a backup, and a restore into its own item would
// read what it writes, without end.
bool IsTargetInStore(clEngineHost& host, const std::wstring& item, const std::wstring& target) {
  const std::wstring final = ToFinalPath(host, target);
  std::vector<std::wstring> stores;
  std::vector<FILE_IDENTITY> storeIds;
  for (const std::wstring& root : {item.substr(0, 3), RootOfCleanPath(target), RootOfCleanPath(final)}) {
    if (root.empty()) continue;
    const std::wstring store = GetStoreFolder(root, false);
    stores.push_back(store);
    FILE_IDENTITY id;
    if (GetFileIdentity(store, &id)) storeIds.push_back(id);
  }
  for (const std::wstring& store : stores)
    if (IsAtOrBelow(target, store) || IsAtOrBelow(final, store)) return true;
  return HasLevelAmong(final, storeIds) || HasLevelAmong(target, storeIds);
}

// The item, or a level between its drive root and it, is a link.
bool IsReachedThroughLink(const std::wstring& item) {
  return item.size() > 3 && PassesThroughLink(item.substr(0, 3), item);
}

// Decodes one line of a list; an empty result is no line.
DWORD DecodeListLine(const std::string& bytes, TEXT_ENCODING encoding, std::wstring& line) {
  line.clear();
  // Printable ASCII, as most paths are, reads the same in either encoding.
  if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
    line.assign(bytes.begin(), bytes.end());
    return 0;
  }
  std::vector<std::wstring> decoded;
  const DWORD error = DecodeTextLines(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(), encoding, decoded);
  if (error != 0) return error;
  for (std::wstring& part : decoded) line += part;
  return 0;
}

// Reads the file from its start, line by line, in one encoding; a line is
// never held longer than kMaxVersionListLineBytes (the rest of it is
// skipped and the line is refused). visit may be null (a check of the
// encoding alone); it answers false to stop.
DWORD ReadListLinesAs(HANDLE file, TEXT_ENCODING encoding, const VERSION_LIST_VISIT& visit) {
  LARGE_INTEGER start = {};
  if (!FsSetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return GetLastError();
  std::vector<char> chunk(64 * 1024);
  std::string bytes;
  std::wstring line;
  bool tooLong = false, stopped = false;
  auto endLine = [&]() -> DWORD {
    if (tooLong) {
      stopped = visit && !visit(std::wstring(), true);
    } else if (!bytes.empty()) {
      if (const DWORD error = DecodeListLine(bytes, encoding, line)) return error;
      if (!line.empty()) stopped = visit && !visit(line, false);
    }
    bytes.clear();
    tooLong = false;
    return 0;
  };
  for (;;) {
    DWORD got = 0;
    if (!FsReadFile(file, chunk.data(), static_cast<DWORD>(chunk.size()), &got)) return GetLastError();
    if (got == 0) return endLine();
    for (DWORD i = 0; i < got; ++i) {
      const char b = chunk[i];
      if (b != '\r' && b != '\n') {
        if (bytes.size() < kMaxVersionListLineBytes)
          bytes.push_back(b);
        else
          tooLong = true;
        continue;
      }
      if (const DWORD error = endLine()) return error;
      if (stopped) return 0;
    }
  }
}

ULONGLONG PhysicalSize(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (!FsGetFileAttributesExW(ToLongPath(path).c_str(), &d)) return 0;
  return (static_cast<ULONGLONG>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
}

struct ESTIMATE_CONTEXT {
  clEngineHost& Host;
  RESTORE_ESTIMATE& Estimate;
  std::wstring V;
  ORIGINAL_SIZE_MAP Sizes;
  int Kind;
  wchar_t Target_Drive;  // kind 0
  unsigned Entries = 0;
};

const ULONGLONG kSizeUnknown = ~0ULL;

// At least what the restore will write for the file: the unpacked size when
// it will be unpacked (the copy's own rule), else the file as it stands; a
// larger size that "OriSize.ini" records counts instead. physicalSize comes
// from the listing, or is kSizeUnknown.
void CountFile(ESTIMATE_CONTEXT& e, const std::wstring& nameInVersion, const std::wstring& physical,
               const std::wstring& relative, ULONGLONG physicalSize) {
  const auto it = e.Sizes.find(StripDriveRoot(nameInVersion));
  const bool isRecorded = it != e.Sizes.end();
  const ULONGLONG recorded = isRecorded ? it->second : 0;
  if (isRecorded) e.Sizes.erase(it);  // each recorded file counts once
  if (physicalSize == kSizeUnknown) physicalSize = PhysicalSize(physical);
  ULONGLONG size = recorded;
  // A file recorded at least as large as it stands counts as recorded
  // whether it unpacks or not, so only the others are opened for a header.
  if (!isRecorded || recorded < physicalSize) {
    ULONGLONG unpacked = 0;
    int keyType = 0;
    const bool unpacks = ProbePackedFile(physical, &unpacked, &keyType) == 0 && (!isRecorded || recorded == unpacked);
    size = std::max(recorded, unpacks ? unpacked : physicalSize);
  }
  wchar_t drive = e.Target_Drive;
  if (e.Kind == RESTORE_KIND_ORIGIN) drive = OriginDriveOf(relative);
  e.Estimate.Total_Bytes += size;
  if (drive) e.Estimate.Bytes_By_Drive[drive] += size;
}

std::wstring RelativeToVersion(const ESTIMATE_CONTEXT& e, const std::wstring& path) {
  return path.size() > e.V.size() ? path.substr(e.V.size() + 1) : std::wstring();
}

void EstimateTree(ESTIMATE_CONTEXT& e, const std::wstring& item) {
  ENGINE_RUN_STATE& run = e.Host.State();
  WIN32_FILE_ATTRIBUTE_DATA info;
  if (!FsGetFileAttributesExW(ToLongPath(item).c_str(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM))
    return;
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    if (GetTextBeforeLastBackslash(item) == e.V && IsVersionListFileName(GetLastPathComponent(item))) return;
    CountFile(e, item, item, RelativeToVersion(e, item),
              (static_cast<ULONGLONG>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    return;
  }
  clFolderWalk walk(L"*");
  walk.Enter(item);
  for (;;) {
    const clFolderWalk::Event event = walk.Next();
    if (event == clFolderWalk::END) return;
    if (event != clFolderWalk::ENTRY) continue;
    if (++e.Entries % 50 == 0) e.Host.PumpMessages();
    if (run.Stop_Flag) return;
    const WIN32_FIND_DATAW& d = walk.Data();
    if (d.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM) continue;
    if (walk.IsFolder()) {
      walk.Descend();
    } else if (!(GetTextBeforeLastBackslash(walk.Path()) == e.V && IsVersionListFileName(d.cFileName))) {
      CountFile(e, walk.Path(), walk.Path(), RelativeToVersion(e, walk.Path()), walk.Size());
    }
  }
}

// Root of the volume holding the clean folder ("X:\", a share's root, or
// the folder a volume is mounted on), in the plain form; "" when unknown.
// Asked through the long-path form, which takes a folder of any length.
std::wstring VolumeRootOf(const std::wstring& folder) {
  wchar_t root[MAX_PATH + 1];
  if (!FsGetVolumePathNameW(ToLongPath(folder).c_str(), root, MAX_PATH + 1) &&
      !FsGetVolumePathNameW(folder.c_str(), root, MAX_PATH + 1))
    return std::wstring();
  const std::wstring plain = ToCleanFullPath(root);
  return plain.empty() ? std::wstring() : AddTrailingBackslash(plain);
}

// The volumes a restore writes to and the bytes for each: the (clean) drop
// folder's volume for a drag-out (the folder itself when its volume cannot
// be named, so the query names the failure), each origin drive's root
// otherwise.
std::vector<RUN_ROOM_NEED> RestoreRoomNeeds(const RESTORE_ESTIMATE& estimate, int kind,
                                            const std::wstring& targetFolder) {
  if (kind == RESTORE_KIND_DRAG_OUT) {
    std::wstring root = VolumeRootOf(targetFolder);
    if (root.empty()) root = AddTrailingBackslash(targetFolder);
    return {{root, estimate.Total_Bytes}};
  }
  std::vector<RUN_ROOM_NEED> needs;
  for (const auto& drive : estimate.Bytes_By_Drive)
    needs.push_back({std::wstring(1, drive.first) + L":\\", drive.second});
  return needs;
}

}  // namespace

// ---------------------------------------------------------------- path texts

std::wstring GetTextBeforeLastBackslash(const std::wstring& path) {
  const size_t at = path.rfind(L'\\');
  return at == std::wstring::npos ? std::wstring() : path.substr(0, at);
}

std::wstring StoreFormToSourcePath(const std::wstring& path, size_t offset) {
  if (offset >= path.size()) return std::wstring();
  std::wstring out = path.substr(offset);
  out.insert(1, L":");
  return out;
}

bool IsDrivePathTarget(const std::wstring& path) {
  if (path.size() < 2 || !IsAsciiLetter(path[0]) || path[1] != L':') return false;
  if (path.size() > 2 && path[2] != L'\\') return false;
  // No component may climb out of where it is put.
  size_t start = 3;
  while (start < path.size()) {
    size_t end = path.find(L'\\', start);
    if (end == std::wstring::npos) end = path.size();
    const std::wstring part = path.substr(start, end - start);
    if (part == L"." || part == L".." || part.find_first_of(L":/") != std::wstring::npos) return false;
    start = end + 1;
  }
  return true;
}

bool IsVersionListFileName(const std::wstring& name) {
  std::wstring list = name;
  if (IsListTemporaryName(list)) list.resize(list.size() - kListTemporarySuffixLength);
  return list == GetRecordFileName() || list == GetOriginalSizeFileName() || list == GetRepeatListFileName() ||
         list == L"CopiedFiles.ini" || list == L"DuplicateFiles.ini";
}

std::wstring GetBackupDataFolderOfItem(const std::wstring& itemPath) {
  if (itemPath.size() < 4 || !IsAsciiLetter(itemPath[0]) || itemPath[1] != L':' || itemPath[2] != L'\\')
    return std::wstring();
  std::vector<std::wstring> parts;
  size_t start = 3;
  while (start <= itemPath.size() && parts.size() < 4) {
    size_t end = itemPath.find(L'\\', start);
    if (end == std::wstring::npos) end = itemPath.size();
    parts.push_back(itemPath.substr(start, end - start));
    start = end + 1;
  }
  if (parts.size() < 4 || parts[3].empty()) return std::wstring();
  const std::wstring root = itemPath.substr(0, 3);
  if (parts[0] != GetLastPathComponent(GetStoreFolder(root, false)) || parts[2] != GetBackupDataFolderName())
    return std::wstring();
  if (!IsSafeNameComponent(parts[3])) return std::wstring();
  return GetOtherComputerBackupDataFolder(root, parts[1], false);
}

std::wstring GetVersionFolderOfItem(const std::wstring& itemPath, const std::wstring& backupDataFolder) {
  if (!StartsWith(itemPath, backupDataFolder + L"\\")) return std::wstring();
  const std::wstring version = GetFirstRelativeComponent(itemPath, backupDataFolder);
  return version.empty() ? std::wstring() : backupDataFolder + L"\\" + version;
}

// ---------------------------------------------------------------- per-version lists

DWORD ForEachVersionListLine(const std::wstring& path, const VERSION_LIST_VISIT& visit, ULONGLONG maxBytes) {
  clFileHandle file(FsCreateFileW(ToLongPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0));
  if (!file.Valid()) return GetLastError();
  LARGE_INTEGER size;
  if (!FsGetFileSizeEx(file.Get(), &size)) return GetLastError();
  if (static_cast<ULONGLONG>(size.QuadPart) > maxBytes) return ERROR_FILE_TOO_LARGE;
  // The whole list is UTF-8, or else it is read in the ANSI code page: the
  // first reading only checks, so no line is handed on twice.
  TEXT_ENCODING encoding = TEXT_ENCODING::Utf8;
  DWORD error = ReadListLinesAs(file.Get(), encoding, nullptr);
  if (error == ERROR_NO_UNICODE_TRANSLATION) {
    encoding = TEXT_ENCODING::Ansi;
    error = 0;
  }
  return error != 0 ? error : ReadListLinesAs(file.Get(), encoding, visit);
}

DWORD ReadVersionListLines(const std::wstring& path, std::vector<std::wstring>& lines, ULONGLONG maxBytes) {
  lines.clear();
  const DWORD error = ForEachVersionListLine(
      path,
      [&lines](const std::wstring& line, bool tooLong) {
        if (!tooLong) lines.push_back(line);
        return true;
      },
      maxBytes);
  if (error != 0) lines.clear();
  return error;
}

bool LoadVersionListLines(const std::wstring& path, std::vector<std::wstring>& lines) {
  return ReadVersionListLines(path, lines) == 0;
}

void LoadOriginalSizes(const std::wstring& versionFolder, ORIGINAL_SIZE_MAP& sizes, const std::wstring& below) {
  sizes.clear();
  // Only what the restore can ask for is kept: a list on a drive may name
  // millions of paths, and each kept one costs memory.
  std::wstring scope = below.empty() ? std::wstring() : StripDriveRoot(below);
  while (!scope.empty() && scope.back() == L'\\') scope.pop_back();
  ForEachVersionListLine(GetOriginalSizePath(versionFolder), [&](const std::wstring& line, bool tooLong) {
    if (tooLong) return true;
    const size_t at = line.rfind(L"   ");
    if (at == std::wstring::npos || at + 3 >= line.size()) return true;
    if (line.size() - (at + 3) > 20 || line.find_first_not_of(L"0123456789", at + 3) != std::wstring::npos) return true;
    // The path without its drive root, made in one piece: a text made and
    // dropped per line between the kept ones would leave a hole of a path's
    // size per line, which Wine's heap searches at every later allocation
    // of that size.
    std::wstring path = at <= 3 ? std::wstring() : line.substr(3, at - 3);
    const bool inScope = scope.empty() || (BeginsWithPathNoCase(path, scope) &&
                                           (path.size() == scope.size() || path[scope.size()] == L'\\'));
    if (!inScope) return true;
    sizes[std::move(path)] = _wcstoui64(line.c_str() + at + 3, nullptr, 10);
    // Past this many the rest go unchecked (an unpacked file's size is then
    // taken from its own header alone).
    return sizes.size() < kMaxKeptOriginalSizes;
  });
}

bool IsRepeatLineInsideStore(const std::wstring& line, const std::wstring& backupDataFolder) {
  const std::wstring prefix = StripDriveRoot(backupDataFolder) + L"\\";
  // The computer folder's name is compared as the file system compares it:
  // a user name whose case changed still names the same folder.
  if (prefix.size() < 2 || !BeginsWithPathNoCase(line, prefix) || line.size() == prefix.size()) return false;
  if (line.find_first_of(L":/") != std::wstring::npos) return false;
  size_t start = 0;
  while (start <= line.size()) {
    size_t end = line.find(L'\\', start);
    if (end == std::wstring::npos) end = line.size();
    const std::wstring part = line.substr(start, end - start);
    if (part.empty() || part == L"." || part == L"..") return false;
    start = end + 1;
  }
  // The older copy lies in a version folder, never in a look-alike.
  return IsVersionStampName(line.substr(prefix.size(), line.find(L'\\', prefix.size()) - prefix.size()));
}

DWORD ForEachRepeatEntry(const std::wstring& versionFolder, const std::wstring& itemPath, bool itemIsFolder,
                         const std::wstring& backupDataFolder, const REPEAT_ENTRY_VISIT& visit) {
  if (versionFolder.size() < 3) return 0;
  const std::wstring drive = versionFolder.substr(0, 3);
  const std::wstring sourcePart =
      itemPath.size() > versionFolder.size() ? itemPath.substr(versionFolder.size() + 1) : std::wstring();
  const std::wstring sourcePrefix = sourcePart + L"\\";
  RESTORE_REPEAT_ENTRY entry;
  const DWORD error =
      ForEachVersionListLine(GetRepeatListPath(versionFolder), [&](const std::wstring& line, bool tooLong) {
        if (tooLong || !IsRepeatLineInsideStore(line, backupDataFolder)) return visit(nullptr, line);
        entry.Older_Copy = drive + line;
        const std::wstring version = GetFirstRelativeComponent(entry.Older_Copy, backupDataFolder);
        const size_t relStart = backupDataFolder.size() + 1 + version.size() + 1;
        if (relStart >= entry.Older_Copy.size()) return true;  // names a version folder, not a file in it
        entry.Relative_Path.assign(entry.Older_Copy, relStart, std::wstring::npos);
        const bool belongs = itemIsFolder ? sourcePart.empty() || StartsWith(entry.Relative_Path, sourcePrefix)
                                          : entry.Relative_Path == sourcePart;
        return !belongs || visit(&entry, line);
      });
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
    // No list: nothing unchanged, but only while the version itself is
    // there; a drive pulled mid-run answers the same.
    if (FsGetFileAttributesW(ToLongPath(versionFolder).c_str()) != INVALID_FILE_ATTRIBUTES) return 0;
    return GetLastError() != 0 ? GetLastError() : ERROR_PATH_NOT_FOUND;
  }
  return error;
}

DWORD CollectRepeatEntries(const std::wstring& versionFolder, const std::wstring& itemPath, bool itemIsFolder,
                           const std::wstring& backupDataFolder, std::vector<RESTORE_REPEAT_ENTRY>& entries,
                           std::vector<std::wstring>* refused) {
  entries.clear();
  return ForEachRepeatEntry(versionFolder, itemPath, itemIsFolder, backupDataFolder,
                            [&](const RESTORE_REPEAT_ENTRY* e, const std::wstring& line) {
                              if (e)
                                entries.push_back(*e);
                              else if (refused)
                                refused->push_back(line);
                              return true;
                            });
}

// ---------------------------------------------------------------- the restore

void EstimateRestoreBytes(clEngineHost& host, RESTORE_ESTIMATE& estimate, const std::vector<std::wstring>& sources,
                          const std::wstring& backupDataFolder, int kind, const std::wstring& targetFolder) {
  ENGINE_RUN_STATE& run = host.State();
  const std::wstring drop = kind == RESTORE_KIND_DRAG_OUT ? ToCleanFullPath(targetFolder) : std::wstring();
  // A share's bytes count in the total only.
  const wchar_t dropDrive = drop.size() >= 2 && drop[1] == L':' ? UpperLetter(drop[0]) : L'\0';
  for (const std::wstring& source : sources) {
    if (run.Stop_Flag) return;
    ESTIMATE_CONTEXT e{host, estimate, GetVersionFolderOfItem(source, backupDataFolder), {}, kind, dropDrive};
    if (e.V.empty() || IsReachedThroughLink(source)) continue;
    LoadOriginalSizes(e.V, e.Sizes, source);
    EstimateTree(e, source);
    if (run.Stop_Flag) return;
    ForEachRepeatEntry(e.V, source, IsFolderPath(source), backupDataFolder,
                       [&](const RESTORE_REPEAT_ENTRY* r, const std::wstring&) {
                         if (r)
                           CountFile(e, e.V + L"\\" + r->Relative_Path, r->Older_Copy, r->Relative_Path, kSizeUnknown);
                         return !run.Stop_Flag;
                       });
  }
}

bool RestoreVersion(clEngineHost& host, const std::vector<std::wstring>& sources, const std::wstring& backupDataFolder,
                    const std::wstring& targetFolder, int kind, DWORD* lost) {
  ENGINE_RUN_STATE& run = host.State();
  if (lost) *lost = 0;
  // The drop folder is made clean once, here; the stored names are joined
  // to it as they are and never tidied again.
  const std::wstring drop = kind == RESTORE_KIND_ORIGIN ? std::wstring() : ToCleanFullPath(targetFolder);
  const std::wstring dropPrefix = drop.empty() ? std::wstring() : AddTrailingBackslash(drop);
  for (const std::wstring& source : sources) {
    RESTORE_CONTEXT c{host,
                      run,
                      backupDataFolder,
                      GetVersionFolderOfItem(source, backupDataFolder),
                      kind,
                      {},
                      {},
                      drop,
                      dropPrefix,
                      {},
                      {},
                      {}};
    c.Progress.Host = &host;
    if (c.V.empty()) {
      AddFailed(run, source, ERROR_INVALID_PARAMETER);
      continue;
    }
    if (kind != RESTORE_KIND_ORIGIN && drop.empty()) {
      AddFailed(run, source, ERROR_INVALID_NAME);  // no folder to write into
      continue;
    }
    if (kind != RESTORE_KIND_ORIGIN && IsTargetInStore(host, source, dropPrefix + GetLastPathComponent(source))) {
      AddFailed(run, source, kDropInStoreError);
      continue;
    }
    // An item that is a link, or lies below one, would be read where the
    // link points: anywhere on this computer.
    if (IsReachedThroughLink(source)) {
      AddFailed(run, source, kLinkNotFollowedError);
      continue;
    }
    LoadOriginalSizes(c.V, c.Sizes, source);
    const bool isFolder = IsFolderPath(source);
    const std::wstring last = GetLastPathComponent(source);
    if (run.Stop_Flag) return false;
    const ULONGLONG handled = HandledCount(run);
    RestoreTree(c, source, kind == RESTORE_KIND_ORIGIN ? std::wstring() : c.Drop_Prefix + last);
    if (run.Stop_Flag) return false;
    RestoreRepeats(c, source, isFolder);
    if (FsGetFileAttributesW(ToLongPath(source).c_str()) != INVALID_FILE_ATTRIBUTES) continue;
    const DWORD error = GetLastError() != 0 ? GetLastError() : ERROR_FILE_NOT_FOUND;
    if (HandledCount(run) == handled) {
      // Gone from the store before the restore (a queued request that
      // outlived its version): a failure, not an empty success.
      AddFailed(run, source, ERROR_FILE_NOT_FOUND);
    } else if (!run.Stop_Flag) {
      // Gone while it was restored (the drive was pulled): whatever was not
      // written yet lies below it, and the run did not end whole.
      AddFailed(run, source, error);
      if (lost && *lost == 0) *lost = error;
    }
  }
  return !run.Stop_Flag;
}

DWORD RunRestoreItem(clEngineHost& host, const std::wstring& itemPath, int kind, const std::wstring& targetFolder,
                     bool* refusalTold) {
  ENGINE_RUN_STATE& run = host.State();
  if (refusalTold) *refusalTold = false;
  const clRunLease lease = host.RunGate().BeginRun();
  if (!lease) return ERROR_BUSY;
  if (itemPath.empty() || (kind == RESTORE_KIND_DRAG_OUT && targetFolder.empty())) return ERROR_INVALID_PARAMETER;
  const std::wstring b = GetBackupDataFolderOfItem(itemPath);
  if (b.empty()) return ERROR_INVALID_PARAMETER;
  // The drop folder as one full, clean path (a drive root keeps its one
  // separator), whatever form it came in: everything below works on this.
  const std::wstring drop = kind == RESTORE_KIND_DRAG_OUT ? ToCleanFullPath(targetFolder) : std::wstring();
  if (kind == RESTORE_KIND_DRAG_OUT && drop.empty()) return ERROR_INVALID_NAME;
  // Refused before anything is read or written.
  if (kind == RESTORE_KIND_DRAG_OUT &&
      IsTargetInStore(host, itemPath, AddTrailingBackslash(drop) + GetLastPathComponent(itemPath)))
    return kDropInStoreError;
  const std::vector<std::wstring> sources{itemPath};
  RESTORE_ESTIMATE estimate;
  EstimateRestoreBytes(host, estimate, sources, b, kind, drop);
  run.Run_Total_Bytes = estimate.Total_Bytes;
  const DWORD room = ConfirmRunRoom(host, RestoreRoomNeeds(estimate, kind, drop), LANG_TEXT_RESTORE_NO_SPACE);
  if (room != 0) {
    if (refusalTold) *refusalTold = true;
    return room;
  }
  DWORD lost = 0;
  const bool whole = !run.Stop_Flag && RestoreVersion(host, sources, b, drop, kind, &lost);
  return whole ? lost : ERROR_CANCELLED;
}

// ---------------------------------------------------------------- restore queue

std::vector<std::wstring> BuildRestoreRequestLines(const std::wstring& itemPath, const std::wstring& computerId) {
  PLAN_RECORD_TEXT request;
  request.FlagsLine = L"00000000000000001";  // one-time, as every queued entry
  request.SourceLine = itemPath;
  return FormatPlanRecordLines(request, computerId);
}

// The queue is a file of plan records: ANSI while every request fits the
// code page, UTF-16 with its mark while one does not (LoadPlanTextLines).
DWORD ReadRestoreQueueRecords(const std::wstring& queuePath, std::vector<PLAN_RECORD>* records) {
  return ReadPlanRecords(queuePath, records, LoadPlanTextLines);
}

DWORD AppendRestoreRequest(const std::wstring& queuePath, const std::wstring& itemPath,
                           const std::wstring& computerId) {
  if (queuePath.empty()) return ERROR_INVALID_NAME;
  std::vector<std::wstring> lines;
  if (PathExists(queuePath)) {
    const DWORD error = LoadPlanTextLines(queuePath, lines);
    if (error != 0) return error;  // never replace a queue we could not read
  }
  for (const std::wstring& line : BuildRestoreRequestLines(itemPath, computerId)) lines.push_back(line);
  return SavePlanTextLines(queuePath, lines);
}

DWORD RemoveRestoreRequest(const std::wstring& queuePath, const std::wstring& itemPath,
                           const std::wstring& computerId) {
  if (queuePath.empty()) return ERROR_INVALID_NAME;
  if (!PathExists(queuePath)) return ERROR_FILE_NOT_FOUND;
  std::vector<std::wstring> lines;
  DWORD error = LoadPlanTextLines(queuePath, lines);
  if (error != 0) return error;
  const std::vector<PLAN_RECORD> records = ParsePlanRecords(lines);
  for (size_t n = 0; n < records.size(); ++n) {
    if (records[n].SourceLine != itemPath || records[n].PlanId != computerId) continue;
    const auto first = lines.begin() + static_cast<std::ptrdiff_t>(n * PLAN_RECORD_LINES);
    lines.erase(first, first + PLAN_RECORD_LINES);
    if (lines.empty()) return FsDeleteFileW(queuePath.c_str()) ? 0 : GetLastError();
    return SavePlanTextLines(queuePath, lines);
  }
  return ERROR_NOT_FOUND;
}

// ---------------------------------------------------------------- restore runner

void clRestoreRunner::StartRestoreTimer() {
  Restore_Timer_Ticks = 0;
  EnableRestoreTimer(true);
}

void clRestoreRunner::DragEnded() {
  if (!Drag_Out_Active) return;
  Drop_Grace_Ticks = kDropGraceTicks;
  Restore_Timer_Ticks = 0;
  EnableRestoreTimer(true);
}

void clRestoreRunner::DropSeen(const std::wstring& targetFolder, const std::wstring& droppedPath) {
  Restore_Target_Path = targetFolder;
  DragOut_Dropped_Path = droppedPath;
  Drag_Out_Active = 0;
  Drop_Grace_Ticks = 0;
  StartRestoreTimer();
}

void clRestoreRunner::RestoreTimerStep() {
  if (Drop_Grace_Ticks > 0) {
    if (--Drop_Grace_Ticks > 0) return;
    EnableRestoreTimer(false);
    Drag_Out_Active = 0;
    QueueFullRealTimePass();
    return;
  }
  if (++Restore_Timer_Ticks <= 2) return;
  EnableRestoreTimer(false);
  Restore_Timer_Ticks = 0;
  RunRestoreWithProgress();
  // Only ever the placeholder the drop made: the path came from a shell report.
  const std::wstring placeholder = GetLastPathComponent(GetRestoreTempFolder(false));
  if (!DragOut_Dropped_Path.empty() && GetLastPathComponent(DragOut_Dropped_Path) == placeholder &&
      FolderExists(DragOut_Dropped_Path))
    DeletePathTree(&host_, DragOut_Dropped_Path);
}

void clRestoreRunner::RunRestoreWithProgress() {
  ShowRestoreProgress(true);
  EnableRunControls(false);
  bool told = false;
  Last_Result = RunRestoreItem(host_, Restore_Source_Path, RESTORE_KIND_DRAG_OUT, Restore_Target_Path, &told);
  ShowRestoreProgress(false);
  EnableRunControls(true);
  if (!told) ReportRestoreFailures(host_, Restore_Source_Path, Last_Result);
}

DWORD clRestoreRunner::RunRestoreRequestItem(const std::wstring& itemPath) {
  Restore_Source_Path = itemPath;
  bool told = false;
  Last_Result = RunRestoreItem(host_, itemPath, RESTORE_KIND_ORIGIN, std::wstring(), &told);
  if (!told) ReportRestoreFailures(host_, itemPath, Last_Result);
  return Last_Result;
}

void ReportRestoreFailures(clEngineHost& host, const std::wstring& itemPath, DWORD result) {
  // Busy: another run holds the engine and the request stays queued; short
  // space was told already; a cancel was the user's own.
  if (result == ERROR_BUSY || result == ERROR_DISK_FULL || result == ERROR_CANCELLED) return;
  ENGINE_RUN_STATE& run = host.State();
  // A store lost mid-run has listed the item with its error already.
  const std::wstring line = itemPath + kErrorCodeText + std::to_wstring(result);
  if (result != 0 && (run.Run_Failed_StringList.empty() || run.Run_Failed_StringList.back() != line))
    AddFailed(run, itemPath, result);
  if (!run.Run_Failed_StringList.empty()) ShowRunFailureAlert(host, run.Run_Failed_StringList);
}
