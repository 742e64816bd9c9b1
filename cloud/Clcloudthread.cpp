#include "cloud/Clcloudthread.h"

#include "engine/Enginehost.h"
#include "foundation/Handleowner.h"

namespace {

constexpr DWORD kIdleWaitMs = 1000;
constexpr DWORD kMainWaitMs = 100;

clEngineHost* g_wait_host = nullptr;

// Keeps windows painting and buttons working while a cloud job runs.
void PumpMessagesOnce() {
  if (g_wait_host) {
    g_wait_host->PumpMessages();
    return;
  }
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace

void SetCloudWaitHost(clEngineHost* host) { g_wait_host = host; }

bool clCloudThread::IsKindOf(const char* className) const {
  return IsClassName(className, "clCloudThread") || clNetThread::IsKindOf(className);
}

DWORD clCloudThread::Stop() {
  cancelRequest_ = true;
  return clNetThread::Stop();
}

DWORD clCloudThread::Run() {
  clKernelHandle wake(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  if (!wake) return GetLastError();
  clKernelHandle done(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  if (!done) return GetLastError();
  wakeEvent_ = wake.Get();
  doneEvent_ = done.Get();
  while (!IsStopRequested()) {
    clCloudJob* job = jobSlot_.load();
    if (!job) {
      WaitForSingleObject(wake.Get(), kIdleWaitMs);
      continue;
    }
    job->SetResult(job->Execute());
    jobSlot_ = nullptr;
    SetEvent(done.Get());
  }
  // Nobody reaches the events any more once the owners close them.
  doneEvent_ = nullptr;
  wakeEvent_ = nullptr;
  return 0;
}

bool clCloudThread::PostJob(clCloudJob* job) {
  if (jobSlot_.load()) return false;
  // A request raised before this job is not for it; one raised from here on is,
  // even before the worker takes the job.
  cancelRequest_ = false;
  jobSlot_ = job;
  if (HANDLE wake = wakeEvent_.load()) SetEvent(wake);
  return true;
}

void clCloudThread::WaitJob() {
  while (clCloudJob* job = jobSlot_.load()) {
    PumpMessagesOnce();
    if (OwnerWantsStop(false)) cancelRequest_ = true;
    // Given again while the request stands: a job may clear its own cancel as
    // it begins, after the worker took it.
    if (cancelRequest_.load() && jobSlot_.load() == job && !job->IsCancelled()) job->Cancel();
    // A request blocked in a call is broken off here when its time is up.
    if (jobSlot_.load() == job) job->CheckTime(GetTickCount64());
    HANDLE done = doneEvent_.load();
    if (done) {
      WaitForSingleObject(done, kMainWaitMs);
    } else {
      Sleep(kMainWaitMs / 10);  // the worker has not made its events yet
    }
  }
  cancelRequest_ = false;  // spent on the job that ended
}
