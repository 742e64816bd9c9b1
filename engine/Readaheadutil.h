// Reading ahead of a caller on a few threads. The caller's items are cut
// into units, runs of items a worker reads together (the copies of one
// folder, a block of list lines); the workers take the units in order while
// the caller goes through the items, mostly in the same order, and takes each
// item's answer once its unit was read. A unit no worker has taken yet when
// the caller comes to it is the caller's own: it reads that unit's items
// itself instead of waiting for work that has not started. The answers live
// in the caller's arrays, written by the worker that read the unit and read
// by the caller only after that unit was published.
//
// An answer is never older than the caller's walk allows: the workers stay
// a few units ahead of the unit the caller last asked for, take no unit
// while the caller is paused, and what they read before the caller resumes
// is read again (or by the caller itself). The caller never waits without
// its wait hook (its message pump) being called, and a stop waits for no
// more than the item each worker has in hand.
#pragma once
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/Handleowner.h"

class clReadAheadPool {
 public:
  // Reads the items [first, end) of one unit, on a worker thread; it asks
  // Leaving() before each item and ends the unit early when that is true.
  typedef std::function<void(size_t first, size_t end)> READ_UNIT;
  // Called on the caller's thread about every kWaitSliceMs while it waits
  // for the workers; false ends a wait for a unit (the caller then reads
  // the item itself).
  typedef std::function<bool()> WAIT_HOOK;

  // How many units the workers read beyond the one the caller asks for.
  static constexpr size_t kLeadUnits = 8;
  static constexpr DWORD kWaitSliceMs = 20;

  clReadAheadPool() = default;
  clReadAheadPool(const clReadAheadPool&) = delete;
  clReadAheadPool& operator=(const clReadAheadPool&) = delete;
  ~clReadAheadPool() { Stop(); }

  // unitEnds: where each unit ends, ascending, the last one the item count.
  // False when no worker could be started (the caller reads every item).
  bool Start(std::vector<size_t> unitEnds, unsigned threads, READ_UNIT read, WAIT_HOOK wait = WAIT_HOOK());
  // True once item's unit was read, waiting while a worker has it in hand;
  // false when the caller reads the item itself (its unit was the caller's,
  // its answer was read before the last Resume, the wait hook ended the
  // wait, or the pool stopped first).
  bool Take(size_t item);
  // The caller pauses: the workers leave their units and take no other.
  void Pause();
  // The caller goes on: every answer read so far is read again before it
  // is taken (or left to the caller). Also without a Pause before it.
  void Resume();
  // For READ_UNIT, before each item: the worker is to leave its unit.
  bool Leaving() const { return stop_.load(std::memory_order_relaxed) || paused_.load(std::memory_order_relaxed); }
  // Ends the workers and waits for them (the wait hook called meanwhile);
  // what they did not read is not read.
  void Stop();
  // Waits until the workers went through every unit they may read now
  // (tests: a caller with no work of its own would otherwise outrun them).
  void WaitForWorkersForTests();

  // The workers for a machine: one processor stays with the caller.
  static unsigned ThreadsForMachine();
  // The ends of units of per items each (the last may be shorter).
  static std::vector<size_t> EvenUnits(size_t items, size_t per);
  // How many pools started workers in this process (tests: whether a run
  // read ahead at all).
  static unsigned StartedForTests();
  // How often a caller woke sleeping workers in this process.
  static unsigned WakesForTests();

 private:
  enum : uint8_t { UNIT_FREE, UNIT_WORKER, UNIT_DONE, UNIT_CALLER };

  static DWORD WINAPI ThreadProc(void* self);
  void Work();
  // The next unit a worker may read, under lock_; false when it is to end.
  bool NextUnit(std::unique_lock<std::mutex>& hold, size_t& unit, uint32_t& epoch);
  size_t UnitOf(size_t item);
  // Waits while a worker has unit u in hand; false when the hook ended the wait.
  bool WaitForUnit(size_t u);

  READ_UNIT read_;
  WAIT_HOOK wait_;
  std::vector<size_t> ends_;
  std::unique_ptr<std::atomic<uint8_t>[]> state_;
  std::vector<uint32_t> epoch_of_;  // by unit: the epoch its worker took it in
  std::mutex lock_;                 // next_, epoch_ changes and the workers' sleep
  std::condition_variable wake_;
  size_t next_ = 0;                     // the next unit a worker tries
  std::atomic<uint32_t> epoch_{0};      // Resume calls so far
  std::atomic<size_t> caller_unit_{0};  // the unit the caller last asked for
  // The caller unit from which sleeping workers are woken: they sleep once
  // kLeadUnits ahead and are woken when half that lead is used, not at
  // every unit the caller comes to (each wake costs the caller a call).
  std::atomic<size_t> wake_at_{SIZE_MAX};
  std::atomic<size_t> waiting_{0};  // the unit the caller waits for, plus one (0: none)
  std::atomic<bool> stop_{false};
  std::atomic<bool> paused_{false};
  size_t last_unit_ = 0;  // the caller's last unit: it mostly asks in order
  clFileHandle ready_;    // set when the unit waited for is read
  std::vector<clFileHandle> threads_;
};

// The item count from which runs read ahead.
size_t ReadAheadFrom();

// Sets the item count from which runs read ahead while it lives (tests and
// the benchmarks: small runs reading ahead, or large ones reading in turn).
class clReadAheadFromForTests {
 public:
  explicit clReadAheadFromForTests(size_t items);
  ~clReadAheadFromForTests();
  clReadAheadFromForTests(const clReadAheadFromForTests&) = delete;
  clReadAheadFromForTests& operator=(const clReadAheadFromForTests&) = delete;

 private:
  size_t before_;
};
