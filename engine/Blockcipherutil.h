// AES of the blocks of packed backup files: key types, the single process-wide
// key schedule and the electronic-codebook use over a buffer with zero padding.
// One pack or unpack at a time (main thread only): the schedule is shared.
#pragma once
#include <windows.h>

enum : int {
  PACK_KEY_SIZE = 32,  // the key buffer is always 32 bytes; the key type picks 16, 24 or 32
  RIJNDAEL_ENCRYPT = 1,
  RIJNDAEL_DECRYPT = 2,
};

// Sets the process-wide schedule for a 128-, 192- or 256-bit key; false for
// any other size or a null key.
bool RijndaelSetKey(const BYTE* key, int keyBits, int direction);
void RijndaelEncryptBlock(const BYTE in[16], BYTE out[16]);
void RijndaelDecryptBlock(const BYTE in[16], BYTE out[16]);

// 128, 192 or 256 for key types 1, 2, 3; 0 for every other value.
int KeyBitsOfKeyType(int keyType);

// False when key is null or the key type names no key; otherwise the
// schedule is set from the first 16/24/32 bytes of the 32-byte key.
bool SetPackEncryptKey(const BYTE* key, int keyType);
bool SetPackDecryptKey(const BYTE* key, int keyType);

// Encrypts length bytes unit by unit; a last partial unit is padded with zero
// bytes. Answers the padded length (0 for 0). out needs room for it; in and
// out may be the same buffer when it has that room.
DWORD EncryptBlocks(const BYTE* in, BYTE* out, DWORD length);
// Decrypts length bytes, a multiple of 16 (a trailing partial unit is left out).
void DecryptBlocks(const BYTE* in, BYTE* out, DWORD length);
