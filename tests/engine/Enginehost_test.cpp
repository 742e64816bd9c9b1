/*
 * Tests the engine host's date helpers and the headless test host. The date helpers turn a
 * SYSTEMTIME into a day count, with zero at 1899-12-30 midnight and the fraction as the part of
 * the day, and back, keeping milliseconds and setting the weekday. The host tests cover the local
 * clock and clHeadlessEngineHost's pump and progress hooks, its clamping of done bytes, its fixed
 * time and its text lookup.
 */
#include "engine/Enginehost.h"

#include <gtest/gtest.h>

namespace {

// Zero-initialising first leaves wDayOfWeek at 0, so no case ever hands a weekday in.
SYSTEMTIME Make(WORD y, WORD mo, WORD d, WORD h, WORD mi, WORD s, WORD ms) {
  SYSTEMTIME st = {};
  st.wYear = y;
  st.wMonth = mo;
  st.wDay = d;
  st.wHour = h;
  st.wMinute = mi;
  st.wSecond = s;
  st.wMilliseconds = ms;
  return st;
}

}  // namespace

// Each value is the days since 1899-12-30 plus the fraction of the day: 2000-01-01 at noon is
// 36526 days on, plus 12/24 = 0.5, giving 36526.5. The round trip compares fields down to the
// second only.
TEST(Enginehost, DateTimeKnownValues) {
  struct Case {
    SYSTEMTIME st;
    double dt;
  } cases[] = {
      {Make(1899, 12, 30, 0, 0, 0, 0), 0.0},
      {Make(1900, 1, 1, 0, 0, 0, 0), 2.0},
      {Make(1900, 3, 1, 0, 0, 0, 0), 61.0},  // 1900 is no leap year
      {Make(2000, 1, 1, 12, 0, 0, 0), 36526.5},
      {Make(2024, 2, 29, 6, 0, 0, 0), 45351.25},
      {Make(2024, 3, 15, 9, 30, 5, 0), 45366.0 + (9 * 3600 + 30 * 60 + 5) / 86400.0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(SystemTimeToDateTime(c.st), c.dt) << c.st.wYear << "-" << c.st.wMonth;
    SYSTEMTIME back;
    ASSERT_TRUE(DateTimeToSystemTime(c.dt, &back));
    EXPECT_EQ(back.wYear, c.st.wYear);
    EXPECT_EQ(back.wMonth, c.st.wMonth);
    EXPECT_EQ(back.wDay, c.st.wDay);
    EXPECT_EQ(back.wHour, c.st.wHour);
    EXPECT_EQ(back.wMinute, c.st.wMinute);
    EXPECT_EQ(back.wSecond, c.st.wSecond);
  }
}

TEST(Enginehost, DateTimeKeepsMillisecondsAndWeekday) {
  const SYSTEMTIME st = Make(2026, 12, 13, 23, 59, 59, 999);
  SYSTEMTIME back;
  ASSERT_TRUE(DateTimeToSystemTime(SystemTimeToDateTime(st), &back));
  EXPECT_EQ(back.wDay, 13);
  EXPECT_EQ(back.wHour, 23);
  EXPECT_EQ(back.wMilliseconds, 999);
  EXPECT_EQ(back.wDayOfWeek, 0);  // a Sunday
  // A day count before zero is expected to be refused.
  EXPECT_FALSE(DateTimeToSystemTime(-1.0, &back));
}

TEST(Enginehost, LocalNowMatchesSystemClock) {
  SYSTEMTIME st;
  GetLocalTime(&st);
  const double now = LocalNowDateTime();
  // The tolerance is five seconds written as a fraction of a day, which covers the clock moving
  // between the two reads.
  EXPECT_NEAR(now, SystemTimeToDateTime(st), 5.0 / 86400.0);
}

TEST(Enginehost, HeadlessHostHooksAndClampsProgress) {
  clHeadlessEngineHost host;
  int pumps = 0;
  host.OnPump = [&] { ++pumps; };
  // The hook sets Stop_Flag through State(), and the check further on reads it from Run, so both
  // reach the same run state.
  host.OnProgress = [&] { host.State().Stop_Flag = 1; };
  host.PumpMessages();
  host.PumpMessages();
  EXPECT_EQ(pumps, 2);
  host.Run.Run_Total_Bytes = 10;
  host.Run.Run_Done_Bytes = 15;
  host.UpdateRunProgress();
  // Done bytes above the total are clamped to the total, so 15 done of 10 becomes 10.
  EXPECT_EQ(host.Run.Run_Done_Bytes, 10u);
  EXPECT_EQ(host.Run.Stop_Flag, 1);
  host.Fixed_Now = 45366.5;
  EXPECT_DOUBLE_EQ(host.NowDateTime(), 45366.5);
  host.Lang_Texts[20201] = L"short";
  EXPECT_EQ(host.LangText(20201), L"short");
  // An id with no text comes back as the id in brackets.
  EXPECT_EQ(host.LangText(1), L"[1]");
  EXPECT_FALSE(host.WindowsFolder().empty());
}
