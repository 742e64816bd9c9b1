// The arithmetic of the run panel: bar widths, the percentage and the
// remaining-time estimate from the run's byte counters. Pure functions, so
// the window, the cloud run and the phone run show the same numbers.
#pragma once
#include <windows.h>

// Language texts of the remaining time.
const int REMAINING_TEXT_HOURS = 20128;    // hours, minutes, seconds
const int REMAINING_TEXT_MINUTES = 20129;  // minutes, seconds
const int REMAINING_TEXT_SECONDS = 20130;  // seconds

// Done bytes clamped to the total (a file may grow after it was counted).
ULONGLONG ClampRunDoneBytes(ULONGLONG done, ULONGLONG total);
// trunc(fullWidth * done / total); 0 for a total of 0.
int ScaleProgressWidth(int fullWidth, ULONGLONG done, ULONGLONG total);
// trunc(done / total * 100); 0 for a total of 0.
int ProgressPercent(ULONGLONG done, ULONGLONG total);

// The seconds clock of the estimate (Progress_Seconds, Progress_Last_Tick,
// Progress_Now_Tick of the main window).
struct RUN_PROGRESS_CLOCK {
  DWORD Seconds = 1;
  DWORD Last_Tick = 0;
  DWORD Now_Tick = 0;
};

struct REMAINING_TIME {
  int Text_Id = 0;  // REMAINING_TEXT_...
  LONGLONG Hours = 0;
  LONGLONG Minutes = 0;
  LONGLONG Seconds = 0;
};

// One update at tick count `tick`: true when a new remaining time is to be
// shown (at most once per 1000 ms, and only once bytes flow).
bool StepRemainingTime(RUN_PROGRESS_CLOCK& clock, DWORD tick, ULONGLONG done, ULONGLONG total, REMAINING_TIME* out);
// The remaining time of r seconds as the panel shows it.
REMAINING_TIME SplitRemainingSeconds(ULONGLONG r, bool finished);

struct ENGINE_RUN_STATE;
// The run's share of the panel reset: switches off, counters zero, the
// copied and failed lists emptied.
void ResetRunCounters(ENGINE_RUN_STATE& run);
