#include "engine/Snapshotcopyreadutil.h"

#include <algorithm>
#include <string_view>

#include "engine/Filecopyutil.h"
#include "foundation/Filesysdllfun.h"
#include "foundation/Winfolderutil.h"

namespace {

// A folder holding at least this many unread copies is listed once instead
// of asking for each copy (a listing costs about as much as this many asks).
const size_t kListFolderFrom = 16;

ULONGLONG SizeOf(DWORD high, DWORD low) { return (static_cast<ULONGLONG>(high) << 32) | low; }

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

}  // namespace

bool ReadEarlierCopyData(const clEarlierCopyStore& store, const EARLIER_COPY& copy, EARLIER_FOLDER& state,
                         std::wstring& path, EARLIER_FILE_DATA& data) {
  if (!state.Listed && state.Unread >= kListFolderFrom) {
    store.FullPath(copy, path);
    path.resize(path.size() - store.Name(copy).size() - 1);
    ListFolderOfCopies(state, path);
  }
  bool found;
  if (state.Listed) {
    const EARLIER_FILE_DATA* listed = FindListedFile(state, store.Name(copy));
    found = listed != nullptr;
    if (found) data = *listed;
  } else {
    found = ReadEarlierCopyByPath(store, copy, path, data);
  }
  CountEarlierCopyRead(state);
  return found;
}

bool ReadEarlierCopyByPath(const clEarlierCopyStore& store, const EARLIER_COPY& copy, std::wstring& path,
                           EARLIER_FILE_DATA& data) {
  WIN32_FILE_ATTRIBUTE_DATA a;
  store.FullPath(copy, path);
  ToLongPathInPlace(path);
  if (!FsGetFileAttributesExW(path.c_str(), &a)) return false;
  data = EARLIER_FILE_DATA{a.dwFileAttributes, SizeOf(a.nFileSizeHigh, a.nFileSizeLow), a.ftLastWriteTime};
  return true;
}

void CountEarlierCopyRead(EARLIER_FOLDER& folder) {
  if (folder.Unread > 0 && --folder.Unread == 0)
    std::vector<std::pair<std::wstring, EARLIER_FILE_DATA>>().swap(folder.Files);
}

bool clEarlierCopyReadAhead::Start(const clEarlierCopyStore& store, unsigned threads, clReadAheadPool::WAIT_HOOK wait) {
  Stop();
  store_ = &store;
  const size_t n = store.Size();
  wanted_.assign(n, 0);
  for (size_t i = 0; i < n; ++i) wanted_[i] = store.Copy(static_cast<uint32_t>(i)).State == EARLIER_COPY_UNREAD ? 1 : 0;
  found_.assign(n, 0);
  data_.assign(n, EARLIER_FILE_DATA());
  return pool_.Start(
      clReadAheadPool::EvenUnits(n, kUnitCopies), threads, [this](size_t first, size_t end) { ReadUnit(first, end); },
      std::move(wait));
}

void clEarlierCopyReadAhead::ReadUnit(size_t first, size_t end) {
  std::wstring path;
  for (size_t i = first; i < end && !pool_.Leaving(); ++i)
    if (wanted_[i]) found_[i] = ReadEarlierCopyByPath(*store_, store_->Copy(static_cast<uint32_t>(i)), path, data_[i]);
}

bool clEarlierCopyReadAhead::Take(uint32_t index, bool& found, EARLIER_FILE_DATA& data) {
  if (index >= wanted_.size() || !wanted_[index] || !pool_.Take(index)) return false;
  found = found_[index] != 0;
  if (found) data = data_[index];
  return true;
}

void clEarlierCopyReadAhead::Stop() {
  pool_.Stop();
  std::vector<uint8_t>().swap(wanted_);
  std::vector<uint8_t>().swap(found_);
  std::vector<EARLIER_FILE_DATA>().swap(data_);
}
