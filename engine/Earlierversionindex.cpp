#include "engine/Earlierversionindex.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "engine/Enginehost.h"
#include "engine/Folderwalkutil.h"
#include "engine/Filecopyutil.h"
#include "engine/Snapshotrunutil.h"
#include "foundation/Filesysdllfun.h"
#include "foundation/Handleowner.h"
#include "foundation/Winfolderutil.h"

namespace {

// Within 3 seconds, both limits included, in 100-ns file-time units.
const LONGLONG kSameTimeWindow = 30000000LL;
const size_t kStampLength = 15;

LONGLONG FileTimeValue(const FILETIME& t) {
  return static_cast<LONGLONG>((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}

// A list line is a path and a little more; a path holds at most 32,767
// UTF-16 units, three UTF-8 bytes each at the most. A longer line is no list
// the run wrote.
const size_t kMaxListLineBytes = 3 * 32768 + 64;
const DWORD kListChunkBytes = 64 * 1024;

// Into line's own buffer; false for bytes that are not UTF-8. Most lines
// are ASCII and are widened as they stand.
bool DecodeUtf8Line(const std::string& bytes, std::wstring& line) {
  if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; })) {
    line.assign(bytes.begin(), bytes.end());
    return true;
  }
  const int n =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (n <= 0) return false;
  line.resize(static_cast<size_t>(n));
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), &line[0],
                             n) == n;
}

// The lines of a list file as the run writes them (UTF-8 without a mark, CR
// LF after every line and nowhere else), read a chunk at a time: whatever the
// file's size, the reader holds one chunk and one line.
class clListLineReader {
 public:
  bool Open(const std::wstring& path) {
    file_.Reset(FsCreateFileW(ToLongPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0));
    chunk_.resize(kListChunkBytes);
    return file_.Valid();
  }
  // 1 with the next line, 0 at the end of a sound file, -1 for a file of
  // another shape, a line too long for a list or a read that failed.
  int Next(std::wstring& line) {
    bytes_.clear();
    for (;;) {
      if (at_ == got_ && !Fill()) return -1;
      if (at_ == got_) return bytes_.empty() ? 0 : -1;  // a last line without its break
      const char* start = chunk_.data() + at_;
      const void* found = memchr(start, '\n', got_ - at_);
      const size_t n = found ? static_cast<size_t>(static_cast<const char*>(found) - start) : got_ - at_;
      if (bytes_.size() + n > kMaxListLineBytes + 1) return -1;
      bytes_.append(start, n);
      at_ += n;
      if (!found) continue;
      ++at_;
      if (bytes_.empty() || bytes_.back() != '\r') return -1;
      bytes_.pop_back();
      if (bytes_.find('\r') != std::string::npos) return -1;
      return DecodeUtf8Line(bytes_, line) ? 1 : -1;
    }
  }

 private:
  bool Fill() {
    DWORD got = 0;
    if (!FsReadFile(file_.Get(), chunk_.data(), kListChunkBytes, &got)) return false;
    at_ = 0;
    got_ = got;
    if (first_ && got_ >= 3 && memcmp(chunk_.data(), "\xEF\xBB\xBF", 3) == 0) return false;
    first_ = false;
    return true;
  }

  clFileHandle file_;
  std::vector<char> chunk_;
  size_t at_ = 0, got_ = 0;
  std::string bytes_;  // the line in hand, its buffer reused
  bool first_ = true;
};

// Every line of a small list; false past maxLines or for a damaged file.
bool ReadListLines(const std::wstring& path, std::vector<std::wstring>& lines, size_t maxLines) {
  clListLineReader reader;
  if (!reader.Open(path)) return false;
  std::wstring line;
  for (;;) {
    const int r = reader.Next(line);
    if (r <= 0) return r == 0;
    if (lines.size() == maxLines) return false;
    lines.push_back(line);
  }
}

bool AllDigits(const std::wstring& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

// A list file's name; such a copy is never compared with, as a walk of its
// version never lists it.
bool IsListFileName(std::wstring_view name) {
  return name == GetRepeatListFileName() || name == GetOriginalSizeFileName() || name == GetRecordFileName();
}

// s lies at or below t (store forms and relative paths, compared exactly).
bool IsAtOrBelow(const std::wstring& s, const std::wstring& t) {
  return s.size() >= t.size() && s.compare(0, t.size(), t) == 0 && (s.size() == t.size() || s[t.size()] == L'\\');
}

// The numbers of the version folders by their stamps.
typedef std::unordered_map<std::wstring, uint32_t> STAMP_NUMBERS;

// "OriSize.ini" into the store, a pending copy per line: each line is the
// file's path in the version (its drive letter may be another than today's),
// three blanks and the size in decimal.
bool ReadSizeList(clEarlierCopyStore& store, uint32_t v) {
  const std::wstring& versionFolder = store.VersionFolder(v);
  clListLineReader reader;
  if (!reader.Open(GetOriginalSizePath(versionFolder))) return false;
  const std::wstring own = StripDriveRoot(versionFolder) + L"\\";
  // Read in place: the path without its drive root (three characters) must
  // lie below the version's own.
  const size_t relativeAt = 3 + own.size();
  const auto digit = [](wchar_t c) { return c >= L'0' && c <= L'9'; };
  std::wstring line;  // its buffer reused
  for (;;) {
    const int r = reader.Next(line);
    if (r <= 0) return r == 0;
    const size_t blanks = line.rfind(L"   ");
    if (blanks == std::wstring::npos || blanks + 3 == line.size() ||
        !std::all_of(line.begin() + static_cast<std::ptrdiff_t>(blanks + 3), line.end(), digit))
      return false;
    if (blanks <= relativeAt || line.compare(3, own.size(), own) != 0) return false;
    const std::wstring_view relative = std::wstring_view(line).substr(relativeAt, blanks - relativeAt);
    if (store.Add(v, relative, EARLIER_COPY_PENDING) == clEarlierCopyStore::kNoCopy) return false;
  }
}

// "FileList_Repeat.ini": each line pairs a pending copy of the same path and
// points it to the older version's copy (or drops it, where that version
// was deleted since and holds none of the copies it had).
bool ReadRepeatList(clEarlierCopyStore& store, uint32_t v, const std::wstring& backupDataFolder,
                    const STAMP_NUMBERS& stamps) {
  const std::wstring& versionFolder = store.VersionFolder(v);
  clListLineReader reader;
  if (!reader.Open(GetRepeatListPath(versionFolder))) return false;
  const std::wstring store_ = StripDriveRoot(backupDataFolder) + L"\\";
  const std::wstring ownStamp = GetLastPathComponent(versionFolder);
  // store + stamp + "\" + the file's path relative to its version.
  const size_t relAt = store_.size() + kStampLength + 1;
  std::wstring line, stamp;  // their buffers reused
  for (;;) {
    const int r = reader.Next(line);
    if (r <= 0) return r == 0;
    if (line.size() <= relAt || line.compare(0, store_.size(), store_) != 0 || line[relAt - 1] != L'\\') return false;
    stamp.assign(line, store_.size(), kStampLength);
    if (!IsVersionStampName(stamp) || !(stamp < ownStamp)) return false;
    uint32_t i = store.Find(std::wstring_view(line).substr(relAt));
    while (i != clEarlierCopyStore::kNoCopy &&
           !(store.Copy(i).Version == v && store.Copy(i).State == EARLIER_COPY_PENDING))
      i = store.Copy(i).Next;
    if (i == clEarlierCopyStore::kNoCopy) return false;  // a pointer without its file's line
    EARLIER_COPY& copy = store.Copy(i);
    const auto older = stamps.find(stamp);
    copy.State = older == stamps.end() ? EARLIER_COPY_GONE : EARLIER_COPY_UNREAD;
    if (older != stamps.end()) copy.Version = older->second;
  }
}

// A complete version's lists into the store as version v; what is left of
// its size lines once the repeat lines are paired it holds itself. False
// when a list is missing or damaged.
bool ReadVersionLists(clEarlierCopyStore& store, uint32_t v, const std::wstring& backupDataFolder,
                      const STAMP_NUMBERS& stamps) {
  const size_t first = store.Size();
  if (!ReadSizeList(store, v) || !ReadRepeatList(store, v, backupDataFolder, stamps)) return false;
  for (size_t k = first; k < store.Size(); ++k) {
    EARLIER_COPY& copy = store.Copy(static_cast<uint32_t>(k));
    if (copy.State == EARLIER_COPY_PENDING) copy.State = EARLIER_COPY_UNREAD;
  }
  return true;
}

// The run was held in a pause since the answers were last made good.
bool HeldSinceResumed(const EARLIER_VERSION_INDEX& index) {
  return index.Run_Pauses && *index.Run_Pauses != index.Pauses_Seen;
}

EARLIER_FOLDER& FolderState(EARLIER_VERSION_INDEX& index, const EARLIER_COPY& copy) {
  const uint64_t key = EarlierFolderKey(copy);
  // A run asks for the copies of one folder in a row.
  if (!index.Last_Folder_State || index.Last_Folder_Key != key) {
    index.Last_Folder_Key = key;
    index.Last_Folder_State = &index.Folders[key];
  }
  return *index.Last_Folder_State;
}

// Reads an unread copy's size and time, from the read-ahead workers when they
// have them. False when the copy is gone, or is a folder, hidden or system
// (a walk of its version would not list it).
bool ReadCopy(EARLIER_VERSION_INDEX& index, uint32_t i, EARLIER_COPY& copy) {
  EARLIER_FILE_DATA data;
  bool found = false;
  bool taken = index.Read_Ahead && index.Read_Ahead->Take(i, found, data);
  // A take that waited for a worker pumped: a question box may have held
  // the run meanwhile, and the worker's answer (and any other read before)
  // be older than the pause.
  if (HeldSinceResumed(index)) {
    ResumeEarlierReadAhead(index);
    taken = false;
  }
  EARLIER_FOLDER& state = FolderState(index, copy);
  if (taken) {
    CountEarlierCopyRead(state);
  } else {
    found = ReadEarlierCopyData(index.Copies, copy, state, index.Path_Buffer, data);
  }
  if (!found || (data.Attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)))
    return false;
  copy.Size = data.Size;
  copy.Last_Write = data.Last_Write;
  copy.State = EARLIER_COPY_KNOWN;
  return true;
}

// The files of a version that was never completed, walked into the store
// (hidden and system entries and the list files left out).
void WalkVersionIntoStore(clEngineHost& host, EARLIER_VERSION_INDEX& index, uint32_t v) {
  clEarlierCopyStore& store = index.Copies;
  const size_t prefix = store.VersionFolder(v).size() + 1;
  ForEachVersionFile(host, store.VersionFolder(v), [&](const clFolderWalk& walk) {
    // A file beside the version's drive folders is nothing a run compares with.
    const uint32_t i = store.Add(v, std::wstring_view(walk.Path()).substr(prefix), EARLIER_COPY_KNOWN);
    if (i == clEarlierCopyStore::kNoCopy) return;
    store.Copy(i).Size = walk.Size();
    store.Copy(i).Last_Write = walk.Data().ftLastWriteTime;
    ++index.File_Count;
  });
}

}  // namespace

void EARLIER_VERSION_INDEX::Clear() {
  Read_Ahead.reset();
  Copies = clEarlierCopyStore();
  By_Relative_Path.clear();
  File_Count = 0;
  Folders.clear();
  Last_Folder_Key = 0;
  Last_Folder_State = nullptr;
  Path_Buffer.clear();
}

void StartEarlierReadAhead(clEngineHost& host, EARLIER_VERSION_INDEX& index) {
  index.Read_Ahead.reset();
  if (host.State().Stop_Flag || index.Copies.Size() == 0 || index.File_Count < ReadAheadFrom()) return;
  index.Read_Ahead = std::make_unique<clEarlierCopyReadAhead>();
  const auto pump = [&host] {
    if (IsRunReportDue(host)) host.PumpMessages();
    return !host.State().Stop_Flag;
  };
  if (!index.Read_Ahead->Start(index.Copies, clReadAheadPool::ThreadsForMachine(), pump)) index.Read_Ahead.reset();
}

void PauseEarlierReadAhead(EARLIER_VERSION_INDEX& index) {
  if (index.Read_Ahead) index.Read_Ahead->Pause();
}

void ResumeEarlierReadAhead(EARLIER_VERSION_INDEX& index) {
  if (index.Run_Pauses) index.Pauses_Seen = *index.Run_Pauses;
  if (index.Read_Ahead) index.Read_Ahead->Resume();
  for (auto& folder : index.Folders) {
    if (!folder.second.Listed) continue;
    folder.second.Listed = false;
    std::vector<std::pair<std::wstring, EARLIER_FILE_DATA>>().swap(folder.second.Files);
  }
  // Copies read before, and those of versions walked when the index was
  // built, are read again by their paths (or their folder's new listing).
  clEarlierCopyStore& store = index.Copies;
  for (size_t k = 0; k < store.Size(); ++k) {
    EARLIER_COPY& copy = store.Copy(static_cast<uint32_t>(k));
    if (copy.State != EARLIER_COPY_KNOWN) continue;
    copy.State = EARLIER_COPY_UNREAD;
    ++FolderState(index, copy).Unread;
  }
  ++index.Walk_Round;
}

void AddEarlierFile(EARLIER_VERSION_INDEX& index, size_t prefixLength, EARLIER_FILE file) {
  std::wstring relative = file.Path.substr(prefixLength);
  file.Round = index.Walk_Round;
  index.By_Relative_Path[std::move(relative)].push_back(std::move(file));
  ++index.File_Count;
}

bool ReadVersionStoreForms(const std::wstring& versionFolder, std::vector<std::wstring>& storeForms) {
  std::vector<std::wstring> lines;
  // A count of six digits at the most, three lines per source.
  if (!ReadListLines(GetRecordPath(versionFolder), lines, 3 * 999999 + 1) || lines.empty() || !AllDigits(lines[0]) ||
      lines[0].size() > 6)
    return false;
  const size_t n = std::stoul(lines[0]);
  if (lines.size() != 3 * n + 1) return false;
  storeForms.assign(lines.begin() + static_cast<std::ptrdiff_t>(2 * n + 1), lines.end());
  return true;
}

bool ReadVersionListEntries(const std::wstring& backupDataFolder, const std::wstring& versionFolder,
                            const std::unordered_set<std::wstring>& existing, std::vector<std::wstring>& copies) {
  clEarlierCopyStore store;
  std::vector<std::wstring> versions = {versionFolder};
  STAMP_NUMBERS stamps;
  for (const std::wstring& stamp : existing) {
    stamps[stamp] = static_cast<uint32_t>(versions.size());
    versions.push_back(backupDataFolder + L"\\" + stamp);
  }
  store.SetVersions(std::move(versions));
  if (!ReadVersionLists(store, 0, backupDataFolder, stamps)) return false;
  std::wstring path;
  for (size_t k = 0; k < store.Size(); ++k) {
    const EARLIER_COPY& copy = store.Copy(static_cast<uint32_t>(k));
    if (copy.State == EARLIER_COPY_GONE) continue;
    store.FullPath(copy, path);
    copies.push_back(path);
  }
  return true;
}

namespace {

// Adds the copies of the versions that cover the run's sources, newest
// first, until every source is covered; false when a version's lists are
// damaged.
bool AddCopiesFromLists(clEngineHost& host, EARLIER_VERSION_INDEX& index, const std::wstring& backupDataFolder,
                        const std::vector<std::wstring>& versions, std::vector<std::wstring> uncovered) {
  clEarlierCopyStore& store = index.Copies;
  store.SetVersions(versions);
  STAMP_NUMBERS stamps;
  for (uint32_t v = 0; v < versions.size(); ++v) stamps[GetLastPathComponent(versions[v])] = v;
  for (uint32_t v = 0; v < versions.size(); ++v) {
    const std::wstring& version = versions[v];
    if (uncovered.empty() || host.State().Stop_Flag) break;
    if (IsRunReportDue(host)) host.PumpMessages();
    std::vector<std::wstring> storeForms;
    if (!ReadVersionStoreForms(version, storeForms)) {
      if (FsGetFileAttributesW(ToLongPath(GetRecordPath(version)).c_str()) != INVALID_FILE_ATTRIBUTES) return false;
      // A version that was never completed has no lists to read.
      WalkVersionIntoStore(host, index, v);
      continue;
    }
    const auto overlaps = [&storeForms](const std::wstring& s) {
      return std::any_of(storeForms.begin(), storeForms.end(),
                         [&s](const std::wstring& t) { return IsAtOrBelow(s, t) || IsAtOrBelow(t, s); });
    };
    if (std::none_of(uncovered.begin(), uncovered.end(), overlaps)) continue;  // another plan's version
    const size_t first = store.Size();
    if (!ReadVersionLists(store, v, backupDataFolder, stamps)) return false;
    for (size_t k = first; k < store.Size(); ++k) {
      EARLIER_COPY& copy = store.Copy(static_cast<uint32_t>(k));
      if (copy.State != EARLIER_COPY_UNREAD) continue;
      if (IsListFileName(store.Name(copy))) {
        copy.State = EARLIER_COPY_GONE;  // a walk of the version never lists them
        continue;
      }
      ++FolderState(index, copy).Unread;
      ++index.File_Count;
    }
    const auto covered = [&storeForms](const std::wstring& s) {
      return std::any_of(storeForms.begin(), storeForms.end(),
                         [&s](const std::wstring& t) { return IsAtOrBelow(s, t); });
    };
    uncovered.erase(std::remove_if(uncovered.begin(), uncovered.end(), covered), uncovered.end());
  }
  index.File_Count -= store.SortChains();
  return true;
}

bool IsSameFile(const EARLIER_FILE_DATA& copy, const std::wstring* path, ULONGLONG size, const FILETIME& lastWrite) {
  const LONGLONG diff = FileTimeValue(lastWrite) - FileTimeValue(copy.Last_Write);
  // A file whose content changed within the time window differs in size
  // far more often than not; such a file is copied again. A packed copy
  // carries the original size in its header.
  if (diff < -kSameTimeWindow || diff > kSameTimeWindow) return false;
  if (copy.Size == size) return true;
  ULONGLONG unpacked = 0;
  int keyType = 0;
  return ProbePackedFile(*path, &unpacked, &keyType) == 0 && unpacked == size;
}

// A walked copy's size and time read again; false when it is gone, or is
// now a folder, hidden or system (a walk of its version would not list it).
bool ReadWalkedFileAgain(const EARLIER_VERSION_INDEX& index, EARLIER_FILE& file) {
  WIN32_FILE_ATTRIBUTE_DATA a;
  if (!FsGetFileAttributesExW(ToLongPath(file.Path).c_str(), &a) ||
      (a.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)))
    return false;
  file.Size = (static_cast<ULONGLONG>(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
  file.Last_Write = a.ftLastWriteTime;
  file.Round = index.Walk_Round;
  return true;
}

// The unchanged test against the copies the lists named.
bool FindInCopyStore(EARLIER_VERSION_INDEX& index, std::vector<std::wstring>& repeatLines,
                     const std::wstring& relativePath, ULONGLONG size, const FILETIME& lastWrite) {
  clEarlierCopyStore& store = index.Copies;
  for (uint32_t i = store.Find(relativePath); i != clEarlierCopyStore::kNoCopy; i = store.Copy(i).Next) {
    EARLIER_COPY& copy = store.Copy(i);
    if (copy.State == EARLIER_COPY_GONE) continue;
    if (copy.State == EARLIER_COPY_UNREAD && !ReadCopy(index, i, copy)) {
      copy.State = EARLIER_COPY_GONE;
      --index.File_Count;
      continue;
    }
    store.FullPath(copy, index.Path_Buffer);
    if (!IsSameFile(EARLIER_FILE_DATA{0, copy.Size, copy.Last_Write}, &index.Path_Buffer, size, lastWrite)) continue;
    // The copy's path without its drive root.
    repeatLines.emplace_back(index.Path_Buffer, std::min<size_t>(3, index.Path_Buffer.size()));
    copy.State = EARLIER_COPY_GONE;
    --index.File_Count;
    return true;
  }
  return false;
}

}  // namespace

void BuildEarlierVersionIndex(clEngineHost& host, EARLIER_VERSION_INDEX& index, const std::wstring& backupDataFolder,
                              const std::wstring& versionFolder, const PLAN_SOURCE_LIST& sources) {
  // Pauses from here on, the walks of versions below included, count.
  index.Run_Pauses = &host.State().Pause_Waits;
  index.Pauses_Seen = host.State().Pause_Waits;
  const std::vector<std::wstring> versions = ListLowerVersionFolders(host, backupDataFolder, versionFolder);
  const std::vector<std::wstring> storeForms(sources.Store_Forms.begin(), sources.Store_Forms.begin() + sources.Count);
  if (AddCopiesFromLists(host, index, backupDataFolder, versions, storeForms)) return;
  // Damaged lists say nothing reliable about any copy: every version is walked.
  index.Clear();
  GatherEarlierVersionFiles(host, index, backupDataFolder, versionFolder);
}

bool FindInEarlierVersions(EARLIER_VERSION_INDEX& index, std::vector<std::wstring>& repeatLines,
                           const std::wstring& relativePath, ULONGLONG size, const FILETIME& lastWrite) {
  if (HeldSinceResumed(index)) ResumeEarlierReadAhead(index);
  if (index.Copies.Size() > 0) return FindInCopyStore(index, repeatLines, relativePath, size, lastWrite);
  auto it = index.By_Relative_Path.find(relativePath);
  if (it == index.By_Relative_Path.end()) return false;
  std::vector<EARLIER_FILE>& copies = it->second;
  bool found = false;
  for (size_t k = 0; k < copies.size(); ++k) {
    if (copies[k].Round != index.Walk_Round && !ReadWalkedFileAgain(index, copies[k])) {
      copies.erase(copies.begin() + static_cast<std::ptrdiff_t>(k--));
      --index.File_Count;
      continue;
    }
    if (!IsSameFile(EARLIER_FILE_DATA{0, copies[k].Size, copies[k].Last_Write}, &copies[k].Path, size, lastWrite))
      continue;
    // The copy's path without its drive root, its own text reused.
    std::wstring line = std::move(copies[k].Path);
    line.erase(0, std::min<size_t>(3, line.size()));
    repeatLines.push_back(std::move(line));
    copies.erase(copies.begin() + static_cast<std::ptrdiff_t>(k));
    --index.File_Count;
    found = true;
    break;
  }
  if (copies.empty()) index.By_Relative_Path.erase(it);
  return found;
}
