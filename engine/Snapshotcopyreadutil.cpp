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

std::atomic<size_t> g_read_ahead_from{0};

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
    WIN32_FILE_ATTRIBUTE_DATA a;
    store.FullPath(copy, path);
    found = FsGetFileAttributesExW(ToLongPath(path).c_str(), &a) != 0;
    if (found) data = EARLIER_FILE_DATA{a.dwFileAttributes, SizeOf(a.nFileSizeHigh, a.nFileSizeLow), a.ftLastWriteTime};
  }
  CountEarlierCopyRead(state);
  return found;
}

void CountEarlierCopyRead(EARLIER_FOLDER& folder) {
  if (folder.Unread > 0 && --folder.Unread == 0)
    std::vector<std::pair<std::wstring, EARLIER_FILE_DATA>>().swap(folder.Files);
}

void SetReadAheadFromForTests(size_t copies) { g_read_ahead_from = copies; }

size_t ReadAheadFrom() {
  const size_t own = g_read_ahead_from;
  return own != 0 ? own : clEarlierCopyReadAhead::kFromCopies;
}

bool clEarlierCopyReadAhead::Start(const clEarlierCopyStore& store) {
  Stop();
  store_ = &store;
  const size_t n = store.Size();
  wanted_.assign(n, 0);
  for (size_t i = 0; i < n; ++i) wanted_[i] = store.Copy(static_cast<uint32_t>(i)).State == EARLIER_COPY_UNREAD ? 1 : 0;
  found_.assign(n, 0);
  data_.assign(n, EARLIER_FILE_DATA());
  done_ = 0;
  waiting_ = 0;
  stop_ = false;
  ended_ = false;
  ready_.Reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  if (!ready_.Valid()) return false;
  thread_.Reset(CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr));
  if (!thread_.Valid()) ended_ = true;
  return thread_.Valid();
}

DWORD WINAPI clEarlierCopyReadAhead::ThreadProc(void* self) {
  static_cast<clEarlierCopyReadAhead*>(self)->Run();
  return 0;
}

void clEarlierCopyReadAhead::Published(size_t done) {
  done_.store(done);
  const size_t waiting = waiting_.load();
  if (waiting != 0 && waiting <= done) SetEvent(ready_.Get());
}

void clEarlierCopyReadAhead::Run() {
  // The thread's own count of unread copies per folder: the run's counts
  // change on the run's thread.
  std::unordered_map<uint64_t, EARLIER_FOLDER> folders;
  const size_t n = wanted_.size();
  for (size_t i = 0; i < n; ++i)
    if (wanted_[i]) ++folders[EarlierFolderKey(store_->Copy(static_cast<uint32_t>(i)))].Unread;
  std::wstring path;
  uint64_t lastKey = 0;
  EARLIER_FOLDER* last = nullptr;
  for (size_t i = 0; i < n && !stop_.load(); ++i) {
    if (wanted_[i]) {
      const EARLIER_COPY& copy = store_->Copy(static_cast<uint32_t>(i));
      const uint64_t key = EarlierFolderKey(copy);
      if (!last || key != lastKey) {
        lastKey = key;
        last = &folders[key];
      }
      found_[i] = ReadEarlierCopyData(*store_, copy, *last, path, data_[i]) ? 1 : 0;
    }
    Published(i + 1);
  }
  ended_ = true;
  SetEvent(ready_.Get());
}

bool clEarlierCopyReadAhead::Take(uint32_t index, bool& found, EARLIER_FILE_DATA& data) {
  if (!thread_.Valid() || index >= wanted_.size() || !wanted_[index]) return false;
  if (done_.load() <= index) {
    // Far ahead of the thread (a source whose order differs from the
    // lists'), the run does not wait for it.
    if (ended_.load() || index >= done_.load() + kReadAheadWaitWithin) return false;
    waiting_.store(index + 1);
    while (done_.load() <= index && !ended_.load()) WaitForSingleObject(ready_.Get(), 100);
    waiting_.store(0);
    if (done_.load() <= index) return false;
  }
  found = found_[index] != 0;
  if (found) data = data_[index];
  return true;
}

void clEarlierCopyReadAhead::Stop() {
  if (thread_.Valid()) {
    stop_ = true;
    WaitForSingleObject(thread_.Get(), INFINITE);
    thread_.Close();
  }
  std::vector<uint8_t>().swap(wanted_);
  std::vector<uint8_t>().swap(found_);
  std::vector<EARLIER_FILE_DATA>().swap(data_);
}
