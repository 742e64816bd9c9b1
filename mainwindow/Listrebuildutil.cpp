#include "mainwindow/Listrebuildutil.h"

#include <utility>

namespace {

const UINT WM_LIST_REBUILD = WM_APP + 0x41;
const wchar_t kRebuildClass[] = L"BB_ListRebuild";

bool RegisterRebuildClass(WNDPROC proc) {
  static bool registered = false;
  if (registered) return true;
  WNDCLASSW wc = {};
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kRebuildClass;
  registered = RegisterClassW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  return registered;
}

}  // namespace

clListRebuild::clListRebuild(std::function<void()> fill) : fill_(std::move(fill)) {
  if (!RegisterRebuildClass(WindowProc)) return;
  window_ =
      CreateWindowExW(0, kRebuildClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (window_) SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

clListRebuild::~clListRebuild() {
  if (!window_) return;
  // A request still queued must not reach an object that is gone.
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  DestroyWindow(window_);
}

LRESULT CALLBACK clListRebuild::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_LIST_REBUILD) return DefWindowProcW(hwnd, msg, wParam, lParam);
  clListRebuild* self = reinterpret_cast<clListRebuild*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self) self->RunRequest();
  return 0;
}

void clListRebuild::Request() {
  wanted_ = true;
  PostRequest();
}

void clListRebuild::Rebuild() {
  if (building_) {
    Request();
    return;
  }
  Fill();
}

void clListRebuild::RunRequest() {
  posted_ = false;
  // Within a fill's pump the request waits: the fill posts it again at its end.
  if (building_ || !wanted_) return;
  Fill();
}

void clListRebuild::Fill() {
  building_ = true;
  wanted_ = false;
  if (fill_) fill_();
  building_ = false;
  if (wanted_) PostRequest();
}

void clListRebuild::PostRequest() {
  if (posted_) return;
  if (window_ && PostMessageW(window_, WM_LIST_REBUILD, 0, 0)) {
    posted_ = true;
    return;
  }
  // Without the window (or with a full queue) the request cannot wait for
  // the loop: it runs now unless a fill is under way, which ends by looking
  // at it again.
  if (!building_) Fill();
}
