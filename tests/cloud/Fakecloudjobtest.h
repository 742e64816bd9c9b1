// A cloud worker aimed at the fake cloud server, for the tests of the HTTP
// jobs: the server is checked and reset, the worker started and stopped.
#pragma once

#include "cloud/Clcloudthread.h"
#include "tests/cloud/Fakecloud.h"

#include <gtest/gtest.h>

class FakeCloudJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(0, fakecloud::Port()) << "fake cloud server not running";
    fakecloud::Reset();
    ASSERT_EQ(0u, drive_.Start());
  }
  void TearDown() override { drive_.Stop(); }

  template <class Job>
  void Aim(Job& job, const wchar_t* path) {
    job.SetEndpoint(fakecloud::Endpoint());
    job.ObjectPath = path;
  }

  clCloudThread drive_;
};
