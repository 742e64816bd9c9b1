// The calls through which every cloud operation runs its job on a drive's
// worker. Each leaves the job to the caller, who deletes it.
#pragma once

#include "cloud/Clcloudjob.h"
#include "cloud/Clcloudjobhttp.h"
#include "cloud/Clcloudjoblistener.h"
#include "cloud/Clcloudthread.h"

// 170 when the mailbox is busy (the job is not run); else the job's result.
DWORD ExecuteCloudJob(clCloudThread* drive, clCloudJob* job);
// As ExecuteCloudJob; a successful request answers 1 unless its status is 200.
DWORD ExecuteHttpStatusJob(clCloudThread* drive, clCloudJobHttpClient* job);
// The body of a 200 answer, zero-terminated and detached from the job (the
// caller frees it); null with *result set otherwise (0 for an empty body).
char* ExecuteHttpBufferJob(clCloudThread* drive, clCloudJobHttpBuffer* job, DWORD* result);
// 122 without a reply page (nothing is posted); else as ExecuteCloudJob,
// with the listener waiting at most a minute for the browser.
DWORD ExecuteAuthListenerJob(clCloudThread* drive, clCloudJobAuthListener* job);
