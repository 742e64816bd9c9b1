// TShape: rectangles and rounded rectangles painted by the parent.
#include "classlib/Vcl.h"

TShape::TShape(TComponent* AOwner) : TGraphicControl(AOwner) { StoreBounds(0, 0, 65, 65); }

void TShape::SetShape(TShapeType shape) {
  shape_ = shape;
  Invalidate();
}

void TShape::SetPenColor(TColor color) {
  penColor_ = color;
  Invalidate();
}

void TShape::SetBrushColor(TColor color) {
  brushColor_ = color;
  Invalidate();
}

void TShape::Paint(HDC dc) {
  // The pen and brush are made for each paint and deleted only after the old objects are selected
  // back, because a GDI object still selected into a DC cannot be deleted.
  HPEN pen = CreatePen(PS_SOLID, 1, ColorToRGB(penColor_));
  HBRUSH brush = CreateSolidBrush(ColorToRGB(brushColor_));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  if (shape_ == stRoundRect) {
    // For example, an 80 by 40 shape gets a 10 by 10 corner ellipse.
    int corner = (width_ < height_ ? width_ : height_) / 4;
    RoundRect(dc, 0, 0, width_, height_, corner, corner);
  } else {
    Rectangle(dc, 0, 0, width_, height_);
  }
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(pen);
  DeleteObject(brush);
}
