// The time a request may take: a reply that trickles or stalls, or one that
// keeps its pace past the deadline, ends as timed out, through the waiting
// thread's check, the read loop's own check and WinHTTP's time-outs alike; a
// progress report that holds the job (a paused run) is not counted.
#include "cloud/Clcloudjobhttp.h"
#include "cloud/Clouddriveexecutil.h"
#include "cloud/Cloudrequesttiming.h"
#include "tests/cloud/Fakecloud.h"
#include "tests/cloud/Fakecloudjobtest.h"
#include "tests/support/Tempfolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class HttpTiming : public FakeCloudJobTest {};

// Generous against a loaded machine; far below the replies' own length.
constexpr ULONGLONG kBoundMs = 15 * 1000;

// Each reply below would take 20 s or more to come in whole.
TEST_F(HttpTiming, ARequestThatFallsBehindItsPaceOrDeadlineTimesOut) {
  TempFolder folder;
  const std::wstring path = folder.Path() + L"\\slow.bin";
  const struct {
    const char* Name;
    const wchar_t* Path;
    CLOUD_REQUEST_TIMING Timing;
    bool ToFile;
  } cases[] = {
      // Two bytes a second where a hundred are asked for.
      {"trickle into memory", L"/test/slow?n=40&chunk=1&delay=500", {60 * 1000, 100, 1000}, false},
      {"trickle into a file", L"/test/slow?n=40&chunk=1&delay=500", {60 * 1000, 100, 1000}, true},
      // A good pace, but more time than the deadline allows.
      {"steady past the deadline", L"/test/slow?n=800000&chunk=4096&delay=100", {1500, 1000, 1000}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    clScopedCloudRequestTiming timing(c.Timing);
    clCloudJobHttpBuffer memory;
    clCloudJobHttpGetFile file;
    file.LocalPath = path.c_str();
    clCloudJobHttpClient& job = c.ToFile ? static_cast<clCloudJobHttpClient&>(file) : memory;
    Aim(job, c.Path);
    const ULONGLONG begun = GetTickCount64();
    EXPECT_EQ(kCloudRequestTimedOut, ExecuteCloudJob(&drive_, &job));
    EXPECT_LT(GetTickCount64() - begun, kBoundMs);
  }
}

// A reply that stalls while the job is run on the calling thread, where no
// waiting thread watches it: WinHTTP's own time-out ends the wait.
TEST_F(HttpTiming, WinHttpTimeOutsEndAStalledReplyWithoutTheWaitingThread) {
  clScopedCloudRequestTiming timing({60 * 1000, 1, 1000});
  clCloudJobHttpBuffer job;
  Aim(job, L"/test/slow?n=4&chunk=1&delay=8000");
  const ULONGLONG begun = GetTickCount64();
  EXPECT_EQ(kCloudRequestTimedOut, job.Execute());
  EXPECT_LT(GetTickCount64() - begun, kBoundMs);
}

// The production bound: ten minutes for a reply of unknown length, a minimum
// pace over each minute; the scoped timing gives it back when it ends.
TEST_F(HttpTiming, ScopedTimingComesBackToTheProductionValues) {
  const CLOUD_REQUEST_TIMING production = GetProductionCloudRequestTiming();
  EXPECT_EQ(production.DeadlineMs, 600000u);
  EXPECT_EQ(production.RateWindowMs, 60000u);
  EXPECT_GT(production.MinBytesPerSecond, 0u);
  {
    clScopedCloudRequestTiming outer({1, 2, 3});
    {
      clScopedCloudRequestTiming inner({4, 5, 6});
      EXPECT_EQ(GetCloudRequestTiming().RateWindowMs, 6u);
    }
    EXPECT_EQ(GetCloudRequestTiming().RateWindowMs, 3u);
  }
  EXPECT_EQ(GetCloudRequestTiming().DeadlineMs, production.DeadlineMs);
  EXPECT_EQ(GetCloudRequestTiming().MinBytesPerSecond, production.MinBytesPerSecond);
  EXPECT_EQ(GetCloudRequestTiming().RateWindowMs, production.RateWindowMs);
}

struct HOLDING_REPORT {
  DWORD HoldMs = 0;
  unsigned Calls = 0;
};

// The first report holds the download as a paused run does.
void HoldOnce(void* user, uint64_t, uint64_t) {
  HOLDING_REPORT* report = static_cast<HOLDING_REPORT*>(user);
  if (report->Calls++ == 0) Sleep(report->HoldMs);
}

// Time spent inside the progress report (the run's pause) counts neither
// against the deadline nor against the pace.
TEST_F(HttpTiming, APausedDownloadIsNotTimedOut) {
  TempFolder folder;
  const std::wstring path = folder.Path() + L"\\paused.bin";
  clScopedCloudRequestTiming timing({1000, 1000, 500});
  HOLDING_REPORT report;
  report.HoldMs = 2500;
  clCloudJobHttpGetFile job;
  Aim(job, L"/test/bytes?n=150000");
  job.LocalPath = path.c_str();
  job.Progress = &HoldOnce;
  job.ProgressUser = &report;
  EXPECT_EQ(0u, ExecuteCloudJob(&drive_, &job));
  EXPECT_EQ(150000u, job.WrittenBytes());
  EXPECT_GE(report.Calls, 3u);
}

// Cancel still ends a trickling request at once, as a cancel, under the
// production bounds.
TEST_F(HttpTiming, CancelStillEndsATricklingRequestAtOnce) {
  clCloudJobHttpBuffer job;
  Aim(job, L"/test/slow?n=60&chunk=1&delay=500");
  // The owner wants the work stopped from the start: the wait cancels the job.
  drive_.SetOwnerCheck([](void*, bool) { return true; }, nullptr);
  const ULONGLONG begun = GetTickCount64();
  EXPECT_EQ(ERROR_CANCELLED, ExecuteCloudJob(&drive_, &job));
  EXPECT_LT(GetTickCount64() - begun, kBoundMs);
  drive_.SetOwnerCheck(nullptr, nullptr);
}

}  // namespace
