#include "engine/Realtimerunutil.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/Enginehost.h"
#include "engine/Filecopyutil.h"
#include "engine/Folderwalkutil.h"
#include "engine/Readaheadutil.h"
#include "engine/Realtimequeueutil.h"
#include "engine/Runprologueutil.h"
#include "foundation/Filesysdllfun.h"
#include "foundation/Handleowner.h"
#include "foundation/Textlinesutil.h"
#include "foundation/Webutil.h"
#include "foundation/Winfolderutil.h"

namespace {

bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// The store folder of a drive ("X:\Backup_Brelt"): never walked, since a
// source that holds it would copy the backups, the mirror among them.
bool IsStoreFolderOfDrive(const std::wstring& path) {
  return path.size() > 3 && path[1] == L':' && path[2] == L'\\' && EqualPathNoCase(path.substr(3), L"Backup_Brelt");
}

ULONGLONG SizeOf(DWORD high, DWORD low) { return (static_cast<ULONGLONG>(high) << 32) | low; }

// The item answers "not found" while its drive is there. A missing drive, a
// folder we may not read or a path the system refuses is not proof.
bool IsPositivelyAbsent(const std::wstring& path) {
  if (FsGetFileAttributesW(path.substr(0, 3).c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  if (FsGetFileAttributesW(ToLongPath(path).c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// One rule for what the pass finds at a mirror place, however it asked: a
// file or folder that is a link (any reparse point) is no copy of the
// source, so the pass neither takes it as one nor goes into it.
bool IsPlainMirrorFile(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES &&
         !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}
bool IsPlainMirrorFolder(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A mirror file of exactly this size is there.
bool MirrorFileHasSize(const std::wstring& mirrorPath, ULONGLONG size) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (!FsGetFileAttributesExW(ToLongPath(mirrorPath).c_str(), &d)) return false;
  return IsPlainMirrorFile(d.dwFileAttributes) && SizeOf(d.nFileSizeHigh, d.nFileSizeLow) == size;
}

// The mirror's items, read with one listing per mirror folder: asking for
// each copy or folder by its path costs more than the whole walk of its
// source. A name the listing lacks (another case, a folder that could not
// be listed, an item the pass made after the listing) is asked for by its
// path.
class clMirrorListing {
 public:
  bool HasFile(const std::wstring& path, ULONGLONG size) {
    const MIRROR_ITEM* item = Find(path);
    if (!item) return MirrorFileHasSize(path, size);
    return IsPlainMirrorFile(item->Attributes) && item->Size == size;
  }
  // A folder that is no link is listed at path: nothing to make or to skip there.
  bool HasPlainFolder(const std::wstring& path) {
    const MIRROR_ITEM* item = Find(path);
    return item && IsPlainMirrorFolder(item->Attributes);
  }

 private:
  struct MIRROR_ITEM {
    ULONGLONG Size;
    DWORD Attributes;
  };
  typedef std::unordered_map<std::wstring, MIRROR_ITEM> FOLDER_ITEMS;
  static const size_t kFoldersKept = 64;  // a walk comes back to few folders

  const MIRROR_ITEM* Find(const std::wstring& path) {
    const size_t slash = path.rfind(L'\\');
    if (slash == std::wstring::npos) return nullptr;
    // Files come folder by folder: the folder of the last question is kept.
    if (!last_ || last_folder_.size() != slash || path.compare(0, slash, last_folder_) != 0) {
      last_folder_.assign(path, 0, slash);
      last_ = &Folder(last_folder_);
    }
    name_.assign(path, slash + 1, std::wstring::npos);  // its buffer reused
    const auto it = last_->find(name_);
    return it == last_->end() ? nullptr : &it->second;
  }

  const FOLDER_ITEMS& Folder(const std::wstring& folder) {
    const auto known = folders_.find(folder);
    if (known != folders_.end()) return known->second;
    if (folders_.size() >= kFoldersKept) folders_.clear();
    FOLDER_ITEMS& items = folders_[folder];
    WIN32_FIND_DATAW d;
    clFindHandle find(FsFindFirstFileW((ToLongPath(folder) + L"\\*").c_str(), &d));
    if (!find.Valid()) return items;
    do {
      if (!IsDotEntry(d.cFileName)) items[d.cFileName] = {SizeOf(d.nFileSizeHigh, d.nFileSizeLow), d.dwFileAttributes};
    } while (FsFindNextFileW(find.Get(), &d));
    return items;
  }

  std::unordered_map<std::wstring, FOLDER_ITEMS> folders_;
  std::wstring last_folder_;
  std::wstring name_;
  const FOLDER_ITEMS* last_ = nullptr;
};

// What is at the mirror places of the old list's entries, asked for by path
// on a few workers in the list's order (the order of an unchanged walk)
// while the pass walks its sources. An entry no worker has read when the
// pass comes to it is looked for in the mirror listing as before.
class clMirrorReadAhead {
 public:
  static constexpr size_t kUnitEntries = 64;

  // wanted: by entry, the places worth reading (empty: all of them).
  bool Start(const clRealTimeList& old, const std::wstring& mirror, std::vector<uint8_t> wanted,
             clReadAheadPool::WAIT_HOOK wait) {
    old_ = &old;
    mirror_ = mirror;
    wanted_ = std::move(wanted);
    const size_t n = old.Count();
    places_.assign(n, PLACE());
    return pool_.Start(
        clReadAheadPool::EvenUnits(n, kUnitEntries), clReadAheadPool::ThreadsForMachine(),
        [this](size_t first, size_t end) { Read(first, end); }, std::move(wait));
  }
  // 1 when a plain file (no link) of size is at entry's place, 0 when not, -1 when the
  // pass looks for itself.
  int HasFile(const REALTIME_LIST_ENTRY& entry, ULONGLONG size) {
    const PLACE* place = Take(entry);
    if (!place) return -1;
    return IsPlainMirrorFile(place->Attributes) && place->Size == size;
  }
  // 1 when a folder that is no link (nor any reparse point) is at entry's
  // place, 0 when not, -1 when the pass looks for itself.
  int HasPlainFolder(const REALTIME_LIST_ENTRY& entry) {
    const PLACE* place = Take(entry);
    if (!place) return -1;
    return IsPlainMirrorFolder(place->Attributes);
  }

 private:
  struct PLACE {
    ULONGLONG Size = 0;
    DWORD Attributes = INVALID_FILE_ATTRIBUTES;
  };

  const PLACE* Take(const REALTIME_LIST_ENTRY& entry) {
    const size_t k = static_cast<size_t>(&entry - old_->Entries().data());
    if (k >= places_.size() || (!wanted_.empty() && !wanted_[k]) || !pool_.Take(k)) return nullptr;
    return &places_[k];
  }
  // The path is built in one buffer kept from item to item: the workers and
  // the pass share the process heap, and the system takes from it for each
  // query as it is.
  void Read(size_t first, size_t end) {
    std::wstring path;
    for (size_t k = first; k < end && !pool_.Leaving(); ++k) {
      if (!wanted_.empty() && !wanted_[k]) continue;
      WIN32_FILE_ATTRIBUTE_DATA d;
      BuildRealTimeMirrorPath(mirror_, old_->Entries()[k].Path, path);
      ToLongPathInPlace(path);
      if (FsGetFileAttributesExW(path.c_str(), &d))
        places_[k] = PLACE{SizeOf(d.nFileSizeHigh, d.nFileSizeLow), d.dwFileAttributes};
    }
  }

  const clRealTimeList* old_ = nullptr;
  std::wstring mirror_;
  std::vector<uint8_t> wanted_;
  std::vector<PLACE> places_;
  clReadAheadPool pool_;  // last: its workers end before what they fill goes
};

// A read-ahead for a pass over a list of many entries, or null. While the
// pass waits for its workers it pumps on the run's clock, and a stopped pass
// waits no longer.
std::unique_ptr<clMirrorReadAhead> StartMirrorReadAhead(clEngineHost& host, const clRealTimeList* old,
                                                        const std::wstring& mirror, std::vector<uint8_t> wanted = {}) {
  if (!old || old->Count() < ReadAheadFrom()) return nullptr;
  auto ahead = std::make_unique<clMirrorReadAhead>();
  const auto pump = [&host] {
    if (IsRunReportDue(host)) host.PumpMessages();
    return !host.State().RealTime_Stop_Flag;
  };
  if (!ahead->Start(*old, mirror, std::move(wanted), pump)) return nullptr;
  return ahead;
}

void SubtractFloor(ULONGLONG& value, ULONGLONG amount) { value = value > amount ? value - amount : 0; }

// path<?>identity<?>time text.
std::wstring EntryLine(const std::wstring& path, const std::wstring& identity, const std::wstring& timeText) {
  const size_t sep = wcslen(kRealTimeFieldSeparator);
  std::wstring line;
  line.reserve(path.size() + identity.size() + timeText.size() + 2 * sep);
  return line.append(path)
      .append(kRealTimeFieldSeparator)
      .append(identity)
      .append(kRealTimeFieldSeparator)
      .append(timeText);
}

// A list line as it was read.
std::wstring JoinRealTimeEntry(const REALTIME_LIST_ENTRY& e) { return EntryLine(e.Path, e.Identity, e.Time); }

// The list's time text and the text of a file's time name times within 3 seconds.
bool TimeTextsAgree(const clLocalTimeFormat& format, const std::wstring& listTime, const std::wstring& nowText) {
  double listed = 0, now = 0;
  if (listTime.empty() || !format.ToDateTime(listTime, &listed)) return false;
  if (listTime == nowText) return true;  // an unchanged file: the same text
  if (!format.ToDateTime(nowText, &now)) return false;
  return std::fabs(listed - now) * 86400.0 <= 3.0 + 1e-3;
}

struct SYNC_PASS {
  clEngineHost& host;
  const std::wstring& mirror;
  const std::vector<std::wstring>& sources;
  const clRealTimeList* old;  // null without a list file
  std::vector<std::wstring>& newList;
  REALTIME_PASS_COUNTERS& counters;
  const REALTIME_MIRROR_SIZES* seen;  // null without a count
  std::wstring windows;
  clLocalTimeFormat format;
  clMirrorListing mirrorListing;
  // The paths of the new list. Most are old list paths, marked by their
  // index; the folded set that compares them without case is made only
  // when some old path was not listed again.
  std::vector<char> listedOld;
  std::vector<std::wstring> listedOthers;
  std::set<std::wstring> listed;  // folded paths, once made
  bool listedFolded = false;
  std::set<std::wstring> failed;             // folded paths whose copy failed
  std::wstring writeFolder;                  // the mirror folder last checked for a copy
  bool writeFolderPlain = false;             // and whether copies may go there
  std::unique_ptr<clMirrorReadAhead> ahead;  // null for a short list
  clCopyBuffer copyBuffer{};                 // of every copy of the pass
  std::wstring timeText;                     // of the file in hand, its buffer kept

  bool Stopped() { return host.State().RealTime_Stop_Flag != 0; }
  // Per item the walks pump on the run's report clock: a window's message
  // loop costs more than an unchanged file.
  void Pump() {
    if (IsRunReportDue(host)) host.PumpMessages();
  }
  // The mirror copy of an unchanged file is there with its size: from what
  // the pass's count saw, else from the mirror folder's listing.
  bool MirrorCopyIsThere(const std::wstring& source, const std::wstring& mirrorPath, ULONGLONG size,
                         const REALTIME_LIST_ENTRY& entry) {
    if (seen) {
      const auto it = seen->find(source);
      if (it != seen->end() && it->second == size) return true;
    }
    const int read = ahead ? ahead->HasFile(entry, size) : -1;
    return read >= 0 ? read != 0 : mirrorListing.HasFile(mirrorPath, size);
  }
  // entry: the old list's entry of the folder, or null.
  bool HasPlainMirrorFolder(const std::wstring& mirrorPath, const REALTIME_LIST_ENTRY* entry) {
    const int read = ahead && entry ? ahead->HasPlainFolder(*entry) : -1;
    return read >= 0 ? read != 0 : mirrorListing.HasPlainFolder(mirrorPath);
  }
  // entry: the old list's entry of exactly this path, or null.
  void List(std::wstring&& line, const std::wstring& path, const REALTIME_LIST_ENTRY* entry) {
    newList.push_back(std::move(line));
    if (listedFolded)
      listed.insert(FoldPathCase(path));
    else if (entry)
      listedOld[entry - old->Entries().data()] = 1;
    else
      listedOthers.push_back(path);
  }
  // False when every old path was listed again: nothing can have vanished.
  bool FoldListed() {
    if (std::find(listedOld.begin(), listedOld.end(), 0) == listedOld.end()) return false;
    for (size_t i = 0; i < listedOld.size(); ++i)
      if (listedOld[i]) listed.insert(FoldPathCase(old->Entries()[i].Path));
    for (const std::wstring& path : listedOthers) listed.insert(FoldPathCase(path));
    listedFolded = true;
    return true;
  }
};

void AddSkipped(SYNC_PASS& p, const std::wstring& path) {
  p.host.State().Run_Failed_StringList.push_back(path + L"     ErrorCode : " + std::to_wstring(kLinkNotFollowedError));
}

// The mirror folder a copy goes into is checked when the pass first writes
// there: the listing that found it plain may be older than a swap for a
// link, which would take the copy where the link points. Passes that copy
// nothing ask nothing more.
bool MayWriteInto(SYNC_PASS& p, const std::wstring& target) {
  const size_t slash = target.rfind(L'\\');
  if (slash == std::wstring::npos) return false;
  if (p.writeFolder.size() == slash && target.compare(0, slash, p.writeFolder) == 0) return p.writeFolderPlain;
  p.writeFolder.assign(target, 0, slash);
  p.writeFolderPlain = !PassesThroughLink(p.mirror, p.writeFolder);
  if (!p.writeFolderPlain) AddSkipped(p, p.writeFolder);
  return p.writeFolderPlain;
}

// attributes: the source's, from its listing.
void SyncFile(SYNC_PASS& p, const std::wstring& s, const std::wstring& t, ULONGLONG size, const FILETIME& lastWrite,
              DWORD attributes) {
  const REALTIME_LIST_ENTRY* entry = p.old ? p.old->Find(s) : nullptr;
  p.format.TextInto(lastWrite, p.timeText);
  const std::wstring& timeText = p.timeText;
  if (entry && TimeTextsAgree(p.format, entry->Time, timeText) && p.MirrorCopyIsThere(s, t, size, *entry)) {
    p.List(EntryLine(s, entry->Identity, timeText), s, entry);
    return;
  }
  std::wstring identity = entry ? entry->Identity : std::wstring();
  if (identity.empty()) identity = CreateGuidText();
  COPY_FILE_REQUEST request;
  request.Source = s;
  request.Target = t;
  request.Mode = p.host.State().Pack_Backups ? COPY_MODE_PACK : COPY_MODE_PLAIN;
  request.Key = p.host.State().Pack_Key;
  request.Replace_Via_Temp = true;  // an update never destroys the copy it replaces
  request.Source_Attributes = attributes;
  request.Buffer = &p.copyBuffer;
  ENGINE_RUN_STATE& run = p.host.State();
  SubtractFloor(p.counters.Bytes_To_Copy, size);
  SubtractFloor(p.counters.Files_To_Copy, 1);
  if (!MayWriteInto(p, t)) {
    p.failed.insert(FoldPathCase(s));
    if (entry) p.List(JoinRealTimeEntry(*entry), s, entry);
    return;
  }
  if (CopyOneFile(request)) {
    p.List(EntryLine(s, identity, timeText), s, entry);
    p.counters.Bytes_Copied += size;
    p.counters.Files_Copied += 1;
    run.Run_Copied_StringList.push_back(s);
  } else {
    run.Run_Failed_StringList.push_back(s + L"     ErrorCode : " + std::to_wstring(request.Error));
    p.failed.insert(FoldPathCase(s));
    // The old line stays, so the file is tried again and its mirror copy is
    // not taken for vanished.
    if (entry) p.List(JoinRealTimeEntry(*entry), s, entry);
  }
  p.host.ShowRunFile(s);
}

// A mirror place reached through a link on the drive would write and delete
// where the link points: such a place is skipped and listed.
bool IsLinkedPlace(SYNC_PASS& p, const std::wstring& place) {
  if (!PassesThroughLink(p.mirror.substr(0, 3), place)) return false;
  AddSkipped(p, place);
  return true;
}

// Walks one folder tree; false when the stop switch ended it.
bool SyncFolder(SYNC_PASS& p, const std::wstring& source, const std::wstring& place) {
  if (IsLinkedPlace(p, place)) return true;
  CreateLongFolderChain(place);
  clFolderWalk walk;
  walk.Enter(source, place);
  for (;;) {
    const clFolderWalk::Event event = walk.Next();
    if (event == clFolderWalk::END) return true;
    if (event != clFolderWalk::ENTRY) continue;
    p.Pump();
    if (p.Stopped()) return false;
    const WIN32_FIND_DATAW& d = walk.Data();
    if (d.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) continue;
    const std::wstring& s = walk.Path();
    if (!walk.IsFolder()) {
      SyncFile(p, s, walk.Target(), walk.Size(), d.ftLastWriteTime, d.dwFileAttributes);
      continue;
    }
    // Links to folders are not followed (a junction can lead back up the
    // tree) but listed as skipped; neither are the Windows folder and the
    // backup stores.
    if (walk.IsLink()) {
      AddSkipped(p, s);
      continue;
    }
    if (lstrcmpiW(s.c_str(), p.windows.c_str()) == 0 || IsStoreFolderOfDrive(s)) continue;
    const REALTIME_LIST_ENTRY* entry = p.old ? p.old->Find(s) : nullptr;
    const std::wstring identity = entry ? entry->Identity : CreateGuidText();
    p.List(EntryLine(s, identity, p.format.Text(d.ftLastWriteTime)), s, entry);
    p.Pump();
    if (p.Stopped()) return false;
    if (!p.HasPlainMirrorFolder(walk.Target(), entry)) {
      if (IsLinkPath(walk.Target())) {
        AddSkipped(p, walk.Target());
        continue;
      }
      CreateLongFolderChain(walk.Target());
    }
    walk.Descend();
  }
}

bool SyncTree(SYNC_PASS& p, const std::wstring& source, const std::wstring& place) {
  if (p.Stopped()) return false;
  p.host.PumpMessages();
  if (source.size() >= 2 && source.compare(source.size() - 2, 2, L":\\") == 0) return SyncFolder(p, source, place);
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (!FsGetFileAttributesExW(ToLongPath(source).c_str(), &d)) return true;
  if (d.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
    return SyncFolder(p, source, place);
  if (IsLinkedPlace(p, place)) return true;
  CreateLongFolderChain(GetParentFolder(place));  // a single-file source
  SyncFile(p, source, place, SizeOf(d.nFileSizeHigh, d.nFileSizeLow), d.ftLastWriteTime, d.dwFileAttributes);
  return true;
}

// The plan's source that holds path exists itself: a source folder that was
// renamed, deleted or unmounted is no proof that anything under it vanished.
bool IsSourceRootPresent(const SYNC_PASS& p, const std::wstring& path) {
  for (const std::wstring& source : p.sources) {
    const std::wstring s = RemoveTrailingBackslashes(source);
    if (path.size() <= s.size() || !BeginsWithPathNoCase(path, s)) continue;
    if (!IsDriveRoot(s) && path[s.size()] != L'\\') continue;
    return FsGetFileAttributesW(ToLongPath(s).c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  return false;
}

// Deletes the mirror copies of list items that are gone at the source.
bool DeleteVanished(SYNC_PASS& p) {
  if (!p.FoldListed()) return true;
  const std::wstring inside = AddTrailingBackslash(p.mirror);
  for (const REALTIME_LIST_ENTRY& e : p.old->Entries()) {
    p.Pump();
    if (p.Stopped()) return false;
    const std::wstring key = FoldPathCase(e.Path);
    if (p.listed.count(key) || p.failed.count(key)) continue;
    if (!IsSourceRootPresent(p, e.Path)) {
      // Kept in the list, so it is cleaned once its source is back without it.
      p.List(JoinRealTimeEntry(e), e.Path, &e);
      continue;
    }
    if (!IsPositivelyAbsent(e.Path)) continue;
    const std::wstring target = RealTimeMirrorPathOf(p.mirror, e.Path);
    if (target.size() <= inside.size() || !BeginsWithPathNoCase(target, inside)) continue;
    if (FsGetFileAttributesW(ToLongPath(target).c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    if (PassesThroughLink(p.mirror, GetParentFolder(target))) continue;
    if (DeletePathTree(&p.host, target)) p.counters.Files_Deleted += 1;
    // A mirror folder left without any file goes too, but never the mirror itself.
    const std::wstring parent = GetParentFolder(target);
    if (parent.size() <= inside.size() || !BeginsWithPathNoCase(parent, inside)) continue;
    if (FsGetFileAttributesW(ToLongPath(parent).c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    ULONGLONG bytes = 0, files = 0;
    CountMirrorTree(&p.host, bytes, files, std::wstring(), parent, L"*.*");
    if (p.Stopped()) return false;
    if (bytes == 0 && files == 0) DeletePathTree(&p.host, parent);
  }
  return true;
}

}  // namespace

bool SplitRealTimeEntry(const std::wstring& line, REALTIME_LIST_ENTRY* entry) {
  const size_t sep = wcslen(kRealTimeFieldSeparator);
  const size_t a = line.find(kRealTimeFieldSeparator);
  if (a == std::wstring::npos) return false;
  entry->Path = line.substr(0, a);
  const size_t b = line.find(kRealTimeFieldSeparator, a + sep);
  if (b == std::wstring::npos) {
    entry->Identity = line.substr(a + sep);
    entry->Time.clear();
  } else {
    entry->Identity = line.substr(a + sep, b - a - sep);
    entry->Time = line.substr(b + sep);
  }
  return true;
}

std::wstring BuildRealTimeEntry(const std::wstring& path, const std::wstring& identity, const FILETIME* time) {
  return EntryLine(path, identity, time ? FileTimeToLocalText(*time) : std::wstring());
}

std::wstring FoldPathCase(const std::wstring& path) {
  std::wstring folded = path;
  if (!folded.empty()) CharUpperBuffW(&folded[0], static_cast<DWORD>(folded.size()));
  return folded;
}

bool IsUsableRealTimeListPath(const std::wstring& path, const std::vector<std::wstring>& sources) {
  if (path.size() < 3 || !IsDriveLetter(path[0]) || path[1] != L':' || path[2] != L'\\') return false;
  // By component: "a..b.txt" is a name like any other; "." and ".." are not.
  for (size_t start = 3; start < path.size();) {
    size_t end = path.find(L'\\', start);
    if (end == std::wstring::npos) end = path.size();
    const std::wstring part = path.substr(start, end - start);
    if (part.empty() || part == L"." || part == L"..") return false;
    start = end + 1;
  }
  for (size_t i = 2; i < path.size(); ++i) {
    const wchar_t c = path[i];
    if (c < 0x20 || c == L':' || c == L'*' || c == L'?' || c == L'"' || c == L'<' || c == L'>' || c == L'|' ||
        c == L'/')
      return false;
  }
  for (const std::wstring& source : sources) {
    if (source.size() < 3) continue;
    if (IsDriveRoot(source)) {
      if (path.size() > 3 && BeginsWithPathNoCase(path, source)) return true;
      continue;
    }
    const std::wstring s = RemoveTrailingBackslashes(source);
    if (!BeginsWithPathNoCase(path, s)) continue;
    if (path.size() == s.size() || path[s.size()] == L'\\') return true;
  }
  return false;
}

void BuildRealTimeMirrorPath(const std::wstring& mirror, const std::wstring& sourcePath, std::wstring& out) {
  // Built in place: the count asks this for every file of the pass.
  size_t end = sourcePath.size();
  while (end > 0 && sourcePath[end - 1] == L'\\') --end;
  const size_t colon = sourcePath.find(L":\\");
  out.clear();
  // With room for the "\\?\" a query by path puts before it.
  const size_t room = mirror.size() + 1 + end + 4;
  if (out.capacity() < room) out.reserve(room);
  out.append(mirror);
  if (out.empty() || out.back() != L'\\') out += L'\\';
  if (colon == std::wstring::npos) {
    out.append(sourcePath, 0, end);
    return;
  }
  out.append(sourcePath, 0, colon).append(sourcePath, colon + 1, end - colon - 1);
}

std::wstring RealTimeMirrorPathOf(const std::wstring& mirror, const std::wstring& sourcePath) {
  std::wstring out;
  BuildRealTimeMirrorPath(mirror, sourcePath, out);
  return out;
}

void clRealTimeList::Load(const std::vector<std::wstring>& lines, const std::vector<std::wstring>& sources) {
  entries_.clear();
  by_path_.clear();
  for (const std::wstring& line : lines) {
    REALTIME_LIST_ENTRY e;
    if (line.empty() || !SplitRealTimeEntry(line, &e)) continue;
    if (!IsUsableRealTimeListPath(e.Path, sources)) continue;
    if (by_path_.count(e.Path)) continue;
    by_path_[e.Path] = entries_.size();
    entries_.push_back(e);
  }
}

const REALTIME_LIST_ENTRY* clRealTimeList::Find(const std::wstring& path) const {
  const auto it = by_path_.find(path);
  return it == by_path_.end() ? nullptr : &entries_[it->second];
}

bool RealTimeTimesAgree(const std::wstring& listTime, const FILETIME& lastWrite) {
  const clLocalTimeFormat format;
  return TimeTextsAgree(format, listTime, format.Text(lastWrite));
}

namespace {

// The mirror walk never enters a drive's store, so its files need no room:
// a drive-root source holding a store must not fail the free-space test.
void LeaveOutStoreOfDrive(clEngineHost& host, REALTIME_PASS_COUNTERS& counters, const std::wstring& root) {
  const std::wstring store = AddTrailingBackslash(root) + L"Backup_Brelt";
  if (!IsStoreFolderOfDrive(store) || !IsExistingFolder(store)) return;
  ULONGLONG bytes = 0, files = 0, first = 0;
  SumPendingRealTimeBytes(&host, bytes, files, first, root, L"Backup_Brelt", L"*.*", REALTIME_UNCHANGED_FN(), false);
  SubtractFloor(counters.Bytes_To_Copy, bytes);
  SubtractFloor(counters.Files_To_Copy, files);
}

}  // namespace

void CountRealTimeBytes(clEngineHost& host, const std::wstring& mirror, REALTIME_PASS_COUNTERS& counters,
                        const std::vector<std::wstring>& sources, const clRealTimeList& oldList, bool listLoaded,
                        REALTIME_MIRROR_SIZES* seen) {
  counters.Bytes_To_Copy = counters.Files_To_Copy = counters.First_Size = 0;
  const clLocalTimeFormat format;
  clMirrorListing mirrorListing;
  const std::unique_ptr<clMirrorReadAhead> ahead = StartMirrorReadAhead(host, listLoaded ? &oldList : nullptr, mirror);
  std::wstring timeText;  // its buffer kept from file to file
  const REALTIME_UNCHANGED_FN unchanged = [&](const std::wstring& path, const FILETIME& lastWrite, ULONGLONG size) {
    const REALTIME_LIST_ENTRY* e = oldList.Find(path);
    if (!e) return false;
    format.TextInto(lastWrite, timeText);
    if (!TimeTextsAgree(format, e->Time, timeText)) return false;
    const int read = ahead ? ahead->HasFile(*e, size) : -1;
    if (read == 0 || (read < 0 && !mirrorListing.HasFile(RealTimeMirrorPathOf(mirror, path), size))) return false;
    if (seen) (*seen)[path] = size;
    return true;
  };
  for (const std::wstring& source : sources) {
    host.PumpMessages();
    if (host.State().RealTime_Stop_Flag) {
      counters.Bytes_To_Copy = counters.Files_To_Copy = counters.First_Size = 0;
      return;
    }
    SumPendingRealTimeBytes(&host, counters.Bytes_To_Copy, counters.Files_To_Copy, counters.First_Size, std::wstring(),
                            source, L"*.*", unchanged, listLoaded);
    if (IsDriveRoot(source)) LeaveOutStoreOfDrive(host, counters, source);
  }
}

bool SyncRealTimeMirror(clEngineHost& host, const std::wstring& mirror, const std::vector<std::wstring>& sources,
                        const clRealTimeList* oldList, std::vector<std::wstring>& newList,
                        REALTIME_PASS_COUNTERS& counters, const REALTIME_MIRROR_SIZES* seen) {
  SYNC_PASS p{host,  mirror, sources, oldList, newList, counters, seen, host.WindowsFolder(), {}, {}, {}, {}, {},
              false, {},     {},      false,   {},      {},       {}};
  if (oldList) p.listedOld.assign(oldList->Count(), 0);
  if (mirror.size() < 3 || IsLinkedPlace(p, mirror)) return false;
  if (oldList) {
    // What the count saw needs no second look.
    std::vector<uint8_t> wanted;
    if (seen) {
      wanted.assign(oldList->Count(), 1);
      for (size_t k = 0; k < wanted.size(); ++k) wanted[k] = seen->count(oldList->Entries()[k].Path) ? 0 : 1;
    }
    p.ahead = StartMirrorReadAhead(host, oldList, mirror, std::move(wanted));
  }
  CreateLongFolderChain(mirror);
  for (const std::wstring& source : sources) {
    if (p.Stopped()) return false;
    if (!SyncTree(p, source, RealTimeMirrorPathOf(mirror, source))) return false;
    host.PumpMessages();
  }
  if (p.Stopped()) return false;
  const bool whole = oldList ? DeleteVanished(p) : true;
  return whole && !p.Stopped();
}

DWORD LoadRealTimeList(const std::wstring& planId, std::vector<std::wstring>& lines) {
  const std::wstring path = GetRealtimeListPath(planId, false);
  if (path.empty()) return ERROR_INVALID_NAME;
  return LoadTextLines(path, lines);
}

DWORD SaveRealTimeList(const std::wstring& planId, const std::vector<std::wstring>& lines) {
  const std::wstring path = GetRealtimeListPath(planId, true);
  if (path.empty()) return ERROR_INVALID_NAME;
  DWORD error = SaveTextLines(path, lines, TEXT_ENCODING::Ansi);
  if (error == ERROR_NO_UNICODE_TRANSLATION) error = SaveTextLines(path, lines, TEXT_ENCODING::Utf8);
  return error;
}

REALTIME_PASS_OUTCOME RunRealTimeBackup(clEngineHost& host, const std::wstring& changeText,
                                        const REALTIME_PASS_PLAN& plan, const REALTIME_PASS_HOOKS& hooks) {
  REALTIME_PASS_OUTCOME out;
  ENGINE_RUN_STATE& run = host.State();
  if (!host.RunGate().IsFree() || plan.DeviceRoot.empty() || run.RealTime_Stop_Flag) return out;
  clRunLease lease = host.RunGate().BeginRun();
  const auto finish = [&](REALTIME_PASS_RESULT result) {
    run.RealTime_Ready = 1;
    lease.Release();
    out.Result = result;
    return out;
  };
  LONG event = 0;
  if (!ParseRealTimeChangeEvent(changeText, &event) || !IsAcceptedRealTimeEvent(event))
    return finish(REALTIME_PASS_BAD_EVENT);
  const std::wstring mirror = GetRealtimeBackupFolder(plan.DeviceRoot, false);
  if (mirror.empty()) return finish(REALTIME_PASS_NO_MIRROR);

  // A list that exists but cannot be read counts as absent: everything is
  // copied again and nothing is taken for vanished.
  std::vector<std::wstring> lines;
  const bool listLoaded = LoadRealTimeList(plan.PlanId, lines) == 0;
  clRealTimeList oldList;
  if (listLoaded) oldList.Load(lines, plan.Sources);

  REALTIME_MIRROR_SIZES seen;
  CountRealTimeBytes(host, mirror, out.Counters, plan.Sources, oldList, listLoaded, &seen);
  // The pass follows every change the user makes: it is skipped silently.
  if (CheckRunRoom(plan.DeviceRoot, out.Counters.Bytes_To_Copy) != 0) return finish(REALTIME_PASS_NO_SPACE);

  const double start = host.NowDateTime();
  // The lists first: a start entry that cannot be written is one of the pass's failures.
  run.Run_Copied_StringList.clear();
  run.Run_Failed_StringList.clear();
  run.Run_Failed_Left_Out = 0;
  if (hooks.AppendRunHistory) hooks.AppendRunHistory(1, start);
  bool whole = false;
  std::vector<std::wstring> newList;
  if (!run.RealTime_Stop_Flag) {
    const std::wstring made = GetRealtimeBackupFolder(plan.DeviceRoot, true);
    whole = SyncRealTimeMirror(host, made.empty() ? mirror : made, plan.Sources, listLoaded ? &oldList : nullptr,
                               newList, out.Counters, &seen);
  }
  if (whole && !run.RealTime_Stop_Flag) out.List_Save_Error = SaveRealTimeList(plan.PlanId, newList);
  if (hooks.WriteRunReport) hooks.WriteRunReport(start);
  if (hooks.AppendRunHistory) hooks.AppendRunHistory(2, start);
  return finish(whole ? REALTIME_PASS_DONE : REALTIME_PASS_HALTED);
}
