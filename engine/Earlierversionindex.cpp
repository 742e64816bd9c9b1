#include "engine/Earlierversionindex.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "engine/Enginehost.h"
#include "engine/Filecopyutil.h"
#include "engine/Snapshotrunutil.h"
#include "foundation/Filesysdllfun.h"
#include "foundation/Textlinesutil.h"
#include "foundation/Winfolderutil.h"

namespace {

// Within 3 seconds, both limits included, in 100-ns file-time units.
const LONGLONG kSameTimeWindow = 30000000LL;
// A folder holding at least this many unread copies is listed once instead
// of asking for each copy (a listing costs about as much as this many asks).
const size_t kListFolderFrom = 16;
const size_t kStampLength = 15;

LONGLONG FileTimeValue(const FILETIME& t) {
  return static_cast<LONGLONG>((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}

ULONGLONG SizeOf(DWORD high, DWORD low) { return (static_cast<ULONGLONG>(high) << 32) | low; }

// The lines of a list file as the run writes them: UTF-8 without a mark,
// CR LF after every line and nowhere else.
bool ReadListLines(const std::wstring& path, std::vector<std::wstring>& lines) {
  std::vector<BYTE> bytes;
  if (ReadFileToVector(ToLongPath(path).c_str(), bytes) != 0) return false;
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) return false;
  if (!bytes.empty() && (bytes.size() < 2 || bytes[bytes.size() - 2] != '\r' || bytes.back() != '\n')) return false;
  size_t breaks = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')) return false;
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) return false;
    if (bytes[i] == '\n') ++breaks;
  }
  if (DecodeTextLines(bytes.data(), bytes.size(), TEXT_ENCODING::Utf8, lines) != 0) return false;
  return lines.size() == breaks;
}

bool AllDigits(const std::wstring& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

// The last component (a trailing backslash left aside) is a list file's name;
// read in place, as every copy of the lists is asked.
bool IsListFileName(const std::wstring& path) {
  const size_t end = !path.empty() && path.back() == L'\\' ? path.size() - 1 : path.size();
  const size_t slash = end == 0 ? std::wstring::npos : path.rfind(L'\\', end - 1);
  if (slash == std::wstring::npos) return false;
  const std::wstring_view name = std::wstring_view(path).substr(slash + 1, end - slash - 1);
  return name == GetRepeatListFileName() || name == GetOriginalSizeFileName() || name == GetRecordFileName();
}

// s lies at or below t (store forms and relative paths, compared exactly).
bool IsAtOrBelow(const std::wstring& s, const std::wstring& t) {
  return s.size() >= t.size() && s.compare(0, t.size(), t) == 0 && (s.size() == t.size() || s[t.size()] == L'\\');
}

// The relative paths of "OriSize.ini": each line is the file's path in the
// version (its drive letter may be another than today's), three blanks and
// the size in decimal.
bool ReadSizeListPaths(const std::wstring& versionFolder, std::unordered_map<std::wstring, int>& count) {
  std::vector<std::wstring> lines;
  if (!ReadListLines(GetOriginalSizePath(versionFolder), lines)) return false;
  const std::wstring own = StripDriveRoot(versionFolder) + L"\\";
  // Read in place, a line per file of the version: the path without its
  // drive root (three characters) must lie below the version's own.
  const size_t relativeAt = 3 + own.size();
  const auto digit = [](wchar_t c) { return c >= L'0' && c <= L'9'; };
  for (const std::wstring& line : lines) {
    const size_t blanks = line.rfind(L"   ");
    if (blanks == std::wstring::npos || blanks + 3 == line.size() ||
        !std::all_of(line.begin() + static_cast<std::ptrdiff_t>(blanks + 3), line.end(), digit))
      return false;
    if (blanks <= relativeAt || line.compare(3, own.size(), own) != 0) return false;
    ++count[line.substr(relativeAt, blanks - relativeAt)];
  }
  return true;
}

// The state of the folder holding path, made when missing.
EARLIER_FOLDER& FolderState(EARLIER_VERSION_INDEX& index, const std::wstring& path) {
  const size_t slash = path.rfind(L'\\');
  const size_t length = slash == std::wstring::npos ? 0 : slash;
  if (index.Last_Folder_State && index.Last_Folder.size() == length && path.compare(0, length, index.Last_Folder) == 0)
    return *index.Last_Folder_State;
  index.Last_Folder.assign(path, 0, length);
  index.Last_Folder_State = &index.Folders[index.Last_Folder];
  return *index.Last_Folder_State;
}

// One unread copy of a version's lists into the index.
void AddNamedCopy(EARLIER_VERSION_INDEX& index, const std::wstring& backupDataFolder, std::wstring&& path) {
  if (IsListFileName(path)) return;  // a walk of the version never lists them
  ++FolderState(index, path).Unread;
  EARLIER_FILE file;
  file.Path = std::move(path);
  file.Known = false;
  AddEarlierFile(index, backupDataFolder.size() + 1 + kStampLength + 1, std::move(file));
}

bool NameBefore(const std::pair<std::wstring, EARLIER_FILE_DATA>& entry, std::wstring_view name) {
  return std::wstring_view(entry.first) < name;
}

void ListFolderOfCopies(EARLIER_FOLDER& state, const std::wstring& folder) {
  state.Listed = true;
  WIN32_FIND_DATAW d;
  clFindHandle find(FsFindFirstFileW(ToLongPath(folder + L"\\*").c_str(), &d));
  if (!find.Valid()) return;
  do {
    if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    state.Files.emplace_back(
        d.cFileName, EARLIER_FILE_DATA{d.dwFileAttributes, SizeOf(d.nFileSizeHigh, d.nFileSizeLow), d.ftLastWriteTime});
  } while (FsFindNextFileW(find.Get(), &d));
  std::sort(state.Files.begin(), state.Files.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

// The listed data of the file named name, if its folder listing holds it.
const EARLIER_FILE_DATA* FindListedFile(const EARLIER_FOLDER& state, std::wstring_view name) {
  const auto it = std::lower_bound(state.Files.begin(), state.Files.end(), name, NameBefore);
  return it != state.Files.end() && it->first == name ? &it->second : nullptr;
}

// Reads an unread copy's size and time. False when the copy is gone, or is
// a folder, hidden or system (a walk of its version would not list it).
bool ReadCopy(EARLIER_VERSION_INDEX& index, EARLIER_FILE& file) {
  EARLIER_FOLDER& state = FolderState(index, file.Path);
  if (!state.Listed && state.Unread >= kListFolderFrom) ListFolderOfCopies(state, index.Last_Folder);
  EARLIER_FILE_DATA data;
  bool found;
  if (state.Listed) {
    const size_t slash = file.Path.rfind(L'\\');
    const EARLIER_FILE_DATA* listed =
        FindListedFile(state, std::wstring_view(file.Path).substr(slash == std::wstring::npos ? 0 : slash + 1));
    found = listed != nullptr;
    if (found) data = *listed;
  } else {
    WIN32_FILE_ATTRIBUTE_DATA a;
    found = FsGetFileAttributesExW(ToLongPath(file.Path).c_str(), &a) != 0;
    if (found) data = EARLIER_FILE_DATA{a.dwFileAttributes, SizeOf(a.nFileSizeHigh, a.nFileSizeLow), a.ftLastWriteTime};
  }
  if (state.Unread > 0) --state.Unread;
  if (!found || (data.Attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)))
    return false;
  file.Size = data.Size;
  file.Last_Write = data.Last_Write;
  file.Known = true;
  return true;
}

// Newest version first within each path, each copy once.
void SortCopies(EARLIER_VERSION_INDEX& index) {
  for (auto& entry : index.By_Relative_Path) {
    std::vector<EARLIER_FILE>& copies = entry.second;
    if (copies.size() < 2) continue;
    std::stable_sort(copies.begin(), copies.end(),
                     [](const EARLIER_FILE& a, const EARLIER_FILE& b) { return b.Path < a.Path; });
    const auto same = [](const EARLIER_FILE& a, const EARLIER_FILE& b) { return a.Path == b.Path; };
    const size_t before = copies.size();
    copies.erase(std::unique(copies.begin(), copies.end(), same), copies.end());
    index.File_Count -= before - copies.size();
  }
}

}  // namespace

void AddEarlierFile(EARLIER_VERSION_INDEX& index, size_t prefixLength, EARLIER_FILE file) {
  std::wstring relative = file.Path.substr(prefixLength);
  index.By_Relative_Path[std::move(relative)].push_back(std::move(file));
  ++index.File_Count;
}

bool ReadVersionStoreForms(const std::wstring& versionFolder, std::vector<std::wstring>& storeForms) {
  std::vector<std::wstring> lines;
  if (!ReadListLines(GetRecordPath(versionFolder), lines) || lines.empty() || !AllDigits(lines[0]) ||
      lines[0].size() > 6)
    return false;
  const size_t n = std::stoul(lines[0]);
  if (lines.size() != 3 * n + 1) return false;
  storeForms.assign(lines.begin() + static_cast<std::ptrdiff_t>(2 * n + 1), lines.end());
  return true;
}

bool ReadVersionListEntries(const std::wstring& backupDataFolder, const std::wstring& versionFolder,
                            const std::unordered_set<std::wstring>& existing, std::vector<std::wstring>& copies) {
  std::unordered_map<std::wstring, int> sized;
  std::vector<std::wstring> repeat;
  if (!ReadSizeListPaths(versionFolder, sized) || !ReadListLines(GetRepeatListPath(versionFolder), repeat))
    return false;
  const std::wstring root = backupDataFolder.substr(0, 3);
  const std::wstring store = StripDriveRoot(backupDataFolder) + L"\\";
  const std::wstring ownStamp = GetLastPathComponent(versionFolder);
  std::wstring stamp, relative;  // of the line in hand, their buffers reused
  for (const std::wstring& line : repeat) {
    // store + stamp + "\" + the file's path relative to its version.
    const size_t relAt = store.size() + kStampLength + 1;
    if (line.size() <= relAt || line.compare(0, store.size(), store) != 0 || line[relAt - 1] != L'\\') return false;
    stamp.assign(line, store.size(), kStampLength);
    if (!IsVersionStampName(stamp) || !(stamp < ownStamp)) return false;
    relative.assign(line, relAt, std::wstring::npos);
    auto it = sized.find(relative);
    if (it == sized.end() || it->second == 0) return false;
    --it->second;  // what is left is held by the version itself
    // A version folder deleted since holds none of the copies it had.
    if (existing.count(stamp) != 0) copies.push_back(root + line);
  }
  for (const auto& entry : sized)
    if (entry.second > 0) copies.push_back(versionFolder + L"\\" + entry.first);
  return true;
}

namespace {

// Adds the copies of the versions that cover the run's sources, newest
// first, until every source is covered; false when a version's lists are
// damaged.
bool AddCopiesFromLists(clEngineHost& host, EARLIER_VERSION_INDEX& index, const std::wstring& backupDataFolder,
                        const std::vector<std::wstring>& versions, std::vector<std::wstring> uncovered) {
  std::unordered_set<std::wstring> existing;
  for (const std::wstring& v : versions) existing.insert(GetLastPathComponent(v));
  for (const std::wstring& version : versions) {
    if (uncovered.empty() || host.State().Stop_Flag) break;
    if (IsRunReportDue(host)) host.PumpMessages();
    std::vector<std::wstring> storeForms;
    if (!ReadVersionStoreForms(version, storeForms)) {
      if (FsGetFileAttributesW(ToLongPath(GetRecordPath(version)).c_str()) != INVALID_FILE_ATTRIBUTES) return false;
      // A version that was never completed has no lists to read.
      ListVersionFiles(host, index, version);
      continue;
    }
    const auto overlaps = [&storeForms](const std::wstring& s) {
      return std::any_of(storeForms.begin(), storeForms.end(),
                         [&s](const std::wstring& t) { return IsAtOrBelow(s, t) || IsAtOrBelow(t, s); });
    };
    if (std::none_of(uncovered.begin(), uncovered.end(), overlaps)) continue;  // another plan's version
    std::vector<std::wstring> copies;
    if (!ReadVersionListEntries(backupDataFolder, version, existing, copies)) return false;
    for (std::wstring& copy : copies) AddNamedCopy(index, backupDataFolder, std::move(copy));
    const auto covered = [&storeForms](const std::wstring& s) {
      return std::any_of(storeForms.begin(), storeForms.end(),
                         [&s](const std::wstring& t) { return IsAtOrBelow(s, t); });
    };
    uncovered.erase(std::remove_if(uncovered.begin(), uncovered.end(), covered), uncovered.end());
  }
  return true;
}

}  // namespace

void BuildEarlierVersionIndex(clEngineHost& host, EARLIER_VERSION_INDEX& index, const std::wstring& backupDataFolder,
                              const std::wstring& versionFolder, const PLAN_SOURCE_LIST& sources) {
  const std::vector<std::wstring> versions = ListLowerVersionFolders(host, backupDataFolder, versionFolder);
  const std::vector<std::wstring> storeForms(sources.Store_Forms.begin(), sources.Store_Forms.begin() + sources.Count);
  if (AddCopiesFromLists(host, index, backupDataFolder, versions, storeForms)) {
    SortCopies(index);
    return;
  }
  // Damaged lists say nothing reliable about any copy: every version is walked.
  index = EARLIER_VERSION_INDEX();
  GatherEarlierVersionFiles(host, index, backupDataFolder, versionFolder);
}

bool FindInEarlierVersions(EARLIER_VERSION_INDEX& index, std::vector<std::wstring>& repeatLines,
                           const std::wstring& relativePath, ULONGLONG size, const FILETIME& lastWrite) {
  auto it = index.By_Relative_Path.find(relativePath);
  if (it == index.By_Relative_Path.end()) return false;
  std::vector<EARLIER_FILE>& copies = it->second;
  bool found = false;
  for (size_t k = 0; k < copies.size();) {
    if (!copies[k].Known && !ReadCopy(index, copies[k])) {
      copies.erase(copies.begin() + static_cast<std::ptrdiff_t>(k));
      --index.File_Count;
      continue;
    }
    const LONGLONG diff = FileTimeValue(lastWrite) - FileTimeValue(copies[k].Last_Write);
    // A file whose content changed within the time window differs in size
    // far more often than not; such a file is copied again. A packed copy
    // carries the original size in its header.
    bool same = diff >= -kSameTimeWindow && diff <= kSameTimeWindow;
    if (same && copies[k].Size != size) {
      ULONGLONG unpacked = 0;
      int keyType = 0;
      same = ProbePackedFile(copies[k].Path, &unpacked, &keyType) == 0 && unpacked == size;
    }
    if (!same) {
      ++k;
      continue;
    }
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
