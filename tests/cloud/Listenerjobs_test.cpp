/*
 * Tests the local HTTP listener jobs that receive sign-in redirects. They run on a clCloudThread
 * through the HTTP Server API while a separate thread sends raw requests as a browser would.
 * PageListener keeps the URL of the first GET, answers it with ReplyPage and stops the loop. Each
 * error it receives is stored with whether a receive was still pending. SetUp starts Winsock and
 * the HTTP server, picks a free port in 41800-42799, sets the prefix and page, and starts the
 * thread. Standalone tests cover which caller addresses count as loopback and the listeners'
 * IsKindOf names.
 */
#include "cloud/Clcloudjoblistener.h"
#include "cloud/Clouddriveexecutil.h"
#include "cloud/Clouddriveutil.h"
#include "foundation/Httpapidllfun.h"
#include "foundation/Socketutil.h"
#include "tests/cloud/Loopbackbrowser.h"

#include <ws2ipdef.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// An auth listener as the services make it: the redirect gets the page and
// ends the loop. Errors are kept for the test to read.
class PageListener : public clCloudJobAuthListener {
 public:
  std::vector<DWORD> errors;
  std::string rawUrl;

 protected:
  // One GET ends the sign-in: the raw URL with its query is kept, ReplyPage goes back with status
  // 200, and SetStop ends the receive loop.
  void OnGet(HTTP_REQUEST_ID requestId, const char* url) override {
    rawUrl = url;
    SendResponse(requestId, 200, ReplyPage);
    SetStop();
  }
  // The pending flag is read before the base handler runs, since it is the state at the moment the
  // error was handled that the tests compare.
  void OnError(DWORD error) override {
    errors.push_back(error);
    pendingAtError.push_back(IsReceivePending());
    clCloudJobAuthListener::OnError(error);
  }

 public:
  // Whether the system could still write into the request buffer when the
  // error was handled (after which the buffer is freed).
  std::vector<bool> pendingAtError;
};

// Returns the first port that IsLocalPortInUse reports free, or 0 if all 1000 are busy, which
// SetUp rejects.
uint16_t FreePort() {
  for (uint16_t port = 41800; port < 42800; ++port) {
    if (IsLocalPortInUse(port) == 0) return port;
  }
  return 0;
}

// extra goes before the Connection line, so each header in it must end with "\r\n".
std::string Get(uint16_t port, const std::string& path, const std::string& extra = "") {
  return "GET " + path + " HTTP/1.1\r\nHost: localhost:" + std::to_string(port) + "\r\n" + extra +
         "Connection: close\r\n\r\n";
}

class ListenerJobs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartWinsock());
    ASSERT_EQ(0u, HttpServerInitialize());
    port_ = FreePort();
    ASSERT_NE(0, port_);
    listener_.Port = port_;
    listener_.UrlPrefix = L"http://localhost:" + std::to_wstring(port_) + L"/";
    listener_.ReplyPage = "<html>signed in</html>";
    ASSERT_EQ(0u, drive_.Start());
  }
  void TearDown() override { drive_.Stop(); }

  // Runs the listener while the browser thread sends its requests in turn.
  DWORD Serve(const std::vector<std::string>& requests, std::vector<std::string>* replies) {
    // The browser thread only appends to replies, and replies is read only after join.
    std::thread browser([&] {
      for (const std::string& request : requests) replies->push_back(BrowserRequest(port_, request));
    });
    // Blocks on drive_ until the listener stops. The browser thread sends its requests meanwhile.
    DWORD result = ExecuteAuthListenerJob(&drive_, &listener_);
    browser.join();
    return result;
  }

  uint16_t port_ = 0;
  PageListener listener_;
  clCloudThread drive_;
};

TEST_F(ListenerJobs, RedirectGetsThePage) {
  std::vector<std::string> replies;
  EXPECT_EQ(0u, Serve({Get(port_, "/?code=abc&state=xyz")}, &replies));
  ASSERT_EQ(1u, replies.size());
  EXPECT_EQ(0u, replies[0].rfind("HTTP/1.1 200", 0)) << replies[0];
  EXPECT_NE(std::string::npos, replies[0].find("text/html"));
  EXPECT_NE(std::string::npos, replies[0].find("\r\n\r\n<html>signed in</html>"));
  EXPECT_EQ("/?code=abc&state=xyz", listener_.rawUrl);
  EXPECT_TRUE(listener_.errors.empty());
}

TEST_F(ListenerJobs, OtherVerbIsNotImplementedAndEndsTheSignIn) {
  std::vector<std::string> replies;
  std::string post = "POST / HTTP/1.1\r\nHost: localhost:" + std::to_string(port_) +
                     "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  // A POST gets 501 and still ends the run with 0, but no URL is kept.
  EXPECT_EQ(0u, Serve({post}, &replies));
  ASSERT_EQ(1u, replies.size());
  EXPECT_EQ(0u, replies[0].rfind("HTTP/1.1 501 Not Implemented", 0)) << replies[0];
  EXPECT_TRUE(listener_.rawUrl.empty());
}

TEST_F(ListenerJobs, HeadersLargerThanTheFirstBufferAreReceived) {
  std::vector<std::string> replies;
  // A single 4000-byte header is more than the first receive buffer holds; the request must still
  // arrive whole.
  std::string big = "X-Padding: " + std::string(4000, 'p') + "\r\n";
  EXPECT_EQ(0u, Serve({Get(port_, "/?code=big", big)}, &replies));
  ASSERT_EQ(1u, replies.size());
  EXPECT_EQ(0u, replies[0].rfind("HTTP/1.1 200", 0)) << replies[0];
  EXPECT_EQ("/?code=big", listener_.rawUrl);
}

TEST_F(ListenerJobs, RequestOverTheLimitEndsWithoutACode) {
  std::vector<std::string> replies;
  std::string huge;
  // Ten 4000-byte headers, about 40 KB, pass the limit. The run returns 0 with one
  // ERROR_NOT_ENOUGH_MEMORY error and no URL.
  for (int i = 0; i < 10; ++i) huge += "X-Pad" + std::to_string(i) + ": " + std::string(4000, 'q') + "\r\n";
  EXPECT_EQ(0u, Serve({Get(port_, "/?code=huge", huge)}, &replies));
  ASSERT_EQ(1u, listener_.errors.size());
  EXPECT_EQ(DWORD(ERROR_NOT_ENOUGH_MEMORY), listener_.errors[0]);
  EXPECT_TRUE(listener_.rawUrl.empty());
}

TEST_F(ListenerJobs, NoRequestEndsAtTheTimeOutLimit) {
  // With no request and a limit of 2, the only error is ERROR_TIMEOUT, and no receive is pending
  // when it is handled.
  listener_.TimeoutLimit = 2;
  EXPECT_EQ(0u, ExecuteCloudJob(&drive_, &listener_));
  ASSERT_EQ(1u, listener_.errors.size());
  EXPECT_EQ(DWORD(ERROR_TIMEOUT), listener_.errors[0]);
  EXPECT_EQ(listener_.pendingAtError, std::vector<bool>{false});
}

TEST_F(ListenerJobs, CancelEndsTheWait) {
  // With no time-out limit, cancel is what ends the wait: the result is 0, the single error is
  // ERROR_CANCELLED, and no receive is pending.
  listener_.TimeoutLimit = 0;
  ASSERT_TRUE(drive_.PostJob(&listener_));
  drive_.RequestCancel();
  drive_.WaitJob();
  EXPECT_EQ(0u, listener_.Result());
  ASSERT_EQ(1u, listener_.errors.size());
  EXPECT_EQ(DWORD(ERROR_CANCELLED), listener_.errors[0]);
  EXPECT_EQ(listener_.pendingAtError, std::vector<bool>{false});
}

TEST_F(ListenerJobs, NoReplyPageIsRefusedBeforePosting) {
  listener_.ReplyPage = nullptr;
  // A null ReplyPage returns 122 before posting. PostJob then succeeds, showing no job was left
  // posted, and the cancel and wait clear this posting.
  EXPECT_EQ(122u, ExecuteAuthListenerJob(&drive_, &listener_));
  EXPECT_TRUE(drive_.PostJob(&listener_));  // the mailbox stayed empty
  drive_.RequestCancel();
  drive_.WaitJob();
}

TEST_F(ListenerJobs, PlainListenerHasNoUrlAndFails) {
  clCloudJobHttpListener plain;
  // A plain listener with no URL prefix set returns 1.
  EXPECT_EQ(1u, ExecuteCloudJob(&drive_, &plain));
}

TEST(ListenerCallers, OnlyLoopbackAddressesAreServed) {
  auto v4 = [](const char* dotted) {
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = inet_addr(dotted);
    return a;
  };
  auto v6 = [](std::initializer_list<unsigned char> bytes) {
    sockaddr_in6 a = {};
    a.sin6_family = AF_INET6;
    int i = 0;
    for (unsigned char b : bytes) a.sin6_addr.s6_addr[i++] = b;
    return a;
  };
  struct Case {
    const char* address;
    bool loopback;
  } cases[] = {{"127.0.0.1", true},     {"127.8.9.10", true}, {"10.0.0.1", false},
               {"192.168.1.20", false}, {"0.0.0.0", false},   {"128.0.0.1", false}};
  for (const Case& c : cases) {
    sockaddr_in a = v4(c.address);
    EXPECT_EQ(c.loopback, clCloudJobHttpListener::IsLoopbackAddress(reinterpret_cast<SOCKADDR*>(&a))) << c.address;
  }
  sockaddr_in6 one = v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
  sockaddr_in6 mapped = v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 127, 0, 0, 1});
  sockaddr_in6 mappedLan = v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 10, 0, 0, 1});
  sockaddr_in6 global = v6({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
  EXPECT_TRUE(clCloudJobHttpListener::IsLoopbackAddress(reinterpret_cast<SOCKADDR*>(&one)));
  EXPECT_TRUE(clCloudJobHttpListener::IsLoopbackAddress(reinterpret_cast<SOCKADDR*>(&mapped)));
  EXPECT_FALSE(clCloudJobHttpListener::IsLoopbackAddress(reinterpret_cast<SOCKADDR*>(&mappedLan)));
  EXPECT_FALSE(clCloudJobHttpListener::IsLoopbackAddress(reinterpret_cast<SOCKADDR*>(&global)));
  EXPECT_FALSE(clCloudJobHttpListener::IsLoopbackAddress(nullptr));
}

// The auth listener counts as an HTTP listener but not the reverse, and neither counts as an HTTP
// client.
TEST(ListenerKinds, IsKindOfTable) {
  clCloudJobHttpListener plain;
  clCloudJobAuthListener auth;
  EXPECT_TRUE(plain.IsKindOf("clCloudJobHttpListener"));
  EXPECT_TRUE(plain.IsKindOf("clCloudJob"));
  EXPECT_FALSE(plain.IsKindOf("clCloudJobAuthListener"));
  EXPECT_TRUE(auth.IsKindOf("clCloudJobAuthListener"));
  EXPECT_TRUE(auth.IsKindOf("clCloudJobHttpListener"));
  EXPECT_FALSE(auth.IsKindOf("clCloudJobHttpClient"));
}

}  // namespace
