#pragma once
// CNG primitives loaded by name on first use (SHA-256 digests).
#include <windows.h>
#include <bcrypt.h>

// What the wrappers answer when the library or the entry is missing.
constexpr NTSTATUS BCRYPT_MISSING_STATUS = static_cast<NTSTATUS>(0xC0000001L);  // STATUS_UNSUCCESSFUL

struct BCRYPT_API_TABLE {
  HMODULE hBcrypt;
  decltype(&::BCryptOpenAlgorithmProvider) pBCryptOpenAlgorithmProvider;
  decltype(&::BCryptCloseAlgorithmProvider) pBCryptCloseAlgorithmProvider;
  decltype(&::BCryptGetProperty) pBCryptGetProperty;
  decltype(&::BCryptCreateHash) pBCryptCreateHash;
  decltype(&::BCryptHashData) pBCryptHashData;
  decltype(&::BCryptFinishHash) pBCryptFinishHash;
  decltype(&::BCryptDestroyHash) pBCryptDestroyHash;
};

bool LoadBcryptApiTable();

// Each answers BCRYPT_MISSING_STATUS (last error set) when the library or the entry is missing.
NTSTATUS DynBCryptOpenAlgorithmProvider(BCRYPT_ALG_HANDLE* algorithm, LPCWSTR algorithmId, LPCWSTR implementation,
                                        ULONG flags);
NTSTATUS DynBCryptCloseAlgorithmProvider(BCRYPT_ALG_HANDLE algorithm, ULONG flags);
NTSTATUS DynBCryptGetProperty(BCRYPT_HANDLE object, LPCWSTR property, PUCHAR output, ULONG outputSize,
                              ULONG* resultSize, ULONG flags);
NTSTATUS DynBCryptCreateHash(BCRYPT_ALG_HANDLE algorithm, BCRYPT_HASH_HANDLE* hash, PUCHAR hashObject,
                             ULONG hashObjectSize, PUCHAR secret, ULONG secretSize, ULONG flags);
NTSTATUS DynBCryptHashData(BCRYPT_HASH_HANDLE hash, PUCHAR input, ULONG inputSize, ULONG flags);
NTSTATUS DynBCryptFinishHash(BCRYPT_HASH_HANDLE hash, PUCHAR output, ULONG outputSize, ULONG flags);
NTSTATUS DynBCryptDestroyHash(BCRYPT_HASH_HANDLE hash);

// Test hooks; production code never calls them.
BCRYPT_API_TABLE* GetBcryptApiTableForTest();
BCRYPT_API_TABLE* InstallEmptyBcryptApiTableForTest();
void ResetBcryptApiTableForTest(const char* libraryName = nullptr);
