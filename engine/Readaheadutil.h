// Reading ahead of a caller on a few threads. The caller's items are cut
// into units, runs of items a worker reads together (the copies of one
// folder, a block of list lines); the workers take the units in order while
// the caller goes through the items, mostly in the same order, and takes each
// item's answer once its unit was read. A unit no worker has taken yet when
// the caller comes to it is the caller's own: it reads that unit's items
// itself instead of waiting for work that has not started. The answers live
// in the caller's arrays, written by the worker that read the unit and read
// by the caller only after that unit was published.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/Handleowner.h"

class clReadAheadPool {
 public:
  // Reads the items [first, end) of one unit, on a worker thread.
  typedef std::function<void(size_t first, size_t end)> READ_UNIT;

  clReadAheadPool() = default;
  clReadAheadPool(const clReadAheadPool&) = delete;
  clReadAheadPool& operator=(const clReadAheadPool&) = delete;
  ~clReadAheadPool() { Stop(); }

  // unitEnds: where each unit ends, ascending, the last one the item count.
  // False when no worker could be started (the caller reads every item).
  bool Start(std::vector<size_t> unitEnds, unsigned threads, READ_UNIT read);
  // True once item's unit was read, waiting while a worker has it in hand;
  // false when the caller reads the item itself (its unit was the caller's,
  // or the pool stopped first).
  bool Take(size_t item);
  // Ends the workers and waits for them; what they did not read is not read.
  void Stop();
  // Waits until the workers went through every unit (tests: a caller with
  // no work of its own would otherwise outrun them).
  void WaitForWorkersForTests();

  // The workers for a machine: one processor stays with the caller.
  static unsigned ThreadsForMachine();
  // The ends of units of per items each (the last may be shorter).
  static std::vector<size_t> EvenUnits(size_t items, size_t per);

 private:
  enum : uint8_t { UNIT_FREE, UNIT_WORKER, UNIT_DONE, UNIT_CALLER };

  static DWORD WINAPI ThreadProc(void* self);
  void Work();
  size_t UnitOf(size_t item);

  READ_UNIT read_;
  std::vector<size_t> ends_;
  std::unique_ptr<std::atomic<uint8_t>[]> state_;
  std::atomic<size_t> next_{0};     // the next unit a worker tries
  std::atomic<size_t> waiting_{0};  // the unit the caller waits for, plus one (0: none)
  std::atomic<bool> stop_{false};
  size_t last_unit_ = 0;  // the caller's last unit: it mostly asks in order
  clFileHandle ready_;    // set when the unit waited for is read
  std::vector<clFileHandle> threads_;
};

// The item count from which runs read ahead; tests set it low to have small
// runs do it. 0 restores the program's own.
void SetReadAheadFromForTests(size_t items);
size_t ReadAheadFrom();
