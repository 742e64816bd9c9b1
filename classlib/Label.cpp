// TLabel: text painted by the parent.
#include "classlib/Vcl.h"

TLabel::TLabel(TComponent* AOwner) : TGraphicControl(AOwner) {
  SetParentColor(true);
  StoreBounds(0, 0, 65, 17);
}

UINT TLabel::DrawFlags() const {
  // No prefix processing: captions hold paths and names with '&' in them.
  UINT flags = DT_NOPREFIX | DT_EXPANDTABS;
  if (wordWrap_) flags |= DT_WORDBREAK;
  if (alignment_ == taCenter) flags |= DT_CENTER;
  if (alignment_ == taRightJustify) flags |= DT_RIGHT;
  if (rtlReading_) flags |= DT_RTLREADING;
  return flags;
}

SIZE TLabel::TextExtent() const {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, Font().Handle());
  // An empty caption still measures one line.
  std::wstring text = Caption().empty() ? L" " : Caption();
  RECT r = {0, 0, wordWrap_ ? width_ : 0, 0};
  DrawTextW(dc, text.c_str(), -1, &r, DrawFlags() | DT_CALCRECT);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

void TLabel::AdjustBounds() {
  if (!autoSize_ || adjusting_) return;
  SIZE s = TextExtent();
  int width = wordWrap_ ? width_ : s.cx;
  int left = left_;
  if (!wordWrap_ && alignment_ == taRightJustify) left = left_ + width_ - width;
  if (!wordWrap_ && alignment_ == taCenter) left = left_ + (width_ - width) / 2;
  adjusting_ = true;
  TControl::SetBounds(left, top_, width, s.cy);
  adjusting_ = false;
}

void TLabel::SetBounds(int left, int top, int width, int height) {
  TControl::SetBounds(left, top, width, height);
  AdjustBounds();
}

void TLabel::SetCaption(const std::wstring& caption) {
  TControl::SetCaption(caption);
  AdjustBounds();
}

void TLabel::FontChanged() {
  Invalidate();
  AdjustBounds();
}

void TLabel::SetAlignment(TAlignment value) {
  alignment_ = value;
  Invalidate();
}

void TLabel::SetLayout(TTextLayout value) {
  layout_ = value;
  Invalidate();
}

void TLabel::SetWordWrap(bool value) {
  wordWrap_ = value;
  AdjustBounds();
  Invalidate();
}

void TLabel::SetTransparent(bool value) {
  transparent_ = value;
  Invalidate();
}

void TLabel::SetAutoSize(bool value) {
  autoSize_ = value;
  AdjustBounds();
}

void TLabel::SetRightToLeftReading(bool value) {
  rtlReading_ = value;
  Invalidate();
}

void TLabel::Paint(HDC dc) {
  RECT r = {0, 0, width_, height_};
  if (!transparent_) {
    HBRUSH brush = CreateSolidBrush(ColorToRGB(Color()));
    FillRect(dc, &r, brush);
    DeleteObject(brush);
  }
  if (Caption().empty()) return;
  UINT flags = DrawFlags();
  HGDIOBJ old = SelectObject(dc, Font().Handle());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, enabled_ ? ColorToRGB(Font().Color()) : GetSysColor(COLOR_GRAYTEXT));
  if (layout_ != tlTop) {
    RECT calc = r;
    DrawTextW(dc, Caption().c_str(), -1, &calc, flags | DT_CALCRECT);
    int textHeight = calc.bottom - calc.top;
    r.top += layout_ == tlCenter ? (height_ - textHeight) / 2 : height_ - textHeight;
  }
  DrawTextW(dc, Caption().c_str(), -1, &r, flags);
  SelectObject(dc, old);
}
