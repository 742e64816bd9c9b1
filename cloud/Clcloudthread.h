// A cloud worker: runs one job at a time from a one-slot mailbox while the
// main thread, which posted it, pumps messages and waits.
#pragma once

#include "cloud/Clcloudjob.h"
#include "cloud/Clnetthread.h"

#include <atomic>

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

  // Either thread may raise it; the worker clears it before each job.
  void RequestCancel() { cancelRequest_ = true; }
  bool IsCancelRequested() const { return cancelRequest_.load(); }

 private:
  std::atomic<HANDLE> wakeEvent_{nullptr};
  std::atomic<HANDLE> doneEvent_{nullptr};
  std::atomic<clCloudJob*> jobSlot_{nullptr};
  std::atomic<bool> cancelRequest_{false};
};
