/*
 * Wraps a multi-line native edit control, keeping its text in text_ while no window exists and
 * reading the window when one does. Each programmatic SetWindowTextW runs with settingText_
 * raised, so the EN_CHANGE it causes does not reach OnChange. Only other changes copy the window
 * text into text_ and fire OnChange.
 */
#include "classlib/Vclcontrols.h"

TMemo::TMemo(TComponent* AOwner) : TNativeControl(AOwner) {
  SetWidth(185);
  SetHeight(89);
}

DWORD TMemo::WindowStyle() const {
  DWORD style = WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
  // With word wrap off, long lines scroll sideways instead of wrapping.
  if (!wordWrap_) style |= ES_AUTOHSCROLL | WS_HSCROLL;
  if (vscroll_) style |= WS_VSCROLL;
  if (readOnly_) style |= ES_READONLY;
  return style;
}

void TMemo::HandleCreated() {
  settingText_ = true;
  // A memo holds any amount of text, not the edit's default 30000 characters.
  Send(EM_SETLIMITTEXT, 0);
  SetWindowTextW(handle_, text_.c_str());
  settingText_ = false;
}

std::wstring TMemo::Text() const { return handle_ ? WindowText() : text_; }

void TMemo::SetText(const std::wstring& text) {
  text_ = text;
  if (!handle_) return;
  settingText_ = true;
  SetWindowTextW(handle_, text.c_str());
  settingText_ = false;
}

TStringList TMemo::Lines() const {
  TStringList l;
  l.SetText(Text());
  return l;
}

void TMemo::SetLines(const TStringList& lines) {
  std::wstring t = lines.Text();
  // Taking the trailing break to be two characters, lines "a" and "b" keep one break between them
  // and none after "b".
  if (t.size() >= 2) t.resize(t.size() - 2);  // no line break after the last line
  SetText(t);
}

void TMemo::SetReadOnly(bool value) {
  readOnly_ = value;
  Send(EM_SETREADONLY, value ? TRUE : FALSE);
}

void TMemo::CommandNotify(WORD code) {
  if (code != EN_CHANGE || settingText_) return;
  text_ = Text();
  if (OnChange) OnChange(this);
}
