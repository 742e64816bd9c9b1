/*
 * Keeps a drop-down-list combo box's items and selection in step between a string list and the
 * native control. TComboItems changes list_ first, then repeats the change with the matching CB_
 * message only when the box has a window, and keeps box_->itemIndex_ on the same item. Before a
 * window exists the index is only stored. HandleCreated copies every item and the selection into
 * the new window.
 */
#include "classlib/Vclcontrols.h"

int TComboItems::Add(const std::wstring& text) {
  int i = list_.Add(text);
  if (box_->handle_) SendMessageW(box_->handle_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  return i;
}

bool TComboItems::Insert(int index, const std::wstring& text) {
  if (!list_.Insert(index, text)) return false;
  // Inserting at or before the selected item moves the selection down one so it keeps the same
  // text: selection 2, insert at 1, selection becomes 3. No selection (-1) is never shifted.
  if (box_->itemIndex_ >= index) ++box_->itemIndex_;
  if (box_->handle_)
    SendMessageW(box_->handle_, CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.c_str()));
  return true;
}

bool TComboItems::Delete(int index) {
  if (!list_.Delete(index)) return false;
  // Deleting the selected item clears the selection; deleting one above it moves the selection up
  // one.
  if (box_->itemIndex_ == index)
    box_->itemIndex_ = -1;
  else if (box_->itemIndex_ > index)
    --box_->itemIndex_;
  if (box_->handle_) SendMessageW(box_->handle_, CB_DELETESTRING, static_cast<WPARAM>(index), 0);
  return true;
}

void TComboItems::Clear() {
  list_.Clear();
  box_->itemIndex_ = -1;
  if (box_->handle_) SendMessageW(box_->handle_, CB_RESETCONTENT, 0, 0);
}

TComboBox::TComboBox(TComponent* AOwner) : TNativeControl(AOwner) {
  SetWidth(145);
  SetHeight(21);
}

DWORD TComboBox::WindowStyle() const { return WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST; }

void TComboBox::HandleCreated() {
  for (int i = 0; i < items_.Count(); ++i) Send(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(items_[i].c_str()));
  // itemIndex_ may be -1, which leaves the new window with nothing selected.
  Send(CB_SETCURSEL, static_cast<WPARAM>(itemIndex_));
  ApplyHeights();
}

void TComboBox::ApplyHeights() {
  if (!handle_) return;
  if (itemHeight_ > 0) {
    // The -1 target sets the height of the closed selection field, 0 the height of the list rows.
    Send(CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), itemHeight_);
    Send(CB_SETITEMHEIGHT, 0, itemHeight_);
  }
  // The window's height includes the dropped-down list.
  int item = static_cast<int>(Send(CB_GETITEMHEIGHT, 0));
  // The window is sized to the closed box plus dropDownCount_ rows: height 21, 8 rows of 16 pixels
  // gives 21 + 128 + 2 = 151.
  if (item <= 0) item = 16;
  SetWindowPos(handle_, nullptr, left_, top_, width_, height_ + dropDownCount_ * item + 2,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void TComboBox::SetBounds(int left, int top, int width, int height) {
  TWinControl::SetBounds(left, top, width, height);
  ApplyHeights();
}

int TComboBox::ItemIndex() const {
  if (!handle_) return itemIndex_;
  // With a window, the current selection is read from it, not from the cached field.
  return static_cast<int>(Send(CB_GETCURSEL));
}

void TComboBox::SetItemIndex(int index) {
  // Any index outside the list becomes -1, which clears the selection.
  if (index < -1 || index >= items_.Count()) index = -1;
  itemIndex_ = index;
  Send(CB_SETCURSEL, static_cast<WPARAM>(index));
}

std::wstring TComboBox::Text() const { return items_.Strings(ItemIndex()); }

void TComboBox::SetText(const std::wstring& text) { SetItemIndex(items_.IndexOf(text)); }

void TComboBox::SetItemHeight(int height) {
  itemHeight_ = height > 0 ? height : 0;
  ApplyHeights();
}

void TComboBox::SetDropDownCount(int count) {
  dropDownCount_ = count > 0 ? count : 1;
  ApplyHeights();
}

void TComboBox::Change() {
  if (OnChange) OnChange(this);
}

void TComboBox::CommandNotify(WORD code) {
  if (code != CBN_SELCHANGE) return;
  itemIndex_ = static_cast<int>(Send(CB_GETCURSEL));
  Change();
}
