/*
 * Tests uploads by the Google Drive client against a fake server. Files of one mebibyte or less go
 * in a single media PATCH; larger ones open a resumable session with a POST and then send
 * one-mebibyte PUT chunks, each with a Content-Range header. SetUp resets the fake server, points
 * the endpoints at it, loads tokens into the drive, starts the drive's thread and makes a
 * "Reports" folder under root; TearDown stops the drive and restores the endpoints. Outcomes are
 * read from the fake server's request log through Requests and from the file-wide progress list
 * that RecordProgress fills.
 */
#include "cloud/Clgoogledrive.h"
#include "cloud/Cloudendpoints.h"
#include "foundation/Fileutil.h"
#include "tests/cloud/Fakecloud.h"
#include "tests/cloud/Fakegoogle.h"
#include "tests/support/Tempfolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// 1048576 bytes. In these tests it is both the largest size sent as one media request and the
// chunk size expected in each Content-Range.
constexpr uint32_t kMiB = 1024 * 1024;

// File-wide so the plain function callback can reach it; SetUp clears it, so each test sees only
// its own reports.
std::vector<std::string> g_progress;
int g_cancelAfter = 0;  // raise the drive's cancel request at this report

// Stores each report as "done/total", e.g. "1048576/2097152". When g_cancelAfter is nonzero and
// this is the report with that number, it raises the drive's cancel request, so the upload stops
// before its next chunk.
void RecordProgress(clCloudDrive* drive, uint64_t done, uint64_t total) {
  g_progress.push_back(std::to_string(done) + "/" + std::to_string(total));
  if (g_cancelAfter && int(g_progress.size()) == g_cancelAfter) static_cast<clCloudThread*>(drive)->RequestCancel();
}

class GoogleUpload : public ::testing::Test {
 protected:
  void SetUp() override {
    // A port of 0 means the fake server is not up, and every later step would fail against
    // nothing.
    ASSERT_NE(0, fakecloud::Port()) << "fake cloud server not running";
    fakecloud::Reset();
    fakegoogle::AimEndpoints();
    fakegoogle::AddTokens("access-1", "refresh-1");
    // Endpoints are aimed and tokens added before the drive reads its token text and starts, so
    // its requests reach the fake server carrying access-1.
    ASSERT_TRUE(drive_.SetTokenText(fakegoogle::TokenText()));
    ASSERT_EQ(0u, drive_.Start());
    // Keeps the folder id AddFolder returns, so AddFile can place items inside Reports.
    reports_ = fakegoogle::AddFolder("root", "Reports");
    g_progress.clear();
    g_cancelAfter = 0;
  }
  void TearDown() override {
    drive_.Stop();
    ResetCloudEndpointsForTest();
  }

  // Each call writes a new file (up1.bin, up2.bin, ...), so several uploads in one test never
  // share a local path.
  std::wstring LocalFile(const std::string& data) {
    std::wstring path = folder_.Sub(L"up" + std::to_wstring(++files_) + L".bin");
    EXPECT_EQ(0u, WriteBufferToFile(path.c_str(), data.data(), data.size()));
    return path;
  }

  // The logged requests whose first line starts with the text.
  static std::vector<std::string> Requests(const std::string& start) {
    std::vector<std::string> found;
    for (const std::string& request : fakecloud::Log()) {
      // rfind with position 0 only matches at the start, so this is a prefix test on the request's
      // first line.
      if (request.rfind(start, 0) == 0) found.push_back(request);
    }
    return found;
  }

  clGoogleDrive drive_;
  TempFolder folder_;
  std::string reports_;
  int files_ = 0;
};

// Exactly one mebibyte still counts as small: one PATCH with Content-Length 1048576, no PUT, and
// two reports, 0 before sending and the total after.
TEST_F(GoogleUpload, OneMebibyteGoesInOneMediaRequest) {
  std::string data = fakecloud::Pattern(kMiB);
  CLOUD_ITEM_INFO* item = nullptr;
  ASSERT_EQ(0u, drive_.UploadFile(LocalFile(data).c_str(), L"Reports/a.bin", &item, RecordProgress));
  EXPECT_STREQ(L"a.bin", item->Name);
  EXPECT_EQ(uint64_t(kMiB), item->Size);
  std::free(item);
  std::vector<std::string> patches = Requests("PATCH /upload/drive/v3/files/");
  ASSERT_EQ(1u, patches.size());
  EXPECT_EQ("1048576", fakegoogle::Header(patches[0], "Content-Length"));
  EXPECT_TRUE(Requests("PUT ").empty());
  EXPECT_EQ(data, fakegoogle::ContentOf("a.bin"));
  EXPECT_EQ((std::vector<std::string>{"0/1048576", "1048576/1048576"}), g_progress);
}

// 2 MiB + 12345 = 2109497 bytes. The session POST announces that length, and three PUTs cover
// 0-1048575, 1048576-2097151 and 2097152-2109496.
TEST_F(GoogleUpload, LargerFileGoesInChunksOfOneMebibyte) {
  std::string data = fakecloud::Pattern(2 * kMiB + 12345);
  std::string total = std::to_string(data.size());
  CLOUD_ITEM_INFO* item = nullptr;
  ASSERT_EQ(0u, drive_.UploadFile(LocalFile(data).c_str(), L"Reports/a.bin", &item, RecordProgress));
  EXPECT_EQ(uint64_t(data.size()), item->Size);
  std::free(item);
  std::vector<std::string> starts = Requests("POST /upload/drive/v3/files?uploadType=resumable ");
  ASSERT_EQ(1u, starts.size());
  EXPECT_EQ(total, fakegoogle::Header(starts[0], "X-Upload-Content-Length"));
  std::vector<std::string> chunks = Requests("PUT ");
  ASSERT_EQ(3u, chunks.size());
  EXPECT_EQ("bytes 0-1048575/" + total, fakegoogle::Header(chunks[0], "Content-Range"));
  EXPECT_EQ("bytes 1048576-2097151/" + total, fakegoogle::Header(chunks[1], "Content-Range"));
  EXPECT_EQ("bytes 2097152-" + std::to_string(data.size() - 1) + "/" + total,
            fakegoogle::Header(chunks[2], "Content-Range"));
  EXPECT_EQ("Bearer access-1", fakegoogle::Header(chunks[2], "Authorization"));
  EXPECT_EQ(data, fakegoogle::ContentOf("a.bin"));
  // One report before each chunk starts, at 0, 1048576 and 2097152, then the total appears twice
  // at the end.
  EXPECT_EQ((std::vector<std::string>{"0/" + total, "1048576/" + total, "2097152/" + total, total + "/" + total,
                                      total + "/" + total}),
            g_progress);
}

// A 5-byte upload rewrites the existing item and keeps its id. A kMiB+1 upload goes chunked,
// creates a new item and sends exactly one DELETE for the old id.
TEST_F(GoogleUpload, ExistingItemIsReplacedByALargeUploadAndKeptByASmallOne) {
  fakegoogle::AddFile(reports_, "a.bin", "old");
  std::string oldId = fakegoogle::IdOf("a.bin");
  ASSERT_EQ(0u, drive_.UploadFile(LocalFile("small").c_str(), L"Reports/a.bin", nullptr, nullptr));
  EXPECT_EQ(oldId, fakegoogle::IdOf("a.bin"));
  EXPECT_EQ("small", fakegoogle::ContentOf("a.bin"));

  std::string large = fakecloud::Pattern(kMiB + 1);
  ASSERT_EQ(0u, drive_.UploadFile(LocalFile(large).c_str(), L"Reports/a.bin", nullptr, nullptr));
  std::string newId = fakegoogle::IdOf("a.bin");
  EXPECT_NE(oldId, newId);
  EXPECT_EQ(large, fakegoogle::ContentOf("a.bin"));
  EXPECT_EQ(1u, Requests("DELETE /drive/v3/files/" + oldId + " ").size());
}

// The UploadData limit is inclusive: 5242879 and 5242880 bytes succeed, and 5242881 returns
// TYPE_E_SIZETOOBIG. The item exists in all three cases, but only the two accepted ones send a
// PATCH.
TEST_F(GoogleUpload, MediaUploadLimitIsFiveMebibytes) {
  struct Case {
    const wchar_t* path;
    const char* name;
    uint32_t length;
    DWORD result;
  } cases[] = {{L"Reports/under.bin", "under.bin", 5 * kMiB - 1, 0},
               {L"Reports/five.bin", "five.bin", 5 * kMiB, 0},
               {L"Reports/over.bin", "over.bin", 5 * kMiB + 1, DWORD(TYPE_E_SIZETOOBIG)}};
  for (const Case& c : cases) {
    std::string data = fakecloud::Pattern(c.length);
    CLOUD_ITEM_INFO* item = nullptr;
    ASSERT_EQ(c.result, drive_.UploadData(c.path, data.data(), c.length, &item)) << c.name;
    EXPECT_NE("", fakegoogle::IdOf(c.name));  // the item is made before the size is tested
    // On failure item is not filled, so its size and content are not checked.
    if (c.result) continue;
    EXPECT_EQ(uint64_t(c.length), item->Size);
    std::free(item);
    EXPECT_EQ(data, fakegoogle::ContentOf(c.name));
  }
  EXPECT_EQ(2u, Requests("PATCH ").size());
}

// Naming an existing folder as the target returns 80 and sends no content.
TEST_F(GoogleUpload, DataToAFolderNameIsRefused) {
  CLOUD_ITEM_INFO* item = nullptr;
  EXPECT_EQ(80u, drive_.UploadData(L"Reports", "x", 1, &item));
  EXPECT_TRUE(Requests("PATCH ").empty());
}

TEST_F(GoogleUpload, FailedChunkEndsTheUpload) {
  // The fake server answers the second PUT with 500. For a 3 MiB file the upload returns 1, and no
  // third PUT is sent.
  fakegoogle::Config("{\"fail_chunk\": 2, \"fail_status\": 500}");
  std::string data = fakecloud::Pattern(3 * kMiB);
  EXPECT_EQ(1u, drive_.UploadFile(LocalFile(data).c_str(), L"Reports/b.bin", nullptr, nullptr));
  EXPECT_EQ(2u, Requests("PUT ").size());
}

TEST_F(GoogleUpload, CancelBetweenChunksStopsBeforeTheNext) {
  // Cancel is raised inside the third report, so the third chunk is never sent and the result is
  // ERROR_CANCELLED.
  g_cancelAfter = 3;  // the reports: start, chunk 1, chunk 2
  std::string data = fakecloud::Pattern(3 * kMiB);
  EXPECT_EQ(DWORD(ERROR_CANCELLED),
            drive_.UploadFile(LocalFile(data).c_str(), L"Reports/c.bin", nullptr, RecordProgress));
  EXPECT_EQ(2u, Requests("PUT ").size());
}

TEST_F(GoogleUpload, EmptyLocalFileIsRefused) {
  // A zero-byte local file returns 122.
  EXPECT_EQ(122u, drive_.UploadFile(LocalFile("").c_str(), L"Reports/empty.bin", nullptr, nullptr));
}

TEST_F(GoogleUpload, SessionOnAnotherHostGetsNoChunkAndNoToken) {
  // The fake server hands back a session URL on another host. The drive refuses it with
  // ERROR_ACCESS_DENIED and sends no PUT, so neither data nor the bearer token goes there.
  fakegoogle::Config("{\"location_host\": \"localhost\"}");
  std::string data = fakecloud::Pattern(kMiB + 10);
  EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), drive_.UploadFile(LocalFile(data).c_str(), L"Reports/d.bin", nullptr, nullptr));
  EXPECT_TRUE(Requests("PUT ").empty());
}

}  // namespace
