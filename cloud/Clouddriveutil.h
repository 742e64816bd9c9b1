// Small helpers the cloud services share: the sign-in port probe, random
// URL-safe texts, the service times and the token files.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>

// A modified time as the services state it (UTC); all zero when unknown.
struct CLOUD_TIME {
  uint16_t Year;
  uint8_t Month;
  uint8_t Day;
  uint8_t Hour;
  uint8_t Minute;
  uint8_t Second;
  uint16_t Milliseconds;
};

// 0 when a listener could be bound to 127.0.0.1 and the port (it is free),
// else the socket error.
int IsLocalPortInUse(uint16_t port);

// byteCount bytes from the system's random source as URL-safe base64 without
// padding (free()); null when the source or memory fails.
char* CreateRandomUrlSafeText(size_t byteCount);

// "YYYY-MM-DDThh:mm:ssZ" or "YYYY-MM-DDThh:mm:ss.mmmZ"; false (output
// untouched) for anything else.
bool ParseCloudTime(const char* text, CLOUD_TIME* time);

// An account id names the account's files: only [A-Za-z0-9:_-], 1 to 128
// characters, is taken.
bool IsSafeCloudAccountId(const char* accountId);

// Opens a sign-in address in the user's browser through the shell; true when
// the shell took it. Tests put their own opener in place (null: the shell's).
typedef bool (*SIGNIN_BROWSER_OPENER)(const char* address);
bool OpenSignInBrowser(const char* address);
void SetSignInBrowserForTest(SIGNIN_BROWSER_OPENER opener);

// The key of the older token-file form, from the user's SID text: false when
// the text is 40 characters or shorter.
bool GetTokenFileKeyFromSid(const char* sidText, unsigned char key[32]);
// The same for the user the process runs as.
bool GetTokenFileKey(unsigned char key[32]);

// Writes the token text protected for the current user (owner-only file).
// 1 for a null or empty text, else 0 or the Windows error.
DWORD EncryptTokenFile(const wchar_t* path, const char* text);
// Reads a token file of either form into a new text (free()); *olderForm
// (may be null) tells a file that should be written again in the new form.
// 1 for a null path or an unreadable file, 2 when it does not exist, 122 when
// it cannot be read into memory.
DWORD DecryptTokenFile(const wchar_t* path, char** text, bool* olderForm);

// The older form on its own: AES-256, each 16-byte block alone, the last one
// filled with zero bytes. Buffers are new (free()); null when memory runs out.
unsigned char* EncryptTokenBlocks(const unsigned char key[32], const char* text, size_t* size);
char* DecryptTokenBlocks(const unsigned char key[32], const unsigned char* data, size_t size);

// Test hook: the SID text used instead of the process token's (null: the
// token's again).
void SetTokenFileSidTextForTest(const char* sidText);
