/*
 * Encrypts and decrypts 16-byte units with AES through one file-scope schedule, g_context, which
 * every block call reads. The key-type setters copy the 32-byte key buffer, set the schedule from
 * the first 16, 24 or 32 bytes, and wipe the copy. A key must therefore be set before
 * EncryptBlocks or DecryptBlocks, which apply it unit by unit with no chaining.
 */
#include "engine/Blockcipherutil.h"

#include <cstring>

#include "foundation/Aesutil.h"

namespace {

// The one schedule of the process: the last key set is the one used.
AES_CONTEXT g_context;

bool SetPackKey(const BYTE* key, int keyType, int direction) {
  const int bits = KeyBitsOfKeyType(keyType);
  if (key == nullptr || bits == 0) return false;
  BYTE local[PACK_KEY_SIZE];
  // All 32 bytes are copied whatever the key type, so the caller's buffer must hold all 32.
  memcpy(local, key, sizeof(local));
  const bool ok = RijndaelSetKey(local, bits, direction);
  // The local copy is wiped whether or not setting the key succeeded.
  SecureZeroMemory(local, sizeof(local));
  return ok;
}

}  // namespace

bool RijndaelSetKey(const BYTE* key, int keyBits, int direction) {
  // AesSetKey builds both directions' round keys, so the direction needs no
  // work of its own.
  (void)direction;
  return AesSetKey(&g_context, key, keyBits);
}

void RijndaelEncryptBlock(const BYTE in[16], BYTE out[16]) { AesEncryptBlock(&g_context, g_context.Rounds, in, out); }

void RijndaelDecryptBlock(const BYTE in[16], BYTE out[16]) { AesDecryptBlock(&g_context, g_context.Rounds, in, out); }

int KeyBitsOfKeyType(int keyType) {
  switch (keyType) {
    case 1:
      return 128;
    case 2:
      return 192;
    case 3:
      return 256;
    default:
      return 0;
  }
}

bool SetPackEncryptKey(const BYTE* key, int keyType) { return SetPackKey(key, keyType, RIJNDAEL_ENCRYPT); }

bool SetPackDecryptKey(const BYTE* key, int keyType) { return SetPackKey(key, keyType, RIJNDAEL_DECRYPT); }

DWORD EncryptBlocks(const BYTE* in, BYTE* out, DWORD length) {
  DWORD pos = 0;
  // pos stays at or below length, so the unsigned subtraction cannot wrap. For length 40, units at
  // 0 and 16 are encrypted, the last 8 bytes are padded to a full unit, and 48 is returned.
  for (; length - pos >= 16; pos += 16) RijndaelEncryptBlock(in + pos, out + pos);
  if (pos < length) {
    BYTE last[16] = {};
    memcpy(last, in + pos, length - pos);
    RijndaelEncryptBlock(last, out + pos);
    pos += 16;
  }
  return pos;
}

void DecryptBlocks(const BYTE* in, BYTE* out, DWORD length) {
  // A trailing remainder under 16 bytes is neither read nor written in out.
  for (DWORD pos = 0; length - pos >= 16; pos += 16) RijndaelDecryptBlock(in + pos, out + pos);
}
