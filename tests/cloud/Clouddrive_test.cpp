/*
 * Tests the cloud-drive building blocks without any server. It covers token files in the protected
 * form that begins with "BBTK" and in an older AES block form keyed from a user's SID text; the
 * drives' token and account setters; the packing of item info into one allocation; type checks by
 * name; service time parsing; random URL-safe text; and local port probing. The TokenFiles fixture
 * derives the older form's key from a long SID in SetUp, and clears any SID override in TearDown
 * so a test that sets one cannot affect the next.
 */
#include "cloud/Clclouddrive.h"
#include "cloud/Clgoogledrive.h"
#include "cloud/Clouddriveutil.h"
#include "foundation/Aesutil.h"
#include "foundation/Fileutil.h"
#include "tests/support/Tempfolder.h"

#include <winsock2.h>
#include <windows.h>

#include "foundation/Socketutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A real Windows user's SID text is longer than the one Wine gives.
const char kLongSid[] = "S-1-5-21-1004336348-1177238915-682003330-1001";

// Copies into malloc memory. The tests hand these copies to drive setters and do not free them
// afterwards.
char* HeapText(const char* text) {
  char* copy = static_cast<char*>(std::malloc(std::strlen(text) + 1));
  std::strcpy(copy, text);
  return copy;
}

// Gives exactly length characters that begin like a token JSON. The prefix {"access_token": " is
// 18 characters. For 33, letters are added while size plus 2 is below 33, reaching 31, and the
// closing quote and brace make 33. For 16, no letters are added, the 20 characters are cut to 16,
// and the result is a cut prefix rather than valid JSON.
std::string TextOfLength(size_t length) {
  std::string text = "{\"access_token\": \"";
  while (text.size() + 2 < length) text += char('a' + text.size() % 26);
  text += "\"}";
  return text.substr(0, length);
}

// A failed read is not reported; the caller sees an empty vector.
std::vector<BYTE> ReadBytes(const std::wstring& path) {
  std::vector<BYTE> bytes;
  ReadFileToVector(path.c_str(), bytes);
  return bytes;
}

void WriteBytes(const std::wstring& path, const std::vector<BYTE>& bytes) {
  ASSERT_EQ(0u, WriteBufferToFile(path.c_str(), bytes.data(), bytes.size()));
}

class TokenFiles : public ::testing::Test {
 protected:
  // The SID is long enough to yield a key; the key test below shows that shorter ones do not.
  void SetUp() override { ASSERT_TRUE(GetTokenFileKeyFromSid(kLongSid, key_)); }
  // Clearing the override returns SID lookups to the real user for the tests that follow.
  void TearDown() override { SetTokenFileSidTextForTest(nullptr); }

  // EncryptTokenBlocks returns malloc memory and writes its size through the pointer; the bytes
  // are copied out and the buffer freed.
  std::vector<BYTE> OlderForm(const std::string& text) {
    size_t size = 0;
    unsigned char* data = EncryptTokenBlocks(key_, text.c_str(), &size);
    std::vector<BYTE> bytes(data, data + size);
    std::free(data);
    return bytes;
  }

  TempFolder folder_;
  // 32 bytes, the size of an AES-256 key, which AesSetKey256 takes below.
  unsigned char key_[32];
};

// A protected file must start with the magic bytes, be longer than 12 bytes, and not contain the
// secret in plain text. DecryptTokenFile reports through its last argument that the file is not in
// the older form.
TEST_F(TokenFiles, ProtectedFormRoundTripsWithoutTheTextInTheFile) {
  const char text[] = "{\"access_token\": \"sl.secret-value\", \"token_type\": \"bearer\"}";
  std::wstring path = folder_.Sub(L"Cld1");
  ASSERT_EQ(0u, EncryptTokenFile(path.c_str(), text));
  std::vector<BYTE> bytes = ReadBytes(path);
  ASSERT_GT(bytes.size(), 12u);
  EXPECT_EQ(0, std::memcmp(bytes.data(), "BBTK", 4));
  std::string raw(bytes.begin(), bytes.end());
  EXPECT_EQ(std::string::npos, raw.find("secret-value"));

  char* back = nullptr;
  bool older = true;
  ASSERT_EQ(0u, DecryptTokenFile(path.c_str(), &back, &older));
  EXPECT_FALSE(older);
  EXPECT_STREQ(text, back);
  std::free(back);
}

// The older form pads the text with zero bytes to whole 16-byte blocks: 1 and 16 give 16, 17 and
// 32 give 32, 33 gives 48. For 17, rest is 17 minus (32 minus 16), which is 1, so the last block
// holds one text byte and fifteen zeros. The zeros also end the text when DecryptTokenBlocks reads
// it back.
TEST_F(TokenFiles, OlderFormPaddingTable) {
  struct Case {
    size_t textLength;
    size_t fileSize;
  } cases[] = {{16, 16}, {17, 32}, {1, 16}, {32, 32}, {33, 48}};
  for (const Case& c : cases) {
    std::string text = TextOfLength(c.textLength);
    std::vector<BYTE> file = OlderForm(text);
    ASSERT_EQ(c.fileSize, file.size()) << c.textLength;
    // The last block holds the rest of the text and zero bytes after it.
    AES_CONTEXT context;
    AesSetKey256(&context, key_);
    unsigned char last[16];
    // 14 is the round count of AES-256, matching the 32-byte key.
    AesDecryptBlock(&context, 14, file.data() + file.size() - 16, last);
    size_t rest = c.textLength - (c.fileSize - 16);
    EXPECT_EQ(0, std::memcmp(last, text.data() + c.fileSize - 16, rest)) << c.textLength;
    for (size_t i = rest; i < 16; ++i) EXPECT_EQ(0, last[i]) << c.textLength;
    char* back = DecryptTokenBlocks(key_, file.data(), file.size());
    EXPECT_EQ(text, back) << c.textLength;
    std::free(back);
  }
}

// 40 bytes are two whole blocks and 8 stray ones; the stray bytes are ignored, and both blocks
// still decrypt to the 32 characters.
TEST_F(TokenFiles, OlderFormIgnoresAPartialTrailingBlock) {
  std::string text = TextOfLength(32);
  std::vector<BYTE> file = OlderForm(text);
  file.resize(40, 0xAB);  // 40 bytes: two whole blocks and 8 stray bytes
  char* back = DecryptTokenBlocks(key_, file.data(), file.size());
  EXPECT_EQ(text, back);
  std::free(back);
}

// The older form can only be read with a key from the SID text, so the override is set first.
// Loading rewrites the file in the protected form, which the second load reads with the override
// cleared.
TEST_F(TokenFiles, OlderFormFileLoadsAndIsSavedAgainProtected) {
  SetTokenFileSidTextForTest(kLongSid);
  std::wstring path = folder_.Sub(L"Cldold");
  const char text[] = "{\"access_token\": \"old-form-token\"}";
  WriteBytes(path, OlderForm(text));

  clDropboxDrive drive;
  ASSERT_EQ(0u, drive.LoadTokenFile(path.c_str()));
  EXPECT_STREQ("old-form-token", drive.GetAccessToken());
  std::vector<BYTE> after = ReadBytes(path);
  ASSERT_GT(after.size(), 4u);
  EXPECT_EQ(0, std::memcmp(after.data(), "BBTK", 4));

  SetTokenFileSidTextForTest(nullptr);  // the new form needs no SID rule
  clDropboxDrive again;
  ASSERT_EQ(0u, again.LoadTokenFile(path.c_str()));
  EXPECT_STREQ("old-form-token", again.GetAccessToken());
}

// A Google Drive drive keeps both an access and a refresh token, and both come back after a save
// and a load.
TEST_F(TokenFiles, DriveSavesAndLoadsUnderThisUser) {
  clGoogleDrive drive;
  ASSERT_TRUE(drive.SetTokenText(HeapText("{\"access_token\": \"ya29.a\", \"refresh_token\": \"1//r\"}")));
  std::wstring path = folder_.Sub(L"sub\\Cldg");
  ASSERT_EQ(0u, drive.SaveTokenFile(path.c_str()));
  clGoogleDrive loaded;
  ASSERT_EQ(0u, loaded.LoadTokenFile(path.c_str()));
  EXPECT_STREQ("ya29.a", loaded.GetAccessToken());
  EXPECT_STREQ("1//r", loaded.GetRefreshToken());
}

// Each failure has its own code: 1 for a null path, 2 for a missing file, 122 for an empty file,
// 13 for a file that starts with the magic but holds no valid body, and 1 for an older-form file
// when no key can be made. No failed load leaves an access token behind, and a drive with no token
// refuses to save.
TEST_F(TokenFiles, LoadFailureTable) {
  std::wstring missing = folder_.Sub(L"none");
  std::wstring empty = folder_.Sub(L"empty");
  WriteBytes(empty, {});
  std::wstring damaged = folder_.Sub(L"damaged");
  std::vector<BYTE> bad = {'B', 'B', 'T', 'K', 1, 0, 0, 0, 4, 0, 0, 0, 1, 2, 3, 4};
  WriteBytes(damaged, bad);
  std::wstring noKey = folder_.Sub(L"nokey");
  WriteBytes(noKey, OlderForm("{\"access_token\": \"x\"}"));
  // This SID text is far shorter than the more than 40 characters the key needs, so the older-form
  // file cannot be decrypted.
  SetTokenFileSidTextForTest("S-1-5-21-0-0-0-1000");  // short: no key for the older form
  struct Case {
    const wchar_t* path;
    DWORD expected;
  } cases[] = {{nullptr, 1}, {missing.c_str(), 2}, {empty.c_str(), 122}, {damaged.c_str(), 13}, {noKey.c_str(), 1}};
  for (const Case& c : cases) {
    clDropboxDrive drive;
    EXPECT_EQ(c.expected, drive.LoadTokenFile(c.path)) << (c.path ? std::string(c.path, c.path + 3) : "null");
    EXPECT_EQ(nullptr, drive.GetAccessToken());
  }
  clDropboxDrive noToken;
  EXPECT_EQ(1u, noToken.SaveTokenFile(folder_.Sub(L"x").c_str()));
}

// The key is 32 bytes of the SID text starting at offset 8, so the text must be longer than 40.
// The long SID has 45 characters, enough for offset 8 plus 32; 40 characters are refused.
TEST(TokenFileKey, NeedsASidLongerThanFortyCharacters) {
  unsigned char key[32];
  EXPECT_FALSE(GetTokenFileKeyFromSid("S-1-5-21-0-0-0-1000", key));
  EXPECT_FALSE(GetTokenFileKeyFromSid(std::string(40, '1').c_str(), key));
  EXPECT_FALSE(GetTokenFileKeyFromSid(nullptr, key));
  ASSERT_TRUE(GetTokenFileKeyFromSid(kLongSid, key));
  EXPECT_EQ(0, std::memcmp(key, kLongSid + 8, 32));
}

// Dropbox text needs an access_token, while Google Drive text also needs a refresh token. A
// refused text leaves the token text and tokens null. The base drive refuses any token text and
// answers 1 to account and authorisation calls.
TEST(CloudDrive, TokenTextRules) {
  clDropboxDrive dropbox;
  EXPECT_FALSE(dropbox.SetTokenText(HeapText("{\"token_type\": \"bearer\"}")));
  EXPECT_EQ(nullptr, dropbox.GetTokenText());
  ASSERT_TRUE(dropbox.SetTokenText(HeapText("{\"access_token\": \"abc\"}")));
  EXPECT_STREQ("abc", dropbox.GetAccessToken());
  dropbox.SetAccessToken(HeapText("newer"));
  EXPECT_STREQ("newer", dropbox.GetAccessToken());

  clGoogleDrive google;
  EXPECT_FALSE(google.SetTokenText(HeapText("{\"access_token\": \"only\"}")));
  EXPECT_EQ(nullptr, google.GetAccessToken());
  EXPECT_EQ(nullptr, google.GetRefreshToken());
  EXPECT_EQ(nullptr, google.GetTokenText());

  clCloudDrive base;
  EXPECT_FALSE(base.SetTokenText(HeapText("{\"access_token\": \"abc\"}")));
  EXPECT_EQ(1u, base.GetAccountInfo());
  EXPECT_EQ(1u, base.Authorize("<html></html>"));
}

// The drive keeps its own copies: changing the caller's string afterwards does not change the
// stored e-mail, and a second call replaces all three values.
TEST(CloudDrive, AccountBlockHoldsItsOwnCopies) {
  clDropboxDrive drive;
  EXPECT_EQ(nullptr, drive.GetAccountEmail());
  std::string email = "ann@example.com";
  ASSERT_TRUE(drive.SetAccountInfo(email.c_str(), "dbid:AAB", L"Ann \u00e9"));
  email[0] = 'X';
  EXPECT_STREQ("ann@example.com", drive.GetAccountEmail());
  EXPECT_STREQ("dbid:AAB", drive.GetAccountId());
  EXPECT_STREQ(L"Ann \u00e9", drive.GetAccountDisplayName());
  ASSERT_TRUE(drive.SetAccountInfo("b@example.com", "id2", L"B"));
  EXPECT_STREQ("b@example.com", drive.GetAccountEmail());
}

// CreateCloudItemInfo places the texts after the struct in a single allocation, freed with one
// std::free. TotalSize here is the struct plus 5 bytes for "id:1" with its terminator plus 6 wide
// characters for "a.txt" with its terminator. A size of 5e9, above 2^32, survives intact, and
// FreeCloudItemParts sets the freed name to null.
TEST(CloudDrive, ItemInfoIsOneAllocationWithItsTexts) {
  CLOUD_ITEM_PARTS parts = {};
  parts.IsFolder = 0;
  parts.Name = static_cast<wchar_t*>(std::malloc(8 * sizeof(wchar_t)));
  std::wcscpy(parts.Name, L"a.txt");
  parts.Size = 5000000000ull;
  parts.Id = HeapText("id:1");
  parts.Modified.Year = 2021;
  CLOUD_ITEM_INFO* item = CreateCloudItemInfo(&parts);
  FreeCloudItemParts(&parts);
  EXPECT_EQ(nullptr, parts.Name);
  ASSERT_NE(nullptr, item);
  EXPECT_STREQ(L"a.txt", item->Name);
  EXPECT_STREQ("id:1", item->Id);
  EXPECT_EQ(nullptr, item->ContentHash);
  EXPECT_EQ(5000000000ull, item->Size);
  EXPECT_EQ(2021, item->Modified.Year);
  EXPECT_EQ(sizeof(CLOUD_ITEM_INFO) + 5 + 6 * sizeof(wchar_t), item->TotalSize);
  const unsigned char* begin = reinterpret_cast<unsigned char*>(item);
  EXPECT_GE(reinterpret_cast<unsigned char*>(item->Name), begin + sizeof(CLOUD_ITEM_INFO));
  EXPECT_LT(reinterpret_cast<unsigned char*>(item->Name), begin + item->TotalSize);
  std::free(item);
}

// The names a drive answers to include its own class and the base names listed true for both.
// Matching is case-sensitive, since the lower-case form fails, and an unrelated name fails.
TEST(CloudDrive, IsKindOfTable) {
  clDropboxDrive dropbox;
  clGoogleDrive google;
  struct Case {
    const char* name;
    bool dropbox;
    bool google;
  } cases[] = {
      {"clDropboxDrive", true, false}, {"clGoogleDrive", false, true}, {"clCloudDrive", true, true},
      {"clCloudThread", true, true},   {"clNetThread", true, true},    {"clcloudthread", false, false},
      {"clCloudJob", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.dropbox, dropbox.IsKindOf(c.name)) << c.name;
    EXPECT_EQ(c.google, google.IsKindOf(c.name)) << c.name;
  }
}

// Only UTC times ending in Z are taken, with either no fraction or exactly three digits of
// milliseconds. On failure the output is left untouched, which is why it is pre-filled with 7s and
// compared whole. A null text is refused.
TEST(CloudTime, ParseTable) {
  struct Case {
    const char* text;
    bool ok;
    CLOUD_TIME time;
  } cases[] = {
      {"2021-03-05T09:07:03Z", true, {2021, 3, 5, 9, 7, 3, 0}},
      {"2021-03-05T09:07:03.250Z", true, {2021, 3, 5, 9, 7, 3, 250}},
      {"1999-12-31T23:59:59.999Z", true, {1999, 12, 31, 23, 59, 59, 999}},
      {"2021-03-05T09:07:03+01:00", false, {}},
      {"2021-03-05 09:07:03Z", false, {}},
      {"2021-03-05T09:07:03", false, {}},
      {"2021-03-05T09:07:03.25Z", false, {}},
      {"2021/03/05T09:07:03Z", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    CLOUD_TIME time = {7, 7, 7, 7, 7, 7, 7};
    EXPECT_EQ(c.ok, ParseCloudTime(c.text, &time)) << c.text;
    CLOUD_TIME expected = c.ok ? c.time : CLOUD_TIME{7, 7, 7, 7, 7, 7, 7};
    EXPECT_EQ(0, std::memcmp(&expected, &time, sizeof(time))) << c.text;
  }
  CLOUD_TIME time = {};
  EXPECT_FALSE(ParseCloudTime(nullptr, &time));
}

// The text is unpadded base64url, so n bytes give ceil(4n/3) characters: 32 gives 43, 1 gives 2, 3
// gives 4, 96 gives 128. Two 32-byte texts are expected to differ.
TEST(RandomText, UrlSafeAlphabetAndLength) {
  struct Case {
    size_t bytes;
    size_t characters;
  } cases[] = {{32, 43}, {1, 2}, {3, 4}, {96, 128}};
  for (const Case& c : cases) {
    char* text = CreateRandomUrlSafeText(c.bytes);
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(c.characters, std::strlen(text)) << c.bytes;
    for (const char* p = text; *p; ++p)
      EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(*p)) || *p == '-' || *p == '_');
    std::free(text);
  }
  char* a = CreateRandomUrlSafeText(32);
  char* b = CreateRandomUrlSafeText(32);
  EXPECT_STRNE(a, b);
  std::free(a);
  std::free(b);
}

// Binding to port 0 picks a free port, which is read back. IsLocalPortInUse answers WSAEADDRINUSE
// while the listening socket holds the port and 0 once it is closed.
TEST(LocalPort, ProbeSeesASocketTheTestHolds) {
  ASSERT_TRUE(StartWinsock());
  SOCKET held = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  ASSERT_NE(INVALID_SOCKET, held);
  ASSERT_EQ(0, BindAndListen(held, htonl(INADDR_LOOPBACK), 0));
  sockaddr_in address = {};
  int length = sizeof(address);
  ASSERT_EQ(0, getsockname(held, reinterpret_cast<sockaddr*>(&address), &length));
  uint16_t port = ntohs(address.sin_port);
  EXPECT_EQ(WSAEADDRINUSE, IsLocalPortInUse(port));
  CloseSocketGracefully(&held);
  EXPECT_EQ(0, IsLocalPortInUse(port));
}

}  // namespace
