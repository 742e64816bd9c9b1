// Folder walks of the file layer: the deletion of a tree and the three
// counting walks. The walks keep their own stack of open find handles instead
// of recursing, so a very deep tree (or a link loop, which ends at the path
// length limit) cannot overflow the thread's stack; the order of entries is
// the same as a recursive walk's.
#include <vector>

#include "engine/Enginehost.h"
#include "engine/Filecopyutil.h"
#include "foundation/Winfolderutil.h"

namespace {

// Depth-first walk over folder\pattern. Next() answers each entry (never "."
// or ".."); Descend() makes the walk enter the entry just answered before
// going on. Leaving a folder is reported too, for a post-order deletion.
class clTreeWalk {
 public:
  enum Event { ENTRY, LEAVE, END };

  clTreeWalk(const std::wstring& folder, const std::wstring& pattern) : pattern_(pattern) { Push(folder); }
  ~clTreeWalk() {
    for (Frame& f : stack_) FindClose(f.find);
  }
  clTreeWalk(const clTreeWalk&) = delete;
  clTreeWalk& operator=(const clTreeWalk&) = delete;

  Event Next() {
    while (!stack_.empty()) {
      Frame& f = stack_.back();
      BOOL more = f.first ? TRUE : FindNextFileW(f.find, &data_);
      f.first = false;
      if (more) {
        if (IsDotEntry(data_.cFileName)) continue;
        path_ = f.folder + data_.cFileName;
        return ENTRY;
      }
      FindClose(f.find);
      left_ = RemoveTrailingBackslashes(f.folder);
      stack_.pop_back();
      if (!stack_.empty()) return LEAVE;
    }
    return END;
  }

  void Descend() { Push(path_); }

  const WIN32_FIND_DATAW& Data() const { return data_; }
  // Full path of the entry just answered, in the caller's form (no prefix).
  const std::wstring& Path() const { return path_; }
  // The folder just left (the walk's own folder is not reported).
  const std::wstring& Left() const { return left_; }

 private:
  struct Frame {
    HANDLE find;
    std::wstring folder;  // with a trailing backslash
    bool first;
  };

  void Push(const std::wstring& folder) {
    const std::wstring f = AddTrailingBackslash(folder);
    HANDLE h = FindFirstFileExW(ToLongPath(f + pattern_).c_str(), FindExInfoBasic, &data_, FindExSearchNameMatch,
                                nullptr, 0);
    if (h != INVALID_HANDLE_VALUE) stack_.push_back(Frame{h, f, true});
  }

  std::wstring pattern_;
  std::vector<Frame> stack_;
  WIN32_FIND_DATAW data_ = {};
  std::wstring path_;
  std::wstring left_;
};

ULONGLONG SizeOf(const WIN32_FIND_DATAW& d) {
  return (static_cast<ULONGLONG>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
}

std::wstring WindowsFolderOf(clEngineHost* host) {
  return RemoveTrailingBackslashes(host ? host->WindowsFolder() : GetWindowsFolder());
}

enum class StopKind { RUN, REALTIME };

struct COUNT_WALK {
  clEngineHost* host;
  StopKind stop;
  ULONGLONG* bytes;
  ULONGLONG* files;
  ULONGLONG* firstSize;                   // pending walk only
  const REALTIME_UNCHANGED_FN* unchanged;  // pending walk with its list
};

bool StopRequested(const COUNT_WALK& w) {
  if (!w.host) return false;
  const ENGINE_RUN_STATE& run = w.host->State();
  return w.stop == StopKind::RUN ? run.Stop_Flag != 0 : run.RealTime_Stop_Flag != 0;
}

void ZeroTotals(const COUNT_WALK& w) {
  *w.bytes = 0;
  *w.files = 0;
  if (w.firstSize) *w.firstSize = 0;
}

void Pump(clEngineHost* host) {
  if (host) host->PumpMessages();
}

void CountFile(const COUNT_WALK& w, const std::wstring& path, ULONGLONG size, const FILETIME& lastWrite) {
  if (w.unchanged && *w.unchanged && (*w.unchanged)(path, lastWrite)) return;
  *w.bytes += size;
  *w.files += 1;
  if (w.firstSize && *w.firstSize == 0) *w.firstSize = size;
}

// The common counting walk. Answers false when it was stopped by the
// real-time switch (the caller then holds zeroed totals).
bool CountTree(const COUNT_WALK& w, const std::wstring& folder, const std::wstring& name,
               const std::wstring& pattern) {
  const bool realtime = w.stop == StopKind::REALTIME;
  if (realtime) {
    if (w.firstSize) Pump(w.host);
    if (StopRequested(w)) {
      ZeroTotals(w);
      return false;
    }
  }
  const std::wstring item = JoinPath(folder, name);
  WIN32_FILE_ATTRIBUTE_DATA info;
  if (!GetFileAttributesExW(ToLongPath(item).c_str(), GetFileExInfoStandard, &info)) return true;
  const DWORD skip = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY;
  if (!IsDriveRootPath(item) && !(info.dwFileAttributes & skip)) {
    CountFile(w, item, (static_cast<ULONGLONG>(info.nFileSizeHigh) << 32) | info.nFileSizeLow, info.ftLastWriteTime);
    return true;
  }
  const std::wstring windows = WindowsFolderOf(w.host);
  clTreeWalk walk(item, pattern);
  unsigned entries = 0;
  for (;;) {
    const clTreeWalk::Event e = walk.Next();
    if (e == clTreeWalk::END) break;
    if (e == clTreeWalk::LEAVE) continue;
    if (++entries % 50 == 0) Pump(w.host);
    if (StopRequested(w)) {
      if (realtime) {
        ZeroTotals(w);
        return false;
      }
      break;
    }
    const WIN32_FIND_DATAW& d = walk.Data();
    if (d.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) continue;
    if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (lstrcmpiW(walk.Path().c_str(), windows.c_str()) != 0) {
        if (w.firstSize) Pump(w.host);  // the pending walk pumps on entering every folder
        walk.Descend();
      }
      continue;
    }
    CountFile(w, walk.Path(), SizeOf(d), d.ftLastWriteTime);
  }
  return true;
}

// Removes a link itself (junction or symbolic link), never what it points at.
bool RemoveLink(const std::wstring& longPath, DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(longPath.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && RemoveDirectoryW(longPath.c_str())) return true;
  // A file link, or a folder link that the system removes as a file (Wine
  // shows Unix symbolic links to folders this way).
  return DeleteFileW(longPath.c_str()) != 0;
}

}  // namespace

bool DeletePathTree(clEngineHost* host, const std::wstring& path) {
  const std::wstring top = ToLongPath(path);
  const DWORD attributes = GetFileAttributesW(top.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return RemoveLink(top, attributes);
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) && !IsDriveRootPath(path)) {
    ClearFileAttributes(top);
    return DeleteFileW(top.c_str()) != 0;
  }
  clTreeWalk walk(path, L"*.*");
  for (;;) {
    const clTreeWalk::Event e = walk.Next();
    if (e == clTreeWalk::END) break;
    if (e == clTreeWalk::LEAVE) {
      // Single failures are not reported: the deletion goes on to its end.
      RemoveDirectoryW(ToLongPath(walk.Left()).c_str());
      continue;
    }
    Pump(host);
    const WIN32_FIND_DATAW& d = walk.Data();
    const std::wstring entry = ToLongPath(walk.Path());
    if (d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      RemoveLink(entry, d.dwFileAttributes);
    } else if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      walk.Descend();
    } else {
      ClearFileAttributes(entry);
      DeleteFileW(entry.c_str());
    }
  }
  // A folder the walk could not open is still removed when it is empty. A
  // drive root stays: it is never handed to RemoveDirectoryW (Wine would
  // remove the folder a drive letter stands for).
  if (!IsDriveRootPath(path)) RemoveDirectoryW(top.c_str());
  return true;
}

void SumTreeSize(clEngineHost* host, ULONGLONG& bytes, ULONGLONG& files, const std::wstring& folder,
                 const std::wstring& name, const std::wstring& pattern) {
  const COUNT_WALK w{host, StopKind::RUN, &bytes, &files, nullptr, nullptr};
  CountTree(w, folder, name, pattern);
}

void CountMirrorTree(clEngineHost* host, ULONGLONG& bytes, ULONGLONG& files, const std::wstring& folder,
                     const std::wstring& name, const std::wstring& pattern) {
  const COUNT_WALK w{host, StopKind::REALTIME, &bytes, &files, nullptr, nullptr};
  CountTree(w, folder, name, pattern);
}

void SumPendingRealTimeBytes(clEngineHost* host, ULONGLONG& bytes, ULONGLONG& files, ULONGLONG& firstSize,
                             const std::wstring& folder, const std::wstring& name, const std::wstring& pattern,
                             const REALTIME_UNCHANGED_FN& isUnchanged, bool checkList) {
  const COUNT_WALK w{host, StopKind::REALTIME, &bytes, &files, &firstSize, checkList ? &isUnchanged : nullptr};
  CountTree(w, folder, name, pattern);
}
