// A file-system table for tests: it wraps the real one and makes chosen
// calls fail, so a disk that fills up, a drive that vanishes, a write that
// fails or a file that goes away mid-walk can be staged on any machine,
// without special mounts. Installed while the object lives (one at a time);
// rules may be added at any moment, also from inside a run's progress hook
// or while a worker thread of the run writes.
#pragma once
#include <windows.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class clFaultyFileSystem {
 public:
  clFaultyFileSystem();
  ~clFaultyFileSystem();
  clFaultyFileSystem(const clFaultyFileSystem&) = delete;
  clFaultyFileSystem& operator=(const clFaultyFileSystem&) = delete;

  // Files under root take `bytes` more bytes, then writes fail with
  // ERROR_DISK_FULL; free-space queries of root answer what is left.
  void FillUpAfter(const std::wstring& root, ULONGLONG bytes);
  // Every write to a file under root fails with error.
  void FailWrites(const std::wstring& root, DWORD error);
  // Every write to a file under root stores only half of what it is given
  // (at least one byte) and reports success with that count, as a write
  // that ran out of room part way may.
  void ShortenWrites(const std::wstring& root);
  // Every call on a path under root, and on every handle opened there
  // before, fails with error (a pulled drive: ERROR_PATH_NOT_FOUND or
  // ERROR_NOT_READY; one vanished file: ERROR_FILE_NOT_FOUND).
  void Vanish(const std::wstring& root, DWORD error);
  // Free-space queries of root, and only they, fail with error (a volume
  // that will not tell its size).
  void FailFreeSpaceQuery(const std::wstring& root, DWORD error);
  // Listings show the entry at path under another name, as a drive written
  // by another system may hold names this one cannot make ("..\\x", "a:b").
  void ListAs(const std::wstring& path, const std::wstring& shownName);
  // The entry at path is shown as a link (a reparse point with a symbolic
  // link's tag) by attribute queries and listings, as a link to a file that
  // Wine shows as the file itself would be on Windows.
  void ShowAsLink(const std::wstring& path);
  // Calls on plain paths longer than Windows takes without the long-path
  // form ("\\?\") fail with ERROR_FILENAME_EXCED_RANGE, as on Windows
  // (Wine accepts them): MAX_PATH for files, MAX_PATH - 12 for new folders.
  void RefuseLongPlainPaths() { refuse_long_plain_ = true; }
  // Calls on paths under root (opening, asking for attributes, listing,
  // making a folder) from threads other than the one that set the rule
  // block until Release(), as a drive that stops answering a run's worker
  // threads; the setting thread's own calls go through. A call held
  // limitMs releases every call, so a run that never releases them still
  // ends.
  void HoldOtherThreads(const std::wstring& root, DWORD limitMs = 60000);
  // Held calls go on, and no later call is held.
  void Release();
  // Waits until at least count calls were held so far; false after timeoutMs.
  bool WaitUntilHeld(unsigned count, DWORD timeoutMs);
  // Calls held so far, and those held right now.
  std::atomic<unsigned> Held_Calls{0};
  std::atomic<unsigned> Holding_Now{0};
  // Calls of function made so far, read while other threads may call.
  unsigned CallsNow(const char* function) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return CallsOf(function);
  }

  // Called with the path of every file the table opens (CreateFileW), on
  // the opening thread, before the file is opened: a test acts at the
  // moment a run comes to a file.
  std::function<void(const std::wstring& path)> OnOpen;

  // All rules off: the drive is back.
  void Clear() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    rules_.clear();
    shown_.clear();
    links_.clear();
    refuse_long_plain_ = false;
  }

  // Calls that a rule failed so far.
  unsigned Failed_Calls = 0;
  // Calls made through the table so far, by the system function's name
  // ("CreateFileW", "GetFileAttributesExW", ...), failed ones included.
  std::map<std::string, unsigned> Calls;
  unsigned CallsOf(const char* function) const {
    const auto it = Calls.find(function);
    return it == Calls.end() ? 0 : it->second;
  }

 private:
  enum class KIND { FILL_UP, FAIL_WRITES, SHORT_WRITES, VANISH, NO_FREE_SPACE, HOLD };
  struct RULE {
    KIND Kind;
    std::wstring Root;  // normalized
    DWORD Error;
    ULONGLONG Left;  // FILL_UP: bytes still taken
  };

  friend struct FAULTY_CALLS;
  RULE* Find(const std::wstring& path, KIND kind);
  bool FailPath(const wchar_t* path, size_t plainLimit = MAX_PATH);
  bool FailHandle(HANDLE h);
  void Opened(HANDLE h, const wchar_t* path);
  std::wstring PathOf(HANDLE h) const;
  bool Fail(DWORD error);

  void Rename(const std::wstring& pattern, WIN32_FIND_DATAW* data) const;
  bool IsShownAsLink(const std::wstring& path) const;
  // Blocks a call on path that a HOLD rule takes, outside the lock.
  void Stall(const wchar_t* path);

  // Calls may come from several threads of a run at once.
  std::recursive_mutex lock_;
  std::vector<RULE> rules_;
  std::map<std::wstring, std::wstring> shown_;  // normalized path -> name shown in listings
  std::vector<std::wstring> links_;             // normalized paths shown as links
  std::map<HANDLE, std::wstring> open_;         // handles opened through the table, by normalized path
  bool refuse_long_plain_ = false;
  std::atomic<bool> holding_{false};
  DWORD hold_owner_ = 0;  // the thread whose calls are never held
  DWORD hold_limit_ms_ = 60000;
  HANDLE released_ = nullptr;
};
