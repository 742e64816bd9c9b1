/*
 * Maps LCIDs to language-table resources and help codes, loads BINRES text tables into string
 * lists and finds texts by the id in the first five characters of each line. It also fills and
 * reads the language combo box, keeps the chosen LCID in "LangSet.ini" and substitutes numbers and
 * texts into translated formats. A start LCID comes from ChooseStartLanguage; LoadLanguageTable or
 * GetLcidOfLanguageCombo then fills the table that LookupLangText reads, and the Format helpers
 * fill the found texts.
 */
#include "classlib/Langtextutil.h"

#include <climits>

#include "classlib/Resstream.h"
#include "classlib/Stringlist.h"
#include "classlib/Vclcontrols.h"
#include "foundation/Numtextutil.h"
#include "foundation/Winfolderutil.h"

const wchar_t kProductTitleText[] = L"Backup Brelt";

namespace {

// Each LCID with its table resource id and three-letter help-folder code; 1025 shares
// LANG_ENGLISH_TABLE_ID.
struct LANG_MAP_ENTRY {
  int Lcid;
  int TableId;
  const wchar_t* HelpCode;
};

// Arabic has a help folder but no table of its own.
const LANG_MAP_ENTRY kLangMap[] = {
    {1025, 31001, L"ARA"}, {1028, 31004, L"CHT"}, {1031, 31007, L"DEU"}, {1033, 31001, L"ENG"}, {1036, 31009, L"FRA"},
    {1040, 31010, L"ITA"}, {1041, 31005, L"JPN"}, {1042, 31006, L"KOR"}, {1043, 31015, L"NLD"}, {1046, 31011, L"PTG"},
    {1049, 31012, L"RUS"}, {1053, 31016, L"SVE"}, {2052, 31003, L"CHS"}, {3082, 31008, L"ESN"},
};

// Linear search in which the first equal LCID wins; nullptr lets the callers fall back to English.
const LANG_MAP_ENTRY* FindLangEntry(int lcid) {
  for (const LANG_MAP_ENTRY& e : kLangMap) {
    if (e.Lcid == lcid) return &e;
  }
  return nullptr;
}

// The id at the start of a table line: its first five characters as a
// decimal number (a sign counts among the five), nothing else among them.
bool ReadLineId(const std::wstring& line, long long* id) {
  // Lines shorter than five characters never match. With the full long long range, only text that
  // is not a number fails, so "12345\tText" gives 12345.
  return line.size() >= 5 && ParseDecimalW(line.substr(0, 5), LLONG_MIN, LLONG_MAX, id);
}

// Whole-text decimal read for "LangSet.ini": blanks around the number are
// allowed, anything else is not a number.
bool ParseDecimalLine(const std::wstring& line, int* value) {
  // Trims spaces and tabs at both ends before the whole rest must read as an int.
  size_t b = 0, e = line.size();
  while (b < e && (line[b] == L' ' || line[b] == L'\t')) ++b;
  while (e > b && (line[e - 1] == L' ' || line[e - 1] == L'\t')) --e;
  return ParseIntW(line.substr(b, e - b), INT_MIN, INT_MAX, value);
}

bool StartsAt(const std::wstring& s, size_t pos, const wchar_t* token) {
  // Reading stops at the end of s, so a token running past the text is no match.
  for (size_t k = 0; token[k]; ++k) {
    if (pos + k >= s.size() || s[pos + k] != token[k]) return false;
  }
  return true;
}

}  // namespace

int GetLangTableIdOfLcid(int lcid) {
  const LANG_MAP_ENTRY* e = FindLangEntry(lcid);
  return e ? e->TableId : LANG_ENGLISH_TABLE_ID;
}

std::wstring GetLangCodeOfLcid(int lcid) {
  const LANG_MAP_ENTRY* e = FindLangEntry(lcid);
  return e ? e->HelpCode : L"ENG";
}

DWORD LoadBinresTextLines(TStringList* list, int id) {
  if (!list) return ERROR_INVALID_PARAMETER;
  // The list is cleared first, so any failure leaves it empty.
  list->Clear();
  TResourceStream stream(nullptr, id, L"BINRES");
  // A resource that is not found but reports no error of its own returns
  // ERROR_RESOURCE_NAME_NOT_FOUND.
  if (!stream.Found()) return stream.Error() ? stream.Error() : ERROR_RESOURCE_NAME_NOT_FOUND;
  return list->LoadFromStream(stream.Memory(), stream.Size());
}

DWORD LoadLanguageTable(TStringList* list, int lcid) { return LoadBinresTextLines(list, GetLangTableIdOfLcid(lcid)); }

std::wstring LookupLangText(const TStringList* list, int id) {
  if (!list) return std::wstring();
  for (int i = 0; i < list->Count(); ++i) {
    const std::wstring& line = list->Strings(i);
    long long value = 0;
    if (ReadLineId(line, &value) && value == id) {
      // The character after the five-character id is skipped, so "12345\tText" gives "Text". A
      // line of six characters or fewer gives the empty text, the same as when no line has the id.
      return line.size() > 6 ? line.substr(6) : std::wstring();
    }
  }
  return std::wstring();
}

void FillLanguageCombo(TComboBox* box, int lcid) {
  if (!box) return;
  box->Items().Clear();
  TStringList names;
  // A failed load is ignored and leaves the box empty, with no item selected.
  LoadBinresTextLines(&names, LANG_LIST_RESOURCE_ID);
  int selected = 0;
  for (int i = 0; i < names.Count(); ++i) {
    const std::wstring& line = names.Strings(i);
    box->Items().Add(line.size() > 6 ? line.substr(6) : std::wstring());
    long long value = 0;
    // Every line becomes an item, even one without a readable id, so item indexes match line
    // indexes. A later line with the same LCID overrides an earlier one.
    if (ReadLineId(line, &value) && value == lcid) selected = i;
  }
  // No match, or a match on the first line, selects item 0.
  if (selected < 1 || selected >= names.Count()) selected = 0;
  box->SetItemIndex(names.Count() > 0 ? selected : -1);
}

int GetLcidOfLanguageCombo(TComboBox* box, TStringList* list) {
  // In the order of the language list.
  static const int kLcidOfIndex[] = {1033, 2052, 1028, 1043, 1036, 1031, 1040, 1041, 1042, 1046, 1049, 3082, 1053};
  int index = box ? box->ItemIndex() : -1;
  int lcid = LANG_ENGLISH_LCID;
  // Index 0, no selection and any index past the table all give LANG_ENGLISH_LCID. For example,
  // index 1 gives 2052.
  if (index >= 1 && index < static_cast<int>(sizeof(kLcidOfIndex) / sizeof(kLcidOfIndex[0]))) {
    lcid = kLcidOfIndex[index];
  }
  // The load result is not checked; a failed load leaves list empty.
  LoadLanguageTable(list, lcid);
  return lcid;
}

int ReadSavedLanguage() {
  std::wstring path = GetLangSetIniPath(true);
  if (path.empty() || !PathExists(path)) return -1;
  TStringList lines;
  // Only the first line is read; an unreadable or empty file counts as no saved choice.
  if (lines.LoadFromFile(path.c_str()) != 0 || lines.Count() == 0) return -1;
  int lcid = -1;
  if (!ParseDecimalLine(lines.Strings(0), &lcid)) return -1;
  return lcid;
}

int SaveLanguage(int lcid) {
  std::wstring path = GetLangSetIniPath(true);
  if (path.empty()) return 1;
  TStringList lines;
  lines.Add(std::to_wstring(lcid));
  lines.SaveToFile(path.c_str(), TTextEncoding::Ansi);
  return 1;
}

int ChooseStartLanguage() {
  int lcid = ReadSavedLanguage();
  // The user's default language id is used as the LCID when nothing is saved.
  if (lcid == -1) lcid = static_cast<int>(GetUserDefaultLangID());
  return lcid;
}

std::wstring FormatVersionText(int version) {
  // Digits are padded to at least four: 5 becomes "0005" and gives "0.00.05". For 10016, "00" and
  // "16" are taken from positions 1 and 3, which gives "1.00.16".
  std::wstring digits = std::to_wstring(version < 0 ? -static_cast<int64_t>(version) : version);
  while (digits.size() < 4) digits.insert(digits.begin(), L'0');
  size_t l = digits.size();
  return std::to_wstring(version / 10000) + L"." + digits.substr(l - 4, 2) + L"." + digits.substr(l - 2, 2);
}

std::wstring SubstituteLangText(const std::wstring& format, const LANG_TEXT_ARG* args, size_t count, size_t maxChars) {
  std::wstring out;
  size_t next = 0;
  size_t i = 0;
  while (i < format.size()) {
    wchar_t c = format[i];
    if (c != L'%') {
      out += c;
      ++i;
      continue;
    }
    if (StartsAt(format, i, L"%%")) {
      out += L'%';
      i += 2;
    } else if (StartsAt(format, i, L"%s") && next < count && !args[next].IsNumber) {
      if (args[next].Text) out += *args[next].Text;
      ++next;
      i += 2;
    } else if (StartsAt(format, i, L"%I64d") && next < count && args[next].IsNumber) {
      out += std::to_wstring(args[next].Number);
      ++next;
      i += 5;
    } else {
      out += c;  // not a placeholder we fill: shown as written
      ++i;
    }
  }
  // The cut is made after the whole text is built, so a limit can also split a substituted value.
  if (maxChars && out.size() > maxChars) out.resize(maxChars);
  return out;
}

std::wstring FormatTextWithString(const std::wstring& format, const std::wstring& text) {
  LANG_TEXT_ARG arg{false, &text, 0};
  return SubstituteLangText(format, &arg, 1, 259);
}

std::wstring FormatLangTextWithString(const std::wstring& format, const std::wstring& text) {
  if (format.empty()) return std::wstring();
  LANG_TEXT_ARG arg{false, &text, 0};
  return SubstituteLangText(format, &arg, 1, 0);
}

std::wstring FormatRemainingTimeText(const std::wstring& format, int64_t hours, int64_t minutes, int64_t seconds) {
  LANG_TEXT_ARG args[3] = {{true, nullptr, hours}, {true, nullptr, minutes}, {true, nullptr, seconds}};
  // Only the leading units that are not zero are passed. For example, 0 hours, 3 minutes and 7
  // seconds fill the format's first two "%I64d" with 3 and 7.
  if (hours > 0) return SubstituteLangText(format, args, 3, 259);
  if (minutes > 0) return SubstituteLangText(format, args + 1, 2, 259);
  return SubstituteLangText(format, args + 2, 1, 259);
}

std::wstring FormatULongText(uint32_t value) { return std::to_wstring(value); }
