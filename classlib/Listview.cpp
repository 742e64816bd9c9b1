/*
 * Wraps a report-mode native list view in column and item objects that keep their own caption,
 * width, sub-item texts, image index and selection, and copy each change into the control only
 * while a window handle exists. TListView owns its columns and items through owning pointers in
 * vectors. Each column and item keeps a pointer back to the view and finds its position by a
 * linear search, so its index follows deletions. When a window is made, HandleCreated replays
 * colours, image list, columns and items, then restores the stored selection. WndProc and
 * NotifyNotify rebuild click and mouse-up events that the native control swallows.
 */
#include <windowsx.h>

#include "classlib/Vclcontrols.h"

namespace {
// SubItems returns this for an out-of-range index, so callers always get a reference that outlives
// the call.
const std::wstring kNoText;
}

// ---------------------------------------------------------------- columns

int TListColumn::Index() const {
  // Compares pointers one by one, so every setter that needs the position costs a scan of all
  // columns; a column the view no longer holds yields -1.
  for (int i = 0; i < view_->ColumnCount(); ++i)
    if (view_->Column(i) == this) return i;
  return -1;
}

void TListColumn::SetCaption(const std::wstring& caption) {
  caption_ = caption;
  // Without a window only the stored caption changes; InsertNativeColumn reads it when the window
  // is created.
  if (!view_->HandleAllocated()) return;
  LVCOLUMNW c = {};
  c.mask = LVCF_TEXT;
  c.pszText = const_cast<wchar_t*>(caption_.c_str());
  SendMessageW(view_->Handle(), LVM_SETCOLUMNW, static_cast<WPARAM>(Index()), reinterpret_cast<LPARAM>(&c));
}

void TListColumn::SetWidth(int width) {
  // Negative widths clamp to 0, so SetWidth(-5) stores 0; AddColumn applies the same clamp.
  width_ = width < 0 ? 0 : width;
  if (view_->HandleAllocated())
    SendMessageW(view_->Handle(), LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(Index()), MAKELPARAM(width_, 0));
}

// ---------------------------------------------------------------- items

int TListItem::Index() const {
  // Same pointer scan as the column version; -1 for an item not in its view, which
  // UpdateNativeItem treats as nothing to do.
  for (int i = 0; i < view_->ItemCount(); ++i)
    if (view_->Item(i) == this) return i;
  return -1;
}

void TListItem::SetCaption(const std::wstring& caption) {
  caption_ = caption;
  // UpdateNativeItem returns at once without a handle, so offline edits wait for HandleCreated to
  // be shown.
  view_->UpdateNativeItem(Index());
}

const std::wstring& TListItem::SubItems(int index) const {
  // Any index outside 0..SubItemCount()-1 gets the shared empty string instead of touching the
  // vector.
  if (index < 0 || index >= SubItemCount()) return kNoText;
  return subItems_[static_cast<size_t>(index)];
}

void TListItem::AddSubItem(const std::wstring& text) {
  // Sub-item k appears in native column k+1, because column 0 shows the caption.
  subItems_.push_back(text);
  view_->UpdateNativeItem(Index());
}

bool TListItem::SetSubItem(int index, const std::wstring& text) {
  // Only existing sub-items can be replaced; AddSubItem is the only way to grow the list.
  if (index < 0 || index >= SubItemCount()) return false;
  subItems_[static_cast<size_t>(index)] = text;
  view_->UpdateNativeItem(Index());
  return true;
}

void TListItem::SetImageIndex(int index) {
  imageIndex_ = index;
  view_->UpdateNativeItem(Index());
}

bool TListItem::Selected() const {
  // With a window the native state is the answer, since the user can change the selection there
  // and selected_ only follows through LVN_ITEMCHANGED.
  if (!view_->HandleAllocated()) return selected_;
  return (SendMessageW(view_->Handle(), LVM_GETITEMSTATE, static_cast<WPARAM>(Index()), LVIS_SELECTED) &
          LVIS_SELECTED) != 0;
}

void TListItem::SetSelected(bool selected) {
  // Single selection: choosing one item clears the others.
  if (selected)
    for (int i = 0; i < view_->ItemCount(); ++i) view_->Item(i)->selected_ = false;
  // Set after the others are cleared, so selecting item 2 while item 0 was flagged leaves only
  // item 2 flagged.
  selected_ = selected;
  if (!view_->HandleAllocated()) return;
  LVITEMW it = {};
  // Focus moves together with the selection; deselecting clears both bits.
  it.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  it.state = selected ? (LVIS_SELECTED | LVIS_FOCUSED) : 0;
  SendMessageW(view_->Handle(), LVM_SETITEMSTATE, static_cast<WPARAM>(Index()), reinterpret_cast<LPARAM>(&it));
}

// ---------------------------------------------------------------- list view

TListView::TListView(TComponent* AOwner) : TNativeControl(AOwner) {
  // Default size of 250 by 150 until the owner sets other bounds.
  SetWidth(250);
  SetHeight(150);
}

TListView::~TListView() {
  // Items are plain records; the window goes with the base destructor.
  items_.clear();
  // Dropping the owning pointers destroys every column and item object.
  columns_.clear();
}

DWORD TListView::WindowStyle() const {
  // LVS_SINGLESEL matches the single-selection rule kept by SetSelected; LVS_SHAREIMAGELISTS stops
  // the control from destroying the TImageList's handle when the window goes.
  DWORD style =
      WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS;
  // Only read at creation; SetShowColumnHeaders changes the bit on a live window.
  if (!showHeaders_) style |= LVS_NOCOLUMNHEADER;
  return style;
}

// Columns are inserted before items so UpdateNativeItem has columns to put sub-item texts into.
void TListView::HandleCreated() {
  ApplyExStyle();
  ApplyColors();
  if (smallImages_) Send(LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(smallImages_->Handle()));
  for (int i = 0; i < ColumnCount(); ++i) InsertNativeColumn(i);
  for (int i = 0; i < ItemCount(); ++i) {
    // Read before insertion so the stored choice survives even if notifications during insertion
    // rewrite selected_.
    bool selected = items_[static_cast<size_t>(i)]->selected_;
    InsertNativeItem(i);
    if (selected) items_[static_cast<size_t>(i)]->SetSelected(true);
  }
}

void TListView::ApplyExStyle() {
  DWORD ex = LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER;
  // The mask names both bits, so each call turns full-row select on or off while double buffering
  // stays on.
  Send(LVM_SETEXTENDEDLISTVIEWSTYLE, ex, rowSelect_ ? ex : LVS_EX_DOUBLEBUFFER);
}

void TListView::ApplyColors() {
  // Invalidate calls this with or without a window, hence the guard.
  if (!handle_) return;
  COLORREF back = ColorToRGB(Color());
  Send(LVM_SETBKCOLOR, 0, static_cast<LPARAM>(back));
  // The text background matches the list background so item text shows no box of a different
  // colour.
  Send(LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(back));
  Send(LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(ColorToRGB(Font().Color())));
}

// Colours are pushed first so a changed Color or font colour shows in the repaint.
void TListView::Invalidate() {
  ApplyColors();
  TWinControl::Invalidate();
}

void TListView::SetShowColumnHeaders(bool value) {
  showHeaders_ = value;
  if (!handle_) return;
  LONG_PTR style = GetWindowLongPtrW(handle_, GWL_STYLE);
  // Only the header bit changes; the other style bits are kept from the live window.
  style = value ? (style & ~static_cast<LONG_PTR>(LVS_NOCOLUMNHEADER)) : (style | LVS_NOCOLUMNHEADER);
  SetWindowLongPtrW(handle_, GWL_STYLE, style);
}

void TListView::SetRowSelect(bool value) {
  rowSelect_ = value;
  ApplyExStyle();
}

void TListView::SetSmallImages(TImageList* images) {
  smallImages_ = images;
  // The weak reference lets the view see whether the image list still exists; reset drops the
  // previous one.
  imagesRef_.reset(images ? new TComponent::TWeakRef(images) : nullptr);
  // Send does nothing without a window, in which case HandleCreated applies smallImages_ later; a
  // null list detaches the images.
  Send(LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images ? images->Handle() : nullptr));
}

TListColumn* TListView::AddColumn(const std::wstring& caption, int width) {
  columns_.emplace_back(new TListColumn(this));
  TListColumn* c = columns_.back().get();
  // Fields are set directly rather than through the setters, because no native column exists yet;
  // InsertNativeColumn reads them next.
  c->caption_ = caption;
  c->width_ = width < 0 ? 0 : width;
  // The new column is the last, so its position is ColumnCount() - 1.
  InsertNativeColumn(ColumnCount() - 1);
  return c;
}

TListColumn* TListView::Column(int index) const {
  if (index < 0 || index >= ColumnCount()) return nullptr;
  return columns_[static_cast<size_t>(index)].get();
}

void TListView::ClearColumns() {
  while (!columns_.empty()) {
    // Deleting from the end keeps native column positions equal to vector positions at every step.
    Send(LVM_DELETECOLUMN, static_cast<WPARAM>(columns_.size() - 1));
    columns_.pop_back();
  }
}

void TListView::InsertNativeColumn(int index) {
  if (!handle_) return;
  TListColumn* c = Column(index);
  LVCOLUMNW col = {};
  col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
  col.pszText = const_cast<wchar_t*>(c->caption_.c_str());
  col.cx = c->width_;
  // iSubItem equals the position, so item sub-item k, sent as sub-item k+1, lands in column k+1.
  col.iSubItem = index;
  Send(LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&col));
}

TListItem* TListView::AddItem(const std::wstring& caption) {
  items_.emplace_back(new TListItem(this));
  TListItem* it = items_.back().get();
  it->caption_ = caption;
  InsertNativeItem(ItemCount() - 1);
  return it;
}

TListItem* TListView::Item(int index) const {
  if (index < 0 || index >= ItemCount()) return nullptr;
  return items_[static_cast<size_t>(index)].get();
}

bool TListView::DeleteItem(int index) {
  if (index < 0 || index >= ItemCount()) return false;
  Send(LVM_DELETEITEM, static_cast<WPARAM>(index));
  // The native row is removed first, while index still names the same row in both lists; later
  // items then shift down, which their Index scans pick up.
  items_.erase(items_.begin() + index);
  return true;
}

void TListView::ClearItems() {
  Send(LVM_DELETEALLITEMS);
  items_.clear();
}

void TListView::InsertNativeItem(int index) {
  if (!handle_) return;
  TListItem* it = Item(index);
  LVITEMW lv = {};
  // Insertion sets only caption and image; the UpdateNativeItem call below writes the sub-items.
  lv.mask = LVIF_TEXT | LVIF_IMAGE;
  lv.iItem = index;
  lv.pszText = const_cast<wchar_t*>(it->caption_.c_str());
  lv.iImage = it->imageIndex_;
  Send(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&lv));
  UpdateNativeItem(index);
}

void TListView::UpdateNativeItem(int index) {
  // index < 0 covers an item whose Index() found no match.
  if (!handle_ || index < 0) return;
  TListItem* it = Item(index);
  LVITEMW lv = {};
  lv.mask = LVIF_TEXT | LVIF_IMAGE;
  lv.iItem = index;
  lv.pszText = const_cast<wchar_t*>(it->caption_.c_str());
  lv.iImage = it->imageIndex_;
  Send(LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&lv));
  // Sub-item s goes to native sub-item s + 1; three sub-items fill columns 1, 2 and 3.
  for (int s = 0; s < it->SubItemCount(); ++s) {
    LVITEMW sub = {};
    sub.mask = LVIF_TEXT;
    sub.iItem = index;
    sub.iSubItem = s + 1;
    sub.pszText = const_cast<wchar_t*>(it->subItems_[static_cast<size_t>(s)].c_str());
    Send(LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&sub));
  }
}

int TListView::ItemIndex() const {
  // Without a window the first flagged item answers; with one, the native control does.
  if (!handle_) {
    for (int i = 0; i < ItemCount(); ++i)
      if (items_[static_cast<size_t>(i)]->selected_) return i;
    return -1;
  }
  // Starting at -1 searches from the first item; the result is -1 when nothing is selected.
  return static_cast<int>(Send(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

// Item(-1) gives nullptr, so no selection yields nullptr.
TListItem* TListView::Selected() const { return Item(ItemIndex()); }

void TListView::SetItemIndex(int index) {
  // An out-of-range index such as -1 clears the current selection instead of failing.
  if (index < 0 || index >= ItemCount()) {
    TListItem* cur = Selected();
    if (cur) cur->SetSelected(false);
    return;
  }
  Item(index)->SetSelected(true);
}

TListItem* TListView::GetItemAt(int x, int y) const {
  if (!handle_) return nullptr;
  LVHITTESTINFO hit = {};
  hit.pt = POINT{x, y};
  int i = static_cast<int>(Send(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
  // A hit counts only when the point lies on the item itself, not on empty space in its row.
  if (i < 0 || !(hit.flags & LVHT_ONITEM)) return nullptr;
  return Item(i);
}

bool TListView::NotifyNotify(NMHDR* header, LRESULT& result) {
  switch (header->code) {
    // OnClick fires only from here; the WM_LBUTTONUP path reports just the mouse-up, so one click
    // gives one Click.
    case NM_CLICK:
      Click();
      result = 0;
      return true;
    case LVN_ITEMCHANGED: {
      // Keep the selection in the object too, so it survives a new window.
      auto* nm = reinterpret_cast<NMLISTVIEW*>(header);
      if ((nm->uChanged & LVIF_STATE) && nm->iItem >= 0 && nm->iItem < ItemCount())
        items_[static_cast<size_t>(nm->iItem)]->selected_ = (nm->uNewState & LVIS_SELECTED) != 0;
      // Returning false leaves the notification to the default handling.
      return false;
    }
    case LVN_BEGINLABELEDITW:
      result = TRUE;  // read-only: no label editing
      return true;
    default:
      return false;
  }
}

bool TListView::WndProc(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (msg) {
    case WM_LBUTTONDOWN: {
      // The list view runs its own loop until the button is released and
      // swallows the button-up; report it ourselves afterwards.
      TWeakRef self(this);
      // Reset for each press so a WM_LBUTTONUP that does arrive knows whether MouseUp was already
      // reported.
      upReported_ = false;
      TWinControl::WndProc(msg, wParam, lParam, result);  // OnMouseDown
      if (!self.Alive() || !handle_) return true;
      // The default handler runs the control's own mouse loop and returns once the button is up.
      result = DefaultHandler(msg, wParam, lParam);
      MSG pending;
      // A button that is up (high bit clear, so the value is not negative) with no WM_LBUTTONUP
      // queued means the button-up was eaten, so MouseUp is sent at the cursor position converted
      // to client coordinates.
      if (self.Alive() && handle_ && GetKeyState(VK_LBUTTON) >= 0 &&
          !PeekMessageW(&pending, handle_, WM_LBUTTONUP, WM_LBUTTONUP, PM_NOREMOVE)) {
        POINT p;
        GetCursorPos(&p);
        ScreenToClient(handle_, &p);
        upReported_ = true;
        MouseUp(mbLeft, 0, p.x, p.y);
      }
      return true;
    }
    case WM_LBUTTONUP:
      // A button-up that did reach us: only OnMouseUp (once per press);
      // OnClick comes from NM_CLICK.
      if (!upReported_) MouseUp(mbLeft, 0, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      // Marked after the check so a further button-up for the same press is ignored.
      upReported_ = true;
      return false;
    default:
      return TNativeControl::WndProc(msg, wParam, lParam, result);
  }
}
