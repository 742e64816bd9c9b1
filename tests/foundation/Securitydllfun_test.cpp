// Security and hash library tables: SID helpers, random bytes, SHA-256 through
// CNG, and the missing-library and missing-entry paths.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/Advapi32dllfun.h"
#include "foundation/Bcryptdllfun.h"

namespace {

const char* const kMissingLibrary = "bb_no_such_library.dll";

class SecurityTablesTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetAll(); }
  void TearDown() override { ResetAll(); }
  static void ResetAll() {
    ResetAdvapi32ApiTableForTest();
    ResetBcryptApiTableForTest();
  }
};

// ---- advapi32 ----

TEST_F(SecurityTablesTest, CurrentUserSidComesFromTheProcessToken) {
  // Seeded with a nonzero value so the check proves the function writes 0 on success.
  DWORD error = 99;
  PSID sid = GetCurrentUserSid(&error);
  ASSERT_NE(sid, nullptr);
  EXPECT_EQ(error, 0u);
  EXPECT_TRUE(IsValidSid(sid));

  // The same SID as the token's user (read here independently).
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  BYTE buffer[256];
  DWORD size = 0;
  // The TOKEN_USER record and the SID it points to both fit in the 256-byte buffer; size receives
  // the byte count the call used.
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, buffer, sizeof(buffer), &size));
  CloseHandle(token);
  EXPECT_TRUE(EqualSid(sid, reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid));
  // This SID is released with free, while the users-group SID below is released with LocalFree.
  free(sid);
}

TEST_F(SecurityTablesTest, CurrentUserSidText) {
  DWORD error = 99;
  // The text is released with LocalFree at the end of the test, not with free.
  char* text = GetCurrentUserSidStringA(&error);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(error, 0u);
  EXPECT_EQ(strncmp(text, "S-1-", 4), 0) << text;

  // The text names the current user's SID.
  PSID parsed = nullptr;
  ASSERT_TRUE(ConvertStringSidToSidA(text, &parsed));
  // A null error pointer is accepted when the caller does not need the reason.
  PSID sid = GetCurrentUserSid(nullptr);
  ASSERT_NE(sid, nullptr);
  EXPECT_TRUE(EqualSid(parsed, sid));
  free(sid);
  LocalFree(parsed);
  EXPECT_EQ(LocalFree(text), nullptr);  // released the way callers release it
}

TEST_F(SecurityTablesTest, UsersGroupSid) {
  DWORD error = 99;
  PSID sid = GetUsersGroupSid(&error);
  ASSERT_NE(sid, nullptr);
  EXPECT_EQ(error, 0u);
  EXPECT_TRUE(IsWellKnownSid(sid, WinBuiltinUsersSid));
  LocalFree(sid);
}

TEST_F(SecurityTablesTest, AccountSidOfANameAndItsFailures) {
  DWORD error = 0;
  // A null name yields null and sets the error to 1.
  EXPECT_EQ(GetAccountSidW(nullptr, &error), nullptr);
  EXPECT_EQ(error, 1u);
  // Both pointers null must still return null without writing anywhere.
  EXPECT_EQ(GetAccountSidW(nullptr, nullptr), nullptr);

  error = 0;
  // An unknown account name yields null with a nonzero error.
  EXPECT_EQ(GetAccountSidW(L"bb no such account 7d1f", &error), nullptr);
  EXPECT_NE(error, 0u);

  // A well-known account resolves to its SID.
  error = 99;
  wchar_t name[256];
  DWORD nameLength = 256;
  wchar_t domain[256];
  DWORD domainLength = 256;
  SID_NAME_USE use;
  BYTE users[SECURITY_MAX_SID_SIZE];
  DWORD usersSize = sizeof(users);
  ASSERT_TRUE(CreateWellKnownSid(WinBuiltinUsersSid, nullptr, users, &usersSize));
  // The account name is read from the SID rather than written out, so the test holds whatever the
  // group is called on this system.
  ASSERT_TRUE(LookupAccountSidW(nullptr, users, name, &nameLength, domain, &domainLength, &use));
  PSID sid = GetAccountSidW(name, &error);
  ASSERT_NE(sid, nullptr) << "error " << error;
  EXPECT_EQ(error, 0u);
  EXPECT_TRUE(EqualSid(sid, users));
  free(sid);
}

TEST_F(SecurityTablesTest, RandomBytes) {
  BYTE first[64] = {};
  BYTE second[64] = {};
  // Both calls fill their whole 64-byte buffer with random bytes.
  ASSERT_TRUE(DynSystemFunction036(first, sizeof(first)));
  ASSERT_TRUE(DynSystemFunction036(second, sizeof(second)));
  const BYTE zero[64] = {};
  // Across 64 random bytes, an all-zero result or two equal results would point to an unfilled
  // buffer.
  EXPECT_NE(memcmp(first, zero, sizeof(first)), 0);
  EXPECT_NE(memcmp(first, second, sizeof(first)), 0);
}

TEST_F(SecurityTablesTest, SecurityDescriptorControlBits) {
  SECURITY_DESCRIPTOR descriptor;
  ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
  // The mask and the bits are both SE_DACL_PROTECTED, so that one control bit is set.
  ASSERT_TRUE(DynSetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED));
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(GetSecurityDescriptorControl(&descriptor, &control, &revision));
  EXPECT_TRUE(control & SE_DACL_PROTECTED);
}

TEST_F(SecurityTablesTest, AdvapiWrappersAnswerZeroWithALastErrorWhenMissing) {
  struct {
    const char* library;
    bool emptyTable;
    DWORD error;
  } setups[] = {
      {kMissingLibrary, false, ERROR_MOD_NOT_FOUND},
      {nullptr, true, ERROR_PROC_NOT_FOUND},
  };
  // The first setup points at an absent library and expects ERROR_MOD_NOT_FOUND; the second loads
  // the library but installs an empty table and expects ERROR_PROC_NOT_FOUND.
  for (const auto& setup : setups) {
    ResetAdvapi32ApiTableForTest(setup.library);
    if (setup.emptyTable) InstallEmptyAdvapi32ApiTableForTest();
    // Tags each failure with the expected error so the setup that failed is visible.
    SCOPED_TRACE(setup.error);

    SECURITY_DESCRIPTOR descriptor;
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    // Clearing the last error first means the expected value can only come from the wrapper.
    SetLastError(0);
    EXPECT_FALSE(DynSetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED));
    EXPECT_EQ(GetLastError(), setup.error);

    BYTE buffer[16] = {};
    SetLastError(0);
    EXPECT_FALSE(DynSystemFunction036(buffer, sizeof(buffer)));
    EXPECT_EQ(GetLastError(), setup.error);

    PSID sid = nullptr;
    SetLastError(0);
    EXPECT_FALSE(DynConvertStringSidToSidA("S-1-5-32-545", &sid));
    EXPECT_EQ(GetLastError(), setup.error);

    // The helpers pass the reason on instead of a 0.
    DWORD error = 0;
    // The helpers report the wrapper's last error through their out parameter.
    EXPECT_EQ(GetUsersGroupSid(&error), nullptr);
    EXPECT_EQ(error, setup.error);
    error = 0;
    EXPECT_EQ(GetCurrentUserSidStringA(&error), nullptr);
    EXPECT_EQ(error, setup.error);
  }
}

TEST_F(SecurityTablesTest, FailedAdvapiLoadKeepsNoTableSoTheNextCallTriesAgain) {
  ResetAdvapi32ApiTableForTest(kMissingLibrary);
  EXPECT_FALSE(LoadAdvapi32ApiTable());
  // A failed load leaves the table pointer null rather than caching the failure.
  EXPECT_EQ(GetAdvapi32ApiTableForTest(), nullptr);
  ResetAdvapi32ApiTableForTest();
  // With the default library restored, this first helper call loads the table on demand, as the
  // non-null table afterwards shows.
  PSID sid = GetUsersGroupSid(nullptr);
  EXPECT_NE(sid, nullptr);
  LocalFree(sid);
  EXPECT_NE(GetAdvapi32ApiTableForTest(), nullptr);
}

int g_FakeSidTextCalls;
BOOL WINAPI FakeConvertSidToStringSidA(PSID, LPSTR* text) {
  ++g_FakeSidTextCalls;
  const char fake[] = "S-1-5-21-1-2-3-1001";
  *text = static_cast<char*>(LocalAlloc(LMEM_FIXED, sizeof(fake)));
  memcpy(*text, fake, sizeof(fake));
  return TRUE;
}

TEST_F(SecurityTablesTest, SidTextGoesThroughTheTableEntry) {
  ASSERT_TRUE(LoadAdvapi32ApiTable());
  // Swapping the entry after an explicit load; one recorded call proves the helper converts
  // through the table entry.
  GetAdvapi32ApiTableForTest()->pConvertSidToStringSidA = &FakeConvertSidToStringSidA;
  g_FakeSidTextCalls = 0;
  char* text = GetCurrentUserSidStringA(nullptr);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "S-1-5-21-1-2-3-1001");
  EXPECT_EQ(g_FakeSidTextCalls, 1);
  LocalFree(text);
}

// ---- bcrypt ----

std::string Sha256Hex(const void* data, ULONG length) {
  // Runs the bcrypt sequence open, object length, create, hash data, finish, destroy and close
  // through the wrappers. It returns "open failed" if the provider does not open, and an empty
  // string if a later step fails, so any failure fails the comparison.
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (DynBCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) return "open failed";
  DWORD objectSize = 0;
  ULONG got = 0;
  std::string hex;
  if (DynBCryptGetProperty(algorithm, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&objectSize), sizeof(objectSize),
                           &got, 0) == 0) {
    // The hash object buffer is sized from the provider's reported object length and outlives the
    // hash handle, which is destroyed inside this block.
    std::string object(objectSize, '\0');
    BCRYPT_HASH_HANDLE hash = nullptr;
    UCHAR digest[32];
    if (DynBCryptCreateHash(algorithm, &hash, reinterpret_cast<PUCHAR>(&object[0]), objectSize, nullptr, 0, 0) == 0) {
      if (DynBCryptHashData(hash, static_cast<PUCHAR>(const_cast<void*>(data)), length, 0) == 0 &&
          DynBCryptFinishHash(hash, digest, sizeof(digest), 0) == 0) {
        for (UCHAR b : digest) {
          char pair[3];
          // Each digest byte becomes two lowercase hex digits, e.g. 0xba gives "ba"; the third
          // char holds the terminator.
          snprintf(pair, sizeof(pair), "%02x", b);
          hex += pair;
        }
      }
      EXPECT_EQ(DynBCryptDestroyHash(hash), 0);
    }
  }
  EXPECT_EQ(DynBCryptCloseAlgorithmProvider(algorithm, 0), 0);
  return hex;
}

TEST_F(SecurityTablesTest, Sha256KnownAnswersThroughTheWrappers) {
  EXPECT_EQ(Sha256Hex("abc", 3), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Sha256Hex("", 0), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  const char* two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  EXPECT_EQ(Sha256Hex(two, static_cast<ULONG>(strlen(two))),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST_F(SecurityTablesTest, BcryptWrappersAnswerUnsuccessfulWithALastErrorWhenMissing) {
  using Call = NTSTATUS (*)();
  // Captureless lambdas convert to plain function pointers, so all seven wrapper calls fit one
  // array and share one loop.
  const Call calls[] = {
      [] {
        BCRYPT_ALG_HANDLE algorithm = nullptr;
        return DynBCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
      },
      [] { return DynBCryptCloseAlgorithmProvider(nullptr, 0); },
      [] {
        ULONG got = 0;
        UCHAR out[4];
        return DynBCryptGetProperty(nullptr, BCRYPT_OBJECT_LENGTH, out, sizeof(out), &got, 0);
      },
      [] {
        BCRYPT_HASH_HANDLE hash = nullptr;
        return DynBCryptCreateHash(nullptr, &hash, nullptr, 0, nullptr, 0, 0);
      },
      [] { return DynBCryptHashData(nullptr, nullptr, 0, 0); },
      [] {
        UCHAR digest[32];
        return DynBCryptFinishHash(nullptr, digest, sizeof(digest), 0);
      },
      [] { return DynBCryptDestroyHash(nullptr); },
  };
  struct {
    const char* library;
    bool emptyTable;
    DWORD error;
  } setups[] = {
      {kMissingLibrary, false, ERROR_MOD_NOT_FOUND},
      {nullptr, true, ERROR_PROC_NOT_FOUND},
  };
  for (const auto& setup : setups) {
    ResetBcryptApiTableForTest(setup.library);
    if (setup.emptyTable) InstallEmptyBcryptApiTableForTest();
    for (size_t i = 0; i < sizeof(calls) / sizeof(calls[0]); ++i) {
      SetLastError(0);
      // With the table unusable, every wrapper returns 0xC0000001 and sets the last error, even
      // for null handles.
      EXPECT_EQ(calls[i](), static_cast<NTSTATUS>(0xC0000001)) << "call " << i;
      EXPECT_EQ(GetLastError(), setup.error) << "call " << i;
    }
    // Only the missing-library case leaves the table null; the empty-table setup installs a
    // non-null table.
    if (!setup.emptyTable) {
      EXPECT_EQ(GetBcryptApiTableForTest(), nullptr);
    }
  }
}

}  // namespace
