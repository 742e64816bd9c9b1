/*
 * Checks Base64Encode against known answers in the standard alphabet, which pads with '=', and in
 * the URL-safe one, which uses - and _ and drops padding. It also checks the reported length and
 * the refusal of null data or an impossible size. Base64EncodeGroup is tested on its own with
 * short and long groups, and the encoded strings are held in FreePtr.
 */
#include "foundation/Base64util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/foundation/Freeptr.h"

namespace {

struct Base64Case {
  std::string input;
  const char* standard;
  const char* urlSafe;
};

// RFC 4648 section 10, plus inputs that reach the last two alphabet digits.
const Base64Case kCases[] = {
    {"", "", ""},
    {"f", "Zg==", "Zg"},
    {"fo", "Zm8=", "Zm8"},
    {"foo", "Zm9v", "Zm9v"},
    {"foob", "Zm9vYg==", "Zm9vYg"},
    {"fooba", "Zm9vYmE=", "Zm9vYmE"},
    {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
    {std::string("\xfb\xff\xbf", 3), "+/+/", "-_-_"},
    {std::string("\xfb\xff", 2), "+/8=", "-_8"},
    {std::string("\0\0\0\0", 4), "AAAAAA==", "AAAAAA"},
};

TEST(Base64Encode, KnownAnswersInBothAlphabets) {
  for (const auto& c : kCases) {
    // Seeded with a junk value, so the test shows that each call writes the length.
    size_t len = 12345;
    FreePtr<char> std64(Base64Encode(c.input.data(), c.input.size(), false, &len));
    ASSERT_NE(std64, nullptr);
    EXPECT_STREQ(std64.get(), c.standard) << "input size " << c.input.size();
    EXPECT_EQ(len, std::strlen(c.standard));

    FreePtr<char> url(Base64Encode(c.input.data(), c.input.size(), true, &len));
    ASSERT_NE(url, nullptr);
    EXPECT_STREQ(url.get(), c.urlSafe) << "input size " << c.input.size();
    // The reported length is that of the text actually produced.
    EXPECT_EQ(len, std::strlen(c.urlSafe));
  }
}

TEST(Base64Encode, DigestSizedInputGives43UrlSafeCharacters) {
  unsigned char digest[32];
  for (int i = 0; i < 32; ++i) digest[i] = static_cast<unsigned char>(i * 37 + 5);
  size_t len = 0;
  FreePtr<char> url(Base64Encode(digest, sizeof(digest), true, &len));
  ASSERT_NE(url, nullptr);
  // 32 bytes are ten full groups of three, giving 40 characters, plus two bytes that give three
  // more unpadded: 43 in all.
  EXPECT_EQ(len, 43u);
  EXPECT_EQ(std::strlen(url.get()), 43u);
  EXPECT_EQ(std::strspn(url.get(), "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"), 43u);
}

TEST(Base64Encode, NullLengthPointerAndNullDataAreHandled) {
  FreePtr<char> t(Base64Encode("ab", 2, false, nullptr));
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t.get(), "YWI=");
  EXPECT_EQ(Base64Encode(nullptr, 3, false, nullptr), nullptr);
  size_t len = 7;
  // A size of the largest size_t is refused: the result is null and the length is set to zero.
  EXPECT_EQ(Base64Encode("x", static_cast<size_t>(-1), true, &len), nullptr);
  EXPECT_EQ(len, 0u);
}

TEST(Base64EncodeGroup, ShortGroupsPadOrEndTheText) {
  char out[5] = {};
  const unsigned char one[1] = {'f'};
  Base64EncodeGroup(one, 1, false, out);
  EXPECT_EQ(std::string(out, 4), "Zg==");
  Base64EncodeGroup(one, 1, true, out);
  // A URL-safe encoding of one byte writes the two characters and overwrites the other two
  // positions with NUL, clearing the pad signs left by the call before.
  EXPECT_EQ(std::string(out, 4), std::string("Zg\0\0", 4));
  const unsigned char many[5] = {'f', 'o', 'o', 'b', 'a'};
  Base64EncodeGroup(many, 5, true, out);  // more than three available: one full group
  EXPECT_EQ(std::string(out, 4), "Zm9v");
}

}  // namespace
