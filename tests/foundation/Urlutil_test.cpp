/*
 * Tests percent-encoding and decoding of byte strings. UrlEncode keeps the unreserved characters
 * and writes every other byte as % followed by two upper-case hex digits. UrlDecode turns escapes
 * back into bytes and ends its result with a NUL. The round-trip test runs all non-zero bytes
 * through both.
 */
#include "foundation/Urlutil.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/foundation/Freeptr.h"

namespace {

TEST(UrlEncode, KeepsUnreservedAndEncodesTheRestInUpperCaseHex) {
  // The row containing a NUL passes an explicit length, showing that the encoder reads by size
  // rather than stopping at the NUL.
  struct Case {
    std::string in;
    const char* out;
  } cases[] = {
      {"AZaz09-_.~", "AZaz09-_.~"},
      {"a b/c", "a%20b%2Fc"},
      {"http://127.0.0.1:8080/cb?x=1&y", "http%3A%2F%2F127.0.0.1%3A8080%2Fcb%3Fx%3D1%26y"},
      {"\xc3\xa9+%", "%C3%A9%2B%25"},
      {std::string("a\0b", 3), "a%00b"},
  };
  for (const auto& c : cases) {
    FreePtr<char> e(UrlEncode(c.in.data(), c.in.size()));
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e.get(), c.out);
  }
}

TEST(UrlEncode, LengthZeroMeansUpToTheNul) {
  FreePtr<char> e(UrlEncode("x y", 0));
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e.get(), "x%20y");
  EXPECT_EQ(UrlEncode(nullptr, 3), nullptr);
}

TEST(IsUrlUnreserved, OnlyTheRfc3986Set) {
  int count = 0;
  for (int c = 0; c < 256; ++c)
    if (IsUrlUnreserved(static_cast<char>(c))) ++count;
  // 26 upper-case letters, 26 lower-case letters, 10 digits and the four marks - _ . ~.
  EXPECT_EQ(count, 26 + 26 + 10 + 4);
  EXPECT_FALSE(IsUrlUnreserved('+'));
  EXPECT_FALSE(IsUrlUnreserved('/'));
  EXPECT_TRUE(IsUrlUnreserved('~'));
}

TEST(UrlDecode, PercentEscapesAndPlainBytes) {
  // '+' is not turned into a space, and either hex case decodes; a bad digit is still consumed, so
  // "%4g" gives byte 4 and "%zz" gives byte 0.
  struct Case {
    const char* in;
    std::string out;
  } cases[] = {
      {"a+b%20c%2f%2F", "a+b c//"},      {"4%2F0AfJohXk-code", "4/0AfJohXk-code"}, {"%C3%A9", "\xc3\xa9"},
      {"%4g!", std::string("\x04!", 2)},  // one digit, the "g" is skipped with it
      {"x%zzy", std::string("x\0y", 3)},
  };
  for (const auto& c : cases) {
    const std::string in(c.in);
    FreePtr<char> d(UrlDecode(in.data(), in.size()));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(std::string(d.get(), c.out.size()), c.out) << c.in;
    // The decoded bytes are followed by a NUL terminator.
    EXPECT_EQ(d.get()[c.out.size()], '\0') << c.in;
  }
}

TEST(UrlDecode, EscapeAtTheEndDoesNotReadPastTheLength) {
  // Only the first 4 bytes are ours; the "41" behind them must not be read.
  const char buffer[] = "ab%441";
  FreePtr<char> d(UrlDecode(buffer, 4));
  ASSERT_NE(d, nullptr);
  // With length 4 the escape is just "%4", giving byte 4; with length 3 the bare % gives byte 0.
  EXPECT_EQ(std::string(d.get(), 3), std::string("ab\x04", 3));
  FreePtr<char> e(UrlDecode(buffer, 3));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(std::string(e.get(), 3), std::string("ab\0", 3));
}

TEST(UrlDecode, RoundTripsEncodedBytes) {
  std::string all;
  // Bytes 1..255: byte 0 is left out so the encoded and decoded texts can be compared as C
  // strings.
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  FreePtr<char> e(UrlEncode(all.data(), all.size()));
  ASSERT_NE(e, nullptr);
  const std::string enc(e.get());
  FreePtr<char> d(UrlDecode(enc.data(), enc.size()));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(std::string(d.get()), all);
}

}  // namespace
