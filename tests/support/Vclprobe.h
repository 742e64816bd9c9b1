// Test helpers for windows built on our class library: render a control into
// a bitmap, and press the mouse at a point through the real window messages
// (which exercises the hit test).
#pragma once

#include "classlib/Vcl.h"
#include "tests/support/Bitmapprobe.h"

#include <memory>

// Renders a windowed control as it would look on screen (children included).
inline std::unique_ptr<BitmapProbe> RenderControl(TWinControl* control) {
  auto probe = std::make_unique<BitmapProbe>(control->Width(), control->Height());
  control->PaintTo(probe->Dc(), 0, 0);
  return probe;
}

// A left click at a client point of a windowed control: button down and up
// sent to its window, as the system would.
inline void ClickAt(TWinControl* control, int x, int y) {
  HWND h = control->Handle();
  SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  if (IsWindow(h)) SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

// Moves a form to the bottom-left corner of the screen, clear of the centre
// where other test programs on the same display show (and capture) theirs.
inline void MoveToTestCorner(TForm* form) {
  form->SetBounds(0, GetSystemMetrics(SM_CYSCREEN) - form->Height(), form->Width(), form->Height());
}

inline void MouseMessageAt(TWinControl* control, UINT msg, int x, int y, WPARAM keys = 0) {
  SendMessageW(control->Handle(), msg, keys, MAKELPARAM(x, y));
}
