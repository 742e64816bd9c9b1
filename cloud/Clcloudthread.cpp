#include "cloud/Clcloudthread.h"

#include "classlib/Vcl.h"

namespace {

constexpr DWORD kIdleWaitMs = 1000;
constexpr DWORD kMainWaitMs = 100;

// Keeps windows painting and buttons working while a cloud job runs.
void PumpMessagesOnce() {
  if (Application) {
    Application->ProcessMessages();
    return;
  }
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace

bool clCloudThread::IsKindOf(const char* className) const {
  return IsClassName(className, "clCloudThread") || clNetThread::IsKindOf(className);
}

DWORD clCloudThread::Stop() {
  cancelRequest_ = true;
  return clNetThread::Stop();
}

DWORD clCloudThread::Run() {
  HANDLE wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!wake) return GetLastError();
  HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!done) {
    DWORD error = GetLastError();
    CloseHandle(wake);
    return error;
  }
  wakeEvent_ = wake;
  doneEvent_ = done;
  while (!IsStopRequested()) {
    clCloudJob* job = jobSlot_.load();
    if (!job) {
      WaitForSingleObject(wake, kIdleWaitMs);
      continue;
    }
    cancelRequest_ = false;
    job->SetResult(job->Execute());
    jobSlot_ = nullptr;
    SetEvent(done);
  }
  doneEvent_ = nullptr;
  wakeEvent_ = nullptr;
  CloseHandle(done);
  CloseHandle(wake);
  return 0;
}

bool clCloudThread::PostJob(clCloudJob* job) {
  if (jobSlot_.load()) return false;
  jobSlot_ = job;
  if (HANDLE wake = wakeEvent_.load()) SetEvent(wake);
  return true;
}

void clCloudThread::WaitJob() {
  while (clCloudJob* job = jobSlot_.load()) {
    PumpMessagesOnce();
    if (OwnerWantsStop(false)) cancelRequest_ = true;
    if (cancelRequest_.load() && jobSlot_.load() == job) {
      cancelRequest_ = false;
      job->Cancel();
    }
    HANDLE done = doneEvent_.load();
    if (done) {
      WaitForSingleObject(done, kMainWaitMs);
    } else {
      Sleep(kMainWaitMs / 10);  // the worker has not made its events yet
    }
  }
}
