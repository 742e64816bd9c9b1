/*
 * Tests Google sign-in against the fake server: the browser step, the loopback listener that
 * receives the redirect, PKCE, the code exchange and token renewal. A fake browser installed with
 * SetSignInBrowserForTest runs on its own thread. It asks the fake's sign-in page for the redirect
 * and then makes the request to the drive's local listener, optionally sending a forged state
 * first or a refusal. Tests join that thread before they read g_browser. Unit and table tests
 * cover the challenge, the encoded redirect address, the free-port search and redirect query
 * parsing.
 */
#include "cloud/Clgoogledrive.h"
#include "cloud/Cloudendpoints.h"
#include "cloud/Clouddriveutil.h"
#include "cloud/Googletokenfun.h"
#include "foundation/Httpapidllfun.h"
#include "foundation/Socketutil.h"
#include "tests/cloud/Fakecloud.h"
#include "tests/cloud/Fakegoogle.h"
#include "tests/cloud/Loopbackbrowser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// A fixed verifier and the challenge expected for it; the fake checks the pair during the code
// exchange.
const char kRfcVerifier[] = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
const char kRfcChallenge[] = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";
const char kPage[] = "<html>You are signed in</html>";

// Returns the text after the first "name=" up to the next '&' or the end, still URL-encoded.
std::string Parameter(const std::string& address, const std::string& name) {
  size_t at = address.find(name + "=");
  if (at == std::string::npos) return "";
  at += name.size() + 1;
  return address.substr(at, address.find('&', at) - at);
}

// Connection: close makes the reply end when the listener closes the connection.
std::string Visit(uint16_t port, const std::string& pathAndQuery) {
  return BrowserRequest(port, "GET " + pathAndQuery + " HTTP/1.1\r\nHost: localhost:" + std::to_string(port) +
                                  "\r\nConnection: close\r\n\r\n");
}

// The "browser": asks the fake's sign-in page for the redirect, then visits
// the listener, first with a forged state value when asked to.
enum class BROWSING { Follow, ForgedStateFirst, Refuse };

// One global shared with the browser thread; its fields are read only after that thread is joined.
struct BROWSER {
  BROWSING Mode = BROWSING::Follow;
  std::string Address;
  // "unset" tells a forged visit that never happened apart from one answered with nothing.
  std::string ForgedReply = "unset";
  std::string Reply;
  std::thread Thread;
} g_browser;

void Browse(std::string address) {
  // The path starts at the first slash after the scheme and is sent to the fake, whatever host the
  // address names.
  size_t pathStart = address.find('/', std::strlen("https://"));
  std::string reply = fakecloud::Exchange("GET", address.substr(pathStart));
  size_t location = reply.find("Location: ");
  if (location == std::string::npos) return;
  // 10 is the length of "Location: ".
  location += 10;
  std::string target = reply.substr(location, reply.find("\r\n", location) - location);
  // http://localhost:<port>/?state=...
  uint16_t port = uint16_t(std::atoi(target.c_str() + std::strlen("http://localhost:")));
  std::string query = target.substr(target.find("/?"));
  std::string state = Parameter(query, "state");
  if (g_browser.Mode == BROWSING::ForgedStateFirst) {
    std::string forged = state;
    // Changing one character gives a state that differs from the real one in exactly one place.
    forged[5] = forged[5] == 'A' ? 'B' : 'A';
    g_browser.ForgedReply = Visit(port, "/?state=" + forged + "&code=4%2Fforged");
  }
  // Keeps the real state but replaces the code with error=access_denied.
  if (g_browser.Mode == BROWSING::Refuse) query = "/?state=" + state + "&error=access_denied";
  g_browser.Reply = Visit(port, query);
}

// Returns at once; the visit happens on the thread, which the test or TearDown joins.
bool OpenFakeBrowser(const char* address) {
  g_browser.Address = address;
  g_browser.Thread = std::thread(Browse, g_browser.Address);
  return true;
}

class GoogleSignIn : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(0, fakecloud::Port()) << "fake cloud server not running";
    ASSERT_TRUE(StartWinsock());
    ASSERT_EQ(0u, HttpServerInitialize());
    fakecloud::Reset();
    fakegoogle::AimEndpoints();
    g_browser.Mode = BROWSING::Follow;
    g_browser.Reply.clear();
    g_browser.ForgedReply = "unset";
    SetSignInBrowserForTest(OpenFakeBrowser);
    ASSERT_EQ(0u, drive_.Start());
  }
  void TearDown() override {
    // The browser thread is joined before the drive stops, so its listener visit has ended.
    if (g_browser.Thread.joinable()) g_browser.Thread.join();
    drive_.Stop();
    SetSignInBrowserForTest(nullptr);
    ResetCloudEndpointsForTest();
  }

  // Returns the form body of the first request to the token path, or "" when none was sent.
  std::string TokenRequest() {
    for (const std::string& request : fakecloud::Log()) {
      if (request.rfind("POST /oauth2/v4/token ", 0) == 0) return request.substr(request.find("\r\n\r\n") + 4);
    }
    return "";
  }

  clGoogleDrive drive_;
};

TEST_F(GoogleSignIn, ForgedStateIsIgnoredAndTheRealRedirectSignsIn) {
  g_browser.Mode = BROWSING::ForgedStateFirst;
  ASSERT_EQ(0u, drive_.Authorize(kPage));
  g_browser.Thread.join();
  // The listener closed the forged visit without a reply and kept waiting for the real one.
  EXPECT_EQ("", g_browser.ForgedReply);  // never answered
  EXPECT_NE(std::string::npos, g_browser.Reply.find(kPage));
  EXPECT_STREQ("ya29.A1", drive_.GetAccessToken());
  EXPECT_STREQ("1//R1", drive_.GetRefreshToken());

  std::string port = Parameter(g_browser.Address, "redirect_uri").substr(std::strlen("http%3A%2F%2Flocalhost%3A"));
  EXPECT_GE(std::atoi(port.c_str()), 49152);
  std::string redirect = "http%3A%2F%2Flocalhost%3A" + std::to_string(std::atoi(port.c_str())) + "%2F";
  EXPECT_EQ(redirect, Parameter(g_browser.Address, "redirect_uri"));
  EXPECT_EQ("S256", Parameter(g_browser.Address, "code_challenge_method"));
  EXPECT_EQ("https%3A%2F%2F127.0.0.1%2Fauth%2Fdrive", Parameter(g_browser.Address, "scope"));
  // State and code challenge are both 43 characters long.
  EXPECT_EQ(43u, Parameter(g_browser.Address, "state").size());
  EXPECT_EQ(43u, Parameter(g_browser.Address, "code_challenge").size());

  std::string form = TokenRequest();
  // In "4%2F0AbC1", the three characters "%2F" at index 1 are replaced by "/", giving "4/0AbC1".
  EXPECT_EQ("4/0AbC1", Parameter(form, "code").replace(1, 3, "/"));  // sent encoded as 4%2F0AbC1
  EXPECT_EQ(redirect, Parameter(form, "redirect_uri"));
  EXPECT_EQ(43u, Parameter(form, "code_verifier").size());
  EXPECT_EQ("authorization_code", Parameter(form, "grant_type"));
}

TEST_F(GoogleSignIn, RfcVerifierGoesThroughTheRealSignInPath) {
  uint16_t port = FindFreeLocalPort(kGoogleFirstSignInPort);
  ASSERT_NE(0, port);
  DWORD result = 99;
  // The result is preset to 99 so the check shows the call set it.
  char* code = WaitForGoogleAuthCode(&drive_, "https://127.0.0.1/auth/drive", kRfcVerifier, port, kPage, &result);
  g_browser.Thread.join();
  ASSERT_EQ(0u, result);
  EXPECT_STREQ("4/0AbC1", code);  // the redirect carried 4%2F0AbC1
  EXPECT_EQ(kRfcChallenge, Parameter(g_browser.Address, "code_challenge"));

  // The fake answers only when the verifier's S256 is the challenge it saw.
  char* reply = RequestGoogleToken(&drive_, code, kRfcVerifier, port, &result);
  ASSERT_NE(nullptr, reply);
  EXPECT_NE(nullptr, std::strstr(reply, "\"refresh_token\""));
  std::free(reply);
  std::free(code);
}

TEST_F(GoogleSignIn, WrongVerifierOrRedirectIsRefusedByTheService) {
  uint16_t port = FindFreeLocalPort(kGoogleFirstSignInPort);
  DWORD result = 99;
  char* code = WaitForGoogleAuthCode(&drive_, "https://127.0.0.1/auth/drive", kRfcVerifier, port, kPage, &result);
  g_browser.Thread.join();
  ASSERT_NE(nullptr, code);
  // The fake refuses a verifier whose challenge it did not see, and the result is 1.
  EXPECT_EQ(nullptr, RequestGoogleToken(&drive_, code, "wrong-verifier", port, &result));
  EXPECT_EQ(1u, result);
  std::free(code);

  // A second sign-in whose code exchange names another redirect address.
  code = WaitForGoogleAuthCode(&drive_, "https://127.0.0.1/auth/drive", kRfcVerifier, port, kPage, &result);
  g_browser.Thread.join();
  ASSERT_NE(nullptr, code);
  // Port + 1 makes redirect_uri differ from the address the code was issued for.
  EXPECT_EQ(nullptr, RequestGoogleToken(&drive_, code, kRfcVerifier, uint16_t(port + 1), &result));
  EXPECT_EQ(1u, result);
  std::free(code);
}

TEST_F(GoogleSignIn, RefusalOnTheSignInPageEndsTheWaitAtOnce) {
  g_browser.Mode = BROWSING::Refuse;
  // Refusal returns ERROR_CANCELLED and no token request is ever sent.
  EXPECT_EQ(DWORD(ERROR_CANCELLED), drive_.Authorize(kPage));
  EXPECT_EQ(nullptr, drive_.GetAccessToken());
  EXPECT_EQ("", TokenRequest());
}

TEST_F(GoogleSignIn, TokenReplyWithoutRefreshTokenLeavesNoTokens) {
  fakegoogle::Config("{\"omit_refresh\": true}");
  // A token reply without a refresh token gives 13, and neither token is kept.
  EXPECT_EQ(13u, drive_.Authorize(kPage));
  EXPECT_EQ(nullptr, drive_.GetAccessToken());
  EXPECT_EQ(nullptr, drive_.GetRefreshToken());
}

TEST_F(GoogleSignIn, RefreshRenewsOnlyTheAccessToken) {
  fakegoogle::AddTokens("access-1", "refresh-1");
  ASSERT_TRUE(drive_.SetTokenText(fakegoogle::TokenText()));
  // Copied into a std::string so the comparison after the refresh sees the old text.
  std::string tokenText = drive_.GetTokenText();
  ASSERT_EQ(0u, RefreshGoogleAccessToken(&drive_));
  EXPECT_STRNE("access-1", drive_.GetAccessToken());
  EXPECT_EQ(tokenText, drive_.GetTokenText());  // a token file saved now holds the sign-in's text
  EXPECT_STREQ("refresh-1", drive_.GetRefreshToken());

  ASSERT_TRUE(drive_.SetTokenText(fakegoogle::TokenText("a", "unknown")));
  // An unknown refresh token gives 1 and leaves the access token as it was.
  EXPECT_EQ(1u, RefreshGoogleAccessToken(&drive_));
  EXPECT_STREQ("a", drive_.GetAccessToken());
}

TEST(GoogleSignInParts, ChallengeOfTheRfcVerifier) {
  char* challenge = ComputePkceChallenge(kRfcVerifier);
  ASSERT_NE(nullptr, challenge);
  EXPECT_STREQ(kRfcChallenge, challenge);
  std::free(challenge);
}

TEST(GoogleSignInParts, RedirectAddressIsEncoded) {
  char* redirect = BuildLocalRedirectUri(49154);
  EXPECT_STREQ("http%3A%2F%2Flocalhost%3A49154%2F", redirect);
  std::free(redirect);
}

// The first free port and the one after it are held, so the next search must return first + 2 or
// higher.
TEST(GoogleSignInParts, FirstFreePortIsTaken) {
  ASSERT_TRUE(StartWinsock());
  uint16_t first = FindFreeLocalPort(50200);
  ASSERT_NE(0, first);
  SOCKET held[2];
  for (int i = 0; i < 2; ++i) {
    held[i] = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_EQ(0, BindAndListen(held[i], htonl(INADDR_LOOPBACK), uint16_t(first + i)));
  }
  uint16_t next = FindFreeLocalPort(first);
  // The sockets are closed before the check, so a failing expectation does not leave them open.
  for (SOCKET s : held) closesocket(s);
  EXPECT_GE(next, first + 2);
}

TEST(GoogleSignInParts, RedirectQueryTable) {
  // A 43-character state, S followed by 41 'x' and a final Z.
  const std::string state = "S" + std::string(41, 'x') + "Z";
  struct Case {
    std::string url;
    bool accepted;
    const char* code;
    bool denied;
  } cases[] = {
      {"/?state=" + state + "&code=4%2F0AbC&scope=x", true, "4/0AbC", false},
      {"/?code=abc&state=" + state, true, "abc", false},
      {"/?state=" + state.substr(0, 42) + "Y&code=abc", false, nullptr, false},
      {"/?state=" + state + "extra&code=abc", false, nullptr, false},
      {"/?state=" + state.substr(0, 42) + "&code=abc", false, nullptr, false},
      {"/?STATE=" + state + "&code=abc", false, nullptr, false},
      {"/?code=abc", false, nullptr, false},
      {"/?state=" + state, true, nullptr, false},
      {"/?state=" + state + "&error=access_denied", true, nullptr, true},
      {"/?xstate=" + state + "&code=abc", false, nullptr, false},
      {"/", false, nullptr, false},
  };
  // The state must match exactly as a whole value, and parameter names are case-sensitive. The
  // code is URL-decoded, a state with no code is accepted without one, and error=access_denied
  // sets denied.
  for (const Case& c : cases) {
    char* code = nullptr;
    bool denied = false;
    EXPECT_EQ(c.accepted, ParseGoogleRedirect(c.url.c_str(), state.c_str(), &code, &denied)) << c.url;
    if (c.code)
      EXPECT_STREQ(c.code, code) << c.url;
    else
      EXPECT_EQ(nullptr, code) << c.url;
    EXPECT_EQ(c.denied, denied) << c.url;
    std::free(code);
  }
}

}  // namespace
