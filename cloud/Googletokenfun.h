// Google sign-in: the browser goes to the sign-in page with a proof key
// (S256) and a state value, comes back to a loopback listener with a code,
// and the code is exchanged for the access and refresh tokens. The refresh
// token later renews the access token.
#pragma once

#include "cloud/Clcloudjoblistener.h"
#include "cloud/Clgoogledrive.h"

#include <cstdint>

constexpr uint16_t kGoogleFirstSignInPort = 49152;

// The first port from first upward (65534 at most) that a listener can take;
// 0 when none can.
uint16_t FindFreeLocalPort(uint16_t first);
// "http://localhost:<port>/" URL-encoded (free()); null when memory runs out.
char* BuildLocalRedirectUri(uint16_t port);
// URL-safe base64 of the SHA-256 of the verifier, no padding (free()).
char* ComputePkceChallenge(const char* verifier);

// Reads a redirect's query parameters. True when it carries exactly this
// state value; then *code is the decoded code (free(); null when absent) and
// *denied tells that the user refused (an "error" parameter).
bool ParseGoogleRedirect(const char* rawUrl, const char* state, char** code, bool* denied);

class clGoogleJobAuthListener : public clCloudJobAuthListener {
 public:
  ~clGoogleJobAuthListener() override;

  const char* Challenge = nullptr;  // borrowed
  const char* Scope = nullptr;      // borrowed
  char* Code = nullptr;             // the received code; the caller takes it
  bool Denied = false;              // the user refused on the sign-in page
  DWORD EndError = 0;               // why listening ended without a redirect

 protected:
  void OnError(DWORD error) override;
  void OnGet(HTTP_REQUEST_ID requestId, const char* rawUrl) override;
  DWORD AddUrl() override;
  virtual bool OpenBrowser();

 private:
  char* state_ = nullptr;
};

// The received code (free()), or null with a non-zero *result.
char* WaitForGoogleAuthCode(clGoogleDrive* drive, const char* scope, const char* verifier, uint16_t port,
                            const char* replyPage, DWORD* result);
// The token reply (free()), or null with *result.
char* RequestGoogleToken(clGoogleDrive* drive, const char* code, const char* verifier, uint16_t port, DWORD* result);
// 0 with the drive's access token renewed, or the failure.
DWORD RefreshGoogleAccessToken(clGoogleDrive* drive);
