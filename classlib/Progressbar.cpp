/*
 * Wraps the native progress bar. The setters keep the range, position and colours in fields and
 * also send them to the control, and HandleCreated sends every stored value again, so values set
 * earlier reach the control too.
 */
#include "classlib/Vclcontrols.h"

TProgressBar::TProgressBar(TComponent* AOwner) : TNativeControl(AOwner) {
  SetWidth(150);
  SetHeight(17);
}

DWORD TProgressBar::WindowStyle() const { return WS_CHILD | WS_CLIPSIBLINGS | (smooth_ ? PBS_SMOOTH : 0); }

void TProgressBar::HandleCreated() {
  Send(PBM_SETRANGE32, static_cast<WPARAM>(min_), static_cast<LPARAM>(max_));
  Send(PBM_SETPOS, static_cast<WPARAM>(position_));
  if (barColor_ != clNone) Send(PBM_SETBARCOLOR, 0, static_cast<LPARAM>(ColorToRGB(barColor_)));
  if (backColor_ != clNone) Send(PBM_SETBKCOLOR, 0, static_cast<LPARAM>(ColorToRGB(backColor_)));
}

void TProgressBar::SetRange(int min, int max) {
  // A reversed range collapses to one point: SetRange(10, 5) stores 10..10, and the SetPosition
  // call that follows clamps the position into it.
  if (max < min) max = min;
  min_ = min;
  max_ = max;
  Send(PBM_SETRANGE32, static_cast<WPARAM>(min_), static_cast<LPARAM>(max_));
  SetPosition(position_);
}

void TProgressBar::SetPosition(int position) {
  if (position < min_) position = min_;
  if (position > max_) position = max_;
  position_ = position;
  Send(PBM_SETPOS, static_cast<WPARAM>(position_));
}

void TProgressBar::SetBarColor(TColor color) {
  barColor_ = color;
  Send(PBM_SETBARCOLOR, 0, color == clNone ? CLR_DEFAULT : static_cast<LPARAM>(ColorToRGB(color)));
}

void TProgressBar::SetBackgroundColor(TColor color) {
  backColor_ = color;
  Send(PBM_SETBKCOLOR, 0, color == clNone ? CLR_DEFAULT : static_cast<LPARAM>(ColorToRGB(color)));
}
