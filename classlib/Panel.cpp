// TPanel: a windowed container in its own colour.
#include "classlib/Vcl.h"

TPanel::TPanel(TComponent* AOwner) : TWinControl(AOwner) { StoreBounds(0, 0, 185, 41); }

void TPanel::SetCaption(const std::wstring& caption) {
  TControl::SetCaption(caption);
  Invalidate();
}

// Fills the client area with Color, draws the caption on top, then paints the graphic children
// last so they appear over both.
void TPanel::PaintWindow(HDC dc) {
  RECT r = {0, 0, ClientWidth(), ClientHeight()};
  HBRUSH brush = CreateSolidBrush(ColorToRGB(Color()));
  FillRect(dc, &r, brush);
  DeleteObject(brush);
  if (!Caption().empty()) {
    HGDIOBJ old = SelectObject(dc, Font().Handle());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ColorToRGB(Font().Color()));
    // DT_NOPREFIX shows an ampersand as itself instead of as an underline marker.
    DrawTextW(dc, Caption().c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
  }
  PaintGraphicChildren(dc);
}
