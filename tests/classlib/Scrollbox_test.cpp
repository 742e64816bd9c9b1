// Scroll boxes: ranges set by code, bars shown when needed, children that
// move with the scroll position.
#include <gtest/gtest.h>

#include "classlib/Vcl.h"
#include "tests/support/Vclprobe.h"

#include <string>
#include <vector>

namespace {

// A column like the device column: a white scroll box of 260 x 300 holding
// stacked item panels of 100 pixels, each with a coloured label.
struct Column {
  // The form owns the box, panels and labels, so the destructor's single delete frees all of them.
  TForm* form;
  TScrollBox* box;
  std::vector<TPanel*> items;
  std::vector<TLabel*> labels;
  explicit Column(int count) {
    form = new TForm(nullptr);
    form->SetBounds(100, 100, 300, 340);
    form->SetColor(0xFFFFFF);
    box = new TScrollBox(form);
    box->SetParent(form);
    box->SetBounds(20, 20, 260, 300);
    box->SetColor(0xFFFFFF);
    box->HorzScrollBar().SetRange(260);
    box->HorzScrollBar().SetVisible(false);
    for (int i = 0; i < count; ++i) {
      TPanel* p = new TPanel(form);
      p->SetParent(box);
      p->SetBounds(0, i * 100, 240, 100);
      p->SetColor(0xC58332);
      p->SetName(L"DeviceIndex" + std::to_wstring(i) + L"Panel");
      p->SetHint(std::to_wstring(i));
      TLabel* l = new TLabel(form);
      l->SetParent(p);
      // Labels are 95 pixels high, leaving a 5-pixel strip of panel colour at the foot of each
      // 100-pixel item.
      l->SetBounds(0, 0, 240, 95);
      l->SetColor(RGB(10 + i * 40, 200, 10));
      items.push_back(p);
      labels.push_back(l);
    }
    // Five items give a range of 500, more than the 300-pixel client height; two items give 200,
    // which fits.
    box->VertScrollBar().SetRange(count * 100);
    box->VertScrollBar().SetVisible(true);
  }
  ~Column() { delete form; }
  // Reads the child window's real position from the system, relative to the box's client origin,
  // so the tests check that the window moved and not only the Top value.
  int WindowTop(TWinControl* c) {
    RECT r;
    GetWindowRect(c->Handle(), &r);
    POINT o = box->ClientOrigin();
    return r.top - o.y;
  }
};

TEST(ScrollBox, BarShowsOnlyWhenTheRangeExceedsTheClientArea) {
  Column small(2);
  EXPECT_FALSE(small.box->VertScrollBar().IsScrollBarVisible());
  EXPECT_FALSE(GetWindowLongW(small.box->Handle(), GWL_STYLE) & WS_VSCROLL);
  // With no bar the client width stays the full 260.
  EXPECT_EQ(small.box->ClientWidth(), 260);

  Column big(5);
  EXPECT_TRUE(big.box->VertScrollBar().IsScrollBarVisible());
  EXPECT_TRUE(GetWindowLongW(big.box->Handle(), GWL_STYLE) & WS_VSCROLL);
  EXPECT_FALSE(GetWindowLongW(big.box->Handle(), GWL_STYLE) & WS_HSCROLL) << "horizontal bar hidden";
  EXPECT_LT(big.box->ClientWidth(), 260);
  // The largest position is the range minus the client height: 500 - 300 = 200.
  EXPECT_EQ(big.box->VertScrollBar().MaxPosition(), 500 - 300);
  SCROLLINFO si = {};
  si.cbSize = sizeof(si);
  si.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(big.box->Handle(), SB_VERT, &si));
  // Windows keeps nMax as range - 1 and the page as the client height.
  EXPECT_EQ(si.nMax, 499);
  EXPECT_EQ(si.nPage, 300u);

  big.box->VertScrollBar().SetVisible(false);
  EXPECT_FALSE(GetWindowLongW(big.box->Handle(), GWL_STYLE) & WS_VSCROLL);
}

TEST(ScrollBox, ScrollingMovesChildrenAndClampsToTheRange) {
  Column c(5);
  TControlScrollBar& bar = c.box->VertScrollBar();
  struct Step {
    int set;
    int expected;
  } steps[] = {{50, 50}, {1000, 200}, {-30, 0}, {120, 120}};
  for (const Step& s : steps) {
    bar.SetPosition(s.set);
    EXPECT_EQ(bar.Position(), s.expected);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(c.items[i]->Top(), i * 100 - s.expected) << "item " << i << " after " << s.set;
      EXPECT_EQ(c.WindowTop(c.items[i]), i * 100 - s.expected);
    }
  }
  // A smaller range pulls the position back, and the children with it.
  bar.SetRange(350);
  EXPECT_EQ(bar.Position(), 50);
  EXPECT_EQ(c.items[0]->Top(), -50);
}

TEST(ScrollBox, GraphicChildrenOfTheBoxMoveToo) {
  Column c(5);
  TLabel* direct = new TLabel(c.form);
  direct->SetParent(c.box);
  direct->SetBounds(10, 250, 50, 20);
  c.box->VertScrollBar().SetPosition(100);
  // A label has no window of its own, yet it moves too: 250 - 100 = 150.
  EXPECT_EQ(direct->Top(), 150);
}

TEST(ScrollBox, ScrollMessagesMoveByIncrementAndPage) {
  Column c(8);
  TControlScrollBar& bar = c.box->VertScrollBar();
  SendMessageW(c.box->Handle(), WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(bar.Position(), bar.Increment());
  SendMessageW(c.box->Handle(), WM_VSCROLL, SB_PAGEDOWN, 0);
  // One page equals the 300-pixel client height.
  EXPECT_EQ(bar.Position(), bar.Increment() + 300);
  SendMessageW(c.box->Handle(), WM_VSCROLL, SB_BOTTOM, 0);
  // Eight items give 800 - 300 = 500.
  EXPECT_EQ(bar.Position(), 500);
  SendMessageW(c.box->Handle(), WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(bar.Position(), 0);
}

TEST(ScrollBox, ScrolledPixelsAndClicksFollowTheChildren) {
  Column c(5);
  int clicked = -1;
  for (int i = 0; i < 5; ++i) {
    c.labels[i]->OnClick = [&clicked](TObject* sender) {
      clicked = std::stoi(static_cast<TControl*>(sender)->Parent()->Hint());
    };
  }
  c.box->VertScrollBar().SetPosition(150);
  auto p = RenderControl(c.form);
  // Box top at 20; item 2 now spans 50..150 of the box.
  EXPECT_EQ(p->Pixel(20 + 100, 20 + 60), RGB(90, 200, 10));
  EXPECT_EQ(p->Pixel(20 + 100, 20 + 10), RGB(50, 200, 10)) << "item 1's lower part";
  EXPECT_EQ(p->Pixel(20 + 100, 20 + 148), 0xC58332u) << "gap line below item 2's label";
  ClickAt(c.items[2], 100, 40);
  EXPECT_EQ(clicked, 2);
}

TEST(ScrollBox, WheelOverTheBoxScrollsIt) {
  Column c(5);
  // The box is found under the pointer's screen position: keep it on top of
  // other test programs' windows, in a corner they do not use.
  c.form->SetBounds(20, GetSystemMetrics(SM_CYSCREEN) - 360, 300, 340);
  c.form->SetStayOnTop(true);
  c.form->Show();
  POINT o = c.box->ClientOrigin();
  // The wheel message goes to the focused window (the form), with the
  // pointer's screen position.
  SendMessageW(c.form->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)),
               MAKELPARAM(o.x + 50, o.y + 50));
  // One notch down is expected to move three increments.
  EXPECT_EQ(c.box->VertScrollBar().Position(), 3 * c.box->VertScrollBar().Increment());
  SendMessageW(c.form->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(o.x + 50, o.y + 50));
  EXPECT_EQ(c.box->VertScrollBar().Position(), 0);
}

TEST(ScrollBox, RebuildFreesOldPanelsFirst) {
  Column c(5);
  c.box->VertScrollBar().SetPosition(100);
  for (auto it = c.items.rbegin(); it != c.items.rend(); ++it) delete *it;
  // Deleting each panel takes it out of the box's control list.
  EXPECT_EQ(c.box->ControlCount(), 0);
  // A range of 100 fits inside the client area, so the position resets to 0.
  c.box->VertScrollBar().SetRange(100);
  EXPECT_EQ(c.box->VertScrollBar().Position(), 0);
  TPanel* fresh = new TPanel(c.form);
  fresh->SetParent(c.box);
  fresh->SetBounds(0, 0, 240, 85);
  // The name of a freed panel can be reused, and FindComponent returns the new owner of that name.
  fresh->SetName(L"DeviceIndex1Panel");
  EXPECT_EQ(c.box->Controls(0), fresh);
  EXPECT_EQ(c.form->FindComponent(L"DeviceIndex1Panel"), fresh);
}

}  // namespace
