// Fitting a label's caption to its box: translations run longer than the
// texts our layouts were drawn for, so a caption that does not fit is shown in
// a smaller face or on more lines, and only cut (then offered whole as a
// tooltip) when neither is enough.
#include <cstdlib>
#include <cstddef>
#include <cstring>

#include "classlib/Vcl.h"

namespace {

// Smallest face a caption may shrink to: four fifths of its own, 11 pixels at least.
int SmallestHeight(int height) {
  const int own = std::abs(height);
  const int smallest = (own * 4 + 4) / 5;
  return smallest < 11 ? (own < 11 ? own : 11) : smallest;
}

HFONT MakeFace(const LOGFONTW& base, int height) {
  LOGFONTW lf = base;
  lf.lfHeight = base.lfHeight < 0 ? -height : height;
  return CreateFontIndirectW(&lf);
}

// Whether the text fits the box; air is the height it must leave free.
bool TextFits(HDC dc, HFONT face, const std::wstring& text, UINT flags, int width, int height, int air = 0) {
  HGDIOBJ old = SelectObject(dc, face);
  RECT r = {0, 0, width, 0};
  DrawTextW(dc, text.c_str(), -1, &r, flags | DT_CALCRECT);
  SelectObject(dc, old);
  return r.right - r.left <= width && r.bottom - r.top + air <= height;
}

// Lines that a one-line label is broken into need some air around them: a
// button whose two lines fill it to its edges reads worse than one line in
// a smaller face.
const int kAirOfMoreLines = 4;

}  // namespace

TLabel::~TLabel() {
  if (fit_.Face) DeleteObject(fit_.Face);
  if (shared_.Face) DeleteObject(shared_.Face);
  if (faceGroup_) {
    auto& members = *faceGroup_;
    for (size_t i = 0; i < members.size(); ++i) {
      if (members[i] == this) {
        members.erase(members.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
  }
}

void TLabel::ShareFace(const std::vector<TLabel*>& labels) {
  auto group = std::make_shared<std::vector<TLabel*>>(labels);
  for (TLabel* label : labels) {
    label->faceGroup_ = group;
    label->Invalidate();
  }
}

bool TLabel::FittingOn() const {
  for (const TWinControl* p = Parent(); p; p = p->Parent()) {
    if (const auto* form = dynamic_cast<const TForm*>(p)) return form->FitTexts();
  }
  return false;
}

const TLabel::FIT& TLabel::Fitted() const {
  const FIT& own = OwnFitted();
  if (!faceGroup_ || own.Cut || own.Caption.empty() || !own.On) return own;
  // The smallest face any other caption of the row fits in (a cut one
  // needs the smallest allowed).
  int height = own.FontHeight;
  for (const TLabel* other : *faceGroup_) {
    if (other == this || other->Caption().empty()) continue;
    const FIT& theirs = other->OwnFitted();
    const int needed = theirs.Cut ? SmallestHeight(theirs.Base.lfHeight) : theirs.FontHeight;
    if (needed < height) height = needed;
  }
  if (height >= own.FontHeight || height < SmallestHeight(own.Base.lfHeight)) return own;
  FIT& s = shared_;
  if (!s.Face || s.FontHeight != height || s.Caption != own.Caption || s.Wrap != own.Wrap ||
      std::memcmp(&s.Base, &own.Base, sizeof(s.Base)) != 0) {
    if (s.Face) DeleteObject(s.Face);
    s.Face = MakeFace(own.Base, height);
    s.Caption = own.Caption;
    s.Base = own.Base;
    s.FontHeight = height;
  }
  s.On = own.On;
  s.Wrap = own.Wrap;
  s.Shown = own.Shown;
  s.Cut = false;
  return s;
}

const TLabel::FIT& TLabel::OwnFitted() const {
  LOGFONTW base = {};
  GetObjectW(Font().Handle(), sizeof(base), &base);
  const bool on = FittingOn();
  FIT& f = fit_;
  if (f.Caption == Caption() && f.Width == width_ && f.Height == height_ && f.WrapSet == wordWrap_ &&
      f.Ellipsis == ellipsis_ && f.On == on && f.Margin == textMargin_ && f.BreakWords == breakLongWords_ &&
      std::memcmp(&f.Base, &base, sizeof(base)) == 0) {
    return f;
  }
  f.Margin = textMargin_;
  f.BreakWords = breakLongWords_;
  f.Caption = Caption();
  f.Width = width_;
  f.Height = height_;
  f.WrapSet = wordWrap_;
  f.Ellipsis = ellipsis_;
  f.On = on;
  f.Base = base;
  if (f.Face) DeleteObject(f.Face);
  f.Face = nullptr;
  f.FontHeight = std::abs(base.lfHeight);
  f.Wrap = wordWrap_;
  f.Shown = f.Caption;
  f.Cut = false;
  if (f.Caption.empty() || (!on && ellipsis_ == epNone)) return f;

  HDC dc = GetDC(nullptr);
  const UINT flags = DrawFlags() & ~static_cast<UINT>(DT_WORDBREAK);
  const int width = TextWidth();
  bool fitted = TextFits(dc, Font().Handle(), f.Caption, DrawFlags(), width, height_);
  // Try a smaller face first on the label's own lines, then on more lines.
  for (int h = f.FontHeight; on && !fitted && h >= SmallestHeight(base.lfHeight); --h) {
    HFONT face = MakeFace(base, h);
    if (TextFits(dc, face, f.Caption, DrawFlags(), width, height_)) {
      fitted = true;
    } else if (!wordWrap_ && TextFits(dc, face, f.Caption, flags | DT_WORDBREAK, width, height_, kAirOfMoreLines)) {
      fitted = true;
      f.Wrap = true;
    }
    if (fitted) f.FontHeight = h;
    if (fitted && h != std::abs(base.lfHeight)) {
      f.Face = face;
    } else {
      DeleteObject(face);
    }
  }
  if (!fitted && (on || ellipsis_ == epEndEllipsis)) {
    HGDIOBJ old = SelectObject(dc, Font().Handle());
    f.Shown = CutToBox(dc);
    SelectObject(dc, old);
    f.Cut = f.Shown != f.Caption;
  }
  ReleaseDC(nullptr, dc);
  return f;
}

int TLabel::ShownFontHeight() const { return Fitted().FontHeight; }

bool TLabel::ShownWordWrap() const { return Fitted().Wrap; }

bool TLabel::TextCut() const { return Fitted().Cut; }

std::wstring TLabel::TooltipText() const {
  const FIT& f = Fitted();
  return f.Cut ? f.Caption : std::wstring();
}

void TForm::SetFitTexts(bool value) {
  fitTexts_ = value;
  Invalidate();
}
