// Block cipher of packed files: FIPS-197 vectors for the three key types,
// the padding rule and the key-type mapping.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/Blockcipherutil.h"

namespace {

// Reads hex digit pairs. A trailing odd digit is dropped, and an empty string gives an empty
// vector.
std::vector<BYTE> Hex(const char* text) {
  std::vector<BYTE> out;
  for (size_t i = 0; text[i] && text[i + 1]; i += 2)
    out.push_back(static_cast<BYTE>(std::stoi(std::string(text + i, 2), nullptr, 16)));
  return out;
}

// FIPS-197 appendix C: key 000102..., plaintext 00112233445566778899aabbccddeeff.
struct Vector {
  // 1, 2 and 3 select 128-, 192- and 256-bit keys, as KeyTypes checks.
  int keyType;
  const char* cipher;
} const kVectors[] = {
    {1, "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {2, "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {3, "8ea2b7ca516745bfeafc49904b496089"},
};

// The key is 32 bytes; key types 1 and 2 use only its first 16 and 24 bytes.
std::vector<BYTE> FipsKey() { return Hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"); }

}  // namespace

TEST(Blockcipher, FipsVectorsForAllKeyTypes) {
  const std::vector<BYTE> plain = Hex("00112233445566778899aabbccddeeff");
  for (const Vector& v : kVectors) {
    // Encryption and decryption keys are set separately, and each round trip must give back the
    // plaintext.
    ASSERT_TRUE(SetPackEncryptKey(FipsKey().data(), v.keyType));
    BYTE out[16];
    RijndaelEncryptBlock(plain.data(), out);
    EXPECT_EQ(std::vector<BYTE>(out, out + 16), Hex(v.cipher)) << v.keyType;
    ASSERT_TRUE(SetPackDecryptKey(FipsKey().data(), v.keyType));
    BYTE back[16];
    RijndaelDecryptBlock(out, back);
    EXPECT_EQ(std::vector<BYTE>(back, back + 16), plain) << v.keyType;
  }
}

TEST(Blockcipher, KeyTypes) {
  // 0 and 4 lie outside the mapping and give 0 bits; setting a key with either, or with a null
  // key, fails.
  EXPECT_EQ(KeyBitsOfKeyType(0), 0);
  EXPECT_EQ(KeyBitsOfKeyType(1), 128);
  EXPECT_EQ(KeyBitsOfKeyType(2), 192);
  EXPECT_EQ(KeyBitsOfKeyType(3), 256);
  EXPECT_EQ(KeyBitsOfKeyType(4), 0);
  const std::vector<BYTE> key = FipsKey();
  EXPECT_FALSE(SetPackEncryptKey(key.data(), 0));
  EXPECT_FALSE(SetPackEncryptKey(key.data(), 4));
  EXPECT_FALSE(SetPackEncryptKey(nullptr, 3));
  EXPECT_FALSE(SetPackDecryptKey(nullptr, 1));
}

TEST(Blockcipher, KeyType1UsesOnlyTheFirst16KeyBytes) {
  std::vector<BYTE> key = FipsKey();
  const std::vector<BYTE> plain = Hex("00112233445566778899aabbccddeeff");
  // Bytes 16..31 lie past a 128-bit key, so the key type 1 cipher must still match the standard
  // vector.
  for (size_t i = 16; i < 32; ++i) key[i] = 0xEE;
  ASSERT_TRUE(SetPackEncryptKey(key.data(), 1));
  BYTE out[16];
  RijndaelEncryptBlock(plain.data(), out);
  EXPECT_EQ(std::vector<BYTE>(out, out + 16), Hex(kVectors[0].cipher));
  // With key type 3 the same change does matter.
  ASSERT_TRUE(SetPackEncryptKey(key.data(), 3));
  RijndaelEncryptBlock(plain.data(), out);
  EXPECT_NE(std::vector<BYTE>(out, out + 16), Hex(kVectors[2].cipher));
}

TEST(Blockcipher, EcbWithZeroPadding) {
  const std::vector<BYTE> key = FipsKey();
  ASSERT_TRUE(SetPackEncryptKey(key.data(), 3));
  const BYTE five[5] = {1, 2, 3, 4, 5};
  BYTE enc[16];
  // Five bytes round up to one 16-byte unit, and the output is the encryption of the five bytes
  // followed by eleven zero bytes.
  EXPECT_EQ(EncryptBlocks(five, enc, 5), 16u);
  BYTE padded[16] = {1, 2, 3, 4, 5};
  BYTE expect[16];
  RijndaelEncryptBlock(padded, expect);
  EXPECT_EQ(0, memcmp(enc, expect, 16));
  ASSERT_TRUE(SetPackDecryptKey(key.data(), 3));
  BYTE dec[16];
  DecryptBlocks(enc, dec, 16);
  EXPECT_EQ(0, memcmp(dec, padded, 16));  // the five bytes, then eleven zeros

  // 32 bytes: two units, no extra padding unit; electronic codebook, so equal
  // units give equal ciphertext.
  ASSERT_TRUE(SetPackEncryptKey(key.data(), 3));
  BYTE two[32];
  // i % 16 makes both 16-byte halves identical, so the codebook mode must give the same ciphertext
  // twice.
  for (int i = 0; i < 32; ++i) two[i] = static_cast<BYTE>(i % 16);
  BYTE enc2[32];
  EXPECT_EQ(EncryptBlocks(two, enc2, 32), 32u);
  EXPECT_EQ(0, memcmp(enc2, enc2 + 16, 16));
  // A zero length gives zero output bytes.
  EXPECT_EQ(EncryptBlocks(two, enc2, 0), 0u);
  // In place.
  BYTE inPlace[32];
  memcpy(inPlace, two, 32);
  // Encrypting over the input must give the same bytes as encrypting into a separate buffer.
  EXPECT_EQ(EncryptBlocks(inPlace, inPlace, 32), 32u);
  EXPECT_EQ(0, memcmp(inPlace, enc2, 32));
}
