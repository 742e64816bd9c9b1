// TTimer: system timers on one hidden message window of the library.
#include "classlib/Vcl.h"

#include <unordered_map>

namespace {

// Maps each live timer id to its object so the shared window procedure can find the TTimer a
// WM_TIMER belongs to. The function-local static is built on first use.
std::unordered_map<UINT_PTR, TTimer*>& Timers() {
  static std::unordered_map<UINT_PTR, TTimer*> timers;
  return timers;
}

LRESULT CALLBACK TimerWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_TIMER) {
    auto it = Timers().find(wParam);
    if (it == Timers().end()) {
      KillTimer(hwnd, wParam);  // a tick already queued for a timer that is gone
    } else {
      it->second->DoTimer();
    }
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HWND TimerWindow() {
  static HWND hwnd = nullptr;
  if (!hwnd) {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = TimerWndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"BBVclTimerWindow";
    RegisterClassExW(&wc);
    // HWND_MESSAGE makes a message-only window: it is never shown and only receives the WM_TIMER
    // ticks of every TTimer.
    hwnd = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr),
                           nullptr);
  }
  return hwnd;
}

UINT_PTR NextTimerId() {
  // Ids are never reused, so a tick still queued for a killed timer cannot reach a newer timer.
  static UINT_PTR next = 0;
  return ++next;
}

}  // namespace

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) { Update(); }

TTimer::~TTimer() {
  // Clearing enabled_ makes Update only kill and unmap the timer, so no later tick reaches the
  // destroyed object.
  enabled_ = false;
  Update();
}

void TTimer::SetInterval(unsigned ms) {
  if (ms == interval_) return;
  interval_ = ms;
  Update();
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Update();
}

void TTimer::DoTimer() {
  if (OnTimer) OnTimer(this);
}

// A change of interval or state starts the period again.
void TTimer::Update() {
  if (id_) {
    KillTimer(TimerWindow(), id_);
    Timers().erase(id_);
    id_ = 0;
  }
  if (!enabled_ || interval_ == 0) return;
  UINT_PTR id = NextTimerId();
  if (SetTimer(TimerWindow(), id, interval_, nullptr)) {
    id_ = id;
    Timers()[id_] = this;
  }
}
