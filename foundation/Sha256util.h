#pragma once
// SHA-256 digests through the system's hash provider (CNG, loaded by name
// through the bcrypt table). The cloud sign-in digests its code verifier for
// the "S256" challenge.

#include <windows.h>
#include <bcrypt.h>

#include <cstddef>

// An open algorithm provider and the size of its hash objects; both 0 when
// closed.
struct HASH_ALGORITHM {
  BCRYPT_ALG_HANDLE Handle;
  ULONG ObjectLength;
};

// One running hash: its object buffer (process heap), handle and digest size.
struct HASH_OBJECT {
  PUCHAR Buffer;
  BCRYPT_HASH_HANDLE Handle;
  ULONG DigestLength;
};

// True at once when alg is open; else opens the provider for the algorithm
// name and reads its object length (closing it again when that fails).
bool OpenHashAlgorithm(HASH_ALGORITHM* alg, LPCWSTR name);
void CloseHashAlgorithm(HASH_ALGORITHM* alg);

// Zeroes object, then makes its buffer and hash and reads the digest length;
// false, with whatever was made destroyed, when a step fails.
bool CreateHashObject(HASH_OBJECT* object, const HASH_ALGORITHM* alg);
bool HashObjectData(HASH_OBJECT* object, const void* data, ULONG length);
// Writes DigestLength bytes to digest.
bool FinishHashObject(HASH_OBJECT* object, PUCHAR digest);
// Safe on a zeroed or partly made object; leaves it zeroed.
void DestroyHashObject(HASH_OBJECT* object);

// Opens the process-wide SHA-256 provider on first use (not thread-safe: the
// first use is the cloud sign-in); true when it is open.
bool OpenSha256Provider();

// New buffer (free with free()) with the SHA-256 digest of length bytes, its
// length (32) in outDigestLength (may be null); null when the provider cannot
// be opened, a step fails or memory runs out.
unsigned char* ComputeSha256(const void* data, size_t length, ULONG* outDigestLength);

// Test hook: closes the process-wide provider so that the next use opens it
// again. Production code never calls it.
void CloseSha256ProviderForTest();
