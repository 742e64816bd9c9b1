// The rebuild of a list whose fill pumps messages: requests are posted and
// coalesced, run from the message loop, and never start a fill inside the
// pump of another.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "classlib/Vcl.h"
#include "mainwindow/Listrebuildutil.h"
#include "tests/support/Formtestutil.h"

namespace {

// A list fill that records how often it ran, how deep fills were nested,
// and what its first run does inside its pump.
class CountedFill {
 public:
  CountedFill() : rebuild_(std::make_unique<clListRebuild>([this]() { Fill(); })) {}
  clListRebuild& Rebuild() { return *rebuild_; }
  // Done by the first fill inside its pump (the requests a timer or a
  // device change would make there).
  std::function<void(clListRebuild&)> DuringFirstFill;
  int Fills = 0;
  int Depth = 0;
  int MaxDepth = 0;
  std::vector<bool> BuildingSeen;

 private:
  void Fill() {
    ++Fills;
    ++Depth;
    if (Depth > MaxDepth) MaxDepth = Depth;
    BuildingSeen.push_back(rebuild_->Building());
    if (Fills == 1 && DuringFirstFill) DuringFirstFill(*rebuild_);
    // The fill pumps as it makes its items: whatever is queued runs here.
    Application->ProcessMessages();
    --Depth;
  }
  std::unique_ptr<clListRebuild> rebuild_;
};

// Runs the loop until no request waits, then once more over the queue, so a
// fill posted by mistake would run before the counts are read.
void PumpUntilSettled(clListRebuild& rebuild) {
  PumpUntil(10000, [&]() { return !rebuild.Wanted() && !rebuild.Building(); });
  Application->ProcessMessages();
}

class ListRebuild : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Application->Initialize(); }
  void SetUp() override { Application->ProcessMessages(); }
};

TEST_F(ListRebuild, RequestsWithNoFillUnderWayRunOnceFromTheLoop) {
  for (int requests : {1, 2, 5}) {
    CountedFill fill;
    for (int i = 0; i < requests; ++i) fill.Rebuild().Request();
    EXPECT_EQ(fill.Fills, 0) << requests << ": a request waits for the loop";
    EXPECT_TRUE(fill.Rebuild().Wanted()) << requests;
    PumpUntilSettled(fill.Rebuild());
    EXPECT_EQ(fill.Fills, 1) << requests;
    EXPECT_FALSE(fill.Rebuild().Wanted()) << requests;
    EXPECT_EQ(fill.BuildingSeen, std::vector<bool>({true})) << requests;
  }
}

TEST_F(ListRebuild, RequestsDuringAFillMakeOneMoreFillAfterIt) {
  struct CASE {
    int Requests;  // Request() inside the first fill's pump
    int Rebuilds;  // Rebuild() there
    int Fills;     // in all, once the loop has run
  };
  const CASE cases[] = {{0, 0, 1}, {1, 0, 2}, {4, 0, 2}, {0, 1, 2}, {0, 3, 2}, {2, 2, 2}};
  for (const CASE& c : cases) {
    CountedFill fill;
    int fillsWhenAsked = -1;
    fill.DuringFirstFill = [&](clListRebuild& rebuild) {
      for (int i = 0; i < c.Requests; ++i) rebuild.Request();
      for (int i = 0; i < c.Rebuilds; ++i) rebuild.Rebuild();
      fillsWhenAsked = fill.Fills;
    };
    fill.Rebuild().Rebuild();
    EXPECT_EQ(fillsWhenAsked, 1) << c.Requests << "/" << c.Rebuilds << ": no fill ran inside the first";
    EXPECT_EQ(fill.Fills, 1) << c.Requests << "/" << c.Rebuilds << ": the next fill waits for the loop";
    EXPECT_EQ(fill.Rebuild().Wanted(), c.Fills > 1) << c.Requests << "/" << c.Rebuilds;
    PumpUntilSettled(fill.Rebuild());
    EXPECT_EQ(fill.Fills, c.Fills) << c.Requests << "/" << c.Rebuilds;
    EXPECT_EQ(fill.MaxDepth, 1) << c.Requests << "/" << c.Rebuilds;
  }
}

TEST_F(ListRebuild, AFillNeverRunsInsideAnotherWhenATimerAsksDuringEach) {
  // Each fill pumps until a timer has asked for a rebuild inside it (once,
  // as a device change would); each request runs after the fill under way,
  // one fill at a time, until the timer stops asking.
  const int kAsks = 3;
  int asked = 0;
  int fills = 0;
  int depth = 0;
  int maxDepth = 0;
  bool askedInThisFill = false;
  std::unique_ptr<clListRebuild> rebuild;
  rebuild = std::make_unique<clListRebuild>([&]() {
    ++fills;
    maxDepth = std::max(maxDepth, ++depth);
    askedInThisFill = false;
    const int before = asked;
    if (asked < kAsks) PumpUntil(10000, [&]() { return asked > before; });
    --depth;
  });
  std::unique_ptr<TTimer> timer(new TTimer(nullptr));
  timer->SetInterval(1);
  timer->OnTimer = [&](TObject*) {
    if (!rebuild->Building() || askedInThisFill || asked >= kAsks) return;
    askedInThisFill = true;
    ++asked;
    rebuild->Rebuild();
  };
  timer->SetEnabled(true);
  rebuild->Request();
  PumpUntil(10000, [&]() { return asked >= kAsks && !rebuild->Wanted() && !rebuild->Building(); });
  timer->SetEnabled(false);
  Application->ProcessMessages();
  EXPECT_EQ(asked, kAsks);
  EXPECT_EQ(maxDepth, 1);
  EXPECT_EQ(fills, kAsks + 1);
}

TEST_F(ListRebuild, RebuildWithNoFillUnderWayFillsAtOnceAndTakesTheWaitingRequest) {
  CountedFill fill;
  fill.Rebuild().Request();
  fill.Rebuild().Rebuild();
  EXPECT_EQ(fill.Fills, 1);
  EXPECT_FALSE(fill.Rebuild().Wanted());
  PumpUntilSettled(fill.Rebuild());
  EXPECT_EQ(fill.Fills, 1);
}

TEST_F(ListRebuild, ARequestQueuedForAListThatIsGoneDoesNothing) {
  int fills = 0;
  {
    clListRebuild rebuild([&]() { ++fills; });
    rebuild.Request();
  }
  Application->ProcessMessages();
  EXPECT_EQ(fills, 0);
}

}  // namespace
