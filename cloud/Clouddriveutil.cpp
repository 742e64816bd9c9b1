/*
 * Small helpers for the cloud drives: a loopback port probe, random text for the sign-in, a check
 * of time text and account ids, opening the browser, and token file storage. Token files are
 * written with a header followed by data protected for the current user. When reading, that form
 * is tried first, then an older form of whole cipher blocks keyed from the user's SID text, and
 * olderForm reports which form was read. Test hooks replace the SID text and the browser opener
 * through globals.
 */
#include "cloud/Clouddriveutil.h"

#include <winsock2.h>
#include <windows.h>
#include <shellapi.h>
#include <wincrypt.h>

#include "foundation/Advapi32dllfun.h"
#include "foundation/Aesutil.h"
#include "foundation/Base64util.h"
#include "foundation/Fileutil.h"
#include "foundation/Socketutil.h"
#include "foundation/Strutil.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Fourteen rounds is the AES round count for a 256-bit key, which matches AesSetKey256.
constexpr int kAesRounds = 14;
constexpr size_t kBlock = 16;
constexpr size_t kKeyOffset = 8;  // where the key starts in the SID text
constexpr size_t kMinSidLength = 41;

// The new form: this header, then the data protected for the user.
const unsigned char kTokenMagic[4] = {'B', 'B', 'T', 'K'};
constexpr uint32_t kTokenVersion = 1;
constexpr size_t kHeaderSize = 12;  // magic, version, blob length (little-endian)

const char* g_sidTextForTest = nullptr;
SIGNIN_BROWSER_OPENER g_browserForTest = nullptr;

// Writes the least significant byte first; for example 0x01020304 is stored as 04 03 02 01.
void PutLe32(unsigned char* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint32_t GetLe32(const unsigned char* at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// Only the length, the separators and the ending are checked, not the digits. The 20-character
// form is YYYY-MM-DDTHH:MM:SSZ, and the 24-character form adds .mmm before the Z.
bool HasCloudTimeShape(const char* text, size_t length) {
  if (length != 20 && length != 24) return false;
  const int positions[] = {4, 7, 10, 13, 16};
  const char expected[] = {'-', '-', 'T', ':', ':'};
  for (int i = 0; i < 5; ++i) {
    if (text[positions[i]] != expected[i]) return false;
  }
  if (length == 20) return text[19] == 'Z';
  return text[19] == '.' && text[23] == 'Z';
}

// The file is the 12-byte header followed by the protected blob. The blob and the file image are
// wiped once they have been copied or written.
DWORD ProtectToFile(const wchar_t* path, const char* text) {
  DATA_BLOB in = {DWORD(std::strlen(text)), reinterpret_cast<BYTE*>(const_cast<char*>(text))};
  DATA_BLOB out = {};
  if (!CryptProtectData(&in, L"Backup Brelt token", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    return GetLastError();
  }
  std::string file(kHeaderSize + out.cbData, '\0');
  unsigned char* bytes = reinterpret_cast<unsigned char*>(&file[0]);
  std::memcpy(bytes, kTokenMagic, sizeof(kTokenMagic));
  PutLe32(bytes + 4, kTokenVersion);
  PutLe32(bytes + 8, out.cbData);
  std::memcpy(bytes + kHeaderSize, out.pbData, out.cbData);
  SecureZeroMemory(out.pbData, out.cbData);
  LocalFree(out.pbData);
  DWORD result = WriteBufferToFileEx(path, file.data(), file.size(), WRITE_FILE_NO_USERS_GRANT);
  SecureZeroMemory(&file[0], file.size());
  return result;
}

bool IsProtectedForm(const unsigned char* data, DWORD size) {
  // All four checks must hold: the size, the magic, the version, and a stored length equal to the
  // rest of the file. A file with even one extra byte is read as the older form.
  return size >= kHeaderSize && std::memcmp(data, kTokenMagic, sizeof(kTokenMagic)) == 0 &&
         GetLe32(data + 4) == kTokenVersion && GetLe32(data + 8) == size - kHeaderSize;
}

// 13 when the data does not unprotect for this user.
DWORD UnprotectText(const unsigned char* data, DWORD size, char** text) {
  // IsProtectedForm has already ensured size is at least kHeaderSize, so this subtraction cannot
  // wrap.
  DATA_BLOB in = {size - DWORD(kHeaderSize), const_cast<BYTE*>(data + kHeaderSize)};
  DATA_BLOB out = {};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    return ERROR_INVALID_DATA;
  }
  // One more byte holds the terminator. The unprotected bytes are wiped even when this allocation
  // fails.
  char* copy = static_cast<char*>(std::malloc(out.cbData + 1));
  if (copy) {
    std::memcpy(copy, out.pbData, out.cbData);
    copy[out.cbData] = 0;
  }
  SecureZeroMemory(out.pbData, out.cbData);
  LocalFree(out.pbData);
  if (!copy) return ERROR_INSUFFICIENT_BUFFER;
  *text = copy;
  return 0;
}

}  // namespace

// Answers 0 when the loopback port could be bound and listened on, so the port is free; otherwise
// it gives the socket error. The probe socket is closed in both cases.
int IsLocalPortInUse(uint16_t port) {
  SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (probe == INVALID_SOCKET) return WSAGetLastError();
  int result = BindAndListen(probe, htonl(INADDR_LOOPBACK), port);
  CloseSocketGracefully(&probe);
  return result;
}

// Only the system's random source will do: these texts guard the sign-in.
char* CreateRandomUrlSafeText(size_t byteCount) {
  // A count of zero still allocates one byte, so malloc has a non-null result to check. When the
  // random source fails, the result is null.
  unsigned char* bytes = static_cast<unsigned char*>(std::malloc(byteCount ? byteCount : 1));
  if (!bytes) return nullptr;
  char* text = nullptr;
  if (DynSystemFunction036(bytes, ULONG(byteCount))) {
    size_t length = 0;
    text = Base64Encode(bytes, byteCount, true, &length);
  }
  // The random bytes are wiped before they are freed, so only the encoded text keeps them.
  SecureZeroMemory(bytes, byteCount);
  std::free(bytes);
  return text;
}

bool ParseCloudTime(const char* text, CLOUD_TIME* time) {
  if (!text) return false;
  size_t length = std::strlen(text);
  if (!HasCloudTimeShape(text, length)) return false;
  *time = CLOUD_TIME{};
  // The offsets follow the fixed layout that HasCloudTimeShape checked; the values are not checked
  // against calendar ranges.
  time->Year = uint16_t(DecimalTextToUInt64A(text, 4));
  time->Month = uint8_t(DecimalTextToUInt64A(text + 5, 2));
  time->Day = uint8_t(DecimalTextToUInt64A(text + 8, 2));
  time->Hour = uint8_t(DecimalTextToUInt64A(text + 11, 2));
  time->Minute = uint8_t(DecimalTextToUInt64A(text + 14, 2));
  time->Second = uint8_t(DecimalTextToUInt64A(text + 17, 2));
  if (length == 24) time->Milliseconds = uint16_t(DecimalTextToUInt64A(text + 20, 3));
  return true;
}

bool IsSafeCloudAccountId(const char* accountId) {
  constexpr size_t kLongestAccountId = 128;
  // Up to 128 characters. Unlike a Google item id, ':' is allowed here as well.
  if (!accountId || !*accountId || std::strlen(accountId) > kLongestAccountId) return false;
  for (const char* c = accountId; *c; ++c) {
    bool allowed = (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') || *c == ':' ||
                   *c == '_' || *c == '-';
    if (!allowed) return false;
  }
  return true;
}

bool OpenSignInBrowser(const char* address) {
  if (g_browserForTest) return g_browserForTest(address);
  HINSTANCE opened = ShellExecuteA(nullptr, "open", address, nullptr, nullptr, SW_SHOWNORMAL);
  // ShellExecuteA reports success with a value greater than 32.
  return reinterpret_cast<INT_PTR>(opened) > 32;
}

void SetSignInBrowserForTest(SIGNIN_BROWSER_OPENER opener) { g_browserForTest = opener; }

bool GetTokenFileKeyFromSid(const char* sidText, unsigned char key[32]) {
  // A length of at least 41 keeps bytes 8 through 39 of the text, the 32 that are copied, inside
  // the string.
  if (!sidText || std::strlen(sidText) < kMinSidLength) return false;
  std::memcpy(key, sidText + kKeyOffset, 32);
  return true;
}

bool GetTokenFileKey(unsigned char key[32]) {
  if (g_sidTextForTest) return GetTokenFileKeyFromSid(g_sidTextForTest, key);
  char* sid = GetCurrentUserSidStringA(nullptr);
  bool made = GetTokenFileKeyFromSid(sid, key);
  // The SID text comes from the system and is released with LocalFree; a null result simply fails
  // the key.
  if (sid) LocalFree(sid);
  return made;
}

void SetTokenFileSidTextForTest(const char* sidText) { g_sidTextForTest = sidText; }

unsigned char* EncryptTokenBlocks(const unsigned char key[32], const char* text, size_t* size) {
  size_t length = std::strlen(text);
  // The length is rounded up to whole 16-byte blocks, and the last block is padded with zeros. For
  // example, 20 bytes give a total of 32, and the second block holds 4 text bytes and 12 zeros.
  // Empty text gives a size of 0.
  size_t total = (length + kBlock - 1) / kBlock * kBlock;
  unsigned char* out = static_cast<unsigned char*>(std::malloc(total ? total : 1));
  if (!out) return nullptr;
  AES_CONTEXT context;
  AesSetKey256(&context, key);
  for (size_t at = 0; at < total; at += kBlock) {
    unsigned char block[kBlock] = {};
    std::memcpy(block, text + at, length - at < kBlock ? length - at : kBlock);
    // Each block is enciphered on its own, with no chaining between blocks.
    AesEncryptBlock(&context, kAesRounds, block, out + at);
    SecureZeroMemory(block, sizeof(block));
  }
  SecureZeroMemory(&context, sizeof(context));
  *size = total;
  return out;
}

char* DecryptTokenBlocks(const unsigned char key[32], const unsigned char* data, size_t size) {
  // A trailing partial block is dropped; for example, 37 bytes decipher as 32.
  size_t whole = size / kBlock * kBlock;
  char* out = static_cast<char*>(std::malloc(whole + 1));
  if (!out) return nullptr;
  AES_CONTEXT context;
  AesSetKey256(&context, key);
  for (size_t at = 0; at < whole; at += kBlock) {
    AesDecryptBlock(&context, kAesRounds, data + at, reinterpret_cast<unsigned char*>(out) + at);
  }
  SecureZeroMemory(&context, sizeof(context));
  out[whole] = 0;  // the text ends at its first zero byte or after the last block
  return out;
}

DWORD EncryptTokenFile(const wchar_t* path, const char* text) {
  // A null path answers ERROR_PATH_NOT_FOUND, and null or empty text answers 1; either way nothing
  // is written.
  if (!path) return ERROR_PATH_NOT_FOUND;
  if (!text || !*text) return 1;
  return ProtectToFile(path, text);
}

DWORD DecryptTokenFile(const wchar_t* path, char** text, bool* olderForm) {
  // olderForm becomes true only when the older form has actually been deciphered.
  if (olderForm) *olderForm = false;
  if (!path) return 1;
  // A missing file is reported before any read is tried; a failed read answers 122.
  if (!IsExistingFile(path)) return ERROR_FILE_NOT_FOUND;
  DWORD size = 0;
  BYTE* data = ReadFileToBufferW(path, &size);
  if (!data) return ERROR_INSUFFICIENT_BUFFER;
  DWORD result = 0;
  if (IsProtectedForm(data, size)) {
    result = UnprotectText(data, size, text);
  } else {
    unsigned char key[32];
    if (!GetTokenFileKey(key)) {
      result = 1;
    } else {
      *text = DecryptTokenBlocks(key, data, size);
      result = *text ? 0 : ERROR_INSUFFICIENT_BUFFER;
      if (olderForm) *olderForm = result == 0;
    }
    // The key is wiped whether or not it was made, and the file bytes are wiped on every path
    // before they are freed.
    SecureZeroMemory(key, sizeof(key));
  }
  SecureZeroMemory(data, size);
  std::free(data);
  return result;
}
