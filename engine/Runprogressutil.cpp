#include "engine/Runprogressutil.h"

#include "engine/Enginehost.h"

ULONGLONG ClampRunDoneBytes(ULONGLONG done, ULONGLONG total) { return done >= total ? total : done; }

namespace {

double Fraction(ULONGLONG done, ULONGLONG total) {
  if (total == 0) return 0.0;
  return static_cast<double>(ClampRunDoneBytes(done, total)) / static_cast<double>(total);
}

}  // namespace

int ScaleProgressWidth(int fullWidth, ULONGLONG done, ULONGLONG total) {
  return static_cast<int>(static_cast<double>(fullWidth) * Fraction(done, total));
}

int ProgressPercent(ULONGLONG done, ULONGLONG total) { return static_cast<int>(Fraction(done, total) * 100.0); }

REMAINING_TIME SplitRemainingSeconds(ULONGLONG r, bool finished) {
  REMAINING_TIME t;
  t.Hours = static_cast<LONGLONG>(r / 3600);
  t.Minutes = static_cast<LONGLONG>((r % 3600) / 60);
  t.Seconds = finished ? 0 : static_cast<LONGLONG>(r % 60);
  t.Text_Id = t.Hours > 0 ? REMAINING_TEXT_HOURS : t.Minutes > 0 ? REMAINING_TEXT_MINUTES : REMAINING_TEXT_SECONDS;
  return t;
}

bool StepRemainingTime(RUN_PROGRESS_CLOCK& clock, DWORD tick, ULONGLONG done, ULONGLONG total, REMAINING_TIME* out) {
  if (clock.Last_Tick == 0) clock.Last_Tick = tick;
  clock.Now_Tick = tick;
  if (clock.Now_Tick - clock.Last_Tick < 1000) return false;
  ++clock.Seconds;
  clock.Last_Tick = clock.Now_Tick;
  const ULONGLONG speed = done / clock.Seconds;
  if (speed == 0) {
    // The clock starts only when bytes flow.
    clock.Seconds = 1;
    return false;
  }
  const bool finished = done >= total;
  const ULONGLONG r = finished ? 0 : (total - done) / speed;
  if (out) *out = SplitRemainingSeconds(r, finished);
  return true;
}

void ResetRunCounters(ENGINE_RUN_STATE& run) {
  run.Pause_Flag = 0;
  run.Stop_Flag = 0;
  run.Run_Done_Bytes = 0;
  run.Run_Total_Bytes = 0;
  run.File_Done_Bytes = 0;
  run.Run_Copied_StringList.clear();
  run.Run_Failed_StringList.clear();
  run.Run_Failed_Left_Out = 0;
}
