// TMenuItem and TPopupMenu.
#include "classlib/Vcl.h"

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}

void TMenuItem::Click() {
  if (OnClick) OnClick(this);
}

TPopupMenu::TPopupMenu(TComponent* AOwner) : TComponent(AOwner) {}

TPopupMenu::~TPopupMenu() {
  // The menu owns only the reference objects; the items themselves are left alone.
  for (TWeakRef* ref : items_) delete ref;
}

void TPopupMenu::Add(TMenuItem* item) {
  if (item) items_.push_back(new TWeakRef(item));
}

int TPopupMenu::Count() const {
  int n = 0;
  // Dead references stay in items_ but are skipped, so with [A, dead, B] Count is 2 and Items(1)
  // is B.
  for (TWeakRef* ref : items_) n += ref->Alive() ? 1 : 0;
  return n;
}

TMenuItem* TPopupMenu::Items(int index) const {
  for (TWeakRef* ref : items_) {
    if (!ref->Alive()) continue;
    if (index-- == 0) return static_cast<TMenuItem*>(ref->Get());
  }
  return nullptr;
}

void TPopupMenu::Popup(int x, int y, HWND ownerWindow) {
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  int count = Count();
  for (int i = 0; i < count; ++i) {
    TMenuItem* item = Items(i);
    if (!item->Visible()) continue;
    // Ids come from the live position i, so hidden items still use up their ids and a returned id
    // maps back through Items.
    AppendMenuW(menu, MF_STRING | (item->Enabled() ? 0 : MF_GRAYED), CommandIdOf(i), item->Caption().c_str());
  }
  HWND owner = ownerWindow ? ownerWindow : Application->Handle();
  // Without the foreground the menu would not close on a click elsewhere;
  // the WM_NULL afterwards lets a second right-click open it again.
  SetForegroundWindow(owner);
  UINT command =
      static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, x, y, 0, owner, nullptr));
  PostMessageW(owner, WM_NULL, 0, 0);
  DestroyMenu(menu);
  // Any value below the first item's id means nothing was chosen.
  if (command < CommandIdOf(0)) return;
  TMenuItem* chosen = Items(static_cast<int>(command - CommandIdOf(0)));
  // The item is looked up again after the menu closes, so one destroyed while it was open gives
  // nullptr and is skipped.
  if (chosen && chosen->Enabled()) chosen->Click();
}
