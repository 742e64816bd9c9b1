// Dropbox sign-in: the browser goes to the authorisation page, Dropbox sends
// it back to a loopback listener on the drive's worker, and the code that
// arrives there is exchanged for the token.
#pragma once

#include "cloud/Clclouddrive.h"
#include "cloud/Clcloudjoblistener.h"

#include <string>

// The listener of one sign-in. It takes the code only from a redirect that
// carries the state this sign-in sent.
class clDropboxJobAuthListener : public clCloudJobAuthListener {
 public:
  ~clDropboxJobAuthListener() override;

  // Opens the authorisation page in the browser; true when it was opened.
  virtual bool OpenBrowser();
  // The received code (free()); the caller owns it afterwards.
  char* TakeCode();

  std::string State;          // sent with the authorisation request
  std::string CodeChallenge;  // S256 of the verifier the token request proves

 protected:
  DWORD AddUrl() override;
  void OnGet(HTTP_REQUEST_ID requestId, const char* rawUrl) override;

 private:
  char* code_ = nullptr;
};

// The address the browser opens for a port, state and challenge.
std::string MakeDropboxAuthorizeAddress(uint16_t port, const std::string& state, const std::string& challenge);
// The first free port of the redirect table, or 0.
uint16_t FindFreeDropboxRedirectPort();
// Runs one listener; the code (free()) or null with *result.
char* WaitForDropboxAuthCode(clCloudDrive* drive, uint16_t port, const char* replyPage, const std::string& state,
                             const std::string& challenge, DWORD* result);
// The token request for a code: the reply body (free()) or null with *result.
char* RequestDropboxToken(clCloudDrive* drive, const char* code, uint16_t port, const std::string& verifier,
                          DWORD* result);
