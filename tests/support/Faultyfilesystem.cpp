/*
 * Installs a table of wrappers in place of the real file-system calls while a clFaultyFileSystem
 * lives. Each wrapper counts its call by name, asks the object's rules whether to fail, and
 * otherwise forwards to the real table. Rules match by prefix of a normalized root. Handles opened
 * through the table are recorded with their normalized path, so calls made on a handle match rules
 * too. Calls that can be held wait in Stall before taking the shared recursive lock, so a held
 * thread leaves the lock free. Listings and attribute queries can be rewritten to show other names
 * or link attributes.
 */
#include "tests/support/Faultyfilesystem.h"

#include <algorithm>

#include "foundation/Filesysdllfun.h"

namespace {

// The installed object. Every wrapper dereferences it, so the table must only be reachable while
// one exists.
clFaultyFileSystem* g_current = nullptr;

// The real functions every wrapper forwards to when no rule fails the call.
const FILE_SYSTEM_API_TABLE& Real() { return *GetSystemFileSystemApiTable(); }

// Upper case without the long-path prefix, so "\\?\E:\a" and "e:\A" compare equal.
std::wstring Normalize(const wchar_t* path) {
  // A null path becomes empty, which no rule root matches.
  std::wstring p = path ? path : L"";
  // "\\?\UNC\srv\share" becomes "\\srv\share", the same form a plain UNC path has.
  if (p.compare(0, 8, L"\\\\?\\UNC\\") == 0)
    p = L"\\\\" + p.substr(8);
  else if (p.compare(0, 4, L"\\\\?\\") == 0)
    p = p.substr(4);
  if (!p.empty()) CharUpperBuffW(&p[0], static_cast<DWORD>(p.size()));
  while (p.size() > 3 && p.back() == L'\\') p.pop_back();
  return p;
}

// Matches only on a component boundary: root "E:\A" takes "E:\A" and "E:\A\B" but not "E:\AB", and
// root "E:\" takes everything on E: because it ends in a backslash. An empty root matches nothing.
bool IsUnder(const std::wstring& path, const std::wstring& root) {
  if (root.empty() || path.compare(0, root.size(), root) != 0) return false;
  return path.size() == root.size() || root.back() == L'\\' || path[root.size()] == L'\\';
}

}  // namespace

// The table's entries: each asks the installed object, then calls the real function.
struct FAULTY_CALLS {
  static clFaultyFileSystem& F() { return *g_current; }
  // Held for the whole call: the rules, counts and open handles are shared
  // by every thread that uses the table.
  static std::unique_lock<std::recursive_mutex> Hold() { return std::unique_lock<std::recursive_mutex>(F().lock_); }

  static HANDLE WINAPI CreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                   DWORD disposition, DWORD flags, HANDLE templateFile) {
    // Stall runs before the lock is taken, so a held call leaves Release and other threads free to
    // proceed.
    F().Stall(name);
    const auto hold = Hold();
    ++F().Calls["CreateFileW"];
    // OnOpen runs under the lock but before the rule check, so a rule the hook adds already
    // applies to this open.
    if (F().OnOpen) F().OnOpen(name ? name : L"");
    if (F().FailPath(name)) return INVALID_HANDLE_VALUE;
    HANDLE h = Real().CreateFileW(name, access, share, security, disposition, flags, templateFile);
    // Opened runs other calls between the real call and the return, so the real call's error is
    // saved and restored.
    const DWORD error = GetLastError();
    F().Opened(h, name);
    SetLastError(error);  // callers read ERROR_ALREADY_EXISTS after a successful open
    return h;
  }
  static HANDLE WINAPI CreateFileInFolder(HANDLE folder, LPCWSTR path, DWORD access, DWORD share, DWORD disposition,
                                          DWORD flags) {
    const auto hold = Hold();
    ++F().Calls["CreateFileInFolder"];
    // The path is matched as given, without the folder handle's own path; this call is neither
    // stalled nor reported to OnOpen.
    if (F().FailPath(path)) return INVALID_HANDLE_VALUE;
    HANDLE h = Real().CreateFileInFolder(folder, path, access, share, disposition, flags);
    const DWORD error = GetLastError();
    F().Opened(h, path);
    SetLastError(error);
    return h;
  }
  static BOOL WINAPI ReadFile(HANDLE h, LPVOID buffer, DWORD size, LPDWORD done, LPOVERLAPPED overlapped) {
    const auto hold = Hold();
    ++F().Calls["ReadFile"];
    // A failed call then reports zero bytes done.
    if (done) *done = 0;
    if (F().FailHandle(h)) return FALSE;
    return Real().ReadFile(h, buffer, size, done, overlapped);
  }
  static BOOL WINAPI WriteFile(HANDLE h, LPCVOID buffer, DWORD size, LPDWORD done, LPOVERLAPPED overlapped) {
    const auto hold = Hold();
    ++F().Calls["WriteFile"];
    if (done) *done = 0;
    if (F().FailHandle(h)) return FALSE;
    const std::wstring path = F().PathOf(h);
    // Order of checks: a vanished handle, then FAIL_WRITES, then SHORT_WRITES, then FILL_UP.
    if (clFaultyFileSystem::RULE* r = F().Find(path, clFaultyFileSystem::KIND::FAIL_WRITES)) return F().Fail(r->Error);
    // A 4096-byte write becomes 2048 and a 3-byte write becomes 1; a 1-byte write is left whole.
    if (size > 1 && F().Find(path, clFaultyFileSystem::KIND::SHORT_WRITES)) size /= 2;
    clFaultyFileSystem::RULE* full = F().Find(path, clFaultyFileSystem::KIND::FILL_UP);
    // A write that does not fit is refused whole: with Left at 100, a 150-byte write fails and
    // writes nothing, while a 100-byte write succeeds and leaves 0.
    if (full && full->Left < size) return F().Fail(ERROR_DISK_FULL);
    const BOOL ok = Real().WriteFile(h, buffer, size, done, overlapped);
    // Only the bytes the real call reports as written reduce what is left.
    if (ok && full && done) full->Left -= *done;
    return ok;
  }
  static BOOL WINAPI SetFilePointerEx(HANDLE h, LARGE_INTEGER distance, PLARGE_INTEGER position, DWORD method) {
    const auto hold = Hold();
    ++F().Calls["SetFilePointerEx"];
    if (F().FailHandle(h)) return FALSE;
    return Real().SetFilePointerEx(h, distance, position, method);
  }
  static BOOL WINAPI SetEndOfFile(HANDLE h) {
    const auto hold = Hold();
    ++F().Calls["SetEndOfFile"];
    return F().FailHandle(h) ? FALSE : Real().SetEndOfFile(h);
  }
  static BOOL WINAPI FlushFileBuffers(HANDLE h) {
    const auto hold = Hold();
    ++F().Calls["FlushFileBuffers"];
    return F().FailHandle(h) ? FALSE : Real().FlushFileBuffers(h);
  }
  static BOOL WINAPI GetFileSizeEx(HANDLE h, PLARGE_INTEGER size) {
    const auto hold = Hold();
    ++F().Calls["GetFileSizeEx"];
    return F().FailHandle(h) ? FALSE : Real().GetFileSizeEx(h, size);
  }
  static BOOL WINAPI GetFileTime(HANDLE h, LPFILETIME creation, LPFILETIME access, LPFILETIME lastWrite) {
    const auto hold = Hold();
    ++F().Calls["GetFileTime"];
    return F().FailHandle(h) ? FALSE : Real().GetFileTime(h, creation, access, lastWrite);
  }
  static BOOL WINAPI SetFileTime(HANDLE h, const FILETIME* creation, const FILETIME* access,
                                 const FILETIME* lastWrite) {
    const auto hold = Hold();
    ++F().Calls["SetFileTime"];
    return F().FailHandle(h) ? FALSE : Real().SetFileTime(h, creation, access, lastWrite);
  }
  static BOOL WINAPI SetFileInformationByHandle(HANDLE h, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info, DWORD size) {
    const auto hold = Hold();
    ++F().Calls["SetFileInformationByHandle"];
    return F().FailHandle(h) ? FALSE : Real().SetFileInformationByHandle(h, kind, info, size);
  }
  static DWORD WINAPI GetFileAttributesW(LPCWSTR path) {
    F().Stall(path);
    const auto hold = Hold();
    ++F().Calls["GetFileAttributesW"];
    if (F().FailPath(path)) return INVALID_FILE_ATTRIBUTES;
    const DWORD a = Real().GetFileAttributesW(path);
    // The link bit is added only when the real call found the entry.
    return a != INVALID_FILE_ATTRIBUTES && F().IsShownAsLink(Normalize(path)) ? a | FILE_ATTRIBUTE_REPARSE_POINT : a;
  }
  static BOOL WINAPI GetFileAttributesExW(LPCWSTR path, GET_FILEEX_INFO_LEVELS level, LPVOID data) {
    F().Stall(path);
    const auto hold = Hold();
    ++F().Calls["GetFileAttributesExW"];
    // A failing rule short-circuits, so the real call is not made.
    if (F().FailPath(path) || !Real().GetFileAttributesExW(path, level, data)) return FALSE;
    if (F().IsShownAsLink(Normalize(path)))
      static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(data)->dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    return TRUE;
  }
  static BOOL WINAPI SetFileAttributesW(LPCWSTR path, DWORD attributes) {
    const auto hold = Hold();
    ++F().Calls["SetFileAttributesW"];
    return F().FailPath(path) ? FALSE : Real().SetFileAttributesW(path, attributes);
  }
  static BOOL WINAPI CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security) {
    F().Stall(path);
    const auto hold = Hold();
    ++F().Calls["CreateDirectoryW"];
    // New folders get the smaller plain-path limit of MAX_PATH - 12.
    return F().FailPath(path, MAX_PATH - 12) ? FALSE : Real().CreateDirectoryW(path, security);
  }
  static BOOL WINAPI RemoveDirectoryW(LPCWSTR path) {
    const auto hold = Hold();
    ++F().Calls["RemoveDirectoryW"];
    return F().FailPath(path) ? FALSE : Real().RemoveDirectoryW(path);
  }
  static BOOL WINAPI DeleteFileW(LPCWSTR path) {
    const auto hold = Hold();
    ++F().Calls["DeleteFileW"];
    return F().FailPath(path) ? FALSE : Real().DeleteFileW(path);
  }
  static BOOL WINAPI MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
    const auto hold = Hold();
    ++F().Calls["MoveFileExW"];
    // The move fails if either end lies under a vanished root.
    if (F().FailPath(from) || F().FailPath(to)) return FALSE;
    return Real().MoveFileExW(from, to, flags);
  }
  static HANDLE WINAPI FindFirstFileExW(LPCWSTR pattern, FINDEX_INFO_LEVELS level, LPVOID data,
                                        FINDEX_SEARCH_OPS search, LPVOID filter, DWORD flags) {
    F().Stall(pattern);
    const auto hold = Hold();
    ++F().Calls["FindFirstFileExW"];
    if (F().FailPath(pattern)) return INVALID_HANDLE_VALUE;
    HANDLE h = Real().FindFirstFileExW(pattern, level, data, search, filter, flags);
    // The search handle is recorded under its pattern, so FindNextFileW and vanish rules match
    // against the pattern's path.
    F().Opened(h, pattern);
    if (h != INVALID_HANDLE_VALUE) F().Rename(Normalize(pattern), static_cast<WIN32_FIND_DATAW*>(data));
    return h;
  }
  static BOOL WINAPI FindNextFileW(HANDLE h, LPWIN32_FIND_DATAW data) {
    const auto hold = Hold();
    ++F().Calls["FindNextFileW"];
    if (F().FailHandle(h) || !Real().FindNextFileW(h, data)) return FALSE;
    // PathOf returns the pattern recorded by FindFirstFileExW, which Rename needs for the folder
    // part.
    F().Rename(F().PathOf(h), data);
    return TRUE;
  }
  static BOOL WINAPI GetDiskFreeSpaceExW(LPCWSTR root, PULARGE_INTEGER callerFree, PULARGE_INTEGER total,
                                         PULARGE_INTEGER totalFree) {
    const auto hold = Hold();
    ++F().Calls["GetDiskFreeSpaceExW"];
    if (F().FailPath(root)) return FALSE;
    // This rule fails the query before the real call is made.
    if (clFaultyFileSystem::RULE* mute = F().Find(Normalize(root), clFaultyFileSystem::KIND::NO_FREE_SPACE))
      return F().Fail(mute->Error);
    if (!Real().GetDiskFreeSpaceExW(root, callerFree, total, totalFree)) return FALSE;
    // Only the free figures are replaced by what the fill rule has left; the total is the real
    // one.
    if (clFaultyFileSystem::RULE* full = F().Find(Normalize(root), clFaultyFileSystem::KIND::FILL_UP)) {
      if (callerFree) callerFree->QuadPart = full->Left;
      if (totalFree) totalFree->QuadPart = full->Left;
    }
    return TRUE;
  }
  static BOOL WINAPI GetVolumePathNameW(LPCWSTR path, LPWSTR root, DWORD size) {
    const auto hold = Hold();
    ++F().Calls["GetVolumePathNameW"];
    return F().FailPath(path) ? FALSE : Real().GetVolumePathNameW(path, root, size);
  }
};

namespace {

// Aggregate initialization is positional, so this order must follow the field order of
// FILE_SYSTEM_API_TABLE.
const FILE_SYSTEM_API_TABLE FaultyTable = {
    FAULTY_CALLS::CreateFileW,        FAULTY_CALLS::ReadFile,
    FAULTY_CALLS::WriteFile,          FAULTY_CALLS::SetFilePointerEx,
    FAULTY_CALLS::SetEndOfFile,       FAULTY_CALLS::FlushFileBuffers,
    FAULTY_CALLS::GetFileSizeEx,      FAULTY_CALLS::GetFileTime,
    FAULTY_CALLS::SetFileTime,        FAULTY_CALLS::SetFileInformationByHandle,
    FAULTY_CALLS::GetFileAttributesW, FAULTY_CALLS::GetFileAttributesExW,
    FAULTY_CALLS::SetFileAttributesW, FAULTY_CALLS::CreateDirectoryW,
    FAULTY_CALLS::RemoveDirectoryW,   FAULTY_CALLS::DeleteFileW,
    FAULTY_CALLS::MoveFileExW,        FAULTY_CALLS::FindFirstFileExW,
    FAULTY_CALLS::FindNextFileW,      FAULTY_CALLS::GetDiskFreeSpaceExW,
    FAULTY_CALLS::GetVolumePathNameW, FAULTY_CALLS::CreateFileInFolder,
};

}  // namespace

// The object is set before the table is installed, so no wrapper sees a null object.
clFaultyFileSystem::clFaultyFileSystem() {
  g_current = this;
  SetFileSystemApiTable(&FaultyTable);
}

clFaultyFileSystem::~clFaultyFileSystem() {
  // Held threads are woken before the table goes away.
  Release();
  SetFileSystemApiTable(nullptr);
  g_current = nullptr;
  if (released_) CloseHandle(released_);
}

void clFaultyFileSystem::HoldOtherThreads(const std::wstring& root, DWORD limitMs) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  hold_limit_ms_ = limitMs;
  // A manual-reset event, so one SetEvent wakes every held call; the reset makes a fresh hold
  // block again.
  if (!released_) released_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ResetEvent(released_);
  // Calls from this thread bypass the hold, so the test can still reach the held root.
  hold_owner_ = GetCurrentThreadId();
  rules_.push_back({KIND::HOLD, Normalize(root.c_str()), 0, 0});
  holding_ = true;
}

void clFaultyFileSystem::Release() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  holding_ = false;
  // All HOLD rules go at once, whatever root each was set on.
  rules_.erase(std::remove_if(rules_.begin(), rules_.end(), [](const RULE& r) { return r.Kind == KIND::HOLD; }),
               rules_.end());
  if (released_) SetEvent(released_);
}

bool clFaultyFileSystem::WaitUntilHeld(unsigned count, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  // Polls the atomic counter in 1 ms steps without the lock; the unsigned tick difference stays
  // right across a counter wrap.
  while (Held_Calls < count) {
    if (GetTickCount() - start >= timeoutMs) return false;
    Sleep(1);
  }
  return true;
}

void clFaultyFileSystem::Stall(const wchar_t* path) {
  // A quick check on the atomic flag without the lock; it is checked again under the lock before
  // the call is counted.
  if (!holding_ || GetCurrentThreadId() == hold_owner_) return;
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (!holding_ || !Find(Normalize(path), KIND::HOLD)) return;
    ++Held_Calls;
    ++Holding_Now;
  }
  // A drive held past the limit comes back for every call.
  if (WaitForSingleObject(released_, hold_limit_ms_) == WAIT_TIMEOUT) Release();
  --Holding_Now;
}

void clFaultyFileSystem::FillUpAfter(const std::wstring& root, ULONGLONG bytes) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  // Left starts at bytes and falls with each successful write under root.
  rules_.push_back({KIND::FILL_UP, Normalize(root.c_str()), ERROR_DISK_FULL, bytes});
}

void clFaultyFileSystem::FailWrites(const std::wstring& root, DWORD error) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  rules_.push_back({KIND::FAIL_WRITES, Normalize(root.c_str()), error, 0});
}

void clFaultyFileSystem::ShortenWrites(const std::wstring& root) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  rules_.push_back({KIND::SHORT_WRITES, Normalize(root.c_str()), 0, 0});
}

void clFaultyFileSystem::Vanish(const std::wstring& root, DWORD error) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  rules_.push_back({KIND::VANISH, Normalize(root.c_str()), error, 0});
}

void clFaultyFileSystem::FailFreeSpaceQuery(const std::wstring& root, DWORD error) {
  rules_.push_back({KIND::NO_FREE_SPACE, Normalize(root.c_str()), error, 0});
}

void clFaultyFileSystem::ListAs(const std::wstring& path, const std::wstring& shownName) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  shown_[Normalize(path.c_str())] = shownName;
}

void clFaultyFileSystem::ShowAsLink(const std::wstring& path) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  links_.push_back(Normalize(path.c_str()));
}

bool clFaultyFileSystem::IsShownAsLink(const std::wstring& path) const {
  return std::find(links_.begin(), links_.end(), path) != links_.end();
}

// Entry names are uppercased and joined to the pattern's folder, so "E:\DIR\*" with "file.txt"
// gives "E:\DIR\FILE.TXT", the form stored in links_ and shown_.
void clFaultyFileSystem::Rename(const std::wstring& pattern, WIN32_FIND_DATAW* data) const {
  if (!links_.empty()) {
    const size_t slash = pattern.rfind(L'\\');
    std::wstring name = data->cFileName;
    if (!name.empty()) CharUpperBuffW(&name[0], static_cast<DWORD>(name.size()));
    if (slash != std::wstring::npos && IsShownAsLink(pattern.substr(0, slash + 1) + name)) {
      data->dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
      // In find data, dwReserved0 carries the reparse tag when the reparse-point attribute is set.
      data->dwReserved0 = IO_REPARSE_TAG_SYMLINK;
    }
  }
  if (shown_.empty()) return;
  const size_t slash = pattern.rfind(L'\\');
  if (slash == std::wstring::npos) return;
  std::wstring name = data->cFileName;
  if (!name.empty()) CharUpperBuffW(&name[0], static_cast<DWORD>(name.size()));
  const auto it = shown_.find(pattern.substr(0, slash + 1) + name);
  if (it == shown_.end()) return;
  // lstrcpynW stops at MAX_PATH characters including the terminator.
  lstrcpynW(data->cFileName, it->second.c_str(), MAX_PATH);
}

// The first matching rule in insertion order wins, so of two FILL_UP rules on overlapping roots,
// the earlier one is charged.
clFaultyFileSystem::RULE* clFaultyFileSystem::Find(const std::wstring& path, KIND kind) {
  for (RULE& r : rules_)
    if (r.Kind == kind && IsUnder(path, r.Root)) return &r;
  return nullptr;
}

// Always returns false, so wrappers can write return Fail(...); FailPath and FailHandle use !Fail
// to get true.
bool clFaultyFileSystem::Fail(DWORD error) {
  ++Failed_Calls;
  SetLastError(error);
  return false;
}

bool clFaultyFileSystem::FailPath(const wchar_t* path, size_t plainLimit) {
  // Paths already in the "\\?\" form are exempt; with the default limit, a plain path of 260
  // characters or more fails.
  if (refuse_long_plain_ && path && wcsncmp(path, L"\\\\?\\", 4) != 0 && wcslen(path) >= plainLimit)
    return !Fail(ERROR_FILENAME_EXCED_RANGE);
  const RULE* r = Find(Normalize(path), KIND::VANISH);
  return r && !Fail(r->Error);
}

bool clFaultyFileSystem::FailHandle(HANDLE h) {
  // An unknown handle maps to an empty path, which no rule matches.
  const RULE* r = Find(PathOf(h), KIND::VANISH);
  return r && !Fail(r->Error);
}

void clFaultyFileSystem::Opened(HANDLE h, const wchar_t* path) {
  // Failed opens are not recorded; search handles are keyed the same way as file handles.
  if (h != INVALID_HANDLE_VALUE && h != nullptr) open_[h] = Normalize(path);
}

std::wstring clFaultyFileSystem::PathOf(HANDLE h) const {
  const auto it = open_.find(h);
  return it == open_.end() ? std::wstring() : it->second;
}
