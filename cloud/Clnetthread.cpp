#include "cloud/Clnetthread.h"

#include "cloud/Clcloudjob.h"

namespace {

// Keeps the machine and the display awake while a cloud worker runs.
constexpr EXECUTION_STATE kAwakeWhileRunning =
    ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED | ES_AWAYMODE_REQUIRED;

}  // namespace

clNetThread::~clNetThread() = default;

bool clNetThread::IsKindOf(const char* className) const { return IsClassName(className, "clNetThread"); }

DWORD clNetThread::Start() {
  stopRequest_ = false;
  done_ = false;
  thread_.Reset(CreateThread(nullptr, 0, &clNetThread::ThreadProc, this, 0, nullptr));
  if (!thread_) {
    DWORD error = GetLastError();
    done_ = true;
    return error;
  }
  return 0;
}

DWORD clNetThread::Stop() {
  if (!thread_) return 0;
  stopRequest_ = true;
  while (!done_) WaitForSingleObject(thread_.Get(), 10);
  WaitForSingleObject(thread_.Get(), INFINITE);  // the routine has returned; let the thread finish its exit
  DWORD exitCode = 0;
  GetExitCodeThread(thread_.Get(), &exitCode);
  thread_.Close();
  return exitCode;
}

DWORD clNetThread::Run() { return 0; }

void clNetThread::OnThreadBegin() { SetThreadExecutionState(kAwakeWhileRunning); }

void clNetThread::OnThreadEnd() { SetThreadExecutionState(ES_CONTINUOUS); }

// Our code does not throw, so there is no exception path to catch here.
DWORD WINAPI clNetThread::ThreadProc(void* object) {
  clNetThread* self = static_cast<clNetThread*>(object);
  if (!self) return 1;
  self->OnThreadBegin();
  DWORD result = self->Run();
  self->OnThreadEnd();
  self->done_ = true;
  return result;
}
