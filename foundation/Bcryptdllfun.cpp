/*
 * Loads the CNG hashing entries from the system library on first use and forwards each Dyn call
 * through the resolved table, answering BCRYPT_MISSING_STATUS when the library or an entry is
 * absent. The table is filled completely before it is stored in g_Table, so a half-filled table is
 * never seen; entries the library lacks stay null. The test hooks install an empty table or point
 * the next load at another library name.
 */
#include "foundation/Bcryptdllfun.h"

#include "foundation/Dllfunutil.h"

namespace {

const char* const kBcryptLibrary = "Bcrypt.DLL";

BCRYPT_API_TABLE* g_Table = nullptr;  // set once, never freed
// The library name for the next load; ResetBcryptApiTableForTest changes it.
const char* g_BcryptLibrary = kBcryptLibrary;

template <typename F>
F Entry(F BCRYPT_API_TABLE::*slot) {
  // g_Table goes in by reference so FindDllEntry reads it after the load call has set it on first
  // use.
  return FindDllEntry(&LoadBcryptApiTable, g_Table, slot);
}

}  // namespace

bool LoadBcryptApiTable() {
  // After the first success every call returns here at once, so each wrapper's load check is one
  // pointer test.
  if (g_Table) return true;
  BCRYPT_API_TABLE* table = AllocateDllTable<BCRYPT_API_TABLE>();
  if (!table) return false;
  table->hBcrypt = LoadSystemLibrary(g_BcryptLibrary);
  if (!table->hBcrypt) {
    delete table;  // no table: the next call tries again
    return false;
  }
  HMODULE module = table->hBcrypt;
  ResolveDllEntry(module, "BCryptOpenAlgorithmProvider", table->pBCryptOpenAlgorithmProvider);
  ResolveDllEntry(module, "BCryptCloseAlgorithmProvider", table->pBCryptCloseAlgorithmProvider);
  ResolveDllEntry(module, "BCryptGetProperty", table->pBCryptGetProperty);
  ResolveDllEntry(module, "BCryptCreateHash", table->pBCryptCreateHash);
  ResolveDllEntry(module, "BCryptHashData", table->pBCryptHashData);
  ResolveDllEntry(module, "BCryptFinishHash", table->pBCryptFinishHash);
  ResolveDllEntry(module, "BCryptDestroyHash", table->pBCryptDestroyHash);
  // Entries the library lacks leave their slots null; only a missing library makes the load fail.
  g_Table = table;
  return true;
}

NTSTATUS DynBCryptOpenAlgorithmProvider(BCRYPT_ALG_HANDLE* algorithm, LPCWSTR algorithmId, LPCWSTR implementation,
                                        ULONG flags) {
  auto entry = Entry(&BCRYPT_API_TABLE::pBCryptOpenAlgorithmProvider);
  // A null entry means FindDllEntry has already set the last error, and the system function is not
  // called.
  return entry ? entry(algorithm, algorithmId, implementation, flags) : BCRYPT_MISSING_STATUS;
}

NTSTATUS DynBCryptCloseAlgorithmProvider(BCRYPT_ALG_HANDLE algorithm, ULONG flags) {
  auto entry = Entry(&BCRYPT_API_TABLE::pBCryptCloseAlgorithmProvider);
  return entry ? entry(algorithm, flags) : BCRYPT_MISSING_STATUS;
}

NTSTATUS DynBCryptGetProperty(BCRYPT_HANDLE object, LPCWSTR property, PUCHAR output, ULONG outputSize,
                              ULONG* resultSize, ULONG flags) {
  auto entry = Entry(&BCRYPT_API_TABLE::pBCryptGetProperty);
  return entry ? entry(object, property, output, outputSize, resultSize, flags) : BCRYPT_MISSING_STATUS;
}

NTSTATUS DynBCryptCreateHash(BCRYPT_ALG_HANDLE algorithm, BCRYPT_HASH_HANDLE* hash, PUCHAR hashObject,
                             ULONG hashObjectSize, PUCHAR secret, ULONG secretSize, ULONG flags) {
  auto entry = Entry(&BCRYPT_API_TABLE::pBCryptCreateHash);
  return entry ? entry(algorithm, hash, hashObject, hashObjectSize, secret, secretSize, flags) : BCRYPT_MISSING_STATUS;
}

NTSTATUS DynBCryptHashData(BCRYPT_HASH_HANDLE hash, PUCHAR input, ULONG inputSize, ULONG flags) {
  auto entry = Entry(&BCRYPT_API_TABLE::pBCryptHashData);
  return entry ? entry(hash, input, inputSize, flags) : BCRYPT_MISSING_STATUS;
}

NTSTATUS DynBCryptFinishHash(BCRYPT_HASH_HANDLE hash, PUCHAR output, ULONG outputSize, ULONG flags) {
  auto entry = Entry(&BCRYPT_API_TABLE::pBCryptFinishHash);
  return entry ? entry(hash, output, outputSize, flags) : BCRYPT_MISSING_STATUS;
}

NTSTATUS DynBCryptDestroyHash(BCRYPT_HASH_HANDLE hash) {
  auto entry = Entry(&BCRYPT_API_TABLE::pBCryptDestroyHash);
  return entry ? entry(hash) : BCRYPT_MISSING_STATUS;
}

BCRYPT_API_TABLE* GetBcryptApiTableForTest() { return g_Table; }

BCRYPT_API_TABLE* InstallEmptyBcryptApiTableForTest() {
  ResetBcryptApiTableForTest();
  // A table whose module and slots are all null counts as loaded, so every wrapper then takes its
  // missing-entry path.
  g_Table = AllocateDllTable<BCRYPT_API_TABLE>();
  return g_Table;
}

void ResetBcryptApiTableForTest(const char* libraryName) {
  delete g_Table;
  g_Table = nullptr;
  // Null restores the system library name.
  g_BcryptLibrary = libraryName ? libraryName : kBcryptLibrary;
}
