#include "engine/Rungateutil.h"

#include "engine/Enginehost.h"
#include "engine/Runprogressutil.h"

clRunLease& clRunLease::operator=(clRunLease&& other) noexcept {
  if (this != &other) {
    Release();
    gate_ = other.gate_;
    turn_ = other.turn_;
    other.gate_ = nullptr;
  }
  return *this;
}

bool clRunLease::Held() const { return gate_ && gate_->IsTurn(turn_); }

void clRunLease::Release() {
  if (gate_) gate_->GiveBack(turn_);
  gate_ = nullptr;
}

bool clRunGate::IsFree() const { return run_.Idle_Flag != 0 && end_reasons_ == 0; }

clRunLease clRunGate::Take(bool forRun) {
  // A box holds runs back while the program or the session ends too: were
  // the session end called off under it, no run may start behind it.
  if (!run_.Idle_Flag || (forRun && end_reasons_ != 0)) return clRunLease();
  if (++last_turn_ == 0) ++last_turn_;  // 0 stands for no turn
  turn_ = last_turn_;
  run_.Idle_Flag = 0;
  return clRunLease(this, turn_);
}

void clRunGate::GiveBack(unsigned turn) {
  // Only the holder opens the gate: a lease whose turn is over (the flag was
  // set meanwhile and someone else took it) gives nothing back.
  if (!IsTurn(turn)) return;
  turn_ = 0;
  run_.Idle_Flag = 1;
}

clRunLease clRunGate::BeginRun() {
  clRunLease lease = Take(true);
  if (!lease) return lease;
  ResetRunCounters(run_);
  for (const auto& s : switches_) {
    if (s.first) *s.first = 0;
    if (s.second) *s.second = 0;
  }
  return lease;
}

clRunLease clRunGate::HoldRuns() { return Take(false); }

void clRunGate::SetPaused(bool paused) {
  // Counted at once: a question box pauses and clears the pause inside one
  // pump of the run, which then never waits in it, yet was held all along.
  if (paused) ++run_.Pause_Waits;
  run_.Pause_Flag = paused ? 1 : 0;
  for (const auto& s : switches_)
    if (s.first) *s.first = run_.Pause_Flag;
}

bool clRunGate::IsPaused() const { return run_.Pause_Flag != 0; }

void clRunGate::RequestStop() {
  run_.Stop_Flag = 1;
  for (const auto& s : switches_)
    if (s.second) *s.second = 1;
}

void clRunGate::RequestEnd(RUN_END_REASON reason) {
  end_reasons_ |= reason;
  RequestStop();
}

void clRunGate::WithdrawEnd(RUN_END_REASON reason) { end_reasons_ &= ~static_cast<unsigned>(reason); }

void clRunGate::AddSwitches(std::atomic<BYTE>* pause, std::atomic<BYTE>* stop) { switches_.push_back({pause, stop}); }
