/*
 * Queues folders for a worker thread that starts on the first Make. A folder sits in both queue_
 * and pending_ until it is taken. The worker makes only folders it can still erase from pending_,
 * so WaitUntilMade can erase one and make it on the caller's thread instead. busy_ and in_hand_
 * mark the folder being made, so a waiter knows to wait for it. EndThread sets ending_, and the
 * worker leaves once the queue is empty.
 */
#include "engine/Foldermakerutil.h"

#include <chrono>

#include "engine/Filecopyutil.h"

void clFolderMaker::Make(const std::wstring& folder) {
  if (!started_) {
    started_ = true;
    thread_.Reset(CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr));
  }
  // If CreateThread failed, thread_ stays invalid and every folder is made at once on the caller's
  // thread.
  if (!thread_.Valid()) {
    CreateLongFolderChain(folder);
    return;
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    // A folder already pending is not queued twice.
    if (!pending_.insert(folder).second) return;
    queue_.push_back(folder);
  }
  changed_.notify_all();
}

DWORD WINAPI clFolderMaker::ThreadProc(void* self) {
  static_cast<clFolderMaker*>(self)->Work();
  return 0;
}

void clFolderMaker::Work() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    changed_.wait(hold, [this] { return !queue_.empty() || ending_; });
    if (queue_.empty()) return;  // ending, and nothing left to make
    std::wstring folder = std::move(queue_.front());
    queue_.pop_front();
    // The run made it itself when a file needed it first.
    if (pending_.erase(folder) == 0) continue;
    in_hand_ = std::move(folder);
    busy_ = true;
    // The lock is released while making, so Make and WaitUntilMade do not block on slow disk work.
    hold.unlock();
    CreateLongFolderChain(in_hand_);
    hold.lock();
    busy_ = false;
    changed_.notify_all();
  }
}

void clFolderMaker::WaitUntilMade(const std::wstring& folder) {
  if (!thread_.Valid()) return;
  std::unique_lock<std::mutex> hold(lock_);
  if (pending_.erase(folder) != 0) {
    // Not taken yet: made here, whatever is queued before it.
    hold.unlock();
    CreateLongFolderChain(folder);
    return;
  }
  // Waits only while the worker holds this very folder; a folder already made, or never asked for,
  // returns at once.
  while (busy_ && in_hand_ == folder) {
    // A wake before the timeout rechecks at once; each timeout calls the hook, and a false answer
    // returns without the folder.
    if (changed_.wait_for(hold, std::chrono::milliseconds(kWaitSliceMs)) != std::cv_status::timeout) continue;
    if (!wait_) continue;
    hold.unlock();
    const bool goOn = wait_();
    hold.lock();
    if (!goOn) return;
  }
}

void clFolderMaker::EndThread(bool dropQueued) {
  if (!thread_.Valid()) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (dropQueued) {
      queue_.clear();
      pending_.clear();
    }
    ending_ = true;
  }
  changed_.notify_all();
  while (WaitForSingleObject(thread_.Get(), kWaitSliceMs) == WAIT_TIMEOUT) {
    // A stopped run drops the queue only once, since dropQueued then stays true.
    if (!wait_ || wait_() || dropQueued) continue;
    // Stopped meanwhile: the rest is not made.
    std::lock_guard<std::mutex> hold(lock_);
    queue_.clear();
    pending_.clear();
    dropQueued = true;
  }
  thread_.Close();
}

void clFolderMaker::Finish() { EndThread(false); }

void clFolderMaker::Abandon() { EndThread(true); }
