// Ownership, parents, Z order, hit testing and mouse routing of the class
// library's controls.
#include <gtest/gtest.h>

#include "classlib/Vcl.h"
#include "tests/support/Vclprobe.h"

#include <string>
#include <vector>

namespace {

// A form with a panel holding a shape under a transparent label (a button),
// laid out the way our windows build theirs.
struct ButtonForm {
  TForm* form;
  TPanel* panel;
  TShape* shape;
  TLabel* label;
  ButtonForm() {
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 300, 200);
    MoveToTestCorner(form);
    panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetBounds(10, 10, 280, 180);
    panel->SetColor(0xC0C0C0);
    // The shape joins the panel before the label, so the shape has Z index 0 and the label 1.
    // Since the label covers the same 100x32 rectangle, clicks on it reach the label first.
    shape = new TShape(form);
    shape->SetParent(panel);
    shape->SetBounds(20, 20, 100, 32);
    shape->SetShape(stRoundRect);
    shape->SetPenColor(0xC58332);
    shape->SetBrushColor(0xC58332);
    label = new TLabel(form);
    label->SetParent(panel);
    label->SetBounds(20, 20, 100, 32);
    // Transparent, so the shape's colour shows through the label, as the paint test checks at the
    // shape body.
    label->SetTransparent(true);
    label->SetCursor(crHandPoint);
  }
  // Deleting the form also frees the panel, shape and label, because the form owns all three; the
  // first test shows that an owner frees what it owns.
  ~ButtonForm() { delete form; }
};

TEST(Component, OwnerFreesOwnedComponentsAndSingleFreeLeavesOwner) {
  TComponent* owner = new TComponent(nullptr);
  TComponent* a = new TComponent(owner);
  TComponent* b = new TComponent(owner);
  b->SetName(L"B");
  ASSERT_EQ(owner->ComponentCount(), 2);
  EXPECT_EQ(owner->FindComponent(L"B"), b);
  // Weak references report whether their component still exists, so the test can check a free
  // without touching freed memory.
  TComponent::TWeakRef refA(a), refB(b);
  // Freeing one component by itself removes it from its owner's list, so B moves to index 0.
  delete a;
  EXPECT_FALSE(refA.Alive());
  EXPECT_EQ(owner->ComponentCount(), 1);
  EXPECT_EQ(owner->Components(0), b);
  // Freeing the owner frees B with it.
  delete owner;
  EXPECT_FALSE(refB.Alive());
}

TEST(Control, ParentTracksChildrenInZOrderAndBringToFrontReorders) {
  ButtonForm f;
  ASSERT_EQ(f.panel->ControlCount(), 2);
  EXPECT_EQ(f.shape->ZIndex(), 0);
  EXPECT_EQ(f.label->ZIndex(), 1);
  // With two controls the indexes are 0 and 1: BringToFront moves the shape above the label, and
  // SendToBack puts it back under.
  f.shape->BringToFront();
  EXPECT_EQ(f.shape->ZIndex(), 1);
  f.shape->SendToBack();
  EXPECT_EQ(f.shape->ZIndex(), 0);
  // The panel has a window, and that window is a child of the form's window.
  ASSERT_NE(f.panel->Handle(), nullptr);
  EXPECT_EQ(GetParent(f.panel->Handle()), f.form->Handle());
}

TEST(Control, FreeingAPanelFreesItsChildrenAndTheirWindows) {
  ButtonForm f;
  TPanel* inner = new TPanel(f.form);
  inner->SetParent(f.panel);
  TLabel* child = new TLabel(f.form);
  child->SetParent(inner);
  HWND innerWindow = inner->Handle();
  ASSERT_TRUE(IsWindow(innerWindow));
  TComponent::TWeakRef childRef(child);
  // Inner and child are both owned by the form. Freeing inner also frees its child control, so the
  // form's count drops by 2, while the panel keeps its shape and label.
  int before = f.form->ComponentCount();
  delete inner;
  EXPECT_FALSE(childRef.Alive());
  EXPECT_FALSE(IsWindow(innerWindow));
  EXPECT_EQ(f.form->ComponentCount(), before - 2);
  EXPECT_EQ(f.panel->ControlCount(), 2);
}

TEST(Control, PanelsMoveBetweenParentsWithTheirChildWindows) {
  ButtonForm f;
  TPanel* inner = new TPanel(f.form);
  inner->SetParent(f.panel);
  TPanel* innermost = new TPanel(f.form);
  innermost->SetParent(inner);
  HWND h = inner->Handle();
  // Reparenting to the form keeps the same window handle and appends inner as the form's last
  // control.
  inner->SetParent(f.form);
  EXPECT_EQ(inner->Handle(), h) << "a move keeps the window";
  EXPECT_EQ(GetParent(h), f.form->Handle());
  EXPECT_EQ(f.panel->IndexOfControl(inner), -1);
  EXPECT_EQ(f.form->IndexOfControl(inner), f.form->ControlCount() - 1);

  // With no parent, the windows of inner and innermost are destroyed, but both objects live on.
  inner->SetParent(nullptr);
  EXPECT_FALSE(inner->HandleAllocated());
  EXPECT_FALSE(innermost->HandleAllocated());
  EXPECT_FALSE(IsWindow(h));
  // A new parent recreates both windows with the old nesting, and FindControl maps the new handle
  // back to its object.
  inner->SetParent(f.panel);
  ASSERT_TRUE(innermost->HandleAllocated());
  EXPECT_EQ(GetParent(innermost->Handle()), inner->Handle());
  EXPECT_EQ(GetParent(inner->Handle()), f.panel->Handle());
  EXPECT_EQ(TWinControl::FindControl(innermost->Handle()), innermost);
}

TEST(HitTest, ClickGoesToTopMostVisibleEnabledGraphicControl) {
  ButtonForm f;
  std::vector<std::string> clicks;
  f.shape->OnClick = [&](TObject*) { clicks.push_back("shape"); };
  f.label->OnClick = [&](TObject*) { clicks.push_back("label"); };
  f.panel->OnClick = [&](TObject*) { clicks.push_back("panel"); };

  // Each case sets the label's visibility and enablement and the shape's enablement, clicks a
  // panel client point, and names the one handler expected. Both controls span x 20..119 and y
  // 20..51, so x 120 is outside and (119,51) is inside.
  struct Case {
    const char* what;
    bool labelVisible, labelEnabled, shapeEnabled;
    int x, y;
    const char* expected;
  } cases[] = {
      {"label over shape", true, true, true, 30, 30, "label"},
      {"hidden label", false, true, true, 30, 30, "shape"},
      {"disabled label", true, false, true, 30, 30, "shape"},
      {"both out of play", true, false, false, 30, 30, "panel"},
      {"outside both", true, true, true, 200, 150, "panel"},
      {"right edge is outside", true, true, true, 120, 30, "panel"},
      {"last pixel inside", true, true, true, 119, 51, "label"},
  };
  for (const Case& c : cases) {
    f.label->SetVisible(c.labelVisible);
    f.label->SetEnabled(c.labelEnabled);
    f.shape->SetEnabled(c.shapeEnabled);
    // The log is cleared for each case, and the size check of exactly one proves that a click is
    // not also passed to the controls beneath.
    clicks.clear();
    ClickAt(f.panel, c.x, c.y);
    ASSERT_EQ(clicks.size(), 1u) << c.what;
    EXPECT_EQ(clicks[0], c.expected) << c.what;
  }
}

TEST(HitTest, MouseDownGetsControlRelativePointAndReleaseElsewhereIsNoClick) {
  ButtonForm f;
  int downX = -1, downY = -1, clicks = 0;
  f.label->OnMouseDown = [&](TObject* sender, TMouseButton button, TShiftState, int x, int y) {
    EXPECT_EQ(sender, f.label);
    EXPECT_EQ(button, mbLeft);
    downX = x;
    downY = y;
  };
  f.label->OnClick = [&](TObject*) { ++clicks; };
  // The press at panel point (25,27) over the label at (20,20) reaches the handler as
  // label-relative (5,7).
  MouseMessageAt(f.panel, WM_LBUTTONDOWN, 25, 27, MK_LBUTTON);
  // The release lands outside the label, so the press and release make no click.
  MouseMessageAt(f.panel, WM_LBUTTONUP, 250, 150);
  EXPECT_EQ(downX, 5);
  EXPECT_EQ(downY, 7);
  EXPECT_EQ(clicks, 0);
}

TEST(HitTest, ClickHandlerMayFreeThePanelItSitsOn) {
  ButtonForm f;
  TComponent::TWeakRef panelRef(f.panel);
  f.label->OnClick = [&](TObject* sender) {
    // What a rebuild does: the item panel goes, with the clicked label.
    delete static_cast<TControl*>(sender)->Parent();
  };
  // Click dispatch starts on the panel that the handler frees; the checks below rely on the call
  // returning normally.
  ClickAt(f.panel, 30, 30);
  EXPECT_FALSE(panelRef.Alive());
  // The panel was the form's only control, so none remain.
  EXPECT_EQ(f.form->ControlCount(), 0);
}

// The cursor the panel sets with the pointer at a client point. The pointer
// is shared with other test programs on the display: a reading taken while
// one of them moved it is taken again.
HCURSOR CursorAt(TWinControl* panel, int x, int y) {
  // ClientOrigin is used with SetCursorPos as a screen point, so adding the client point gives
  // where to put the pointer.
  POINT origin = panel->ClientOrigin();
  POINT want = {origin.x + x, origin.y + y};
  for (int attempt = 0; attempt < 5; ++attempt) {
    SetCursorPos(want.x, want.y);
    // HTCLIENT with a mouse move asks the panel to choose the cursor for the pointer's position.
    // The reading is kept only if the pointer is still where it was put.
    SendMessageW(panel->Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(panel->Handle()),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    POINT now;
    GetCursorPos(&now);
    if (now.x == want.x && now.y == want.y) break;
  }
  // After five tries the last reading is returned anyway.
  return GetCursor();
}

TEST(HitTest, MouseLeaveWhenThePointerMovesToAnotherControlOrOffTheWindow) {
  ButtonForm f;
  TLabel* other = new TLabel(f.form);
  other->SetParent(f.panel);
  other->SetBounds(150, 20, 100, 32);
  std::vector<std::wstring> seen;
  f.label->OnMouseLeave = [&](TObject*) { seen.push_back(L"label"); };
  other->OnMouseLeave = [&](TObject*) { seen.push_back(L"other"); };
  f.form->Show();
  MouseMessageAt(f.panel, WM_MOUSEMOVE, 30, 30);
  MouseMessageAt(f.panel, WM_MOUSEMOVE, 40, 30);  // still over the label
  EXPECT_TRUE(seen.empty());
  // Moving from the label onto the other label reports a leave for the label only.
  MouseMessageAt(f.panel, WM_MOUSEMOVE, 160, 30);  // onto the other label
  EXPECT_EQ(seen, std::vector<std::wstring>{L"label"});
  // Moving onto the bare panel reports the leave for the other label.
  MouseMessageAt(f.panel, WM_MOUSEMOVE, 5, 150);  // the panel itself
  EXPECT_EQ(seen, (std::vector<std::wstring>{L"label", L"other"}));
  MouseMessageAt(f.panel, WM_MOUSEMOVE, 30, 30);
  // Leaving the window ends the hover of the control entered last, here the label re-entered just
  // above.
  SendMessageW(f.panel->Handle(), WM_MOUSELEAVE, 0, 0);  // off the window
  EXPECT_EQ(seen, (std::vector<std::wstring>{L"label", L"other", L"label"}));
  f.form->Hide();
}

TEST(HitTest, HandCursorOverControlsThatAskForIt) {
  ButtonForm f;
  f.form->Show();
  EXPECT_EQ(CursorAt(f.panel, 30, 30), LoadCursorOf(crHandPoint));
  EXPECT_EQ(CursorAt(f.panel, 200, 150), LoadCursorOf(crArrow));
  f.label->SetEnabled(false);
  EXPECT_EQ(CursorAt(f.panel, 30, 30), LoadCursorOf(crArrow)) << "a disabled control asks for nothing";
  f.label->SetEnabled(true);
  // A screen cursor other than crDefault overrides each control's own; restoring crDefault brings
  // the hand back.
  Screen->SetCursor(crHourGlass);
  EXPECT_EQ(CursorAt(f.panel, 30, 30), LoadCursorOf(crHourGlass)) << "the screen cursor wins";
  Screen->SetCursor(crDefault);
  EXPECT_EQ(CursorAt(f.panel, 30, 30), LoadCursorOf(crHandPoint));
}

TEST(Paint, PixelsShowColoursWhereTheBoundsSay) {
  ButtonForm f;
  f.form->SetColor(0xFFFFFF);
  // With an empty caption the transparent label draws nothing over the shape.
  f.label->SetCaption(L"");
  auto probe = RenderControl(f.form);
  ASSERT_TRUE(probe->Valid());
  EXPECT_EQ(probe->Pixel(5, 5), RGB(255, 255, 255)) << "form background";
  // Colours are compared to the pixel reads as COLORREF values, in the byte order the controls
  // were given.
  EXPECT_EQ(probe->Pixel(10 + 200, 10 + 150), 0xC0C0C0u) << "panel";
  EXPECT_EQ(probe->Pixel(10 + 70, 10 + 36), 0xC58332u) << "shape body";
  // Form point (30,30) is panel point (20,20), the shape's top-left corner, which the rounded
  // corner leaves unpainted.
  EXPECT_EQ(probe->Pixel(10 + 20, 10 + 20), 0xC0C0C0u) << "rounded corner shows the panel";
}

}  // namespace
