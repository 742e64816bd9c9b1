/*
 * Checks the narrow and wide string helpers by calling each with table-driven or hand-picked
 * inputs and comparing the results with fixed expectations, including null, empty and boundary
 * cases. Most tests stand alone. The scratch-buffer tests share one process-wide buffer, so they
 * call FreeScratchBuffer first or last to leave it empty for the next test, and the
 * Windows-directory result is released the same way. The ANSI checks that depend on the Western
 * code page run only when GetACP reports 1252. The Windows-directory test compares against
 * GetWindowsDirectoryA on the machine it runs on.
 */
#include "foundation/Strutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

TEST(Strutil, DigitValues) {
  // Each row gives a character with its expected hex and decimal values, where -1 means not a
  // digit; '/', ':', 'g' and 'G' sit just outside the digit ranges and test their edges.
  struct {
    int c;
    int hex;
    int dec;
  } cases[] = {
      {'0', 0, 0},   {'9', 9, 9},   {'a', 10, -1}, {'f', 15, -1}, {'A', 10, -1}, {'F', 15, -1},
      {'g', -1, -1}, {'G', -1, -1}, {' ', -1, -1}, {'/', -1, -1}, {':', -1, -1},
  };
  for (const auto& c : cases) {
    // Streaming the character makes a failure name the input that broke.
    EXPECT_EQ(HexDigitValue(c.c), c.hex) << static_cast<char>(c.c);
    EXPECT_EQ(DecimalDigitValue(c.c), c.dec) << static_cast<char>(c.c);
  }
}

TEST(Strutil, HexTextToUInt64A) {
  // Parsing stops at the first non-hex character even though the length allows three, so the
  // result is 0x1F.
  EXPECT_EQ(HexTextToUInt64A("1fZ", 3), 0x1Fu);  // Z ends the number
  // A text with no leading hex digit yields 0.
  EXPECT_EQ(HexTextToUInt64A("xyz", 3), 0u);
  EXPECT_EQ(HexTextToUInt64A("ABCDEF", 2), 0xABu);  // length limit
  EXPECT_EQ(HexTextToUInt64A("FFFFFFFFFFFFFFFF", 16), 0xFFFFFFFFFFFFFFFFull);
  // More than 16 digits keep only the last 16.
  EXPECT_EQ(HexTextToUInt64A("120123456789ABCDEF0", 19), 0x123456789ABCDEF0ull);
  // 17 digits: the leading 1 is shifted out of the 64-bit value, leaving the low 16 digits, and
  // lower-case digits give the same value as upper-case ones.
  EXPECT_EQ(HexTextToUInt64A("1123456789abcdef0", 17), 0x123456789ABCDEF0ull);
}

TEST(Strutil, DecimalParsing) {
  // The length of 3 stops after "123" even though more digits follow.
  EXPECT_EQ(DecimalTextToUInt64A("12345", 3), 123u);
  EXPECT_EQ(DecimalTextToUInt64A("12a45", 5), 12u);
  EXPECT_EQ(DecimalStringToUInt64A("200 OK"), 200u);  // status line
  // A leading blank is not skipped: the first character is not a digit, so the result is 0.
  EXPECT_EQ(DecimalStringToUInt64A(" 200"), 0u);
  EXPECT_EQ(DecimalStringToUInt64A(nullptr), 0u);
  EXPECT_EQ(DecimalStringToUInt64A("18446744073709551615"), 18446744073709551615ull);
  EXPECT_EQ(DecimalStringToUInt64A("18446744073709551616"), 0u);  // wraps silently
  // The wide form stops at ';' just as the narrow form stops at a blank; null and empty inputs
  // both give 0.
  EXPECT_EQ(DecimalStringToUInt64W(L"404;"), 404u);
  EXPECT_EQ(DecimalStringToUInt64W(nullptr), 0u);
  EXPECT_EQ(DecimalStringToUInt64W(L""), 0u);
}

TEST(Strutil, TrimTrailingBlanksA) {
  char one[] = "x";
  // When something non-blank remains, the function trims in place and returns its own argument.
  EXPECT_EQ(TrimTrailingBlanksA(one), one);
  EXPECT_STREQ(one, "x");
  char padded[] = "a \t  ";
  EXPECT_EQ(TrimTrailingBlanksA(padded), padded);
  EXPECT_STREQ(padded, "a");
  char inner[] = "a b ";
  EXPECT_STREQ(TrimTrailingBlanksA(inner), "a b");
  char blanks[] = " \t ";
  // An all-blank buffer is emptied in place and null is returned, just as for an empty or null
  // input.
  EXPECT_EQ(TrimTrailingBlanksA(blanks), nullptr);
  EXPECT_STREQ(blanks, "");
  char empty[] = "";
  EXPECT_EQ(TrimTrailingBlanksA(empty), nullptr);
  EXPECT_EQ(TrimTrailingBlanksA(nullptr), nullptr);
}

TEST(Strutil, NarrowNoCaseComparison) {
  // Only the first 2 bytes are compared, so the differing third byte is ignored; a count of 0
  // compares nothing and is true.
  EXPECT_TRUE(EqualNoCaseBytes("abc", "ABD", 2));
  EXPECT_FALSE(EqualNoCaseBytes("abc", "ABD", 3));
  EXPECT_TRUE(EqualNoCaseBytes("x", "y", 0));
  // The count is in bytes: L"Smart" is 5 UTF-16 units, 10 bytes, and the zero high byte of each
  // unit compares equal.
  EXPECT_TRUE(EqualNoCaseBytes(L"Smart", L"SMART", 10));  // UTF-16 as bytes
  EXPECT_FALSE(EqualNoCaseBytes("\xE9", "\xC9", 1));      // only ASCII letters fold
  // Two nulls count as equal, while a null against text is unequal; a length difference in either
  // direction is unequal.
  EXPECT_TRUE(EqualNoCaseA(nullptr, nullptr));
  EXPECT_FALSE(EqualNoCaseA("a", nullptr));
  EXPECT_FALSE(EqualNoCaseA(nullptr, "a"));
  EXPECT_TRUE(EqualNoCaseA("Samsung SSD", "SAMSUNG ssd"));
  EXPECT_FALSE(EqualNoCaseA("abc", "abcd"));
  EXPECT_FALSE(EqualNoCaseA("abcd", "abc"));
  EXPECT_TRUE(EqualNoCaseA("", ""));
}

TEST(Strutil, FindNoCaseA) {
  // Each row is a text, a pattern and the expected index of the first case-insensitive match, with
  // -1 meaning none.
  struct {
    const char* text;
    const char* pattern;
    int at;
  } cases[] = {
      {"Content-Length: 5", "content-length", 0},
      {"xx JMicron yy", "jmicron", 3},
      {"aaa", "aa", 0},     // leftmost of overlapping hits
      {"abc", "", 0},       // empty pattern
      {"abc", "abcd", -1},  // longer than the text
      {"abcabc", "CA", 2},
      {"abc", "x", -1},
      {"", "", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(FindNoCaseA(c.text, c.pattern), c.at) << c.text << " / " << c.pattern;
  // A null on either side gives -1, unlike an empty pattern, which matches at 0.
  EXPECT_EQ(FindNoCaseA(nullptr, "a"), -1);
  EXPECT_EQ(FindNoCaseA("a", nullptr), -1);
}

TEST(Strutil, DuplicateStrings) {
  // The copy is heap memory that the caller releases with free, as done here.
  char* a = DuplicateStringA("hello");
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a, "hello");
  free(a);
  // An empty source yields null instead of an empty copy, as a null source does.
  EXPECT_EQ(DuplicateStringA(""), nullptr);
  EXPECT_EQ(DuplicateStringA(nullptr), nullptr);
  wchar_t* w = DuplicateStringW(L"h\u00e9llo");
  ASSERT_NE(w, nullptr);
  EXPECT_STREQ(w, L"h\u00e9llo");
  free(w);
  EXPECT_EQ(DuplicateStringW(L""), nullptr);
  EXPECT_EQ(DuplicateStringW(nullptr), nullptr);
}

TEST(Strutil, WideLengthAndBlanks) {
  EXPECT_EQ(StringLengthW(nullptr), 0u);
  EXPECT_EQ(StringLengthW(L""), 0u);
  EXPECT_EQ(StringLengthW(L"abc"), 3u);
  const wchar_t* t = L" \t value ";
  // t + 3 skips the space, tab and space before "value"; a text of only blanks, or an empty one,
  // gives null rather than a pointer to its terminator.
  EXPECT_EQ(SkipLeadingBlanksW(t), t + 3);
  EXPECT_EQ(SkipLeadingBlanksW(L" \t "), nullptr);
  EXPECT_EQ(SkipLeadingBlanksW(L""), nullptr);
  EXPECT_EQ(SkipLeadingBlanksW(nullptr), nullptr);
}

TEST(Strutil, ToUpperFoldW) {
  // Folding covers ASCII a-z, Greek 0x03B1..0x03C9 and full-width 0xFF41..0xFF5A, each by
  // subtracting 0x20 (so 0x03C2 maps to 0x03A2); the code points just outside each range, and
  // 0x00E9, come back unchanged.
  struct {
    wchar_t in, out;
  } cases[] = {
      {L'a', L'A'},     {L'z', L'Z'},     {L'A', L'A'},     {L'{', L'{'},     {L'`', L'`'},
      {0x03B1, 0x0391}, {0x03C9, 0x03A9}, {0x03C2, 0x03A2}, {0x03B0, 0x03B0}, {0x03CA, 0x03CA},
      {0xFF41, 0xFF21}, {0xFF5A, 0xFF3A}, {0xFF5B, 0xFF5B}, {0x00E9, 0x00E9},
  };
  for (const auto& c : cases) EXPECT_EQ(ToUpperFoldW(c.in), c.out) << std::hex << static_cast<int>(c.in);
}

TEST(Strutil, WideNoCaseComparison) {
  EXPECT_TRUE(EqualNoCaseW(L"\u03b1\u03b2\u03b3", L"\u0391\u0392\u0393"));  // Greek
  EXPECT_TRUE(EqualNoCaseW(L"\uff41\uff42", L"\uff21\uff22"));              // full width
  EXPECT_FALSE(EqualNoCaseW(L"\u00e9", L"\u00c9"));                         // accented: not folded
  EXPECT_TRUE(EqualNoCaseW(L"Backup", L"BACKUP"));
  EXPECT_FALSE(EqualNoCaseW(L"abc", L"ab"));
  EXPECT_FALSE(EqualNoCaseW(nullptr, L"a"));
  EXPECT_FALSE(EqualNoCaseW(L"a", nullptr));
  // Returns the index of the first unit that differs after folding, or -1 when the texts are
  // equal; when one is a prefix of the other, the index is the shorter length, 3 here.
  EXPECT_EQ(FindMismatchNoCaseW(L"abcd", L"ABxd"), 2);
  EXPECT_EQ(FindMismatchNoCaseW(L"abc", L"ABC"), -1);
  EXPECT_EQ(FindMismatchNoCaseW(L"abc", L"ABCD"), 3);
}

TEST(Strutil, ScratchBufferGrowsInStepsOf256AndZeroes) {
  // Starting from a released buffer makes the capacity steps below count from nothing; a request
  // of 0 allocates nothing.
  FreeScratchBuffer();
  EXPECT_EQ(GetScratchBuffer(0), nullptr);
  // A request of 100 allocates a 256-byte block, and all 256 bytes are zeroed, not only the 100
  // asked for.
  unsigned char* first = static_cast<unsigned char*>(GetScratchBuffer(100));
  ASSERT_NE(first, nullptr);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(first[i], 0) << i;  // whole new block zeroed
  // Filling the block with 0xAB shows which bytes the next call clears.
  memset(first, 0xAB, 256);
  // 200 fits in the 256-byte capacity, so the same block comes back with only its first 200 bytes
  // zeroed.
  unsigned char* second = static_cast<unsigned char*>(GetScratchBuffer(200));
  EXPECT_EQ(second, first);  // capacity 256 is enough
  for (int i = 0; i < 200; ++i) EXPECT_EQ(second[i], 0) << i;
  EXPECT_EQ(second[200], 0xAB);  // beyond the request left alone
  // A request equal to the current capacity reuses the block.
  unsigned char* third = static_cast<unsigned char*>(GetScratchBuffer(256));
  EXPECT_EQ(third, first);
  // 1024 asks for the next multiple of 256 strictly above: 1280 bytes usable.
  unsigned char* big = static_cast<unsigned char*>(GetScratchBuffer(1024));
  ASSERT_NE(big, nullptr);
  // Writing all 1280 bytes checks the rounded-up capacity; asking for exactly 1280 afterwards
  // reuses the block.
  memset(big, 1, 1280);
  EXPECT_EQ(GetScratchBuffer(1280), big);
  // Releases the shared buffer so later tests start empty.
  FreeScratchBuffer();
}

TEST(Strutil, WindowsDirectoryAndDrive) {
  char expected[MAX_PATH] = {};
  // The expected path comes straight from the system call.
  ASSERT_GT(GetWindowsDirectoryA(expected, MAX_PATH), 0u);
  const char* dir = GetWindowsDirectoryScratch();
  ASSERT_NE(dir, nullptr);
  EXPECT_STREQ(dir, expected);
  char letter = GetWindowsDriveLetter();
  // The drive letter is the first character of the Windows directory, upper-cased.
  EXPECT_EQ(letter, static_cast<char>(toupper(static_cast<unsigned char>(expected[0]))));
  EXPECT_TRUE(letter >= 'A' && letter <= 'Z');
  FreeScratchBuffer();
}

TEST(Strutil, DeleteStringChars) {
  // Positions are 1-based, so pos 2 with count 2 removes "bc"; a count running past the end
  // removes the rest; a position below 1 or past the length, or a count of 0 or less, leaves the
  // string unchanged.
  struct {
    const wchar_t* in;
    int pos, count;
    const wchar_t* out;
  } cases[] = {
      {L"abcdef", 1, 6, L""},                                     // whole text
      {L"abcdef", 2, 2, L"adef"},   {L"abcdef", 5, 10, L"abcd"},  // count past the end removes the rest
      {L"abcdef", 0, 2, L"abcdef"},                               // position below 1
      {L"abcdef", 7, 1, L"abcdef"},                               // beyond the length
      {L"abcdef", 3, 0, L"abcdef"}, {L"abcdef", 3, -1, L"abcdef"}, {L"", 1, 1, L""},
  };
  for (const auto& c : cases) {
    std::wstring s = c.in;
    DeleteStringChars(s, c.pos, c.count);
    EXPECT_EQ(s, c.out) << c.in << " " << c.pos << " " << c.count;
  }
}

TEST(Strutil, AnsiConversionRefusesUnrepresentableCharacters) {
  // out starts with stale text to show that a conversion replaces its contents rather than
  // appending to them.
  std::string out = "stale";
  ASSERT_TRUE(WideToAnsiChecked(std::wstring(L"Plan 1;2"), out));
  EXPECT_EQ(out, "Plan 1;2");
  EXPECT_EQ(AnsiToWide(out), L"Plan 1;2");
  // An empty wide string converts to an empty result.
  EXPECT_TRUE(WideToAnsiChecked(std::wstring(), out));
  EXPECT_TRUE(out.empty());
  // CJK and a lone surrogate have no form in a Western code page; the check must not
  // let a best-fit letter or "?" stand in for them.
  if (GetACP() == 1252) {
    EXPECT_TRUE(WideToAnsiChecked(std::wstring(L"caf\u00e9"), out));
    EXPECT_EQ(out, "caf\xE9");
    EXPECT_EQ(AnsiToWide(out), L"caf\u00e9");
    EXPECT_FALSE(WideToAnsiChecked(std::wstring(L"\u4e2d\u6587"), out));
    // After a refusal, out is left empty, holding neither the stale nor any partial text.
    EXPECT_TRUE(out.empty());
    // U+0100 (A with macron) best-fits to "A" in 1252: refused.
    EXPECT_FALSE(WideToAnsiChecked(std::wstring(L"\u0100"), out));
    // Full-width A best-fits to "A": refused.
    EXPECT_FALSE(WideToAnsiChecked(std::wstring(L"x\uff21"), out));
  }
  // 0xD800 is a high surrogate with no low half and has no form in any code page, so this check
  // runs outside the 1252 block.
  std::wstring lone(1, static_cast<wchar_t>(0xD800));
  EXPECT_FALSE(WideToAnsiChecked(lone, out));
}

TEST(Strutil, Utf8ConversionsAreChecked) {
  std::string utf8;
  // The sample covers the 1-, 2-, 3- and 4-byte UTF-8 forms; the last is a surrogate pair in
  // UTF-16.
  ASSERT_TRUE(WideToUtf8Checked(L"a\u00e9\u4e2d\U0001F600", utf8));
  EXPECT_EQ(utf8, "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
  std::wstring back;
  ASSERT_TRUE(Utf8ToWideChecked(utf8.data(), utf8.size(), back));
  EXPECT_EQ(back, L"a\u00e9\u4e2d\U0001F600");
  EXPECT_FALSE(Utf8ToWideChecked("a\xE9z", 3, back));  // a Latin-1 byte is not UTF-8
  // A failed decode clears the output.
  EXPECT_TRUE(back.empty());
  EXPECT_FALSE(Utf8ToWideChecked("\xC0\xAF", 2, back));  // overlong form
  std::wstring lone(1, static_cast<wchar_t>(0xDC00));
  // A lone low surrogate has no UTF-8 form, so the conversion fails.
  EXPECT_FALSE(WideToUtf8Checked(lone, utf8));
  // Zero bytes is valid input and gives an empty result.
  EXPECT_TRUE(Utf8ToWideChecked("", 0, back));
}
