// The run gate: the one owner of "no run is going" (Idle_Flag of the run
// state) and of the pause and stop switches. Every run begins through it and
// holds a lease until it ends; a modal box that must keep runs from starting
// holds it the same way, but only when no run has it. Everything else reads
// the flag and never writes it, so a box or a page can never hand a running
// run's hold to a second run.
//
// Main thread only, as the run state. Switches of runs that are polled from
// other threads (the phone upload) or kept by a run of their own (the cloud
// run) are registered here and follow the gate's pause and stop.
#pragma once
#include <windows.h>

#include <atomic>
#include <utility>
#include <vector>

struct ENGINE_RUN_STATE;
class clRunGate;

// What one beginning or hold took; it gives exactly that back when released
// or destroyed, and nothing when it took nothing (the gate was not free) or
// when its turn was over already. Move-only.
class clRunLease {
 public:
  clRunLease() = default;
  clRunLease(clRunLease&& other) noexcept : gate_(other.gate_), turn_(other.turn_) { other.gate_ = nullptr; }
  clRunLease& operator=(clRunLease&& other) noexcept;
  clRunLease(const clRunLease&) = delete;
  clRunLease& operator=(const clRunLease&) = delete;
  ~clRunLease() { Release(); }

  // True while this lease holds the gate.
  bool Held() const;
  explicit operator bool() const { return Held(); }
  void Release();

 private:
  friend class clRunGate;
  clRunLease(clRunGate* gate, unsigned turn) : gate_(gate), turn_(turn) {}
  clRunGate* gate_ = nullptr;
  unsigned turn_ = 0;
};

// Why no run may begin any more (clRunGate::RequestEnd), as bits.
enum RUN_END_REASON : unsigned {
  RUN_END_PROGRAM = 1,  // the program is asked to end: never withdrawn
  RUN_END_SESSION = 2,  // Windows asks to end the session: withdrawn when it goes on
};

class clRunGate {
 public:
  explicit clRunGate(ENGINE_RUN_STATE& run) : run_(run) {}
  clRunGate(const clRunGate&) = delete;
  clRunGate& operator=(const clRunGate&) = delete;

  // No run is going, no box holds runs back and nothing is ending: a run
  // may begin now.
  bool IsFree() const;

  // The beginning of a run: when free, takes the gate and resets the run's
  // counters, its copied and failed lists and every switch (its own and the
  // registered ones). An empty lease, with nothing changed, when not free.
  [[nodiscard]] clRunLease BeginRun();
  // Around a modal box: takes the gate when no run or box holds it, also
  // while the program or the session ends, so no run starts from a timer
  // while the box waits; a run that holds it keeps it.
  [[nodiscard]] clRunLease HoldRuns();

  // The run panel's buttons and the window's end: every switch follows.
  // Each pause counts in the run's Pause_Waits, however soon it is cleared.
  void SetPaused(bool paused);
  bool IsPaused() const;
  void RequestStop();
  // The program or the session is ending: the run going on is told to stop
  // (RequestStop) and no run begins any more while any reason is left. A
  // session end called off withdraws its own reason; the program's end is
  // never withdrawn.
  void RequestEnd(RUN_END_REASON reason);
  void WithdrawEnd(RUN_END_REASON reason);
  bool IsEnding() const { return end_reasons_ != 0; }
  // A pause and a stop switch of another run (either may be null), set and
  // cleared with the gate's own; they must outlive the gate's use.
  void AddSwitches(std::atomic<BYTE>* pause, std::atomic<BYTE>* stop);

 private:
  friend class clRunLease;
  clRunLease Take(bool forRun);
  void GiveBack(unsigned turn);
  bool IsTurn(unsigned turn) const { return turn != 0 && turn == turn_; }

  ENGINE_RUN_STATE& run_;
  unsigned turn_ = 0;         // the turn of the lease that holds the gate; 0 none
  unsigned last_turn_ = 0;    // the latest turn handed out
  unsigned end_reasons_ = 0;  // RUN_END_REASON bits
  std::vector<std::pair<std::atomic<BYTE>*, std::atomic<BYTE>*>> switches_;
};
