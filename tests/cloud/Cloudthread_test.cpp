/*
 * Tests clCloudThread, a worker that runs one posted clCloudJob at a time. Jobs are handed over
 * with PostJob, which returns at once, or through ExecuteCloudJob, which waits; WaitJob blocks
 * until the job ends and Result gives its return value. RequestCancel raises a flag that the
 * running job polls with IsCancelled and may drop with ClearCancel. The cases check when that flag
 * must reach a job, and that it is clear once the job is over. Start and Stop bracket the worker,
 * and IsDone reports whether it has ended.
 */
#include "cloud/Clcloudthread.h"
#include "cloud/Clouddriveexecutil.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Blocks on the worker until released or cancelled.
class GateJob : public clCloudJob {
 public:
  // Sets started first so that a test can spin until the worker is inside Execute. It then polls
  // release every 5 ms, returning ERROR_CANCELLED as soon as a cancel shows and 42 once released.
  DWORD Execute() override {
    started = true;
    while (!release.load()) {
      if (IsCancelled()) return ERROR_CANCELLED;
      Sleep(5);
    }
    return 42;
  }
  // Both flags cross threads: the test writes release and reads started while the worker does the
  // reverse, hence the atomics.
  std::atomic<bool> started{false};
  std::atomic<bool> release{false};
};

// Waits for a cancel, bounded so that a lost one fails instead of hanging. With
// clearsFirst it drops the first cancel it sees, as a request does when it
// begins, and waits for the next.
class CancelWaitJob : public clCloudJob {
 public:
  explicit CancelWaitJob(bool clearsFirst) : clearsFirst_(clearsFirst) {}
  DWORD Execute() override {
    started = true;
    if (clearsFirst_) {
      // With clearsFirst the first cancel must arrive within the bound and is then dropped, so the
      // job can end with ERROR_CANCELLED only if a cancel is still seen after its ClearCancel.
      if (!WaitForCancel()) return ERROR_TIMEOUT;
      ClearCancel();
    }
    // ERROR_TIMEOUT means no cancel came within 30 s, so a lost cancel shows up as a wrong result
    // rather than a hung test.
    return WaitForCancel() ? ERROR_CANCELLED : ERROR_TIMEOUT;
  }
  std::atomic<bool> started{false};

 private:
  bool WaitForCancel() {
    // The deadline is 30000 ms past now; GetTickCount64 counts in 64 bits, so the comparison does
    // not wrap.
    const ULONGLONG until = GetTickCount64() + 30000;
    while (!IsCancelled()) {
      if (GetTickCount64() > until) return false;
      Sleep(5);
    }
    return true;
  }
  bool clearsFirst_;
};

// Counting runs shows that a refused job never ran and that each accepted job ran once.
class CountJob : public clCloudJob {
 public:
  DWORD Execute() override {
    ++runs;
    return 7;
  }
  int runs = 0;
};

// A thread that was never started already counts as done, and Stop on it returns 0.
TEST(CloudThread, StopWithoutStartReturnsAtOnce) {
  clCloudThread thread;
  EXPECT_TRUE(thread.IsDone());
  EXPECT_EQ(0u, thread.Stop());
}

TEST(CloudThread, RunsJobsAndReturnsTheirResults) {
  clCloudThread thread;
  ASSERT_EQ(0u, thread.Start());
  CountJob job;
  EXPECT_EQ(7u, ExecuteCloudJob(&thread, &job));
  CountJob second;
  EXPECT_EQ(7u, ExecuteCloudJob(&thread, &second));
  EXPECT_EQ(1, job.runs);
  EXPECT_EQ(1, second.runs);
  EXPECT_EQ(0u, thread.Stop());
  EXPECT_TRUE(thread.IsDone());
}

TEST(CloudThread, SecondJobWhilePendingIsRefusedWithBusy) {
  clCloudThread thread;
  ASSERT_EQ(0u, thread.Start());
  GateJob gate;
  // PostJob does not wait, so gate stays pending in its loop while the next job is offered.
  ASSERT_TRUE(thread.PostJob(&gate));
  CountJob other;
  // With gate still pending the second job is refused with 170 and its runs stays 0.
  EXPECT_EQ(170u, ExecuteCloudJob(&thread, &other));
  EXPECT_EQ(0, other.runs);
  gate.release = true;
  thread.WaitJob();
  EXPECT_EQ(42u, gate.Result());
  thread.Stop();
}

TEST(CloudThread, CancelRequestReachesTheRunningJob) {
  clCloudThread thread;
  ASSERT_EQ(0u, thread.Start());
  GateJob gate;
  ASSERT_TRUE(thread.PostJob(&gate));
  while (!gate.started.load()) Sleep(1);
  // The cancel is raised only after started is set, so it hits the job inside its polling loop;
  // afterwards the flag must read clear again.
  thread.RequestCancel();
  thread.WaitJob();
  EXPECT_EQ(ERROR_CANCELLED, gate.Result());
  EXPECT_FALSE(thread.IsCancelRequested());
  thread.Stop();
}

// A cancel raised between posting and the worker taking the job, or given to a
// job that clears it as it begins, still ends the job.
TEST(CloudThread, ACancelRaisedForThePostedJobIsNeverLost) {
  // One case raises the cancel before the worker exists, so the worker takes an already cancelled
  // job; the other lets a running job clear the cancel once.
  struct Case {
    const char* name;
    bool workerStartsAfterTheCancel;
    bool jobClearsFirstCancel;
  } cases[] = {
      {"raised before the worker takes the job", true, false},
      {"cleared by the job as it begins", false, true},
  };
  for (const Case& c : cases) {
    clCloudThread thread;
    if (!c.workerStartsAfterTheCancel) {
      ASSERT_EQ(0u, thread.Start());
    }
    CancelWaitJob job(c.jobClearsFirstCancel);
    ASSERT_TRUE(thread.PostJob(&job));
    // Each case makes exactly one RequestCancel, so in the second case ERROR_CANCELLED shows that
    // this single cancel still ends the job after its ClearCancel.
    thread.RequestCancel();
    if (c.workerStartsAfterTheCancel) {
      ASSERT_EQ(0u, thread.Start());
      while (!job.started.load()) Sleep(1);  // the worker has taken the job
    }
    thread.WaitJob();
    EXPECT_EQ(DWORD(ERROR_CANCELLED), job.Result()) << c.name;
    EXPECT_FALSE(thread.IsCancelRequested()) << c.name;
    thread.Stop();
  }
}

// A cancel raised with no job pending must not end the next job: ExecuteCloudJob still returns
// gate's 42.
TEST(CloudThread, CancelRaisedWhileIdleIsClearedBeforeTheNextJob) {
  clCloudThread thread;
  ASSERT_EQ(0u, thread.Start());
  thread.RequestCancel();
  GateJob gate;
  // With release already set, Execute returns 42 without entering its loop.
  gate.release = true;
  EXPECT_EQ(42u, ExecuteCloudJob(&thread, &gate));
  thread.Stop();
}

TEST(CloudThread, StopEndsAnIdleWorker) {
  clCloudThread thread;
  ASSERT_EQ(0u, thread.Start());
  EXPECT_FALSE(thread.IsDone());
  EXPECT_EQ(0u, thread.Stop());
  EXPECT_TRUE(thread.IsDone());
  // A second Stop on an ended worker also returns 0.
  EXPECT_EQ(0u, thread.Stop());  // nothing left to stop
}

// IsKindOf matches class names exactly and case-sensitively along each class chain; clCloudThread
// also answers for clNetThread, and empty or null names match nothing.
TEST(CloudThread, IsKindOfFollowsTheChainAndCase) {
  clCloudThread thread;
  clCloudJob job;
  struct Case {
    const char* name;
    bool thread;
    bool job;
  } cases[] = {
      {"clCloudThread", true, false},  {"clNetThread", true, false},   {"clCloudJob", false, true},
      {"clcloudthread", false, false}, {"clCloudDrive", false, false}, {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.thread, thread.IsKindOf(c.name)) << c.name;
    EXPECT_EQ(c.job, job.IsKindOf(c.name)) << c.name;
  }
  EXPECT_FALSE(thread.IsKindOf(nullptr));
  // The base clCloudJob::Execute returns 1.
  EXPECT_EQ(1u, job.Execute());
}

}  // namespace
