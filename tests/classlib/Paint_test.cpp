// What the parent paints: label text and backgrounds, fonts measured with
// the real font, shapes, Z order, windowed children above graphic ones.
#include <gtest/gtest.h>

#include "classlib/Vcl.h"
#include "tests/support/Vclprobe.h"

namespace {

const COLORREF kBlue = 0xC58332;  // as COLORREF (red in the low byte)
const COLORREF kWhite = 0xFFFFFF;
const COLORREF kGrey = 0xC0C0C0;
const COLORREF kBlack = 0x000000;

// Every label is created with the form as its owner, while its parent may be a panel. The tests do
// not delete labels themselves, except where a case removes one before the next.
struct Canvas {
  TForm* form;
  Canvas() {
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 400, 300);
    form->SetColor(kWhite);
  }
  ~Canvas() { delete form; }
  // Each label starts in 20-pixel black Arial, so the tests can count its ink as kBlack pixels.
  TLabel* Label(TWinControl* parent, int l, int t, int w, int h, const wchar_t* text) {
    TLabel* label = new TLabel(form);
    label->SetParent(parent);
    label->SetBounds(l, t, w, h);
    label->Font().SetName(L"Arial");
    label->Font().SetHeight(20);
    label->Font().SetColor(kBlack);
    label->SetCaption(text);
    return label;
  }
};

// Columns and rows of a rectangle in which some pixel has the colour.
RECT InkBox(const BitmapProbe& p, RECT area, COLORREF ink) {
  // The box starts inverted, with left at the right edge and right before the left edge, so the
  // first matching pixel sets all four sides. If no pixel matches, left stays greater than right,
  // which the callers check. Right and bottom are the last matching pixels, not one past them.
  RECT box = {area.right, area.bottom, area.left - 1, area.top - 1};
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      if (p.Pixel(x, y) != ink) continue;
      box.left = std::min<LONG>(box.left, x);
      box.top = std::min<LONG>(box.top, y);
      box.right = std::max<LONG>(box.right, x);
      box.bottom = std::max<LONG>(box.bottom, y);
    }
  }
  return box;
}

TEST(Paint, OpaqueLabelFillsItsColourTransparentShowsWhatIsBelow) {
  Canvas c;
  TShape* shape = new TShape(c.form);
  shape->SetParent(c.form);
  shape->SetBounds(0, 0, 200, 100);
  shape->SetPenColor(kBlue);
  shape->SetBrushColor(kBlue);
  TLabel* opaque = c.Label(c.form, 10, 10, 50, 30, L"");
  opaque->SetColor(kGrey);
  TLabel* transparent = c.Label(c.form, 100, 10, 50, 30, L"");
  transparent->SetTransparent(true);
  // SetColor is never called on this label, so ParentColor stays true and it fills with the form's
  // white.
  TLabel* parentColoured = c.Label(c.form, 10, 50, 50, 30, L"");  // opaque in the form's colour
  auto p = RenderControl(c.form);
  EXPECT_EQ(p->Pixel(30, 20), kGrey);
  EXPECT_EQ(p->Pixel(120, 20), kBlue);
  EXPECT_EQ(p->Pixel(30, 60), kWhite);
  EXPECT_EQ(opaque->Color(), kGrey);
  EXPECT_FALSE(opaque->ParentColor());
  EXPECT_TRUE(parentColoured->ParentColor());
  EXPECT_EQ(parentColoured->Color(), kWhite);
}

TEST(Paint, HiddenControlsAreNotPaintedAndZOrderDecidesWhatIsOnTop) {
  Canvas c;
  // The later label starts above the earlier one. SendToBack puts it underneath, and hiding the
  // top label shows the one below it. With both hidden, the form's white shows through.
  TLabel* back = c.Label(c.form, 10, 10, 100, 50, L"");
  back->SetColor(kGrey);
  TLabel* front = c.Label(c.form, 10, 10, 100, 50, L"");
  front->SetColor(kBlue);
  EXPECT_EQ(RenderControl(c.form)->Pixel(50, 30), kBlue);
  front->SendToBack();
  EXPECT_EQ(RenderControl(c.form)->Pixel(50, 30), kGrey);
  back->Hide();
  EXPECT_EQ(RenderControl(c.form)->Pixel(50, 30), kBlue);
  front->Hide();
  EXPECT_EQ(RenderControl(c.form)->Pixel(50, 30), kWhite);
}

// After BringToFront the graphic label still does not cover the panel. At (75,75), inside both
// controls, the panel's grey shows, while (125,125) lies only inside the label.
TEST(Paint, WindowedChildLiesAboveGraphicSiblingsEvenWhenTheyComeLater) {
  Canvas c;
  TPanel* panel = new TPanel(c.form);
  panel->SetParent(c.form);
  panel->SetBounds(0, 0, 100, 100);
  panel->SetColor(kGrey);
  TLabel* later = c.Label(c.form, 50, 50, 100, 100, L"");
  later->SetColor(kBlue);
  later->BringToFront();
  auto p = RenderControl(c.form);
  EXPECT_EQ(p->Pixel(75, 75), kGrey);
  EXPECT_EQ(p->Pixel(125, 125), kBlue);
}

// The thresholds split the 300 by 100 box into its outer sixths horizontally and its outer
// quarters vertically. "Wii" is narrow, so left-aligned ink stays left of x 50, and right-aligned
// ink reaches past 250.
TEST(Paint, LabelTextFollowsAlignmentAndVerticalLayout) {
  Canvas c;
  struct Case {
    TAlignment align;
    TTextLayout layout;
    bool inkLeft, inkRight, inkTop, inkBottom;  // which part of the box has the text
  } cases[] = {
      {taLeftJustify, tlTop, true, false, true, false},
      {taRightJustify, tlBottom, false, true, false, true},
      {taCenter, tlCenter, false, false, false, false},
  };
  for (const Case& k : cases) {
    TLabel* label = c.Label(c.form, 0, 0, 300, 100, L"Wii");
    label->SetAlignment(k.align);
    label->SetLayout(k.layout);
    auto p = RenderControl(c.form);
    RECT ink = InkBox(*p, RECT{0, 0, 300, 100}, kBlack);
    ASSERT_LT(ink.left, ink.right) << "no text drawn";
    EXPECT_EQ(ink.left < 50, k.inkLeft) << k.align;
    EXPECT_EQ(ink.right > 250, k.inkRight) << k.align;
    EXPECT_EQ(ink.top < 25, k.inkTop) << k.layout;
    EXPECT_EQ(ink.bottom > 75, k.inkBottom) << k.layout;
    if (k.align == taCenter) {
      EXPECT_NEAR((ink.left + ink.right) / 2, 150, 6);
      EXPECT_NEAR((ink.top + ink.bottom) / 2, 50, 8);
    }
    // The label is deleted so that the next case renders on a form without it.
    delete label;
  }
}

// Height 20 is the cell height, which is why tmHeight reads exactly 20. Selecting the font handle
// into a screen DC measures the real GDI font, not a stored value.
TEST(Paint, FontHeightIsTheCellHeightAndColourAndBoldApply) {
  Canvas c;
  TLabel* label = c.Label(c.form, 0, 0, 300, 100, L"Label");
  label->Font().SetColor(kBlue);
  label->Font().SetCharset(1);
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, label->Font().Handle());
  TEXTMETRICW tm;
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  EXPECT_EQ(tm.tmHeight, 20);
  EXPECT_GT(RenderControl(c.form)->CountColor(RECT{0, 0, 300, 100}, kBlue), 20);
  SIZE normal = label->TextExtent();
  label->Font().SetBold(true);
  EXPECT_TRUE(label->Font().Bold());
  EXPECT_GT(label->TextExtent().cx, normal.cx);
}

TEST(Paint, UnderlinedFontDrawsALineUnderTheText) {
  Canvas c;
  TLabel* label = c.Label(c.form, 0, 0, 300, 100, L"Link");
  label->Font().SetColor(kBlue);
  label->SetLayout(tlTop);
  LOGFONTW lf = {};
  ASSERT_NE(GetObjectW(label->Font().Handle(), sizeof(lf), &lf), 0);
  EXPECT_FALSE(lf.lfUnderline);
  // The ink of a plain "Link" and of an underlined one: the line spans the
  // whole word in the lowest rows of the cell.
  const RECT bottomRows = {0, 14, 300, 30};
  int plain = RenderControl(c.form)->CountColor(bottomRows, kBlue);
  label->Font().SetUnderline(true);
  EXPECT_TRUE(label->Font().Underline());
  ASSERT_NE(GetObjectW(label->Font().Handle(), sizeof(lf), &lf), 0);
  EXPECT_TRUE(lf.lfUnderline);
  // The underline must add more than half the text width in blue pixels over the plain rendering.
  EXPECT_GT(RenderControl(c.form)->CountColor(bottomRows, kBlue), plain + label->TextExtent().cx / 2);
  // Assign carries the underline over to the copy.
  TFont copy;
  copy.Assign(label->Font());
  EXPECT_TRUE(copy.Underline());
}

TEST(Paint, AutoSizeTakesTheTextExtentOfTheRealFont) {
  Canvas c;
  // The top of 451 lies below the 300-pixel form, but only sizes are checked here, so the label is
  // never rendered.
  TLabel* label = c.Label(c.form, 10, 451, 120, 20, L"Backup destination : ");
  label->Font().SetHeight(16);
  EXPECT_EQ(label->Width(), 120) << "AutoSize starts off";
  label->SetAutoSize(true);
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, label->Font().Handle());
  SIZE s;
  GetTextExtentPoint32W(dc, L"Backup destination : ", 21, &s);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  // The width is the GDI extent of all 21 characters. The height is the 16-pixel cell of one line,
  // and the left edge does not move.
  EXPECT_EQ(label->Width(), s.cx);
  EXPECT_EQ(label->Height(), 16);
  EXPECT_EQ(label->Left(), 10);
  label->SetCaption(L"x");
  EXPECT_LT(label->Width(), s.cx) << "follows the caption";
  // With AutoSize on, a width set by hand returns to the width of the text.
  label->SetWidth(500);
  EXPECT_LT(label->Width(), 500) << "size stays the text's";
}

TEST(Paint, WordWrapBreaksLinesInsideTheWidth) {
  Canvas c;
  TLabel* label = c.Label(c.form, 0, 0, 120, 200, L"several words that cannot fit on one line");
  auto single = RenderControl(c.form);
  RECT oneLine = InkBox(*single, RECT{0, 0, 120, 200}, kBlack);
  label->SetWordWrap(true);
  auto wrapped = RenderControl(c.form);
  RECT lines = InkBox(*wrapped, RECT{0, 0, 120, 200}, kBlack);
  // One line keeps its ink above row 22. The wrapped text reaches past row 40, which is into a
  // third 20-pixel line.
  EXPECT_LT(oneLine.bottom, 22);
  EXPECT_GT(lines.bottom, 40);
  label->SetAutoSize(true);
  EXPECT_EQ(label->Width(), 120) << "a wrapped label keeps its width";
  EXPECT_GE(label->Height(), 40);
  EXPECT_EQ(label->Height() % 20, 0) << "whole lines of the 20-pixel font";
}

// Size of a text in a label's font, measured as the label lays it out.
SIZE MeasureInLabel(const TLabel* label, const std::wstring& text) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, label->Font().Handle());
  // The width is passed only when wrapping, as the label does. DT_NOPREFIX makes "&" count as an
  // ordinary character.
  RECT r = {0, 0, label->WordWrap() ? label->Width() : 0, 0};
  DrawTextW(dc, text.c_str(), -1, &r,
            DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS | (label->WordWrap() ? DT_WORDBREAK : 0));
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// Without an ellipsis the shown text is always the caption. With epEndEllipsis a cut text ends in
// "...", starts like the caption and fits the box, and keeping one more character would not fit.
TEST(Paint, EndEllipsisCutsTextThatDoesNotFitAndPaintsWhatItShows) {
  struct CASE {
    bool Wrap;
    int Width, Height;
    const wchar_t* Text;
    bool Cut;
  };
  const CASE cases[] = {
      {false, 120, 24, L"Western Digital My Passport Ultra 25E2", true},
      {false, 300, 24, L"Western Digital", false},
      {true, 120, 40, L"several words that cannot fit on the two lines of this label", true},
      {true, 300, 40, L"two short words", false},
  };
  for (const CASE& k : cases) {
    Canvas c;
    TLabel* label = c.Label(c.form, 0, 0, k.Width, k.Height, k.Text);
    label->SetWordWrap(k.Wrap);
    EXPECT_EQ(label->ShownText(), k.Text) << "no ellipsis asked for";
    label->SetEllipsisPosition(epEndEllipsis);
    EXPECT_EQ(label->EllipsisPosition(), epEndEllipsis);
    const std::wstring shown = label->ShownText();
    if (!k.Cut) {
      EXPECT_EQ(shown, k.Text);
      continue;
    }
    ASSERT_GT(shown.size(), 3u);
    EXPECT_EQ(shown.substr(shown.size() - 3), L"...");
    const std::wstring kept = shown.substr(0, shown.size() - 3);
    EXPECT_EQ(std::wstring(k.Text).rfind(kept, 0), 0u) << "a start of the caption";
    const SIZE size = MeasureInLabel(label, shown);
    EXPECT_LE(size.cx, k.Width);
    EXPECT_LE(size.cy, k.Height);
    // One character more (blanks before it count with it) would not have fitted.
    const std::wstring text = k.Text;
    // This takes one more character. If that character is a blank, the loop also takes the
    // character after it. For example, with kept "Western" the text at index 7 is a blank, so next
    // becomes 9 and the longer text is "Western D...".
    size_t next = kept.size() + 1;
    while (next < text.size() && text[next - 1] == L' ') ++next;
    const std::wstring longer = text.substr(0, next) + L"...";
    const SIZE more = MeasureInLabel(label, longer);
    EXPECT_TRUE(more.cx > k.Width || more.cy > k.Height) << "cut shorter than needed";
    // What is painted is the shown text.
    auto cut = RenderControl(c.form);
    // The cut rendering is compared with a plain label whose caption is the shown text. Equal ink
    // counts and an equal rightmost column mean the painted text is ShownText.
    label->SetEllipsisPosition(epNone);
    label->SetCaption(shown);
    auto plain = RenderControl(c.form);
    const RECT box = {0, 0, k.Width, k.Height};
    EXPECT_EQ(cut->CountColor(box, kBlack), plain->CountColor(box, kBlack));
    EXPECT_EQ(InkBox(*cut, box, kBlack).right, InkBox(*plain, box, kBlack).right);
  }
}

TEST(Paint, AmpersandIsShownAsItIs) {
  Canvas c;
  TLabel* a = c.Label(c.form, 0, 0, 300, 40, L"A&B");
  SIZE withAmp = a->TextExtent();
  a->SetCaption(L"AB");
  // The "&" is drawn and measured as a glyph rather than taken as a prefix, so "A&B" is wider than
  // "AB".
  EXPECT_GT(withAmp.cx, a->TextExtent().cx);
}

TEST(Paint, DisabledLabelIsGreyed) {
  Canvas c;
  TLabel* label = c.Label(c.form, 0, 0, 300, 40, L"Label");
  label->SetEnabled(false);
  auto p = RenderControl(c.form);
  EXPECT_EQ(p->CountColor(RECT{0, 0, 300, 40}, kBlack), 0);
  // A disabled label leaves no black pixel and paints its text in the system grey-text colour.
  EXPECT_GT(p->CountColor(RECT{0, 0, 300, 40}, GetSysColor(COLOR_GRAYTEXT)), 10);
}

// The shorter side is 32, so the corners round off a quarter of it. The corner pixel stays white,
// while (14,26) at mid-height is already inside the brush. The last column inside the shape is
// 109, so x 110 is outside.
TEST(Paint, RoundRectCornersAreAQuarterOfTheShorterSide) {
  Canvas c;
  TShape* shape = new TShape(c.form);
  shape->SetParent(c.form);
  shape->SetBounds(10, 10, 100, 32);
  shape->SetShape(stRoundRect);
  shape->SetPenColor(kBlack);
  shape->SetBrushColor(kBlue);
  auto p = RenderControl(c.form);
  EXPECT_EQ(p->Pixel(10, 10), kWhite) << "corner cut off";
  EXPECT_EQ(p->Pixel(10 + 50, 10), kBlack) << "pen on the straight edge";
  EXPECT_EQ(p->Pixel(10 + 50, 10 + 16), kBlue) << "brush inside";
  EXPECT_EQ(p->Pixel(10 + 4, 10 + 16), kBlue);
  EXPECT_EQ(p->Pixel(10 + 100, 10 + 16), kWhite) << "right edge is outside";
  shape->SetShape(stRectangle);
  EXPECT_EQ(RenderControl(c.form)->Pixel(10, 10), kBlack);
}

TEST(Paint, PanelWithRoundedRegionShowsItsParentInTheCorners) {
  Canvas c;
  TPanel* panel = new TPanel(c.form);
  panel->SetParent(c.form);
  // With integer division the panel is 195 by 124 pixels. The corner at (10,51) lies outside the
  // 15-pixel rounding, so the form's white shows there.
  panel->SetBounds(10, 51, 780 / 4, 499 / 4);
  panel->SetColor(kBlue);
  panel->SetRoundedRegion(15, 15);
  auto p = RenderControl(c.form);
  EXPECT_EQ(p->Pixel(10, 51), kWhite);
  EXPECT_EQ(p->Pixel(10 + 7, 51 + 7), kBlue);
  EXPECT_EQ(p->Pixel(10 + 90, 51), kBlue);
}

TEST(Paint, ParentFontFlowsToChildrenUntilTheyChangeTheirOwn) {
  Canvas c;
  TPanel* panel = new TPanel(c.form);
  panel->SetParent(c.form);
  TLabel* follows = new TLabel(c.form);
  follows->SetParent(panel);
  TLabel* own = new TLabel(c.form);
  own->SetParent(panel);
  // The height is changed before the form's font is set. This is what turns ParentFont off for
  // this label, and it then keeps the default name.
  own->Font().SetHeight(16);
  // Setting the form's font after the children exist still reaches the panel and the label that
  // follows its parent.
  c.form->Font().SetName(L"Arial");
  EXPECT_EQ(panel->Font().Name(), L"Arial");
  EXPECT_EQ(follows->Font().Name(), L"Arial");
  EXPECT_TRUE(follows->ParentFont());
  EXPECT_FALSE(own->ParentFont());
  EXPECT_EQ(own->Font().Name(), L"Tahoma");
  EXPECT_EQ(own->Font().Height(), 16);
}

// The real paint path (WM_PAINT through the back buffer) as the screen
// shows it under Xvfb; the picture is saved for a person to look at.
TEST(Paint, ScreenShowsWhatPaintToRenders) {
  Canvas c;
  // Other test programs share the display: keep this window on top, in a
  // corner they do not use.
  c.form->SetBounds(GetSystemMetrics(SM_CXSCREEN) - 260, GetSystemMetrics(SM_CYSCREEN) - 140, 240, 120);
  // Keeping the form on top stops other windows on the shared display from covering the capture.
  c.form->SetStayOnTop(true);
  TShape* shape = new TShape(c.form);
  shape->SetParent(c.form);
  shape->SetBounds(20, 20, 100, 32);
  shape->SetShape(stRoundRect);
  shape->SetPenColor(kBlue);
  shape->SetBrushColor(kBlue);
  TLabel* label = c.Label(c.form, 20, 20, 100, 32, L"OK");
  label->SetTransparent(true);
  label->Font().SetColor(kWhite);
  label->SetAlignment(taCenter);
  label->SetLayout(tlCenter);
  c.form->Show();
  // UpdateWindow sends WM_PAINT straight away. ProcessMessages then handles the messages still
  // queued before the screen is captured.
  UpdateWindow(c.form->Handle());
  Application->ProcessMessages();
  BitmapProbe screen(240, 120);
  ASSERT_TRUE(screen.CaptureScreen(c.form->Handle()));
  auto rendered = RenderControl(c.form);
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  EXPECT_TRUE(screen.SaveBmp(std::wstring(temp) + L"bb_classlib_screen.bmp"));
  // Every one of the 240 by 120 pixels must match between the screen capture and RenderControl.
  int differing = 0;
  for (int y = 0; y < 120; ++y) {
    for (int x = 0; x < 240; ++x) differing += screen.Pixel(x, y) != rendered->Pixel(x, y) ? 1 : 0;
  }
  EXPECT_EQ(differing, 0);
  // Point (25,40) lies in the left part of the shape, away from the centred "OK". The transparent
  // label lets the blue brush show there.
  EXPECT_EQ(screen.Pixel(25, 40), kBlue);
}

}  // namespace
