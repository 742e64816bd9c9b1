/*
 * A single-line edit control whose text and options are kept in fields until a window exists, then
 * applied to it. text_ holds the last known text, and Text reads the window once there is one.
 * settingText_ marks text written by code, so the EN_CHANGE that follows is ignored. SetText
 * raises OnChange itself, so each change by code fires it once.
 */
#include "classlib/Vclcontrols.h"

TEdit::TEdit(TComponent* AOwner) : TNativeControl(AOwner) {
  SetWidth(121);
  SetHeight(21);
}

DWORD TEdit::WindowStyle() const {
  DWORD style = WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP | ES_AUTOHSCROLL;
  if (readOnly_) style |= ES_READONLY;
  if (numbersOnly_) style |= ES_NUMBER;
  if (alignment_ == taCenter) style |= ES_CENTER;
  if (alignment_ == taRightJustify) style |= ES_RIGHT;
  return style;
}

// The flag keeps the first text from raising OnChange when the window is made.
void TEdit::HandleCreated() {
  settingText_ = true;
  SetWindowTextW(handle_, text_.c_str());
  settingText_ = false;
  if (maxLength_ > 0) Send(EM_SETLIMITTEXT, static_cast<WPARAM>(maxLength_));
  ApplyTextMargins();
}

void TEdit::FontChanged() {
  TNativeControl::FontChanged();
  ApplyTextMargins();
}

void TEdit::SetTextMargins(int left, int right) {
  leftMargin_ = left;
  rightMargin_ = right;
  ApplyTextMargins();
}

void TEdit::ApplyTextMargins() {
  // A margin below zero means unset. If both are unset nothing is sent. If only one is set, the
  // other follows the font.
  if (!handle_ || (leftMargin_ < 0 && rightMargin_ < 0)) return;
  const WORD left = leftMargin_ < 0 ? static_cast<WORD>(EC_USEFONTINFO) : static_cast<WORD>(leftMargin_);
  const WORD right = rightMargin_ < 0 ? static_cast<WORD>(EC_USEFONTINFO) : static_cast<WORD>(rightMargin_);
  Send(EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(left, right));
  Invalidate();
}

std::wstring TEdit::Text() const { return handle_ ? WindowText() : text_; }

void TEdit::SetText(const std::wstring& text) {
  // Compared against the live text, so setting the same text raises no OnChange.
  if (text == Text()) return;
  text_ = text;
  if (handle_) {
    settingText_ = true;
    SetWindowTextW(handle_, text.c_str());
    settingText_ = false;
  }
  Change();  // as for a change by the user
}

void TEdit::SetReadOnly(bool value) {
  readOnly_ = value;
  Send(EM_SETREADONLY, value ? TRUE : FALSE);
}

void TEdit::SetNumbersOnly(bool value) {
  numbersOnly_ = value;
  if (!handle_) return;
  // ES_NUMBER is switched on the live window by editing its style, with no need to create it
  // again.
  LONG_PTR style = GetWindowLongPtrW(handle_, GWL_STYLE);
  style = value ? (style | ES_NUMBER) : (style & ~static_cast<LONG_PTR>(ES_NUMBER));
  SetWindowLongPtrW(handle_, GWL_STYLE, style);
}

void TEdit::SetAlignment(TAlignment value) {
  alignment_ = value;
  if (!handle_) return;
  LONG_PTR style = GetWindowLongPtrW(handle_, GWL_STYLE) & ~static_cast<LONG_PTR>(ES_CENTER | ES_RIGHT);
  if (value == taCenter) style |= ES_CENTER;
  if (value == taRightJustify) style |= ES_RIGHT;
  SetWindowLongPtrW(handle_, GWL_STYLE, style);
  Invalidate();
}

void TEdit::SetMaxLength(int value) {
  // Negative values become 0. HandleCreated sends a limit only when it is above 0.
  maxLength_ = value > 0 ? value : 0;
  if (handle_) Send(EM_SETLIMITTEXT, static_cast<WPARAM>(maxLength_));
}

void TEdit::Change() {
  if (OnChange) OnChange(this);
}

void TEdit::CommandNotify(WORD code) {
  // Only user edits reach here. Notifications caused by code are dropped, because SetText already
  // raised Change.
  if (code != EN_CHANGE || settingText_) return;
  text_ = Text();
  Change();
}
