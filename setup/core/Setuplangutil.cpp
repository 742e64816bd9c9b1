/*
 * Maps an LCID to its setup text table, licence, notice page and charset through one table, with
 * English as the fallback, and drives the language combo box. The combo's rows come from the lines
 * of resource 12000 and are mapped back to LCIDs through kLcidOfRow, so the two must list the
 * languages in the same order. The chosen LCID is saved to LangSet.ini as UTF-16. It is read back
 * with the uninstall entry's language as the fallback.
 */
#include "setup/core/Setuplangutil.h"

#include <climits>

#include "classlib/Resstream.h"
#include "classlib/Stringlist.h"
#include "classlib/Vclcontrols.h"
#include "foundation/Numtextutil.h"
#include "setup/core/Setuppathutil.h"
#include "setup/core/Setupregutil.h"

namespace setup {

namespace {

struct SETUP_LANG_ENTRY {
  int Lcid;
  int TextTable;
  int License;
  int UserNotice;
  BYTE Charset;
};

// English is also a row of kLanguages; kept separately as well so that EntryOf can return it for
// an unknown LCID.
const SETUP_LANG_ENTRY kEnglish = {1033, 11000, 11100, 12065, DEFAULT_CHARSET};

const SETUP_LANG_ENTRY kLanguages[] = {
    {1025, 11001, 11101, 12061, ARABIC_CHARSET},   {1028, 11002, 11102, 12063, DEFAULT_CHARSET},
    {1031, 11006, 11106, 12064, DEFAULT_CHARSET},  kEnglish,
    {1036, 11008, 11108, 12067, DEFAULT_CHARSET},  {1040, 11009, 11109, 12068, DEFAULT_CHARSET},
    {1041, 11004, 11104, 12069, SHIFTJIS_CHARSET}, {1042, 11005, 11105, 12070, HANGEUL_CHARSET},
    {1043, 11016, 11112, 12071, DEFAULT_CHARSET},  {1046, 11010, 11110, 12072, DEFAULT_CHARSET},
    {1049, 11015, 11111, 12073, RUSSIAN_CHARSET},  {1053, 11011, 11113, 12074, DEFAULT_CHARSET},
    {2052, 11003, 11103, 12062, GB2312_CHARSET},   {3082, 11007, 11107, 12066, DEFAULT_CHARSET},
};

// The rows of the language list, in its order.
const int kLcidOfRow[] = {1033, 2052, 1028, 1043, 1036, 1031, 1040, 1041, 1042, 1046, 1049, 3082, 1053};

// Linear search: 1041 gives table 11004 with the Shift-JIS charset, while an LCID absent from the
// table gives English's 11000.
const SETUP_LANG_ENTRY& EntryOf(int lcid) {
  for (const SETUP_LANG_ENTRY& e : kLanguages) {
    if (e.Lcid == lcid) return e;
  }
  return kEnglish;
}

// The first five characters of a list or table line as a number.
bool ReadLineNumber(const std::wstring& line, int* value) {
  // A line shorter than five characters, or one whose first five do not parse, gives false.
  return line.size() >= 5 && ParseIntW(line.substr(0, 5), INT_MIN, INT_MAX, value);
}

// The name starts after the five-character id and one separator; a line of six characters or fewer
// gives an empty name.
std::wstring WithoutId(const std::wstring& line) { return line.size() > 6 ? line.substr(6) : std::wstring(); }

}  // namespace

int GetTextTableIdOfLcid(int lcid) { return EntryOf(lcid).TextTable; }
int GetLicenseIdOfLcid(int lcid) { return EntryOf(lcid).License; }
int GetUserNoticeIdOfLcid(int lcid) { return EntryOf(lcid).UserNotice; }
BYTE CharsetOfLcid(int lcid) { return EntryOf(lcid).Charset; }

DWORD LoadSetupLanguageTable(TStringList* list, int lcid) {
  return LoadBinresTextLines(list, GetTextTableIdOfLcid(lcid));
}

void FillSetupLanguageCombo(TComboBox* combo, TEdit* edit, int lcid) {
  combo->Items().Clear();
  TStringList names;
  LoadBinresTextLines(&names, SETUP_LANG_LIST_ID);
  int selected = 0;
  for (int i = 0; i < names.Count(); ++i) {
    const std::wstring& line = names.Strings(i);
    combo->Items().Add(WithoutId(line));
    int value = 0;
    // Should several lines carry the LCID, the last one is selected and its name ends in the edit.
    if (ReadLineNumber(line, &value) && value == lcid) {
      selected = i;
      if (edit) edit->SetText(WithoutId(line));
    }
  }
  if (selected <= 0 || selected >= names.Count()) selected = 0;
  // An empty list leaves the combo with no selection (-1).
  combo->SetItemIndex(names.Count() > 0 ? selected : -1);
}

int SelectSetupLanguageOfCombo(TComboBox* combo, TStringList* list) {
  int row = combo->ItemIndex();
  int rows = static_cast<int>(sizeof(kLcidOfRow) / sizeof(kLcidOfRow[0]));
  // No selection (-1) or a row past the table falls back to English.
  int lcid = row >= 0 && row < rows ? kLcidOfRow[row] : SETUP_ENGLISH_LCID;
  LoadSetupLanguageTable(list, lcid);
  return lcid;
}

void LoadLicenseText(TMemo* memo, int lcid) {
  TStringList lines;
  LoadBinresTextLines(&lines, GetLicenseIdOfLcid(lcid));
  memo->SetLines(lines);
}

std::wstring FormatTextWithTwoStrings(const std::wstring& format, const std::wstring& first,
                                      const std::wstring& second) {
  LANG_TEXT_ARG args[2] = {{false, &first, 0}, {false, &second, 0}};
  return SubstituteLangText(format, args, 2, 0);
}

bool SaveSetupLanguage(int lcid) {
  std::wstring path = GetLangSetIniPath(true);
  TStringList lines;
  lines.Add(std::to_wstring(lcid));
  // An empty path gives false; the file is written only when a path exists, and SaveToFile's 0
  // counts as success.
  return !path.empty() && lines.SaveToFile(path.c_str(), TTextEncoding::Utf16) == 0;
}

int ReadSetupLanguage() {
  int lcid = ReadSavedLanguage();
  // -1 from the file reader means no saved language, so the uninstall entry is consulted.
  return lcid != -1 ? lcid : ReadUninstallLanguage();
}

}  // namespace setup
