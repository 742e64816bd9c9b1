// The calls through which every cloud operation runs its job on a drive's
// worker. Each leaves the job to the caller, who deletes it.
#pragma once

#include "cloud/Clcloudjob.h"
#include "cloud/Clcloudthread.h"

// 170 when the mailbox is busy (the job is not run); else the job's result.
DWORD ExecuteCloudJob(clCloudThread* drive, clCloudJob* job);
