/*
 * Signs in to Google with a loopback redirect and a proof key, then swaps the returned code for
 * tokens and later renews the access token. Authorize finds a free local port and creates the
 * verifier. WaitForGoogleAuthCode runs a clGoogleJobAuthListener, whose AddUrl creates the state
 * value, registers the prefix and opens the browser; OnGet accepts the first redirect that carries
 * that state. RequestGoogleToken then posts the code with the verifier, and SetTokenText stores
 * the reply. Codes, verifiers, forms and token replies are released through WipeText or
 * FreeSecretText rather than left as they are.
 */
#include "cloud/Googletokenfun.h"

#include "cloud/Clouddriveexecutil.h"
#include "cloud/Clouddriveutil.h"
#include "cloud/Cloudendpoints.h"
#include "cloud/Googlerequestutil.h"
#include "foundation/Base64util.h"
#include "foundation/Jsonutil.h"
#include "foundation/Sha256util.h"
#include "foundation/Strutil.h"
#include "foundation/Urlutil.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Highest port FindFreeLocalPort tries; its uint32_t counter cannot wrap while passing it.
constexpr uint16_t kLastPort = 65534;
// Authorize's result when FindFreeLocalPort finds no port.
constexpr DWORD kNoFreePort = 642;
// Random bytes behind both the state value and the PKCE verifier.
constexpr size_t kRandomBytes = 32;
const wchar_t kFormHeaders[] = L"Content-type: application/x-www-form-urlencoded";

std::string HostText(const CLOUD_ENDPOINT& endpoint) {
  std::string host;
  WideToAnsiChecked(endpoint.Host, host);
  return host;
}

// Splits at the first '=', so "code=a=b" gives key "code" and value "a=b"; a pair without '=' is
// all key with an empty value. The value stays URL-encoded.
std::string Parameter(const std::string& pair, std::string* value) {
  size_t equals = pair.find('=');
  if (equals == std::string::npos) {
    value->clear();
    return pair;
  }
  *value = pair.substr(equals + 1);
  return pair.substr(0, equals);
}

std::string DecodedText(const std::string& text) {
  char* decoded = UrlDecode(text.data(), text.size());
  // A null from UrlDecode becomes an empty string, which then never matches a real state.
  std::string out = decoded ? decoded : "";
  std::free(decoded);
  return out;
}

// A form POST through a buffer job: the 200 reply's body, or null with *result.
char* PostGoogleForm(clGoogleDrive* drive, const CLOUD_ENDPOINT& endpoint, const wchar_t* path, std::string& form,
                     DWORD* result) {
  clCloudJobHttpBuffer job;
  job.SetEndpoint(endpoint);
  job.Verb = L"POST";
  job.ObjectPath = path;
  job.Headers = kFormHeaders;
  job.SetBody(form.c_str());
  char* body = ExecuteHttpBufferJob(drive, &job, result);
  // The form carries the code and verifier or the client secret and refresh token, so it is wiped
  // as soon as the request is done.
  WipeText(form);
  // A null body with result 0 still reports a failure, so callers can rely on a non-zero result.
  if (!body && *result == 0) *result = ERROR_INVALID_DATA;
  return body;
}

}  // namespace

uint16_t FindFreeLocalPort(uint16_t first) {
  for (uint32_t port = first; port <= kLastPort; ++port) {
    // The first port that IsLocalPortInUse reports as 0 (free) wins.
    if (IsLocalPortInUse(uint16_t(port)) == 0) return uint16_t(port);
  }
  return 0;
}

char* BuildLocalRedirectUri(uint16_t port) {
  std::string address = "http://localhost:" + std::to_string(port) + "/";
  return UrlEncode(address.c_str(), address.size());
}

char* ComputePkceChallenge(const char* verifier) {
  if (!verifier) return nullptr;
  ULONG digestLength = 0;
  // The SHA-256 covers the verifier's characters without the NUL.
  unsigned char* digest = ComputeSha256(verifier, std::strlen(verifier), &digestLength);
  if (!digest) return nullptr;
  size_t length = 0;
  char* challenge = Base64Encode(digest, digestLength, true, &length);
  std::free(digest);
  return challenge;
}

// The first occurrence of each parameter counts; the state must match whole.
bool ParseGoogleRedirect(const char* rawUrl, const char* state, char** code, bool* denied) {
  *code = nullptr;
  *denied = false;
  // Without a '?' there are no parameters and the redirect is refused.
  const char* query = rawUrl ? std::strchr(rawUrl, '?') : nullptr;
  if (!query || !state) return false;
  std::string rest(query + 1);
  // A fragment is not part of the query.
  rest = rest.substr(0, rest.find('#'));
  std::string seenState, seenCode;
  bool hasState = false, hasCode = false, hasError = false;
  // The "<=" also visits an empty query or a trailing empty segment. For "state=x&code=y" the
  // segments are [0,7) and [8,14), and then at becomes 15, which ends the loop.
  for (size_t at = 0; at <= rest.size();) {
    size_t end = rest.find('&', at);
    if (end == std::string::npos) end = rest.size();
    std::string value;
    std::string key = Parameter(rest.substr(at, end - at), &value);
    if (key == "state" && !hasState) {
      hasState = true;
      seenState = value;
    } else if (key == "code" && !hasCode) {
      hasCode = true;
      seenCode = value;
    } else if (key == "error") {
      hasError = true;
    }
    at = end + 1;
  }
  // The state is compared only after decoding and must equal the expected text exactly; on a
  // mismatch *code stays null.
  if (!hasState || DecodedText(seenState) != state) return false;
  *denied = hasError;
  // "code=" with nothing after it leaves *code null.
  if (!seenCode.empty()) *code = UrlDecode(seenCode.data(), seenCode.size());
  WipeText(seenCode);
  return true;
}

// ---- clGoogleJobAuthListener ----

clGoogleJobAuthListener::~clGoogleJobAuthListener() {
  // Code is still owned here only when WaitForGoogleAuthCode did not take it.
  FreeSecretText(Code);
  std::free(state_);
}

void clGoogleJobAuthListener::OnError(DWORD error) {
  // Keeps the first error; later ones do not replace it.
  if (!EndError) EndError = error;
  clCloudJobAuthListener::OnError(error);
}

// Requests with another state value, or with neither a code nor a refusal,
// get no answer and the listener goes on waiting.
void clGoogleJobAuthListener::OnGet(HTTP_REQUEST_ID requestId, const char* rawUrl) {
  char* code = nullptr;
  bool denied = false;
  if (!ParseGoogleRedirect(rawUrl, state_, &code, &denied)) return;
  if (!code && !denied) return;
  FreeSecretText(Code);
  // On a refusal any code that came with it is discarded.
  Code = denied ? nullptr : code;
  if (denied) FreeSecretText(code);
  Denied = denied;
  if (ReplyPage) SendResponse(requestId, 200, ReplyPage);
  // Stops listening after the first accepted redirect.
  SetStop();
}

DWORD clGoogleJobAuthListener::AddUrl() {
  std::free(state_);
  // Every AddUrl creates a new state value, so a redirect meant for an earlier attempt no longer
  // matches.
  state_ = CreateRandomUrlSafeText(kRandomBytes);
  if (!state_) return ERROR_INSUFFICIENT_BUFFER;
  // The prefix uses the same Port as BuildLocalRedirectUri, so the redirect URI lands on this
  // listener.
  UrlPrefix = L"http://localhost:" + std::to_wstring(Port) + L"/";
  if (DWORD result = clCloudJobAuthListener::AddUrl()) return result;
  // The browser opens only after the base listener accepted the URL.
  OpenBrowser();
  return 0;
}

bool clGoogleJobAuthListener::OpenBrowser() {
  char* redirect = BuildLocalRedirectUri(Port);
  std::string scope;
  // The scope is encoded only when the redirect was built and a scope is set; otherwise no browser
  // opens.
  bool encoded = redirect && Scope && UrlEncodeText(Scope, scope);
  std::string address;
  if (encoded) {
    // The state and challenge are URL-safe text and go in unencoded; access_type=offline asks
    // Google for a refresh token as well.
    address = "https://" + HostText(GetCloudEndpoints().GoogleSignIn) +
              "/o/oauth2/v2/auth?response_type=code&access_type=offline&scope=" + scope + "&redirect_uri=" + redirect +
              "&client_id=" + GetCloudEndpoints().GoogleClientId + "&state=" + state_ +
              "&code_challenge=" + (Challenge ? Challenge : "") + "&code_challenge_method=S256";
  }
  std::free(redirect);
  if (!encoded) return false;
  return OpenSignInBrowser(address.c_str());
}

// ---- sign-in steps ----

char* WaitForGoogleAuthCode(clGoogleDrive* drive, const char* scope, const char* verifier, uint16_t port,
                            const char* replyPage, DWORD* result) {
  // Only the challenge goes to the browser; the caller keeps the verifier for the token request.
  char* challenge = ComputePkceChallenge(verifier);
  if (!challenge) {
    *result = ERROR_INSUFFICIENT_BUFFER;
    return nullptr;
  }
  clGoogleJobAuthListener listener;
  listener.Port = port;
  listener.ReplyPage = replyPage;
  listener.Challenge = challenge;
  listener.Scope = scope;
  *result = ExecuteAuthListenerJob(drive, &listener);
  // The listener borrows the challenge, so it is freed only after the job ends.
  std::free(challenge);
  char* code = listener.Code;
  // Nulling Code keeps the listener's destructor from freeing the code handed to the caller.
  listener.Code = nullptr;
  // Listening that ended without a code is never a success.
  if (*result == 0 && !code) *result = listener.Denied || !listener.EndError ? ERROR_CANCELLED : listener.EndError;
  if (*result) FreeSecretText(code);
  return code;
}

char* RequestGoogleToken(clGoogleDrive* drive, const char* code, const char* verifier, uint16_t port, DWORD* result) {
  char* redirect = BuildLocalRedirectUri(port);
  std::string encodedCode;
  if (!redirect || !UrlEncodeText(code, encodedCode)) {
    std::free(redirect);
    *result = ERROR_INSUFFICIENT_BUFFER;
    return nullptr;
  }
  // The verifier proves that this client created the challenge the browser sent.
  std::string form = std::string("code=") + encodedCode + "&redirect_uri=" + redirect +
                     "&client_id=" + GetCloudEndpoints().GoogleClientId + "&code_verifier=" + verifier +
                     "&client_secret=" + GetCloudEndpoints().GoogleClientSecret +
                     "&scope=&grant_type=authorization_code";
  std::free(redirect);
  WipeText(encodedCode);
  // The raw reply body goes back unparsed; Authorize hands it to SetTokenText.
  return PostGoogleForm(drive, GetCloudEndpoints().GoogleApi, L"/oauth2/v4/token", form, result);
}

DWORD RefreshGoogleAccessToken(clGoogleDrive* drive) {
  const char* refresh = drive->GetRefreshToken();
  std::string form = std::string("client_id=") + GetCloudEndpoints().GoogleClientId +
                     "&client_secret=" + GetCloudEndpoints().GoogleClientSecret +
                     "&refresh_token=" + (refresh ? refresh : "") + "&grant_type=refresh_token";
  DWORD result = 0;
  // Renewal uses the GoogleToken endpoint, while the first exchange uses GoogleApi.
  char* body = PostGoogleForm(drive, GetCloudEndpoints().GoogleToken, L"/token", form, &result);
  if (!body) return result;
  char* access = JsonGetString(body, "access_token");
  // The reply is released as secret text once the access token is copied out.
  FreeSecretText(body);
  // A reply without access_token leaves the drive's token unchanged.
  if (!access) return ERROR_INVALID_DATA;
  drive->SetAccessToken(access);
  return 0;
}

// ---- clGoogleDrive::Authorize ----

DWORD clGoogleDrive::Authorize(const char* replyPage) {
  uint16_t port = FindFreeLocalPort(kGoogleFirstSignInPort);
  if (!port) return kNoFreePort;
  char* verifier = CreateRandomUrlSafeText(kRandomBytes);
  if (!verifier) return ERROR_INSUFFICIENT_BUFFER;
  std::string scope = "https://" + HostText(GetCloudEndpoints().GoogleApi) + "/auth/drive";
  DWORD result = 0;
  char* code = WaitForGoogleAuthCode(this, scope.c_str(), verifier, port, replyPage, &result);
  // Without a code, the result from WaitForGoogleAuthCode stands.
  char* reply = code ? RequestGoogleToken(this, code, verifier, port, &result) : nullptr;
  FreeSecretText(code);
  FreeSecretText(verifier);
  if (!reply) return result;
  // A reply that SetTokenText rejects counts as ERROR_INVALID_DATA.
  return SetTokenText(reply) ? 0 : ERROR_INVALID_DATA;
}
