// The root of the cloud layer's thread classes: one worker thread per object,
// started and stopped by its owner on the main thread.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <atomic>

#include "foundation/Handleowner.h"

class clNetThread {
 public:
  clNetThread() = default;
  clNetThread(const clNetThread&) = delete;
  clNetThread& operator=(const clNetThread&) = delete;
  // Does not stop the thread: owners call Stop first.
  virtual ~clNetThread();

  virtual bool IsKindOf(const char* className) const;
  // 0, or the Windows error when the thread cannot be created.
  virtual DWORD Start();
  // Waits for the thread to end and returns its exit code; 0 when none runs.
  virtual DWORD Stop();
  virtual DWORD Run();
  virtual void OnThreadBegin();
  virtual void OnThreadEnd();

  static DWORD WINAPI ThreadProc(void* object);

  bool IsStopRequested() const { return stopRequest_.load(); }
  bool IsDone() const { return done_.load(); }

 private:
  clKernelHandle thread_;
  // A fresh object counts as stopped and finished.
  std::atomic<bool> stopRequest_{true};
  std::atomic<bool> done_{true};
};
