// The arithmetic of the run panel as tables: bar widths, percentages and the
// remaining-time estimate over sequences of tick counts.
#include <gtest/gtest.h>

#include "engine/Enginehost.h"
#include "engine/Runprogressutil.h"

namespace {

TEST(RunProgress, WidthsAndPercentages) {
  struct Case {
    int full;
    ULONGLONG done, total;
    int width, percent;
    ULONGLONG clamped;
  };
  const Case cases[] = {
      {400, 0, 0, 0, 0, 0},     // a run of 0 bytes
      {400, 5, 0, 0, 0, 0},     // nothing to do, bytes reported anyway
      {400, 1, 3, 133, 33, 1},  // truncated, not rounded
      {400, 2, 3, 266, 66, 2},
      {400, 999, 1000, 399, 99, 999},  // 99.9 % shows 99
      {400, 1000, 1000, 400, 100, 1000},
      {400, 1500, 1000, 400, 100, 1000},                             // a file grew after it was counted
      {317, 5000000000ULL, 10000000000ULL, 158, 50, 5000000000ULL},  // beyond 32 bits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScaleProgressWidth(c.full, c.done, c.total), c.width) << c.done << "/" << c.total;
    EXPECT_EQ(ProgressPercent(c.done, c.total), c.percent) << c.done << "/" << c.total;
    EXPECT_EQ(ClampRunDoneBytes(c.done, c.total), c.clamped) << c.done << "/" << c.total;
  }
}

TEST(RunProgress, RemainingTimeSplitsIntoTheThreeTexts) {
  struct Case {
    ULONGLONG seconds;
    bool finished;
    int id;
    LONGLONG h, m, s;
  };
  const Case cases[] = {
      {45, false, 20130, 0, 0, 45},   {0, false, 20130, 0, 0, 0},      {59, false, 20130, 0, 0, 59},
      {60, false, 20129, 0, 1, 0},    {3599, false, 20129, 0, 59, 59}, {3600, false, 20128, 1, 0, 0},
      {7300, false, 20128, 2, 1, 40}, {0, true, 20130, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const REMAINING_TIME t = SplitRemainingSeconds(c.seconds, c.finished);
    EXPECT_EQ(t.Text_Id, c.id) << c.seconds;
    EXPECT_EQ(t.Hours, c.h) << c.seconds;
    EXPECT_EQ(t.Minutes, c.m) << c.seconds;
    EXPECT_EQ(t.Seconds, c.s) << c.seconds;
  }
}

TEST(RunProgress, EstimateOncePerSecondAndOnlyWhileBytesFlow) {
  struct Step {
    DWORD tick;
    ULONGLONG done, total;
    bool shown;
    DWORD seconds;       // the clock after the step
    LONGLONG remaining;  // h*3600+m*60+s when shown
    int id;
  };
  // Starts at tick 10000; the clock counts from 1.
  const Step steps[] = {
      {10000, 0, 100000000, false, 1, 0, 0},            // first update: only the tick is taken
      {10500, 0, 100000000, false, 1, 0, 0},            // less than a second
      {11000, 0, 100000000, false, 1, 0, 0},            // a second, no bytes: the clock stays at 1
      {12000, 2000000, 100000000, true, 2, 98, 20129},  // 1,000,000 B/s: 1 min 38 s
      {12999, 9000000, 100000000, false, 2, 0, 0},
      {13000, 6000000, 100000000, true, 3, 47, 20130},  // 2,000,000 B/s, 94,000,000 left
      {14000, 8000000, 100000000, true, 4, 46, 20130},
      {15000, 10000000, 100000000, true, 5, 45, 20130},  // 10,000,000 B in 5 s, 90,000,000 left: 45 s
      {16000, 110000000, 100000000, true, 6, 0, 20130},  // past the total: nothing left
  };
  RUN_PROGRESS_CLOCK clock;
  for (const Step& s : steps) {
    REMAINING_TIME t;
    EXPECT_EQ(StepRemainingTime(clock, s.tick, s.done, s.total, &t), s.shown) << s.tick;
    EXPECT_EQ(clock.Seconds, s.seconds) << s.tick;
    EXPECT_EQ(clock.Now_Tick, s.tick);
    if (s.shown) {
      EXPECT_EQ(t.Hours * 3600 + t.Minutes * 60 + t.Seconds, s.remaining) << s.tick;
      EXPECT_EQ(t.Text_Id, s.id) << s.tick;
    }
  }
}

TEST(RunProgress, EstimateOfHoursAndTickWrap) {
  RUN_PROGRESS_CLOCK clock;
  clock.Seconds = 9;
  clock.Last_Tick = 0xFFFFFE00;  // the tick counter wraps after 49.7 days
  REMAINING_TIME t;
  // 10 s at 1000 B/s: 7,300,000 bytes left are 2 h 1 min 40 s.
  ASSERT_TRUE(StepRemainingTime(clock, 0x00000300, 10000, 7310000, &t));
  EXPECT_EQ(t.Text_Id, 20128);
  EXPECT_EQ(t.Hours, 2);
  EXPECT_EQ(t.Minutes, 1);
  EXPECT_EQ(t.Seconds, 40);
}

TEST(RunProgress, ResetClearsTheRunButNotTheIdleFlag) {
  ENGINE_RUN_STATE run;
  run.Idle_Flag = 0;
  run.Pause_Flag = run.Stop_Flag = 1;
  run.Run_Done_Bytes = run.Run_Total_Bytes = run.File_Done_Bytes = 7;
  run.Run_Copied_StringList = {L"a"};
  run.Run_Failed_StringList = {L"b"};
  ResetRunCounters(run);
  EXPECT_EQ(run.Idle_Flag, 0);
  EXPECT_EQ(run.Pause_Flag + run.Stop_Flag, 0);
  EXPECT_EQ(run.Run_Done_Bytes + run.Run_Total_Bytes + run.File_Done_Bytes, 0u);
  EXPECT_TRUE(run.Run_Copied_StringList.empty());
  EXPECT_TRUE(run.Run_Failed_StringList.empty());
}

}  // namespace
