// A cloud worker: runs one job at a time from a one-slot mailbox while the
// main thread, which posted it, pumps messages and waits.
#pragma once

#include "cloud/Clcloudjob.h"
#include "cloud/Clnetthread.h"

#include <atomic>

class clEngineHost;

// The host whose pump keeps the program's windows alive while the main
// thread waits for a cloud job (main thread; null: the thread's own messages
// are dispatched, as where there is no window).
void SetCloudWaitHost(clEngineHost* host);

class clCloudThread : public clNetThread {
 public:
  clCloudThread() = default;
  ~clCloudThread() override = default;

  bool IsKindOf(const char* className) const override;
  DWORD Stop() override;
  // The worker loop; 0, or the Windows error when an event cannot be made.
  DWORD Run() override;

  // False when a job is already pending; nothing is queued.
  bool PostJob(clCloudJob* job);
  // Main thread: pumps messages until the posted job has ended, passing a
  // cancel request on to it.
  void WaitJob();

  // The owner's say while the drive works for it: check answers true when the
  // owner wants it to stop. With mayHold the check may keep the caller while
  // the owner pauses (between the pages of a listing); without it, it answers
  // at once (while a job is waited for, which is then cancelled). Null: none.
  typedef bool (*CLOUD_OWNER_CHECK)(void* user, bool mayHold);
  void SetOwnerCheck(CLOUD_OWNER_CHECK check, void* user) {
    ownerCheck_ = check;
    ownerUser_ = user;
  }
  // Main thread; false without an owner check.
  bool OwnerWantsStop(bool mayHold) { return ownerCheck_ && ownerCheck_(ownerUser_, mayHold); }

  // Either thread may raise it for the posted job; posting a job clears it,
  // and so does the end of the wait for that job.
  void RequestCancel() { cancelRequest_ = true; }
  bool IsCancelRequested() const { return cancelRequest_.load(); }

 private:
  std::atomic<HANDLE> wakeEvent_{nullptr};
  std::atomic<HANDLE> doneEvent_{nullptr};
  std::atomic<clCloudJob*> jobSlot_{nullptr};
  std::atomic<bool> cancelRequest_{false};
  CLOUD_OWNER_CHECK ownerCheck_ = nullptr;
  void* ownerUser_ = nullptr;
};
