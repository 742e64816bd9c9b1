// Schedule table: record parsing, next runs for every frequency, the due and
// held-back decisions and the run order.
#include "engine/Scheduletable.h"

#include <gtest/gtest.h>

#include "engine/Enginehost.h"
#include "engine/Planrecordfile.h"
#include "tests/support/Testdatetime.h"

namespace {

// The date is shown with milliseconds, so a failed comparison shows readable times, and the check
// is equal to the millisecond; 0 prints as "0" and an unconvertible value as "invalid".
std::string Show(double dt) {
  if (dt == 0) return "0";
  SYSTEMTIME st;
  if (!DateTimeToSystemTime(dt, &st)) return "invalid";
  char buf[64];
  snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u.%03u", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
           st.wSecond, st.wMilliseconds);
  return buf;
}

BACKUP_PLAN Plan(int frequencyFlag, const std::wstring& scheduleLine) {
  BACKUP_PLAN p;
  // -1 sets no frequency flag at all.
  if (frequencyFlag >= 0) PlanFlagAt(p, frequencyFlag) = 1;
  SplitScheduleLine(scheduleLine, p.ScheduleFields);
  return p;
}

}  // namespace

TEST(PlanRecord, FlagsLineSetsOnlyOnesAndRoundTrips) {
  BACKUP_PLAN p;
  // The line is positional, 17 characters, one per flag.
  ParsePlanFlagsLine(L"10001111111000001", &p);
  EXPECT_EQ(p.BasicFolder, 1);
  EXPECT_EQ(p.SpecifyFolder, 0);
  EXPECT_EQ(p.Cloud, 0);
  EXPECT_EQ(p.AllData, 0);
  EXPECT_EQ(p.UserData, 1);
  EXPECT_EQ(p.Desktop, 1);
  EXPECT_EQ(p.Realtime, 0);
  EXPECT_EQ(p.Snapshot, 1);
  EXPECT_EQ(FormatPlanFlagsLine(p), L"10001111111000001");

  // Anything but "1" is clear, and a short line leaves the rest clear.
  ParsePlanFlagsLine(L"2x1 1", &p);
  // Parsing clears every flag not set by the line: in "2x1 1" only positions 2 and 4 are '1'. An
  // empty line clears all 17.
  EXPECT_EQ(FormatPlanFlagsLine(p), L"00101000000000000");
  ParsePlanFlagsLine(L"", &p);
  EXPECT_EQ(FormatPlanFlagsLine(p), L"00000000000000000");
}

TEST(PlanRecord, ScheduleLineIsCutAtEachSemicolon) {
  struct Case {
    const wchar_t* line;
    const wchar_t* fields[7];
  } cases[] = {
      {L"0;0;0;1;0;0;1;", {L"0", L"0", L"0", L"1", L"0", L"0", L"1"}},
      {L"30;23;59;6;12;5;31;", {L"30", L"23", L"59", L"6", L"12", L"5", L"31"}},
      {L"1;2;3", {L"1", L"2", L"", L"", L"", L"", L""}},
      {L"", {L"", L"", L"", L"", L"", L"", L""}},
      {L";;;;;;;", {L"", L"", L"", L"", L"", L"", L""}},
      {L"a;b;c;d;e;f;g;h;", {L"a", L"b", L"c", L"d", L"e", L"f", L"g"}},
  };
  for (const Case& c : cases) {
    std::wstring f[7];
    SplitScheduleLine(c.line, f);
    for (int k = 0; k < 7; ++k)
      EXPECT_EQ(f[k], c.fields[k]) << "line " << testing::PrintToString(c.line) << " field " << k;
  }
  std::wstring f[7] = {L"0", L"0", L"0", L"1", L"0", L"0", L"1"};
  // Each field is written followed by ';', including the last.
  EXPECT_EQ(FormatScheduleLine(f), L"0;0;0;1;0;0;1;");
}

TEST(PlanRecord, OnlyCompleteRecordsAreFound) {
  // A record is five lines: flags, folder, schedule, id and the separator line. The index returned
  // is the record's first line.
  std::vector<std::wstring> lines = {L"00000000000000001", L"C:\\a", L"0;0;0;1;0;0;1;", L"{A}", L"- - - - -",
                                     L"00000000000000001", L"C:\\b", L"0;0;0;1;0;0;1;", L"{B}", L"- - - - -"};
  EXPECT_EQ(CountCompletePlanRecords(lines), 2u);
  EXPECT_EQ(FindPlanRecord(lines, L"{A}"), 0);
  EXPECT_EQ(FindPlanRecord(lines, L"{B}"), 5);
  EXPECT_EQ(FindPlanRecord(lines, L"{b}"), -1);    // exact, case-sensitive
  EXPECT_EQ(FindPlanRecord(lines, L"C:\\b"), -1);  // only the fourth line is an id

  // A truncated last record (its separator missing) is not read.
  lines.pop_back();
  EXPECT_EQ(CountCompletePlanRecords(lines), 1u);
  EXPECT_EQ(FindPlanRecord(lines, L"{B}"), -1);
  lines.resize(2);
  EXPECT_EQ(CountCompletePlanRecords(lines), 0u);
  EXPECT_EQ(FindPlanRecord(lines, L"{A}"), -1);
}

// In these cases the seconds and milliseconds of now carry into the next run, and a time equal to
// now moves to the next period. The hourly minute is field 0, the daily hour and minute are fields
// 1 and 2, the weekday (0 = Sunday) with hour and minute is fields 3 to 5, and the month day is
// field 6.
TEST(NextRun, EveryFrequencyAroundDayMonthAndYearEnds) {
  struct Case {
    const char* what;
    int flag;
    const wchar_t* schedule;
    double now;
    double expected;
  } cases[] = {
      {"hourly, later this hour", PLAN_FLAG_EVERYHOUR, L"30;0;0;1;0;0;1;", At(2024, 3, 15, 10, 15, 37, 250),
       At(2024, 3, 15, 10, 30, 37, 250)},
      {"hourly, exactly now gives next hour", PLAN_FLAG_EVERYHOUR, L"30;0;0;1;0;0;1;", At(2024, 3, 15, 10, 30, 37, 250),
       At(2024, 3, 15, 11, 30, 37, 250)},
      {"hourly, past midnight and year end", PLAN_FLAG_EVERYHOUR, L"5;0;0;1;0;0;1;", At(2024, 12, 31, 23, 50, 0),
       At(2025, 1, 1, 0, 5, 0)},
      {"hourly, minute 0 at the full hour", PLAN_FLAG_EVERYHOUR, L"0;0;0;1;0;0;1;", At(2024, 3, 15, 10, 0, 0),
       At(2024, 3, 15, 11, 0, 0)},
      {"daily, later today", PLAN_FLAG_EVERYDAY, L"0;6;30;1;0;0;1;", At(2024, 3, 15, 5, 0, 10),
       At(2024, 3, 15, 6, 30, 10)},
      {"daily, exactly now gives tomorrow (leap day)", PLAN_FLAG_EVERYDAY, L"0;23;59;1;0;0;1;",
       At(2024, 2, 28, 23, 59, 30, 500), At(2024, 2, 29, 23, 59, 30, 500)},
      {"daily midnight over the year end", PLAN_FLAG_EVERYDAY, L"0;0;0;1;0;0;1;", At(2023, 12, 31, 12, 0, 0),
       At(2024, 1, 1, 0, 0, 0)},
      {"daily midnight at midnight", PLAN_FLAG_EVERYDAY, L"0;0;0;1;0;0;1;", At(2024, 3, 15, 0, 0, 0),
       At(2024, 3, 16, 0, 0, 0)},
      {"daily over a month end", PLAN_FLAG_EVERYDAY, L"0;1;0;1;0;0;1;", At(2023, 4, 30, 2, 0, 0),
       At(2023, 5, 1, 1, 0, 0)},
      {"weekly Sunday from a Wednesday noon", PLAN_FLAG_EVERYWEEK, L"0;0;0;0;9;0;1;", At(2024, 3, 13, 12, 0, 0),
       At(2024, 3, 17, 9, 0, 0)},
      {"weekly today, later", PLAN_FLAG_EVERYWEEK, L"0;0;0;3;18;0;1;", At(2024, 3, 13, 12, 0, 5),
       At(2024, 3, 13, 18, 0, 5)},
      {"weekly today, earlier", PLAN_FLAG_EVERYWEEK, L"0;0;0;3;8;0;1;", At(2024, 3, 13, 12, 0, 0),
       At(2024, 3, 20, 8, 0, 0)},
      {"weekly day already past, over the year end", PLAN_FLAG_EVERYWEEK, L"0;0;0;4;10;15;1;",
       At(2024, 12, 28, 11, 0, 0), At(2025, 1, 2, 10, 15, 0)},
      {"weekly Saturday from a Sunday", PLAN_FLAG_EVERYWEEK, L"0;0;0;6;0;0;1;", At(2024, 3, 31, 23, 0, 0),
       At(2024, 4, 6, 0, 0, 0)},
      {"monthly 31 from 20 April lands on 1 May", PLAN_FLAG_EVERYMONTH, L"0;0;0;1;0;0;31;",
       At(2024, 4, 20, 10, 11, 12, 500), At(2024, 5, 1, 0, 0, 12, 500)},
      {"monthly 31 on 31 January, leap year", PLAN_FLAG_EVERYMONTH, L"0;0;0;1;0;0;31;", At(2024, 1, 31, 0, 5, 7),
       At(2024, 2, 29, 0, 0, 7)},
      {"monthly 31 on 31 January", PLAN_FLAG_EVERYMONTH, L"0;0;0;1;0;0;31;", At(2023, 1, 31, 14, 0, 0),
       At(2023, 2, 28, 0, 0, 0)},
      {"monthly 30 on 31 January", PLAN_FLAG_EVERYMONTH, L"0;0;0;1;0;0;30;", At(2024, 1, 31, 9, 0, 0),
       At(2024, 2, 29, 0, 0, 0)},
      {"monthly 29 from 10 February, common year", PLAN_FLAG_EVERYMONTH, L"0;0;0;1;0;0;29;", At(2023, 2, 10, 8, 0, 0),
       At(2023, 3, 1, 0, 0, 0)},
      {"monthly day past, next month", PLAN_FLAG_EVERYMONTH, L"0;0;0;1;0;0;15;", At(2024, 3, 20, 8, 0, 0),
       At(2024, 4, 15, 0, 0, 0)},
      {"monthly over the year end", PLAN_FLAG_EVERYMONTH, L"0;0;0;1;0;0;5;", At(2024, 12, 20, 8, 0, 0),
       At(2025, 1, 5, 0, 0, 0)},
      {"monthly 1 on the last moment of the year", PLAN_FLAG_EVERYMONTH, L"0;0;0;1;0;0;1;",
       At(2024, 12, 31, 23, 59, 59, 999), At(2025, 1, 1, 0, 0, 59, 999)},
      {"monthly on its day at 00:00:00.000", PLAN_FLAG_EVERYMONTH, L"0;0;0;1;0;0;15;", At(2024, 3, 15, 0, 0, 0),
       At(2024, 4, 15, 0, 0, 0)},
      {"monthly 31 on 31 March goes to 30 April", PLAN_FLAG_EVERYMONTH, L"0;0;0;1;0;0;31;", At(2024, 3, 31, 6, 0, 0),
       At(2024, 4, 30, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    BACKUP_PLAN p = Plan(c.flag, c.schedule);
    EXPECT_EQ(Show(ComputeNextRun(p, c.now)), Show(c.expected)) << c.what;
  }
}

TEST(NextRun, FirstSetFrequencyDecides) {
  // Hourly is checked before daily, and daily before monthly: monthly plus daily gives 03:00 from
  // field 1 and 2, and adding hourly gives minute 45 from field 0.
  BACKUP_PLAN p = Plan(PLAN_FLAG_EVERYMONTH, L"45;3;0;1;0;0;20;");
  p.EveryDay = 1;
  EXPECT_EQ(Show(ComputeNextRun(p, At(2024, 3, 15, 1, 0, 0))), Show(At(2024, 3, 15, 3, 0, 0)));
  p.EveryHour = 1;
  EXPECT_EQ(Show(ComputeNextRun(p, At(2024, 3, 15, 1, 0, 0))), Show(At(2024, 3, 15, 1, 45, 0)));
}

TEST(NextRun, NoScheduleOrBadValuesGiveZero) {
  const double now = At(2024, 3, 15, 10, 0, 0);
  struct Case {
    int flag;
    const wchar_t* schedule;
  } cases[] = {
      {-1, L"0;0;0;1;0;0;1;"},                     // no flag at all
      {PLAN_FLAG_SNAPSHOT, L"0;0;0;1;0;0;1;"},     // one-time
      {PLAN_FLAG_REALTIME, L"0;0;0;1;0;0;1;"},     // real-time
      {PLAN_FLAG_EVERYHOUR, L""},                  // empty schedule line
      {PLAN_FLAG_EVERYHOUR, L"x;0;0;1;0;0;1;"},    // not a number
      {PLAN_FLAG_EVERYHOUR, L"75;0;0;1;0;0;1;"},   // minute out of range
      {PLAN_FLAG_EVERYHOUR, L" 5;0;0;1;0;0;1;"},   // blank inside
      {PLAN_FLAG_EVERYDAY, L"0;24;0;1;0;0;1;"},    // hour out of range
      {PLAN_FLAG_EVERYDAY, L"0;5;-1;1;0;0;1;"},    // negative minute
      {PLAN_FLAG_EVERYWEEK, L"0;0;0;7;0;0;1;"},    // week day out of range
      {PLAN_FLAG_EVERYWEEK, L"0;0;0;1;0;60;1;"},   // minute out of range
      {PLAN_FLAG_EVERYMONTH, L"0;0;0;1;0;0;32;"},  // no such day
      {PLAN_FLAG_EVERYMONTH, L"0;0;0;1;0;0;"},     // day missing
  };
  for (const Case& c : cases) {
    BACKUP_PLAN p = Plan(c.flag, c.schedule);
    EXPECT_EQ(ComputeNextRun(p, now), 0.0) << "flag " << c.flag << " " << testing::PrintToString(c.schedule);
  }
}

// Due means from the next run up to, but not including, 120 s after it.
TEST(DueTest, WindowIsTwoMinutesAtOrAfterTheNextRun) {
  const double next = At(2024, 3, 15, 10, 30, 37, 250);
  struct Case {
    double now;
    bool due;
  } cases[] = {
      {At(2024, 3, 15, 10, 30, 37, 249), false},  // a millisecond early
      {next, true},
      {At(2024, 3, 15, 10, 31, 37, 250), true},
      {At(2024, 3, 15, 10, 32, 36, 250), true},  // 119 s late
      {At(2024, 3, 15, 10, 32, 37, 249), true},
      {At(2024, 3, 15, 10, 32, 37, 250), false},  // 120 s late: missed
      {At(2024, 3, 16, 10, 30, 37, 250), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsWithinDueWindow(next, c.now), c.due) << Show(c.now);
  // A next run of 0 is never due, even 60 s after day 0 itself.
  EXPECT_FALSE(IsWithinDueWindow(0, At(1899, 12, 30, 0, 1, 0)));  // no schedule is never due
}

// Only the 15-character stamp at the start counts. Recent means from 0 up to, but not including,
// 120 s before now; for example, 09:31:35 minus 09:30:05 is 90 s.
TEST(DueTest, RecentStartInTheLastLogLineHoldsBack) {
  const double now = At(2024, 3, 15, 9, 31, 35);
  struct Case {
    const wchar_t* line;
    bool recent;
  } cases[] = {
      {L"20240315_093005;2024/03/15 09:30:05;1;", true},   // 90 s ago
      {L"20240315_093005;2024/03/15 09:41:17;2;", true},   // an end entry: only the stamp counts
      {L"20240315_092936", true},                          // 119 s ago
      {L"20240315_092935;x;1;", false},                    // exactly 120 s ago
      {L"20240315_093136;2024/03/15 09:31:36;1;", false},  // in the future
      {L"20240314_093005;2024/03/14 09:30:05;1;", false},  // a day ago
      {L"- - - - -", false},
      {L"", false},
      {L"2024031", false},
      {L"20240230_093005;", false},  // no such date
      {L"20240315_253005;", false},  // no such hour
      {L"2024031x_093005;", false},
      {L"20240315?093005", true},  // the ninth character is not read
  };
  for (const Case& c : cases) EXPECT_EQ(IsRecentRunStartLine(c.line, now), c.recent) << testing::PrintToString(c.line);

  // Around midnight and the year end.
  EXPECT_TRUE(IsRecentRunStartLine(L"20241231_235930;", At(2025, 1, 1, 0, 0, 20)));
}

// Scheduled_Plans_List holds pointers into Backup_Plans_List in run order. One-time plans come
// first, then real-time plans, then the rest by ascending NextRun; ties keep load order.
TEST(RunOrder, OneTimeThenRealTimeThenEarliestNextRunWithTiesInLoadOrder) {
  SCHEDULE_TABLE t;
  auto add = [&](const wchar_t* id, int flag, double next) {
    auto p = std::make_unique<BACKUP_PLAN>();
    p->PlanId = id;
    if (flag >= 0) PlanFlagAt(*p, flag) = 1;
    p->NextRun = next;
    t.Backup_Plans_List.push_back(std::move(p));
  };
  add(L"daily-late", PLAN_FLAG_EVERYDAY, 45370.5);
  add(L"rt-1", PLAN_FLAG_REALTIME, 0);
  add(L"hour-early", PLAN_FLAG_EVERYHOUR, 45370.25);
  add(L"once-1", PLAN_FLAG_SNAPSHOT, 0);
  add(L"tie-a", PLAN_FLAG_EVERYWEEK, 45370.4);
  // A NextRun of 0 is the smallest value, so this plan leads the scheduled ones.
  add(L"bad-values", PLAN_FLAG_EVERYMONTH, 0);
  add(L"tie-b", PLAN_FLAG_EVERYMONTH, 45370.4);
  add(L"rt-2", PLAN_FLAG_REALTIME, 0);
  add(L"once-2", PLAN_FLAG_SNAPSHOT, 0);
  add(L"tie-c", PLAN_FLAG_EVERYDAY, 45370.4);
  SortScheduleTable(t);
  std::vector<std::wstring> order;
  for (BACKUP_PLAN* p : t.Scheduled_Plans_List) order.push_back(p->PlanId);
  const std::vector<std::wstring> expected = {L"once-1",     L"once-2", L"rt-1",  L"rt-2",  L"bad-values",
                                              L"hour-early", L"tie-a",  L"tie-b", L"tie-c", L"daily-late"};
  EXPECT_EQ(order, expected);
  ASSERT_EQ(t.Backup_Plans_List.size(), 10u);  // the load order stays as it was
  EXPECT_EQ(t.Backup_Plans_List[0]->PlanId, L"daily-late");

  // The free call empties the owning list, which the sorted pointer list points into.
  FreeBackupPlanList(t.Backup_Plans_List);
  EXPECT_TRUE(t.Backup_Plans_List.empty());
}

TEST(NextRun, MonthDayZeroMeansTheFirst) {
  // Day 0 is no day of any month: the nearest valid day, the 1st, is taken.
  const struct {
    double now;
    double expect;
  } cases[] = {
      {At(2024, 3, 15, 10, 0, 0), At(2024, 4, 1, 0, 0, 0)},
      {At(2024, 12, 31, 23, 0, 0), At(2025, 1, 1, 0, 0, 0)},
      {At(2024, 3, 1, 0, 0, 0), At(2024, 4, 1, 0, 0, 0)},
  };
  for (const auto& c : cases) {
    // Day 0 gives the same result as day 1, including over the year end.
    const BACKUP_PLAN zero = Plan(PLAN_FLAG_EVERYMONTH, L"0;0;0;1;0;0;0;");
    const BACKUP_PLAN first = Plan(PLAN_FLAG_EVERYMONTH, L"0;0;0;1;0;0;1;");
    EXPECT_EQ(Show(ComputeNextRun(zero, c.now)), Show(c.expect)) << Show(c.now);
    EXPECT_EQ(Show(ComputeNextRun(zero, c.now)), Show(ComputeNextRun(first, c.now))) << Show(c.now);
  }
}
