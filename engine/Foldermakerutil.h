// A run's target folders made on a thread of their own, in the order the
// walk asks for them, while the walk goes on: a run in which nothing
// changed never waits for a folder. Before the run writes a file anywhere it
// waits until every folder asked for so far is made, so a copy always finds
// its folder as it did when the walk made each one itself.
#pragma once
#include <windows.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

#include "foundation/Handleowner.h"

class clFolderMaker {
 public:
  clFolderMaker() = default;
  clFolderMaker(const clFolderMaker&) = delete;
  clFolderMaker& operator=(const clFolderMaker&) = delete;
  ~clFolderMaker() { Finish(); }

  // Makes folder and whatever is missing above it (as CreateLongFolderChain
  // does), on the thread when there is one, else at once.
  void Make(const std::wstring& folder);
  // Returns once every folder asked for so far is made (or failed).
  void WaitUntilMade();
  // Makes what is queued and ends the thread; later folders are made at once.
  void Finish();

 private:
  static DWORD WINAPI ThreadProc(void* self);
  void Work();

  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::wstring> queue_;
  size_t busy_ = 0;  // folders taken from the queue and not yet made
  bool ending_ = false;
  bool started_ = false;
  clFileHandle thread_;
};
