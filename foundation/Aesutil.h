#pragma once
// AES block cipher core (FIPS-197). The cloud token files use it with a
// 256-bit key; the packed backup files also use the 128- and 192-bit forms.
// One block at a time, no chaining: modes and padding belong to the callers.

#include <cstdint>

enum : int {
  AES_BLOCK_SIZE = 16,
  AES_MAX_ROUNDS = 14,
  AES_SCHEDULE_WORDS = 4 * (AES_MAX_ROUNDS + 1),  // 60
  AES256_KEY_SIZE = 32,
  AES256_ROUNDS = 14,
};

// Round keys as 32-bit words, first key byte in the high bits (the word
// order of FIPS-197). The decryption schedule is the one of the equivalent
// inverse cipher: encryption round keys in reverse round order with
// InvMixColumns applied to all but the first and last round key.
struct AES_CONTEXT {
  uint32_t EncryptKeys[AES_SCHEDULE_WORDS];
  uint32_t DecryptKeys[AES_SCHEDULE_WORDS];
  int Rounds;  // 10, 12 or 14 for the key that was set
};

// Zeroes the context and expands a 32-byte key for both directions.
void AesSetKey256(AES_CONTEXT* context, const unsigned char* key);

// The same for a key of 128, 192 or 256 bits; false (context zeroed) for
// any other size.
bool AesSetKey(AES_CONTEXT* context, const unsigned char* key, int keyBits);

// Rounds of the cipher for a key size: 10, 12, 14, or 0 for an unknown size.
int AesRoundsForKeyBits(int keyBits);

// One 16-byte block; rounds is 14 for AES-256. A round count outside 1..14
// is replaced by the context's own, so a wrong count never reads past the
// schedule. in and out may be the same buffer.
void AesEncryptBlock(const AES_CONTEXT* context, int rounds, const unsigned char* in, unsigned char* out);
void AesDecryptBlock(const AES_CONTEXT* context, int rounds, const unsigned char* in, unsigned char* out);
