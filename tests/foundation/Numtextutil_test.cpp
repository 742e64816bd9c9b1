/*
 * Table-driven checks of the decimal and hexadecimal text-to-integer parsers. Each case gives the
 * text, any bounds, whether parsing must succeed and the value expected. Every loop seeds the
 * output with a sentinel first. A failing parse must therefore return false and leave the output
 * unchanged, while a successful one writes exactly the expected value. The cases cover signs, the
 * exact limits of the target type, overflow, bound checks, and characters outside the plain
 * digits, including blanks at either end.
 */
#include "foundation/Numtextutil.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace {

// These bounds span all of long long, so in the cases that use them only overflow or bad
// characters can cause a rejection, never the range check.
const long long kMin = LLONG_MIN;
const long long kMax = LLONG_MAX;

}  // namespace

TEST(Numtextutil, ParseDecimalW) {
  struct {
    const wchar_t* text;
    // Inclusive limits that the parsed value must lie within. The last cases test both edges: 59
    // passes 0..59 and 60 fails it, and -1 passes the one-value range -1..-1.
    long long low, high;
    bool ok;
    long long value;
  } cases[] = {
      {L"0", kMin, kMax, true, 0},
      {L"42", kMin, kMax, true, 42},
      {L"007", kMin, kMax, true, 7},
      {L"-15", kMin, kMax, true, -15},
      {L"+15", kMin, kMax, true, 15},
      {L"-0", kMin, kMax, true, 0},
      {L"9223372036854775807", kMin, kMax, true, kMax},
      {L"-9223372036854775808", kMin, kMax, true, kMin},
      {L"9223372036854775808", kMin, kMax, false, 0},   // one past the largest
      {L"-9223372036854775809", kMin, kMax, false, 0},  // one past the smallest
      {L"99999999999999999999", kMin, kMax, false, 0},  // would wrap
      {L"", kMin, kMax, false, 0},
      {L"-", kMin, kMax, false, 0},
      {L"+", kMin, kMax, false, 0},
      {L"--1", kMin, kMax, false, 0},
      {L"+-1", kMin, kMax, false, 0},
      {L"12a", kMin, kMax, false, 0},  // trailing garbage
      {L"12 ", kMin, kMax, false, 0},  // trailing blank
      {L" 12", kMin, kMax, false, 0},  // leading blank
      {L"1 2", kMin, kMax, false, 0},
      {L"0x10", kMin, kMax, false, 0},  // no hex here
      {L"1e3", kMin, kMax, false, 0},
      {L"3.0", kMin, kMax, false, 0},
      {L"\xFF11", kMin, kMax, false, 0},  // full-width one is not a digit
      {L"59", 0, 59, true, 59},
      {L"60", 0, 59, false, 0},
      {L"0", 1, 31, false, 0},
      {L"-1", 0, 6, false, 0},
      {L"-1", -1, -1, true, -1},
  };
  for (const auto& c : cases) {
    // Sentinel value. A case that fails must leave 12345 here, so a parse that stops partway must
    // not leave a partial value behind.
    long long v = 12345;
    EXPECT_EQ(ParseDecimalW(c.text, c.low, c.high, &v), c.ok) << c.text;
    EXPECT_EQ(v, c.ok ? c.value : 12345) << c.text;  // untouched on failure
  }
}

// The same rules at int width. 2147483648 is one past INT_MAX and 4294967296 is 2^32, so both must
// be refused rather than wrap to a small value.
TEST(Numtextutil, ParseIntW) {
  struct {
    const wchar_t* text;
    bool ok;
    int value;
  } cases[] = {
      {L"2147483647", true, INT_MAX},
      {L"-2147483648", true, INT_MIN},
      {L"2147483648", false, 0},
      {L"-2147483649", false, 0},
      {L"4294967296", false, 0},
      {L"", false, 0},
      {L"17", true, 17},
      {L"17x", false, 0},
  };
  for (const auto& c : cases) {
    int v = -7;
    EXPECT_EQ(ParseIntW(c.text, INT_MIN, INT_MAX, &v), c.ok) << c.text;
    EXPECT_EQ(v, c.ok ? c.value : -7) << c.text;
  }
  // The bounds are inclusive: with 0..6, 7 is refused and 6 is stored.
  int v = 0;
  EXPECT_FALSE(ParseIntW(L"7", 0, 6, &v));
  EXPECT_TRUE(ParseIntW(L"6", 0, 6, &v));
  EXPECT_EQ(v, 6);
}

// The narrow-text parser takes an explicit length, has no bound parameter, and accepts no sign at
// all, so "+1" fails as well as "-1".
TEST(Numtextutil, ParseUInt64A) {
  struct {
    const char* text;
    bool ok;
    uint64_t value;
  } cases[] = {
      {"0", true, 0},
      {"18446744073709551615", true, UINT64_MAX},
      {"18446744073709551616", false, 0},
      {"99999999999999999999", false, 0},
      {"", false, 0},
      {"-1", false, 0},
      {"+1", false, 0},
      {"12 ", false, 0},
      {"1a", false, 0},
  };
  for (const auto& c : cases) {
    uint64_t v = 99;
    EXPECT_EQ(ParseUInt64A(c.text, strlen(c.text), &v), c.ok) << c.text;
    EXPECT_EQ(v, c.ok ? c.value : 99u) << c.text;
  }
  uint64_t v = 99;
  EXPECT_TRUE(ParseUInt64A("12345", 3, &v));  // the length bounds the number
  EXPECT_EQ(v, 123u);
  // A null pointer is refused even though the length claims three characters.
  EXPECT_FALSE(ParseUInt64A(nullptr, 3, &v));
}

TEST(Numtextutil, ParseUInt64W) {
  struct {
    const wchar_t* text;
    // Upper limit only. The wide unsigned parser has no lower bound, and 65536 fails against a
    // high of 65535.
    uint64_t high;
    bool ok;
    uint64_t value;
  } cases[] = {
      {L"0", UINT64_MAX, true, 0},
      {L"18446744073709551615", UINT64_MAX, true, UINT64_MAX},
      {L"18446744073709551616", UINT64_MAX, false, 0},
      {L"65535", 65535, true, 65535},
      {L"65536", 65535, false, 0},
      {L"", UINT64_MAX, false, 0},
      {L"-1", UINT64_MAX, false, 0},
      {L"+1", UINT64_MAX, false, 0},
      {L"1 2", UINT64_MAX, false, 0},
      {L"\xFF11", UINT64_MAX, false, 0},  // a full-width digit is not a digit
  };
  for (const auto& c : cases) {
    uint64_t v = 99;
    EXPECT_EQ(ParseUInt64W(c.text, c.high, &v), c.ok) << c.value;
    EXPECT_EQ(v, c.ok ? c.value : 99u) << c.value;
  }
}

// Bare hex digits of either case, with no 0x prefix or sign. Only significant digits count toward
// the 16 that fit in 64 bits, so an 18-character string of leading zeros and FF still parses.
TEST(Numtextutil, ParseHexA) {
  struct {
    const char* text;
    bool ok;
    uint64_t value;
  } cases[] = {
      {"0", true, 0},
      {"ff", true, 0xFF},
      {"FF", true, 0xFF},
      {"aBcD", true, 0xABCD},
      {"FFFFFFFFFFFFFFFF", true, UINT64_MAX},
      {"0000000000000000FF", true, 0xFF},  // leading zeros do not overflow
      {"10000000000000000", false, 0},     // 17 significant digits
      {"", false, 0},
      {"0x1F", false, 0},
      {"1G", false, 0},
      {"-1", false, 0},
      {"12 ", false, 0},
  };
  for (const auto& c : cases) {
    uint64_t v = 99;
    EXPECT_EQ(ParseHexA(c.text, strlen(c.text), &v), c.ok) << c.text;
    EXPECT_EQ(v, c.ok ? c.value : 99u) << c.text;
  }
  uint64_t v = 0;
  // The length 4 stops before "zz", so only "00e9" is read, giving 0xE9.
  EXPECT_TRUE(ParseHexA("00e9zz", 4, &v));
  EXPECT_EQ(v, 0xE9u);
  EXPECT_FALSE(ParseHexA(nullptr, 2, &v));
}
