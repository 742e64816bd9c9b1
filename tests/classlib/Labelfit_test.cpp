// Labels on a form that fits its texts: a caption too big for its box takes a
// smaller face, then more lines, and only then is cut with "..." and offered
// whole as the window's tooltip; on other forms nothing changes.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "classlib/Vcl.h"
#include "tests/support/Vclprobe.h"

namespace {

const COLORREF kBlack = 0x000000;
const COLORREF kWhite = 0xFFFFFF;

struct Canvas {
  TForm* form;
  explicit Canvas(bool fit) {
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 500, 300);
    form->SetColor(kWhite);
    form->SetFitTexts(fit);
  }
  ~Canvas() { delete form; }
  TLabel* Label(int l, int t, int w, int h, int fontHeight, bool wrap, const std::wstring& text) {
    TLabel* label = new TLabel(form);
    label->SetParent(form);
    label->SetBounds(l, t, w, h);
    label->Font().SetName(L"Arial");
    label->Font().SetHeight(fontHeight);
    label->Font().SetColor(kBlack);
    label->SetWordWrap(wrap);
    label->SetCaption(text);
    return label;
  }
};

// Extent of text in Arial of a cell height, wrapped at width when asked.
SIZE Measure(const std::wstring& text, int height, bool wrap, int width) {
  HFONT face = CreateFontW(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, DEFAULT_QUALITY, 0, L"Arial");
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, face);
  RECT r = {0, 0, width, 0};
  DrawTextW(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS | (wrap ? DT_WORDBREAK : 0u));
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  DeleteObject(face);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

enum FIT_WAY { AS_IS, SMALLER, MORE_LINES, CUT };

TEST(LabelFit, SmallerFaceThenMoreLinesThenAnEllipsisWithTheWholeTextAsTooltip) {
  const std::wstring word = L"Protokoll anzeigen";
  const int wordAt20 = Measure(word, 20, false, 0).cx;
  struct CASE {
    const char* Name;
    int Width, Height;
    bool Wrap;
    std::wstring Text;
    FIT_WAY Way;
  };
  const CASE cases[] = {
      {"fits", wordAt20 + 4, 24, false, word, AS_IS},
      // A tenth too wide: a face a little smaller fits on one line.
      {"a little too wide", wordAt20 * 9 / 10, 24, false, word, SMALLER},
      // Half as wide but tall enough for two lines.
      {"room for two lines", wordAt20 * 6 / 10, 50, false, word, MORE_LINES},
      {"wrapping label, room for three", 120, 72, true, L"several words that take three lines here", MORE_LINES},
      {"nothing is enough", 80, 24, false, L"Perform a backup immediately.It will not build any plans.", CUT},
      {"one long word", 60, 60, false, L"Datensicherungszeitplan", CUT},
  };
  for (const CASE& k : cases) {
    SCOPED_TRACE(k.Name);
    Canvas c(true);
    TLabel* label = c.Label(10, 10, k.Width, k.Height, 20, k.Wrap, k.Text);
    EXPECT_TRUE(label->FittingOn());
    const int h = label->ShownFontHeight();
    const bool wrap = label->ShownWordWrap();
    EXPECT_GE(h, 16) << "never under four fifths of the font";
    EXPECT_LE(h, 20);
    switch (k.Way) {
      case AS_IS:
        EXPECT_EQ(h, 20);
        EXPECT_EQ(wrap, k.Wrap);
        break;
      case SMALLER:
        EXPECT_LT(h, 20);
        EXPECT_EQ(wrap, k.Wrap);
        // The largest face that fits: one pixel more would not.
        EXPECT_GT(Measure(k.Text, h + 1, wrap, k.Width).cx, k.Width);
        break;
      case MORE_LINES:
        EXPECT_TRUE(wrap);
        EXPECT_GT(Measure(k.Text, h, true, k.Width).cy, Measure(k.Text, h, false, 0).cy) << "on more lines";
        break;
      case CUT:
        break;
    }
    if (k.Way == CUT) {
      EXPECT_TRUE(label->TextCut());
      const std::wstring shown = label->ShownText();
      ASSERT_GT(shown.size(), 3u);
      EXPECT_EQ(shown.substr(shown.size() - 3), L"...");
      EXPECT_EQ(k.Text.rfind(shown.substr(0, shown.size() - 3), 0), 0u);
      EXPECT_EQ(label->TooltipText(), k.Text);
      const SIZE part = Measure(shown, 20, k.Wrap, k.Width);
      EXPECT_LE(part.cx, k.Width);
      EXPECT_LE(part.cy, k.Height);
      continue;
    }
    EXPECT_FALSE(label->TextCut());
    EXPECT_EQ(label->ShownText(), k.Text);
    EXPECT_EQ(label->TooltipText(), L"");
    const SIZE whole = Measure(k.Text, h, wrap, k.Width);
    EXPECT_LE(whole.cx, k.Width);
    EXPECT_LE(whole.cy, k.Height);
    // What is painted is the text in the face and lines reported: the same
    // ink as a plain label given that face on a form that does not fit.
    auto fitted = RenderControl(c.form);
    Canvas plain(false);
    plain.Label(10, 10, k.Width, k.Height, h, wrap, k.Text);
    auto reference = RenderControl(plain.form);
    const RECT box = {10, 10, 10 + k.Width, 10 + k.Height};
    EXPECT_GT(fitted->CountColor(box, kBlack), 0);
    EXPECT_EQ(fitted->CountColor(box, kBlack), reference->CountColor(box, kBlack));
  }
}

TEST(LabelFit, FormThatDoesNotFitKeepsTheFontAndClips) {
  Canvas c(false);
  TLabel* label = c.Label(10, 10, 60, 24, 20, false, L"Protokoll anzeigen");
  EXPECT_FALSE(label->FittingOn());
  EXPECT_EQ(label->ShownFontHeight(), 20);
  EXPECT_FALSE(label->ShownWordWrap());
  EXPECT_EQ(label->ShownText(), L"Protokoll anzeigen");
  EXPECT_FALSE(label->TextCut());
  EXPECT_EQ(label->TooltipText(), L"");
  // Switched on later, the same label fits (it looks at its form each time).
  c.form->SetFitTexts(true);
  EXPECT_TRUE(label->FittingOn());
  EXPECT_NE(label->ShownText(), L"Protokoll anzeigen");
  EXPECT_EQ(label->TooltipText(), L"Protokoll anzeigen");
}

TEST(LabelFit, CaptionChangesAreFittedAgain) {
  Canvas c(true);
  TLabel* label = c.Label(0, 0, 100, 24, 20, false, L"a very long caption that is cut here");
  EXPECT_TRUE(label->TextCut());
  label->SetCaption(L"Short");
  EXPECT_FALSE(label->TextCut());
  EXPECT_EQ(label->ShownFontHeight(), 20);
  label->SetWidth(Measure(L"Short", 20, false, 0).cx * 9 / 10);
  EXPECT_LT(label->ShownFontHeight(), 20);
  EXPECT_FALSE(label->TextCut());
  label->Font().SetHeight(30);
  EXPECT_TRUE(label->TextCut()) << "a bigger font, the same box";
}

// A row of buttons shows one face, the smallest any of them needs; a
// caption keeps its margins free; changing one caption changes the row.
TEST(LabelFit, ARowSharesTheSmallestFaceAndCaptionsKeepTheirMargins) {
  Canvas c(true);
  const std::wstring word = L"Protokoll anzeigen";
  const int width = Measure(word, 20, false, 0).cx * 9 / 10;
  TLabel* a = c.Label(10, 10, width, 24, 20, false, L"Plan");
  TLabel* b = c.Label(10 + width + 10, 10, width, 24, 20, false, word);
  TLabel* d = c.Label(10 + 2 * (width + 10), 10, width, 24, 20, false, L"OK");
  TLabel::ShareFace({a, b, d});
  const int shrunk = b->ShownFontHeight();
  EXPECT_LT(shrunk, 20);
  EXPECT_EQ(a->ShownFontHeight(), shrunk);
  EXPECT_EQ(d->ShownFontHeight(), shrunk);
  EXPECT_FALSE(a->TextCut());
  // What is painted is the shared face: the same ink as a lone label in it.
  auto row = RenderControl(c.form);
  Canvas lone(false);
  lone.Label(10, 10, width, 24, shrunk, false, L"Plan");
  auto reference = RenderControl(lone.form);
  const RECT box = {10, 10, 10 + width, 34};
  EXPECT_EQ(row->CountColor(box, kBlack), reference->CountColor(box, kBlack));
  b->SetCaption(L"Log");
  EXPECT_EQ(a->ShownFontHeight(), 20) << "a short caption gives the row its face back";
  EXPECT_EQ(d->ShownFontHeight(), 20);

  // Margins: a caption that fills the box exactly takes a smaller face once
  // it must keep 5 pixels free at each end.
  const int exact = Measure(L"Execute Now", 20, false, 0).cx;
  TLabel* e = c.Label(10, 60, exact, 24, 20, false, L"Execute Now");
  EXPECT_EQ(e->ShownFontHeight(), 20);
  e->SetTextMargin(5);
  EXPECT_LT(e->ShownFontHeight(), 20);
  EXPECT_LE(Measure(L"Execute Now", e->ShownFontHeight(), false, 0).cx, exact - 10);
}

// A wrapped text with a word longer than its line (a path) is broken inside
// the word when asked, so that it fits the width.
TEST(LabelFit, LongWordsAreBrokenWhenAsked) {
  Canvas c(false);
  const std::wstring path = L"U:\\Backup_Brelt\\PC\\BacConRec\\{5A0B7C7E-0000-4000-8000-000000000001}_RecordLog.html";
  TLabel* label = c.Label(10, 10, 200, 200, 20, true, path);
  EXPECT_GT(label->TextExtent().cx, 200);
  label->SetBreakLongWords(true);
  EXPECT_TRUE(label->BreakLongWords());
  EXPECT_LE(label->TextExtent().cx, 200);
  EXPECT_GT(label->TextExtent().cy, 20);
}

// The pointer over a cut caption brings the tooltip with the whole text,
// also where a click area lies over the label; over a whole caption, none.
TEST(LabelFit, TooltipOffersTheWholeTextOfACutCaptionUnderThePointer) {
  Canvas c(true);
  const std::wstring longText = L"Perform a backup immediately.It will not build any plans.";
  TLabel* cut = c.Label(10, 10, 120, 24, 20, false, longText);
  TLabel* whole = c.Label(10, 50, 200, 24, 20, false, L"Basic");
  TLabel* button = c.Label(10, 90, 100, 32, 20, false, L"Datensicherungszeitplan anzeigen");
  TLabel* click = c.Label(10, 90, 100, 32, 20, false, L"");
  click->SetTransparent(true);
  click->BringToFront();
  c.form->Show();
  HWND window = c.form->Handle();
  struct STEP {
    POINT At;
    std::wstring Tip;
  };
  const STEP steps[] = {
      {{20, 20}, longText}, {{20, 60}, L""}, {{20, 100}, button->Caption()}, {{400, 250}, L""}, {{20, 20}, longText}};
  for (const STEP& s : steps) {
    SendMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(s.At.x, s.At.y));
    EXPECT_EQ(c.form->TooltipShown(), s.Tip) << s.At.x << "," << s.At.y;
    ASSERT_NE(c.form->TooltipHandle(), nullptr);
    wchar_t text[200] = {};
    TOOLINFOW tool = {};
    tool.cbSize = sizeof(tool);
    tool.uFlags = TTF_IDISHWND;
    tool.hwnd = window;
    tool.uId = reinterpret_cast<UINT_PTR>(window);
    tool.lpszText = text;
    SendMessageW(c.form->TooltipHandle(), TTM_GETTEXTW, 200, reinterpret_cast<LPARAM>(&tool));
    EXPECT_EQ(std::wstring(text), s.Tip);
  }
  EXPECT_TRUE(whole->TooltipText().empty());
  EXPECT_TRUE(cut->TextCut());
}

}  // namespace
