// Every language table the program carries, read as the program reads it:
// each text the application fetches is there and fills its placeholders the
// way the English text does.
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "classlib/Langtextutil.h"
#include "classlib/Stringlist.h"
#include "tests/resources/Langtextids.h"

namespace {

// The languages of the language list, one table each.
const int kLcids[] = {1033, 2052, 1028, 1043, 1036, 1031, 1040, 1041, 1042, 1046, 1049, 3082, 1053};

std::string Narrow(const std::wstring& w) {
  std::string s;
  for (wchar_t c : w) s += (c >= 32 && c < 127) ? char(c) : '?';
  return s;
}

// The conversions of a C format in order ("%s", "%I64d", "%%", ...); a "%"
// that starts no conversion counts as itself, so a stray one is seen too.
std::vector<std::wstring> FormatSpecifiers(const std::wstring& text) {
  static const std::wstring kModifiers = L"-+ #0123456789.hlLIqjzt";
  std::vector<std::wstring> out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != L'%') continue;
    size_t j = i + 1;
    if (j < text.size() && text[j] == L'%') {
      out.push_back(L"%%");
      i = j;
      continue;
    }
    while (j < text.size() && kModifiers.find(text[j]) != std::wstring::npos) ++j;
    if (j < text.size() && iswalpha(text[j])) {
      out.push_back(text.substr(i, j - i + 1));
      i = j;
    } else {
      out.push_back(L"%");
    }
  }
  return out;
}

// Blanks and tabs at the end belong to a text: callers put words right after it.
std::wstring TrailingBlanks(const std::wstring& text) {
  size_t end = text.find_last_not_of(L" \t");
  return end == std::wstring::npos ? text : text.substr(end + 1);
}

TEST(LangTexts, SpecifiersAreFoundInOrder) {
  struct CASE {
    const wchar_t* Text;
    std::vector<std::wstring> Expected;
  };
  const CASE cases[] = {
      {L"Quit %s", {L"%s"}},
      {L"%I64d hours %I64d minutes", {L"%I64d", L"%I64d"}},
      {L"%s version %s, %d%%", {L"%s", L"%s", L"%d", L"%%"}},
      {L"100 %", {L"%"}},
      {L"no format", {}},
  };
  for (const CASE& c : cases) EXPECT_EQ(c.Expected, FormatSpecifiers(c.Text)) << Narrow(c.Text);
  EXPECT_EQ(L" ", TrailingBlanks(L"On day-of-month "));
  EXPECT_EQ(L"\t", TrailingBlanks(L"phone\t"));
  EXPECT_EQ(L"", TrailingBlanks(L"Pause"));
}

TEST(LangTexts, EachLanguageHasItsOwnTable) {
  std::set<int> tables;
  for (int lcid : kLcids) tables.insert(GetLangTableIdOfLcid(lcid));
  EXPECT_EQ(std::size(kLcids), tables.size());
}

TEST(LangTexts, EnglishTextsAreLookedUpAsWritten) {
  TStringList table;
  ASSERT_EQ(0u, LoadLanguageTable(&table, 1033));
  for (const auto& kv : EnglishTexts()) EXPECT_EQ(kv.second, LookupLangText(&table, kv.first)) << kv.first;
}

TEST(LangTexts, EveryLanguageHasEveryTextWithTheEnglishPlaceholders) {
  for (int lcid : kLcids) {
    TStringList table;
    ASSERT_EQ(0u, LoadLanguageTable(&table, lcid)) << lcid;
    for (const auto& kv : EnglishTexts()) {
      std::wstring text = LookupLangText(&table, kv.first);
      ASSERT_FALSE(text.empty()) << lcid << " lacks " << kv.first;
      EXPECT_EQ(FormatSpecifiers(kv.second), FormatSpecifiers(text)) << lcid << " " << kv.first << ": " << Narrow(text);
      EXPECT_EQ(TrailingBlanks(kv.second), TrailingBlanks(text)) << lcid << " " << kv.first << ": " << Narrow(text);
    }
  }
}

}  // namespace
