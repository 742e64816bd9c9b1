/*
 * Checks ComputeSha256 against known digests and its output length, checks that piecewise hashing
 * through HASH_ALGORITHM and HASH_OBJECT matches one call, and checks the failure paths. The
 * Sha256Faults fixture opens the shared provider, copies the loaded bcrypt table, and swaps single
 * entries for failing or counting stubs; TearDown copies the saved table back. The last test
 * closes the provider and points the table at an absent library, then at an empty table, and
 * finally restores the default so later use reloads.
 */
#include "foundation/Sha256util.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/Base64util.h"
#include "foundation/Bcryptdllfun.h"
#include "tests/foundation/Freeptr.h"
#include "tests/foundation/Hextext.h"

namespace {

// Returns "<null>" instead of failing, so a null digest shows up as a mismatch against the
// expected text; FreePtr releases the digest at scope end.
std::string Sha256Hex(const std::string& text) {
  ULONG length = 0;
  FreePtr<unsigned char> digest(ComputeSha256(text.data(), text.size(), &length));
  if (!digest) return "<null>";
  EXPECT_EQ(length, 32u);
  return BytesToHex(digest.get(), length);
}

TEST(ComputeSha256, KnownAnswers) {
  // FIPS 180-2 examples and the empty message.
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // One million 'a' bytes exercise input far larger than one hash block.
  EXPECT_EQ(Sha256Hex(std::string(1000000, 'a')), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  // The length is seeded with 5 so the check proves it is overwritten; null data with zero length
  // still gives the empty-message digest.
  ULONG length = 5;
  FreePtr<unsigned char> none(ComputeSha256(nullptr, 0, &length));
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(BytesToHex(none.get(), length), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// RFC 7636 appendix B: the verifier from its 32 random octets, then the S256
// challenge from the verifier text.
TEST(ComputeSha256, PkceS256ExampleEndToEnd) {
  const unsigned char octets[32] = {116, 24,  223, 180, 151, 153, 224, 37,  79, 250, 96, 125, 216, 173, 187, 186,
                                    22,  212, 37,  77,  105, 214, 191, 240, 91, 88,  5,  88,  83,  132, 141, 121};
  size_t verifierLength = 0;
  // The true argument gives the form that uses '-' and '_' and has no '=' padding, as the
  // 43-character expected text for 32 bytes shows.
  FreePtr<char> verifier(Base64Encode(octets, sizeof(octets), true, &verifierLength));
  ASSERT_NE(verifier, nullptr);
  EXPECT_STREQ(verifier.get(), "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");

  ULONG digestLength = 0;
  // The challenge is hashed from the verifier text, not from the raw octets.
  FreePtr<unsigned char> digest(ComputeSha256(verifier.get(), verifierLength, &digestLength));
  ASSERT_NE(digest, nullptr);
  // A null length pointer is accepted when the caller does not need the length.
  FreePtr<char> challenge(Base64Encode(digest.get(), digestLength, true, nullptr));
  ASSERT_NE(challenge, nullptr);
  EXPECT_STREQ(challenge.get(), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(HashObject, PiecewiseHashingMatchesOneCall) {
  HASH_ALGORITHM alg = {nullptr, 0};
  ASSERT_TRUE(OpenHashAlgorithm(&alg, BCRYPT_SHA256_ALGORITHM));
  // Opening an algorithm that is already open still reports success.
  EXPECT_TRUE(OpenHashAlgorithm(&alg, BCRYPT_SHA256_ALGORITHM));  // already open
  HASH_OBJECT object;
  ASSERT_TRUE(CreateHashObject(&object, &alg));
  EXPECT_EQ(object.DigestLength, 32u);
  // Feeding "ab" and then "c" must give the same digest as hashing "abc" in one call.
  EXPECT_TRUE(HashObjectData(&object, "ab", 2));
  EXPECT_TRUE(HashObjectData(&object, "c", 1));
  unsigned char digest[32];
  ASSERT_TRUE(FinishHashObject(&object, digest));
  EXPECT_EQ(BytesToHex(digest, 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  DestroyHashObject(&object);
  EXPECT_EQ(object.Handle, nullptr);
  EXPECT_EQ(object.Buffer, nullptr);
  // DestroyHashObject clears Handle and Buffer, so a second call finds nothing to release.
  DestroyHashObject(&object);  // twice is harmless
  CloseHashAlgorithm(&alg);
  EXPECT_EQ(alg.Handle, nullptr);
  EXPECT_EQ(alg.ObjectLength, 0u);
  // CloseHashAlgorithm zeroes Handle and ObjectLength, so no hash object can be made from it
  // afterwards.
  EXPECT_FALSE(CreateHashObject(&object, &alg));  // closed provider
}

TEST(HashObject, UnknownAlgorithmDoesNotOpen) {
  HASH_ALGORITHM alg = {nullptr, 0};
  EXPECT_FALSE(OpenHashAlgorithm(&alg, L"NOSUCHHASH"));
  EXPECT_EQ(alg.Handle, nullptr);
}

// Faults injected into the loaded bcrypt table, one entry at a time.
int g_Destroyed = 0;
// Holds the real destroy entry so CountingDestroy can forward to it and each hash is still freed
// while being counted.
decltype(&::BCryptDestroyHash) g_RealDestroy = nullptr;

NTSTATUS WINAPI CountingDestroy(BCRYPT_HASH_HANDLE hash) {
  ++g_Destroyed;
  return g_RealDestroy(hash);
}
NTSTATUS WINAPI FailingFinish(BCRYPT_HASH_HANDLE, PUCHAR, ULONG, ULONG) { return static_cast<NTSTATUS>(0xC000000DL); }
NTSTATUS WINAPI FailingHashData(BCRYPT_HASH_HANDLE, PUCHAR, ULONG, ULONG) { return static_cast<NTSTATUS>(0xC000000DL); }
NTSTATUS WINAPI FailingCreate(BCRYPT_ALG_HANDLE, BCRYPT_HASH_HANDLE*, PUCHAR, ULONG, PUCHAR, ULONG, ULONG) {
  return static_cast<NTSTATUS>(0xC0000017L);
}

class Sha256Faults : public ::testing::Test {
 protected:
  void SetUp() override {
    // Opening the provider loads the bcrypt table, so the table pointer read next is non-null.
    ASSERT_TRUE(OpenSha256Provider());
    table_ = GetBcryptApiTableForTest();
    ASSERT_NE(table_, nullptr);
    // The copy is what TearDown writes back, so the swapped entries never reach later tests.
    saved_ = *table_;
    g_RealDestroy = saved_.pBCryptDestroyHash;
    table_->pBCryptDestroyHash = &CountingDestroy;
    g_Destroyed = 0;
  }
  void TearDown() override { *table_ = saved_; }
  BCRYPT_API_TABLE* table_ = nullptr;
  BCRYPT_API_TABLE saved_{};
};

TEST_F(Sha256Faults, EveryFailingStepGivesNullAndDestroysTheHash) {
  // Only the finish step fails here, so the hash was created and must still be destroyed once.
  table_->pBCryptFinishHash = &FailingFinish;
  ULONG length = 9;
  EXPECT_EQ(ComputeSha256("abc", 3, &length), nullptr);
  // On failure the output length is reset to 0, not left at the seeded 9.
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(g_Destroyed, 1);

  table_->pBCryptFinishHash = saved_.pBCryptFinishHash;
  table_->pBCryptHashData = &FailingHashData;
  EXPECT_EQ(ComputeSha256("abc", 3, &length), nullptr);
  EXPECT_EQ(g_Destroyed, 2);

  table_->pBCryptHashData = saved_.pBCryptHashData;
  table_->pBCryptCreateHash = &FailingCreate;
  // Creation fails before any handle exists, so the destroy count stays at 2.
  EXPECT_EQ(ComputeSha256("abc", 3, &length), nullptr);
  EXPECT_EQ(g_Destroyed, 2);  // nothing was made to destroy

  table_->pBCryptCreateHash = saved_.pBCryptCreateHash;
  // With every entry real again the digest comes out right and the hash is destroyed, bringing the
  // count to 3.
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(g_Destroyed, 3);
}

TEST(ComputeSha256, MissingLibraryGivesNullAndLaterUseRecovers) {
  // Closing the shared provider forces the next ComputeSha256 to reload through the redirected
  // table.
  CloseSha256ProviderForTest();
  ResetBcryptApiTableForTest("NoSuchBcrypt.DLL");
  ULONG length = 3;
  EXPECT_EQ(ComputeSha256("abc", 3, &length), nullptr);
  EXPECT_EQ(length, 0u);
  EXPECT_FALSE(OpenSha256Provider());

  InstallEmptyBcryptApiTableForTest();  // library present, entries missing
  EXPECT_EQ(ComputeSha256("abc", 3, &length), nullptr);

  // Back on the default library, the next call loads the table and opens the provider again.
  ResetBcryptApiTableForTest();
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
