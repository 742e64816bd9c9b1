#include "engine/Foldermakerutil.h"

#include "engine/Filecopyutil.h"

void clFolderMaker::Make(const std::wstring& folder) {
  if (!started_) {
    started_ = true;
    thread_.Reset(CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr));
  }
  if (!thread_.Valid()) {
    CreateLongFolderChain(folder);
    return;
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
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
    const std::wstring folder = std::move(queue_.front());
    queue_.pop_front();
    ++busy_;
    hold.unlock();
    CreateLongFolderChain(folder);
    hold.lock();
    --busy_;
    changed_.notify_all();
  }
}

void clFolderMaker::WaitUntilMade() {
  if (!thread_.Valid()) return;
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [this] { return queue_.empty() && busy_ == 0; });
}

void clFolderMaker::Finish() {
  if (!thread_.Valid()) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    ending_ = true;
  }
  changed_.notify_all();
  WaitForSingleObject(thread_.Get(), INFINITE);
  thread_.Close();
}
