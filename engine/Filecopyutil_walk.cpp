// Folder walks of the file layer: the deletion of a tree and the three
// counting walks.
#include "engine/Enginehost.h"
#include "engine/Filecopyutil.h"
#include "engine/Folderwalkutil.h"
#include "foundation/Filesysdllfun.h"
#include "foundation/Winfolderutil.h"

namespace {

std::wstring WindowsFolderOf(clEngineHost* host) {
  return RemoveTrailingBackslashes(host ? host->WindowsFolder() : GetWindowsFolder());
}

enum class StopKind { RUN, REALTIME };

struct COUNT_WALK {
  clEngineHost* host;
  StopKind stop;
  ULONGLONG* bytes;
  ULONGLONG* files;
  ULONGLONG* firstSize;                    // pending walk only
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
  if (w.unchanged && *w.unchanged && (*w.unchanged)(path, lastWrite, size)) return;
  *w.bytes += size;
  *w.files += 1;
  if (w.firstSize && *w.firstSize == 0) *w.firstSize = size;
}

// The common counting walk. Answers false when it was stopped by the
// real-time switch (the caller then holds zeroed totals).
bool CountTree(const COUNT_WALK& w, const std::wstring& folder, const std::wstring& name, const std::wstring& pattern) {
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
  if (!FsGetFileAttributesExW(ToLongPath(item).c_str(), &info)) return true;
  const DWORD skip = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY;
  if (!IsDriveRootPath(item) && !(info.dwFileAttributes & skip)) {
    CountFile(w, item, (static_cast<ULONGLONG>(info.nFileSizeHigh) << 32) | info.nFileSizeLow, info.ftLastWriteTime);
    return true;
  }
  const std::wstring windows = WindowsFolderOf(w.host);
  clFolderWalk walk(pattern);
  walk.Enter(item);
  unsigned entries = 0;
  for (;;) {
    const clFolderWalk::Event e = walk.Next();
    if (e == clFolderWalk::END) break;
    if (e != clFolderWalk::ENTRY) continue;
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
    CountFile(w, walk.Path(), walk.Size(), d.ftLastWriteTime);
  }
  return true;
}

// Removes a link itself (junction or symbolic link), never what it points at.
bool RemoveLink(const std::wstring& longPath, DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_READONLY)
    FsSetFileAttributesW(longPath.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && FsRemoveDirectoryW(longPath.c_str())) return true;
  // A file link, or a folder link that the system removes as a file (Wine
  // shows Unix symbolic links to folders this way).
  return FsDeleteFileW(longPath.c_str()) != 0;
}

}  // namespace

bool DeletePathTree(clEngineHost* host, const std::wstring& path) {
  const std::wstring top = ToLongPath(path);
  const DWORD attributes = FsGetFileAttributesW(top.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return RemoveLink(top, attributes);
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) && !IsDriveRootPath(path)) {
    ClearFileAttributes(top);
    return FsDeleteFileW(top.c_str()) != 0;
  }
  clFolderWalk walk;
  walk.Enter(path);
  for (;;) {
    const clFolderWalk::Event e = walk.Next();
    if (e == clFolderWalk::END) break;
    if (e != clFolderWalk::ENTRY) {
      // Single failures are not reported: the deletion goes on to its end.
      if (!IsDriveRootPath(walk.Folder())) FsRemoveDirectoryW(ToLongPath(walk.Folder()).c_str());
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
      FsDeleteFileW(entry.c_str());
    }
  }
  // A folder the walk could not open is still removed when it is empty. A
  // drive root stays: it is never handed to RemoveDirectoryW (Wine would
  // remove the folder a drive letter stands for).
  if (!IsDriveRootPath(path)) FsRemoveDirectoryW(top.c_str());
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
