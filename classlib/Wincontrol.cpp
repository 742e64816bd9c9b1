// TWinControl: the window of a control, its children, painting through a
// back buffer, hit testing of graphic children, and the library's one window
// procedure.
#include "classlib/Vcl.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <unordered_map>

namespace {

// Class name that RegisterWindowClass registers and CreateWindowHandle uses for every window the
// library creates itself. Native controls adopted through SubclassHandle keep their own class.
const wchar_t kWindowClass[] = L"BBVclWindow";

// HWND -> object for every window the library made or adopted.
std::unordered_map<HWND, TWinControl*>& WindowMap() {
  // A function-local static exists before the first window message arrives, whatever the order of
  // static initialisation. Entries are added on WM_NCCREATE or in SubclassHandle, and removed on
  // WM_NCDESTROY or in DestroyHandle.
  static std::unordered_map<HWND, TWinControl*> map;
  return map;
}

// Registers the class at most once per process. After a failure done stays false, so the next call
// tries again, and a class that is already registered counts as success. CS_DBLCLKS is what makes
// the system send the WM_?BUTTONDBLCLK messages that HandleMouse turns into DblClick.
bool RegisterWindowClass() {
  static bool done = false;
  if (done) return true;
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = VclWindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kWindowClass;
  done = RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  return done;
}

// Turns the MK_ flags in a mouse message's wParam into a TShiftState. Alt is not among those
// flags, so it is read from the key state, which is negative while VK_MENU is down. Example:
// MK_LBUTTON|MK_CONTROL gives ssLeft|ssCtrl.
TShiftState ShiftFromKeys(WPARAM keys) {
  TShiftState s = 0;
  if (keys & MK_SHIFT) s |= ssShift;
  if (keys & MK_CONTROL) s |= ssCtrl;
  if (keys & MK_LBUTTON) s |= ssLeft;
  if (keys & MK_RBUTTON) s |= ssRight;
  if (keys & MK_MBUTTON) s |= ssMiddle;
  if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
  return s;
}

}  // namespace

// Returns null for windows the library neither created nor adopted. Callers then fall back to
// default handling or ignore the window.
TWinControl* TWinControl::FindControl(HWND hwnd) {
  auto it = WindowMap().find(hwnd);
  return it == WindowMap().end() ? nullptr : it->second;
}

// Window procedure for library windows and subclassed native controls. On WM_NCCREATE, the object
// that CreateWindowHandle passed as lpCreateParams is bound to the handle first. Messages sent
// while CreateWindowExW is still running therefore already reach the object.
LRESULT CALLBACK VclWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
    // Windows created without a create parameter are not mapped here; SubclassHandle maps them
    // later.
    if (auto* control = static_cast<TWinControl*>(cs->lpCreateParams)) {
      control->handle_ = hwnd;
      WindowMap()[hwnd] = control;
    }
  }
  TWinControl* control = TWinControl::FindControl(hwnd);
  if (!control) return DefWindowProcW(hwnd, msg, wParam, lParam);
  if (msg == WM_NCDESTROY) {
    // The system destroys the window without us (its owner or parent went):
    // the object forgets it, so a later window with the same handle value
    // is never taken for ours.
    LRESULT r = control->DefaultHandler(msg, wParam, lParam);
    // DefaultHandler above still needs handle_ and oldWndProc_, so they are cleared only after it
    // returns.
    WindowMap().erase(hwnd);
    control->handle_ = nullptr;
    control->oldWndProc_ = nullptr;
    return r;
  }
  // Handlers may free the control (a click that rebuilds a page frees the
  // panel it sits on); the reference tells us not to touch it afterwards.
  TComponent::TWeakRef alive(control);
  LRESULT result = 0;
  // WndProc returns true when it handled the message and set result. Otherwise the message goes on
  // to DefaultHandler, which is the native control's own procedure or DefWindowProcW.
  if (control->WndProc(msg, wParam, lParam, result)) return result;
  // A control freed inside WndProc can no longer be reached, so the system default gets the raw
  // handle.
  if (!alive.Alive()) return DefWindowProcW(hwnd, msg, wParam, lParam);
  return control->DefaultHandler(msg, wParam, lParam);
}

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

// Destruction order: children first, last first (each leaves this list and
// its owner's), so no child window outlives its object; then our window,
// unmapped before DestroyWindow so its last messages go to the default
// procedure. TControl then leaves the parent, TComponent the owner.
TWinControl::~TWinControl() {
  while (!controls_.empty()) controls_.back()->Free();
  DestroyHandle();
}

// Destroys the window and, depth first, those of windowed children, while every object stays
// alive. A control without a handle returns at once, so repeated calls do nothing.
void TWinControl::DestroyHandle() {
  if (!handle_) return;
  // DestroyWindow takes the child windows along: let their objects forget
  // them first (they get new ones when placed again).
  for (TControl* c : controls_) {
    if (c->IsWindowed()) static_cast<TWinControl*>(c)->DestroyHandle();
  }
  // The tooltip is owned by this window. It is destroyed and its text cleared so that the next
  // UpdateTooltip builds a fresh one.
  if (tooltip_) DestroyWindow(tooltip_);
  tooltip_ = nullptr;
  tipText_.clear();
  HWND h = handle_;
  // Unmapping and restoring the original procedure before DestroyWindow means the destruction
  // messages find no object. WM_NCDESTROY then goes straight to default handling.
  WindowMap().erase(h);
  if (oldWndProc_) SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(oldWndProc_));
  oldWndProc_ = nullptr;
  handle_ = nullptr;
  DestroyWindow(h);
}

// Any index outside 0..ControlCount()-1 gives null. Example: with 3 children, index 3 returns
// null.
TControl* TWinControl::Controls(int index) const {
  if (index < 0 || index >= ControlCount()) return nullptr;
  return controls_[static_cast<size_t>(index)];
}

// Linear search in z-order that returns -1 for a control that is not a child; RaiseControl relies
// on this.
int TWinControl::IndexOfControl(const TControl* control) const {
  for (size_t i = 0; i < controls_.size(); ++i) {
    if (controls_[i] == control) return static_cast<int>(i);
  }
  return -1;
}

// Hit test of graphic children only, since windowed children receive their own mouse messages from
// the system. The walk starts at the end of the list, the last painted and so the topmost child,
// so overlaps resolve to the child drawn on top. Hidden or disabled children are skipped, letting
// the press fall through to what lies below. p and BoundsRect are both in this control's client
// coordinates.
TControl* TWinControl::ControlAtPos(POINT p) const {
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    TControl* c = *it;
    if (c->IsWindowed() || !c->Visible() || !c->Enabled()) continue;
    RECT r = c->BoundsRect();
    if (PtInRect(&r, p)) return c;
  }
  return nullptr;
}

// Same back-to-front walk, limited to visible labels with a non-empty caption. Unlike
// ControlAtPos, disabled labels still count. An empty result means no tip.
std::wstring TWinControl::CutTextAt(POINT p) const {
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    const auto* label = dynamic_cast<const TLabel*>(*it);
    if (!label || !label->Visible() || label->Caption().empty()) continue;
    RECT r = label->BoundsRect();
    if (PtInRect(&r, p)) return label->TooltipText();
  }
  return std::wstring();
}

// One tooltip over the whole window whose text follows the pointer: the
// whole caption of a cut label under it, else none (the tooltip is off).
void TWinControl::UpdateTooltip(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!handle_) return;
  std::wstring text;
  // Only a move can produce text. Button and leave messages leave it empty, which hides any tip
  // that is showing.
  if (msg == WM_MOUSEMOVE) text = CutTextAt(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
  // Avoids creating the tooltip window while there is nothing to show.
  if (!tooltip_ && text.empty()) return;
  TOOLINFOW tool = {};
  tool.cbSize = sizeof(tool);
  // TTF_IDISHWND with uId set to the window itself makes one tool cover the whole client area, so
  // it serves every label.
  tool.uFlags = TTF_IDISHWND;
  tool.hwnd = handle_;
  tool.uId = reinterpret_cast<UINT_PTR>(handle_);
  if (!tooltip_) {
    // Owned popup: TTS_ALWAYSTIP shows tips even when the window is inactive, and TTS_NOPREFIX
    // keeps ampersands in captions literal.
    tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, handle_, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    if (!tooltip_) return;
    // The tool is registered with empty text; the real text arrives through TTM_UPDATETIPTEXTW
    // below.
    tool.lpszText = const_cast<wchar_t*>(L"");
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    // A maximum width makes long captions wrap onto several lines.
    SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, 600);
  }
  // Text is sent only when it changes, so moving over the same label does not reset a tip that is
  // showing. Empty text deactivates the tooltip.
  if (text != tipText_) {
    tipText_ = text;
    tool.lpszText = const_cast<wchar_t*>(tipText_.c_str());
    SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageW(tooltip_, TTM_ACTIVATE, tipText_.empty() ? FALSE : TRUE, 0);
  }
  // The tooltip times its popup from the mouse messages relayed to it, so each one is passed on
  // with its message time and the cursor position in screen coordinates.
  MSG relay = {handle_, msg, wParam, lParam, static_cast<DWORD>(GetMessageTime()), {}};
  GetCursorPos(&relay.pt);
  SendMessageW(tooltip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relay));
}

// Base style for CreateWindowHandle: a child window that clips its child windows and siblings, so
// painting here never covers them.
DWORD TWinControl::WindowStyle() const { return WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS; }

// Registration happens on first use, when the first control needs a window.
const wchar_t* TWinControl::LibraryWindowClass() {
  RegisterWindowClass();
  return kWindowClass;
}

// Creates the window at the stored bounds with the current caption, visibility and enabled state.
// Passing this as the create parameter lets VclWindowProc set handle_ during WM_NCCREATE, before
// CreateWindowExW returns.
HWND TWinControl::CreateWindowHandle(HWND parentWindow) {
  DWORD style = WindowStyle() | (visible_ ? WS_VISIBLE : 0) | (enabled_ ? 0 : WS_DISABLED);
  return CreateWindowExW(WindowExStyle(), LibraryWindowClass(), Caption().c_str(), style, left_, top_, width_, height_,
                         parentWindow, nullptr, GetModuleHandleW(nullptr), this);
}

// Adopts a window created elsewhere: it is mapped and its messages are routed through
// VclWindowProc. The previous procedure is kept for DefaultHandler and for DestroyHandle to
// restore. A null handle is ignored.
void TWinControl::SubclassHandle(HWND hwnd) {
  if (!hwnd) return;
  handle_ = hwnd;
  WindowMap()[hwnd] = this;
  oldWndProc_ =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(VclWindowProc)));
}

// Creates the window once the parent has one, then recurses into windowed children, which stayed
// without a window until now. If the parent has no window yet, this returns and the parent's own
// EnsureHandle reaches this control later.
void TWinControl::EnsureHandle() {
  if (!handle_) {
    if (!parent_ || !parent_->handle_) return;
    HWND h = CreateWindowHandle(parent_->handle_);
    if (h && !handle_) handle_ = h;  // a native control adopted without SubclassHandle
    if (!handle_) return;
  }
  for (TControl* c : controls_) {
    if (c->IsWindowed()) static_cast<TWinControl*>(c)->EnsureHandle();
  }
}

void TWinControl::SetParent(TWinControl* parent) {
  // A control taken out of every parent loses its window; it gets a new one
  // when it is placed again (forms never have a parent, so theirs stays).
  if (!parent && parent_) DestroyHandle();
  TControl::SetParent(parent);
}

// Appends the child on top of the z-order. A windowed child that still has a window is reparented
// and put on top at its stored position. Otherwise EnsureHandle gives it a window if this control
// already has one.
void TWinControl::InsertControl(TControl* control) {
  controls_.push_back(control);
  if (!control->IsWindowed()) return;
  auto* w = static_cast<TWinControl*>(control);
  if (w->handle_ && handle_) {
    ::SetParent(w->handle_, handle_);
    SetWindowPos(w->handle_, HWND_TOP, w->left_, w->top_, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
  } else {
    w->EnsureHandle();
  }
}

// Clears mouse and hover state that points at the child, so later mouse messages never reach a
// control that has left; a pending click is cancelled too. The area a visible graphic child
// covered is invalidated, because nothing else would repaint it.
void TWinControl::RemoveControl(TControl* control) {
  controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
  if (mouseControl_ == control) {
    mouseControl_ = nullptr;
    clickPending_ = false;
  }
  if (hoverControl_ == control) hoverControl_ = nullptr;
  if (handle_ && !control->IsWindowed() && control->Visible()) {
    RECT r = control->BoundsRect();
    InvalidateRect(handle_, &r, FALSE);
  }
}

// The list order is both paint order and hit-test order: the end is the front and the start is the
// back. Windowed children also move in the system z-order, while graphic ones repaint. Controls
// that are not children are ignored.
void TWinControl::RaiseControl(TControl* control, bool toFront) {
  int index = IndexOfControl(control);
  if (index < 0) return;
  controls_.erase(controls_.begin() + index);
  if (toFront) {
    controls_.push_back(control);
  } else {
    controls_.insert(controls_.begin(), control);
  }
  if (control->IsWindowed()) {
    HWND h = static_cast<TWinControl*>(control)->handle_;
    if (h) SetWindowPos(h, toFront ? HWND_TOP : HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  } else {
    control->Invalidate();
  }
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
  // Unchanged bounds skip SetWindowPos and the WM_WINDOWPOSCHANGED it would send back.
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  StoreBounds(left, top, width, height);
  if (handle_) {
    SetWindowPos(handle_, nullptr, left_, top_, width_, height_, SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void TWinControl::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  // SW_SHOWNA shows the window without activating it, so the active window keeps the focus.
  if (handle_) ShowWindow(handle_, visible ? SW_SHOWNA : SW_HIDE);
}

void TWinControl::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (handle_) EnableWindow(handle_, enabled);
  Invalidate();
}

// A control is showing only when it and every ancestor are visible; a control without a parent
// reports false here.
bool TWinControl::Showing() const { return visible_ && parent_ && parent_->Showing(); }

void TWinControl::Invalidate() {
  // FALSE requests no background erase, because WM_PAINT redraws the whole update area from the
  // back buffer.
  if (handle_) InvalidateRect(handle_, nullptr, FALSE);
}

// Once a window exists, the width comes from the system client rectangle, which excludes borders.
// Before that, the stored outer width is returned.
int TWinControl::ClientWidth() const {
  RECT r;
  if (handle_ && GetClientRect(handle_, &r)) return r.right;
  return width_;
}

int TWinControl::ClientHeight() const {
  RECT r;
  if (handle_ && GetClientRect(handle_, &r)) return r.bottom;
  return height_;
}

// Clips the window to a rounded rectangle; when neither size is positive the region is removed
// (null). Example: a 100x40 control with 8x8 corners gets CreateRoundRectRgn(0, 0, 101, 41, 8, 8).
void TWinControl::SetRoundedRegion(int ellipseWidth, int ellipseHeight) {
  if (!handle_) return;
  HRGN rgn = nullptr;
  if (ellipseWidth > 0 || ellipseHeight > 0) {
    rgn = CreateRoundRectRgn(0, 0, width_ + 1, height_ + 1, ellipseWidth, ellipseHeight);
  }
  SetWindowRgn(handle_, rgn, TRUE);  // the system owns the region now
}

// ---------------------------------------------------------------- painting

void TWinControl::PaintWindow(HDC dc) {
  // Fills the client area with Color, then draws graphic children over it. Any DC is painted this
  // way, whether the back buffer, a print DC or a PaintTo target.
  RECT r = {0, 0, ClientWidth(), ClientHeight()};
  HBRUSH brush = CreateSolidBrush(ColorToRGB(Color()));
  FillRect(dc, &r, brush);
  DeleteObject(brush);
  PaintGraphicChildren(dc);
}

// Children are painted in list order, so later ones cover earlier ones, matching the back-to-front
// hit test of ControlAtPos. The clip keeps each child inside its bounds, and the viewport offset
// moves its 0,0 to its top-left corner. SaveDC and RestoreDC undo both before the next child.
void TWinControl::PaintGraphicChildren(HDC dc) {
  for (TControl* c : controls_) {
    if (c->IsWindowed() || !c->Visible()) continue;
    RECT r = c->BoundsRect();
    // RectVisible respects the clip that PaintMessage set, so children outside the update area are
    // skipped.
    if (!RectVisible(dc, &r)) continue;
    int saved = SaveDC(dc);
    IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
    OffsetViewportOrgEx(dc, r.left, r.top, nullptr);
    static_cast<TGraphicControl*>(c)->Paint(dc);
    RestoreDC(dc, saved);
  }
}

void TWinControl::PaintMessage() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(handle_, &ps);
  RECT client;
  GetClientRect(handle_, &client);
  // An empty client area or update area is skipped, but BeginPaint and EndPaint still pair up so
  // the update region is validated.
  if (client.right > 0 && client.bottom > 0 && !IsRectEmpty(&ps.rcPaint)) {
    // Everything goes to a back buffer first so nothing flickers.
    HDC mem = CreateCompatibleDC(dc);
    // The bitmap is made compatible with dc rather than mem, because a new memory DC holds a 1x1
    // monochrome bitmap. It spans the whole client area so coordinates need no offset. Example:
    // client 300x200 with rcPaint 10,10–60,40 gives a 300x200 bitmap, of which 50x30 is copied to
    // 10,10.
    HBITMAP bmp = CreateCompatibleBitmap(dc, client.right, client.bottom);
    HGDIOBJ old = SelectObject(mem, bmp);
    IntersectClipRect(mem, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom);
    PaintWindow(mem);
    BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left, ps.rcPaint.bottom - ps.rcPaint.top,
           mem, ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
    // The original bitmap goes back into mem before bmp is deleted, since a bitmap still selected
    // into a DC cannot be deleted.
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
  }
  EndPaint(handle_, &ps);
}

// Draws the control into any DC with its client 0,0 at x,y, clipped to its client size and to its
// window region if it has one. Windowed children follow recursively after it, so they lie on top.
void TWinControl::PaintTo(HDC dc, int x, int y) {
  int saved = SaveDC(dc);
  OffsetViewportOrgEx(dc, x, y, nullptr);
  IntersectClipRect(dc, 0, 0, ClientWidth(), ClientHeight());
  if (handle_) {
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    // ExtSelectClipRgn takes device coordinates and ignores the viewport origin, so the window
    // region is shifted by the origin set above.
    if (GetWindowRgn(handle_, rgn) != ERROR) {
      POINT org;
      GetViewportOrgEx(dc, &org);
      OffsetRgn(rgn, org.x, org.y);
      ExtSelectClipRgn(dc, rgn, RGN_AND);
    }
    DeleteObject(rgn);
  }
  // Subclassed native controls draw themselves through WM_PRINT, while library windows use
  // PaintWindow directly.
  if (IsSubclassed()) {
    SendMessageW(handle_, WM_PRINT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_NONCLIENT | PRF_ERASEBKGND);
  } else {
    PaintWindow(dc);
  }
  for (TControl* c : controls_) {
    // Child positions are in this control's client coordinates and the viewport is already offset,
    // so the offsets add up. Example: this at 10,10 and a child at 5,5 paints the child at 15,15.
    if (c->IsWindowed() && c->Visible()) static_cast<TWinControl*>(c)->PaintTo(dc, c->Left(), c->Top());
  }
  RestoreDC(dc, saved);
}

// ---------------------------------------------------------------- messages

LRESULT TWinControl::DefaultHandler(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Subclassed windows go back to their original procedure, and library windows get the system
  // default.
  if (oldWndProc_) return CallWindowProcW(oldWndProc_, handle_, msg, wParam, lParam);
  return DefWindowProcW(handle_, msg, wParam, lParam);
}

// Mouse input: a press goes to the top-most visible, enabled graphic child
// under the pointer, else to this control; that target keeps the mouse until
// the button is released, and a left press and release on the same target
// is a click.
// Fires OnMouseLeave of the graphic child the pointer was over when it moves
// to another one (target) or off the window (null); asks the system for
// WM_MOUSELEAVE while a child is under the pointer.
void TWinControl::TrackHover(TControl* target) {
  // hoverControl_ changes before MouseLeave fires, so that handler already sees the new state.
  // TME_LEAVE ends after one WM_MOUSELEAVE, which is why it is requested again for each new child.
  if (target == hoverControl_) return;
  TControl* left = hoverControl_;
  hoverControl_ = target;
  if (target && handle_) {
    TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, handle_, 0};
    TrackMouseEvent(&track);
  }
  if (left) left->MouseLeave();
}

// Always returns false, so VclWindowProc still passes every mouse message to DefaultHandler and
// native controls keep their own mouse behaviour. self guards this control and alive guards the
// target, since any event handler may free either.
bool TWinControl::HandleMouse(UINT msg, WPARAM wParam, LPARAM lParam) {
  POINT p = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  TShiftState shift = ShiftFromKeys(wParam);
  TWeakRef self(this);
  // Converts client coordinates into the target's own. Example: point 50,30 over a child at 40,20
  // gives 10,10, while this control keeps 50,30.
  auto local = [](TControl* target, TWinControl* host, POINT at) {
    return target == host ? at : POINT{at.x - target->Left(), at.y - target->Top()};
  };
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK: {
      TMouseButton button = (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK)   ? mbLeft
                            : (msg == WM_RBUTTONDOWN || msg == WM_RBUTTONDBLCLK) ? mbRight
                                                                                 : mbMiddle;
      bool dbl = msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK || msg == WM_MBUTTONDBLCLK;
      // The press picks the target that keeps the mouse until release, and only a single left
      // press arms a click. A left double click fires DblClick, then MouseDown with ssDouble.
      // Capture is taken only for library windows.
      TControl* target = ControlAtPos(p);
      if (!target) target = this;
      mouseControl_ = target;
      mouseButton_ = button;
      clickPending_ = button == mbLeft && !dbl;
      if (!IsSubclassed()) SetCapture(handle_);
      POINT at = local(target, this, p);
      TWeakRef alive(target);
      if (dbl && button == mbLeft) {
        target->DblClick();
        if (!alive.Alive()) return false;
      }
      target->MouseDown(button, shift | (dbl ? ssDouble : 0), at.x, at.y);
      return false;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
      TMouseButton button = msg == WM_LBUTTONUP ? mbLeft : msg == WM_RBUTTONUP ? mbRight : mbMiddle;
      // The release goes to the target of the matching press. A different button, or a release
      // with no recorded press, goes to whatever lies under the pointer.
      TControl* target = mouseControl_ && mouseButton_ == button ? mouseControl_ : ControlAtPos(p);
      if (!target) target = this;
      bool click = clickPending_ && button == mbLeft && target == mouseControl_;
      mouseControl_ = nullptr;
      clickPending_ = false;
      // ReleaseCapture sends WM_CAPTURECHANGED, so this control is checked again before going on.
      if (!IsSubclassed() && GetCapture() == handle_) ReleaseCapture();
      if (!self.Alive()) return false;
      POINT at = local(target, this, p);
      TWeakRef alive(target);
      // A click needs the release inside the target. Example: on an 80-wide child, a release at x
      // 85 gives no Click but still a MouseUp.
      if (click && at.x >= 0 && at.y >= 0 && at.x < target->Width() && at.y < target->Height()) {
        target->Click();
        if (!alive.Alive()) return false;
      }
      target->MouseUp(button, shift, at.x, at.y);
      return false;
    }
    case WM_MOUSEMOVE: {
      // While a button is held, moves go to the pressed target even outside its bounds.
      TControl* target = mouseControl_ ? mouseControl_ : ControlAtPos(p);
      if (!target) target = this;
      TWeakRef alive(target);
      // Pointing at this control itself counts as no hover child.
      TrackHover(target == this ? nullptr : target);
      if (!self.Alive() || !alive.Alive()) return false;
      POINT at = local(target, this, p);
      target->MouseMove(shift, at.x, at.y);
      return false;
    }
  }
  return false;
}

bool TWinControl::HandleSetCursor(LPARAM lParam) {
  // Only the client area is handled, so the system keeps its sizing cursors on borders. Order of
  // preference: the screen-wide cursor, the graphic child under the pointer, then this control.
  // With none set, native controls keep their own cursor and library windows show an arrow.
  if (LOWORD(lParam) != HTCLIENT) return false;
  if (Screen->Cursor() != crDefault) {
    ::SetCursor(LoadCursorOf(Screen->Cursor()));
    return true;
  }
  POINT p;
  GetCursorPos(&p);
  ScreenToClient(handle_, &p);
  TControl* c = ControlAtPos(p);
  TCursor cursor = c ? c->Cursor() : crDefault;
  if (cursor == crDefault) cursor = Cursor();
  if (cursor == crDefault) {
    if (IsSubclassed()) return false;
    cursor = crArrow;
  }
  ::SetCursor(LoadCursorOf(cursor));
  return true;
}

// Returning true means result is set. Returning false lets VclWindowProc call DefaultHandler.
bool TWinControl::WndProc(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (msg) {
    case WM_PAINT:
      // Native controls paint themselves.
      if (IsSubclassed()) return false;
      PaintMessage();
      result = 0;
      return true;
    case WM_ERASEBKGND:
      if (IsSubclassed()) return false;
      result = 1;  // WM_PAINT fills everything from the back buffer
      return true;
    case WM_PRINTCLIENT:
      if (IsSubclassed()) return false;
      // Paints straight into the given DC, without the back buffer.
      PaintWindow(reinterpret_cast<HDC>(wParam));
      result = 0;
      return true;
    case WM_SETCURSOR:
      // wParam names the window under the pointer; messages that concern a child window are left
      // to default handling.
      if (reinterpret_cast<HWND>(wParam) != handle_ || !HandleSetCursor(lParam)) return false;
      result = TRUE;
      return true;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_MOUSEMOVE:
      UpdateTooltip(msg, wParam, lParam);
      return HandleMouse(msg, wParam, lParam);
    case WM_MOUSELEAVE:
      // Empty text hides the tip, and the hover child gets MouseLeave.
      UpdateTooltip(msg, wParam, lParam);
      TrackHover(nullptr);
      return false;
    case WM_CAPTURECHANGED:
      if (!IsSubclassed()) {
        // A handler took the mouse away (a window drag): no click follows.
        mouseControl_ = nullptr;
        clickPending_ = false;
      }
      return false;
    case WM_COMMAND:
      // Children report to their parent; the notification is forwarded to the child's own object.
      // lParam 0 marks a menu or accelerator command.
      if (lParam) {
        TWinControl* child = FindControl(reinterpret_cast<HWND>(lParam));
        if (child && child != this) {
          child->CommandNotify(HIWORD(wParam));
          result = 0;
          return true;
        }
      }
      return false;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      TWinControl* child = header ? FindControl(header->hwndFrom) : nullptr;
      // The child decides whether it handled the notification and sets result itself.
      if (child && child != this) return child->NotifyNotify(header, result);
      return false;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN: {
      TWinControl* child = FindControl(reinterpret_cast<HWND>(lParam));
      // The child chooses its colours; a null brush falls back to default handling.
      HBRUSH brush = child && child != this ? child->CtlColor(reinterpret_cast<HDC>(wParam)) : nullptr;
      if (!brush) return false;
      result = reinterpret_cast<LRESULT>(brush);
      return true;
    }
    case WM_MOUSEWHEEL: {
      // The wheel goes to the window with the focus; scroll the scroll box
      // under the pointer instead.
      POINT p = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // Walks up from the window under the pointer to the nearest scroll box whose vertical bar is
      // visible.
      TControl* c = FindControl(WindowFromPoint(p));
      while (c &&
             !(dynamic_cast<TScrollBox*>(c) && static_cast<TScrollBox*>(c)->VertScrollBar().IsScrollBarVisible())) {
        c = c->Parent();
      }
      if (!c) return false;
      TControlScrollBar& bar = static_cast<TScrollBox*>(c)->VertScrollBar();
      // Each notch scrolls 3 increments. Example: delta 240 gives 2 notches and moves the bar up 6
      // increments, and -120 moves it down 3. Integer division means a delta below WHEEL_DELTA
      // scrolls nothing.
      int notches = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
      bar.SetPosition(bar.Position() - notches * 3 * bar.Increment());
      result = 0;
      return true;
    }
    case WM_WINDOWPOSCHANGED: {
      auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
      // Nothing is stored when the window was neither moved nor sized, or is minimised. For child
      // windows the screen rectangle is mapped to parent client coordinates; top-level windows
      // keep screen coordinates.
      if ((wp->flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE) && !IsIconic(handle_)) {
        // Keep the bounds in step when the system moves the window (drags).
        RECT r;
        GetWindowRect(handle_, &r);
        if (GetWindowLongW(handle_, GWL_STYLE) & WS_CHILD) {
          MapWindowPoints(nullptr, GetParent(handle_), reinterpret_cast<POINT*>(&r), 2);
        }
        StoreBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
      }
      return false;
    }
  }
  return false;
}

// Screen position of the client area's 0,0; without a window, the base computation is used.
POINT TWinControl::ClientOrigin() const {
  POINT p = {0, 0};
  if (handle_) {
    ClientToScreen(handle_, &p);
    return p;
  }
  return TControl::ClientOrigin();
}
