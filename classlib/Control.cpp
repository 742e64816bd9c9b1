// TControl (bounds, visibility, colours, font, Z order, events) and TFont.
#include "classlib/Vcl.h"

// System colours carry clSystemColor in the top byte and a GetSysColor index in the low byte. Any
// other value is a plain RGB value with its top byte dropped.
COLORREF ColorToRGB(TColor color) {
  if ((color & 0xFF000000) == clSystemColor) return GetSysColor(static_cast<int>(color & 0xFF));
  return color & 0x00FFFFFF;
}

// Every cursor other than the hand point and the hour glass, crDefault included, loads the arrow.
HCURSOR LoadCursorOf(TCursor cursor) {
  switch (cursor) {
    case crHandPoint:
      return LoadCursorW(nullptr, IDC_HAND);
    case crHourGlass:
      return LoadCursorW(nullptr, IDC_WAIT);
    default:
      return LoadCursorW(nullptr, IDC_ARROW);
  }
}

// ---------------------------------------------------------------- TFont

TFont::TFont() : name_(L"Tahoma"), height_(-11), color_(clWindowText) {}

TFont::~TFont() {
  if (handle_) DeleteObject(handle_);
}

void TFont::SetName(const std::wstring& name) {
  name_ = name;
  Changed(true);
}

void TFont::SetHeight(int height) {
  height_ = height;
  Changed(true);
}

void TFont::SetColor(TColor color) {
  color_ = color;
  Changed(true);
}

void TFont::SetBold(bool bold) {
  bold_ = bold;
  Changed(true);
}

void TFont::SetUnderline(bool underline) {
  underline_ = underline;
  Changed(true);
}

void TFont::SetCharset(BYTE charset) {
  charset_ = charset;
  Changed(true);
}

void TFont::Assign(const TFont& other) {
  name_ = other.name_;
  height_ = other.height_;
  color_ = other.color_;
  bold_ = other.bold_;
  underline_ = other.underline_;
  charset_ = other.charset_;
  Changed(true);
}

// The font handle is built on first use and cached until Changed deletes it. A negative height
// such as the default -11 asks for a character height rather than a cell height. The face name is
// cut off to fit LF_FACESIZE.
HFONT TFont::Handle() const {
  if (!handle_) {
    LOGFONTW lf = {};
    lf.lfHeight = height_;  // positive: cell height in pixels
    lf.lfWeight = bold_ ? FW_BOLD : FW_NORMAL;
    lf.lfUnderline = underline_ ? TRUE : FALSE;
    lf.lfCharSet = charset_;
    lf.lfQuality = DEFAULT_QUALITY;
    lstrcpynW(lf.lfFaceName, name_.c_str(), LF_FACESIZE);
    handle_ = CreateFontIndirectW(&lf);
  }
  return handle_;
}

// byUser is true from the setters, so an explicit change stops the control following its parent's
// font. ParentFontChanged passes false, keeping parentFont_ set. Each child's own Changed call
// repeats this for its children, so a change spreads down the whole tree.
void TFont::Changed(bool byUser) {
  if (handle_) {
    DeleteObject(handle_);
    handle_ = nullptr;
  }
  if (!control_) return;
  if (byUser) control_->parentFont_ = false;
  control_->FontChanged();
  if (TWinControl* w = dynamic_cast<TWinControl*>(control_)) {
    for (TControl* child : w->controls_) child->ParentFontChanged();
  }
}

// ---------------------------------------------------------------- TControl

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) { font_.control_ = this; }

// Leaves the parent (which repaints the area and forgets any mouse capture by
// this control); the component base then leaves the owner.
TControl::~TControl() {
  if (parent_) parent_->RemoveControl(this);
  parent_ = nullptr;
}

void TControl::SetParent(TWinControl* parent) {
  // Setting the current parent or the control itself does nothing.
  if (parent == parent_ || parent == this) return;
  if (parent_) parent_->RemoveControl(this);
  parent_ = parent;
  if (parent_) {
    parent_->InsertControl(this);
    // A control that follows its parent's font takes that font as soon as it joins.
    if (parentFont_) ParentFontChanged();
  }
  Invalidate();
}

void TControl::ParentFontChanged() {
  if (!parentFont_ || !parent_) return;
  // The fields are copied directly: the setters would clear parentFont_.
  const TFont& from = parent_->font_;
  font_.name_ = from.name_;
  font_.height_ = from.height_;
  font_.color_ = from.color_;
  font_.bold_ = from.bold_;
  font_.underline_ = from.underline_;
  font_.charset_ = from.charset_;
  font_.Changed(false);
}

void TControl::SetParentFont(bool value) {
  parentFont_ = value;
  if (value) ParentFontChanged();
}

void TControl::StoreBounds(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  // Negative sizes are stored as 0.
  width_ = width < 0 ? 0 : width;
  height_ = height < 0 ? 0 : height;
}

void TControl::SetBounds(int left, int top, int width, int height) {
  // Unchanged bounds cause no repaint. Otherwise the old area is invalidated before storing and
  // the new one after: moving from left 10 to left 50 repaints both places.
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  Invalidate();
  StoreBounds(left, top, width, height);
  Invalidate();
}

void TControl::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  // Invalidate skips hidden controls, so the area is invalidated directly here. That way hiding a
  // control also clears it from the parent.
  if (parent_ && parent_->handle_) {
    RECT r = BoundsRect();
    InvalidateRect(parent_->handle_, &r, FALSE);
  }
}

// A control is showing only if it is visible and every parent up the chain is showing. Without a
// parent it is never showing.
bool TControl::Showing() const { return visible_ && parent_ && parent_->Showing(); }

void TControl::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Invalidate();
}

TColor TControl::Color() const {
  // With parentColor_ set, the colour comes from the nearest parent that has its own. SetColor
  // turns this off.
  if (parentColor_ && parent_) return parent_->Color();
  return color_;
}

void TControl::SetColor(TColor color) {
  color_ = color;
  parentColor_ = false;
  Invalidate();
}

void TControl::SetParentColor(bool value) {
  parentColor_ = value;
  Invalidate();
}

void TControl::SetCaption(const std::wstring& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  Invalidate();
}

// The Z index is the control's position in its parent's list, or -1 without a parent.
int TControl::ZIndex() const { return parent_ ? parent_->IndexOfControl(this) : -1; }

void TControl::BringToFront() {
  if (parent_) parent_->RaiseControl(this, true);
}

void TControl::SendToBack() {
  if (parent_) parent_->RaiseControl(this, false);
}

void TControl::Invalidate() {
  if (parent_ && parent_->handle_ && visible_) {
    RECT r = BoundsRect();
    InvalidateRect(parent_->handle_, &r, FALSE);
  }
}

// Offsets add up through every parent: a control at (5, 7) inside a parent whose origin is (100,
// 200) has its origin at (105, 207).
POINT TControl::ClientOrigin() const {
  POINT p{left_, top_};
  if (parent_) {
    POINT o = parent_->ClientOrigin();
    p.x += o.x;
    p.y += o.y;
  }
  return p;
}

// Each event method calls its handler only when one is assigned.
void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y) {
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TControl::MouseLeave() {
  if (OnMouseLeave) OnMouseLeave(this);
}

TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner) {}
