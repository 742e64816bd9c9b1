/*
 * SHA-256 hashing through CNG functions reached via the Dyn bcrypt wrappers. A HASH_ALGORITHM is
 * opened once with its object size; each HASH_OBJECT gets a buffer of that size, a hash handle and
 * the digest length, is fed data, finished into a caller buffer and destroyed. ComputeSha256 runs
 * that sequence on the process-wide g_Sha256 provider, which stays open until the test hook closes
 * it.
 */
#include "foundation/Sha256util.h"

#include <cstdlib>
#include <cstring>

#include "foundation/Bcryptdllfun.h"

namespace {

HASH_ALGORITHM g_Sha256 = {nullptr, 0};  // opened on first use, kept for the process

// NTSTATUS success and informational values are non-negative; warnings and errors are negative.
bool Succeeded(NTSTATUS status) { return status >= 0; }

}  // namespace

bool OpenHashAlgorithm(HASH_ALGORITHM* alg, LPCWSTR name) {
  // Already open: nothing is reopened, and the given name is not compared with the open one.
  if (alg->Handle) return true;
  BCRYPT_ALG_HANDLE handle = nullptr;
  if (!Succeeded(DynBCryptOpenAlgorithmProvider(&handle, name, nullptr, 0)) || !handle) return false;
  ULONG objectLength = 0, got = 0;
  // The object length must come back as exactly one ULONG, or the provider is closed again and alg
  // stays closed.
  if (!Succeeded(DynBCryptGetProperty(handle, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&objectLength),
                                      sizeof(objectLength), &got, 0)) ||
      got != sizeof(objectLength)) {
    DynBCryptCloseAlgorithmProvider(handle, 0);
    return false;
  }
  alg->Handle = handle;
  alg->ObjectLength = objectLength;
  return true;
}

void CloseHashAlgorithm(HASH_ALGORITHM* alg) {
  if (alg->Handle) DynBCryptCloseAlgorithmProvider(alg->Handle, 0);
  alg->Handle = nullptr;
  alg->ObjectLength = 0;
}

bool CreateHashObject(HASH_OBJECT* object, const HASH_ALGORITHM* alg) {
  // Zeroed first so that DestroyHashObject can undo whatever a later step made.
  object->Buffer = nullptr;
  object->Handle = nullptr;
  object->DigestLength = 0;
  if (alg->Handle == nullptr) return false;
  // Some providers manage the object memory themselves and report 0.
  if (alg->ObjectLength) {
    object->Buffer = static_cast<PUCHAR>(HeapAlloc(GetProcessHeap(), 0, alg->ObjectLength));
    if (object->Buffer == nullptr) return false;
  }
  ULONG digestLength = 0, got = 0;
  if (!Succeeded(DynBCryptCreateHash(alg->Handle, &object->Handle, object->Buffer, alg->ObjectLength, nullptr, 0, 0)) ||
      object->Handle == nullptr ||
      !Succeeded(DynBCryptGetProperty(object->Handle, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&digestLength),
                                      sizeof(digestLength), &got, 0)) ||
      got != sizeof(digestLength) || digestLength == 0) {
    DestroyHashObject(object);
    return false;
  }
  object->DigestLength = digestLength;
  return true;
}

bool HashObjectData(HASH_OBJECT* object, const void* data, ULONG length) {
  static UCHAR empty = 0;  // the provider wants a buffer even for no bytes
  // A null data pointer passes a one-byte dummy buffer with the given length; ComputeSha256 sends
  // null only with length 0.
  PUCHAR input = data ? static_cast<PUCHAR>(const_cast<void*>(data)) : &empty;
  return Succeeded(DynBCryptHashData(object->Handle, input, length, 0));
}

bool FinishHashObject(HASH_OBJECT* object, PUCHAR digest) {
  return Succeeded(DynBCryptFinishHash(object->Handle, digest, object->DigestLength, 0));
}

void DestroyHashObject(HASH_OBJECT* object) {
  if (object->Handle) DynBCryptDestroyHash(object->Handle);
  if (object->Buffer) HeapFree(GetProcessHeap(), 0, object->Buffer);
  object->Handle = nullptr;
  object->Buffer = nullptr;
  object->DigestLength = 0;
}

bool OpenSha256Provider() { return OpenHashAlgorithm(&g_Sha256, BCRYPT_SHA256_ALGORITHM); }

unsigned char* ComputeSha256(const void* data, size_t length, ULONG* outDigestLength) {
  if (outDigestLength) *outDigestLength = 0;
  if (data == nullptr && length != 0) return nullptr;
  if (!OpenSha256Provider()) return nullptr;
  HASH_OBJECT object;
  if (!CreateHashObject(&object, &g_Sha256)) return nullptr;
  // One call for inputs that fit the provider's 32-bit length, pieces beyond.
  const unsigned char* p = static_cast<const unsigned char*>(data);
  size_t left = length;
  bool ok = true;
  // A do-while so that an empty input still makes one hash call; e.g. 3 GiB goes in as three 1 GiB
  // (0x40000000) pieces.
  do {
    const ULONG piece = left > 0x40000000u ? 0x40000000u : static_cast<ULONG>(left);
    ok = HashObjectData(&object, p, piece);
    // A null pointer stays null, which happens only for length 0.
    if (p) p += piece;
    left -= piece;
  } while (ok && left);
  unsigned char* digest = nullptr;
  if (ok) digest = static_cast<unsigned char*>(std::malloc(object.DigestLength));
  if (digest && FinishHashObject(&object, digest)) {
    if (outDigestLength) *outDigestLength = object.DigestLength;
    DestroyHashObject(&object);
    return digest;
  }
  // Reached when a data call, the allocation or the finish fails; freeing a null digest does
  // nothing.
  std::free(digest);
  DestroyHashObject(&object);
  return nullptr;
}

void CloseSha256ProviderForTest() { CloseHashAlgorithm(&g_Sha256); }
