// Finds the texts of a window that a person could not read whole: every label
// with a caption and every panel with a caption, anywhere under a window,
// measured on their own (not by asking the label) in the face and line
// breaking they are painted with. A text passes when its extent fits its box,
// or when it is shown cut with "..." at the end, the shown part fits, and the
// whole text is offered as the tooltip. Besides: a button's caption (a
// centred hand-cursor label over a shape of its size) keeps clear of the
// button's ends; the buttons of one row of one font show one face; the text
// of a read-only edit fits its edit, and every item of a combo box fits the
// box's field.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "classlib/Vcl.h"
#include "classlib/Vclcontrols.h"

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

// Pixels a button's caption must leave free at each end of the button.
const int kButtonAir = 4;

inline bool IsButtonLabel(const TLabel* label) {
  if (label->Alignment() != taCenter || label->Cursor() != crHandPoint || !label->Parent()) return false;
  const TWinControl* parent = label->Parent();
  for (int i = 0; i < parent->ControlCount(); ++i) {
    const auto* shape = dynamic_cast<const TShape*>(parent->Controls(i));
    if (shape && shape->Left() == label->Left() && shape->Top() == label->Top() && shape->Width() == label->Width() &&
        shape->Height() == label->Height()) {
      return true;
    }
  }
  return false;
}

inline UINT LabelFlags(const TLabel* label) {
  UINT flags = DT_NOPREFIX | DT_EXPANDTABS | (label->ShownWordWrap() ? DT_WORDBREAK : 0u);
  if (label->RightToLeftReading()) flags |= DT_RTLREADING;
  if (label->BreakLongWords()) flags |= DT_EDITCONTROL;
  return flags;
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
  const UINT flags = LabelFlags(label);
  HFONT face = FaceOfHeight(label->Font(), shownHeight);
  const bool button = IsButtonLabel(label);
  const int room = button ? label->Width() - 2 * kButtonAir : label->Width();
  const SIZE whole = MeasureText(face, caption, flags, room);
  const bool fits = whole.cx <= room && whole.cy <= label->Height();
  if (button && label->ShownText() == caption && whole.cx > room && whole.cx <= label->Width()) {
    cut->push_back({where, caption,
                    Describe(whole, label) + ": runs into the button's ends (" + std::to_string(kButtonAir) +
                        " px free at each end)"});
    DeleteObject(face);
    return;
  }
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

// A read-only edit (its text is the program's, not the user's) shows its
// whole text inside its formatting rectangle. A folder path shown there is
// the user's choice, as long as the machine makes it, and scrolls.
inline void CheckEdit(const TEdit* edit, const std::wstring& where, std::vector<CUT_TEXT>* cut) {
  const std::wstring text = edit->Text();
  if (text.empty() || !edit->ReadOnly() || text.find(L":\\") != std::wstring::npos) return;
  RECT format = {0, 0, 0, 0};
  SendMessageW(const_cast<TEdit*>(edit)->Handle(), EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
  const SIZE extent = MeasureText(edit->Font().Handle(), text, DT_NOPREFIX | DT_SINGLELINE, 0);
  // One pixel more for the caret after the last character.
  if (extent.cx + 1 > format.right - format.left) {
    cut->push_back({where, text,
                    "text " + std::to_string(extent.cx) + " px wide in an edit showing " +
                        std::to_string(format.right - format.left) + " px"});
  }
}

// Every item of a combo box fits the field that shows the chosen one.
inline void CheckCombo(const TComboBox* combo, const std::wstring& where, std::vector<CUT_TEXT>* cut) {
  COMBOBOXINFO info = {};
  info.cbSize = sizeof(info);
  if (!GetComboBoxInfo(const_cast<TComboBox*>(combo)->Handle(), &info)) {
    cut->push_back({where, L"", "no combo box information"});
    return;
  }
  const int room = info.rcItem.right - info.rcItem.left - 2;
  for (int i = 0; i < combo->Items().Count(); ++i) {
    const std::wstring& item = combo->Items()[i];
    const SIZE extent = MeasureText(combo->Font().Handle(), item, DT_NOPREFIX | DT_SINGLELINE, 0);
    if (extent.cx > room) {
      cut->push_back({where + L"[" + std::to_wstring(i) + L"]", item,
                      "item " + std::to_string(extent.cx) + " px wide in a field of " + std::to_string(room) + " px"});
    }
  }
}

// Buttons of one row (one parent, one top and height, one font) show one face.
inline void CheckButtonRows(const std::vector<std::pair<const TLabel*, std::wstring>>& buttons,
                            std::vector<CUT_TEXT>* cut) {
  std::map<std::tuple<const TWinControl*, int, int, int>, std::vector<const std::pair<const TLabel*, std::wstring>*>>
      rows;
  for (const auto& b : buttons) {
    const TLabel* l = b.first;
    if (!l->Visible() || l->Caption().empty()) continue;
    rows[std::make_tuple(l->Parent(), l->Top(), l->Height(), std::abs(l->Font().Height()))].push_back(&b);
  }
  for (const auto& row : rows) {
    const auto& members = row.second;
    for (size_t i = 1; i < members.size(); ++i) {
      const int a = members[0]->first->ShownFontHeight();
      const int b = members[i]->first->ShownFontHeight();
      if (a != b) {
        cut->push_back(
            {members[i]->second, members[i]->first->Caption(),
             "face of " + std::to_string(b) + " px in a row whose first button shows " + std::to_string(a) + " px"});
      }
    }
  }
}

inline std::wstring NameOf(const TControl* c, int index) {
  return c->Name().empty() ? L"#" + std::to_wstring(index) : c->Name();
}

inline void Walk(const TWinControl* parent, const std::wstring& where, std::vector<CUT_TEXT>* cut,
                 std::vector<std::pair<const TLabel*, std::wstring>>* buttons) {
  for (int i = 0; i < parent->ControlCount(); ++i) {
    const TControl* c = parent->Controls(i);
    const std::wstring here = where + L"/" + NameOf(c, i);
    if (const auto* label = dynamic_cast<const TLabel*>(c)) {
      if (!label->Caption().empty()) CheckLabel(label, here, cut);
      if (IsButtonLabel(label)) buttons->push_back({label, here});
    } else if (const auto* panel = dynamic_cast<const TPanel*>(c)) {
      if (!panel->Caption().empty()) CheckPanel(panel, here, cut);
    } else if (const auto* edit = dynamic_cast<const TEdit*>(c)) {
      CheckEdit(edit, here, cut);
    } else if (const auto* combo = dynamic_cast<const TComboBox*>(c)) {
      CheckCombo(combo, here, cut);
    }
    if (c->IsWindowed()) Walk(static_cast<const TWinControl*>(c), here, cut, buttons);
  }
}

}  // namespace textfit

// Every text under the window (shown or hidden: hidden pages are shown later
// with the texts they hold now) that a person could not read whole.
inline std::vector<CUT_TEXT> FindCutTexts(const TWinControl* window) {
  std::vector<CUT_TEXT> cut;
  std::vector<std::pair<const TLabel*, std::wstring>> buttons;
  textfit::Walk(window, window->Name().empty() ? L"window" : window->Name(), &cut, &buttons);
  textfit::CheckButtonRows(buttons, &cut);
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
