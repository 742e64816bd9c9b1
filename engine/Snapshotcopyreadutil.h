// Reading the size and time of the earlier copies a snapshot run compares
// with: a folder holding many unread copies is listed once, a lone copy is
// asked for by its path. A run of many copies has them read on a thread of
// workers of their own, in the order the lists name them (the order in which
// a walk of an unchanged source asks for them), while the run walks its
// sources; the run's pause, stop and progress stay on the run's thread,
// which takes each copy's data when a worker has it and reads the copy
// itself otherwise.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/Earliercopystore.h"
#include "engine/Readaheadutil.h"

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

// Reads one copy by asking for it by its path; false when it is not there.
bool ReadEarlierCopyByPath(const clEarlierCopyStore& store, const EARLIER_COPY& copy, std::wstring& path,
                           EARLIER_FILE_DATA& data);

// Counts a copy of the folder read; a folder whose copies were all read
// keeps no listing.
void CountEarlierCopyRead(EARLIER_FOLDER& folder);

class clEarlierCopyReadAhead {
 public:
  clEarlierCopyReadAhead() = default;
  clEarlierCopyReadAhead(const clEarlierCopyReadAhead&) = delete;
  clEarlierCopyReadAhead& operator=(const clEarlierCopyReadAhead&) = delete;
  ~clEarlierCopyReadAhead() { Stop(); }

  // The copies a worker reads together, and the most the run waits for.
  static constexpr size_t kUnitCopies = 64;

  // Starts the workers on the store's unread copies, in the lists' order;
  // the store gains no copy and no copy changes its folder, name or version
  // while they run. Workers ask for each copy by its path: spread over a few
  // workers these asks go on beside the run's walk, while folder listings
  // (measured under the test system) wait on each other and on the walk's
  // own. False when no worker could be started (the run reads every copy
  // itself).
  // wait: the run's pump while it waits for a worker (see clReadAheadPool).
  bool Start(const clEarlierCopyStore& store, unsigned threads = clReadAheadPool::ThreadsForMachine(),
             clReadAheadPool::WAIT_HOOK wait = clReadAheadPool::WAIT_HOOK());
  // The data of copy index once a worker has read it, waiting while one has
  // its unit in hand; false when the caller reads the copy itself.
  bool Take(uint32_t index, bool& found, EARLIER_FILE_DATA& data);
  // The run paused, and goes on: copies read before are read again.
  void Pause() { pool_.Pause(); }
  void Resume() { pool_.Resume(); }
  // Ends the workers and waits for them.
  void Stop();
  void WaitForWorkersForTests() { pool_.WaitForWorkersForTests(); }

 private:
  void ReadUnit(size_t first, size_t end);

  const clEarlierCopyStore* store_ = nullptr;
  std::vector<uint8_t> wanted_;  // by copy: unread when the workers started
  std::vector<uint8_t> found_;
  std::vector<EARLIER_FILE_DATA> data_;
  clReadAheadPool pool_;
};
