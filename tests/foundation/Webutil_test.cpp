// The loopback server brings winsock2.h, which must come before windows.h.
#include "tests/support/Loopbackhttpserver.h"

#include "foundation/Webutil.h"
#include "foundation/Winhttpdllfun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cwctype>
#include <set>
#include <string>

TEST(Webutil, ReasonPhrases) {
  // Codes missing from the table, such as 302, 0 and 999, all get "Unknown Error".
  struct {
    uint16_t code;
    const char* phrase;
  } cases[] = {
      {200, "OK"},
      {201, "Created"},
      {206, "Partial Content"},
      {308, "Resume Incomplete"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {409, "Conflict"},
      {411, "Length Required"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {503, "Service Unavailable"},
      {510, "Not Extended"},
      {302, "Unknown Error"},
      {0, "Unknown Error"},
      {999, "Unknown Error"},
  };
  for (const auto& c : cases) EXPECT_STREQ(GetHttpReasonPhrase(c.code), c.phrase) << c.code;
}

TEST(Webutil, CrackHttpUrl) {
  // A URL without a path gives a null path; without an explicit port, https gives 443 and http
  // gives 80.
  struct {
    const wchar_t* url;
    INTERNET_PORT port;
    const wchar_t* host;
    const wchar_t* path;
  } cases[] = {
      {L"https://api.dropboxapi.com/2/files/list_folder?limit=5&x=y", 443, L"api.dropboxapi.com",
       L"/2/files/list_folder?limit=5&x=y"},
      {L"http://localhost:53682/", 53682, L"localhost", L"/"},
      {L"http://127.0.0.1:8080", 8080, L"127.0.0.1", nullptr},  // no path
      {L"https://www.googleapis.com", 443, L"www.googleapis.com", nullptr},
      {L"http://example.org/a/b", 80, L"example.org", L"/a/b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    INTERNET_PORT port = 0;
    wchar_t* host = nullptr;
    // path starts as a non-null dummy so the no-path cases show that it is set to null rather than
    // left alone.
    wchar_t* path = reinterpret_cast<wchar_t*>(1);
    ASSERT_EQ(CrackHttpUrl(c.url, &port, &host, &path), 0u);
    EXPECT_EQ(port, c.port);
    ASSERT_NE(host, nullptr);
    EXPECT_STREQ(host, c.host);
    if (c.path) {
      ASSERT_NE(path, nullptr);
      EXPECT_STREQ(path, c.path);
    } else {
      EXPECT_EQ(path, nullptr);
    }
    // Both outputs are heap copies that the caller releases with free.
    free(host);
    free(path);
  }
  INTERNET_PORT port = 0;
  wchar_t* host = nullptr;
  wchar_t* path = nullptr;
  // On failure both outputs stay null.
  EXPECT_NE(CrackHttpUrl(L"not a url", &port, &host, &path), 0u);
  EXPECT_EQ(host, nullptr);
  EXPECT_EQ(path, nullptr);
}

TEST(Webutil, GuidTextShape) {
  std::set<std::wstring> seen;
  for (int i = 0; i < 50; ++i) {
    // Each GUID is 38 characters: braces around 32 upper-case hex digits, with dashes at 9, 14, 19
    // and 24; 50 calls must give 50 distinct values.
    std::wstring g = CreateGuidText();
    ASSERT_EQ(g.size(), 38u) << g;
    EXPECT_EQ(g[0], L'{');
    EXPECT_EQ(g[37], L'}');
    for (size_t k = 1; k < 37; ++k) {
      if (k == 9 || k == 14 || k == 19 || k == 24) {
        EXPECT_EQ(g[k], L'-') << g;
      } else {
        EXPECT_TRUE((g[k] >= L'0' && g[k] <= L'9') || (g[k] >= L'A' && g[k] <= L'F')) << g;
      }
    }
    seen.insert(g);
  }
  EXPECT_EQ(seen.size(), 50u);
}

// Owns a WinHTTP handle.
class HttpHandle {
 public:
  // Takes over h; a null handle is accepted and never closed.
  explicit HttpHandle(HINTERNET h) : h_(h) {}
  ~HttpHandle() {
    if (h_) DynWinHttpCloseHandle(h_);
  }
  // Copying is deleted so each handle is closed exactly once.
  HttpHandle(const HttpHandle&) = delete;
  HttpHandle& operator=(const HttpHandle&) = delete;
  HINTERNET Get() const { return h_; }

 private:
  HINTERNET h_;
};

// Sends GET path to the server and receives the response head; redirects not followed.
static bool SendGet(HINTERNET session, const LoopbackHttpServer& server, const wchar_t* path, HINTERNET* request) {
  HINTERNET connection = DynWinHttpConnect(session, L"127.0.0.1", server.Port(), 0);
  if (!connection) return false;
  *request =
      DynWinHttpOpenRequest(connection, L"GET", path, nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, 0);
  if (!*request) return false;
  // Turning redirects off lets the 302 and its Location header reach the caller instead of being
  // followed.
  DWORD noRedirects = WINHTTP_DISABLE_REDIRECTS;
  DynWinHttpSetOption(*request, WINHTTP_OPTION_DISABLE_FEATURE, &noRedirects, sizeof(noRedirects));
  // Send and receive run in order, and a false from either ends the chain; *request stays set so
  // the caller can wrap and close it.
  return DynWinHttpSendRequest(*request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) &&
         DynWinHttpReceiveResponse(*request, nullptr);
}

TEST(Webutil, StatusAndLocationOfALoopbackResponse) {
  // The canned 302 carries a Location with a percent escape that must come back unchanged, and a
  // Content-Length of 0 for the generic header query.
  LoopbackHttpServer server(
      "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1/next?code=4%2F0A&state=s1\r\n"
      "X-Probe: hello\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  ASSERT_TRUE(server.Started());
  HttpHandle session(
      DynWinHttpOpen(L"BBTest", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  ASSERT_NE(session.Get(), nullptr);
  HINTERNET raw = nullptr;
  ASSERT_TRUE(SendGet(session.Get(), server, L"/start?x=1", &raw));
  HttpHandle request(raw);
  DWORD status = 0;
  // A return of 0 means success, with the code placed in status.
  ASSERT_EQ(QueryHttpStatusCode(request.Get(), &status), 0u);
  EXPECT_EQ(status, 302u);
  // Starting error at 99 shows that a successful query writes 0 into it.
  DWORD error = 99;
  wchar_t* location = QueryHttpLocation(request.Get(), &error);
  ASSERT_NE(location, nullptr);
  EXPECT_EQ(error, 0u);
  EXPECT_STREQ(location, L"http://127.0.0.1/next?code=4%2F0A&state=s1");
  free(location);
  wchar_t* custom = QueryHttpHeaderText(request.Get(), WINHTTP_QUERY_CONTENT_LENGTH, &error);
  ASSERT_NE(custom, nullptr);
  EXPECT_STREQ(custom, L"0");
  free(custom);
  // The server records exactly one request line, which checks that the method, path and query were
  // sent as given.
  auto lines = server.RequestLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "GET /start?x=1 HTTP/1.1");
}

TEST(Webutil, MissingHeaderGivesNullAndTheError) {
  LoopbackHttpServer server("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  ASSERT_TRUE(server.Started());
  HttpHandle session(
      DynWinHttpOpen(L"BBTest", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  ASSERT_NE(session.Get(), nullptr);
  HINTERNET raw = nullptr;
  ASSERT_TRUE(SendGet(session.Get(), server, L"/", &raw));
  HttpHandle request(raw);
  DWORD status = 0;
  ASSERT_EQ(QueryHttpStatusCode(request.Get(), &status), 0u);
  EXPECT_EQ(status, 404u);
  DWORD error = 0;
  // A response without Location gives null and the WinHTTP header-not-found code.
  EXPECT_EQ(QueryHttpLocation(request.Get(), &error), nullptr);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_WINHTTP_HEADER_NOT_FOUND));
  EXPECT_EQ(QueryHttpLocation(request.Get(), nullptr), nullptr);  // the error argument may be null
  // A request handle that was never sent has no status.
  EXPECT_NE(QueryHttpStatusCode(nullptr, &status), 0u);
}
