/*
 * Tests TStringList: turning raw bytes in several encodings and line-ending styles into lines,
 * saving in each TTextEncoding and reading the file back, error codes for text that cannot be
 * converted and for missing files, and index-checked editing. Each test works only through the
 * list's public calls and compares the resulting lines with an expected vector. Temporary files go
 * in the temp folder and are deleted at the end of the test that made them.
 */
#include "classlib/Stringlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/Tempfolder.h"

namespace {

// Copies every line into a vector, so a whole list, including its blank lines or no lines at all,
// can be checked with one EXPECT_EQ.
std::vector<std::wstring> Lines(const TStringList& l) {
  std::vector<std::wstring> out;
  for (int i = 0; i < l.Count(); ++i) out.push_back(l[i]);
  return out;
}

// Builds a path in the user's temp directory; the callers delete the file at the end of their
// test.
std::wstring TempPath(const wchar_t* name) {
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  return std::wstring(dir) + name;
}

// Returns the file's raw bytes, or a marker string that no expected byte string equals when the
// read fails.
std::string ReadAll(const std::wstring& path) {
  std::string out;
  return ReadTestFile(path, out) ? out : "<missing>";
}

// Writes little-endian UTF-16 by putting each wchar_t's low byte before its high byte, optionally
// after the FF FE byte order mark; e.g. L"a" becomes 61 00.
std::string Utf16(const std::wstring& s, bool bom) {
  std::string out = bom ? std::string("\xFF\xFE", 2) : std::string();
  for (wchar_t c : s) {
    out += char(c & 0xFF);
    out += char(c >> 8);
  }
  return out;
}

TEST(Stringlist, LoadsEachEncodingAndLineEnding) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::wstring> expect;
  };
  // A final line break adds no empty line, a lone break gives one empty line, and empty input or a
  // bare UTF-16 byte order mark gives none.
  const std::vector<Case> cases = {
      {"utf-16 crlf", Utf16(L"20002\tYes\r\n20003\tNo", true), {L"20002\tYes", L"20003\tNo"}},
      {"utf-16 mixed endings", Utf16(L"a\rb\nc\r\n\u4e2d\u6587", true), {L"a", L"b", L"c", L"\u4e2d\u6587"}},
      {"utf-8 without bom", "Z\xC5\x82oty\r\n", {L"Z\u0142oty"}},
      {"utf-8 bom lf", "\xEF\xBB\xBFZ\xC5\x82oty\ncaf\xC3\xA9\n", {L"Z\u0142oty", L"caf\u00e9"}},
      {"ansi crlf last line ended", "one\r\ntwo\r\n", {L"one", L"two"}},
      {"ansi cr only", "one\rtwo", {L"one", L"two"}},
      {"blank lines kept", "a\r\n\r\n\nb", {L"a", L"", L"", L"b"}},
      {"only a line break", "\r\n", {L""}},
      {"empty", "", {}},
      {"utf-16 bom only", "\xFF\xFE", {}},
      {"tab and trailing blanks kept", "20379\tOn day-of-month \r\n", {L"20379\tOn day-of-month "}},
  };
  for (const Case& c : cases) {
    TStringList l;
    // The stale line shows that a load replaces the list's contents instead of appending to them.
    l.Add(L"old");
    // Zero is success; the third argument keeps its default here, yet UTF-8 without a byte order
    // mark is still recognised.
    ASSERT_EQ(0u, l.LoadFromStream(c.bytes.data(), c.bytes.size())) << c.name;
    EXPECT_EQ(c.expect, Lines(l)) << c.name;
  }
}

TEST(Stringlist, AnsiBytesFollowTheCodePage) {
  // These bytes are read through the active ANSI code page, so the expected text only holds under
  // code page 1252; on any other code page the test is skipped.
  if (GetACP() != 1252) GTEST_SKIP() << "code page " << GetACP();
  TStringList l;
  // The literal is split so that the "e" is not read as another hex digit of the \xDF escape.
  std::string bytes =
      "Gr\xFC\xDF"
      "e";
  ASSERT_EQ(0u, l.LoadFromStream(bytes.data(), bytes.size()));
  EXPECT_EQ(L"Gr\u00fc\u00dfe", l[0]);
}

TEST(Stringlist, Utf8CanBeRequired) {
  std::string bytes = "Z\xC5\x82oty";
  TStringList l;
  // Passing true makes UTF-8 mandatory; valid UTF-8 still decodes as before.
  ASSERT_EQ(0u, l.LoadFromStream(bytes.data(), bytes.size(), true));
  EXPECT_EQ(L"Z\u0142oty", l[0]);
  // A lead byte followed by an ASCII character is not valid UTF-8, so the strict load must fail.
  std::string bad = "\xC5(";
  EXPECT_EQ(DWORD(ERROR_NO_UNICODE_TRANSLATION), l.LoadFromStream(bad.data(), bad.size(), true));
  // A failed load leaves the list empty instead of keeping the line loaded before.
  EXPECT_EQ(0, l.Count());
  // After a UTF-8 byte order mark the bytes must be valid UTF-8 even when the strict flag is not
  // passed.
  std::string badBom = "\xEF\xBB\xBF\xFF\xFE\xFD";
  EXPECT_EQ(DWORD(ERROR_NO_UNICODE_TRANSLATION), l.LoadFromStream(badBom.data(), badBom.size()));
}

TEST(Stringlist, SaveWritesCrLfAfterEveryLine) {
  TStringList l;
  l.Add(L"0000000000000000111");
  l.Add(L"");
  l.Add(L"- - - - -");
  std::wstring path = TempPath(L"bb_sl_save.ini");
  struct Case {
    TTextEncoding enc;
    std::string expect;
  };
  // ASCII text makes the ANSI and UTF-8 files identical, with no byte order mark, while UTF-16
  // gets one; the empty middle line still ends in CR LF.
  const std::vector<Case> cases = {
      {TTextEncoding::Ansi, "0000000000000000111\r\n\r\n- - - - -\r\n"},
      {TTextEncoding::Utf8, "0000000000000000111\r\n\r\n- - - - -\r\n"},
      {TTextEncoding::Utf16, Utf16(L"0000000000000000111\r\n\r\n- - - - -\r\n", true)},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(0u, l.SaveToFile(path.c_str(), c.enc));
    EXPECT_EQ(c.expect, ReadAll(path));
    TStringList back;
    // The load names no encoding, so it must detect it from the file's bytes and give back the
    // same three lines.
    ASSERT_EQ(0u, back.LoadFromFile(path.c_str()));
    EXPECT_EQ(Lines(l), Lines(back));
  }
  DeleteFileW(path.c_str());
}

TEST(Stringlist, AnsiSaveRefusesCharactersItCannotHold) {
  std::wstring path = TempPath(L"bb_sl_loss.ini");
  // Known old contents let the test prove that a refused save neither truncates nor rewrites the
  // file.
  ASSERT_TRUE(WriteTestFile(path, "previous\r\n"));
  TStringList l;
  l.Add(L"D:\\Z\u0142oty\\plan");  // no exact form in Western code pages, nor in most others
  l.Add(L"\u4e2d\u6587\u0416\u05d0");
  EXPECT_EQ(DWORD(ERROR_NO_UNICODE_TRANSLATION), l.SaveToFile(path.c_str(), TTextEncoding::Ansi));
  EXPECT_EQ("previous\r\n", ReadAll(path));  // the old file is untouched
  ASSERT_EQ(0u, l.SaveToFile(path.c_str(), TTextEncoding::Utf8));
  TStringList back;
  // Requiring UTF-8 on the read confirms that the saved file is strict UTF-8.
  ASSERT_EQ(0u, back.LoadFromFile(path.c_str(), true));
  EXPECT_EQ(Lines(l), Lines(back));
  DeleteFileW(path.c_str());
}

TEST(Stringlist, LoadFromMissingFileFails) {
  TStringList l;
  // The line added first shows that a failed file load also clears the list.
  l.Add(L"x");
  EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND), l.LoadFromFile(TempPath(L"bb_sl_none.ini").c_str()));
  EXPECT_EQ(0, l.Count());
}

TEST(Stringlist, EditingAndText) {
  TStringList l;
  EXPECT_EQ(0, l.Add(L"b"));
  // Insert accepts positions 0 through Count, so with two lines position 2 appends at the end,
  // while 5 and -1 return false and change nothing.
  EXPECT_TRUE(l.Insert(0, L"a"));
  EXPECT_TRUE(l.Insert(2, L"d"));
  EXPECT_TRUE(l.Insert(2, L"c"));
  EXPECT_FALSE(l.Insert(5, L"x"));
  EXPECT_FALSE(l.Insert(-1, L"x"));
  EXPECT_EQ((std::vector<std::wstring>{L"a", L"b", L"c", L"d"}), Lines(l));
  // Text puts CR LF after every line, the last one included.
  EXPECT_EQ(L"a\r\nb\r\nc\r\nd\r\n", l.Text());
  EXPECT_TRUE(l.Delete(1));
  // After "b" is deleted three lines remain, so index 3 is out of range.
  EXPECT_FALSE(l.Delete(3));
  // Reads outside the range return an empty string instead of failing.
  EXPECT_EQ(L"", l.Strings(7));
  EXPECT_EQ(L"", l.Strings(-1));
  EXPECT_EQ(2, l.IndexOf(L"d"));
  EXPECT_EQ(-1, l.IndexOf(L"b"));
  int dummy = 0;
  // AddObject returns the new index and keeps the pointer beside the line; lines added without one
  // report nullptr.
  EXPECT_EQ(3, l.AddObject(L"e", &dummy));
  EXPECT_EQ(&dummy, l.Objects(3));
  EXPECT_EQ(nullptr, l.Objects(0));
  EXPECT_TRUE(l.SetStrings(0, L"A"));
  // SetText also splits on a lone LF and replaces the whole list, the line just changed with
  // SetStrings included.
  l.SetText(L"x\ny");
  EXPECT_EQ((std::vector<std::wstring>{L"x", L"y"}), Lines(l));
  l.Clear();
  EXPECT_EQ(0, l.Count());
  EXPECT_EQ(L"", l.Text());
}

}  // namespace
