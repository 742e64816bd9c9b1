#include "engine/Scheduletable.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/Enginehost.h"
#include "engine/Planrecordfile.h"
#include "engine/Restorerunutil.h"
#include "foundation/Numtextutil.h"
#include "foundation/Textlinesutil.h"
#include "foundation/Winfolderutil.h"

namespace {

BYTE BACKUP_PLAN::*const kFlagMembers[PLAN_FLAG_COUNT] = {
    &BACKUP_PLAN::BasicFolder, &BACKUP_PLAN::SpecifyFolder, &BACKUP_PLAN::Cloud,     &BACKUP_PLAN::AllData,
    &BACKUP_PLAN::UserData,    &BACKUP_PLAN::Documents,     &BACKUP_PLAN::Music,     &BACKUP_PLAN::Pictures,
    &BACKUP_PLAN::Videos,      &BACKUP_PLAN::Downloads,     &BACKUP_PLAN::Desktop,   &BACKUP_PLAN::Realtime,
    &BACKUP_PLAN::EveryHour,   &BACKUP_PLAN::EveryDay,      &BACKUP_PLAN::EveryWeek, &BACKUP_PLAN::EveryMonth,
    &BACKUP_PLAN::Snapshot};

// Times are handled as whole milliseconds since 1899-12-30 00:00 so that
// "later than now" and "less than 2 minutes" are exact comparisons.
const long long kMsPerMinute = 60000;
const long long kMsPerHour = 3600000;
const long long kMsPerDay = 86400000;
const long long kDueWindowMs = 2 * kMsPerMinute;

// Now is at or after a moment by less than the due window.
bool IsWithinWindowAfter(long long fromMs, long long nowMs) {
  const long long since = nowMs - fromMs;
  return since >= 0 && since < kDueWindowMs;
}

bool DateTimeToMs(double dt, long long* ms) {
  if (!std::isfinite(dt) || dt < 0 || dt > 2958466.0) return false;
  *ms = std::llround(dt * static_cast<double>(kMsPerDay));
  return true;
}

double MsToDateTime(long long ms) { return static_cast<double>(ms) / static_cast<double>(kMsPerDay); }

bool MsToSystemTime(long long ms, SYSTEMTIME* st) { return DateTimeToSystemTime(MsToDateTime(ms), st); }

long long SystemTimeToMs(const SYSTEMTIME& st) {
  return std::llround(SystemTimeToDateTime(st) * static_cast<double>(kMsPerDay));
}

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// One month later, the day lowered to the target month's last day when that
// month is shorter; the time of day is kept.
bool AddOneMonth(long long ms, long long* out) {
  SYSTEMTIME st;
  if (!MsToSystemTime(ms, &st)) return false;
  int y = st.wYear, m = st.wMonth + 1;
  if (m > 12) {
    m = 1;
    ++y;
  }
  if (y > 9999) return false;
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(m);
  const int last = DaysInMonth(y, m);
  if (st.wDay > last) st.wDay = static_cast<WORD>(last);
  *out = SystemTimeToMs(st);
  return true;
}

// 0 (Sunday) to 6 of a date; 1899-12-30 was a Saturday.
int WeekDayOfMs(long long ms) {
  long long days = ms / kMsPerDay;
  if (ms % kMsPerDay < 0) --days;
  return static_cast<int>(((days + 6) % 7 + 7) % 7);
}

long long NextHourly(const SYSTEMTIME& now, long long nowMs, int minute) {
  SYSTEMTIME c = now;
  c.wMinute = static_cast<WORD>(minute);
  const long long cand = SystemTimeToMs(c);
  return cand > nowMs ? cand : cand + kMsPerHour;
}

long long NextDaily(const SYSTEMTIME& now, long long nowMs, int hour, int minute) {
  SYSTEMTIME c = now;
  c.wHour = static_cast<WORD>(hour);
  c.wMinute = static_cast<WORD>(minute);
  const long long cand = SystemTimeToMs(c);
  return cand > nowMs ? cand : cand + kMsPerDay;
}

long long NextWeekly(const SYSTEMTIME& now, long long nowMs, int weekDay, int hour, int minute) {
  SYSTEMTIME c = now;
  c.wHour = static_cast<WORD>(hour);
  c.wMinute = static_cast<WORD>(minute);
  const long long cand = SystemTimeToMs(c);
  const int today = WeekDayOfMs(nowMs);
  if (today < weekDay) return cand + (weekDay - today) * kMsPerDay;
  if (today == weekDay) return cand > nowMs ? cand : cand + 7 * kMsPerDay;
  return cand + (weekDay + 7 - today) * kMsPerDay;
}

bool NextMonthly(const SYSTEMTIME& now, long long nowMs, int monthDay, long long* next) {
  SYSTEMTIME c = now;
  c.wHour = 0;
  c.wMinute = 0;
  const long long cand = SystemTimeToMs(c);
  const int today = now.wDay;
  if (today < monthDay) {
    *next = cand + (monthDay - today) * kMsPerDay;
    return true;
  }
  if (today == monthDay && cand > nowMs) {
    *next = cand;
    return true;
  }
  return AddOneMonth(cand - (today - monthDay) * kMsPerDay, next);
}

}  // namespace

BYTE& PlanFlagAt(BACKUP_PLAN& plan, int index) { return plan.*kFlagMembers[index]; }
BYTE PlanFlagAt(const BACKUP_PLAN& plan, int index) { return plan.*kFlagMembers[index]; }

// ---- Times ----

double ComputeNextRun(const BACKUP_PLAN& plan, double now) {
  long long nowMs;
  SYSTEMTIME st;
  if (!DateTimeToMs(now, &nowMs) || !MsToSystemTime(nowMs, &st)) return 0;
  const std::wstring* f = plan.ScheduleFields;
  int a, b, c;
  long long next;
  if (plan.EveryHour) {
    if (!ParseIntW(f[SCHEDULE_HOUR_MINUTE], 0, 59, &a)) return 0;
    next = NextHourly(st, nowMs, a);
  } else if (plan.EveryDay) {
    if (!ParseIntW(f[SCHEDULE_DAY_HOUR], 0, 23, &a) || !ParseIntW(f[SCHEDULE_DAY_MINUTE], 0, 59, &b)) return 0;
    next = NextDaily(st, nowMs, a, b);
  } else if (plan.EveryWeek) {
    if (!ParseIntW(f[SCHEDULE_WEEK_DAY], 0, 6, &a) || !ParseIntW(f[SCHEDULE_WEEK_HOUR], 0, 23, &b) ||
        !ParseIntW(f[SCHEDULE_WEEK_MINUTE], 0, 59, &c))
      return 0;
    next = NextWeekly(st, nowMs, a, b, c);
  } else if (plan.EveryMonth) {
    if (!ParseIntW(f[SCHEDULE_MONTH_DAY], 0, 31, &a)) return 0;
    // Day 0 is no day of any month: the nearest valid one, the 1st, is meant.
    if (!NextMonthly(st, nowMs, a == 0 ? 1 : a, &next)) return 0;
  } else {
    return 0;
  }
  return MsToDateTime(next);
}

bool IsWithinDueWindow(double nextRun, double now) {
  long long nextMs, nowMs;
  if (nextRun <= 0 || !DateTimeToMs(nextRun, &nextMs) || !DateTimeToMs(now, &nowMs)) return false;
  return IsWithinWindowAfter(nextMs, nowMs);
}

namespace {

// The run start stamp ("yyyymmdd_hhnnss": characters 1-4, 5-6, 7-8, 10-11,
// 12-13, 14-15) at the head of a history log line.
bool ParseRunStartStamp(const std::wstring& line, long long* stampMs) {
  static const struct {
    size_t pos, len;
    int lo, hi;
  } kParts[6] = {{0, 4, 1, 9999}, {4, 2, 1, 12}, {6, 2, 1, 31}, {9, 2, 0, 23}, {11, 2, 0, 59}, {13, 2, 0, 59}};
  int v[6];
  for (int i = 0; i < 6; ++i) {
    if (line.size() < kParts[i].pos + kParts[i].len) return false;
    if (!ParseIntW(line.substr(kParts[i].pos, kParts[i].len), kParts[i].lo, kParts[i].hi, &v[i])) return false;
  }
  if (v[2] > DaysInMonth(v[0], v[1])) return false;
  SYSTEMTIME stamp = {};
  stamp.wYear = static_cast<WORD>(v[0]);
  stamp.wMonth = static_cast<WORD>(v[1]);
  stamp.wDay = static_cast<WORD>(v[2]);
  stamp.wHour = static_cast<WORD>(v[3]);
  stamp.wMinute = static_cast<WORD>(v[4]);
  stamp.wSecond = static_cast<WORD>(v[5]);
  *stampMs = SystemTimeToMs(stamp);
  return true;
}

// The last start stamp of the entry's history log; false without one.
// Read only: nothing is created on the drive for this look.
bool LastRunStartOf(const BACKUP_PLAN& plan, long long* stampMs) {
  const std::wstring path = GetPlanTimeLogPath(plan.DeviceRoot, plan.PlanId, false);
  if (path.empty() || !PathExists(path)) return false;
  std::vector<std::wstring> lines;
  if (LoadPlanTextLines(path, lines) != 0 || lines.empty()) return false;
  return ParseRunStartStamp(lines.back(), stampMs);
}

}  // namespace

bool IsRecentRunStartLine(const std::wstring& lastLine, double now) {
  long long stampMs, nowMs;
  return ParseRunStartStamp(lastLine, &stampMs) && DateTimeToMs(now, &nowMs) && IsWithinWindowAfter(stampMs, nowMs);
}

bool HasPlanRunSince(const BACKUP_PLAN& plan, double dueTime, double now) {
  long long stampMs, dueMs, nowMs;
  if (!LastRunStartOf(plan, &stampMs) || !DateTimeToMs(dueTime, &dueMs) || !DateTimeToMs(now, &nowMs)) return false;
  return stampMs >= dueMs - kDueWindowMs && stampMs <= nowMs;
}

bool IsPlanDue(const BACKUP_PLAN& plan, double now) {
  return IsWithinDueWindow(plan.NextRun, now) && !HasPlanRunSince(plan, plan.NextRun, now);
}

// ---- Building the table ----

namespace {

// The records of a plan or queue file; none when it is missing or unreadable
// (nothing is reported: such a file simply adds no entries).
std::vector<PLAN_RECORD> LoadRecords(const std::wstring& path) {
  std::vector<PLAN_RECORD> records;
  ReadPlanRecords(path, &records);
  return records;
}

// A cloud plan enters the table only while its account is signed in.
bool IsCloudAccountSignedIn(const std::wstring& sourcePath, const SCHEDULE_INPUTS& in) {
  const size_t slash = sourcePath.find(L'/');
  const std::wstring service = sourcePath.substr(0, slash);
  std::wstring email;
  if (slash != std::wstring::npos) {
    const std::wstring rest = sourcePath.substr(slash + 1);
    email = rest.substr(0, rest.find(L'/'));
  }
  for (const SCHEDULE_CLOUD_ACCOUNT& a : in.CloudAccounts)
    if (a.Service == service && a.Email == email) return a.HasAccountId;
  return false;
}

}  // namespace

void FreeBackupPlanList(BACKUP_PLAN_LIST& list) {
  while (!list.empty()) list.pop_back();
}

void SortScheduleTable(SCHEDULE_TABLE& table) {
  SCHEDULED_PLAN_LIST& out = table.Scheduled_Plans_List;
  out.clear();
  SCHEDULED_PLAN_LIST work;
  for (const auto& p : table.Backup_Plans_List) work.push_back(p.get());
  auto moveWhere = [&](auto pred) {
    SCHEDULED_PLAN_LIST rest;
    for (BACKUP_PLAN* p : work) (pred(*p) ? out : rest).push_back(p);
    work.swap(rest);
  };
  moveWhere([](const BACKUP_PLAN& p) { return p.Snapshot != 0; });
  moveWhere([](const BACKUP_PLAN& p) { return p.Realtime != 0; });
  // Earliest next run first; only a strictly earlier one overtakes, so equal
  // times keep their load order.
  while (!work.empty()) {
    size_t best = 0;
    for (size_t i = 1; i < work.size(); ++i)
      if (work[i]->NextRun < work[best]->NextRun) best = i;
    out.push_back(work[best]);
    work.erase(work.begin() + static_cast<std::ptrdiff_t>(best));
  }
}

// ---- The scheduler's step ----

namespace {

// One plan: the same record of the same drive.
bool SamePlan(const BACKUP_PLAN& a, const BACKUP_PLAN& b) {
  return a.Source == b.Source && a.DeviceKind == b.DeviceKind && a.DeviceRoot == b.DeviceRoot && a.PlanId == b.PlanId;
}

bool SameSchedule(const BACKUP_PLAN& a, const BACKUP_PLAN& b) {
  if (!SamePlan(a, b)) return false;
  if (a.EveryHour != b.EveryHour || a.EveryDay != b.EveryDay || a.EveryWeek != b.EveryWeek ||
      a.EveryMonth != b.EveryMonth)
    return false;
  for (int k = 0; k < SCHEDULE_FIELD_COUNT; ++k)
    if (a.ScheduleFields[k] != b.ScheduleFields[k]) return false;
  return true;
}

// A periodic drive plan: the only kind whose next run is a due time.
bool IsPeriodicDrivePlan(const BACKUP_PLAN& p) {
  return p.Source == PLAN_SOURCE_PLAN_FILE && p.DeviceKind == PLAN_DEVICE_DRIVE && !p.Snapshot && !p.Realtime &&
         p.NextRun > 0;
}

// The due window of the entry's next run is over (or the times are no times).
bool HasDueWindowPassed(const BACKUP_PLAN& p, long long nowMs) {
  long long nextMs;
  return !DateTimeToMs(p.NextRun, &nextMs) || nowMs - nextMs >= kDueWindowMs;
}

bool IsDueTimeStarted(const SCHEDULE_TABLE& table, const BACKUP_PLAN& p) {
  for (const BACKUP_PLAN& started : table.Started_Due_Times)
    if (started.NextRun == p.NextRun && SameSchedule(started, p)) return true;
  return false;
}

void ForgetPassedStarts(SCHEDULE_TABLE& table, double now) {
  long long nowMs;
  if (!DateTimeToMs(now, &nowMs)) return;
  std::vector<BACKUP_PLAN>& started = table.Started_Due_Times;
  started.erase(std::remove_if(started.begin(), started.end(),
                               [&](const BACKUP_PLAN& p) { return HasDueWindowPassed(p, nowMs); }),
                started.end());
}

// The due times of the old table whose due window has not passed yet: a
// rebuild at or just before that minute (every real-time pass ends with one)
// would otherwise compute the next period, and the plan would be skipped. A
// due time the step has started a run for is served and never kept: the
// run's own rebuild gives the plan its next period.
std::vector<BACKUP_PLAN> DueTimesToKeep(const SCHEDULE_TABLE& table, double now) {
  std::vector<BACKUP_PLAN> kept;
  long long nowMs;
  if (!DateTimeToMs(now, &nowMs)) return kept;
  for (const auto& p : table.Backup_Plans_List) {
    if (!p || p->NextRun <= 0 || HasDueWindowPassed(*p, nowMs) || IsDueTimeStarted(table, *p)) continue;
    kept.push_back(*p);
  }
  return kept;
}

}  // namespace

const BACKUP_PLAN* FindWaitingDueTime(const SCHEDULE_TABLE& table, const BACKUP_PLAN& entry) {
  for (const BACKUP_PLAN& waiting : table.Waiting_Due_Times)
    if (SamePlan(waiting, entry)) return &waiting;
  return nullptr;
}

void NoteReachedDueTimes(SCHEDULE_TABLE& table, double now) {
  for (const auto& p : table.Backup_Plans_List) {
    if (!p || !IsPeriodicDrivePlan(*p) || p->Running || !IsWithinDueWindow(p->NextRun, now)) continue;
    if (IsDueTimeStarted(table, *p) || FindWaitingDueTime(table, *p)) continue;
    // Started by hand from 2 minutes before its time on: served.
    if (HasPlanRunSince(*p, p->NextRun, now)) continue;
    table.Waiting_Due_Times.push_back(*p);
  }
}

bool AdvancePassedDueTimes(SCHEDULE_TABLE& table, double now) {
  long long nowMs;
  if (!DateTimeToMs(now, &nowMs)) return false;
  // Schedule items address the entry of a running plan by its place.
  for (const auto& p : table.Backup_Plans_List)
    if (p && p->Running) return false;
  bool moved = false;
  for (const auto& p : table.Backup_Plans_List) {
    if (!p || !IsPeriodicDrivePlan(*p) || !HasDueWindowPassed(*p, nowMs) || FindWaitingDueTime(table, *p)) continue;
    const double next = ComputeNextRun(*p, now);
    if (next <= 0 || next == p->NextRun) continue;
    p->NextRun = next;
    moved = true;
  }
  if (moved) SortScheduleTable(table);
  return moved;
}

namespace {

// A waiting plan started by hand since its due time has been served.
void DropServedWaits(SCHEDULE_TABLE& table, double now) {
  std::vector<BACKUP_PLAN>& waiting = table.Waiting_Due_Times;
  waiting.erase(std::remove_if(waiting.begin(), waiting.end(),
                               [&](const BACKUP_PLAN& w) { return HasPlanRunSince(w, w.NextRun, now); }),
                waiting.end());
}

void ForgetWaitingDueTime(SCHEDULE_TABLE& table, const BACKUP_PLAN& entry) {
  std::vector<BACKUP_PLAN>& waiting = table.Waiting_Due_Times;
  waiting.erase(
      std::remove_if(waiting.begin(), waiting.end(), [&](const BACKUP_PLAN& w) { return SamePlan(w, entry); }),
      waiting.end());
}

// Starts the waiting plans one after the other while the gate is free, each
// time the first one of the table in run order: the earliest due time, and
// plans of one due time in table order. Every run may rebuild the table and
// move the clock on, so the table is searched anew after each; a plan
// started once for a due time is not started again for it, so the loop ends.
void StartWaitingPlans(SCHEDULE_TABLE& table, clEngineHost& host, clScheduleRunner& runner) {
  for (;;) {
    if (!host.RunGate().IsFree() || !host.State().Schedule_Enabled) return;
    NoteReachedDueTimes(table, host.NowDateTime());
    const SCHEDULED_PLAN_LIST& list = table.Scheduled_Plans_List;
    size_t i = 0;
    while (i < list.size() && !(list[i] && IsPeriodicDrivePlan(*list[i]) && !IsDueTimeStarted(table, *list[i]) &&
                                FindWaitingDueTime(table, *list[i])))
      ++i;
    if (i == list.size()) return;
    BACKUP_PLAN* entry = list[i];
    ForgetWaitingDueTime(table, *entry);
    table.Started_Due_Times.push_back(*entry);
    runner.RunBackupPlan(static_cast<int>(i), entry);
  }
}

}  // namespace

void RunDuePlans(SCHEDULE_TABLE& table, clEngineHost& host, clScheduleRunner& runner) {
  const ENGINE_RUN_STATE& state = host.State();
  const double now = host.NowDateTime();
  // Every tick notes what it finds due, also while a run or a box holds the
  // gate: the plan then starts once the gate is free, however long that takes.
  if (state.Schedule_Enabled)
    NoteReachedDueTimes(table, now);
  else
    table.Waiting_Due_Times.clear();
  if (!host.RunGate().IsFree()) return;
  ForgetPassedStarts(table, now);
  DropServedWaits(table, now);
  // A due time left behind (missed, or served with no rebuild since) would
  // otherwise hold its plan until something else rebuilt the table.
  if (AdvancePassedDueTimes(table, now)) runner.DueTimesMoved();
  if (!state.Schedule_Enabled || table.Scheduled_Plans_List.empty()) return;
  // One-time, phone and restore entries come first in run order. A run
  // rebuilds the table: the length is read again before every index and the
  // walk goes on with the next index of the rebuilt table.
  for (size_t i = 0; i < table.Scheduled_Plans_List.size(); ++i) {
    // The program or the session began to end during the run before.
    if (host.RunGate().IsEnding()) return;
    BACKUP_PLAN* entry = table.Scheduled_Plans_List[i];
    const int index = static_cast<int>(i);
    if (entry->Source == PLAN_SOURCE_PLAN_FILE && entry->DeviceKind == PLAN_DEVICE_DRIVE) {
      if (!entry->Snapshot) continue;  // periodic plans start below
      // A record that cannot run must not hold up the plans behind it.
      if (runner.SkipOneTimeEntry(*entry)) continue;
      runner.RunBackupPlan(index, entry);
      return;
    } else if (entry->Source == PLAN_SOURCE_PLAN_FILE && entry->DeviceKind == PLAN_DEVICE_PHONE) {
      runner.StartPhonePlanRun(index, entry);
    } else if (entry->Source == PLAN_SOURCE_RESTORE) {
      if (!runner.SkipOneTimeEntry(*entry)) runner.RunRestoreRequest(index, entry);
    }
  }
  StartWaitingPlans(table, host, runner);
}

bool IsLocalPlanSource(const BACKUP_PLAN& plan) {
  if (plan.BasicFolder || plan.Cloud) return true;  // the source line is not a path then
  const std::wstring& path = plan.SourcePath;
  return path.size() >= 3 && path[2] == L'\\' && IsDrivePathTarget(path);
}

void LoadDrivePlans(SCHEDULE_TABLE& table, const SCHEDULE_DEVICE& device, const SCHEDULE_INPUTS& in) {
  const size_t letters = std::min<size_t>(device.Letters.size(), 20);
  for (size_t n = 0; n < letters; ++n) {
    const UINT type = device.Letters[n].second;
    if (type != DRIVE_FIXED && type != DRIVE_REMOVABLE) continue;
    const std::wstring root = std::wstring(1, device.Letters[n].first) + L":\\";
    // Reading the schedule creates no folders on the drive.
    for (const PLAN_RECORD& record : LoadRecords(GetPlanFilePath(root, false))) {
      auto p = std::make_unique<BACKUP_PLAN>();
      p->Source = PLAN_SOURCE_PLAN_FILE;
      p->DeviceKind = device.Kind;
      p->DeviceRoot = root;
      ParsePlanFlagsLine(record.FlagsLine, p.get());
      p->SourcePath = record.SourceLine;
      SplitScheduleLine(record.ScheduleLine, p->ScheduleFields);
      p->PlanId = record.PlanId;
      // The id names the plan's log and report files: a record whose id is no
      // safe file name is left out rather than let it point elsewhere.
      if (!IsSafeNameComponent(p->PlanId)) continue;
      if (!IsLocalPlanSource(*p)) continue;
      if (p->Cloud && !IsCloudAccountSignedIn(p->SourcePath, in)) continue;
      p->NextRun = ComputeNextRun(*p, in.Now);
      table.Backup_Plans_List.push_back(std::move(p));
    }
  }
}

void LoadPhonePlans(SCHEDULE_TABLE& table, const SCHEDULE_DEVICE& device, const SCHEDULE_INPUTS& in) {
  for (const PLAN_RECORD& record : LoadRecords(GetMobilePlanQueuePath(false))) {
    auto p = std::make_unique<BACKUP_PLAN>();
    p->Source = PLAN_SOURCE_PLAN_FILE;
    p->DeviceKind = device.Kind;
    p->DeviceRoot = in.PhoneBackupTarget;
    p->Snapshot = 1;
    p->SourcePath = record.SourceLine;
    long long address = 0;
    p->PhoneAddress = ParseDecimalW(record.ScheduleLine, LLONG_MIN, LLONG_MAX, &address)
                          ? static_cast<DWORD>(address & 0xFFFFFFFF)
                          : 0;
    p->PlanId = record.PlanId;
    // The phone id names the phone's time log.
    if (!IsSafeNameComponent(p->PlanId)) continue;
    table.Backup_Plans_List.push_back(std::move(p));
  }
}

void LoadRestoreRequests(SCHEDULE_TABLE& table, const SCHEDULE_INPUTS& in) {
  std::vector<PLAN_RECORD> records;
  ReadRestoreQueueRecords(GetRestoreQueuePath(false), &records);  // a missing queue adds nothing
  for (const PLAN_RECORD& record : records) {
    auto p = std::make_unique<BACKUP_PLAN>();
    p->Source = PLAN_SOURCE_RESTORE;
    p->DeviceKind = PLAN_DEVICE_DRIVE;
    p->DeviceRoot = in.RestoreRootText;
    p->Snapshot = 1;
    p->SourcePath = record.SourceLine;
    p->PlanId = record.PlanId;
    table.Backup_Plans_List.push_back(std::move(p));
  }
}

namespace {

void KeepDueTimes(SCHEDULE_TABLE& table, const std::vector<BACKUP_PLAN>& kept) {
  for (auto& p : table.Backup_Plans_List) {
    for (const BACKUP_PLAN& old : kept) {
      if (!SameSchedule(*p, old) || old.NextRun >= p->NextRun) continue;
      p->NextRun = old.NextRun;
      break;
    }
  }
}

// A plan started (by hand) from 2 minutes before its due time on has served
// it: it shows its next period at once, from the rebuild at its run's end on.
// Only a due time that close to now can have been served so, so no other
// plan's history log is read.
void SkipServedDueTimes(SCHEDULE_TABLE& table, double now) {
  long long nowMs, nextMs;
  if (!DateTimeToMs(now, &nowMs)) return;
  for (auto& p : table.Backup_Plans_List) {
    if (!IsPeriodicDrivePlan(*p) || FindWaitingDueTime(table, *p) || !DateTimeToMs(p->NextRun, &nextMs)) continue;
    if (nowMs < nextMs - kDueWindowMs || !HasPlanRunSince(*p, p->NextRun, now)) continue;
    const double next = ComputeNextRun(*p, p->NextRun);
    if (next > 0) p->NextRun = next;
  }
}

// A waiting plan keeps its due time, edited or not, as long as it is still a
// periodic plan of the table; it then runs as it stands.
void KeepWaitingDueTimes(SCHEDULE_TABLE& table) {
  std::vector<BACKUP_PLAN> still;
  for (const BACKUP_PLAN& waiting : table.Waiting_Due_Times) {
    bool found = false;
    for (auto& p : table.Backup_Plans_List) {
      if (!IsPeriodicDrivePlan(*p) || !SamePlan(*p, waiting)) continue;
      if (waiting.NextRun < p->NextRun) p->NextRun = waiting.NextRun;
      found = true;
    }
    if (found) still.push_back(waiting);
  }
  table.Waiting_Due_Times.swap(still);
}

}  // namespace

void RebuildScheduleTable(SCHEDULE_TABLE& table, const SCHEDULE_INPUTS& in) {
  const std::vector<BACKUP_PLAN> kept = DueTimesToKeep(table, in.Now);
  table.Scheduled_Plans_List.clear();
  FreeBackupPlanList(table.Backup_Plans_List);
  for (const SCHEDULE_DEVICE& device : in.Devices) {
    if (device.Kind == PLAN_DEVICE_DRIVE)
      LoadDrivePlans(table, device, in);
    else if (device.Kind == PLAN_DEVICE_PHONE)
      LoadPhonePlans(table, device, in);
  }
  LoadRestoreRequests(table, in);
  KeepDueTimes(table, kept);
  KeepWaitingDueTimes(table);
  SkipServedDueTimes(table, in.Now);
  SortScheduleTable(table);
}
