/*
 * Exercises splitting text into lines, decoding line files from raw bytes with a fixed or detected
 * encoding, and saving and reloading them in a temporary folder. In the detection cases, a
 * UTF-16LE mark (FF FE) or a UTF-8 mark decides the encoding. Otherwise bytes that are valid
 * UTF-8, including plain ASCII and empty input, are reported as UTF-8, and other bytes as ANSI.
 * AnsiOrUtf16 reads unmarked bytes as ANSI. The save tests write a file, compare its exact bytes
 * and load it back to check the round trip.
 */
#include "foundation/Textlinesutil.h"

#include "tests/support/Tempfolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Lines = std::vector<std::wstring>;

// Lets tests pass std::string byte literals to DecodeTextLines, including ones with embedded NULs
// built with an explicit length.
static DWORD Decode(const std::string& bytes, TEXT_ENCODING encoding, Lines& lines, TEXT_ENCODING* found) {
  return DecodeTextLines(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(), encoding, lines, found);
}

TEST(Textlinesutil, SplitsOnEveryKindOfLineBreak) {
  // CR, LF and CRLF each count as one break; a final break ends the last line without adding an
  // empty one, while a text made of a single CRLF yields one empty line.
  struct {
    std::wstring text;
    Lines lines;
  } cases[] = {
      {L"", {}},
      {L"a", {L"a"}},
      {L"a\r\n", {L"a"}},
      {L"a\r\nb", {L"a", L"b"}},
      {L"a\nb\rc\r\n", {L"a", L"b", L"c"}},
      {L"\r\n", {L""}},
      {L"a\r\n\r\nb\r\n", {L"a", L"", L"b"}},
      {L"a\n\r", {L"a", L""}},  // LF then a lone CR: two breaks
  };
  for (const auto& c : cases) EXPECT_EQ(SplitTextLines(c.text), c.lines);
}

TEST(Textlinesutil, DetectsTheEncoding) {
  struct {
    const char* name;
    std::string bytes;
    Lines lines;
    TEXT_ENCODING found;
  } cases[] = {
      {"UTF-16LE with mark",
       std::string("\xFF\xFE"
                   "2\0"
                   "0\0"
                   "5\0"
                   "2\0\r\0\n\0",
                   14),
       {L"2052"},
       TEXT_ENCODING::Utf16Le},
      {"UTF-16LE non-Latin", std::string("\xFF\xFE\x2D\x4E\r\0\n\0x\0", 10), {L"\u4e2d", L"x"}, TEXT_ENCODING::Utf16Le},
      {"UTF-8 with mark",
       "\xEF\xBB\xBF"
       "caf\xC3\xA9\r\nb",
       {L"caf\u00e9", L"b"},
       TEXT_ENCODING::Utf8},
      {"UTF-8 without mark", "\xE4\xB8\xAD\r\n", {L"\u4e2d"}, TEXT_ENCODING::Utf8},
      {"ASCII", "1033\r\n", {L"1033"}, TEXT_ENCODING::Utf8},
      {"ANSI", "caf\xE9\r\nna\xEFve\r\n", {L"caf\u00e9", L"na\u00efve"}, TEXT_ENCODING::Ansi},
      {"empty", "", {}, TEXT_ENCODING::Utf8},
      {"mark only", "\xFF\xFE", {}, TEXT_ENCODING::Utf16Le},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // lines starts non-empty to show that decoding replaces its contents.
    Lines lines{L"stale"};
    TEXT_ENCODING found = TEXT_ENCODING::Detect;
    ASSERT_EQ(Decode(c.bytes, TEXT_ENCODING::Detect, lines, &found), 0u);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(found, c.found);
  }
  Lines lines;
  // A marked UTF-16 text with an odd byte count (the mark plus three bytes) is refused.
  EXPECT_EQ(Decode(std::string("\xFF\xFE"
                               "a\0b",
                               5),
                   TEXT_ENCODING::Detect, lines, nullptr),
            static_cast<DWORD>(ERROR_INVALID_DATA));
}

TEST(Textlinesutil, ForcedEncodings) {
  Lines lines;
  // Engine lists are read as UTF-8 first; a file that is not UTF-8 says so.
  EXPECT_EQ(Decode("caf\xE9\r\n", TEXT_ENCODING::Utf8, lines, nullptr),
            static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  // A failed decode leaves the list empty.
  EXPECT_TRUE(lines.empty());
  ASSERT_EQ(Decode("\xEF\xBB\xBF"
                   "x\r\n",
                   TEXT_ENCODING::Utf8, lines, nullptr),
            0u);
  EXPECT_EQ(lines, Lines{L"x"});
  // Forced ANSI reads the two UTF-8 bytes of é as two separate code-page characters.
  ASSERT_EQ(Decode("caf\xC3\xA9", TEXT_ENCODING::Ansi, lines, nullptr), 0u);
  EXPECT_EQ(lines, Lines{L"caf\u00c3\u00a9"});
  // Forced UTF-16LE needs no mark: 4 bytes give two units.
  ASSERT_EQ(Decode(std::string("a\0b\0", 4), TEXT_ENCODING::Utf16Le, lines, nullptr), 0u);
  EXPECT_EQ(lines, Lines{L"ab"});
}

TEST(Textlinesutil, SaveWritesCrLfAfterEveryLine) {
  TempFolder tmp;
  // Every line, including the last and an empty one, is followed by CRLF; UTF-8 is written without
  // a mark and UTF-16LE with one; an empty list writes an empty file.
  struct {
    const char* name;
    TEXT_ENCODING enc;
    Lines lines;
    std::string bytes;
  } cases[] = {
      {"ANSI", TEXT_ENCODING::Ansi, {L"00000000000000001", L"caf\u00e9", L""}, "00000000000000001\r\ncaf\xE9\r\n\r\n"},
      {"UTF-8 no mark", TEXT_ENCODING::Utf8, {L"E:\\\u4e2d", L"b"}, "E:\\\xE4\xB8\xAD\r\nb\r\n"},
      {"UTF-16LE",
       TEXT_ENCODING::Utf16Le,
       {L"2052"},
       std::string("\xFF\xFE"
                   "2\0"
                   "0\0"
                   "5\0"
                   "2\0\r\0\n\0",
                   14)},
      {"no lines", TEXT_ENCODING::Ansi, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring path = tmp.Sub(L"sub\\lines.ini");
    ASSERT_EQ(SaveTextLines(path, c.lines, c.enc), 0u);
    std::string bytes;
    ASSERT_TRUE(ReadTestFile(path, bytes));
    EXPECT_EQ(bytes, c.bytes);
    Lines back;
    ASSERT_EQ(LoadTextLines(path, back), 0u);
    EXPECT_EQ(back, c.lines);  // round trip through detection
  }
}

TEST(Textlinesutil, AnsiSaveRefusesCharactersItCannotWrite) {
  // The refusal depends on CJK having no form in the Western code page.
  if (GetACP() != 1252) GTEST_SKIP() << "needs a Western ANSI code page";
  TempFolder tmp;
  std::wstring path = tmp.Sub(L"BacPlns.ini");
  // A prior file lets the test show that a refused save leaves it untouched.
  ASSERT_TRUE(WriteTestFile(path, "old\r\n"));
  EXPECT_EQ(SaveTextLines(path, Lines{L"D:\\\u4e2d\u6587"}, TEXT_ENCODING::Ansi),
            static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  std::string bytes;
  ASSERT_TRUE(ReadTestFile(path, bytes));
  EXPECT_EQ(bytes, "old\r\n") << "the old file stays";
  // Detect is a reading mode only; saving with it is a parameter error.
  EXPECT_EQ(SaveTextLines(path, Lines{L"x"}, TEXT_ENCODING::Detect), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Textlinesutil, LoadReportsMissingFiles) {
  TempFolder tmp;
  Lines lines{L"stale"};
  // A missing file gives ERROR_FILE_NOT_FOUND and still clears the stale list; a missing folder
  // fails with some non-zero code.
  EXPECT_EQ(LoadTextLines(tmp.Sub(L"none.ini"), lines), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(lines.empty());
  EXPECT_NE(LoadTextLines(tmp.Sub(L"no\\such\\folder.ini"), lines), 0u);
}

// ANSI while every line fits the code page, UTF-16 with its mark otherwise;
// read back as UTF-16 only after the mark. Holds on any ANSI code page: an
// emoji has no form in any of them, plain ASCII a form in all.
TEST(Textlinesutil, AnsiOrUtf16StaysAnsiWhileEverythingFits) {
  TempFolder tmp;
  const std::wstring path = tmp.Sub(L"BacPlns.ini");
  struct {
    const char* name;
    Lines lines;
    std::string bytes;
  } cases[] = {
      {"ASCII", {L"01000000000010000", L"D:\\A"}, "01000000000010000\r\nD:\\A\r\n"},
      {"no lines", {}, ""},
      {"emoji",
       {L"1", L"\U0001F600"},
       std::string("\xFF\xFE"
                   "1\0\r\0\n\0"
                   "\x3D\xD8\x00\xDE\r\0\n\0",
                   16)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same path is overwritten on each pass, so every case checks a fresh save.
    ASSERT_EQ(SaveTextLines(path, c.lines, TEXT_ENCODING::AnsiOrUtf16), 0u);
    std::string bytes;
    ASSERT_TRUE(ReadTestFile(path, bytes));
    EXPECT_EQ(bytes, c.bytes);
    Lines back;
    TEXT_ENCODING found = TEXT_ENCODING::Detect;
    ASSERT_EQ(LoadTextLines(path, back, TEXT_ENCODING::AnsiOrUtf16, &found), 0u);
    EXPECT_EQ(back, c.lines);
    // The expected encoding is read off the expected bytes: a leading FF FE mark means UTF-16LE.
    EXPECT_EQ(found, c.bytes.compare(0, 2, "\xFF\xFE") == 0 ? TEXT_ENCODING::Utf16Le : TEXT_ENCODING::Ansi);
  }
  // Unmarked bytes are the code page's, also where they would pass for UTF-8.
  wchar_t ansi[4] = {};
  // The expected text is whatever the current code page makes of the two bytes, so the check holds
  // on any ANSI code page.
  const int n = MultiByteToWideChar(CP_ACP, 0, "\xC3\xA9", 2, ansi, 4);
  Lines lines;
  ASSERT_EQ(Decode("\xC3\xA9\r\n", TEXT_ENCODING::AnsiOrUtf16, lines, nullptr), 0u);
  EXPECT_EQ(lines, Lines{std::wstring(ansi, static_cast<size_t>(n))});
  // A marked text cut in the middle of a character is refused.
  EXPECT_EQ(Decode(std::string("\xFF\xFE"
                               "1\0\r",
                               5),
                   TEXT_ENCODING::AnsiOrUtf16, lines, nullptr),
            static_cast<DWORD>(ERROR_INVALID_DATA));
}
