/*
 * Tests the HTTP job classes run on a cloud thread against the fake server. Buffer jobs grow a
 * heap buffer that can be handed to the caller zero-terminated; get-data jobs fill a caller's
 * array; get-file jobs stream to disk with progress reports; status jobs map the reply status to a
 * result. FakeCloudJobTest supplies drive_ and Aim, which points a job at a path on the fake
 * server, and results are read from job accessors, the server's log and the written file. The last
 * suites check that production endpoints use TLS on port 443, the test override of endpoints, and
 * each job class's IsKindOf names.
 */
#include "cloud/Clcloudjobhttp.h"
#include "cloud/Clouddriveexecutil.h"
#include "tests/cloud/Fakecloud.h"
#include "tests/cloud/Fakecloudjobtest.h"
#include "tests/support/Faultyfilesystem.h"
#include "tests/support/Tempfolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

class HttpJobs : public FakeCloudJobTest {};

// Reads in 8192-byte blocks until fread returns 0. A file that cannot be opened gives an empty
// string.
std::string ReadWholeFile(const std::wstring& path) {
  std::string data;
  FILE* file = _wfopen(path.c_str(), L"rb");
  if (!file) return data;
  char chunk[8192];
  size_t got;
  while ((got = fread(chunk, 1, sizeof(chunk), file)) > 0) data.append(chunk, got);
  fclose(file);
  return data;
}

// A 2048-byte body must end with capacity 4096, not 2048: one more chunk is added so a byte past
// the data stays free.
TEST_F(HttpJobs, BufferGrowsByOneChunkAndKeepsRoomForTheTerminator) {
  clCloudJobHttpBuffer job;
  Aim(job, L"/test/bytes?n=2048");
  EXPECT_EQ(0u, ExecuteCloudJob(&drive_, &job));
  EXPECT_EQ(200u, job.StatusCode());
  EXPECT_EQ(2048u, job.DataLength());
  EXPECT_EQ(4096u, job.Capacity());
  EXPECT_EQ(fakecloud::Pattern(2048), std::string(reinterpret_cast<char*>(job.Data()), job.DataLength()));
}

TEST_F(HttpJobs, BufferJobReturnsTheBodyZeroTerminated) {
  struct Case {
    const wchar_t* path;
    size_t length;
  } cases[] = {{L"/test/bytes?n=1", 1}, {L"/test/bytes?n=2047", 2047}, {L"/test/bytes?n=9000", 9000}};
  for (const Case& c : cases) {
    clCloudJobHttpBuffer job;
    Aim(job, c.path);
    DWORD result = 99;
    char* body = ExecuteHttpBufferJob(&drive_, &job, &result);
    ASSERT_NE(nullptr, body) << c.length;
    EXPECT_EQ(0u, result);
    EXPECT_EQ(fakecloud::Pattern(c.length), std::string(body, c.length));
    EXPECT_EQ(0, body[c.length]);
    // The job no longer holds the body, so the free below is its only release.
    EXPECT_EQ(nullptr, job.Data());  // detached: the caller owns it now
    std::free(body);
  }
}

// Even with no starting capacity, the buffer ends with a zero at body[2048].
TEST_F(HttpJobs, BufferJobWithoutInitialCapacityStillLeavesTheTerminatorByte) {
  clCloudJobHttpBuffer job;
  job.InitialCapacity = 0;
  Aim(job, L"/test/bytes?n=2048");
  DWORD result = 99;
  char* body = ExecuteHttpBufferJob(&drive_, &job, &result);
  ASSERT_NE(nullptr, body);
  EXPECT_EQ(0, body[2048]);
  std::free(body);
}

// An empty 200 body gives null with result 0, while a 404 gives null with result 1 and keeps the
// status code readable.
TEST_F(HttpJobs, EmptyBodyAndOtherStatusesGiveNull) {
  clCloudJobHttpBuffer empty;
  Aim(empty, L"/test/bytes?n=0");
  DWORD result = 99;
  EXPECT_EQ(nullptr, ExecuteHttpBufferJob(&drive_, &empty, &result));
  EXPECT_EQ(0u, result);

  clCloudJobHttpBuffer missing;
  Aim(missing, L"/no/such/endpoint");
  EXPECT_EQ(nullptr, ExecuteHttpBufferJob(&drive_, &missing, &result));
  EXPECT_EQ(1u, result);
  EXPECT_EQ(404u, missing.StatusCode());
}

// A 10000-byte body against a 5000-byte cap returns ERROR_INSUFFICIENT_BUFFER; a fresh job's
// default cap is 64 MiB.
TEST_F(HttpJobs, ReplyOverTheBodyCapFails) {
  clCloudJobHttpBuffer job;
  job.MaxBodyBytes = 5000;
  Aim(job, L"/test/bytes?n=10000");
  EXPECT_EQ(DWORD(ERROR_INSUFFICIENT_BUFFER), ExecuteCloudJob(&drive_, &job));
  EXPECT_EQ(64u * 1024 * 1024, clCloudJobHttpBuffer().MaxBodyBytes);
}

// A body that never ends reaches the cap after a few moves of the buffer, not
// after one move per read chunk (which made the time grow with the square).
TEST_F(HttpJobs, EndlessBodyReachesTheCapWithFewMoves) {
  // For caps of 1 MiB and 8 MiB, the kept data lies between half the cap and the cap, the capacity
  // never exceeds cap+1, and the growth count stays at 13 or below.
  for (DWORD cap : {DWORD(1) << 20, DWORD(8) << 20}) {
    clCloudJobHttpBuffer job;
    job.MaxBodyBytes = cap;
    Aim(job, L"/test/endless");
    EXPECT_EQ(DWORD(ERROR_INSUFFICIENT_BUFFER), ExecuteCloudJob(&drive_, &job)) << cap;
    EXPECT_LE(job.DataLength(), cap);
    EXPECT_GT(job.DataLength(), cap / 2);
    EXPECT_LE(job.Capacity(), cap + 1);
    // From 2 KiB, doubling reaches 8 MiB in 12 moves.
    EXPECT_LE(job.Growths(), 13u) << cap;
    EXPECT_EQ(fakecloud::Pattern(4096), std::string(reinterpret_cast<char*>(job.Data()), 4096));
  }
}

// Ten bytes into an 8-byte destination return NTE_BUFFER_TOO_SMALL with a received length of 0; a
// 10-byte destination takes them all.
TEST_F(HttpJobs, CallerBufferOverflowKeepsWhatFitted) {
  char destination[8] = {};
  clCloudJobHttpGetData job;
  job.Destination = destination;
  job.DestinationCapacity = sizeof(destination);
  Aim(job, L"/test/bytes?n=10");
  EXPECT_EQ(DWORD(NTE_BUFFER_TOO_SMALL), ExecuteCloudJob(&drive_, &job));
  EXPECT_EQ(0u, job.ReceivedLength());

  char exact[10] = {};
  clCloudJobHttpGetData fits;
  fits.Destination = exact;
  fits.DestinationCapacity = sizeof(exact);
  Aim(fits, L"/test/bytes?n=10");
  EXPECT_EQ(0u, ExecuteCloudJob(&drive_, &fits));
  EXPECT_EQ(10u, fits.ReceivedLength());
  EXPECT_EQ(fakecloud::Pattern(10), std::string(exact, 10));
}

// Shared by the download tests: every reported done value, the last total, and an optional thread
// to cancel.
struct ProgressLog {
  std::vector<uint64_t> done;
  uint64_t total = 0;
  clCloudThread* cancelDrive = nullptr;
};

// user must point at a ProgressLog. When cancelDrive is set, every report raises cancel, so the
// first report already ends the stream.
void RecordProgress(void* user, uint64_t done, uint64_t total) {
  ProgressLog* log = static_cast<ProgressLog*>(user);
  log->done.push_back(done);
  log->total = total;
  if (log->cancelDrive) log->cancelDrive->RequestCancel();
}

// The file must match the 150000-byte pattern. Reports rise strictly, end at 150000, and step by
// at most 65536 bytes each.
TEST_F(HttpJobs, FileDownloadWritesTheBodyAndReportsGrowingTotals) {
  TempFolder folder;
  std::wstring path = folder.Path() + L"\\download.bin";
  ProgressLog log;
  clCloudJobHttpGetFile job;
  Aim(job, L"/test/bytes?n=150000");
  job.LocalPath = path.c_str();
  job.TotalSize = 150000;
  job.Progress = &RecordProgress;
  job.ProgressUser = &log;
  EXPECT_EQ(0u, ExecuteCloudJob(&drive_, &job));
  EXPECT_EQ(150000u, job.WrittenBytes());
  EXPECT_EQ(fakecloud::Pattern(150000), ReadWholeFile(path));
  ASSERT_FALSE(log.done.empty());
  EXPECT_EQ(150000u, log.done.back());
  EXPECT_EQ(150000u, log.total);
  for (size_t i = 1; i < log.done.size(); ++i) {
    EXPECT_LT(log.done[i - 1], log.done[i]);
    EXPECT_LE(log.done[i] - log.done[i - 1], 65536u);  // one chunk at most per report
  }
}

TEST_F(HttpJobs, DownloadLongerThanAnnouncedFails) {
  TempFolder folder;
  std::wstring path = folder.Path() + L"\\long.bin";
  clCloudJobHttpGetFile job;
  Aim(job, L"/test/bytes?n=5000");
  job.LocalPath = path.c_str();
  // The body is 5000 bytes but only 4000 are announced, so the job returns ERROR_FILE_TOO_LARGE.
  job.TotalSize = 4000;
  EXPECT_EQ(ERROR_FILE_TOO_LARGE, ExecuteCloudJob(&drive_, &job));
}

TEST_F(HttpJobs, CancelDuringTheStreamEndsTheDownload) {
  TempFolder folder;
  std::wstring path = folder.Path() + L"\\cancelled.bin";
  ProgressLog log;
  log.cancelDrive = &drive_;
  clCloudJobHttpGetFile job;
  // 400000 bytes in 4096-byte pieces with a 20 ms delay give the first report's cancel time to
  // stop the stream early; the file holds exactly the bytes counted as written.
  Aim(job, L"/test/slow?n=400000&chunk=4096&delay=20");
  job.LocalPath = path.c_str();
  job.Progress = &RecordProgress;
  job.ProgressUser = &log;
  EXPECT_EQ(ERROR_CANCELLED, ExecuteCloudJob(&drive_, &job));
  EXPECT_LT(job.WrittenBytes(), 400000u);
  EXPECT_EQ(std::string(fakecloud::Pattern(size_t(job.WrittenBytes()))), ReadWholeFile(path));  // closed, in place
}

// The disk takes part of the body, then no more (or takes less of a write
// than it was given): the download fails and never counts as whole.
TEST_F(HttpJobs, AWriteTheDiskDoesNotTakeWholeFailsTheDownload) {
  enum class FAULT { FILL_UP, FAIL, SHORTEN };
  const struct {
    const char* Name;
    FAULT Fault;
    DWORD Expected;
  } cases[] = {
      {"disk fills up after 70000 bytes", FAULT::FILL_UP, ERROR_DISK_FULL},
      {"every write fails", FAULT::FAIL, ERROR_WRITE_FAULT},
      {"writes take half of their bytes", FAULT::SHORTEN, ERROR_HANDLE_DISK_FULL},
  };
  // Each case uses a fresh folder and fault file system. It needs the case's error code, fewer
  // than 150000 written bytes, no final report of 150000, and at least one WriteFile call.
  for (const auto& c : cases) {
    TempFolder folder;
    const std::wstring path = folder.Path() + L"\\download.bin";
    clFaultyFileSystem fs;
    if (c.Fault == FAULT::FILL_UP) fs.FillUpAfter(path, 70000);
    if (c.Fault == FAULT::FAIL) fs.FailWrites(path, ERROR_WRITE_FAULT);
    if (c.Fault == FAULT::SHORTEN) fs.ShortenWrites(path);
    ProgressLog log;
    clCloudJobHttpGetFile job;
    Aim(job, L"/test/bytes?n=150000");
    job.LocalPath = path.c_str();
    job.TotalSize = 150000;
    job.Progress = &RecordProgress;
    job.ProgressUser = &log;
    EXPECT_EQ(c.Expected, ExecuteCloudJob(&drive_, &job)) << c.Name;
    EXPECT_LT(job.WrittenBytes(), 150000u) << c.Name;
    EXPECT_TRUE(log.done.empty() || log.done.back() < 150000u) << c.Name;
    EXPECT_GT(fs.CallsOf("WriteFile"), 0u) << c.Name;
  }
}

// The local file is made before any request: a path in missing folders returns
// ERROR_PATH_NOT_FOUND and leaves the server log empty.
TEST_F(HttpJobs, FileThatCannotBeCreatedSendsNoRequest) {
  TempFolder folder;
  std::wstring path = folder.Path() + L"\\missing\\folder\\x.bin";
  clCloudJobHttpGetFile job;
  Aim(job, L"/test/bytes?n=10");
  job.LocalPath = path.c_str();
  EXPECT_EQ(ERROR_PATH_NOT_FOUND, ExecuteCloudJob(&drive_, &job));
  EXPECT_TRUE(fakecloud::Log().empty());
}

// A 302 makes the status job return 1, and the log holds one GET and no follow-up request.
TEST_F(HttpJobs, RedirectIsNotFollowed) {
  clCloudJobHttpBuffer job;
  Aim(job, L"/test/redirect");
  EXPECT_EQ(1u, ExecuteHttpStatusJob(&drive_, &job));
  EXPECT_EQ(302u, job.StatusCode());
  std::vector<std::string> log = fakecloud::Log();
  ASSERT_EQ(1u, log.size());
  EXPECT_EQ(0u, log[0].rfind("GET /test/redirect HTTP/1.1\r\n", 0));
}

// POST with two extra headers and a body that the echo endpoint sends back. The request must carry
// the user agent, the custom header and Content-Length 10.
TEST_F(HttpJobs, RequestGoesOutWithAgentHeadersAndBody) {
  clCloudJobHttpBuffer job;
  Aim(job, L"/test/echo");
  job.Verb = L"POST";
  job.Headers = L"X-Probe: one\r\nContent-Type: text/plain";
  job.SetBody("hello body");
  DWORD result = 99;
  char* body = ExecuteHttpBufferJob(&drive_, &job, &result);
  ASSERT_NE(nullptr, body);
  EXPECT_STREQ("hello body", body);
  std::free(body);
  std::vector<std::string> log = fakecloud::Log();
  ASSERT_EQ(1u, log.size());
  const std::string& request = log[0];
  EXPECT_EQ(0u, request.rfind("POST /test/echo HTTP/1.1\r\n", 0));
  EXPECT_NE(std::string::npos, request.find("\r\nUser-Agent: CloudHTTP Vexo/1.0\r\n"));
  EXPECT_NE(std::string::npos, request.find("\r\nX-Probe: one\r\n"));
  EXPECT_NE(std::string::npos, request.find("\r\nContent-Length: 10\r\n"));
  // The blank line and body end the request: "\r\n\r\n" is 4 bytes and "hello body" 10, so they
  // start 14 bytes before its end.
  EXPECT_EQ(request.size() - 14, request.find("\r\n\r\nhello body"));
}

// Only 200 gives 0; 201, 204, 206 and 500 all give 1. Control sets the /faulty reply status before
// each job.
TEST_F(HttpJobs, StatusJobTable) {
  struct Case {
    const char* status;
    DWORD expected;
  } cases[] = {{"200", 0}, {"201", 1}, {"204", 1}, {"206", 1}, {"500", 1}};
  for (const Case& c : cases) {
    fakecloud::Control("/__fake/fault", std::string("{\"path\": \"/faulty\", \"status\": ") + c.status + "}");
    clCloudJobHttpClient job;
    Aim(job, L"/faulty");
    EXPECT_EQ(c.expected, ExecuteHttpStatusJob(&drive_, &job)) << c.status;
  }
}

// Port 1 refuses the connection, and the result is neither 0 nor 1, so transport errors stay
// distinct from a status failure.
TEST_F(HttpJobs, TransportErrorsPassThrough) {
  clCloudJobHttpClient refused;
  refused.SetEndpoint(CLOUD_ENDPOINT{L"127.0.0.1", 1, false});
  refused.ObjectPath = L"/";
  DWORD result = ExecuteHttpStatusJob(&drive_, &refused);
  EXPECT_NE(0u, result);
  EXPECT_NE(1u, result);

  // TLS is chosen by the endpoint's flag, not by the port: a secure request
  // to the plain fake server cannot complete.
  clCloudJobHttpClient secure;
  secure.SetEndpoint(CLOUD_ENDPOINT{L"127.0.0.1", fakecloud::Port(), true});
  secure.ObjectPath = L"/test/bytes?n=5";
  EXPECT_NE(0u, ExecuteCloudJob(&drive_, &secure));
}

TEST_F(HttpJobs, TruncatedBodyFails) {
  fakecloud::Control("/__fake/fault", "{\"path\": \"/cut\", \"status\": 200, \"truncate\": true, \"body\": \"" +
                                          std::string(400, 'x') + "\"}");
  clCloudJobHttpBuffer job;
  Aim(job, L"/cut");
  EXPECT_NE(0u, ExecuteCloudJob(&drive_, &job));
}

// All six production endpoints use TLS on port 443. Overriding DropboxApi with the plain fake
// endpoint and then resetting brings back both its host and its Secure flag.
TEST(CloudEndpoints, ProductionServicesAreReachedOverTls) {
  const CLOUD_ENDPOINTS& production = GetProductionCloudEndpoints();
  const CLOUD_ENDPOINT* all[] = {&production.DropboxWeb,   &production.DropboxApi, &production.DropboxContent,
                                 &production.GoogleSignIn, &production.GoogleApi,  &production.GoogleToken};
  for (const CLOUD_ENDPOINT* endpoint : all) {
    EXPECT_TRUE(endpoint->Secure) << endpoint->Host;
    EXPECT_EQ(443, endpoint->Port) << endpoint->Host;
  }
  CLOUD_ENDPOINTS local = production;
  local.DropboxApi = fakecloud::Endpoint();
  SetCloudEndpointsForTest(local);
  EXPECT_FALSE(GetCloudEndpoints().DropboxApi.Secure);
  ResetCloudEndpointsForTest();
  EXPECT_TRUE(GetCloudEndpoints().DropboxApi.Secure);
  EXPECT_STREQ(production.DropboxApi.Host, GetCloudEndpoints().DropboxApi.Host);
}

// Each job is a clCloudJob and a clCloudJobHttpClient, and none is a clNetThread. Of the three
// derived names, each job matches only its own, so none of them derives from another.
TEST(HttpJobKinds, IsKindOfTable) {
  clCloudJobHttpClient client;
  clCloudJobHttpBuffer buffer;
  clCloudJobHttpGetData data;
  clCloudJobHttpGetFile file;
  const clCloudJob* jobs[] = {&client, &buffer, &data, &file};
  const char* names[] = {"clCloudJobHttpClient", "clCloudJobHttpBuffer", "clCloudJobHttpGetData",
                         "clCloudJobHttpGetFile"};
  for (int j = 0; j < 4; ++j) {
    EXPECT_TRUE(jobs[j]->IsKindOf("clCloudJob"));
    EXPECT_TRUE(jobs[j]->IsKindOf("clCloudJobHttpClient"));
    EXPECT_FALSE(jobs[j]->IsKindOf("clNetThread"));
    for (int n = 1; n < 4; ++n) EXPECT_EQ(j == n, jobs[j]->IsKindOf(names[n])) << j << names[n];
  }
}

}  // namespace
