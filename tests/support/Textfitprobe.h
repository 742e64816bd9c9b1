// Finds the texts of a window that a person could not read whole: every label
// with a caption and every panel with a caption, anywhere under a window,
// measured on their own (not by asking the label) in the face and line
// breaking they are painted with. A text passes when its extent fits its box,
// or when it is shown cut with "..." at the end, the shown part fits, and the
// whole text is offered as the tooltip.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "classlib/Vcl.h"

struct CUT_TEXT {
  std::wstring Where;    // names from the window down to the control
  std::wstring Caption;  // the whole text
  std::string Why;
};

namespace textfit {

inline SIZE MeasureText(HFONT face, const std::wstring& text, UINT flags, int width) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, face);
  RECT r = {0, 0, width, 0};
  DrawTextW(dc, text.c_str(), -1, &r, flags | DT_CALCRECT);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// The face of height h in the label's own font.
inline HFONT FaceOfHeight(const TFont& font, int h) {
  LOGFONTW lf = {};
  GetObjectW(font.Handle(), sizeof(lf), &lf);
  lf.lfHeight = lf.lfHeight < 0 ? -h : h;
  return CreateFontIndirectW(&lf);
}

inline std::string Describe(SIZE extent, const TControl* c) {
  return "text " + std::to_string(extent.cx) + "x" + std::to_string(extent.cy) + " in a box of " +
         std::to_string(c->Width()) + "x" + std::to_string(c->Height());
}

inline void CheckLabel(const TLabel* label, const std::wstring& where, std::vector<CUT_TEXT>* cut) {
  const std::wstring& caption = label->Caption();
  const int own = std::abs(label->Font().Height());
  const int shownHeight = label->ShownFontHeight();
  // The smallest face a text may take: four fifths of its own, 11 pixels at least.
  const int smallest = own < 11 ? own : ((own * 4 + 4) / 5 < 11 ? 11 : (own * 4 + 4) / 5);
  if (shownHeight < smallest || shownHeight > own) {
    cut->push_back(
        {where, caption, "face of " + std::to_string(shownHeight) + " px for a font of " + std::to_string(own)});
    return;
  }
  UINT flags = DT_NOPREFIX | DT_EXPANDTABS | (label->ShownWordWrap() ? DT_WORDBREAK : 0u);
  if (label->RightToLeftReading()) flags |= DT_RTLREADING;
  HFONT face = FaceOfHeight(label->Font(), shownHeight);
  const SIZE whole = MeasureText(face, caption, flags, label->Width());
  const bool fits = whole.cx <= label->Width() && whole.cy <= label->Height();
  const std::wstring shown = label->ShownText();
  if (fits) {
    if (shown != caption) cut->push_back({where, caption, "fits its box but is shown cut"});
  } else if (!label->TextCut() || shown.size() < 3 || shown.compare(shown.size() - 3, 3, L"...") != 0) {
    cut->push_back({where, caption, Describe(whole, label) + ", not ended with \"...\""});
  } else if (label->TooltipText() != caption) {
    cut->push_back({where, caption, "cut, and the tooltip does not offer the whole text"});
  } else if (caption.compare(0, shown.size() - 3, shown, 0, shown.size() - 3) != 0) {
    cut->push_back({where, caption, "cut, and what is shown is not the text's start"});
  } else {
    HFONT own_face = FaceOfHeight(label->Font(), own);
    const SIZE part = MeasureText(own_face, shown, flags, label->Width());
    DeleteObject(own_face);
    if (part.cx > label->Width() || part.cy > label->Height()) {
      cut->push_back({where, caption, "cut, and even the shown part does not fit: " + Describe(part, label)});
    }
  }
  DeleteObject(face);
}

inline void CheckPanel(const TPanel* panel, const std::wstring& where, std::vector<CUT_TEXT>* cut) {
  const SIZE whole = MeasureText(panel->Font().Handle(), panel->Caption(), DT_NOPREFIX | DT_SINGLELINE, 0);
  if (whole.cx > panel->ClientWidth() || whole.cy > panel->ClientHeight()) {
    cut->push_back({where, panel->Caption(), Describe(whole, panel)});
  }
}

inline std::wstring NameOf(const TControl* c, int index) {
  return c->Name().empty() ? L"#" + std::to_wstring(index) : c->Name();
}

inline void Walk(const TWinControl* parent, const std::wstring& where, std::vector<CUT_TEXT>* cut) {
  for (int i = 0; i < parent->ControlCount(); ++i) {
    const TControl* c = parent->Controls(i);
    const std::wstring here = where + L"/" + NameOf(c, i);
    if (const auto* label = dynamic_cast<const TLabel*>(c)) {
      if (!label->Caption().empty()) CheckLabel(label, here, cut);
    } else if (const auto* panel = dynamic_cast<const TPanel*>(c)) {
      if (!panel->Caption().empty()) CheckPanel(panel, here, cut);
    }
    if (c->IsWindowed()) Walk(static_cast<const TWinControl*>(c), here, cut);
  }
}

}  // namespace textfit

// Every text under the window (shown or hidden: hidden pages are shown later
// with the texts they hold now) that a person could not read whole.
inline std::vector<CUT_TEXT> FindCutTexts(const TWinControl* window) {
  std::vector<CUT_TEXT> cut;
  textfit::Walk(window, window->Name().empty() ? L"window" : window->Name(), &cut);
  return cut;
}

// Readable lines for a failure message.
inline std::string DescribeCutTexts(const std::vector<CUT_TEXT>& cut) {
  std::string out;
  for (const CUT_TEXT& c : cut) {
    std::string where, caption;
    for (wchar_t ch : c.Where) where += ch < 128 ? static_cast<char>(ch) : '?';
    // The caption in UTF-8, so a failure shows the translation itself.
    int n = WideCharToMultiByte(CP_UTF8, 0, c.Caption.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (n > 1) {
      caption.resize(static_cast<size_t>(n - 1));
      WideCharToMultiByte(CP_UTF8, 0, c.Caption.c_str(), -1, &caption[0], n, nullptr, nullptr);
    }
    out += "  " + where + " \"" + caption + "\": " + c.Why + "\n";
  }
  return out;
}
