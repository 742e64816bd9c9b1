#include "classlib/Vclcontrols.h"

#include "foundation/Dllfunutil.h"

namespace {

// The common controls library is looked up when the first control is made,
// never linked in: a linked library that is not one the system always takes
// from its own folder is looked for beside the program first. The manifest's
// common controls version still applies to the lookup.
void InitCommonControlClasses() {
  static bool done = false;
  if (done) return;
  done = true;
  decltype(&::InitCommonControlsEx) init = nullptr;
  ResolveDllEntry(LoadSystemLibrary("comctl32.dll"), "InitCommonControlsEx", init);
  INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  if (init) init(&icc);
}

}  // namespace

TNativeControl::TNativeControl(TComponent* AOwner) : TWinControl(AOwner) { SetColor(clWindow); }

TNativeControl::~TNativeControl() {
  if (brush_) DeleteObject(brush_);
}

HWND TNativeControl::CreateWindowHandle(HWND parentWindow) {
  InitCommonControlClasses();
  DWORD style = WindowStyle() | (visible_ ? WS_VISIBLE : 0) | (enabled_ ? 0 : WS_DISABLED);
  HWND h = CreateWindowExW(WindowExStyle(), NativeClass(), L"", style, left_, top_, width_, height_, parentWindow,
                           nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!h) return nullptr;
  SubclassHandle(h);
  SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(Font().Handle()), FALSE);
  HandleCreated();
  return h;
}

LRESULT TNativeControl::Send(UINT msg, WPARAM wParam, LPARAM lParam) const {
  return handle_ ? SendMessageW(handle_, msg, wParam, lParam) : 0;
}

std::wstring TNativeControl::WindowText() const {
  int n = GetWindowTextLengthW(handle_);
  std::wstring s(static_cast<size_t>(n) + 1, L'\0');
  n = GetWindowTextW(handle_, &s[0], n + 1);
  s.resize(static_cast<size_t>(n > 0 ? n : 0));
  return s;
}

void TNativeControl::FontChanged() {
  if (handle_) SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(Font().Handle()), TRUE);
  Invalidate();
}

HBRUSH TNativeControl::CtlColor(HDC dc) {
  COLORREF back = ColorToRGB(Color());
  SetTextColor(dc, ColorToRGB(Font().Color()));
  SetBkColor(dc, back);
  if (!brush_ || brushColor_ != back) {
    if (brush_) DeleteObject(brush_);
    brush_ = CreateSolidBrush(back);
    brushColor_ = back;
  }
  return brush_;
}
