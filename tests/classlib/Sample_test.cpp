// A sample application window built the way our windows are: labels over
// shapes as buttons, item panels in a scroll box, a timer, a tray icon with a
// quit item; run through the real message loop.
#include <gtest/gtest.h>

#include "classlib/Vcl.h"
#include "tests/support/Vclprobe.h"

#include <string>
#include <vector>

namespace {

// COLORREF values, laid out 0x00BBGGRR, the same form RenderControl's Pixel returns, so they
// compare directly.
const COLORREF kTheme0 = 0xC58332;
const COLORREF kSelected = 0xF5F1DE;

// Every control is created with the form as owner, even when its parent is a panel or the scroll
// box, so destroying the form frees them all.
class SampleForm : public TForm {
 public:
  TLabel* Title_Label;
  TShape* Ok_Btn_BK_Shape;
  TLabel* Ok_Btn_Label;
  TScrollBox* Items_ScrollBox;
  std::vector<TPanel*> Item_Panels;
  std::vector<TLabel*> Item_BK_Labels;
  TTimer* Work_Timer;
  TTrayIcon* TrayIcon;
  TPopupMenu* TrayIcon_PopupMenu;
  TMenuItem* Tray_Exit_MenuItem;
  std::vector<std::string>& log;  // outlives the form
  // -1 until an item is clicked; then the index parsed from the panel's hint.
  int selected = -1;

  SampleForm(TComponent* owner, std::vector<std::string>& events) : TForm(owner), log(events) {
    SetBounds(0, 0, 400, 360);
    MoveToTestCorner(this);
    SetColor(kTheme0);
    Font().SetName(L"Arial");
    Title_Label = MakeLabel(this, 15, 0, 370, 30, L"Sample");
    Title_Label->SetTransparent(true);
    Title_Label->Font().SetColor(0xFFFFFF);
    Ok_Btn_BK_Shape = new TShape(this);
    Ok_Btn_BK_Shape->SetParent(this);
    Ok_Btn_BK_Shape->SetBounds(280, 320, 100, 32);
    Ok_Btn_BK_Shape->SetShape(stRoundRect);
    Ok_Btn_BK_Shape->SetPenColor(0x00F0FF);
    Ok_Btn_BK_Shape->SetBrushColor(0x00F0FF);
    Ok_Btn_Label = MakeLabel(this, 280, 320, 100, 32, L"OK");
    Ok_Btn_Label->SetTransparent(true);
    Ok_Btn_Label->SetAlignment(taCenter);
    Ok_Btn_Label->SetLayout(tlCenter);
    Ok_Btn_Label->SetCursor(crHandPoint);
    // The shape beneath only paints; clicks must reach this transparent label lying over it.
    Ok_Btn_Label->OnClick = [this](TObject*) { log.push_back("ok"); };
    Items_ScrollBox = new TScrollBox(this);
    Items_ScrollBox->SetParent(this);
    Items_ScrollBox->SetBounds(15, 35, 260, 280);
    Items_ScrollBox->SetColor(0xFFFFFF);
    Items_ScrollBox->HorzScrollBar().SetRange(260);
    Items_ScrollBox->HorzScrollBar().SetVisible(false);
    // Four panels of 85 pixels give a range of 340, more than the box's 280-pixel height, so the
    // vertical bar shows.
    for (int i = 0; i < 4; ++i) AddItem(i);
    Items_ScrollBox->VertScrollBar().SetRange(4 * 85);
    Items_ScrollBox->VertScrollBar().SetVisible(true);
    Work_Timer = new TTimer(this);
    Work_Timer->SetEnabled(false);
    Work_Timer->SetInterval(20);
    TrayIcon_PopupMenu = new TPopupMenu(this);
    Tray_Exit_MenuItem = new TMenuItem(this);
    Tray_Exit_MenuItem->SetCaption(L"Quit Sample");
    TrayIcon_PopupMenu->Add(Tray_Exit_MenuItem);
    TrayIcon = new TTrayIcon(this);
    TrayIcon->SetPopupMenu(TrayIcon_PopupMenu);
    TrayIcon->SetIcon(LoadIconW(nullptr, IDI_APPLICATION));
    TrayIcon->SetHint(L"Sample ");
    // The tray icon is hidden before Close, and the test expects "quit" to be logged before
    // "close".
    Tray_Exit_MenuItem->OnClick = [this](TObject*) {
      log.push_back("quit");
      TrayIcon->SetVisible(false);
      Close();
    };
    // Runs during CreateForm; the test checks that the icon is visible right after that call.
    OnCreate = [this](TObject*) { TrayIcon->SetVisible(true); };
    OnClose = [this](TObject*, TCloseAction&) { log.push_back("close"); };
    OnDestroy = [this](TObject*) { log.push_back("destroy"); };
  }

  TLabel* MakeLabel(TWinControl* parent, int l, int t, int w, int h, const wchar_t* text) {
    TLabel* label = new TLabel(this);
    label->SetParent(parent);
    label->SetBounds(l, t, w, h);
    label->Font().SetHeight(16);
    label->Font().SetCharset(1);
    label->SetCaption(text);
    return label;
  }

  void AddItem(int i) {
    TPanel* p = new TPanel(this);
    p->SetParent(Items_ScrollBox);
    p->SetBounds(0, i * 85, 240, 85);
    p->SetColor(kTheme0);
    // Names are unique per index; the click handler compares names to decide which background
    // turns to kSelected.
    p->SetName(L"ItemIndex" + std::to_wstring(i) + L"Panel");
    // The hint holds the index as text and is parsed by std::stoi on click.
    p->SetHint(std::to_wstring(i));
    TLabel* bk = MakeLabel(p, 0, 0, 240, 80, L"");
    bk->SetColor(0xFFFFFF);
    // Added after bk, so it lies above it and takes the clicks while bk paints the background.
    TLabel* click = MakeLabel(p, 0, 0, 240, 80, L"");
    click->SetTransparent(true);
    click->SetCursor(crHandPoint);
    click->OnClick = [this](TObject* sender) {
      // The sender is the transparent click label, so its parent is the item panel.
      auto* panel = static_cast<TControl*>(sender)->Parent();
      selected = std::stoi(panel->Hint());
      for (size_t k = 0; k < Item_BK_Labels.size(); ++k) {
        Item_BK_Labels[k]->SetColor(Item_Panels[k]->Name() == panel->Name() ? kSelected : 0xFFFFFF);
      }
    };
    Item_Panels.push_back(p);
    Item_BK_Labels.push_back(bk);
  }
};

class SampleTest : public ::testing::Test {
 protected:
  // Application state is reset on both sides so each test starts with no main form and leaves none
  // behind.
  void SetUp() override { Application->ResetForTests(); }
  void TearDown() override { Application->ResetForTests(); }
};

TEST_F(SampleTest, BehavesAsBuiltThroughTheRealLoop) {
  std::vector<std::string> log;
  SampleForm* f = new SampleForm(Application, log);
  Application->CreateForm(f);
  EXPECT_TRUE(f->TrayIcon->Visible()) << "OnCreate ran";
  std::vector<std::string> checks;
  // Failures are gathered here while the message loop runs and reported after Run returns.
  auto check = [&](bool ok, const char* what) {
    if (!ok) checks.push_back(what);
  };

  int ticks = 0, stage = 0;
  bool modalDone = false, busy = false;
  f->Work_Timer->OnTimer = [&](TObject*) {
    ++ticks;
    if (busy) return;  // ticks also arrive inside the nested loops below
    busy = true;
    ++stage;
    if (stage == 1) {
      // Pixels where the bounds say.
      auto p = RenderControl(f);
      check(p->Pixel(5, 5) == kTheme0, "form colour");
      // The box's client area starts at (15, 35); row 40 lies in item 0's label, while row 82 lies
      // in the strip from 80 to 85 that no label covers.
      check(p->Pixel(15 + 100, 35 + 40) == 0xFFFFFF, "item 0 background");
      check(p->Pixel(15 + 100, 35 + 82) == kTheme0, "item strip");
      check(p->Pixel(330, 322) == 0x00F0FF, "button shape");
      // More than ten black pixels inside the button rectangle show that the caption was drawn.
      check(p->CountColor(RECT{280, 320, 380, 352}, 0x000000) > 10, "button text");

      // Hit testing: the OK label over its shape; hidden and disabled get nothing.
      ClickAt(f, 330, 336);
      f->Ok_Btn_Label->Hide();
      ClickAt(f, 330, 336);
      f->Ok_Btn_Label->Show();
      f->Ok_Btn_Label->SetEnabled(false);
      ClickAt(f, 330, 336);
      f->Ok_Btn_Label->SetEnabled(true);
      // Three clicks were sent, but only the first one, with the label visible and enabled, may
      // log "ok".
      check(std::count(log.begin(), log.end(), "ok") == 1, "only the enabled, visible label is clicked");

      // Scrolling moves the item panels; a click picks the item under the point.
      f->Items_ScrollBox->VertScrollBar().SetPosition(60);
      // Panel 1 starts at 85; a scroll of 60 moves it to 25.
      check(f->Item_Panels[1]->Top() == 25, "item 1 moved up by the scroll");
      ClickAt(f->Item_Panels[1], 50, 40);
      check(f->selected == 1, "item 1 selected");
      auto q = RenderControl(f);
      // Item 1 now covers box rows 25 to 110, so box row 40 falls on its background label, now
      // kSelected.
      check(q->Pixel(15 + 100, 35 + 40) == kSelected, "selected colour painted");

      // A modal box keeps the timer going.
      TForm* box = new TForm(nullptr);
      box->SetPosition(poMainFormCenter);
      box->SetStayOnTop(true);
      check(box->StayOnTop(), "box topmost");
      int before = ticks;
      // Owned by the box, so deleting the box frees it; after 100 ms it sets the modal result that
      // ends ShowModal.
      TTimer* closer = new TTimer(box);
      closer->SetInterval(100);
      closer->OnTimer = [&](TObject*) { box->SetModalResult(mrOk); };
      check(box->ShowModal() == mrOk, "modal result");
      // The 20 ms work timer keeps firing in the modal loop; busy makes those ticks return early.
      check(ticks > before, "timer ticks during ShowModal");
      delete box;
      modalDone = true;
    }
    if (stage == 2) {
      // Right-click on the tray icon; pick "Quit" inside the menu's loop.
      TTimer* picker = new TTimer(f);
      picker->SetInterval(30);
      picker->OnTimer = [&, picker](TObject*) {
        // Waits until a window of the system popup-menu class exists, then stops itself and posts
        // Down and Return to choose the only item, Quit.
        if (!FindWindowW(L"#32768", nullptr)) return;
        picker->SetEnabled(false);
        PostMessageW(f->TrayIcon->Handle(), WM_KEYDOWN, VK_DOWN, 0);
        PostMessageW(f->TrayIcon->Handle(), WM_KEYDOWN, VK_RETURN, 0);
      };
      SetCursorPos(10, GetSystemMetrics(SM_CYSCREEN) - 10);  // the menu opens in a corner
      // Sends the tray callback with WM_RBUTTONUP to open the popup menu; the call returns only
      // after the menu loop ends and Quit has run.
      SendMessageW(f->TrayIcon->Handle(), TTrayIcon::CallbackMessage(), 1, WM_RBUTTONUP);
      // Still inside this handler: the form closed but nothing is destroyed.
      check(IsWindow(f->Handle()), "main window alive inside the handler");
      check(std::count(log.begin(), log.end(), "destroy") == 0, "no destroy yet");
      Application->ProcessMessages();
      check(IsWindow(f->Handle()), "still alive after a nested pump");
      log.push_back("handler end");
    }
    busy = false;
  };
  f->Work_Timer->SetEnabled(true);
  Application->Run();
  for (const std::string& c : checks) ADD_FAILURE() << c;
  EXPECT_TRUE(modalDone);
  // "handler end" must come before "destroy": the form is destroyed only after the timer handler
  // that closed it returns.
  EXPECT_EQ((std::vector<std::string>{"ok", "quit", "close", "handler end", "destroy"}), log);
  // Once the main form is destroyed the application holds no main form.
  EXPECT_EQ(Application->MainForm(), nullptr);
}

// The drag itself (WM_SYSCOMMAND 0xF012) is left out: Wine's move loop draws
// its frame on the shared display, where other test programs take pictures.
TEST_F(SampleTest, MouseDownOnTheFormBackgroundReachesTheForm) {
  TForm* f = new TForm(nullptr);
  f->SetBounds(100, 100, 200, 100);
  MoveToTestCorner(f);
  f->Show();
  int downs = 0;
  f->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) {
    ++downs;
    ReleaseCapture();  // what a drag does first: no click may follow
  };
  int clicks = 0;
  f->OnClick = [&](TObject*) { ++clicks; };
  // Button down, then up, at the same point; because the handler released capture, the up must not
  // turn into a click.
  MouseMessageAt(f, WM_LBUTTONDOWN, 10, 10, MK_LBUTTON);
  MouseMessageAt(f, WM_LBUTTONUP, 10, 10);
  EXPECT_EQ(downs, 1);
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(IsWindow(f->Handle()));
  delete f;
}

}  // namespace
