/*
 * Posts a job to a drive's worker and waits for it there, then turns the job's result and its HTTP
 * status into one result or one detached body.
 */
#include "cloud/Clouddriveexecutil.h"

namespace {

constexpr DWORD kHttpOk = 200;
constexpr int32_t kSignInWaitSeconds = 60;

}  // namespace

DWORD ExecuteCloudJob(clCloudThread* drive, clCloudJob* job) {
  if (!drive->PostJob(job)) return ERROR_BUSY;
  drive->WaitJob();
  return job->Result();
}

DWORD ExecuteHttpStatusJob(clCloudThread* drive, clCloudJobHttpClient* job) {
  DWORD result = ExecuteCloudJob(drive, job);
  if (result) return result;
  return job->StatusCode() == kHttpOk ? 0 : 1;
}

char* ExecuteHttpBufferJob(clCloudThread* drive, clCloudJobHttpBuffer* job, DWORD* result) {
  *result = ExecuteCloudJob(drive, job);
  if (*result) return nullptr;
  if (job->StatusCode() != kHttpOk) {
    *result = 1;
    return nullptr;
  }
  // An empty 200 body gives null with *result still 0, which callers tell apart from a failure by
  // the result.
  if (job->DataLength() == 0) return nullptr;
  job->Data()[job->DataLength()] = 0;  // the buffer always keeps this byte free
  return reinterpret_cast<char*>(job->DetachData());
}

DWORD ExecuteAuthListenerJob(clCloudThread* drive, clCloudJobAuthListener* job) {
  // The time limit is set before the reply page is checked, so the job carries it even when it is
  // refused.
  job->TimeoutLimit = kSignInWaitSeconds;
  if (!job->ReplyPage) return ERROR_INSUFFICIENT_BUFFER;
  return ExecuteCloudJob(drive, job);
}
