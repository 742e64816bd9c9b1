// Language tables (resources of type "BINRES"), text lookup by five-digit id,
// the saved language choice "LangSet.ini", and the helpers that put numbers
// and names into language texts.
//
// Translated texts are data: they are filled by our own substituter, which
// replaces only the placeholders a caller expects ("%s" or "%I64d", in order)
// and leaves any other "%" as it is, so a stray "%" in a translation cannot
// read arguments that were never passed.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

class TStringList;
class TComboBox;

// The product title that "%s" in a language text stands for (no trailing blank).
extern const wchar_t kProductTitleText[];  // "Backup Brelt"

// Resource ids of the language list and of each table.
const int LANG_LIST_RESOURCE_ID = 31000;
const int LANG_ENGLISH_TABLE_ID = 31001;
const int LANG_ENGLISH_LCID = 1033;

// Table resource id of an LCID (the whole LCID is compared; others: English).
int GetLangTableIdOfLcid(int lcid);
// Three-letter help-folder code of an LCID ("ENG" for any unknown one).
std::wstring GetLangCodeOfLcid(int lcid);

// Clears the list and fills it with the table the LCID maps to. 0, or the
// error of a missing or unreadable resource (the list is then empty).
DWORD LoadLanguageTable(TStringList* list, int lcid);
// Loads a BINRES text resource (UTF-16 with byte-order mark) into the list.
DWORD LoadBinresTextLines(TStringList* list, int id);

// Fills the box with the language names of the language list and selects
// the LCID's entry (English for an LCID the list does not hold).
void FillLanguageCombo(TComboBox* box, int lcid);
// The LCID of the selected entry (English for none), whose table is then
// loaded into list.
int GetLcidOfLanguageCombo(TComboBox* box, TStringList* list);

// The text of the id (the line without its five digits and tab), or the empty
// text when no line's first five characters read as that number.
std::wstring LookupLangText(const TStringList* list, int id);

// LCID saved in "LangSet.ini" (UTF-16 with BOM as the installer writes it, or
// ANSI as we write it); -1 when the file is missing, empty or not a number.
int ReadSavedLanguage();
// Replaces "LangSet.ini" with the LCID as its one line (ANSI, CR LF). Returns 1;
// a write error is not reported, as the choice is only a preference.
int SaveLanguage(int lcid);
// The LCID to start with: the saved one, else the user's default UI language.
int ChooseStartLanguage();

// "1.00.16" for 10016: n / 10000, then the digits at L-3..L-2 and the last two.
std::wstring FormatVersionText(int version);

// The format with its first "%s" replaced by text; at most 259 characters
// (the buffer is 260 units). "%%" gives "%".
std::wstring FormatTextWithString(const std::wstring& format, const std::wstring& text);
// The same without the length limit; an empty format gives the empty text.
std::wstring FormatLangTextWithString(const std::wstring& format, const std::wstring& text);
// Hours, minutes and seconds when hours > 0, else minutes and seconds when
// minutes > 0, else seconds alone, each into the next "%I64d" of the format;
// at most 259 characters.
std::wstring FormatRemainingTimeText(const std::wstring& format, int64_t hours, int64_t minutes, int64_t seconds);
// Decimal text of an unsigned 32-bit number.
std::wstring FormatULongText(uint32_t value);

// The substituter behind the helpers above. Each argument is a text or a
// signed 64-bit number and fills the next placeholder of its own kind ("%s"
// for a text, "%I64d" for a number) in order; a placeholder left without an
// argument and any other "%" stay as written; "%%" gives "%". maxChars 0 means
// no limit.
struct LANG_TEXT_ARG {
  bool IsNumber;
  const std::wstring* Text;
  int64_t Number;
};
std::wstring SubstituteLangText(const std::wstring& format, const LANG_TEXT_ARG* args, size_t count, size_t maxChars);
