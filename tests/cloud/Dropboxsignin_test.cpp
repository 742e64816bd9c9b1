/*
 * Runs clDropboxDrive::Authorize end to end against the fake service. SetSignInBrowserForTest
 * swaps in OpenFakeBrowser, which records the authorisation address and, on its own thread, reads
 * the fake's authorize redirect and requests it from the drive's local listener, optionally after
 * a stray request with another state. Authorize waits for the redirect and exchanges the code at
 * the token endpoint; each test joins the browser thread afterwards so it can read the listener's
 * replies. The cases check the listener's choice of port, the query and token form, refusal of a
 * wrong state, and the failure codes.
 */
#include "cloud/Clclouddrive.h"
#include "cloud/Dropboxtokenfun.h"
#include "foundation/Httpapidllfun.h"
#include "foundation/Socketutil.h"
#include "tests/cloud/Fakecloud.h"
#include "tests/cloud/Loopbackbrowser.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Ports the tests hold so that the sign-in must look elsewhere; holding all of them leaves it
// none.
const uint16_t kRedirectPorts[] = {5000, 7984, 9814, 8814, 7814, 9914, 11914, 21914, 31914, 41914, 51914};
const char kPage[] = "<html>connected</html>";

// The browser the sign-in opens: it asks the fake service's authorisation
// page on its own thread and follows the redirect to the listener, after a
// stray request with another state when asked to.
struct FakeBrowser {
  std::vector<std::string> addresses;
  bool strayFirst = false;
  std::string strayReply;
  std::string redirectReply;
  std::thread thread;
};
FakeBrowser* g_browser = nullptr;

// ReadFakeAuthorizeRedirect gives the listener port and target. With strayFirst a request carrying
// state "guess" goes first, then the real redirect, and each reply is kept for the test.
void FollowSignIn(FakeBrowser* browser, std::string address) {
  uint16_t port = 0;
  std::string target;
  ReadFakeAuthorizeRedirect(address, &port, &target);
  if (browser->strayFirst) browser->strayReply = BrowserGet(port, "/?code=stolen&state=guess");
  browser->redirectReply = BrowserGet(port, target);
}

bool OpenFakeBrowser(const char* address) {
  g_browser->addresses.push_back(address);
  // The thread gets its own copy of the address; the fixture joins it, and only one sign-in per
  // test is expected.
  g_browser->thread = std::thread(FollowSignIn, g_browser, std::string(address));
  return true;
}

// Sockets the test holds on redirect ports, so that the sign-in must skip them.
class PortHolder {
 public:
  ~PortHolder() {
    for (SOCKET& s : held_) CloseSocketGracefully(&s);
  }
  // A port that fails to bind is already held by someone else, so closing the socket still leaves
  // that port busy.
  void Hold(uint16_t port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (BindAndListen(s, htonl(INADDR_LOOPBACK), port) == 0) {
      held_.push_back(s);
    } else {
      closesocket(s);  // someone else holds it: busy all the same
    }
  }

 private:
  std::vector<SOCKET> held_;
};

// Returns the text between "name=" and the next '&' or the end; a missing name gives an empty
// string.
std::string FormValue(const std::string& form, const std::string& name) {
  size_t at = form.find(name + "=");
  if (at == std::string::npos) return "";
  at += name.size() + 1;
  return form.substr(at, form.find('&', at) - at);
}

std::string QueryValue(const std::string& address, const std::string& name) {
  return FormValue(address.substr(address.find('?') + 1), name);
}

class DropboxSignIn : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(0, fakecloud::Port()) << "fake cloud server not running";
    ASSERT_TRUE(StartWinsock());
    ASSERT_EQ(0u, HttpServerInitialize());
    fakecloud::Reset();
    CLOUD_ENDPOINTS local = GetProductionCloudEndpoints();
    local.DropboxApi = local.DropboxContent = local.DropboxWeb = fakecloud::Endpoint();
    SetCloudEndpointsForTest(local);
    g_browser = &browser_;
    // Sign-in now opens OpenFakeBrowser instead of a real browser.
    SetSignInBrowserForTest(&OpenFakeBrowser);
    ASSERT_EQ(0u, drive_.Start());
  }
  void TearDown() override {
    drive_.Stop();
    // The browser thread is joined before the hook is cleared, so nothing still runs when the
    // fixture ends.
    if (browser_.thread.joinable()) browser_.thread.join();
    SetSignInBrowserForTest(nullptr);
    ResetCloudEndpointsForTest();
  }

  DWORD SignIn() {
    DWORD result = drive_.Authorize(kPage);
    if (browser_.thread.joinable()) browser_.thread.join();
    return result;
  }

  FakeBrowser browser_;
  clDropboxDrive drive_;
};

TEST_F(DropboxSignIn, BusyFirstPortIsSkippedAndTheCodeBecomesTheToken) {
  PortHolder holder;
  holder.Hold(5000);
  // Asked before signing in, so the test knows which free port the redirect should name.
  uint16_t expected = FindFreeDropboxRedirectPort();
  ASSERT_NE(0, expected);
  ASSERT_NE(5000, expected);
  // The code holds '/', '+', '=' and '&', so the token form shows that it is percent-encoded
  // again.
  fakecloud::Control("/__fake/dropbox/signin", "{\"code\": \"AbC/1+2=x&y\"}");

  ASSERT_EQ(0u, SignIn());
  EXPECT_STREQ("sl.signed-in-1", drive_.GetAccessToken());
  EXPECT_EQ(0u, browser_.redirectReply.rfind("HTTP/1.1 200", 0)) << browser_.redirectReply;
  EXPECT_NE(std::string::npos, browser_.redirectReply.find(kPage));

  ASSERT_EQ(1u, browser_.addresses.size());
  const std::string& address = browser_.addresses[0];
  std::string redirect = "http://localhost:" + std::to_string(expected);
  EXPECT_EQ(redirect, QueryValue(address, "redirect_uri"));
  // State, code challenge and code verifier are each 43 characters long.
  EXPECT_EQ(43u, QueryValue(address, "state").size());
  EXPECT_EQ(43u, QueryValue(address, "code_challenge").size());
  EXPECT_EQ("S256", QueryValue(address, "code_challenge_method"));
  EXPECT_EQ("code", QueryValue(address, "response_type"));

  std::vector<std::string> log = fakecloud::Log();
  ASSERT_EQ(2u, log.size());
  EXPECT_EQ(0u, log[0].rfind("GET /oauth2/authorize?", 0));
  EXPECT_EQ(0u, log[1].rfind("POST /oauth2/token HTTP/1.1\r\n", 0));
  EXPECT_EQ("application/x-www-form-urlencoded", ReplyHeader(log[1], "Content-type"));
  std::string form = log[1].substr(log[1].find("\r\n\r\n") + 4);
  EXPECT_EQ(0u, form.rfind("grant_type=authorization_code&code=", 0));
  EXPECT_EQ("AbC%2F1%2B2%3Dx%26y", FormValue(form, "code"));  // decoded from the redirect, encoded again
  EXPECT_EQ(redirect, FormValue(form, "redirect_uri"));
  EXPECT_EQ(43u, FormValue(form, "code_verifier").size());
}

// With every port held Authorize answers 642 before opening a browser or sending any request, and
// no token is set.
TEST_F(DropboxSignIn, AllPortsBusyAnswers642WithoutABrowser) {
  PortHolder holder;
  for (uint16_t port : kRedirectPorts) holder.Hold(port);
  EXPECT_EQ(642u, SignIn());
  EXPECT_TRUE(browser_.addresses.empty());
  EXPECT_TRUE(fakecloud::Log().empty());
  EXPECT_EQ(nullptr, drive_.GetAccessToken());
}

TEST_F(DropboxSignIn, RequestWithAnotherStateIsRefusedAndTheRealRedirectTaken) {
  browser_.strayFirst = true;
  ASSERT_EQ(0u, SignIn());
  EXPECT_EQ(0u, browser_.strayReply.rfind("HTTP/1.1 400", 0)) << browser_.strayReply;
  EXPECT_EQ(0u, browser_.redirectReply.rfind("HTTP/1.1 200", 0)) << browser_.redirectReply;
  EXPECT_STREQ("sl.signed-in-1", drive_.GetAccessToken());
  std::vector<std::string> log = fakecloud::Log();
  ASSERT_EQ(2u, log.size());
  // The stolen code from the stray request never reaches the token request.
  EXPECT_EQ(std::string::npos, log[1].find("stolen"));
}

TEST_F(DropboxSignIn, TokenReplyWithoutAccessTokenAnswers13) {
  // A token reply with no access_token gives 13 and leaves neither token nor token text.
  fakecloud::Control("/__fake/dropbox/signin", "{\"token_reply\": \"{\\\"token_type\\\": \\\"bearer\\\"}\"}");
  EXPECT_EQ(13u, SignIn());
  EXPECT_EQ(nullptr, drive_.GetAccessToken());
  EXPECT_EQ(nullptr, drive_.GetTokenText());
}

TEST_F(DropboxSignIn, RefusedTokenRequestAnswers1) {
  fakecloud::Control("/__fake/fault", "{\"path\": \"/oauth2/token\", \"status\": 400}");
  EXPECT_EQ(1u, SignIn());
  EXPECT_EQ(nullptr, drive_.GetAccessToken());
}

TEST_F(DropboxSignIn, NoReplyPageAnswers122) {
  // A null reply page gives 122 before any browser is opened.
  EXPECT_EQ(122u, drive_.Authorize(nullptr));
  EXPECT_TRUE(browser_.addresses.empty());
}

TEST(DropboxSignInAddress, AuthorizeAddressFollowsTheWebEndpoint) {
  EXPECT_EQ(
      "https://www.dropbox.com/oauth2/authorize?client_id=b2rk7q4m9xw1f3e&response_type=code&redirect_uri="
      "http://localhost:7984&state=S&code_challenge=C&code_challenge_method=S256",
      MakeDropboxAuthorizeAddress(7984, "S", "C"));
  CLOUD_ENDPOINTS local = GetProductionCloudEndpoints();
  local.DropboxWeb = CLOUD_ENDPOINT{L"127.0.0.1", 8080, false};
  SetCloudEndpointsForTest(local);
  EXPECT_EQ(0u, MakeDropboxAuthorizeAddress(5000, "S", "C").rfind("http://127.0.0.1:8080/oauth2/authorize?", 0));
  ResetCloudEndpointsForTest();
}

}  // namespace
