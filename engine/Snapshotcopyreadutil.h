// Reading the size and time of the earlier copies a snapshot run compares
// with: a folder holding many unread copies is listed once, a lone copy is
// asked for by its path. A run of many copies has them read on a thread of
// its own, in the order the lists name them (the order in which a walk of an
// unchanged source asks for them), while the run walks its sources; the
// run's pause, stop and progress stay on the run's thread, which takes each
// copy's data when the thread has it and reads the copy itself otherwise.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/Earliercopystore.h"
#include "foundation/Handleowner.h"

// Size, time and attributes of a copy read from its folder's listing.
struct EARLIER_FILE_DATA {
  DWORD Attributes = 0;
  ULONGLONG Size = 0;
  FILETIME Last_Write = {0, 0};
};

// A folder of a version holding copies named by the lists: how many are not
// yet read and, while some are, the folder's files by name (sorted) once it
// was listed.
struct EARLIER_FOLDER {
  size_t Unread = 0;
  bool Listed = false;
  std::vector<std::pair<std::wstring, EARLIER_FILE_DATA>> Files;
};

// A copy's folder by its version and folder number.
inline uint64_t EarlierFolderKey(const EARLIER_COPY& copy) {
  return (static_cast<uint64_t>(copy.Version) << 32) | copy.Folder;
}

// Reads one unread copy of the folder state's folder (listing the folder
// first when it holds many unread copies) and counts it read. False when the
// copy is not there. path: a buffer of the caller's, reused.
bool ReadEarlierCopyData(const clEarlierCopyStore& store, const EARLIER_COPY& copy, EARLIER_FOLDER& folder,
                         std::wstring& path, EARLIER_FILE_DATA& data);

// Counts a copy of the folder read; a folder whose copies were all read
// keeps no listing.
void CountEarlierCopyRead(EARLIER_FOLDER& folder);

class clEarlierCopyReadAhead {
 public:
  // Fewer unread copies than this are read in turn by the run itself.
  static constexpr size_t kFromCopies = 2048;

  clEarlierCopyReadAhead() = default;
  clEarlierCopyReadAhead(const clEarlierCopyReadAhead&) = delete;
  clEarlierCopyReadAhead& operator=(const clEarlierCopyReadAhead&) = delete;
  ~clEarlierCopyReadAhead() { Stop(); }

  // Starts the thread on the store's unread copies; the store gains no copy
  // and no copy changes its folder, name or version while it runs. False
  // when no thread could be started (the run reads every copy itself).
  bool Start(const clEarlierCopyStore& store);
  // The data of copy index once the thread has read it, waiting when the
  // thread is close behind; false when the caller reads the copy itself.
  bool Take(uint32_t index, bool& found, EARLIER_FILE_DATA& data);
  // Ends the thread and waits for it.
  void Stop();

 private:
  static DWORD WINAPI ThreadProc(void* self);
  void Run();
  void Published(size_t done);

  const clEarlierCopyStore* store_ = nullptr;
  std::vector<uint8_t> wanted_;  // by copy: unread when the thread started
  std::vector<uint8_t> found_;
  std::vector<EARLIER_FILE_DATA> data_;
  std::atomic<size_t> done_{0};     // copies below this one are read
  std::atomic<size_t> waiting_{0};  // the copy the run waits for, plus one (0: none)
  std::atomic<bool> stop_{false};
  std::atomic<bool> ended_{false};
  clFileHandle ready_;  // set when the copy waited for is read, or the thread ends
  clFileHandle thread_;
};

// Copies the run is further ahead than this are read by the run itself.
const size_t kReadAheadWaitWithin = 512;

// The size from which runs start a read-ahead thread; tests set it low to
// have small runs take it. 0 restores the program's own.
void SetReadAheadFromForTests(size_t copies);
size_t ReadAheadFrom();
