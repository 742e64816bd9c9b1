/*
 * Signs a Dropbox drive in through an authorisation code with PKCE. Authorize picks a free
 * loopback port, makes a random state and verifier, and hands the state and the verifier's S256
 * challenge to a listener job that opens the browser and waits for the redirect. The listener
 * keeps the code only from a redirect whose state matches. The code is then posted with the
 * verifier to the token endpoint, and the reply goes to SetTokenText. Secrets are zeroed with
 * SecureZeroMemory before their memory is freed.
 */
#include "cloud/Dropboxtokenfun.h"

#include "cloud/Clouddriveexecutil.h"
#include "foundation/Base64util.h"
#include "foundation/Sha256util.h"
#include "foundation/Urlutil.h"

#include <cstdlib>
#include <cstring>

namespace {

const uint16_t kRedirectPorts[] = {5000, 7984, 9814, 8814, 7814, 9914, 11914, 21914, 31914, 41914, 51914};
constexpr size_t kRandomBytes = 32;  // 43 URL-safe characters
constexpr DWORD kNoFreePort = 642;
constexpr USHORT kOk = 200;
constexpr USHORT kBadRequest = 400;

void FreeSecret(char* text) {
  // The text is zeroed up to its terminator before it is freed; null is allowed.
  if (text) SecureZeroMemory(text, std::strlen(text));
  std::free(text);
}

std::string RedirectAddress(uint16_t port) { return "http://localhost:" + std::to_string(port); }

// The decoded value of one query parameter of a raw URL; false when absent.
bool FindQueryValue(const char* rawUrl, const char* name, std::string* value) {
  const char* query = std::strchr(rawUrl, '?');
  if (!query) return false;
  size_t nameLength = std::strlen(name);
  for (const char* at = query + 1; *at;) {
    const char* end = std::strchr(at, '&');
    size_t length = end ? size_t(end - at) : std::strlen(at);
    // A parameter matches only as the name followed directly by '='. In ?state=ab&code=xy, a
    // search for code skips state=ab (8 characters, then the '&') and decodes xy; a bare code
    // without '=' never matches.
    if (length > nameLength && std::strncmp(at, name, nameLength) == 0 && at[nameLength] == '=') {
      char* decoded = UrlDecode(at + nameLength + 1, length - nameLength - 1);
      if (!decoded) return false;
      *value = decoded;
      SecureZeroMemory(decoded, std::strlen(decoded));
      std::free(decoded);
      return true;
    }
    // Moves past the segment and its '&', or onto the terminator after the last segment.
    at += length + (end ? 1 : 0);
  }
  return false;
}

// base64url(SHA-256(verifier)), the PKCE S256 challenge; empty on failure.
std::string MakeCodeChallenge(const char* verifier) {
  ULONG digestLength = 0;
  unsigned char* digest = ComputeSha256(verifier, std::strlen(verifier), &digestLength);
  if (!digest) return std::string();
  size_t length = 0;
  char* encoded = Base64Encode(digest, digestLength, true, &length);
  std::free(digest);
  std::string challenge = encoded ? encoded : "";
  std::free(encoded);
  return challenge;
}

}  // namespace

// ---- clDropboxJobAuthListener ----

clDropboxJobAuthListener::~clDropboxJobAuthListener() { FreeSecret(code_); }

char* clDropboxJobAuthListener::TakeCode() {
  char* code = code_;
  // The pointer is cleared so that the destructor no longer wipes and frees the code, which the
  // caller now owns.
  code_ = nullptr;
  return code;
}

DWORD clDropboxJobAuthListener::AddUrl() {
  UrlPrefix = L"http://localhost:" + std::to_wstring(Port) + L"/";
  // The browser opens only once the base listener has registered the prefix, so the redirect is
  // sent to a prefix already in place. A registration failure returns its result without opening
  // the browser.
  if (DWORD result = clCloudJobAuthListener::AddUrl()) return result;
  OpenBrowser();  // without a browser the listener still waits for its time-out
  return 0;
}

bool clDropboxJobAuthListener::OpenBrowser() {
  return OpenSignInBrowser(MakeDropboxAuthorizeAddress(Port, State, CodeChallenge).c_str());
}

// A request without this sign-in's state is none of ours: refused, and the
// listener goes on waiting for the real redirect.
void clDropboxJobAuthListener::OnGet(HTTP_REQUEST_ID requestId, const char* rawUrl) {
  std::string state;
  // An empty State refuses every request, so a listener whose state was never set accepts no code.
  if (!FindQueryValue(rawUrl, "state", &state) || State.empty() || state != State) {
    SendResponse(requestId, kBadRequest, nullptr);
    return;
  }
  std::string code;
  if (FindQueryValue(rawUrl, "code", &code) && !code.empty()) {
    FreeSecret(code_);
    code_ = static_cast<char*>(std::malloc(code.size() + 1));
    if (code_) std::memcpy(code_, code.c_str(), code.size() + 1);
    SecureZeroMemory(&code[0], code.size());
  }
  // A matching redirect stops the listener whether or not it carried a code. Without a code it
  // gets 200 with no page, and Authorize then reports ERROR_CANCELLED.
  SendResponse(requestId, kOk, code_ ? ReplyPage : nullptr);
  SetStop();
}

// ---- sign-in steps ----

std::string MakeDropboxAuthorizeAddress(uint16_t port, const std::string& state, const std::string& challenge) {
  const CLOUD_ENDPOINT& web = GetCloudEndpoints().DropboxWeb;
  std::string address = web.Secure ? "https://" : "http://";
  for (const wchar_t* c = web.Host; *c; ++c) address += char(*c);
  if (web.Port != (web.Secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT)) {
    address += ":" + std::to_string(web.Port);
  }
  return address + "/oauth2/authorize?client_id=" + GetCloudEndpoints().DropboxAppKey +
         "&response_type=code&redirect_uri=" + RedirectAddress(port) + "&state=" + state +
         "&code_challenge=" + challenge + "&code_challenge_method=S256";
}

uint16_t FindFreeDropboxRedirectPort() {
  for (uint16_t port : kRedirectPorts) {
    // Ports are tried in table order, and the first one not in use is taken.
    if (port && IsLocalPortInUse(port) == 0) return port;
  }
  return 0;
}

char* WaitForDropboxAuthCode(clCloudDrive* drive, uint16_t port, const char* replyPage, const std::string& state,
                             const std::string& challenge, DWORD* result) {
  clDropboxJobAuthListener listener;
  listener.Port = port;
  listener.ReplyPage = replyPage;
  listener.State = state;
  listener.CodeChallenge = challenge;
  *result = ExecuteAuthListenerJob(drive, &listener);
  // The code is taken only on success; otherwise the listener's destructor wipes any code it
  // holds.
  return *result ? nullptr : listener.TakeCode();
}

char* RequestDropboxToken(clCloudDrive* drive, const char* code, uint16_t port, const std::string& verifier,
                          DWORD* result) {
  char* encodedCode = UrlEncode(code, 0);
  if (!encodedCode) {
    *result = ERROR_INSUFFICIENT_BUFFER;
    return nullptr;
  }
  std::string form = std::string("grant_type=authorization_code&code=") + encodedCode +
                     "&client_id=" + GetCloudEndpoints().DropboxAppKey +
                     "&client_secret=" + GetCloudEndpoints().DropboxAppSecret +
                     "&redirect_uri=" + RedirectAddress(port) + "&code_verifier=" + verifier;
  FreeSecret(encodedCode);
  clCloudJobHttpBuffer job;
  job.SetEndpoint(GetCloudEndpoints().DropboxApi);
  job.Verb = L"POST";
  job.ObjectPath = L"/oauth2/token";
  job.Headers = L"Content-type: application/x-www-form-urlencoded";
  job.SetBody(form.data(), DWORD(form.size()));
  char* reply = ExecuteHttpBufferJob(drive, &job, result);
  // The form, which holds the code, secret and verifier, is zeroed only after the job has run.
  SecureZeroMemory(&form[0], form.size());
  if (!reply && *result == 0) *result = ERROR_INVALID_DATA;  // an empty reply holds no token
  return reply;
}

// A sign-in that ends without a code (time-out, refusal, another verb) is
// reported as cancelled, so that no account query follows.
DWORD clDropboxDrive::Authorize(const char* replyPage) {
  if (!replyPage) return ERROR_INSUFFICIENT_BUFFER;
  uint16_t port = FindFreeDropboxRedirectPort();
  if (!port) return kNoFreePort;
  char* state = CreateRandomUrlSafeText(kRandomBytes);
  char* verifier = CreateRandomUrlSafeText(kRandomBytes);
  std::string challenge = verifier ? MakeCodeChallenge(verifier) : std::string();
  DWORD result = 0;
  if (!state || !verifier || challenge.empty()) result = ERROR_INSUFFICIENT_BUFFER;
  // The listener runs only when the state, the verifier and the challenge were all made.
  char* code = result ? nullptr : WaitForDropboxAuthCode(this, port, replyPage, state, challenge, &result);
  if (result == 0 && !code) result = ERROR_CANCELLED;
  char* reply = result ? nullptr : RequestDropboxToken(this, code, port, verifier, &result);
  FreeSecret(code);
  FreeSecret(verifier);
  std::free(state);
  if (!reply) return result;
  return SetTokenText(reply) ? 0 : ERROR_INVALID_DATA;
}
