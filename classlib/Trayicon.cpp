// TTrayIcon: the notification-area icon on its own hidden window.
#include "classlib/Vcl.h"

#include <shellapi.h>

namespace {

const wchar_t kTrayClass[] = L"BBVclTrayWindow";

UINT TaskbarCreatedMessage() {
  // Registered on the first call. The constructor calls it early so the id is known before any
  // broadcast arrives.
  static UINT msg = RegisterWindowMessageW(L"TaskbarCreated");
  return msg;
}

}  // namespace

// A hidden top-level window (not a message-only one): only top-level windows
// receive the "TaskbarCreated" broadcast after Explorer restarts.
TTrayIcon::TTrayIcon(TComponent* AOwner) : TComponent(AOwner) {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = TrayWndProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kTrayClass;
  RegisterClassExW(&wc);
  hwnd_ = CreateWindowExW(WS_EX_TOOLWINDOW, kTrayClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                          GetModuleHandleW(nullptr), nullptr);
  // The window's user data points back to the object so the static TrayWndProc can reach it; the
  // destructor zeroes it before destroying the window.
  if (hwnd_) SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  TaskbarCreatedMessage();
}

TTrayIcon::~TTrayIcon() {
  if (visible_) Apply(NIM_DELETE);
  if (hwnd_) {
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
  if (icon_) DestroyIcon(icon_);
}

void TTrayIcon::Apply(DWORD action) {
  if (!hwnd_) return;
  NOTIFYICONDATAW nid = {};
  nid.cbSize = sizeof(nid);
  nid.hWnd = hwnd_;
  // Each object has its own window, so a fixed uID of 1 identifies its icon in every add, modify
  // and delete.
  nid.uID = 1;
  nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  nid.uCallbackMessage = CallbackMessage();
  nid.hIcon = icon_;
  // The hint is cut to fit the szTip buffer, terminator included.
  lstrcpynW(nid.szTip, hint_.c_str(), ARRAYSIZE(nid.szTip));
  BOOL ok = Shell_NotifyIconW(action, &nid);
  // If a modify fails, for example because the shell never accepted the icon, the icon is added
  // instead.
  if (action == NIM_MODIFY && !ok) ok = Shell_NotifyIconW(NIM_ADD, &nid);
  // shown_ records whether the shell accepted the icon, apart from visible_, which only records
  // what was asked for.
  shown_ = action != NIM_DELETE && ok;
}

void TTrayIcon::SetIcon(HICON icon) {
  if (icon_) DestroyIcon(icon_);
  // The previous copy is destroyed before a new one is taken; null leaves the icon without an
  // image.
  icon_ = icon ? CopyIcon(icon) : nullptr;
  if (visible_) Apply(NIM_MODIFY);
}

void TTrayIcon::SetHint(const std::wstring& hint) {
  hint_ = hint;
  if (visible_) Apply(NIM_MODIFY);
}

void TTrayIcon::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  Apply(visible ? NIM_ADD : NIM_DELETE);
}

void TTrayIcon::Click() {
  if (OnClick) OnClick(this);
}

void TTrayIcon::ShowMenu() {
  if (!menu_) return;
  POINT p;
  GetCursorPos(&p);
  menu_->Popup(p.x, p.y, hwnd_);
}

LRESULT CALLBACK TTrayIcon::TrayWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* icon = reinterpret_cast<TTrayIcon*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (icon && msg == CallbackMessage()) {
    // The callback's lParam carries the mouse message in its low word.
    switch (LOWORD(lParam)) {
      case WM_LBUTTONUP:
        icon->Click();
        break;
      case WM_RBUTTONUP:
        icon->ShowMenu();
        break;
      default:
        break;
    }
    return 0;
  }
  if (icon && msg == TaskbarCreatedMessage() && icon->visible_) {
    icon->Apply(NIM_ADD);  // Explorer restarted and forgot every icon
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}
