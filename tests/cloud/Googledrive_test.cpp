/*
 * Tests clGoogleDrive against the fake server's Google Drive, checking both what each call returns
 * and the raw requests it sends, plus table tests of the item parser and the query builder. Each
 * GoogleDrive fixture resets the fake, aims the Google endpoints at it, registers tokens the fake
 * knows and starts the drive with them. Tests seed items, mark the log with ClearLog, then read
 * only the later requests through NewRequests or their request lines through NewLines. Listing and
 * progress callbacks write to file-scope vectors that SetUp clears.
 */
#include "cloud/Clgoogledrive.h"
#include "cloud/Cloudendpoints.h"
#include "cloud/Googlefilesgetfun.h"
#include "cloud/Googlefileslistfun.h"
#include "tests/cloud/Fakecloud.h"
#include "tests/cloud/Fakegoogle.h"
#include "foundation/Fileutil.h"
#include "foundation/Winfolderutil.h"
#include "tests/support/Tempfolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The listing callback has no context argument, so names collect here; an item with a null Name is
// recorded as "?".
std::vector<std::wstring> g_listed;

void Collect(clCloudDrive*, const CLOUD_ITEM_INFO* item) { g_listed.push_back(item->Name ? item->Name : L"?"); }

std::vector<std::string> g_progress;

// Each report becomes text such as "150000/150000".
void RecordProgress(clCloudDrive*, uint64_t done, uint64_t total) {
  g_progress.push_back(std::to_string(done) + "/" + std::to_string(total));
}

class GoogleDrive : public ::testing::Test {
 protected:
  void SetUp() override {
    // A zero port means the fake's port file could not be read.
    ASSERT_NE(0, fakecloud::Port()) << "fake cloud server not running";
    fakecloud::Reset();
    fakegoogle::AimEndpoints();
    fakegoogle::AddTokens("access-1", "refresh-1");
    // These are the tokens registered just above, so requests authorize without a renewal.
    ASSERT_TRUE(drive_.SetTokenText(fakegoogle::TokenText()));
    ASSERT_EQ(0u, drive_.Start());
    g_listed.clear();
    g_progress.clear();
  }
  void TearDown() override {
    drive_.Stop();
    // Production endpoints are put back so later tests in the process are not aimed at the fake.
    ResetCloudEndpointsForTest();
  }

  // From here on the log shows the operation under test.
  void ClearLog() { logStart_ = fakecloud::Log().size(); }
  std::vector<std::string> NewRequests() const {
    std::vector<std::string> log = fakecloud::Log();
    // Entries before logStart_ come from setup; the rest belong to the operation under test.
    return std::vector<std::string>(log.begin() + long(logStart_), log.end());
  }
  std::vector<std::string> NewLines() const {
    std::vector<std::string> lines;
    // Keeps each request's first line: method, target and protocol.
    for (const std::string& request : NewRequests()) lines.push_back(request.substr(0, request.find("\r\n")));
    return lines;
  }

  size_t logStart_ = 0;

  clGoogleDrive drive_;
};

// The URL-encoded query "trashed = false and 'root' in parents" followed by "&", which shows that
// no name clause follows.
const char kRootChildrenQuery[] = "q=trashed%20%3D%20false%20and%20%27root%27%20in%20parents&";

TEST_F(GoogleDrive, RootIsListedForEveryFormOfItsPath) {
  fakegoogle::AddFile("root", "b.txt", "bb");
  fakegoogle::AddFolder("root", "a");
  // Empty, slash and null all have to name the root.
  const wchar_t* roots[] = {L"", L"/", nullptr};
  for (const wchar_t* root : roots) {
    g_listed.clear();
    ClearLog();
    EXPECT_EQ(0u, drive_.ListFolder(root, Collect));
    // The listing comes back in name order, not in the order the items were added.
    EXPECT_EQ((std::vector<std::wstring>{L"a", L"b.txt"}), g_listed);
    std::vector<std::string> lines = NewLines();
    // Listing the root takes one request and no search for a path.
    ASSERT_EQ(1u, lines.size());
    EXPECT_NE(std::string::npos, lines.back().find(kRootChildrenQuery)) << lines.back();
  }
}

TEST_F(GoogleDrive, PathWalkSendsOneSearchPerNameThenTheListing) {
  std::string photos = fakegoogle::AddFolder("root", "Photos");
  std::string year = fakegoogle::AddFolder(photos, "2020");
  fakegoogle::AddFile(year, "beach.jpg", "sand");
  // A leading slash must not change the requests.
  for (const wchar_t* path : {L"Photos/2020", L"/Photos/2020"}) {
    ClearLog();
    g_listed.clear();
    EXPECT_EQ(0u, drive_.ListFolder(path, Collect)) << path;
    EXPECT_EQ(std::vector<std::wstring>{L"beach.jpg"}, g_listed);
    std::vector<std::string> lines = NewLines();
    // One folder search per component (Photos, then 2020 under the Photos id), then the listing of
    // the last folder's id.
    ASSERT_EQ(3u, lines.size()) << path;
    EXPECT_NE(std::string::npos, lines[0].find("%27root%27%20in%20parents%20and%20name%20%3D%20%27Photos%27%20and%20"
                                               "mimeType%20%3D%20%27application%2Fvnd.google-apps.folder%27"));
    EXPECT_NE(std::string::npos, lines[1].find("%27" + photos + "%27%20in%20parents%20and%20name%20%3D%20%272020%27"));
    EXPECT_NE(std::string::npos, lines[2].find("%27" + year + "%27%20in%20parents&"));
  }
}

TEST_F(GoogleDrive, ListingFollowsEveryPage) {
  // Two items per page with five files gives pages of 2, 2 and 1, which is three requests.
  fakegoogle::Config("{\"page_size\": 2}");
  // Added in reverse so the check shows the listing is ordered.
  for (const char* name : {"e", "d", "c", "b", "a"}) fakegoogle::AddFile("root", name, name);
  ClearLog();
  EXPECT_EQ(0u, drive_.ListFolder(L"", Collect));
  EXPECT_EQ((std::vector<std::wstring>{L"a", L"b", L"c", L"d", L"e"}), g_listed);
  std::vector<std::string> lines = NewLines();
  ASSERT_EQ(3u, lines.size());
  // The trailing space anchors the token at the end of the request target, so a token like "20"
  // would not match.
  EXPECT_NE(std::string::npos, lines[1].find("&pageToken=2 "));
  EXPECT_NE(std::string::npos, lines[2].find("&pageToken=4 "));
}

TEST_F(GoogleDrive, ExpiredAccessTokenIsRenewedAndTheRequestSentAgain) {
  fakegoogle::AddFile("root", "a.txt", "a");
  ClearLog();
  fakegoogle::Expire("access-1");
  EXPECT_EQ(0u, drive_.ListFolder(L"", Collect));
  EXPECT_EQ(std::vector<std::wstring>{L"a.txt"}, g_listed);
  std::vector<std::string> log = NewRequests();
  // The rejected request, the renewal, and the same request sent again.
  ASSERT_EQ(3u, log.size());
  EXPECT_EQ("Bearer access-1", fakegoogle::Header(log[0], "Authorization"));
  EXPECT_EQ(0u, log[1].rfind("POST /token ", 0));
  EXPECT_NE(std::string::npos, log[1].find("refresh_token=refresh-1&grant_type=refresh_token"));
  // The retry carries the access token the drive now holds.
  EXPECT_EQ("Bearer " + std::string(drive_.GetAccessToken()), fakegoogle::Header(log[2], "Authorization"));
  EXPECT_STRNE("access-1", drive_.GetAccessToken());
}

TEST_F(GoogleDrive, FailedRenewalStopsTheOperationWithoutASecondRequest) {
  // A separate drive holds tokens the fake does not know, so both the first request and the
  // renewal fail.
  clGoogleDrive stale;
  ASSERT_TRUE(stale.SetTokenText(fakegoogle::TokenText("gone", "unknown")));
  ASSERT_EQ(0u, stale.Start());
  ClearLog();
  // After the failed renewal only two requests appear: the operation is not sent again.
  EXPECT_EQ(1u, stale.ListFolder(L"", Collect));  // the renewal is answered 400
  stale.Stop();
  std::vector<std::string> lines = NewLines();
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ(0u, lines[1].rfind("POST /token ", 0));
}

TEST_F(GoogleDrive, NamesWithQuotesAndBackslashesAreFound) {
  // Each file's content is its own name.
  for (const char* name : {"it's", "back\\slash", "say \"hi\""}) fakegoogle::AddFile("root", name, name);
  const wchar_t* names[] = {L"it's", L"back\\slash", L"say \"hi\""};
  for (const wchar_t* name : names) {
    CLOUD_ITEM_INFO* item = nullptr;
    // Each name has to survive quoting into the query and still match exactly.
    ASSERT_EQ(0u, drive_.GetItemInfo(name, &item)) << name;
    EXPECT_STREQ(name, item->Name);
    std::free(item);
  }
}

TEST_F(GoogleDrive, OfTwoSameNamedFilesTheEarlierOneIsFound) {
  // Size 5 is the length of "first"; the second file's content would give 6.
  std::string first = fakegoogle::AddFile("root", "a.txt", "first");
  fakegoogle::AddFile("root", "a.txt", "second");
  CLOUD_ITEM_INFO* item = nullptr;
  ASSERT_EQ(0u, drive_.GetItemInfo(L"a.txt", &item));
  EXPECT_STREQ(first.c_str(), item->Id);
  EXPECT_EQ(5u, item->Size);
  std::free(item);
}

TEST_F(GoogleDrive, CreateFolderOverAFileIsRefusedAndOverAFolderReusesIt) {
  fakegoogle::AddFile("root", "Reports", "not a folder");
  std::string folder = fakegoogle::AddFolder("root", "Archive");
  ClearLog();
  CLOUD_ITEM_INFO* item = nullptr;
  // 80 comes back for a name held by a file, and item stays null.
  EXPECT_EQ(80u, drive_.CreateFolder(L"Reports", &item));
  EXPECT_EQ(nullptr, item);
  ASSERT_EQ(0u, drive_.CreateFolder(L"/Archive", &item));
  EXPECT_STREQ(folder.c_str(), item->Id);
  EXPECT_EQ(1u, item->IsFolder);
  std::free(item);
  // Refusing, and reusing the existing folder, took only lookups: no POST was sent.
  for (const std::string& line : NewLines()) EXPECT_EQ(0u, line.rfind("GET ", 0)) << line;

  // "2024" does not exist under Archive, so the last request is the create.
  ASSERT_EQ(0u, drive_.CreateFolder(L"Archive/2024", &item));
  EXPECT_STREQ(L"2024", item->Name);
  EXPECT_EQ(0u, NewLines().back().rfind("POST /drive/v3/files?fields=", 0));
  std::free(item);
}

TEST_F(GoogleDrive, RootHasNoRecordAndAMissingNameIsNotFound) {
  CLOUD_ITEM_INFO* item = nullptr;
  // The root gives 1 because it has no record, and a missing name at any depth gives 13; item is
  // never set.
  EXPECT_EQ(1u, drive_.GetItemInfo(L"/", &item));
  EXPECT_EQ(13u, drive_.GetItemInfo(L"Nowhere/a.txt", &item));
  EXPECT_EQ(13u, drive_.GetItemInfo(L"a.txt", &item));
  EXPECT_EQ(nullptr, item);
}

TEST_F(GoogleDrive, DownloadsBringTheItemsBytes) {
  // The content follows the same byte pattern the fake uses for its test bodies.
  std::string data = fakecloud::Pattern(150000);
  std::string docs = fakegoogle::AddFolder("root", "Docs");
  fakegoogle::AddFile(docs, "big.bin", data);
  TempFolder folder;
  std::wstring local = folder.Sub(L"big.bin");
  ASSERT_EQ(0u, drive_.DownloadToFile(L"Docs/big.bin", local.c_str(), RecordProgress));
  std::vector<BYTE> bytes;
  ASSERT_EQ(0u, ReadFileToVector(local.c_str(), bytes));
  EXPECT_EQ(data, std::string(bytes.begin(), bytes.end()));
  ASSERT_FALSE(g_progress.empty());
  // The last progress report equals the total.
  EXPECT_EQ("150000/150000", g_progress.back());

  void* memory = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(0u, drive_.DownloadToMemory(L"Docs/big.bin", &memory, &size));
  ASSERT_EQ(150000u, size);
  EXPECT_EQ(data, std::string(static_cast<char*>(memory), size));
  std::free(memory);

  char range[100] = {};
  uint32_t received = 0;
  ASSERT_EQ(0u, drive_.DownloadRange(L"/Docs/big.bin", 70000, range, 100, &received));
  EXPECT_EQ(100u, received);
  EXPECT_EQ(data.substr(70000, 100), std::string(range, 100));
  // 100 bytes from offset 70000 are asked for as the inclusive range 70000 to 70099.
  EXPECT_EQ("bytes=70000-70099", fakegoogle::Header(fakecloud::Log().back(), "Range"));
}

TEST_F(GoogleDrive, AFolderIsNotDownloaded) {
  fakegoogle::AddFolder("root", "Docs");
  TempFolder folder;
  std::wstring local = folder.Sub(L"docs");
  // A folder path gives 1 and no local file is created.
  EXPECT_EQ(1u, drive_.DownloadToFile(L"Docs", local.c_str(), nullptr));
  EXPECT_FALSE(PathExists(local));
  void* memory = nullptr;
  uint32_t size = 0;
  EXPECT_EQ(1u, drive_.DownloadToMemory(L"Docs", &memory, &size));
}

TEST_F(GoogleDrive, DeleteRemovesTheItemAndReportsAFailedDeletion) {
  std::string docs = fakegoogle::AddFolder("root", "Docs");
  fakegoogle::AddFile(docs, "old.txt", "old");
  EXPECT_EQ(0u, drive_.DeleteItem(L"Docs/old.txt"));
  EXPECT_EQ("", fakegoogle::IdOf("old.txt"));
  // After the deletion the path lookup itself fails with 13.
  EXPECT_EQ(13u, drive_.DeleteItem(L"Docs/old.txt"));  // no such name any more

  fakegoogle::AddFile(docs, "locked.txt", "x");
  // The fault makes the fake answer 403 on that item's path, so the deletion reports 1.
  fakecloud::Control("/__fake/fault",
                     "{\"path\": \"/drive/v3/files/" + fakegoogle::IdOf("locked.txt") + "\", \"status\": 403}");
  EXPECT_EQ(1u, drive_.DeleteItem(L"Docs/locked.txt"));
}

TEST_F(GoogleDrive, AccountAndSpace) {
  ASSERT_EQ(0u, drive_.GetAccountInfo());
  EXPECT_STREQ("zoe@example.com", drive_.GetAccountEmail());
  EXPECT_STREQ("0123", drive_.GetAccountId());
  EXPECT_STREQ(L"Zo\u00eb Tester", drive_.GetAccountDisplayName());
  uint64_t limit = 0, usage = 0;
  ASSERT_EQ(0u, drive_.GetSpaceUsage(&limit, &usage));
  EXPECT_EQ(16106127360ull, limit);
  EXPECT_EQ(5368709120ull, usage);
  // Null out-pointers are accepted.
  EXPECT_EQ(0u, drive_.GetSpaceUsage(nullptr, nullptr));

  // An about reply without permissionId is refused with 13 and leaves no account email behind.
  fakecloud::Control("/__fake/fault",
                     "{\"path\": \"/drive/v3/about\", \"status\": 200, \"body\": "
                     "\"{\\\"user\\\": {\\\"emailAddress\\\": \\\"z@e.com\\\", \\\"displayName\\\": \\\"Z\\\"}}\"}");
  EXPECT_EQ(13u, drive_.GetAccountInfo());
  EXPECT_EQ(nullptr, drive_.GetAccountEmail());

  // The id names the account's files, so one that could leave its folder is refused.
  fakecloud::Control("/__fake/fault",
                     "{\"path\": \"/drive/v3/about\", \"status\": 200, \"body\": "
                     "\"{\\\"user\\\": {\\\"emailAddress\\\": \\\"z@e.com\\\", "
                     "\\\"permissionId\\\": \\\"..\\\\\\\\x\\\", "
                     "\\\"displayName\\\": \\\"Z\\\"}}\"}");
  EXPECT_EQ(13u, drive_.GetAccountInfo());
  EXPECT_EQ(nullptr, drive_.GetAccountId());
}

// Each row gives the item JSON, the expected result and, for accepted rows, the folder flag, size
// and content hash.
TEST(GoogleItems, ParseTable) {
  struct Case {
    const char* json;
    DWORD result;
    uint32_t folder;
    uint64_t size;
    const char* hash;
  } cases[] = {
      {R"({"id": "f1", "name": "a", "mimeType": "application/vnd.google-apps.folder", "size": "9",
           "md5Checksum": "ff", "modifiedTime": "2021-03-05T09:07:03.250Z"})",
       0, 1, 0, nullptr},
      {R"({"id": "f2", "name": "b", "mimeType": "text/plain", "modifiedTime": "2021-03-05T09:07:03Z"})", 0, 0, 0,
       nullptr},
      {R"({"id": "f3", "name": "c", "mimeType": "text/plain", "size": "12345678901", "md5Checksum": "ab12",
           "modifiedTime": "2021-03-05T09:07:03Z"})",
       0, 0, 12345678901ull, "ab12"},
      {R"({"id": "f4", "name": "d", "mimeType": "text/plain"})", 13, 0, 0, nullptr},
      {R"({"id": "f5", "mimeType": "text/plain", "modifiedTime": "2021-03-05T09:07:03Z"})", 13, 0, 0, nullptr},
      {R"({"id": "f6", "name": "e", "modifiedTime": "2021-03-05T09:07:03Z"})", 13, 0, 0, nullptr},
  };
  // The rows lacking modifiedTime, name or mimeType are refused with 13. The folder row shows that
  // size and md5Checksum are dropped for folders, and fractional seconds parse too.
  for (const Case& c : cases) {
    CLOUD_ITEM_INFO* item = nullptr;
    ASSERT_EQ(c.result, ParseGoogleFile(c.json, &item)) << c.json;
    if (c.result) continue;
    EXPECT_EQ(c.folder, item->IsFolder) << c.json;
    EXPECT_EQ(c.size, item->Size) << c.json;
    if (c.hash)
      EXPECT_STREQ(c.hash, item->ContentHash);
    else
      EXPECT_EQ(nullptr, item->ContentHash) << c.json;
    // Year and minute come from the "2021-03-05T09:07:03" prefix shared by every accepted row.
    EXPECT_EQ(2021, item->Modified.Year);
    EXPECT_EQ(7, item->Modified.Minute);
    std::free(item);
  }
}

TEST(GoogleItems, NamesAreDecodedFromUtf8AndJsonEscapes) {
  CLOUD_ITEM_INFO* item = nullptr;
  const char json[] =
      "{\"name\": \"Caf\xc3\xa9 \\\"x\\\" \\\\ \\u00e9\", \"mimeType\": \"text/plain\", "
      "\"modifiedTime\": \"2021-03-05T09:07:03Z\"}";
  ASSERT_EQ(0u, ParseGoogleFile(json, &item));
  EXPECT_STREQ(L"Caf\u00e9 \"x\" \\ \u00e9", item->Name);
  EXPECT_EQ(nullptr, item->Id);
  std::free(item);
}

// Quotes and backslashes in names get a backslash, NotFolder adds a mimeType test, a null name
// drops the name clause, and other characters are written as UTF-8.
TEST(GoogleQueries, NamesAreQuotedForTheQueryLanguage) {
  std::string query;
  ASSERT_TRUE(BuildGoogleQuery("root", L"it's a \\ test", GOOGLE_ITEM_KIND::NotFolder, query));
  EXPECT_EQ(
      "trashed = false and 'root' in parents and name = 'it\\'s a \\\\ test' and mimeType != "
      "'application/vnd.google-apps.folder'",
      query);
  ASSERT_TRUE(BuildGoogleQuery("id7", nullptr, GOOGLE_ITEM_KIND::Any, query));
  EXPECT_EQ("trashed = false and 'id7' in parents", query);
  ASSERT_TRUE(BuildGoogleQuery("root", L"\u00e9", GOOGLE_ITEM_KIND::Any, query));
  EXPECT_EQ("trashed = false and 'root' in parents and name = '\xc3\xa9'", query);
}

}  // namespace

namespace {

// A listing page that names itself as the next page would be asked for until
// the page bound: the listing ends at once, with the first page's items given.
TEST_F(GoogleDrive, APageThatNamesItselfAsTheNextEndsTheListing) {
  // The page is escaped once more so it can sit inside the fault's "body" string.
  const std::string page =
      "{\\\"nextPageToken\\\": \\\"again\\\", \\\"files\\\": [{\\\"id\\\": \\\"f1\\\", \\\"name\\\": \\\"one.txt\\\", "
      "\\\"mimeType\\\": \\\"text/plain\\\", \\\"size\\\": \\\"3\\\", "
      "\\\"modifiedTime\\\": \\\"2021-03-05T09:07:03.000Z\\\"}]}";
  fakecloud::Control("/__fake/fault", "{\"path\": \"/drive/v3/files\", \"status\": 200, \"body\": \"" + page + "\"}");
  // The bound is high enough that only the repeated token can end the listing.
  drive_.ListPageLimit = 30;  // where the listing would not end at once
  ClearLog();
  // The call reports kCloudListingRepeats but still hands over the first page's items.
  EXPECT_EQ(kCloudListingRepeats, drive_.ListFolder(L"", &Collect));
  // The first page and the one that repeats the token it was asked with.
  EXPECT_EQ(NewRequests().size(), 2u);
  EXPECT_EQ(g_listed, (std::vector<std::wstring>{L"one.txt"}));
}

}  // namespace
