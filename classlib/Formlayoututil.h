// Small helpers the page builders of the main window and its dialogs share to
// make and place run-time controls (every label font gets the form's
// character set).
#pragma once

#include <climits>
#include <string>

#include "classlib/Vcl.h"
#include "classlib/Vclcontrols.h"
#include "foundation/Numtextutil.h"

// Height of the name line of a device item in the main window's column; the
// plan wizard's volume items match it.
const int DEVICE_NAME_LABEL_HEIGHT = 18;

template <class T>
T* MakePageControl(TComponent* owner, TWinControl* parent, const std::wstring& name) {
  T* control = new T(owner);
  control->SetName(name);
  control->SetParent(parent);
  return control;
}

// A non-visual component (timer, image list, tray icon) with its name.
template <class T>
T* MakePageComponent(TComponent* owner, const std::wstring& name) {
  T* component = new T(owner);
  component->SetName(name);
  return component;
}

// A panel without border or bevel, opaque, double-buffered, no caption.
inline void PlacePagePanel(TPanel* panel, int left, int top, int width, int height, TColor colour) {
  panel->SetBounds(left, top, width, height);
  panel->SetColor(colour);
  panel->SetParentColor(false);
  panel->SetDoubleBuffered(true);
  panel->SetCaption(std::wstring());
}

inline void PlacePageLabel(TLabel* label, int left, int top, int width, int height, int fontHeight, TColor fontColour,
                           BYTE charset) {
  label->SetBounds(left, top, width, height);
  label->Font().SetHeight(fontHeight);
  label->Font().SetColor(fontColour);
  label->Font().SetCharset(charset);
}

// An opaque label used as a coloured area (background, bar, separator).
inline void PlaceColourLabel(TLabel* label, int left, int top, int width, int height, TColor colour) {
  label->SetBounds(left, top, width, height);
  label->SetColor(colour);
  label->SetCaption(std::wstring());
}

inline void PlacePageImage(TImage* image, int left, int top, int width, int height) {
  image->SetBounds(left, top, width, height);
  image->SetStretch(true);
}

// Pixels a button's caption keeps free of its left and right ends.
const int BUTTON_TEXT_MARGIN = 5;

// A round-cornered 100 x 32 button: a shape filled with the colour and a
// centred white label over it that takes the clicks; a long caption keeps
// clear of the button's ends.
inline void PlaceShapeButton(TShape* shape, TLabel* label, int left, int top, TColor colour, int fontHeight,
                             BYTE charset) {
  shape->SetBounds(left, top, 100, 32);
  shape->SetShape(stRoundRect);
  shape->SetPenColor(colour);
  shape->SetBrushColor(colour);
  PlacePageLabel(label, left, top, 100, 32, fontHeight, clWhite, charset);
  label->SetAlignment(taCenter);
  label->SetLayout(tlCenter);
  label->SetTransparent(true);
  label->SetCursor(crHandPoint);
  label->SetTextMargin(BUTTON_TEXT_MARGIN);
}

// A transparent label that only takes clicks (hand cursor, no text, on top).
inline void PlaceClickArea(TLabel* label, int left, int top, int width, int height) {
  label->SetBounds(left, top, width, height);
  label->SetCaption(std::wstring());
  label->SetTransparent(true);
  label->SetCursor(crHandPoint);
  label->BringToFront();
}

// Bounds, colours, font, text style, caption, cursor and visibility of a
// design-time control given to its run-time copy.
inline void CopyControlLook(const TControl* from, TControl* to) {
  to->SetBounds(from->Left(), from->Top(), from->Width(), from->Height());
  to->SetColor(from->Color());
  to->Font().Assign(from->Font());
  to->SetCaption(from->Caption());
  to->SetCursor(from->Cursor());
  to->SetVisible(from->Visible());
}

inline void CopyLabelLook(const TLabel* from, TLabel* to) {
  CopyControlLook(from, to);
  to->SetAlignment(from->Alignment());
  to->SetLayout(from->Layout());
  to->SetWordWrap(from->WordWrap());
  to->SetTransparent(from->Transparent());
  to->SetEllipsisPosition(from->EllipsisPosition());
}

inline void CopyImageLook(const TImage* from, TImage* to) {
  CopyControlLook(from, to);
  to->SetStretch(from->Stretch());
}

// The whole decimal text as a non-negative int, else -1 (hints of items).
inline int ParseIndexText(const std::wstring& text) {
  int value = -1;
  return ParseIntW(text, 0, INT_MAX, &value) ? value : -1;
}
