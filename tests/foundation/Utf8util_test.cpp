/*
 * Tests the UTF-8 helpers: encoding one code point, reading lead-byte lengths and single
 * sequences, converting whole buffers between UTF-8 and UTF-16, and escaping wide text as JSON
 * string content and back. FromUtf8 and ToUtf8 wrap the buffer converters, check the reported
 * length and the terminator, and return a standard string. The round-trip tests chain both
 * converters, and the escape tests pair JsEscapeString with JsUnescapeString. A separate test
 * covers the UTF-8-aware JsUnescapeUtf8String.
 */
#include "foundation/Utf8util.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/foundation/Freeptr.h"

namespace {

std::wstring FromUtf8(const std::string& bytes, size_t* byteCount = nullptr) {
  // 999 is a sentinel, so a count the converter never writes makes the checks below fail.
  size_t count = 999;
  FreePtr<wchar_t> w(Utf8ToUtf16(bytes.data(), bytes.size(), &count));
  EXPECT_NE(w, nullptr);
  if (!w) return L"<null>";
  if (byteCount) *byteCount = count;
  // The count is in bytes: an even count means whole UTF-16 units, and the unit right after them
  // must be a terminator.
  EXPECT_EQ(count % 2, 0u);
  EXPECT_EQ(w.get()[count / 2], L'\0');
  return std::wstring(w.get(), count / 2);
}

std::string ToUtf8(const std::wstring& text) {
  size_t len = 999;
  // The input length is passed in bytes, two per UTF-16 unit.
  FreePtr<char> u(Utf16ToUtf8(text.data(), text.size() * 2, &len));
  EXPECT_NE(u, nullptr);
  if (!u) return "<null>";
  EXPECT_EQ(u.get()[len], '\0');
  return std::string(u.get(), len);
}

TEST(EncodeUtf8CodePoint, EveryLengthAndTheRoomRule) {
  // The table reaches every length from 1 to 6 bytes, ending at 0x7FFFFFFF, the largest value that
  // fits the 31 bits of the 6-byte form.
  struct Case {
    uint32_t cp;
    std::string bytes;
  } cases[] = {
      {0x41, "A"},
      {0xE9, "\xc3\xa9"},
      {0x7FF, "\xdf\xbf"},
      {0x20AC, "\xe2\x82\xac"},
      {0x1F600, "\xf0\x9f\x98\x80"},
      {0x200000, "\xf8\x88\x80\x80\x80"},
      {0x7FFFFFFF, "\xfd\xbf\xbf\xbf\xbf\xbf"},
  };
  for (const auto& c : cases) {
    char out[8] = {};
    ASSERT_EQ(EncodeUtf8CodePoint(c.cp, out, 8), static_cast<int>(c.bytes.size())) << c.cp;
    EXPECT_EQ(std::string(out, c.bytes.size()), c.bytes);
    // One byte too little room writes nothing.
    EXPECT_EQ(EncodeUtf8CodePoint(c.cp, out, static_cast<int>(c.bytes.size()) - 1), 0);
  }
  char out[8];
  // 0x80000000 needs more than 31 bits and is refused; zero room refuses even a one-byte
  // character.
  EXPECT_EQ(EncodeUtf8CodePoint(0x80000000u, out, 8), 0);
  EXPECT_EQ(EncodeUtf8CodePoint(0x41, out, 0), 0);
}

TEST(GetUtf8SequenceLength, LeadBytes) {
  // Continuation bytes 0x80..0xBF, and 0xFE and 0xFF, start no sequence, so their length is 0.
  const std::pair<unsigned char, int> cases[] = {{0x00, 1}, {0x7F, 1}, {0x80, 0}, {0xBF, 0}, {0xC2, 2}, {0xE2, 3},
                                                 {0xF0, 4}, {0xF8, 5}, {0xFC, 6}, {0xFE, 0}, {0xFF, 0}};
  for (const auto& c : cases) EXPECT_EQ(GetUtf8SequenceLength(c.first), c.second) << int(c.first);
}

TEST(DecodeUtf8Sequence, ValuesAndFailures) {
  int len = -1;
  // U+20AC is the three bytes E2 82 AC, and len reports the bytes consumed.
  EXPECT_EQ(DecodeUtf8Sequence(reinterpret_cast<const unsigned char*>("\xe2\x82\xac"), &len), 0x20ACu);
  EXPECT_EQ(len, 3);
  // 0x28 is not a continuation byte, so the sequence fails and len is set to 0.
  EXPECT_EQ(DecodeUtf8Sequence(reinterpret_cast<const unsigned char*>("\xc3\x28"), &len), 0u);
  EXPECT_EQ(len, 0);
  EXPECT_EQ(DecodeUtf8Sequence(reinterpret_cast<const unsigned char*>("\x80"), &len), 0u);
  EXPECT_EQ(len, 0);
  // A NUL inside the sequence stops the read there.
  EXPECT_EQ(DecodeUtf8Sequence(reinterpret_cast<const unsigned char*>("\xf0\x9f"), &len), 0u);
  EXPECT_EQ(len, 0);
}

TEST(Utf8ToUtf16, DecodesUpToTheFirstBadSequence) {
  // Decoding keeps everything before the first invalid sequence or NUL and stops there; U+1F600
  // becomes the pair D83D DE00.
  struct Case {
    std::string in;
    std::wstring out;
  } cases[] = {
      {"\xc3\xa9", L"\u00e9"},
      {"\xe2\x82\xac", L"\u20ac"},
      {"\xc3\x28", L""},
      {"ab\xc3\x28z", L"ab"},
      {"x\xf0\x9f\x98\x80y", L"x\xd83d\xde00y"},
      {std::string("ab\0cd", 5), L"ab"},
      {"\xc0\x80z", L""},           // overlong NUL still ends the text
      {"a\xf4\x90\x80\x80", L"a"},  // beyond U+10FFFF has no UTF-16 form
      {"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(FromUtf8(c.in), c.out);
}

TEST(Utf8ToUtf16, SequenceCutShortByTheLengthIsNotRead) {
  const char euro[] = "a\xe2\x82\xac";
  size_t count = 0;
  // Length 3 covers "a" and two of the euro sign's three bytes, so the cut sequence is dropped and
  // the count is 2 bytes, one unit.
  FreePtr<wchar_t> w(Utf8ToUtf16(euro, 3, &count));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(std::wstring(w.get()), L"a");
}

TEST(Utf16ToUtf8, PairsSurrogatesAndKeepsLoneOnes) {
  EXPECT_EQ(ToUtf8(L"A\u00e9\u20ac"), "A\xc3\xa9\xe2\x82\xac");
  EXPECT_EQ(ToUtf8(L"\xd83d\xde00"), "\xf0\x9f\x98\x80");
  // A lone surrogate is written as the 3-byte form of its own value (ED A0 80 for D800) rather
  // than being dropped.
  EXPECT_EQ(ToUtf8(std::wstring(1, wchar_t(0xD800)) + L"x"), "\xed\xa0\x80x");
  EXPECT_EQ(ToUtf8(std::wstring(1, wchar_t(0xDC00))), "\xed\xb0\x80");
  EXPECT_EQ(ToUtf8(L""), "");
}

TEST(Utf8RoundTrip, OneToFourByteCharacters) {
  // Covers ASCII, 2- and 3-byte BMP characters, surrogate pairs up to the last code point DBFF
  // DFFF, and the edges 0x7F, 0x80, 0x800 and 0xFFFF.
  const std::wstring texts[] = {
      L"plain.txt",
      L"R\u00e9sum\u00e9 \u4e2d\u6587 \u20ac",
      L"\xd83d\xde00 emoji \xd840\xdc00 ext-B \xdbff\xdfff last",
      L"\u0800\uffff\u007f\u0080",
  };
  for (const auto& t : texts) {
    const std::string u = ToUtf8(t);
    EXPECT_EQ(FromUtf8(u), t);
  }
  // A surrogate pair becomes one 4-byte sequence, not two 3-byte ones.
  EXPECT_EQ(ToUtf8(L"\xd83d\xde00").size(), 4u);
}

struct EscapeCase {
  std::wstring in;
  const char* out;
};

TEST(JsEscapeString, ProducesAsciiJsonStringContent) {
  const EscapeCase cases[] = {
      {L"plain name.txt", "plain name.txt"},
      {L"\u00e9", "\\u00e9"},
      {L"\u4e2d", "\\u4e2d"},
      {L"\xd83d\xde00.png", "\\ud83d\\ude00.png"},
      {L"a\"b\\c", "a\\\"b\\\\c"},
      {L"t\tn\nr\rb\bf\f", "t\\tn\\nr\\rb\\bf\\f"},
      {L"\x01\x1f\x7f", "\\u0001\\u001f\\u007f"},
      {L"/Photos/2024, {x}", "/Photos/2024, {x}"},
  };
  for (const auto& c : cases) {
    FreePtr<char> e(JsEscapeString(c.in.c_str()));
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e.get(), c.out);
    // Every output byte is at or above 0x20, so the escaped text holds no raw control character.
    for (const char* p = e.get(); *p; ++p) EXPECT_GE(static_cast<unsigned char>(*p), 0x20);
  }
  EXPECT_EQ(JsEscapeString(nullptr), nullptr);
  // Empty input gives null, as null input does.
  EXPECT_EQ(JsEscapeString(L""), nullptr);
}

TEST(JsUnescapeString, DecodesEscapesAndWidensBytes) {
  // Escapes accept either hex case; bytes above 0x7F are widened one for one (0xE9 becomes
  // U+00E9); an incomplete, malformed or unknown escape is kept as written.
  struct Case {
    const char* in;
    std::wstring out;
  } cases[] = {
      {"\\u4e2d", L"\u4e2d"},
      {"\\u4E2Dx", L"\u4e2dx"},
      {"\xe9", L"\u00e9"},
      {"\\ud83d\\ude00", L"\xd83d\xde00"},
      {"a\\\"b\\\\c\\/d", L"a\"b\\c/d"},
      {"\\n\\r\\t\\b\\f", L"\n\r\t\b\f"},
      {"ab\\u12", L"ab\\u12"},  // cut short at the end: kept as it stands
      {"\\u12zz", L"\\u12zz"},  // not four hex digits
      {"end\\", L"end\\"},      // lone backslash at the end
      {"\\q", L"\\q"},          // unknown escape kept
      {"\\u0041\\u00", L"A\\u00"},
  };
  for (const auto& c : cases) {
    FreePtr<wchar_t> w(JsUnescapeString(c.in));
    ASSERT_NE(w, nullptr) << c.in;
    EXPECT_EQ(std::wstring(w.get()), c.out) << c.in;
  }
  EXPECT_EQ(JsUnescapeString(nullptr), nullptr);
  EXPECT_EQ(JsUnescapeString(""), nullptr);
}

// Service text is UTF-8: raw sequences are characters, not bytes widened one
// by one; escapes are read as before, and a byte of no sequence is widened.
TEST(JsUnescapeUtf8String, DecodesRawUtf8AndEscapes) {
  // Only a complete, shortest-form sequence for a non-surrogate up to U+10FFFF is decoded;
  // otherwise each byte is widened alone, so an overlong slash comes out as two letters, not '/'.
  struct Case {
    const char* in;
    std::wstring out;
  } cases[] = {
      {"R\xc3\xa9sum\xc3\xa9.txt", L"R\u00e9sum\u00e9.txt"},
      {"\xe6\x97\xa5\xe6\x9c\xac", L"\u65e5\u672c"},
      {"\xf0\x9f\x98\x80!", L"\xd83d\xde00!"},
      {"\\u00e9 and \xc3\xa9", L"\u00e9 and \u00e9"},
      {"\\ud83d\\ude00", L"\xd83d\xde00"},
      {"a\\\"b\\n", L"a\"b\n"},
      {"\xe9t\xe9", L"\u00e9t\u00e9"},                    // Latin-1 bytes: no sequence, widened
      {"\xc0\xaf", L"\u00c0\u00af"},                      // overlong "/": never a slash
      {"\xed\xa0\x80", L"\u00ed\u00a0\u0080"},            // an encoded surrogate
      {"cut \xe6\x97", L"cut \u00e6\u0097"},              // sequence cut short at the end
      {"\xf4\x90\x80\x80", L"\u00f4\u0090\u0080\u0080"},  // beyond U+10FFFF
  };
  for (const auto& c : cases) {
    FreePtr<wchar_t> w(JsUnescapeUtf8String(c.in));
    ASSERT_NE(w, nullptr) << c.in;
    EXPECT_EQ(std::wstring(w.get()), c.out) << c.in;
  }
  EXPECT_EQ(JsUnescapeUtf8String(nullptr), nullptr);
  EXPECT_EQ(JsUnescapeUtf8String(""), nullptr);
}

TEST(JsEscapeString, RoundTripsThroughJsUnescapeString) {
  const std::wstring names[] = {
      L"Report \"final\" \\ v2.docx", L"\u65e5\u672c\u8a9e \xd83d\xde00 caf\u00e9", L"line\nbreak\ttab\x01",
      L"a\\u0041",  // a name that merely looks like an escape
  };
  for (const auto& n : names) {
    FreePtr<char> e(JsEscapeString(n.c_str()));
    ASSERT_NE(e, nullptr);
    FreePtr<wchar_t> w(JsUnescapeString(e.get()));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(std::wstring(w.get()), n);
  }
}

}  // namespace
