/*
 * Checks the AES block cipher against known answers for 128-, 192- and 256-bit keys, running every
 * 16-byte block through encryption and back again. A key is expanded once into an AES_CONTEXT by
 * AesSetKey or AesSetKey256, and the round count is passed separately to each block call. Further
 * tests pin the first and last words of the 256-bit schedule, the refusal of an unknown key size,
 * in-place operation, and what an out-of-range round count does.
 */
#include "foundation/Aesutil.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/foundation/Hextext.h"

namespace {

// Hex text; plaintext and ciphertext must be the same length, a multiple of 16 bytes, and name
// becomes the test's suffix.
struct AesVector {
  const char* name;
  const char* key;
  const char* plain;
  const char* cipher;
};

// FIPS-197 appendix C and SP 800-38A section F.1 (ECB) known answers.
const AesVector kVectors[] = {
    {"FIPS197_C1", "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
     "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"FIPS197_C2", "000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
     "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"FIPS197_C3", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
    {"SP80038A_ECB_AES128", "2b7e151628aed2a6abf7158809cf4f3c",
     "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
     "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710",
     "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
     "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4"},
    {"SP80038A_ECB_AES192", "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b",
     "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
     "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710",
     "bd334f1d6e45f25ff712a214571fa5cc974104846d0ad3ad7734ecb3ecee4eef"
     "ef7afd2270e2e60adce0ba2face6444e9a4b41ba738d6c72fb16691603c18e0e"},
    {"SP80038A_ECB_AES256", "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
     "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
     "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710",
     "f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870"
     "b6ed21b99ca6f4f9f153e7b1beafed1d23304b7a39f9f3ff067d8d8f9e24ecc7"},
};

class AesKnownAnswer : public ::testing::TestWithParam<AesVector> {};

TEST_P(AesKnownAnswer, EncryptsAndDecryptsEveryBlock) {
  const AesVector& v = GetParam();
  auto key = HexToBytes(v.key);
  auto plain = HexToBytes(v.plain);
  auto cipher = HexToBytes(v.cipher);
  ASSERT_EQ(plain.size(), cipher.size());
  ASSERT_EQ(plain.size() % 16, 0u);
  // The key length fixes the size: 16, 24 or 32 bytes give 128, 192 or 256 bits.
  const int bits = static_cast<int>(key.size() * 8);

  AES_CONTEXT ctx;
  ASSERT_TRUE(AesSetKey(&ctx, key.data(), bits));
  const int rounds = AesRoundsForKeyBits(bits);
  // Each 16-byte block is encrypted and decrypted on its own, and a mismatch is reported with the
  // block's index.
  for (size_t off = 0; off < plain.size(); off += 16) {
    unsigned char out[16];
    AesEncryptBlock(&ctx, rounds, plain.data() + off, out);
    EXPECT_EQ(BytesToHex(out, 16), BytesToHex(cipher.data() + off, 16)) << "block " << off / 16;
    unsigned char back[16];
    AesDecryptBlock(&ctx, rounds, out, back);
    EXPECT_EQ(BytesToHex(back, 16), BytesToHex(plain.data() + off, 16)) << "block " << off / 16;
  }
}

std::string VectorName(const ::testing::TestParamInfo<AesVector>& vector) { return vector.param.name; }

INSTANTIATE_TEST_SUITE_P(Vectors, AesKnownAnswer, ::testing::ValuesIn(kVectors), VectorName);

TEST(Aes256, SetKey256MatchesAppendixC3InPlace) {
  auto key = HexToBytes("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
  AES_CONTEXT ctx;
  std::memset(&ctx, 0xCC, sizeof(ctx));  // leftovers from an earlier key must not matter
  AesSetKey256(&ctx, key.data());
  // A 256-bit key takes 14 rounds.
  EXPECT_EQ(ctx.Rounds, 14);
  auto block = HexToBytes("00112233445566778899aabbccddeeff");
  // Source and destination are the same buffer here, and both directions still give the expected
  // bytes.
  AesEncryptBlock(&ctx, AES256_ROUNDS, block.data(), block.data());
  EXPECT_EQ(BytesToHex(block.data(), 16), "8ea2b7ca516745bfeafc49904b496089");
  AesDecryptBlock(&ctx, AES256_ROUNDS, block.data(), block.data());
  EXPECT_EQ(BytesToHex(block.data(), 16), "00112233445566778899aabbccddeeff");
}

TEST(Aes256, KeyScheduleIsDeterministicAndEndsAsInFips197A3) {
  auto key = HexToBytes("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
  AES_CONTEXT a, b;
  AesSetKey256(&a, key.data());
  AesSetKey256(&b, key.data());
  EXPECT_EQ(std::memcmp(&a, &b, sizeof(a)), 0);
  // The schedule holds 60 words, four for each of the 15 round keys used by 14 rounds; word 0 is
  // the first four key bytes read big-endian, 603deb10.
  EXPECT_EQ(a.EncryptKeys[0], 0x603deb10u);
  EXPECT_EQ(a.EncryptKeys[8], 0x9ba35411u);
  EXPECT_EQ(a.EncryptKeys[59], 0x706c631eu);
  // The decryption schedule starts with the last round key unchanged.
  EXPECT_EQ(a.DecryptKeys[3], 0x706c631eu);
  // Round key 0 closes the decryption schedule, so DecryptKeys[56] equals EncryptKeys[0].
  EXPECT_EQ(a.DecryptKeys[56], 0x603deb10u);
}

TEST(Aes256, UnknownKeySizeIsRefusedAndLeavesAZeroedContext) {
  unsigned char key[32] = {1, 2, 3};
  AES_CONTEXT ctx;
  std::memset(&ctx, 0xCC, sizeof(ctx));
  // 64 bits is not an AES key size; the call fails and zeroes the context instead of leaving the
  // 0xCC fill.
  EXPECT_FALSE(AesSetKey(&ctx, key, 64));
  EXPECT_EQ(ctx.Rounds, 0);
  EXPECT_EQ(ctx.EncryptKeys[0], 0u);
  EXPECT_EQ(AesRoundsForKeyBits(100), 0);
}

TEST(Aes256, OutOfRangeRoundCountUsesTheKeysOwn) {
  auto key = HexToBytes("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
  AES_CONTEXT ctx;
  AesSetKey256(&ctx, key.data());
  auto block = HexToBytes("00112233445566778899aabbccddeeff");
  unsigned char out[16];
  // 99 is not a valid round count, so the block is encrypted with the 14 rounds stored in the
  // context and gives the usual 256-bit answer.
  AesEncryptBlock(&ctx, 99, block.data(), out);
  EXPECT_EQ(BytesToHex(out, 16), "8ea2b7ca516745bfeafc49904b496089");
}

}  // namespace
