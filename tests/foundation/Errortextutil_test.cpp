/*
 * Checks the system error texts the program shows. GetSystemErrorText must return the system's
 * message without its trailing line break or blank, or "Error" followed by the decimal code when
 * the system has no text for it. FormatOpenFailureText must build three lines: the file's name,
 * the reason, and the folder. In the reason every numbered insert of the system text is replaced
 * by the file's name, and the system's own words are kept in order.
 */
#include "foundation/Errortextutil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Narrows by truncating each unit, which only keeps ASCII intact; it is used just to print failure
// messages.
std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

}  // namespace

TEST(Errortextutil, SystemTextWithoutItsLineBreak) {
  for (DWORD error : {static_cast<DWORD>(ERROR_FILE_NOT_FOUND), static_cast<DWORD>(ERROR_ACCESS_DENIED),
                      static_cast<DWORD>(ERROR_DISK_FULL)}) {
    const std::wstring text = GetSystemErrorText(error);
    ASSERT_FALSE(text.empty()) << error;
    // Shows that the fallback was not taken for a code the system knows.
    EXPECT_NE(text, L"Error " + std::to_wstring(error)) << "the system knows this one";
    EXPECT_EQ(text.find_last_of(L"\r\n"), std::wstring::npos) << error;
    EXPECT_NE(text.back(), L' ') << error;
  }
}

// 0x2FFFFFF0 is 805306352 in decimal, and a code with no system text is expected to come back as
// "Error " plus that decimal.
TEST(Errortextutil, NumberWhenTheSystemHasNoText) { EXPECT_EQ(GetSystemErrorText(0x2FFFFFF0), L"Error 805306352"); }

// The pieces of the system's raw text between its inserts, in order.
std::vector<std::wstring> FragmentsBetweenInserts(const std::wstring& raw) {
  // Starts with one empty piece so text before the first insert has somewhere to go. An insert
  // such as %1 or %12 swallows all its digits and opens the next piece, so "a %1 b" gives "a " and
  // " b".
  std::vector<std::wstring> pieces(1);
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == L'%' && i + 1 < raw.size() && raw[i + 1] >= L'1' && raw[i + 1] <= L'9') {
      while (i + 1 < raw.size() && raw[i + 1] >= L'0' && raw[i + 1] <= L'9') ++i;
      pieces.emplace_back();
    } else {
      pieces.back() += raw[i];
    }
  }
  return pieces;
}

TEST(Errortextutil, OpenFailureNamesTheFileAndFillsEveryInsert) {
  const std::wstring path = L"C:\\Users\\me\\Records\\{P-1}_RecordLog.html";
  ASSERT_NE(GetSystemErrorText(ERROR_BAD_EXE_FORMAT).find(L"%1"), std::wstring::npos)
      << "the system's text of a bad program carries an insert";
  // Errors a shell open meets; the first has "%1" in the system's own text.
  for (DWORD error : {static_cast<DWORD>(ERROR_BAD_EXE_FORMAT), static_cast<DWORD>(ERROR_PATH_NOT_FOUND),
                      static_cast<DWORD>(ERROR_FILE_NOT_FOUND), static_cast<DWORD>(ERROR_ACCESS_DENIED),
                      static_cast<DWORD>(ERROR_NO_ASSOCIATION), static_cast<DWORD>(ERROR_INVALID_ORDINAL)}) {
    const std::wstring raw = GetSystemErrorText(error);
    const std::wstring text = FormatOpenFailureText(path, error);
    // The file's name, the reason, the folder: a line each.
    const std::wstring name = L"{P-1}_RecordLog.html";
    const std::wstring folder = L"C:\\Users\\me\\Records\\";
    ASSERT_GT(text.size(), name.size() + folder.size() + 4) << error;
    EXPECT_EQ(text.substr(0, name.size() + 2), name + L"\r\n") << error << ": the file comes first";
    EXPECT_EQ(text.substr(text.size() - folder.size() - 2), L"\r\n" + folder) << error << ": its folder last";
    // The reason is what lies between the name line and the folder line, each of which carries a
    // two-unit line break.
    const std::wstring reason = text.substr(name.size() + 2, text.size() - name.size() - folder.size() - 4);
    EXPECT_EQ(reason.find(L"\r\n"), std::wstring::npos) << error;
    for (size_t i = 0; i + 1 < reason.size(); ++i) {
      EXPECT_FALSE(reason[i] == L'%' && reason[i + 1] >= L'0' && reason[i + 1] <= L'9')
          << error << ": raw insert left in " << Narrow(reason);
    }
    // The system's words stay, in their order, with the file's name where an insert stood.
    const std::vector<std::wstring> pieces = FragmentsBetweenInserts(raw);
    size_t at = 0;
    for (size_t k = 0; k < pieces.size(); ++k) {
      const size_t found = reason.find(pieces[k], at);
      ASSERT_NE(found, std::wstring::npos) << error << ": lost \"" << Narrow(pieces[k]) << "\"";
      at = found + pieces[k].size();
      if (k + 1 < pieces.size()) {
        // An insert stood after every piece but the last, so the file's name must start there;
        // only its first 18 units are compared.
        EXPECT_EQ(reason.compare(at, 18, L"{P-1}_RecordLog.ht"), 0) << error << ": " << Narrow(reason);
      }
    }
  }
}
