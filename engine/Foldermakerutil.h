// A run's target folders made on a thread of their own, in the order the
// walk asks for them, while the walk goes on: a run in which nothing
// changed never waits for a folder. Before the run writes a file it makes
// sure of that file's folder alone: made already, made at once on the run's
// thread when the thread has not come to it, or waited for while the thread
// has it in hand. Every wait calls the run's wait hook (its message pump),
// and a stopped run drops what is queued.
#pragma once
#include <windows.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_set>

#include "foundation/Handleowner.h"

class clFolderMaker {
 public:
  // Called on the run's thread about every kWaitSliceMs while it waits;
  // false: the run stopped (what is queued is then dropped).
  typedef std::function<bool()> WAIT_HOOK;
  static constexpr DWORD kWaitSliceMs = 20;

  clFolderMaker() = default;
  clFolderMaker(const clFolderMaker&) = delete;
  clFolderMaker& operator=(const clFolderMaker&) = delete;
  ~clFolderMaker() { Abandon(); }

  void SetWaitHook(WAIT_HOOK hook) { wait_ = std::move(hook); }
  // Makes folder and whatever is missing above it (as CreateLongFolderChain
  // does), on the thread when there is one, else at once.
  void Make(const std::wstring& folder);
  // Returns once folder is made (or failed), if it was asked for; folders
  // asked for before it need not be.
  void WaitUntilMade(const std::wstring& folder);
  // Makes what is queued and ends the thread; later folders are made at
  // once. A wait hook that answers false makes it Abandon instead.
  void Finish();
  // Drops what is queued, waits for the folder in hand and ends the thread.
  void Abandon();

 private:
  static DWORD WINAPI ThreadProc(void* self);
  void Work();
  // Ends the thread and waits for it, calling the hook.
  void EndThread(bool dropQueued);

  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::wstring> queue_;
  std::unordered_set<std::wstring> pending_;  // queued and not yet taken
  std::wstring in_hand_;                      // the folder the thread makes now
  bool busy_ = false;
  bool ending_ = false;
  bool started_ = false;
  WAIT_HOOK wait_;
  clFileHandle thread_;
};
