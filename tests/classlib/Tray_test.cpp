// The notification-area icon and its menu.
#include <gtest/gtest.h>

#include "classlib/Vcl.h"

#include <shellapi.h>

namespace {

HICON TestIcon() { return LoadIconW(nullptr, IDI_APPLICATION); }

// Whether the shell still knows our icon: a modify fails for unknown icons.
bool IconRegistered(TTrayIcon* tray) {
  NOTIFYICONDATAW nid = {};
  nid.cbSize = sizeof(nid);
  nid.hWnd = tray->Handle();
  nid.uID = 1;
  nid.uFlags = NIF_TIP;
  lstrcpynW(nid.szTip, tray->Hint().c_str(), ARRAYSIZE(nid.szTip));
  return Shell_NotifyIconW(NIM_MODIFY, &nid) != FALSE;
}

TEST(TrayIcon, ShowsWithIconAndHintAndLeftClickFiresOnClick) {
  TComponent* owner = new TComponent(nullptr);
  TTrayIcon* tray = new TTrayIcon(owner);
  tray->SetIcon(TestIcon());
  tray->SetHint(L"Backup Brelt ");
  EXPECT_FALSE(tray->Visible());
  tray->SetVisible(true);
  EXPECT_TRUE(tray->Visible());
  EXPECT_TRUE(tray->Shown());
  EXPECT_TRUE(IconRegistered(tray));
  int clicks = 0;
  tray->OnClick = [&](TObject* sender) {
    EXPECT_EQ(sender, tray);
    ++clicks;
  };
  SendMessageW(tray->Handle(), TTrayIcon::CallbackMessage(), 1, WM_LBUTTONDOWN);
  SendMessageW(tray->Handle(), TTrayIcon::CallbackMessage(), 1, WM_LBUTTONUP);
  EXPECT_EQ(clicks, 1);
  tray->SetVisible(false);
  EXPECT_FALSE(IconRegistered(tray));
  delete owner;
}

TEST(TrayIcon, IconComesBackWhenExplorerRestarts) {
  TTrayIcon* tray = new TTrayIcon(nullptr);
  tray->SetIcon(TestIcon());
  tray->SetHint(L"tip");
  tray->SetVisible(true);
  ASSERT_TRUE(IconRegistered(tray));
  // Explorer restarting forgets every icon, then broadcasts "TaskbarCreated".
  NOTIFYICONDATAW nid = {};
  nid.cbSize = sizeof(nid);
  nid.hWnd = tray->Handle();
  nid.uID = 1;
  Shell_NotifyIconW(NIM_DELETE, &nid);
  ASSERT_FALSE(IconRegistered(tray));
  SendMessageW(tray->Handle(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_TRUE(IconRegistered(tray));
  delete tray;
}

TEST(TrayIcon, FreedIconLeavesTheNotificationArea) {
  TTrayIcon* tray = new TTrayIcon(nullptr);
  tray->SetIcon(TestIcon());
  tray->SetVisible(true);
  HWND window = tray->Handle();
  delete tray;
  NOTIFYICONDATAW nid = {};
  nid.cbSize = sizeof(nid);
  nid.hWnd = window;
  nid.uID = 1;
  nid.uFlags = NIF_TIP;
  EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &nid));
  EXPECT_FALSE(IsWindow(window));
}

// The right-click menu is a real popup menu; a timer that fires inside the
// menu's own loop picks the item with the keyboard.
TEST(TrayIcon, RightClickMenuItemFires) {
  TComponent* owner = new TComponent(nullptr);
  TTrayIcon* tray = new TTrayIcon(owner);
  TPopupMenu* menu = new TPopupMenu(owner);
  TMenuItem* other = new TMenuItem(owner);
  other->SetCaption(L"Other");
  other->SetVisible(false);
  TMenuItem* quit = new TMenuItem(owner);
  quit->SetCaption(L"Quit Backup Brelt");
  menu->Add(other);
  menu->Add(quit);
  ASSERT_EQ(menu->Count(), 2);
  tray->SetPopupMenu(menu);
  tray->SetIcon(TestIcon());
  tray->SetVisible(true);
  int quits = 0, others = 0;
  quit->OnClick = [&](TObject* sender) {
    EXPECT_EQ(sender, quit);
    ++quits;
  };
  other->OnClick = [&](TObject*) { ++others; };
  TTimer* driver = new TTimer(owner);
  driver->SetInterval(50);
  int step = 0;
  bool menuWasUp = false;
  driver->OnTimer = [&](TObject*) {
    HWND popup = FindWindowW(L"#32768", nullptr);
    if (step == 0 && popup && IsWindowVisible(popup)) {
      menuWasUp = true;
      PostMessageW(tray->Handle(), WM_KEYDOWN, VK_DOWN, 0);
      PostMessageW(tray->Handle(), WM_KEYDOWN, VK_RETURN, 0);
      step = 1;
    } else if (++step > 60) {
      EndMenu();  // never hang the test run
    }
  };
  // The menu opens at the pointer: keep it in a corner, clear of the windows
  // other test programs show at the centre of the display.
  SetCursorPos(10, GetSystemMetrics(SM_CYSCREEN) - 10);
  SendMessageW(tray->Handle(), TTrayIcon::CallbackMessage(), 1, WM_RBUTTONUP);
  driver->SetEnabled(false);
  EXPECT_TRUE(menuWasUp);
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(others, 0) << "hidden items are not in the menu";
  delete quit;
  EXPECT_EQ(menu->Count(), 1) << "a freed item leaves the menu";
  delete owner;
}

}  // namespace
