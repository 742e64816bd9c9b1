// TScrollBox: a container whose children move when it scrolls; the ranges
// are set by code.
#include "classlib/Vcl.h"

// ---------------------------------------------------------------- scroll bars

bool TControlScrollBar::IsScrollBarVisible() const {
  // The bar is only needed when the scrolled extent exceeds the client size along its axis;
  // Visible alone does not show it.
  int client = bar_ == SB_VERT ? box_->ClientHeight() : box_->ClientWidth();
  return visible_ && range_ > client;
}

int TControlScrollBar::MaxPosition() const {
  int client = bar_ == SB_VERT ? box_->ClientHeight() : box_->ClientWidth();
  // For example, range 500 and client height 200 give a largest position of 300; a range not above
  // the client size gives 0.
  return range_ > client ? range_ - client : 0;
}

void TControlScrollBar::SetRange(int range) {
  // Negative ranges count as 0. UpdateScrollBars then shows or hides the bar and clamps the
  // position, which may scroll the children back.
  range_ = range < 0 ? 0 : range;
  box_->UpdateScrollBars();
}

void TControlScrollBar::SetVisible(bool visible) {
  visible_ = visible;
  box_->UpdateScrollBars();
}

void TControlScrollBar::SetPosition(int position) {
  int max = MaxPosition();
  if (position > max) position = max;
  if (position < 0) position = 0;
  if (position == position_) return;
  // Children move opposite to the position: going from 0 to 40 gives delta -40, so every child's
  // Top drops by 40 and the content slides up.
  int delta = position_ - position;
  position_ = position;
  box_->ScrollBy(bar_ == SB_HORZ ? delta : 0, bar_ == SB_VERT ? delta : 0);
  if (box_->Handle() && IsScrollBarVisible()) SetScrollPos(box_->Handle(), bar_, position_, TRUE);
}

// ---------------------------------------------------------------- the box

TScrollBox::TScrollBox(TComponent* AOwner) : TWinControl(AOwner) {
  SetColor(clWindow);
  StoreBounds(0, 0, 185, 41);
}

DWORD TScrollBox::WindowStyle() const { return TWinControl::WindowStyle(); }

void TScrollBox::ScrollBy(int dx, int dy) {
  for (TControl* c : controls_) {
    if (c->IsWindowed()) {
      // Windowed children go through SetBounds so their windows follow. Graphic ones only get new
      // stored bounds, and the Invalidate below repaints them at the new place.
      c->SetBounds(c->Left() + dx, c->Top() + dy, c->Width(), c->Height());
    } else {
      StoreChildBounds(c, c->Left() + dx, c->Top() + dy);
    }
  }
  Invalidate();
}

void TScrollBox::StoreChildBounds(TControl* child, int left, int top) {
  child->StoreBounds(left, top, child->Width(), child->Height());
}

// Shows or hides each bar by its range and the client size, and keeps the
// positions inside the ranges (clamping scrolls the children back).
void TScrollBox::UpdateScrollBars() {
  // Re-entry guard: a call that arrives while the bars are being updated returns at once.
  if (updating_) return;
  updating_ = true;
  for (TControlScrollBar* bar : {&vert_, &horz_}) {
    if (handle_) {
      bool show = bar->IsScrollBarVisible();
      ShowScrollBar(handle_, bar->bar_, show);
      if (show) {
        SCROLLINFO si = {};
        si.cbSize = sizeof(si);
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        si.nMin = 0;
        // With nMax at range - 1 and nPage at the client size, the thumb's largest position equals
        // MaxPosition: range 500 and page 200 give 499 - 200 + 1 = 300.
        si.nMax = bar->range_ - 1;
        si.nPage = static_cast<UINT>(bar->bar_ == SB_VERT ? ClientHeight() : ClientWidth());
        si.nPos = bar->position_;
        SetScrollInfo(handle_, bar->bar_, &si, TRUE);
      }
    }
    // Runs even without a window, so a smaller range or a larger client area pulls the position
    // back into range.
    if (bar->position_ > bar->MaxPosition()) bar->SetPosition(bar->MaxPosition());
  }
  updating_ = false;
}

void TScrollBox::HandleScroll(TControlScrollBar& bar, WORD code) {
  int client = bar.bar_ == SB_VERT ? ClientHeight() : ClientWidth();
  int position = bar.Position();
  switch (code) {
    case SB_LINEUP:
      position -= bar.Increment();
      break;
    case SB_LINEDOWN:
      position += bar.Increment();
      break;
    case SB_PAGEUP:
      // A page moves by the client size; SetPosition clamps any result outside 0..MaxPosition.
      position -= client;
      break;
    case SB_PAGEDOWN:
      position += client;
      break;
    case SB_TOP:
      position = 0;
      break;
    case SB_BOTTOM:
      position = bar.MaxPosition();
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      SCROLLINFO si = {};
      si.cbSize = sizeof(si);
      si.fMask = SIF_TRACKPOS;
      // Thumb messages carry only a 16-bit position, so the 32-bit track position is read from the
      // bar. If that call fails, the position stays as it was.
      if (GetScrollInfo(handle_, bar.bar_, &si)) position = si.nTrackPos;
      break;
    }
    default:
      // Other codes, such as SB_ENDSCROLL, change nothing.
      return;
  }
  bar.SetPosition(position);
}

bool TScrollBox::WndProc(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (msg) {
    case WM_VSCROLL:
    case WM_HSCROLL:
      if (lParam) break;  // a scroll bar control of a child, not ours
      HandleScroll(msg == WM_VSCROLL ? vert_ : horz_, LOWORD(wParam));
      result = 0;
      return true;
    case WM_SIZE:
      // The client size changed, so whether each bar is needed and how far it may go are worked
      // out again before the base handling runs.
      UpdateScrollBars();
      break;
    default:
      break;
  }
  return TWinControl::WndProc(msg, wParam, lParam, result);
}
