#include "cloud/Clouddriveexecutil.h"

DWORD ExecuteCloudJob(clCloudThread* drive, clCloudJob* job) {
  if (!drive->PostJob(job)) return ERROR_BUSY;
  drive->WaitJob();
  return job->Result();
}
