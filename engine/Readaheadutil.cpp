#include "engine/Readaheadutil.h"

#include <algorithm>

namespace {

// Below this many items a run reads them itself: starting threads costs
// more than the few reads they would take over.
const size_t kReadAheadFrom = 2048;
// More workers than this gain nothing: the caller's own walk is then the
// slower side.
const unsigned kMostThreads = 3;

std::atomic<size_t> g_read_ahead_from{0};

}  // namespace

void SetReadAheadFromForTests(size_t items) { g_read_ahead_from = items; }

size_t ReadAheadFrom() {
  const size_t own = g_read_ahead_from;
  return own != 0 ? own : kReadAheadFrom;
}

unsigned clReadAheadPool::ThreadsForMachine() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  const unsigned processors = info.dwNumberOfProcessors;
  return std::max(1u, std::min(kMostThreads, processors > 1 ? processors - 1 : 1u));
}

std::vector<size_t> clReadAheadPool::EvenUnits(size_t items, size_t per) {
  std::vector<size_t> ends;
  for (size_t end = per; end - per < items; end += per) ends.push_back(std::min(end, items));
  return ends;
}

bool clReadAheadPool::Start(std::vector<size_t> unitEnds, unsigned threads, READ_UNIT read) {
  Stop();
  read_ = std::move(read);
  ends_ = std::move(unitEnds);
  state_.reset(new std::atomic<uint8_t>[ends_.size()]);
  for (size_t u = 0; u < ends_.size(); ++u) state_[u] = UNIT_FREE;
  next_ = 0;
  waiting_ = 0;
  stop_ = false;
  last_unit_ = 0;
  if (ends_.empty()) return false;
  ready_.Reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  if (!ready_.Valid()) return false;
  for (unsigned i = 0; i < std::max(1u, threads); ++i) {
    clFileHandle thread(CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr));
    if (!thread.Valid()) break;
    threads_.push_back(std::move(thread));
  }
  return !threads_.empty();
}

DWORD WINAPI clReadAheadPool::ThreadProc(void* self) {
  static_cast<clReadAheadPool*>(self)->Work();
  return 0;
}

void clReadAheadPool::Work() {
  const size_t units = ends_.size();
  while (!stop_.load()) {
    const size_t u = next_.fetch_add(1);
    if (u >= units) break;
    uint8_t expected = UNIT_FREE;
    // A unit the caller came to first is its own.
    if (!state_[u].compare_exchange_strong(expected, UNIT_WORKER)) continue;
    read_(u == 0 ? 0 : ends_[u - 1], ends_[u]);
    state_[u].store(UNIT_DONE);
    if (waiting_.load() == u + 1) SetEvent(ready_.Get());
  }
}

size_t clReadAheadPool::UnitOf(size_t item) {
  if (item < ends_[last_unit_] && (last_unit_ == 0 || item >= ends_[last_unit_ - 1])) return last_unit_;
  last_unit_ = static_cast<size_t>(std::upper_bound(ends_.begin(), ends_.end(), item) - ends_.begin());
  return last_unit_;
}

bool clReadAheadPool::Take(size_t item) {
  if (threads_.empty() || ends_.empty() || item >= ends_.back()) return false;
  const size_t u = UnitOf(item);
  uint8_t state = state_[u].load();
  if (state == UNIT_FREE && state_[u].compare_exchange_strong(state, UNIT_CALLER)) return false;
  if (state == UNIT_CALLER) return false;
  if (state == UNIT_WORKER) {
    // A worker has it in hand: one unit's reads at the most.
    waiting_.store(u + 1);
    while (state_[u].load() == UNIT_WORKER) WaitForSingleObject(ready_.Get(), 100);
    waiting_.store(0);
  }
  return true;
}

void clReadAheadPool::WaitForWorkersForTests() {
  for (clFileHandle& thread : threads_) WaitForSingleObject(thread.Get(), INFINITE);
}

void clReadAheadPool::Stop() {
  stop_ = true;
  for (clFileHandle& thread : threads_) WaitForSingleObject(thread.Get(), INFINITE);
  threads_.clear();
}
