// The root of the jobs that travel through a cloud worker's mailbox.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <atomic>

class clCloudJob {
 public:
  clCloudJob() = default;
  clCloudJob(const clCloudJob&) = delete;
  clCloudJob& operator=(const clCloudJob&) = delete;
  virtual ~clCloudJob() = default;

  virtual bool IsKindOf(const char* className) const;
  // Runs on the worker thread; its result becomes the job's result code.
  virtual DWORD Execute();

  // May be called from either thread; the job ends with 1223 at its next check
  // (a job blocked in a call may be woken by OnCancel).
  void Cancel() {
    cancel_ = true;
    OnCancel();
  }
  bool IsCancelled() const { return cancel_.load(); }
  void ClearCancel() { cancel_ = false; }

  // Asked by the thread that waits for the job, now and then while it runs
  // (now: GetTickCount64). A job that has run out of its time breaks itself
  // off here and answers true; the base has no bound.
  virtual bool CheckTime(ULONGLONG /*now*/) { return false; }

  DWORD Result() const { return result_.load(); }
  void SetResult(DWORD result) { result_ = result; }

 protected:
  // Runs on the thread that cancels: a job may break off a blocking call here.
  virtual void OnCancel() {}

 private:
  std::atomic<bool> cancel_{false};
  std::atomic<DWORD> result_{0};
};

// True when className equals own (exact, case-sensitive).
bool IsClassName(const char* className, const char* own);
