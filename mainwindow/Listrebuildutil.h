// clListRebuild: the rebuild of one list of the main window whose fill pumps
// messages (the fill makes its items one by one and lets the window paint).
// A rebuild asked for while a fill is under way must not start a second fill
// inside the first one's pump: it becomes a request posted to a message-only
// window of the main thread, and any number of requests before it runs make
// one fill. The request runs from the message loop once no fill is under
// way; one that arrives during a fill runs after that fill has ended.
//
// A page owns one object per list it fills, made with the function that
// fills the list; the fill may ask Wanted() after each pump and stop early,
// since another fill follows anyway. Item handlers ignore clicks while
// Building() holds: the item may be half made or about to be freed.
#pragma once

#include <windows.h>

#include <functional>

class clListRebuild {
 public:
  explicit clListRebuild(std::function<void()> fill);
  ~clListRebuild();
  clListRebuild(const clListRebuild&) = delete;
  clListRebuild& operator=(const clListRebuild&) = delete;

  // Posts a request: the fill runs from the message loop, after a fill under
  // way has ended; requests before it runs make one fill.
  void Request();
  // Fills now when no fill is under way; during a fill, the same as Request.
  void Rebuild();
  // A fill is under way.
  bool Building() const { return building_; }
  // A request waits to run (a fill under way may stop early).
  bool Wanted() const { return wanted_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void RunRequest();
  void Fill();
  void PostRequest();

  std::function<void()> fill_;
  HWND window_ = nullptr;
  bool building_ = false;
  bool wanted_ = false;
  // A request message is in the queue: no second one is posted.
  bool posted_ = false;
};
