#include "engine/Readaheadutil.h"

#include <algorithm>
#include <chrono>

namespace {

// Below this many items a run reads them itself: starting threads costs
// more than the few reads they would take over.
const size_t kReadAheadFrom = 2048;
// More workers than this gain nothing: the caller's own walk is then the
// slower side.
const unsigned kMostThreads = 3;
// A worker waiting for the caller looks again this often even when no one
// woke it.
const auto kWorkerNap = std::chrono::milliseconds(50);

std::atomic<size_t> g_read_ahead_from{0};
std::atomic<unsigned> g_started{0};
std::atomic<unsigned> g_wakes{0};

}  // namespace

size_t ReadAheadFrom() {
  const size_t own = g_read_ahead_from;
  return own != 0 ? own : kReadAheadFrom;
}

clReadAheadFromForTests::clReadAheadFromForTests(size_t items) : before_(g_read_ahead_from.exchange(items)) {}

clReadAheadFromForTests::~clReadAheadFromForTests() { g_read_ahead_from = before_; }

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

unsigned clReadAheadPool::StartedForTests() { return g_started; }

unsigned clReadAheadPool::WakesForTests() { return g_wakes; }

bool clReadAheadPool::Start(std::vector<size_t> unitEnds, unsigned threads, READ_UNIT read, WAIT_HOOK wait) {
  Stop();
  read_ = std::move(read);
  wait_ = std::move(wait);
  ends_ = std::move(unitEnds);
  state_.reset(new std::atomic<uint8_t>[ends_.size()]);
  for (size_t u = 0; u < ends_.size(); ++u) state_[u] = UNIT_FREE;
  epoch_of_.assign(ends_.size(), 0);
  next_ = 0;
  epoch_ = 0;
  caller_unit_ = 0;
  waiting_ = 0;
  wake_at_ = SIZE_MAX;
  stop_ = false;
  paused_ = false;
  last_unit_ = 0;
  if (ends_.empty()) return false;
  ready_.Reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  if (!ready_.Valid()) return false;
  for (unsigned i = 0; i < std::max(1u, threads); ++i) {
    clFileHandle thread(CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr));
    if (!thread.Valid()) break;
    threads_.push_back(std::move(thread));
  }
  if (!threads_.empty()) ++g_started;
  return !threads_.empty();
}

DWORD WINAPI clReadAheadPool::ThreadProc(void* self) {
  static_cast<clReadAheadPool*>(self)->Work();
  return 0;
}

bool clReadAheadPool::NextUnit(std::unique_lock<std::mutex>& hold, size_t& unit, uint32_t& epoch) {
  const size_t units = ends_.size();
  for (;;) {
    if (stop_) return false;
    // Not while the caller is paused, not far ahead of it, and at the end
    // of the units only until the caller resumes (which may ask for a
    // second reading).
    if (!paused_ && next_ < units && next_ <= caller_unit_.load() + kLeadUnits) {
      unit = next_++;
      uint8_t expected = UNIT_FREE;
      // A unit the caller came to first is its own.
      if (!state_[unit].compare_exchange_strong(expected, UNIT_WORKER)) continue;
      epoch = epoch_;
      epoch_of_[unit] = epoch;
      return true;
    }
    // Far enough ahead: woken when half the lead is used. Only then: paused
    // or at the end, Resume and Stop wake the workers themselves.
    const size_t wakeAt = !paused_ && next_ < units ? next_ - kLeadUnits / 2 : SIZE_MAX;
    wake_at_.store(wakeAt);
    // The caller may have come there since: then it may have missed the mark.
    if (wakeAt != SIZE_MAX && caller_unit_.load() >= wakeAt) continue;
    wake_.wait_for(hold, kWorkerNap);
  }
}

void clReadAheadPool::Work() {
  std::unique_lock<std::mutex> hold(lock_);
  size_t u = 0;
  uint32_t epoch = 0;
  while (NextUnit(hold, u, epoch)) {
    hold.unlock();
    read_(u == 0 ? 0 : ends_[u - 1], ends_[u]);
    // A unit left part way is read again, by a worker or by the caller.
    state_[u].store(Leaving() ? UNIT_FREE : UNIT_DONE);
    if (waiting_.load() == u + 1) SetEvent(ready_.Get());
    hold.lock();
  }
}

size_t clReadAheadPool::UnitOf(size_t item) {
  if (item < ends_[last_unit_] && (last_unit_ == 0 || item >= ends_[last_unit_ - 1])) return last_unit_;
  last_unit_ = static_cast<size_t>(std::upper_bound(ends_.begin(), ends_.end(), item) - ends_.begin());
  return last_unit_;
}

bool clReadAheadPool::WaitForUnit(size_t u) {
  // A worker has it in hand: one unit's reads at the most.
  waiting_.store(u + 1);
  bool waited = true;
  while (state_[u].load() == UNIT_WORKER) {
    if (WaitForSingleObject(ready_.Get(), kWaitSliceMs) != WAIT_TIMEOUT) continue;
    if (wait_ && !wait_()) {
      waited = false;
      break;
    }
  }
  waiting_.store(0);
  return waited;
}

bool clReadAheadPool::Take(size_t item) {
  if (threads_.empty() || ends_.empty() || item >= ends_.back()) return false;
  const size_t u = UnitOf(item);
  if (caller_unit_.load(std::memory_order_relaxed) != u) {
    // A worker going to sleep sets its mark and then reads the caller's
    // unit; the caller sets its unit and then reads the mark: one of the two
    // sees the other, so no wake-up is missed (a missed one costs a nap).
    caller_unit_.store(u);
    if (u >= wake_at_.load()) {
      // Under the workers' lock: a worker that set the mark is asleep by then.
      std::lock_guard<std::mutex> hold(lock_);
      wake_at_.store(SIZE_MAX);
      ++g_wakes;
      wake_.notify_all();
    }
  }
  for (;;) {
    uint8_t state = state_[u].load();
    if (state == UNIT_FREE && state_[u].compare_exchange_strong(state, UNIT_CALLER)) return false;
    if (state == UNIT_CALLER) return false;
    // Read before the caller last resumed: no longer an answer.
    if (state == UNIT_DONE) return epoch_of_[u] == epoch_.load();
    if (state == UNIT_WORKER && !WaitForUnit(u)) return false;
  }
}

void clReadAheadPool::Pause() { paused_ = true; }

void clReadAheadPool::Resume() {
  if (threads_.empty()) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    ++epoch_;
    paused_ = false;
    // What the workers read ahead of the caller they read again; a unit in
    // hand now ends with the old epoch and is the caller's.
    const size_t from = caller_unit_.load();
    for (size_t u = from; u < std::min(next_, ends_.size()); ++u) {
      uint8_t done = UNIT_DONE;
      state_[u].compare_exchange_strong(done, UNIT_FREE);
    }
    next_ = std::min(next_, from);
  }
  wake_.notify_all();
}

void clReadAheadPool::WaitForWorkersForTests() {
  const auto settled = [this] {
    std::lock_guard<std::mutex> hold(lock_);
    if (stop_ || paused_) return true;
    for (size_t u = 0; u < std::min(next_, ends_.size()); ++u)
      if (state_[u].load() == UNIT_WORKER) return false;
    // Asleep: at the end, their whole lead read, or waiting for the caller
    // to use half of it.
    return next_ >= ends_.size() || next_ > caller_unit_.load() + kLeadUnits ||
           (wake_at_.load() != SIZE_MAX && caller_unit_.load() < wake_at_.load());
  };
  while (!threads_.empty() && !settled()) Sleep(1);
}

void clReadAheadPool::Stop() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
  }
  wake_.notify_all();
  for (clFileHandle& thread : threads_)
    while (WaitForSingleObject(thread.Get(), kWaitSliceMs) == WAIT_TIMEOUT)
      if (wait_) wait_();
  threads_.clear();
}
