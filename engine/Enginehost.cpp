/*
 * Converts calendar times to and from a day count since 1899-12-30, where the fraction is the time
 * of day. It also reads the local clock, which a test can replace. A run uses the tick counter to
 * limit how often it reports, and holds while paused, pumping messages until the pause or stop
 * switch changes. The headless host answers from fixed values or the system, and counts or keeps
 * what the run reports so tests can read it.
 */
#include "engine/Enginehost.h"

#include <cmath>

#include "foundation/Winfolderutil.h"

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (exact for any year).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // Shifts January and February to the end of the previous year, so a leap day comes last;
  // 1970-01-01 traces to era 4, yoe 369, doy 306, doe 135080 and then 0.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int* y, unsigned* m, unsigned* d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int>(yoe + era * 400 + (*m <= 2));
}

// 1899-12-30 counted from 1970-01-01.
const long long kDateTimeEpoch = -25569;
const double kMsPerDay = 86400000.0;

}  // namespace

double SystemTimeToDateTime(const SYSTEMTIME& st) {
  // 1899-12-30 itself gives 0 days.
  const long long days = DaysFromCivil(st.wYear, st.wMonth, st.wDay) - kDateTimeEpoch;
  const double ms = ((st.wHour * 60.0 + st.wMinute) * 60.0 + st.wSecond) * 1000.0 + st.wMilliseconds;
  return static_cast<double>(days) + ms / kMsPerDay;
}

bool DateTimeToSystemTime(double dt, SYSTEMTIME* st) {
  if (!st || !std::isfinite(dt) || dt < 0 || dt > 2958466.0) return false;  // up to 9999-12-31
  // Round to whole milliseconds first so that 0.9999999 of a day never shows as 24:00.
  const long long totalMs = std::llround(dt * kMsPerDay);
  const long long days = totalMs / 86400000LL;
  long long msOfDay = totalMs % 86400000LL;
  int y;
  unsigned m, d;
  CivilFromDays(days + kDateTimeEpoch, &y, &m, &d);
  // A day count that lands in year 10000 after rounding is rejected here.
  if (y > 9999) return false;
  st->wYear = static_cast<WORD>(y);
  st->wMonth = static_cast<WORD>(m);
  st->wDay = static_cast<WORD>(d);
  // 1899-12-30 was a Saturday.
  st->wDayOfWeek = static_cast<WORD>((days + 6) % 7);
  st->wHour = static_cast<WORD>(msOfDay / 3600000);
  msOfDay %= 3600000;
  st->wMinute = static_cast<WORD>(msOfDay / 60000);
  msOfDay %= 60000;
  st->wSecond = static_cast<WORD>(msOfDay / 1000);
  st->wMilliseconds = static_cast<WORD>(msOfDay % 1000);
  return true;
}

namespace {

std::function<double()>& LocalClockForTests() {
  static std::function<double()> clock;
  return clock;
}

}  // namespace

void SetLocalClockForTests(std::function<double()> clock) { LocalClockForTests() = std::move(clock); }

double LocalNowDateTime() {
  // A test clock, when set, answers instead of GetLocalTime.
  if (LocalClockForTests()) return LocalClockForTests()();
  SYSTEMTIME st;
  GetLocalTime(&st);
  return SystemTimeToDateTime(st);
}

bool IsRunReportDue(clEngineHost& host) {
  ENGINE_RUN_STATE& run = host.State();
  const DWORD now = host.TickCount();
  // The unsigned subtraction stays correct across the tick counter's wraparound.
  if (run.Last_Report_Tick != 0 && now - run.Last_Report_Tick < run.Report_Interval_Ms) return false;
  // 0 means nothing reported yet, so a real tick of 0 is stored as 1.
  run.Last_Report_Tick = now == 0 ? 1 : now;
  return true;
}

bool WaitWhileRunPaused(clEngineHost& host) {
  ENGINE_RUN_STATE& run = host.State();
  if (!run.Pause_Flag || run.Stop_Flag) return false;
  ++run.Pause_Waits;
  while (run.Pause_Flag && !run.Stop_Flag) {
    host.PumpMessages();
    // No sleep once the pump has cleared the pause, so the loop ends at once.
    if (run.Pause_Flag) Sleep(10);
  }
  return true;
}

// An interval of 0 makes every call to IsRunReportDue report.
clHeadlessEngineHost::clHeadlessEngineHost() : Windows_Folder(GetWindowsFolder()) { Run.Report_Interval_Ms = 0; }

void clHeadlessEngineHost::PumpMessages() {
  ++Pump_Count;
  if (OnPump) OnPump();
}

void clHeadlessEngineHost::ShowBusyCursor(bool on) {
  if (on) {
    ++Busy_Depth;
    ++Busy_Count;
  } else if (Busy_Depth > 0) {
    --Busy_Depth;
  }
}

void clHeadlessEngineHost::UpdateRunProgress() {
  ++Progress_Count;
  // Done bytes are capped at the total before the sink reads them.
  if (Run.Run_Done_Bytes > Run.Run_Total_Bytes) Run.Run_Done_Bytes = Run.Run_Total_Bytes;
  if (OnProgress) OnProgress();
}

void clHeadlessEngineHost::ShowRunFile(const std::wstring& path) { Last_Run_File = path; }

double clHeadlessEngineHost::NowDateTime() { return Fixed_Now >= 0 ? Fixed_Now : LocalNowDateTime(); }

DWORD clHeadlessEngineHost::TickCount() { return Fixed_Tick != 0 ? Fixed_Tick : GetTickCount(); }

std::wstring clHeadlessEngineHost::LangText(int id) {
  auto it = Lang_Texts.find(id);
  if (it != Lang_Texts.end()) return it->second;
  // A missing id 12345 answers "[12345]".
  return L"[" + std::to_wstring(id) + L"]";
}

void clHeadlessEngineHost::ShowAlertMessage(const std::wstring& text) { Alerts.push_back(text); }
