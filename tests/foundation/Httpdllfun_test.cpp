// HTTP Server API and WinHTTP tables: the guarded server calls with their
// one-time initialisation, and the wrappers' missing paths.
#include <gtest/gtest.h>

#include <string>

#include "foundation/Httpapidllfun.h"
#include "foundation/Winhttpdllfun.h"

namespace {

// A library name that no system has, so a table reset to it finds no module and every wrapper
// takes its missing-library path.
const char* const kMissingLibrary = "bb_no_such_library.dll";

// ---- HTTP Server API on a fake table ----

struct FakeHttpServer {
  // Calls are counted per fake, so a test can prove that a wrapper did or did not reach the table.
  int initializeCalls, terminateCalls, createCalls, addCalls, removeCalls, receiveCalls, sendCalls;
  ULONG initializeResult, terminateResult;
  HTTPAPI_VERSION version;
  // The fakes keep the arguments they last received, so tests can check that the wrappers pass
  // fixed flags and reserved values.
  ULONG initializeFlags, terminateFlags, createReserved, receiveFlags, sendFlags;
  const void* addReserved;
  bool sendExtrasEmpty;
};
// Every fake and test in the fixture shares this record. SetUp replaces it with a zeroed one
// before each test, so counts never carry over.
FakeHttpServer g_Server;

ULONG WINAPI FakeInitialize(HTTPAPI_VERSION version, ULONG flags, PVOID) {
  ++g_Server.initializeCalls;
  g_Server.version = version;
  g_Server.initializeFlags = flags;
  return g_Server.initializeResult;
}
ULONG WINAPI FakeTerminate(ULONG flags, PVOID) {
  ++g_Server.terminateCalls;
  g_Server.terminateFlags = flags;
  return g_Server.terminateResult;
}
ULONG WINAPI FakeCreate(PHANDLE queue, ULONG reserved) {
  ++g_Server.createCalls;
  g_Server.createReserved = reserved;
  *queue = reinterpret_cast<HANDLE>(0x55);
  return 0;
}
ULONG WINAPI FakeAddUrl(HANDLE, PCWSTR, PVOID reserved) {
  ++g_Server.addCalls;
  g_Server.addReserved = reserved;
  return 0;
}
ULONG WINAPI FakeRemoveUrl(HANDLE, PCWSTR) {
  ++g_Server.removeCalls;
  return 0;
}
ULONG WINAPI FakeReceive(HANDLE, HTTP_REQUEST_ID, ULONG flags, PHTTP_REQUEST, ULONG, PULONG, LPOVERLAPPED) {
  ++g_Server.receiveCalls;
  g_Server.receiveFlags = flags;
  // ERROR_MORE_DATA comes back so the test can see the wrapper pass the entry's answer through
  // unchanged instead of turning it into success.
  return ERROR_MORE_DATA;
}
ULONG WINAPI FakeSend(HANDLE, HTTP_REQUEST_ID, ULONG flags, PHTTP_RESPONSE, PVOID cachePolicy, PULONG, PVOID reserved2,
                      ULONG reserved3, LPOVERLAPPED overlapped, PVOID logData) {
  ++g_Server.sendCalls;
  g_Server.sendFlags = flags;
  // True only when the wrapper passed null for the cache policy, the second reserved value, the
  // overlapped pointer and the log data, and zero for the third reserved value.
  g_Server.sendExtrasEmpty = !cachePolicy && !reserved2 && reserved3 == 0 && !overlapped && !logData;
  return 0;
}

class HttpServerTest : public ::testing::Test {
 protected:
  // Each test starts with a table whose seven server entries point at the fakes above. TearDown
  // resets it so later tests load the real library.
  void SetUp() override {
    g_Server = FakeHttpServer{};
    // Preset to 99 so that a later expectation of 0 shows the wrapper passed 0, and not that the
    // field kept its zeroed start.
    g_Server.receiveFlags = g_Server.sendFlags = 99;
    HTTPSERVER_API_TABLE* table = InstallEmptyHttpServerApiTableForTest();
    table->pHttpInitialize = &FakeInitialize;
    table->pHttpTerminate = &FakeTerminate;
    table->pHttpCreateHttpHandle = &FakeCreate;
    table->pHttpAddUrl = &FakeAddUrl;
    table->pHttpRemoveUrl = &FakeRemoveUrl;
    table->pHttpReceiveHttpRequest = &FakeReceive;
    table->pHttpSendHttpResponse = &FakeSend;
  }
  void TearDown() override { ResetHttpServerApiTableForTest(); }
};

// Until HttpServerInitialize succeeds, every server call answers 1 and none reaches the table.
// Terminate then does not call the table either.
TEST_F(HttpServerTest, CallsBeforeInitialisationAnswerOneWithoutCallingTheSystem) {
  HANDLE queue = nullptr;
  ULONG bytes = 0;
  HTTP_RESPONSE response = {};
  BYTE request[512];
  EXPECT_EQ(HttpServerCreateHandle(&queue), 1u);
  EXPECT_EQ(HttpServerAddUrl(queue, L"http://localhost:50001/"), 1u);
  EXPECT_EQ(HttpServerRemoveUrl(queue, L"http://localhost:50001/"), 1u);
  EXPECT_EQ(
      HttpServerReceiveRequest(queue, 0, reinterpret_cast<PHTTP_REQUEST>(request), sizeof(request), &bytes, nullptr),
      1u);
  EXPECT_EQ(HttpServerSendResponse(queue, 0, &response, &bytes), 1u);
  EXPECT_EQ(
      g_Server.createCalls + g_Server.addCalls + g_Server.removeCalls + g_Server.receiveCalls + g_Server.sendCalls, 0);
  HttpServerTerminate();
  EXPECT_EQ(g_Server.terminateCalls, 0);
}

// Initialization asks for version 2.0 with HTTP_INITIALIZE_SERVER and happens only once: the
// second call answers 0 without calling the table again.
TEST_F(HttpServerTest, InitialiseOnceThenPassCallsOn) {
  ASSERT_EQ(HttpServerInitialize(), 0u);
  EXPECT_EQ(g_Server.version.HttpApiMajorVersion, 2);
  EXPECT_EQ(g_Server.version.HttpApiMinorVersion, 0);
  EXPECT_EQ(g_Server.initializeFlags, static_cast<ULONG>(HTTP_INITIALIZE_SERVER));
  EXPECT_EQ(HttpServerInitialize(), 0u);
  EXPECT_EQ(g_Server.initializeCalls, 1);
  EXPECT_TRUE(IsHttpServerInitialized());

  HANDLE queue = nullptr;
  ASSERT_EQ(HttpServerCreateHandle(&queue), 0u);
  EXPECT_EQ(queue, reinterpret_cast<HANDLE>(0x55));
  EXPECT_EQ(g_Server.createReserved, 0u);
  // Set to a non-null address first, so the null seen afterwards proves the wrapper passed a null
  // reserved pointer.
  g_Server.addReserved = &g_Server;
  EXPECT_EQ(HttpServerAddUrl(queue, L"http://localhost:50001/"), 0u);
  EXPECT_EQ(g_Server.addReserved, nullptr);
  EXPECT_EQ(HttpServerRemoveUrl(queue, L"http://localhost:50001/"), 0u);
  BYTE request[512];
  ULONG bytes = 0;
  EXPECT_EQ(
      HttpServerReceiveRequest(queue, 0, reinterpret_cast<PHTTP_REQUEST>(request), sizeof(request), &bytes, nullptr),
      static_cast<ULONG>(ERROR_MORE_DATA));
  EXPECT_EQ(g_Server.receiveFlags, 0u);
  HTTP_RESPONSE response = {};
  EXPECT_EQ(HttpServerSendResponse(queue, 7, &response, &bytes), 0u);
  EXPECT_EQ(g_Server.sendFlags, 0u);
  EXPECT_TRUE(g_Server.sendExtrasEmpty);

  // Termination uses the same flag as initialization and clears the state. After it, calls answer
  // 1 again, as they did before initialization.
  HttpServerTerminate();
  EXPECT_EQ(g_Server.terminateFlags, static_cast<ULONG>(HTTP_INITIALIZE_SERVER));
  EXPECT_FALSE(IsHttpServerInitialized());
  EXPECT_EQ(HttpServerAddUrl(queue, L"http://localhost:50001/"), 1u);
}

// A failed initialization returns the table's error and is not remembered, so the next call tries
// again and two calls reach the fake.
TEST_F(HttpServerTest, FailedInitialisationIsReportedAndNotRemembered) {
  g_Server.initializeResult = ERROR_ACCESS_DENIED;
  EXPECT_EQ(HttpServerInitialize(), static_cast<ULONG>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(IsHttpServerInitialized());
  g_Server.initializeResult = 0;
  EXPECT_EQ(HttpServerInitialize(), 0u);
  EXPECT_EQ(g_Server.initializeCalls, 2);
}

// A failed termination leaves the server marked initialized, so a later terminate can retry and
// clear it.
TEST_F(HttpServerTest, FailedTerminationKeepsTheFlag) {
  ASSERT_EQ(HttpServerInitialize(), 0u);
  g_Server.terminateResult = ERROR_INVALID_PARAMETER;
  HttpServerTerminate();
  EXPECT_TRUE(IsHttpServerInitialized());
  g_Server.terminateResult = 0;
  HttpServerTerminate();
  EXPECT_FALSE(IsHttpServerInitialized());
}

// There are two setups. With the library missing, every call answers ERROR_INSUFFICIENT_BUFFER.
// With a table lacking the entries, every call answers ERROR_INVALID_FUNCTION. In both, the same
// code is set as the last error.
TEST(HttpServerTableTest, MissingLibraryAnswers122AndMissingEntryAnswers1) {
  struct {
    const char* library;
    bool emptyTable;
    ULONG answer;
  } setups[] = {
      {kMissingLibrary, false, ERROR_INSUFFICIENT_BUFFER},
      {nullptr, true, ERROR_INVALID_FUNCTION},
  };
  for (const auto& setup : setups) {
    ResetHttpServerApiTableForTest(setup.library);
    if (setup.emptyTable) InstallEmptyHttpServerApiTableForTest();
    // Cleared first so the equality below proves the call set the last error itself.
    SetLastError(0);
    EXPECT_EQ(HttpServerInitialize(), setup.answer);
    EXPECT_EQ(GetLastError(), setup.answer);
    EXPECT_FALSE(IsHttpServerInitialized());

    HANDLE queue = nullptr;
    ULONG bytes = 0;
    HTTP_RESPONSE response = {};
    const HTTPAPI_VERSION version = HTTPAPI_VERSION_2;
    // The raw Dyn wrappers answer the same code as the guarded ones when the library or the entry
    // is missing.
    EXPECT_EQ(DynHttpInitialize(version, HTTP_INITIALIZE_SERVER, nullptr), setup.answer);
    EXPECT_EQ(DynHttpTerminate(HTTP_INITIALIZE_SERVER, nullptr), setup.answer);
    EXPECT_EQ(DynHttpCreateHttpHandle(&queue, 0), setup.answer);
    EXPECT_EQ(DynHttpAddUrl(queue, L"http://localhost:1/", nullptr), setup.answer);
    EXPECT_EQ(DynHttpRemoveUrl(queue, L"http://localhost:1/"), setup.answer);
    EXPECT_EQ(DynHttpReceiveHttpRequest(queue, 0, 0, nullptr, 0, &bytes, nullptr), setup.answer);
    // Cleared again so the send wrapper's own last error is checked, not one left by an earlier
    // call.
    SetLastError(0);
    EXPECT_EQ(DynHttpSendHttpResponse(queue, 0, 0, &response, nullptr, &bytes, nullptr, 0, nullptr, nullptr),
              setup.answer);
    EXPECT_EQ(GetLastError(), setup.answer);
  }
  ResetHttpServerApiTableForTest();
}

// Uses the real library: it initializes, creates a request queue and registers a loopback URL
// prefix, then undoes each step in reverse order.
TEST(HttpServerTableTest, RealServerApiOnLoopback) {
  ResetHttpServerApiTableForTest();
  ASSERT_EQ(HttpServerInitialize(), 0u);
  HANDLE queue = nullptr;
  ASSERT_EQ(HttpServerCreateHandle(&queue), 0u);
  ASSERT_NE(queue, nullptr);
  // A few ports in case one is taken by another program.
  ULONG added = 1;
  std::wstring prefix;
  // Ports 50917 to 50926 are tried in turn, stopping at the first prefix that registers. The
  // prefix variable then holds that registered prefix for the removal.
  for (int port = 50917; port < 50927 && added != 0; ++port) {
    prefix = L"http://127.0.0.1:" + std::to_wstring(port) + L"/bbtest/";
    added = HttpServerAddUrl(queue, prefix.c_str());
  }
  EXPECT_EQ(added, 0u);
  EXPECT_EQ(HttpServerRemoveUrl(queue, prefix.c_str()), 0u);
  CloseHandle(queue);
  HttpServerTerminate();
  EXPECT_FALSE(IsHttpServerInitialized());
  ResetHttpServerApiTableForTest();
}

// ---- WinHTTP ----

TEST(WinHttpTableTest, CrackUrlAndSessionThroughTheWrappers) {
  ResetWinHttpApiTableForTest();
  const wchar_t* url = L"https://api.example.com:8443/2/files/list?x=1";
  URL_COMPONENTS parts = {};
  parts.dwStructSize = sizeof(parts);
  // Nonzero lengths with null pointers ask WinHttpCrackUrl to point each part into url itself
  // instead of copying it, so each part is read with its length.
  parts.dwHostNameLength = 1;
  parts.dwUrlPathLength = 1;
  parts.dwExtraInfoLength = 1;
  ASSERT_TRUE(DynWinHttpCrackUrl(url, 0, 0, &parts));
  EXPECT_EQ(std::wstring(parts.lpszHostName, parts.dwHostNameLength), L"api.example.com");
  EXPECT_EQ(parts.nPort, 8443);
  EXPECT_EQ(std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength), L"/2/files/list");
  EXPECT_EQ(std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength), L"?x=1");

  // No request is ever sent, so nothing needs to listen on port 9. Only creating, configuring and
  // closing handles is checked.
  HINTERNET session =
      DynWinHttpOpen(L"BB test", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  ASSERT_NE(session, nullptr);
  EXPECT_TRUE(DynWinHttpSetTimeouts(session, 1000, 1000, 1000, 1000));
  HINTERNET connection = DynWinHttpConnect(session, L"127.0.0.1", 9, 0);
  ASSERT_NE(connection, nullptr);
  HINTERNET request =
      DynWinHttpOpenRequest(connection, L"GET", L"/", nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, 0);
  ASSERT_NE(request, nullptr);
  // A length of -1 as a DWORD tells WinHTTP that the header string is null-terminated.
  EXPECT_TRUE(DynWinHttpAddRequestHeaders(request, L"X-Test: 1", static_cast<DWORD>(-1), WINHTTP_ADDREQ_FLAG_ADD));
  EXPECT_TRUE(DynWinHttpCloseHandle(request));
  EXPECT_TRUE(DynWinHttpCloseHandle(connection));
  EXPECT_TRUE(DynWinHttpCloseHandle(session));
}

// Each lambda makes one wrapper call with a null handle or minimal arguments and answers whether
// the wrapper returned its failure value.
TEST(WinHttpTableTest, WrappersAnswerNullOrFalseWithALastErrorWhenMissing) {
  using Call = bool (*)();  // true when the call answered its failure value
  const Call calls[] = {
      [] { return DynWinHttpOpen(L"x", 0, nullptr, nullptr, 0) == nullptr; },
      [] { return DynWinHttpConnect(nullptr, L"h", 80, 0) == nullptr; },
      [] { return DynWinHttpOpenRequest(nullptr, L"GET", L"/", nullptr, nullptr, nullptr, 0) == nullptr; },
      [] { return DynWinHttpCloseHandle(nullptr) == FALSE; },
      [] { return DynWinHttpSendRequest(nullptr, nullptr, 0, nullptr, 0, 0, 0) == FALSE; },
      [] { return DynWinHttpReceiveResponse(nullptr, nullptr) == FALSE; },
      [] {
        DWORD available = 0;
        return DynWinHttpQueryDataAvailable(nullptr, &available) == FALSE;
      },
      [] {
        char buffer[4];
        DWORD read = 0;
        return DynWinHttpReadData(nullptr, buffer, sizeof(buffer), &read) == FALSE;
      },
      [] {
        DWORD value = 0;
        return DynWinHttpSetOption(nullptr, WINHTTP_OPTION_REDIRECT_POLICY, &value, sizeof(value)) == FALSE;
      },
      [] {
        DWORD value = 0, length = sizeof(value);
        return DynWinHttpQueryOption(nullptr, WINHTTP_OPTION_REDIRECT_POLICY, &value, &length) == FALSE;
      },
      [] { return DynWinHttpAddRequestHeaders(nullptr, L"A: b", static_cast<DWORD>(-1), 0) == FALSE; },
      [] {
        URL_COMPONENTS parts = {};
        parts.dwStructSize = sizeof(parts);
        return DynWinHttpCrackUrl(L"http://h/", 0, 0, &parts) == FALSE;
      },
      [] { return DynWinHttpSetTimeouts(nullptr, 1, 1, 1, 1) == FALSE; },
      [] {
        DWORD status = 0, length = sizeof(status);
        return DynWinHttpQueryHeaders(nullptr, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, nullptr, &status,
                                      &length, nullptr) == FALSE;
      },
  };
  struct {
    const char* library;
    bool emptyTable;
    DWORD error;
  } setups[] = {
      {kMissingLibrary, false, ERROR_MOD_NOT_FOUND},
      {nullptr, true, ERROR_PROC_NOT_FOUND},
  };
  // With the library missing, each wrapper must set ERROR_MOD_NOT_FOUND. With a table lacking the
  // entries, each must set ERROR_PROC_NOT_FOUND.
  for (const auto& setup : setups) {
    ResetWinHttpApiTableForTest(setup.library);
    if (setup.emptyTable) InstallEmptyWinHttpApiTableForTest();
    for (size_t i = 0; i < sizeof(calls) / sizeof(calls[0]); ++i) {
      SetLastError(0);
      // The index in the message names which lambda in calls failed.
      EXPECT_TRUE(calls[i]()) << "call " << i;
      EXPECT_EQ(GetLastError(), setup.error) << "call " << i;
    }
  }
  // Leaves the real table behind for later tests.
  ResetWinHttpApiTableForTest();
}

}  // namespace
