// TLabel: text painted by the parent.
#include "classlib/Vcl.h"

TLabel::TLabel(TComponent* AOwner) : TGraphicControl(AOwner) {
  SetParentColor(true);
  StoreBounds(0, 0, 65, 17);
}

// Measuring, fitting and painting all start from these flags, so a measured size matches what
// Paint draws.
UINT TLabel::DrawFlags() const {
  // No prefix processing: captions hold paths and names with '&' in them.
  UINT flags = DT_NOPREFIX | DT_EXPANDTABS;
  if (wordWrap_) flags |= DT_WORDBREAK;
  if (alignment_ == taCenter) flags |= DT_CENTER;
  if (alignment_ == taRightJustify) flags |= DT_RIGHT;
  if (rtlReading_) flags |= DT_RTLREADING;
  if (breakLongWords_) flags |= DT_EDITCONTROL;
  return flags;
}

// For example, width 100 with margin 5 leaves 90; a margin of 50 or more leaves 1, never zero or
// less.
int TLabel::TextWidth() const {
  const int w = width_ - 2 * textMargin_;
  return w > 1 ? w : 1;
}

// Measured on the screen DC in the label's own font, not in a fitted face. With wrap the text is
// broken at the full width_, and without wrap a zero width lets DT_CALCRECT widen the rectangle to
// the one line.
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

// Width is checked against the width inside the margins, height against the whole box height.
bool TLabel::FitsBox(HDC dc, const std::wstring& text) const {
  RECT r = {0, 0, wordWrap_ ? TextWidth() : 0, 0};
  DrawTextW(dc, text.c_str(), -1, &r, DrawFlags() | DT_CALCRECT);
  return r.right - r.left <= TextWidth() && r.bottom - r.top <= height_;
}

// The longest start of the caption that fits the box with "..." after it (none
// at all: the ellipsis alone, clipped like any text), in the face selected
// into dc.
std::wstring TLabel::CutToBox(HDC dc) const {
  const std::wstring& caption = Caption();
  if (FitsBox(dc, caption)) return caption;
  auto cut = [&](size_t n) {
    if (n > 0 && IS_HIGH_SURROGATE(caption[n - 1])) --n;  // never half a character
    std::wstring text = caption.substr(0, n);
    while (!text.empty() && text.back() == L' ') text.pop_back();
    return text + L"...";
  };
  // Binary search over prefix lengths; low is always a length known to fit, or 0. The whole
  // caption already failed, so at most size-1 characters are tried.
  size_t low = 0;
  size_t high = caption.size() - 1;
  while (low < high) {
    // Rounding up makes mid greater than low, so each pass shrinks the range and the loop ends.
    // For example, with low 0 and high 9, mid is 5; if it fits, low becomes 5 and the next mid is
    // 7.
    const size_t mid = (low + high + 1) / 2;
    if (FitsBox(dc, cut(mid))) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  return cut(low);
}

std::wstring TLabel::ShownText() const { return Fitted().Shown; }

void TLabel::AdjustBounds() {
  // adjusting_ keeps a nested call from resizing again while the new bounds are being stored.
  if (!autoSize_ || adjusting_) return;
  SIZE s = TextExtent();
  int width = wordWrap_ ? width_ : s.cx;
  int left = left_;
  // The right edge stays put: left 10, width 100 and a 40-wide text give left 70. Centred text
  // gives left 40 instead.
  if (!wordWrap_ && alignment_ == taRightJustify) left = left_ + width_ - width;
  if (!wordWrap_ && alignment_ == taCenter) left = left_ + (width_ - width) / 2;
  adjusting_ = true;
  TControl::SetBounds(left, top_, width, s.cy);
  adjusting_ = false;
}

void TLabel::SetBounds(int left, int top, int width, int height) {
  // For an auto-size label, the width and height given here are replaced at once by the text's
  // extent.
  TControl::SetBounds(left, top, width, height);
  AdjustBounds();
}

void TLabel::SetCaption(const std::wstring& caption) {
  TControl::SetCaption(caption);
  AdjustBounds();
  // A new caption can change the face the whole row shows.
  if (faceGroup_) {
    for (TLabel* other : *faceGroup_) {
      if (other != this) other->Invalidate();
    }
  }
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

void TLabel::SetEllipsisPosition(TEllipsisPosition value) {
  ellipsis_ = value;
  Invalidate();
}

void TLabel::SetAutoSize(bool value) {
  autoSize_ = value;
  AdjustBounds();
}

void TLabel::SetTextMargin(int value) {
  // Negative margins are treated as 0.
  textMargin_ = value < 0 ? 0 : value;
  Invalidate();
}

void TLabel::SetBreakLongWords(bool value) {
  breakLongWords_ = value;
  Invalidate();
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
  // An empty caption paints only the background.
  if (Caption().empty()) return;
  r.left += textMargin_;
  r.right -= textMargin_;
  // Fitted may give a smaller face, more lines, or a cut text with an ellipsis in place of the
  // caption.
  const FIT& fit = Fitted();
  const std::wstring& text = fit.Shown;
  UINT flags = DrawFlags();
  if (fit.Wrap) flags |= DT_WORDBREAK;
  HGDIOBJ old = SelectObject(dc, fit.Face ? fit.Face : Font().Handle());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, enabled_ ? ColorToRGB(Font().Color()) : GetSysColor(COLOR_GRAYTEXT));
  // The text is measured on a copy so that r keeps its box. tlCenter moves the text down by half
  // the free height, any other non-top layout by all of it; for example, box 32 and text 16 with
  // tlCenter give top 8.
  if (layout_ != tlTop) {
    RECT calc = r;
    DrawTextW(dc, text.c_str(), -1, &calc, flags | DT_CALCRECT);
    int textHeight = calc.bottom - calc.top;
    r.top += layout_ == tlCenter ? (height_ - textHeight) / 2 : height_ - textHeight;
  }
  DrawTextW(dc, text.c_str(), -1, &r, flags);
  SelectObject(dc, old);
}
