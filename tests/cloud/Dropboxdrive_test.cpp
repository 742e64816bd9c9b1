/*
 * Drives clDropboxDrive against a local fake server, which the fixture sets as every Dropbox
 * endpoint. Each test seeds files, pages or faults through fakecloud::Control, calls the drive,
 * and then checks both the results and the raw requests the fake logged, down to their paths, JSON
 * bodies and headers. Small helpers pick paths and bodies out of that logged text. Listing and
 * progress callbacks get only the drive and the item or counts, so they write into globals that
 * the fixture or test points at its own vectors. The cases cover endpoints, cursor paging, entry
 * parsing, escaping, range and memory downloads, the one-mebibyte switch to upload sessions, size
 * limits, cancellation, and a token that carries a line break.
 */
#include "cloud/Clclouddrive.h"
#include "tests/cloud/Fakecloud.h"
#include "tests/cloud/Loopbackbrowser.h"
#include "tests/support/Tempfolder.h"

#include "foundation/Fileutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kToken[] = "tok-dropbox-1";

// Hands the drive's token setters a malloc'd copy that includes the terminating null.
char* HeapText(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// The body is everything after the first blank line (CR LF CR LF); a request with no blank line
// gives an empty body.
std::string BodyOf(const std::string& request) {
  size_t end = request.find("\r\n\r\n");
  return end == std::string::npos ? "" : request.substr(end + 4);
}

// Takes the request target between the first and second space, so "POST /2/files/upload HTTP/1.1"
// gives "/2/files/upload".
std::string PathOf(const std::string& request) {
  size_t start = request.find(' ') + 1;
  return request.substr(start, request.find(' ', start) - start);
}

struct Listed {
  std::vector<std::wstring> names;
  std::vector<uint64_t> sizes;
};
// Points at the fixture's listed_, reset in SetUp, so CollectItem writes into the current test's
// record.
Listed* g_listed = nullptr;

// Appends in the order items are handed, which lets tests check that reply order is kept.
void CollectItem(clCloudDrive*, const CLOUD_ITEM_INFO* item) {
  g_listed->names.push_back(item->Name);
  g_listed->sizes.push_back(item->Size);
}

std::vector<uint64_t>* g_progress = nullptr;
// Records each done count and ignores the total; tests compare the whole sequence or its last
// value.
void RecordProgress(clCloudDrive*, uint64_t done, uint64_t) { g_progress->push_back(done); }

class DropboxDrive : public ::testing::Test {
 protected:
  // The fake must know an account for kToken before any call, and the drive must hold that same
  // token, or the Authorization checks would fail; the worker starts last.
  void SetUp() override {
    ASSERT_NE(0, fakecloud::Port()) << "fake cloud server not running";
    fakecloud::Reset();
    CLOUD_ENDPOINTS local = GetProductionCloudEndpoints();
    local.DropboxApi = local.DropboxContent = local.DropboxWeb = fakecloud::Endpoint();
    SetCloudEndpointsForTest(local);
    // Registers the account and the used and allocated figures that
    // AccountAndSpaceComeFromTheReplies reads back.
    fakecloud::Control("/__fake/dropbox/account",
                       std::string("{\"token\": \"") + kToken +
                           "\", \"account_id\": \"dbid:AAH4f99T0taONIb-OurWxbNQ6ywGRopQngc\", \"email\": "
                           "\"franz@example.com\", \"display_name\": \"Franz R\\u00e9my\", \"used\": 314, "
                           "\"allocated\": 10000}");
    // The token text is JSON whose access_token is kToken, so every request should carry "Bearer "
    // plus kToken.
    ASSERT_TRUE(drive_.SetTokenText(HeapText(std::string("{\"access_token\": \"") + kToken + "\"}")));
    ASSERT_EQ(0u, drive_.Start());
    listed_ = Listed();
    g_listed = &listed_;
  }
  void TearDown() override {
    // The worker is stopped before the production endpoints come back, so nothing in flight
    // reaches them.
    drive_.Stop();
    ResetCloudEndpointsForTest();
  }

  void Put(const std::string& path, const std::string& data) {
    fakecloud::Control("/__fake/dropbox/put", std::string("{\"token\": \"") + kToken + "\", \"path\": \"" + path +
                                                  "\", \"data\": \"" + data + "\"}");
  }
  // Lets a test add members such as folder, id or raw_entry next to the token.
  void PutJson(const std::string& fields) {
    fakecloud::Control("/__fake/dropbox/put", std::string("{\"token\": \"") + kToken + "\", " + fields + "}");
  }
  // Byte i is 'a' + i % 26, so tests can check any position, e.g. index 149999 holds 'a' + 149999
  // % 26.
  void PutSized(const std::string& path, size_t size) {
    std::string data;
    for (size_t i = 0; i < size; ++i) data += char('a' + i % 26);
    Put(path, data);
  }

  clDropboxDrive drive_;
  Listed listed_;
};

// Seven calls give nine requests: CreateFolder and DeleteItem each send get_metadata before their
// own request.
TEST_F(DropboxDrive, RequestsCarryTheExactBodiesAndArguments) {
  Put("/Docs/a.txt", "hello");
  CLOUD_ITEM_INFO* item = nullptr;
  ASSERT_EQ(0u, drive_.GetAccountInfo());
  uint64_t allocated = 0, used = 0;
  ASSERT_EQ(0u, drive_.GetSpaceUsage(&allocated, &used));
  ASSERT_EQ(0u, drive_.GetItemInfo(L"/Docs/a.txt", &item));
  std::free(item);
  ASSERT_EQ(0u, drive_.ListFolder(L"/Docs", &CollectItem));
  ASSERT_EQ(0u, drive_.CreateFolder(L"/New", nullptr));
  ASSERT_EQ(0u, drive_.DeleteItem(L"/Docs/a.txt"));
  ASSERT_EQ(0u, drive_.UploadData(L"/Docs/b.txt", "data", 4, nullptr));

  // The tail of every get_metadata body after the path.
  const std::string rpcArgs =
      "\",\"include_media_info\": false,\"include_deleted\": false,"
      "\"include_has_explicit_shared_members\": false}";
  struct Expected {
    const char* path;
    std::string body;
  } expected[] = {
      {"/2/users/get_current_account", "null"},
      {"/2/users/get_space_usage", "null"},
      {"/2/files/get_metadata", "{\"path\": \"/Docs/a.txt" + rpcArgs},
      {"/2/files/list_folder",
       "{\"path\": \"/Docs\",\"recursive\": false,\"include_media_info\": false,\"include_deleted\": false,"
       "\"include_has_explicit_shared_members\": false,\"include_mounted_folders\": true,"
       "\"include_non_downloadable_files\": false}"},
      {"/2/files/get_metadata", "{\"path\": \"/New" + rpcArgs},
      {"/2/files/create_folder_v2", "{\"path\": \"/New\",\"autorename\": false}"},
      {"/2/files/get_metadata", "{\"path\": \"/Docs/a.txt" + rpcArgs},
      {"/2/files/delete_v2", "{\"path\": \"/Docs/a.txt\"}"},
      {"/2/files/upload", "data"},
  };
  std::vector<std::string> log = fakecloud::Log();
  // Equal counts mean no request beyond the nine was sent.
  ASSERT_EQ(sizeof(expected) / sizeof(expected[0]), log.size());
  for (size_t i = 0; i < log.size(); ++i) {
    // rfind with position 0 returns 0 only when the logged request starts with this request line.
    EXPECT_EQ(0u, log[i].rfind(std::string("POST ") + expected[i].path + " HTTP/1.1\r\n", 0)) << i;
    EXPECT_EQ(expected[i].body, BodyOf(log[i])) << i;
    EXPECT_EQ(std::string("Bearer ") + kToken, ReplyHeader(log[i], "Authorization")) << i;
  }
  EXPECT_EQ("application/json", ReplyHeader(log[0], "Content-type"));
  // The plain upload sends its data raw as the body and its arguments as JSON in the
  // Dropbox-API-Arg header.
  EXPECT_EQ("application/octet-stream", ReplyHeader(log[8], "Content-type"));
  EXPECT_EQ("{\"path\": \"/Docs/b.txt\",\"mode\": \"overwrite\",\"autorename\": false,\"mute\": false}",
            ReplyHeader(log[8], "Dropbox-API-Arg"));
}

TEST_F(DropboxDrive, AccountAndSpaceComeFromTheReplies) {
  ASSERT_EQ(0u, drive_.GetAccountInfo());
  EXPECT_STREQ("franz@example.com", drive_.GetAccountEmail());
  EXPECT_STREQ("dbid:AAH4f99T0taONIb-OurWxbNQ6ywGRopQngc", drive_.GetAccountId());
  EXPECT_STREQ(L"Franz R\u00e9my", drive_.GetAccountDisplayName());
  uint64_t allocated = 0, used = 0;
  ASSERT_EQ(0u, drive_.GetSpaceUsage(&allocated, &used));
  EXPECT_EQ(10000u, allocated);
  EXPECT_EQ(314u, used);
  // Null out pointers are accepted and the call still returns 0.
  EXPECT_EQ(0u, drive_.GetSpaceUsage(nullptr, nullptr));
}

// The same account when the service sends its text as raw UTF-8 rather than
// "\u" escapes: the name and the listed names are read as UTF-8.
TEST_F(DropboxDrive, RawUtf8RepliesAreReadAsUtf8) {
  Put("/Docs/R\\u00e9sum\\u00e9.txt", "cv");
  Put("/Docs/\\u4e2d.txt", "zh");
  // raw_utf8 has the fake send non-ASCII text as raw UTF-8 bytes instead of escapes.
  fakecloud::Control("/__fake/dropbox/pages", "{\"raw_utf8\": true}");
  ASSERT_EQ(0u, drive_.GetAccountInfo());
  EXPECT_STREQ(L"Franz R\u00e9my", drive_.GetAccountDisplayName());
  ASSERT_EQ(0u, drive_.ListFolder(L"/Docs", &CollectItem));
  EXPECT_EQ(listed_.names, (std::vector<std::wstring>{L"R\u00e9sum\u00e9.txt", L"\u4e2d.txt"}));
  CLOUD_ITEM_INFO* item = nullptr;
  ASSERT_EQ(0u, drive_.GetItemInfo(L"/Docs/R\u00e9sum\u00e9.txt", &item));
  EXPECT_STREQ(L"R\u00e9sum\u00e9.txt", item->Name);
  std::free(item);
}

// The first call succeeds, then each faulty reply gives 13 and leaves no email or id behind: one
// reply lacks a name, the other has an account_id with dots and backslashes.
TEST_F(DropboxDrive, AccountReplyWithoutNameOrWithAHostileIdLeavesNoAccount) {
  ASSERT_EQ(0u, drive_.GetAccountInfo());
  const char* replies[] = {
      "{\"account_id\": \"dbid:x\", \"email\": \"a@b.c\"}",
      "{\"account_id\": \"dbid:..\\\\..\\\\evil\", \"email\": \"a@b.c\", \"name\": {\"display_name\": \"E\"}}",
  };
  for (const char* reply : replies) {
    fakecloud::Control(
        "/__fake/fault", std::string("{\"path\": \"/2/users/get_current_account\", \"status\": 200, \"body\": ") +
                             "\"" +
                             [&] {
                               // Escapes quotes and backslashes so that the reply nests inside the
                               // fault's body string.
                               std::string escaped;
                               for (const char* c = reply; *c; ++c) {
                                 if (*c == '"' || *c == '\\') escaped += '\\';
                                 escaped += *c;
                               }
                               return escaped;
                             }() +
                             "\"}");
    EXPECT_EQ(13u, drive_.GetAccountInfo()) << reply;
    EXPECT_EQ(nullptr, drive_.GetAccountEmail());
    EXPECT_EQ(nullptr, drive_.GetAccountId());
  }
}

TEST_F(DropboxDrive, ListingFollowsCursorPagesInReplyOrder) {
  // File fi holds i bytes, so each listed size should equal its index.
  for (int i = 0; i < 7; ++i) Put("/Many/f" + std::to_string(i) + ".txt", std::string(size_t(i), 'x'));
  // Three entries a page makes seven files take three requests (3, 3 and 1), the later two sent to
  // list_folder/continue with cursor-0 and then cursor-1.
  fakecloud::Control("/__fake/dropbox/pages", "{\"size\": 3}");
  ASSERT_EQ(0u, drive_.ListFolder(L"/Many", &CollectItem));
  ASSERT_EQ(7u, listed_.names.size());
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(L"f" + std::to_wstring(i) + L".txt", listed_.names[size_t(i)]);
    EXPECT_EQ(uint64_t(i), listed_.sizes[size_t(i)]);
  }
  std::vector<std::string> log = fakecloud::Log();
  ASSERT_EQ(3u, log.size());
  EXPECT_EQ("/2/files/list_folder/continue", PathOf(log[1]));
  EXPECT_EQ("{\"cursor\": \"cursor-0\"}", BodyOf(log[1]));
  EXPECT_EQ("{\"cursor\": \"cursor-1\"}", BodyOf(log[2]));
}

TEST_F(DropboxDrive, FailingPageEndsTheListingAfterTheEarlierEntries) {
  for (int i = 0; i < 7; ++i) Put("/Many/f" + std::to_string(i), "x");
  // With fail_page 2 the second request fails after the first page's three entries were handed;
  // ListFolder returns 1 and those three stay listed.
  fakecloud::Control("/__fake/dropbox/pages", "{\"size\": 3, \"fail_page\": 2}");
  EXPECT_EQ(1u, drive_.ListFolder(L"/Many", &CollectItem));
  EXPECT_EQ(3u, listed_.names.size());
}

// The cursor also brings back entries that changed since an earlier page: a
// file given again is handed again in its newer state, a folder given again
// is the same folder and is handed once; the listing goes on to its end.
TEST_F(DropboxDrive, AnEntryGivenAgainOnALaterPageIsNoLoop) {
  // z.txt makes the first two-entry page say has_more, so a continue request follows; the fault
  // then replaces every continue reply.
  PutJson(R"("path": "/D/sub", "folder": true, "id": "id:s")");
  PutJson(R"("path": "/D/a.txt", "raw_entry": {".tag": "file", "name": "a.txt", "id": "id:a", "size": 5,)"
          R"( "client_modified": "2021-03-05T09:07:03Z"})");
  Put("/D/z.txt", "zz");  // a third child, so that a second page follows
  fakecloud::Control("/__fake/dropbox/pages", R"({"size": 2})");
  // Every continued page: the folder and a.txt again, a.txt changed, and b.txt.
  fakecloud::Control("/__fake/fault",
                     R"({"path": "/2/files/list_folder/continue", "status": 200, "body": "{\"entries\": [)"
                     R"({\".tag\": \"folder\", \"name\": \"sub\", \"id\": \"id:s\"}, )"
                     R"({\".tag\": \"file\", \"name\": \"a.txt\", \"id\": \"id:a\", \"size\": 12,)"
                     R"( \"client_modified\": \"2021-04-06T10:08:04Z\"}, )"
                     R"({\".tag\": \"file\", \"name\": \"b.txt\", \"id\": \"id:b\", \"size\": 2,)"
                     R"( \"client_modified\": \"2021-03-05T09:07:03Z\"}], )"
                     R"(\"cursor\": \"page-2\", \"has_more\": false}"})");
  ASSERT_EQ(0u, drive_.ListFolder(L"/D", &CollectItem));
  // The first page hands a.txt (5) and sub; the continued page gives sub again, which is skipped,
  // a.txt again at 12, then b.txt; has_more false ends it after two requests.
  EXPECT_EQ((std::vector<std::wstring>{L"a.txt", L"sub", L"a.txt", L"b.txt"}), listed_.names);
  EXPECT_EQ((std::vector<uint64_t>{5, 0, 12, 2}), listed_.sizes);
  EXPECT_EQ(2u, fakecloud::Log().size());
}

// The root is listed with the empty path, but every other call given an empty path returns 122 and
// sends nothing.
TEST_F(DropboxDrive, RootListingSendsTheEmptyPathAndOthersRefuseIt) {
  Put("/top.txt", "t");
  ASSERT_EQ(0u, drive_.ListFolder(L"", &CollectItem));
  ASSERT_EQ(1u, fakecloud::Log().size());
  EXPECT_EQ(0u, BodyOf(fakecloud::Log()[0]).rfind("{\"path\": \"\",\"recursive\": false", 0));
  ASSERT_EQ(1u, listed_.names.size());
  EXPECT_EQ(L"top.txt", listed_.names[0]);

  // Reset clears the log, so the empty-log check below covers only the refusals.
  fakecloud::Reset();
  CLOUD_ITEM_INFO* item = nullptr;
  char buffer[4];
  uint32_t received = 0;
  void* memory = nullptr;
  uint32_t size = 0;
  TempFolder folder;
  std::wstring local = folder.Sub(L"x.bin");
  WriteBufferToFile(local.c_str(), "abc", 3);
  EXPECT_EQ(122u, drive_.GetItemInfo(L"", &item));
  EXPECT_EQ(122u, drive_.CreateFolder(L"", &item));
  EXPECT_EQ(122u, drive_.DeleteItem(L""));
  EXPECT_EQ(122u, drive_.DownloadRange(L"", 0, buffer, 4, &received));
  EXPECT_EQ(122u, drive_.UploadData(L"", "abc", 3, &item));
  EXPECT_EQ(122u, drive_.DownloadToMemory(L"", &memory, &size));
  EXPECT_EQ(122u, drive_.DownloadToFile(L"", local.c_str(), nullptr));
  EXPECT_EQ(122u, drive_.UploadFile(local.c_str(), L"", &item, nullptr));
  EXPECT_TRUE(fakecloud::Log().empty());
}

// A deleted tag, a file with no client_modified or a file with no size is left out of the listing
// and makes GetItemInfo return 13; an empty id or content_hash comes back as null.
TEST_F(DropboxDrive, EntriesAreReadByTheirTagAndRequiredMembers) {
  PutJson("\"path\": \"/E/folder\", \"folder\": true");
  PutJson("\"path\": \"/E/file\", \"data\": \"12345\"");
  PutJson("\"path\": \"/E/noid\", \"data\": \"1\", \"id\": \"\", \"content_hash\": \"\"");
  PutJson("\"path\": \"/E/odd\", \"raw_entry\": {\".tag\": \"deleted\", \"name\": \"odd\"}");
  PutJson("\"path\": \"/E/undated\", \"raw_entry\": {\".tag\": \"file\", \"name\": \"undated\", \"size\": 3}");
  PutJson(
      "\"path\": \"/E/unsized\", \"raw_entry\": {\".tag\": \"file\", \"name\": \"unsized\", "
      "\"client_modified\": \"2021-03-05T09:07:03Z\"}");
  PutJson(
      "\"path\": \"/E/named\", \"raw_entry\": {\".tag\": \"file\", \"name\": \"a\\u00e9\", \"size\": 2, "
      "\"client_modified\": \"2021-03-05T09:07:03.250Z\"}");

  ASSERT_EQ(0u, drive_.ListFolder(L"/E", &CollectItem));
  std::vector<std::wstring> names = listed_.names;
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::wstring>{L"a\u00e9", L"file", L"folder", L"noid"}), names);

  CLOUD_ITEM_INFO* item = nullptr;
  ASSERT_EQ(0u, drive_.GetItemInfo(L"/E/folder", &item));
  EXPECT_EQ(1u, item->IsFolder);
  EXPECT_EQ(0u, item->Size);
  EXPECT_EQ(0, item->Modified.Year);
  EXPECT_EQ(nullptr, item->ContentHash);
  EXPECT_NE(nullptr, item->Id);
  std::free(item);
  ASSERT_EQ(0u, drive_.GetItemInfo(L"/E/file", &item));
  EXPECT_EQ(0u, item->IsFolder);
  EXPECT_EQ(5u, item->Size);
  EXPECT_EQ(2021, item->Modified.Year);
  EXPECT_EQ(7, item->Modified.Minute);
  EXPECT_EQ(3, item->Modified.Second);
  EXPECT_NE(nullptr, item->ContentHash);
  std::free(item);
  ASSERT_EQ(0u, drive_.GetItemInfo(L"/E/noid", &item));
  EXPECT_EQ(nullptr, item->Id);
  EXPECT_EQ(nullptr, item->ContentHash);
  std::free(item);
  ASSERT_EQ(0u, drive_.GetItemInfo(L"/E/named", &item));
  EXPECT_STREQ(L"a\u00e9", item->Name);
  // The ".250Z" fraction in client_modified becomes 250 milliseconds.
  EXPECT_EQ(250, item->Modified.Milliseconds);
  std::free(item);
  for (const wchar_t* bad : {L"/E/odd", L"/E/undated", L"/E/unsized"}) {
    // A non-null value going in proves that GetItemInfo itself writes nullptr on failure.
    item = reinterpret_cast<CLOUD_ITEM_INFO*>(1);
    EXPECT_EQ(13u, drive_.GetItemInfo(bad, &item)) << bad;
    EXPECT_EQ(nullptr, item);
  }
}

TEST_F(DropboxDrive, NonAsciiAndJsonSpecialNamesAreEscaped) {
  Put("/R\\u00e9sum\\u00e9.txt", "cv");
  CLOUD_ITEM_INFO* item = nullptr;
  ASSERT_EQ(0u, drive_.GetItemInfo(L"/R\u00e9sum\u00e9.txt", &item));
  EXPECT_STREQ(L"R\u00e9sum\u00e9.txt", item->Name);
  std::free(item);
  EXPECT_EQ(0u, BodyOf(fakecloud::Log()[0]).rfind("{\"path\": \"/R\\u00e9sum\\u00e9.txt\",", 0));

  fakecloud::Reset();
  // Reset also drops the fake's account, so the token is registered again.
  fakecloud::Control("/__fake/dropbox/account", std::string("{\"token\": \"") + kToken + "\"}");
  ASSERT_EQ(0u, drive_.UploadData(L"/say \"hi\"\\now\r\n.txt", "x", 1, nullptr));
  std::string arg = ReplyHeader(fakecloud::Log()[0], "Dropbox-API-Arg");
  EXPECT_EQ(
      "{\"path\": \"/say \\\"hi\\\"\\\\now\\r\\n.txt\",\"mode\": \"overwrite\",\"autorename\": false,\"mute\": false}",
      arg);
}

// DeleteItem on a missing path returns 0 after only get_metadata, and CreateFolder on an existing
// file hands back that file's info without creating anything.
TEST_F(DropboxDrive, MissingItemIsNotDeletedAndExistingItemIsNotCreatedAgain) {
  EXPECT_EQ(0u, drive_.DeleteItem(L"/nothing/here"));
  std::vector<std::string> log = fakecloud::Log();
  ASSERT_EQ(1u, log.size());
  EXPECT_EQ("/2/files/get_metadata", PathOf(log[0]));

  fakecloud::Reset();
  fakecloud::Control("/__fake/dropbox/account", std::string("{\"token\": \"") + kToken + "\"}");
  Put("/exists.txt", "abc");
  CLOUD_ITEM_INFO* item = nullptr;
  ASSERT_EQ(0u, drive_.CreateFolder(L"/exists.txt", &item));
  EXPECT_EQ(0u, item->IsFolder);
  EXPECT_STREQ(L"exists.txt", item->Name);
  std::free(item);
  log = fakecloud::Log();
  ASSERT_EQ(1u, log.size());
  EXPECT_EQ("/2/files/get_metadata", PathOf(log[0]));
}

TEST_F(DropboxDrive, RangeDownloadAsksForTheBytesAndTakesThePartialReply) {
  std::string data;
  for (int i = 0; i < 300; ++i) data += char('A' + i % 26);
  Put("/big.txt", data);
  char buffer[50] = {};
  uint32_t received = 0;
  ASSERT_EQ(0u, drive_.DownloadRange(L"/big.txt", 100, buffer, 50, &received));
  EXPECT_EQ(50u, received);
  EXPECT_EQ(data.substr(100, 50), std::string(buffer, 50));
  std::vector<std::string> log = fakecloud::Log();
  ASSERT_EQ(1u, log.size());
  EXPECT_EQ(0u, log[0].rfind("GET /2/files/download HTTP/1.1\r\n", 0));
  // Offset 100 and length 50 give the inclusive range 100 to 100 + 50 - 1 = 149.
  EXPECT_EQ("bytes=100-149", ReplyHeader(log[0], "Range"));
  EXPECT_EQ("{\"path\": \"/big.txt\"}", ReplyHeader(log[0], "Dropbox-API-Arg"));
}

// 1048576 bytes is taken whole; a file one byte larger gives 122, and size is then checked to
// still read 1048576.
TEST_F(DropboxDrive, MemoryDownloadTakesUpToOneMebibyte) {
  PutSized("/exact.bin", 1048576);
  PutSized("/over.bin", 1048577);
  void* memory = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(0u, drive_.DownloadToMemory(L"/exact.bin", &memory, &size));
  EXPECT_EQ(1048576u, size);
  EXPECT_EQ('a', static_cast<char*>(memory)[0]);
  EXPECT_EQ(char('a' + 1048575 % 26), static_cast<char*>(memory)[1048575]);
  std::free(memory);
  EXPECT_EQ(122u, drive_.DownloadToMemory(L"/over.bin", &memory, &size));
  EXPECT_EQ(1048576u, size);
}

TEST_F(DropboxDrive, FileDownloadWritesTheItemAndReportsProgress) {
  PutSized("/doc.bin", 150000);
  TempFolder folder;
  std::wstring local = folder.Sub(L"doc.bin");
  std::vector<uint64_t> progress;
  g_progress = &progress;
  ASSERT_EQ(0u, drive_.DownloadToFile(L"/doc.bin", local.c_str(), &RecordProgress));
  std::vector<BYTE> bytes;
  ASSERT_EQ(0u, ReadFileToVector(local.c_str(), bytes));
  ASSERT_EQ(150000u, bytes.size());
  EXPECT_EQ('a' + 149999 % 26, bytes[149999]);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(150000u, progress.back());
  // For a missing file the fake answers status 409 and the drive returns 1.
  EXPECT_EQ(1u, drive_.DownloadToFile(L"/missing.bin", local.c_str(), nullptr));  // not found: status 409
}

// At 1048576 bytes one plain upload is sent and progress reads 0 then 1048576. At 1048577 the
// session start carries the first 1048576 bytes, append_v2 carries the last byte at offset
// 1048576, and finish sends an empty body at offset 1048577; progress reads 0, 1048576, 1048577,
// 1048577.
TEST_F(DropboxDrive, UploadFileSwitchesToASessionAboveOneMebibyte) {
  TempFolder folder;
  struct Case {
    size_t size;
    std::vector<std::string> paths;
    std::vector<uint64_t> progress;
  } cases[] = {
      {1048576, {"/2/files/upload"}, {0, 1048576}},
      {1048577,
       {"/2/files/upload_session/start", "/2/files/upload_session/append_v2", "/2/files/upload_session/finish"},
       {0, 1048576, 1048577, 1048577}},
  };
  for (const Case& c : cases) {
    fakecloud::Reset();
    fakecloud::Control("/__fake/dropbox/account", std::string("{\"token\": \"") + kToken + "\"}");
    std::string data = fakecloud::Pattern(c.size);
    std::wstring local = folder.Sub(L"up" + std::to_wstring(c.size));
    ASSERT_EQ(0u, WriteBufferToFile(local.c_str(), data.data(), data.size()));
    std::vector<uint64_t> progress;
    g_progress = &progress;
    CLOUD_ITEM_INFO* item = nullptr;
    ASSERT_EQ(0u, drive_.UploadFile(local.c_str(), L"/Up/file.bin", &item, &RecordProgress)) << c.size;
    EXPECT_EQ(c.size, item->Size);
    std::free(item);
    EXPECT_EQ(c.progress, progress) << c.size;
    std::vector<std::string> log = fakecloud::Log();
    ASSERT_EQ(c.paths.size(), log.size()) << c.size;
    for (size_t i = 0; i < log.size(); ++i) EXPECT_EQ(c.paths[i], PathOf(log[i])) << c.size;
    std::string back(c.size, '\0');
    uint32_t received = 0;
    // Reading the item back through DownloadRange checks the bytes as well as the size.
    ASSERT_EQ(0u, drive_.DownloadRange(L"/Up/file.bin", 0, &back[0], uint32_t(c.size), &received)) << c.size;
    EXPECT_EQ(c.size, received);
    EXPECT_TRUE(data == back) << c.size;
    if (log.size() == 3) {
      EXPECT_EQ("{\"close\": false}", ReplyHeader(log[0], "Dropbox-API-Arg"));
      EXPECT_EQ(1048576u, BodyOf(log[0]).size());
      EXPECT_EQ("{\"cursor\":{\"session_id\": \"session-0\",\"offset\": 1048576},\"close\": false}",
                ReplyHeader(log[1], "Dropbox-API-Arg"));
      EXPECT_EQ(1u, BodyOf(log[1]).size());
      // The session commit uses mode add with autorename true, unlike the plain upload's
      // overwrite.
      EXPECT_EQ(
          "{\"cursor\":{\"session_id\": \"session-0\",\"offset\": 1048577},\"commit\": {\"path\": "
          "\"/Up/file.bin\",\"mode\": \"add\",\"autorename\": true,\"mute\": false}}",
          ReplyHeader(log[2], "Dropbox-API-Arg"));
      EXPECT_EQ("", BodyOf(log[2]));
    }
  }
}

// 157286401 bytes gives TYPE_E_SIZETOOBIG, an empty local file 122 and a missing one
// ERROR_FILE_NOT_FOUND, all without sending a request.
TEST_F(DropboxDrive, UploadLimitsAndEmptyFiles) {
  static const char one = 'x';
  EXPECT_EQ(DWORD(TYPE_E_SIZETOOBIG), drive_.UploadData(L"/huge.bin", &one, 157286401u, nullptr));
  TempFolder folder;
  std::wstring empty = folder.Sub(L"empty.bin");
  ASSERT_EQ(0u, WriteBufferToFile(empty.c_str(), "", 0));
  EXPECT_EQ(122u, drive_.UploadFile(empty.c_str(), L"/empty.bin", nullptr, nullptr));
  EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND), drive_.UploadFile(folder.Sub(L"none.bin").c_str(), L"/x", nullptr, nullptr));
  EXPECT_TRUE(fakecloud::Log().empty());
}

TEST_F(DropboxDrive, CancelBetweenSessionChunksStopsTheUpload) {
  TempFolder folder;
  std::string data = fakecloud::Pattern(3 * 1048576);
  std::wstring local = folder.Sub(L"three.bin");
  ASSERT_EQ(0u, WriteBufferToFile(local.c_str(), data.data(), data.size()));
  // Requests a cancel once the first 1048576-byte chunk is reported, so the upload ends with
  // ERROR_CANCELLED after only the session start.
  auto cancelAfterFirstChunk = [](clCloudDrive* drive, uint64_t done, uint64_t) {
    if (done == 1048576) drive->RequestCancel();
  };
  EXPECT_EQ(DWORD(ERROR_CANCELLED), drive_.UploadFile(local.c_str(), L"/three.bin", nullptr, cancelAfterFirstChunk));
  std::vector<std::string> log = fakecloud::Log();
  ASSERT_EQ(1u, log.size());
  EXPECT_EQ("/2/files/upload_session/start", PathOf(log[0]));
}

TEST_F(DropboxDrive, TokenCarryingALineBreakIsNeverSent) {
  clDropboxDrive hostile;
  // The JSON form keeps the \r\n escape as text, so the raw-byte token set next is the one that
  // matters here.
  ASSERT_TRUE(hostile.SetTokenText(HeapText("{\"access_token\": \"abc\\r\\nX-Evil: 1\"}")));
  // The scanner keeps escapes as they stand; a token made of raw bytes is the real danger.
  hostile.SetAccessToken(HeapText("abc\r\nX-Evil: 1"));
  ASSERT_EQ(0u, hostile.Start());
  // With a raw CR LF in the token GetAccountInfo answers 13 and the fake logs no request.
  EXPECT_EQ(13u, hostile.GetAccountInfo());
  hostile.Stop();
  EXPECT_TRUE(fakecloud::Log().empty());
}

// IsKindOf follows the chain clDropboxDrive, clCloudDrive, clCloudThread and matches names
// case-sensitively.
TEST(DropboxKinds, IsKindOfTable) {
  clDropboxDrive dropbox;
  EXPECT_TRUE(dropbox.IsKindOf("clDropboxDrive"));
  EXPECT_TRUE(dropbox.IsKindOf("clCloudDrive"));
  EXPECT_TRUE(dropbox.IsKindOf("clCloudThread"));
  EXPECT_FALSE(dropbox.IsKindOf("clGoogleDrive"));
  EXPECT_FALSE(dropbox.IsKindOf("cldropboxdrive"));
}

}  // namespace
