// Timers: intervals, enabling, ticks inside nested loops, freeing.
#include <gtest/gtest.h>

#include "classlib/Vcl.h"

#include <algorithm>

namespace {

// Runs the application's message handling for ms milliseconds so that timer ticks get delivered;
// the unsigned subtraction keeps the elapsed time right when GetTickCount wraps.
int PumpFor(DWORD ms) {
  DWORD start = GetTickCount();
  while (GetTickCount() - start < ms) {
    Application->ProcessMessages();
    Sleep(2);
  }
  return 0;
}

TEST(Timer, FiresOnlyWhileEnabledWithAnInterval) {
  TTimer* t = new TTimer(nullptr);
  // A new timer starts enabled with a 1000 ms interval.
  EXPECT_TRUE(t->Enabled());
  EXPECT_EQ(t->Interval(), 1000u);
  int ticks = 0;
  t->OnTimer = [&](TObject* sender) {
    EXPECT_EQ(sender, t);
    ++ticks;
  };
  t->SetInterval(20);
  PumpFor(300);
  // At 20 ms over 300 ms about 15 ticks are due; three leaves room for a slow machine.
  EXPECT_GE(ticks, 3);
  t->SetEnabled(false);
  int stopped = ticks;
  PumpFor(150);
  EXPECT_EQ(ticks, stopped);
  t->SetEnabled(true);
  // Enabled again but with interval 0, the timer must still deliver nothing.
  t->SetInterval(0);
  PumpFor(150);
  EXPECT_EQ(ticks, stopped) << "interval 0 stops it";
  t->SetInterval(20);
  PumpFor(200);
  EXPECT_GT(ticks, stopped);
  delete t;
}

TEST(Timer, FreedTimerGetsNoQueuedTick) {
  TTimer* t = new TTimer(nullptr);
  int ticks = 0;
  t->OnTimer = [&](TObject*) { ++ticks; };
  t->SetInterval(10);
  // Nothing is pumped during the sleep, so the due tick is not dispatched; the pump after the
  // delete checks that it never reaches the handler.
  Sleep(60);  // a tick is due now
  delete t;
  PumpFor(100);
  EXPECT_EQ(ticks, 0);
}

TEST(Timer, KeepsFiringInsideANestedHandlerLoopAndMayReenter) {
  TTimer* t = new TTimer(nullptr);
  int depth = 0, maxDepth = 0, ticks = 0;
  t->SetInterval(15);
  t->OnTimer = [&](TObject*) {
    ++ticks;
    ++depth;
    maxDepth = std::max(maxDepth, depth);
    // Only the outermost call pumps, so a tick that arrives inside it raises depth to 2, and depth
    // never goes higher.
    if (depth == 1) PumpFor(200);  // a run that pumps messages
    --depth;
  };
  PumpFor(100);
  t->SetEnabled(false);
  EXPECT_GE(maxDepth, 2) << "ticks arrive inside the nested loop";
  EXPECT_GE(ticks, 3);
  delete t;
}

TEST(Timer, OwnerFreesItsTimers) {
  TComponent* owner = new TComponent(nullptr);
  TTimer* t = new TTimer(owner);
  int ticks = 0;
  t->OnTimer = [&](TObject*) { ++ticks; };
  t->SetInterval(10);
  // Deleting the owner must free the timer as well; a timer still alive would tick during the
  // pump.
  delete owner;
  PumpFor(80);
  EXPECT_EQ(ticks, 0);
}

}  // namespace
