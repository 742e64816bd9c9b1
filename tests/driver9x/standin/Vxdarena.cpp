// Linear memory, the VMM heap, code entries, interrupt state, the clock and the
// request semaphore of the stand-in.

#include <chrono>
#include <cstring>

#include "tests/driver9x/standin/Vxdstandin.h"

namespace {
// This is truncated to 32 bits. GetSystemTime subtracts ClockStart, so the clock counts from
// construction.
uint32_t NowMs() {
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}
const uint32_t V86MemorySize = 0x100000;
}  // namespace

// The first 1 MB is mapped at address 0 as one zeroed region, so V86 addresses below 0x100000 are
// always readable.
clVxdStandIn::clVxdStandIn() : ClockStart(NowMs()) { Map(0, V86MemorySize); }

// Completer threads are joined here so none can touch the arena after it is destroyed.
clVxdStandIn::~clVxdStandIn() { WaitForCompletions(); }

void clVxdStandIn::WaitForCompletions() {
  for (std::thread& t : Completers) t.join();
  Completers.clear();
}

void clVxdStandIn::Map(uint32_t address, uint32_t size) {
  std::lock_guard<std::recursive_mutex> hold(ArenaLock);
  Regions[address] = std::vector<uint8_t>(size, 0);
}

void clVxdStandIn::Unmap(uint32_t address) {
  std::lock_guard<std::recursive_mutex> hold(ArenaLock);
  Regions.erase(address);
}

// Regions are keyed by start address. upper_bound followed by one step back finds the region with
// the greatest start not above address. The 64-bit offset keeps offset plus size from wrapping.
// Example: a region at 0x1000 of 0x10 bytes, asked for 8 bytes at 0x100C, gives offset 12, and 12
// + 8 > 16 fails. This takes no lock, so callers hold ArenaLock.
bool clVxdStandIn::Locate(uint32_t address, uint32_t size, uint8_t** at) {
  auto it = Regions.upper_bound(address);
  if (it == Regions.begin()) return false;
  --it;
  uint64_t offset = static_cast<uint64_t>(address) - it->first;
  if (offset + size > it->second.size()) return false;
  *at = it->second.data() + offset;
  return true;
}

bool clVxdStandIn::ReadLinear(uint32_t address, void* out, uint32_t size) {
  std::lock_guard<std::recursive_mutex> hold(ArenaLock);
  uint8_t* at = nullptr;
  if (!Locate(address, size, &at)) return false;
  memcpy(out, at, size);
  return true;
}

bool clVxdStandIn::WriteLinear(uint32_t address, const void* data, uint32_t size) {
  std::lock_guard<std::recursive_mutex> hold(ArenaLock);
  uint8_t* at = nullptr;
  if (!Locate(address, size, &at)) return false;
  memcpy(at, data, size);
  return true;
}

// Out-of-range reads return zeros and log a fault rather than throwing.
std::vector<uint8_t> clVxdStandIn::Peek(uint32_t address, uint32_t size) {
  std::vector<uint8_t> bytes(size, 0);
  if (!ReadLinear(address, bytes.data(), size)) Faults.push_back("peek outside the arena");
  return bytes;
}

void clVxdStandIn::Poke(uint32_t address, const std::vector<uint8_t>& bytes) {
  if (!WriteLinear(address, bytes.data(), static_cast<uint32_t>(bytes.size()))) {
    Faults.push_back("poke outside the arena");
  }
}

// The bytes are assembled little-endian, so bytes 78 56 34 12 give 0x12345678.
uint32_t clVxdStandIn::Peek32(uint32_t address) {
  std::vector<uint8_t> b = Peek(address, 4);
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
         (static_cast<uint32_t>(b[3]) << 24);
}

// A new zero-filled region at the next 16-byte boundary of a pool, with a gap
// behind it so that overruns fall outside every region.
uint32_t clVxdStandIn::Allocate(uint32_t size, uint32_t* next) {
  std::lock_guard<std::recursive_mutex> hold(ArenaLock);
  uint32_t address = *next;
  *next += ((size + 15) & ~15u) + 16;
  Map(address, size ? size : 1);
  return address;
}

uint32_t clVxdStandIn::HeapAllocate(uint32_t size) {
  std::lock_guard<std::recursive_mutex> hold(ArenaLock);
  // HeapFailAfter 0 fails every allocation. A positive value counts down the allocations still
  // allowed. A negative value is never changed, so allocation always succeeds.
  if (HeapFailAfter == 0) return 0;
  if (HeapFailAfter > 0) --HeapFailAfter;
  uint32_t address = Allocate(size, &NextHeap);
  HeapBlocks[address] = size;
  return address;
}

// A block is unmapped only when it is a known heap block. Double or stray frees are logged as
// faults.
void clVxdStandIn::HeapFree(uint32_t address) {
  std::lock_guard<std::recursive_mutex> hold(ArenaLock);
  if (!HeapBlocks.erase(address)) {
    Faults.push_back("heap free of an unknown block");
    return;
  }
  Unmap(address);
}

size_t clVxdStandIn::LiveHeapBlocks() const { return HeapBlocks.size(); }

size_t clVxdStandIn::LiveIopBlocks() const { return IopBlocks.size(); }

// Entry addresses are lookup keys spaced 0x10 apart, not executable memory.
uint32_t clVxdStandIn::MakeEntry(VXD_ENTRY entry, void* context) {
  std::lock_guard<std::recursive_mutex> hold(ArenaLock);
  uint32_t address = NextEntry;
  NextEntry += 0x10;
  Entries[address] = {entry, context};
  return address;
}

void clVxdStandIn::CallEntry(uint32_t address, uint32_t argument) {
  // The entry is copied out under the lock and called after it is released, so the entry may
  // itself use the arena or make calls.
  ENTRY entry{nullptr, nullptr};
  {
    std::lock_guard<std::recursive_mutex> hold(ArenaLock);
    auto it = Entries.find(address);
    if (it != Entries.end()) entry = it->second;
  }
  if (!entry.Entry) {
    Faults.push_back("call of an address that is no entry");
    return;
  }
  entry.Entry(entry.Context, argument);
}

// Interrupts off: no completion runs until they are restored.
uint32_t clVxdStandIn::DisableInterrupts() {
  InterruptLock.lock();
  return 1;
}

void clVxdStandIn::RestoreInterrupts(uint32_t state) {
  if (state != 1) Faults.push_back("interrupt state restored that was never saved");
  InterruptLock.unlock();
  // Yielding after the unlock gives a thread waiting on InterruptLock a chance to run.
  std::this_thread::yield();
}

// ClockOffset grows by ClockStepMs on every call. With a step of 10000, each reading jumps another
// ten seconds, so a time bound expires after a few readings.
uint32_t clVxdStandIn::GetSystemTime() { return NowMs() - ClockStart + (ClockOffset += ClockStepMs); }

// This returns false if the semaphore is not obtained within timeoutMs.
bool clVxdStandIn::WaitRequestSemaphore(uint32_t timeoutMs) {
  return RequestSemaphore.try_lock_for(std::chrono::milliseconds(timeoutMs));
}

void clVxdStandIn::SignalRequestSemaphore() { RequestSemaphore.unlock(); }
