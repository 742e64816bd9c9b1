// Language tables of the setup programs (BINRES 11000 to 11016, licences
// 11100 to 11113, language list 12000), the saved language "LangSet.ini" as
// the installer hands it to the application, and the filling of texts.
// The setup programs carry their own tables under other ids than the
// application's: the helpers that pick a table say "Setup" in their names.
#pragma once

#include <windows.h>

#include <string>

#include "classlib/Langtextutil.h"

class TStringList;
class TComboBox;
class TEdit;
class TMemo;

namespace setup {

const int SETUP_LANG_LIST_ID = 12000;
const int SETUP_ENGLISH_LCID = 1033;
const int SETUP_ARABIC_LCID = 1025;

// Columns of the language table (any other LCID: English).
int GetTextTableIdOfLcid(int lcid);
int GetLicenseIdOfLcid(int lcid);
int GetUserNoticeIdOfLcid(int lcid);
BYTE CharsetOfLcid(int lcid);
// The three-letter code: the application's help folders and the setup
// programs' notice pages share it.
using ::GetLangCodeOfLcid;

// Clears the list and loads the setup text table of the LCID. 0 or the error
// of a missing resource.
DWORD LoadSetupLanguageTable(TStringList* list, int lcid);
// The text of id; empty text when the table has no such line.
using ::LookupLangText;
// Fills the combo box with the names of the language list and selects the
// LCID's row (row 0, English, for an LCID the list lacks); edit, when given,
// receives the selected name.
void FillSetupLanguageCombo(TComboBox* combo, TEdit* edit, int lcid);
// The LCID of the selected row (English for none); its setup table is loaded
// into list.
int SelectSetupLanguageOfCombo(TComboBox* combo, TStringList* list);
// The licence text of the LCID as the memo's lines.
void LoadLicenseText(TMemo* memo, int lcid);

// Our own substitution: only "%s" is filled, so a translated text is never a
// printf format. One argument: at most 259 characters.
using ::FormatTextWithString;
std::wstring FormatTextWithTwoStrings(const std::wstring& format, const std::wstring& first,
                                      const std::wstring& second);

// "LangSet.ini" as the installer hands it over: UTF-16LE with byte-order
// mark, the LCID in decimal and CR LF (the data folder and its "Ini" folder
// are created). True once written; the application's own save writes ANSI.
bool SaveSetupLanguage(int lcid);
// The LCID of "LangSet.ini" (the application's reader), else the "LangVer" of
// the uninstall entry, else -1.
int ReadSetupLanguage();

}  // namespace setup
