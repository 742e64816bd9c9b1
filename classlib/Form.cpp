// TForm: borderless top-level windows, positioning, modal loops, closing.
#include "classlib/Vcl.h"

#include <algorithm>

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner) {
  visible_ = false;
  StoreBounds(0, 0, 320, 240);
  handle_ = CreateWindowHandle(nullptr);
}

TForm::~TForm() {
  BeforeDestruction();  // only when nobody ran it: then the derived form is gone already
  Application->FormDestroyed(this);
}

void TForm::BeforeDestruction() {
  if (destroyed_) return;
  destroyed_ = true;
  if (OnDestroy) OnDestroy(this);
}

DWORD TForm::WindowStyle() const {
  // No caption and no frame: the whole window is client area. The system
  // menu and minimise box let the taskbar minimise and restore it.
  return WS_POPUP | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX;
}

HWND TForm::CreateWindowHandle(HWND) {
  // Forms made while a main form exists are owned by it: they stay above it
  // and have no taskbar button of their own.
  TForm* main = Application->MainForm();
  HWND owner = main && main != this ? main->Handle() : nullptr;
  return CreateWindowExW(WindowExStyle(), LibraryWindowClass(), Caption().c_str(), WindowStyle(), left_, top_, width_,
                         height_, owner, nullptr, GetModuleHandleW(nullptr), this);
}

void TForm::SetCaption(const std::wstring& caption) {
  TControl::SetCaption(caption);
  if (handle_) SetWindowTextW(handle_, caption.c_str());
}

bool TForm::Showing() const { return handle_ && IsWindowVisible(handle_); }

bool TForm::Active() const { return handle_ && GetActiveWindow() == handle_; }

void TForm::DoCreate() {
  if (created_) return;
  created_ = true;
  if (OnCreate) OnCreate(this);
}

void TForm::ApplyPosition() {
  if (positioned_) return;
  positioned_ = true;
  RECT area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  TForm* main = Application->MainForm();
  if (position_ == poMainFormCenter && main && main != this) {
    area = main->BoundsRect();
  } else if (position_ != poScreenCenter && position_ != poMainFormCenter) {
    return;
  }
  int left = area.left + ((area.right - area.left) - width_) / 2;
  int top = area.top + ((area.bottom - area.top) - height_) / 2;
  SetBounds(left, top, width_, height_);
}

void TForm::SetVisible(bool visible) {
  if (visible) {
    DoCreate();
    ApplyPosition();
  }
  visible_ = visible;
  if (handle_) {
    if (visible) {
      ShowWindow(handle_, IsIconic(handle_) ? SW_RESTORE : SW_SHOW);
      SetWindowPos(handle_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    } else {
      ShowWindow(handle_, SW_HIDE);
    }
  }
}

bool TForm::CloseQueryAndClose(TCloseAction& action) {
  if (OnClose) OnClose(this, action);
  return action != caNone;
}

void TForm::Close() {
  if (modal_) {
    // The modal loop runs OnClose when it sees the result.
    if (modalResult_ == mrNone) modalResult_ = mrCancel;
    return;
  }
  TCloseAction action = caHide;
  TWeakRef self(this);
  if (!CloseQueryAndClose(action) || !self.Alive()) return;
  if (Application->MainForm() == this) {
    // Nothing is destroyed here: the outermost loop ends and frees the form.
    Application->Terminate();
  } else if (action == caHide) {
    Hide();
  } else if (action == caMinimize) {
    ShowWindow(handle_, SW_MINIMIZE);
  } else {
    Release();
  }
}

void TForm::Release() {
  for (TWeakRef* ref : Application->released_) {
    if (ref->Get() == this) return;
  }
  Application->released_.push_back(new TWeakRef(this));
}

namespace {

// Brings the newest modal form to the front once the messages that showed it
// have been handled.
const UINT kRaiseModalMessage = WM_APP + 0x102;

// The windows of the modal loops now running, newest last.
std::vector<HWND> gModalWindows;

void PostRaiseModal() {
  if (!gModalWindows.empty()) PostMessageW(gModalWindows.back(), kRaiseModalMessage, 0, 0);
}

struct DisableList {
  HWND keep;
  std::vector<HWND> disabled;
};

BOOL CALLBACK DisableOtherWindow(HWND hwnd, LPARAM param) {
  auto* list = reinterpret_cast<DisableList*>(param);
  if (hwnd != list->keep && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) {
    EnableWindow(hwnd, FALSE);
    list->disabled.push_back(hwnd);
  }
  return TRUE;
}

}  // namespace

int TForm::ShowModal() {
  if (modal_ || visible_ || !handle_) return mrNone;
  DoCreate();
  modalResult_ = mrNone;
  modal_ = true;
  HWND previous = GetActiveWindow();
  DisableList list{handle_, {}};
  EnumThreadWindows(GetCurrentThreadId(), DisableOtherWindow, reinterpret_cast<LPARAM>(&list));
  TWeakRef self(this);
  HWND window = handle_;
  gModalWindows.push_back(window);
  Show();
  if (self.Alive()) SetForegroundWindow(handle_);
  // A box shown while its owner is still being activated (its first
  // activation, a focus change the display server reports late) can end up
  // under the owner, which then keeps the foreground: once those messages
  // are through, the box is raised and made the foreground window again.
  PostRaiseModal();
  TModalResult result = mrCancel;
  while (self.Alive()) {
    Application->HandleMessage();
    if (!self.Alive() || !handle_) break;  // freed, or its window destroyed with its owner
    if (Application->Terminated() && modalResult_ == mrNone) modalResult_ = mrCancel;
    if (modalResult_ == mrNone) continue;
    TCloseAction action = caHide;
    CloseQueryAndClose(action);
    if (!self.Alive()) break;
    if (action == caNone && !Application->Terminated()) {
      modalResult_ = mrNone;
      continue;
    }
    result = modalResult_;
    break;
  }
  gModalWindows.erase(std::remove(gModalWindows.begin(), gModalWindows.end(), window), gModalWindows.end());
  // Enable the others before hiding, so activation returns to them.
  for (HWND h : list.disabled) {
    if (IsWindow(h)) EnableWindow(h, TRUE);
  }
  if (self.Alive()) {
    Hide();
    modal_ = false;
  }
  if (previous && IsWindow(previous) && IsWindowVisible(previous)) SetActiveWindow(previous);
  return result;
}

bool TForm::WndProc(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  TWeakRef self(this);
  bool handled = false;
  switch (msg) {
    case WM_CLOSE:
      Close();
      result = 0;
      handled = true;
      break;
    case WM_ACTIVATE:
      // A window a modal box disabled hands the activation on to the box.
      if (LOWORD(wParam) != WA_INACTIVE && !IsWindowEnabled(handle_)) PostRaiseModal();
      if (LOWORD(wParam) != WA_INACTIVE && OnActivate) OnActivate(this);
      break;
    case kRaiseModalMessage:
      if (modal_ && IsWindowVisible(handle_)) {
        SetWindowPos(handle_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        if (GetForegroundWindow() != handle_) SetForegroundWindow(handle_);
      }
      result = 0;
      handled = true;
      break;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      if (Constraints.MinWidth > 0) info->ptMinTrackSize.x = Constraints.MinWidth;
      if (Constraints.MinHeight > 0) info->ptMinTrackSize.y = Constraints.MinHeight;
      result = 0;
      handled = true;
      break;
    }
    default:
      break;
  }
  if (!self.Alive()) return true;
  if (!handled) handled = TWinControl::WndProc(msg, wParam, lParam, result);
  if (!self.Alive() || !OnMessage) return handled;
  // The form's own hook sees the message after the library's handling.
  if (!handled) {
    result = DefaultHandler(msg, wParam, lParam);
    if (!self.Alive()) return true;
  }
  OnMessage(msg, wParam, lParam, result);
  return true;
}

void TForm::SetBounds(int left, int top, int width, int height) {
  if (Constraints.MinWidth > 0 && width < Constraints.MinWidth) width = Constraints.MinWidth;
  if (Constraints.MinHeight > 0 && height < Constraints.MinHeight) height = Constraints.MinHeight;
  TWinControl::SetBounds(left, top, width, height);
}

bool TForm::StayOnTop() const { return handle_ && (GetWindowLongW(handle_, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

void TForm::SetStayOnTop(bool value) {
  if (!handle_) return;
  SetWindowPos(handle_, value ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}
