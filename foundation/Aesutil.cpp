/*
 * Implements the AES block cipher for 128-, 192- and 256-bit keys through table lookups.
 * MakeTables computes the S-box, its inverse and four rotated encrypt and decrypt round tables at
 * compile time. AesSetKey expands a key into round keys for both directions and records the round
 * count in AES_CONTEXT. AesEncryptBlock and AesDecryptBlock each transform one 16-byte block with
 * that context, so AesSetKey must have succeeded on it first.
 */
#include "foundation/Aesutil.h"

#include <cstring>

namespace {

// The tables are computed at compile time from the field arithmetic of
// FIPS-197, so there is no first-use initialisation to race on.

constexpr uint8_t XTime(uint8_t b) { return uint8_t((b << 1) ^ ((b & 0x80) ? 0x1B : 0)); }

// Multiplies in GF(2^8) by shift and add: each set bit of b adds the current a, and a doubles
// through XTime with the 0x1B reduction. For example, GfMul(0x80, 2) is 0x1B.
constexpr uint8_t GfMul(uint8_t a, uint8_t b) {
  uint8_t r = 0;
  while (b) {
    if (b & 1) r ^= a;
    a = XTime(a);
    b >>= 1;
  }
  return r;
}

constexpr uint8_t GfInverse(uint8_t a) {
  // Zero has no inverse and maps to zero, which gives Sbox[0] its value 0x63 after the affine
  // step.
  if (a == 0) return 0;
  // a^254 = a^-1 in GF(2^8)
  uint8_t result = 1, base = a;
  for (int e = 254; e; e >>= 1) {
    if (e & 1) result = GfMul(result, base);
    base = GfMul(base, base);
  }
  return result;
}

constexpr uint8_t Rotl8(uint8_t x, int n) { return uint8_t((x << n) | (x >> (8 - n))); }

struct Tables {
  uint8_t Sbox[256];
  uint8_t InvSbox[256];
  // Te[k] and Td[k] are Te[0] and Td[0] rotated right by 8k bits, so a round reads one table per
  // byte position.
  uint32_t Te[4][256];
  uint32_t Td[4][256];
};

constexpr uint32_t Ror8(uint32_t w) { return (w >> 8) | (w << 24); }

constexpr Tables MakeTables() {
  Tables t{};
  for (int i = 0; i < 256; ++i) {
    uint8_t b = GfInverse(uint8_t(i));
    // The inverse passes through the FIPS-197 affine step: the XOR of four left rotations and the
    // constant 0x63.
    uint8_t s = uint8_t(b ^ Rotl8(b, 1) ^ Rotl8(b, 2) ^ Rotl8(b, 3) ^ Rotl8(b, 4) ^ 0x63);
    t.Sbox[i] = s;
    t.InvSbox[s] = uint8_t(i);
  }
  for (int i = 0; i < 256; ++i) {
    uint8_t s = t.Sbox[i];
    // Te[0][i] packs 2s, s, s, 3s from high byte to low, one MixColumns column of the substituted
    // byte; Td[0][i] packs 14v, 9v, 13v, 11v for the inverse S-box value v.
    uint32_t e = (uint32_t(GfMul(s, 2)) << 24) | (uint32_t(s) << 16) | (uint32_t(s) << 8) | GfMul(s, 3);
    uint8_t v = t.InvSbox[i];
    uint32_t d =
        (uint32_t(GfMul(v, 14)) << 24) | (uint32_t(GfMul(v, 9)) << 16) | (uint32_t(GfMul(v, 13)) << 8) | GfMul(v, 11);
    for (int k = 0; k < 4; ++k) {
      t.Te[k][i] = e;
      t.Td[k][i] = d;
      e = Ror8(e);
      d = Ror8(d);
    }
  }
  return t;
}

constexpr Tables kT = MakeTables();
static_assert(kT.Sbox[0x00] == 0x63 && kT.Sbox[0x53] == 0xED && kT.InvSbox[0x63] == 0x00, "S-box");

inline uint32_t LoadBe32(const unsigned char* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

inline void StoreBe32(unsigned char* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

inline uint32_t SubWord(uint32_t w) {
  return (uint32_t(kT.Sbox[w >> 24]) << 24) | (uint32_t(kT.Sbox[(w >> 16) & 0xFF]) << 16) |
         (uint32_t(kT.Sbox[(w >> 8) & 0xFF]) << 8) | kT.Sbox[w & 0xFF];
}

// InvMixColumns of one column: Td holds the inverse S-box, so undo it first.
inline uint32_t InvMixWord(uint32_t w) {
  return kT.Td[0][kT.Sbox[w >> 24]] ^ kT.Td[1][kT.Sbox[(w >> 16) & 0xFF]] ^ kT.Td[2][kT.Sbox[(w >> 8) & 0xFF]] ^
         kT.Td[3][kT.Sbox[w & 0xFF]];
}

int EffectiveRounds(const AES_CONTEXT* context, int rounds) {
  // A count from 1 to AES_MAX_ROUNDS overrides the key's own count; 0 or any other value uses
  // context->Rounds.
  if (rounds >= 1 && rounds <= AES_MAX_ROUNDS) return rounds;
  return context->Rounds;
}

}  // namespace

int AesRoundsForKeyBits(int keyBits) {
  switch (keyBits) {
    case 128:
      return 10;
    case 192:
      return 12;
    case 256:
      return 14;
    default:
      // Any other key size answers 0, which AesSetKey treats as failure.
      return 0;
  }
}

bool AesSetKey(AES_CONTEXT* context, const unsigned char* key, int keyBits) {
  // The context is cleared first, so a failed call leaves Rounds at 0 and no old keys.
  std::memset(context, 0, sizeof(*context));
  const int rounds = AesRoundsForKeyBits(keyBits);
  if (rounds == 0 || key == nullptr) return false;
  const int nk = keyBits / 32;
  // One 4-word round key per round plus the initial one: 44 words for a 128-bit key, 60 for a
  // 256-bit key.
  const int total = 4 * (rounds + 1);
  uint32_t* w = context->EncryptKeys;
  for (int i = 0; i < nk; ++i) w[i] = LoadBe32(key + 4 * i);
  uint8_t rcon = 1;
  for (int i = nk; i < total; ++i) {
    uint32_t temp = w[i - 1];
    // Every nk-th word is rotated, substituted and mixed with rcon, which doubles in GF(2^8)
    // through 1, 2, 4 up to 0x80, then 0x1B and 0x36. 256-bit keys also substitute the word four
    // places later.
    if (i % nk == 0) {
      temp = SubWord((temp << 8) | (temp >> 24)) ^ (uint32_t(rcon) << 24);
      rcon = XTime(rcon);
    } else if (nk > 6 && i % nk == 4) {
      temp = SubWord(temp);
    }
    w[i] = w[i - nk] ^ temp;
  }
  uint32_t* d = context->DecryptKeys;
  for (int r = 0; r <= rounds; ++r) {
    for (int c = 0; c < 4; ++c) {
      uint32_t k = w[4 * (rounds - r) + c];
      // Decryption keys are the encryption keys in reverse round order, with InvMixColumns applied
      // to every round key but the first and last, so the Td rounds can add them after their
      // combined inverse steps.
      d[4 * r + c] = (r == 0 || r == rounds) ? k : InvMixWord(k);
    }
  }
  context->Rounds = rounds;
  return true;
}

void AesSetKey256(AES_CONTEXT* context, const unsigned char* key) { AesSetKey(context, key, 256); }

void AesEncryptBlock(const AES_CONTEXT* context, int rounds, const unsigned char* in, unsigned char* out) {
  rounds = EffectiveRounds(context, rounds);
  const uint32_t* rk = context->EncryptKeys;
  uint32_t s0 = LoadBe32(in) ^ rk[0], s1 = LoadBe32(in + 4) ^ rk[1];
  uint32_t s2 = LoadBe32(in + 8) ^ rk[2], s3 = LoadBe32(in + 12) ^ rk[3];
  const auto& T = kT.Te;
  // Each of the rounds-1 full rounds does SubBytes, ShiftRows and MixColumns through the four
  // tables; taking byte 1 from the next word, byte 2 from the one after and so on is the row
  // shift.
  for (int r = 1; r < rounds; ++r) {
    rk += 4;
    uint32_t t0 = T[0][s0 >> 24] ^ T[1][(s1 >> 16) & 0xFF] ^ T[2][(s2 >> 8) & 0xFF] ^ T[3][s3 & 0xFF] ^ rk[0];
    uint32_t t1 = T[0][s1 >> 24] ^ T[1][(s2 >> 16) & 0xFF] ^ T[2][(s3 >> 8) & 0xFF] ^ T[3][s0 & 0xFF] ^ rk[1];
    uint32_t t2 = T[0][s2 >> 24] ^ T[1][(s3 >> 16) & 0xFF] ^ T[2][(s0 >> 8) & 0xFF] ^ T[3][s1 & 0xFF] ^ rk[2];
    uint32_t t3 = T[0][s3 >> 24] ^ T[1][(s0 >> 16) & 0xFF] ^ T[2][(s1 >> 8) & 0xFF] ^ T[3][s2 & 0xFF] ^ rk[3];
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  rk += 4;
  const uint8_t* S = kT.Sbox;
  // The last round has no MixColumns, so it substitutes bytes straight from the S-box with the
  // same shifted selection.
  auto last = [S](uint32_t a, uint32_t b, uint32_t c, uint32_t e, uint32_t k) {
    return ((uint32_t(S[a >> 24]) << 24) | (uint32_t(S[(b >> 16) & 0xFF]) << 16) | (uint32_t(S[(c >> 8) & 0xFF]) << 8) |
            S[e & 0xFF]) ^
           k;
  };
  StoreBe32(out, last(s0, s1, s2, s3, rk[0]));
  StoreBe32(out + 4, last(s1, s2, s3, s0, rk[1]));
  StoreBe32(out + 8, last(s2, s3, s0, s1, rk[2]));
  StoreBe32(out + 12, last(s3, s0, s1, s2, rk[3]));
}

void AesDecryptBlock(const AES_CONTEXT* context, int rounds, const unsigned char* in, unsigned char* out) {
  rounds = EffectiveRounds(context, rounds);
  const uint32_t* rk = context->DecryptKeys;
  uint32_t s0 = LoadBe32(in) ^ rk[0], s1 = LoadBe32(in + 4) ^ rk[1];
  uint32_t s2 = LoadBe32(in + 8) ^ rk[2], s3 = LoadBe32(in + 12) ^ rk[3];
  const auto& T = kT.Td;
  // The byte selection runs the other way (s3, s2, s1 after s0) and undoes ShiftRows, while Td
  // already folds in InvSubBytes.
  for (int r = 1; r < rounds; ++r) {
    rk += 4;
    uint32_t t0 = T[0][s0 >> 24] ^ T[1][(s3 >> 16) & 0xFF] ^ T[2][(s2 >> 8) & 0xFF] ^ T[3][s1 & 0xFF] ^ rk[0];
    uint32_t t1 = T[0][s1 >> 24] ^ T[1][(s0 >> 16) & 0xFF] ^ T[2][(s3 >> 8) & 0xFF] ^ T[3][s2 & 0xFF] ^ rk[1];
    uint32_t t2 = T[0][s2 >> 24] ^ T[1][(s1 >> 16) & 0xFF] ^ T[2][(s0 >> 8) & 0xFF] ^ T[3][s3 & 0xFF] ^ rk[2];
    uint32_t t3 = T[0][s3 >> 24] ^ T[1][(s2 >> 16) & 0xFF] ^ T[2][(s1 >> 8) & 0xFF] ^ T[3][s0 & 0xFF] ^ rk[3];
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  rk += 4;
  const uint8_t* S = kT.InvSbox;
  // The final round uses only the inverse S-box and the last decryption key, which carries no
  // InvMixColumns.
  auto last = [S](uint32_t a, uint32_t b, uint32_t c, uint32_t e, uint32_t k) {
    return ((uint32_t(S[a >> 24]) << 24) | (uint32_t(S[(b >> 16) & 0xFF]) << 16) | (uint32_t(S[(c >> 8) & 0xFF]) << 8) |
            S[e & 0xFF]) ^
           k;
  };
  StoreBe32(out, last(s0, s3, s2, s1, rk[0]));
  StoreBe32(out + 4, last(s1, s0, s3, s2, rk[1]));
  StoreBe32(out + 8, last(s2, s1, s0, s3, rk[2]));
  StoreBe32(out + 12, last(s3, s2, s1, s0, rk[3]));
}
