#include "cloud/Clcloudthread.h"
#include "cloud/Clouddriveexecutil.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Blocks on the worker until released or cancelled.
class GateJob : public clCloudJob {
 public:
  DWORD Execute() override {
    started = true;
    while (!release.load()) {
      if (IsCancelled()) return ERROR_CANCELLED;
      Sleep(5);
    }
    return 42;
  }
  std::atomic<bool> started{false};
  std::atomic<bool> release{false};
};

class CountJob : public clCloudJob {
 public:
  DWORD Execute() override {
    ++runs;
    return 7;
  }
  int runs = 0;
};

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
  ASSERT_TRUE(thread.PostJob(&gate));
  CountJob other;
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
  thread.RequestCancel();
  thread.WaitJob();
  EXPECT_EQ(ERROR_CANCELLED, gate.Result());
  EXPECT_FALSE(thread.IsCancelRequested());
  thread.Stop();
}

TEST(CloudThread, CancelRaisedWhileIdleIsClearedBeforeTheNextJob) {
  clCloudThread thread;
  ASSERT_EQ(0u, thread.Start());
  thread.RequestCancel();
  GateJob gate;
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
  EXPECT_EQ(0u, thread.Stop());  // nothing left to stop
}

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
  EXPECT_EQ(1u, job.Execute());
}

}  // namespace
