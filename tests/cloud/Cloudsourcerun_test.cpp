// The cloud-source run against the fake Dropbox, into a temporary drive: the
// listing order, the version folder and its ledgers byte for byte, runs that
// find their files in earlier versions, pause, stop, a full target, and
// names from the service that must not become paths.
#include <winsock2.h>

#include "cloud/Cloudsourcerun.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cloud/Clouddriveutil.h"
#include "cloud/Cloudrequesttiming.h"
#include "engine/Enginehost.h"
#include "engine/Runhistoryutil.h"
#include "engine/Runprogressutil.h"
#include "foundation/Fileutil.h"
#include "foundation/Winfolderutil.h"
#include "tests/cloud/Fakecloud.h"
#include "tests/cloud/Fakegoogle.h"
#include "tests/support/Faultyfilesystem.h"
#include "tests/support/Runroomcases.h"
#include "tests/support/Tempdrive.h"
#include "tests/support/Tempfolder.h"
#include "tests/support/Windowwait.h"

namespace {

const char kToken[] = "tok-cloudrun";
const wchar_t kAccountId[] = L"runacct";
const wchar_t kSource[] = L"Dropbox/ann@example.com/Photos";
const wchar_t kPlanId[] = L"{0C1A2B3C-4D5E-6F70-8192-A3B4C5D6E7F8}";
const char kModified[] = "2021-03-05T09:07:03Z";

std::string ReadBytes(const std::wstring& path) {
  std::vector<BYTE> bytes;
  if (ReadFileToVector(path.c_str(), bytes) != 0) return "<missing>";
  return std::string(bytes.begin(), bytes.end());
}

std::string Letters(size_t size, char first) {
  std::string data;
  for (size_t i = 0; i < size; ++i) data += char(first + i % 26);
  return data;
}

// The remote paths of the download requests among the server's log entries
// from index `from` on.
std::vector<std::string> DownloadedPaths(size_t from) {
  std::vector<std::string> paths;
  const std::vector<std::string> log = fakecloud::Log();
  for (size_t i = from; i < log.size(); ++i) {
    const std::string& request = log[i];
    if (request.find("/2/files/download") == std::string::npos) continue;
    const size_t at = request.find("\"path\": \"");
    if (at == std::string::npos) continue;
    const size_t start = at + 9;
    paths.push_back(request.substr(start, request.find('"', start) - start));
  }
  return paths;
}

// The listing requests (Dropbox pages, Google searches) among the server's
// log entries from index `from` on.
size_t ListRequests(size_t from) {
  size_t count = 0;
  const std::vector<std::string> log = fakecloud::Log();
  for (size_t i = from; i < log.size(); ++i) {
    count += log[i].find("/2/files/list_folder") != std::string::npos ||
             log[i].find("/drive/v3/files?q=") != std::string::npos;
  }
  return count;
}

// A window of the test's own thread: a message posted to it from another
// thread asks the run gate to stop where the run's waits pump messages, as a
// click on Cancel does, and then raises done.
class clStopWindow {
 public:
  clStopWindow(clRunGate* gate, std::atomic<bool>* done) : gate_(gate), done_(done) {
    static const ATOM atom = [] {
      WNDCLASSW wc = {};
      wc.lpfnWndProc = Proc;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = L"BBTestStopWindow";
      return RegisterClassW(&wc);
    }();
    // A message-only window needs Wine's desktop process too: waited for.
    if (atom) {
      window_ = WaitForWindow(
          [] {
            return CreateWindowExW(0, L"BBTestStopWindow", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
          },
          &why_);
    } else {
      why_ = "the window class was not registered";
    }
    if (window_) SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~clStopWindow() {
    if (window_) DestroyWindow(window_);
  }
  bool Ok() const { return window_ != nullptr; }
  const std::string& Why() const { return why_; }
  // Any thread.
  void Post() const { PostMessageW(window_, kStop, 0, 0); }

 private:
  static const UINT kStop = WM_APP + 0x57;
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kStop) return DefWindowProcW(window, message, wParam, lParam);
    auto* self = reinterpret_cast<clStopWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self) {
      self->gate_->RequestStop();
      *self->done_ = true;
    }
    return 0;
  }
  clRunGate* gate_;
  std::atomic<bool>* done_;
  HWND window_ = nullptr;
  std::string why_;
};

// Every file below a folder, relative to it.
void ListFilesBelow(const std::wstring& folder, const std::wstring& relative, std::set<std::wstring>* files) {
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if (IsDotEntry(entry.cFileName)) continue;
    const std::wstring name = relative.empty() ? entry.cFileName : relative + L"\\" + entry.cFileName;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      ListFilesBelow(folder + L"\\" + entry.cFileName, name, files);
    } else {
      files->insert(name);
    }
  } while (FindNextFileW(find, &entry));
  FindClose(find);
}

class CloudSourceRun : public ::testing::Test {
 protected:
  // A signed-in Google Drive account "bob@example.com" on the fake server.
  void AddGoogleAccount() {
    fakegoogle::AimEndpoints();
    fakegoogle::AddTokens("access-1", "refresh-1");
    char* token = fakegoogle::TokenText();
    ASSERT_EQ(0u, EncryptTokenFile(GetGoogleDriveTokenPath(L"gdacct", true).c_str(), token));
    std::free(token);
    accounts_.push_back(std::make_unique<CLOUD_USERACCOUNT_INFO>(
        CLOUD_USERACCOUNT_INFO{kGoogleDriveServiceWord, "access-1", "gdacct", L"Bob", "bob@example.com"}));
  }

  void SetUp() override {
    ASSERT_NE(0, fakecloud::Port()) << "fake cloud server not running";
    ASSERT_TRUE(drive_.Ok());
    SetSpecialFolderOverrideForTests(CSIDL_APPDATA, appData_.Path());
    fakecloud::Reset();
    fakecloud::AimDropboxAccount(kToken, "runacct");
    const std::string token = std::string("{\"access_token\": \"") + kToken + "\"}";
    ASSERT_EQ(0u, EncryptTokenFile(GetDropboxTokenPath(kAccountId, true).c_str(), token.c_str()));
    accounts_.push_back(std::make_unique<CLOUD_USERACCOUNT_INFO>(
        CLOUD_USERACCOUNT_INFO{kDropboxServiceWord, kToken, "runacct", L"Ann", "ann@example.com"}));
    plan_.DeviceRoot = drive_.Root();
    plan_.Cloud = 1;
    plan_.EveryDay = 1;
    plan_.SourcePath = kSource;
    plan_.PlanId = kPlanId;
    // As the window does: the run's own switch follows the gate's stop.
    host_.Gate.AddSwitches(nullptr, &run_.Cloud_Stop_Flag);
  }
  void TearDown() override {
    ResetCloudEndpointsForTest();
    SetSpecialFolderOverrideForTests(CSIDL_APPDATA, std::wstring());
  }

  // The next case of a table: an empty service with the account, no alerts.
  void StartCase() {
    fakecloud::Reset();
    fakecloud::AimDropboxAccount(kToken, "runacct");
    host_.Alerts.clear();
  }

  void Put(const std::string& path, const std::string& data, const char* modified = kModified) {
    fakecloud::Control("/__fake/dropbox/put", std::string("{\"token\": \"") + kToken + "\", \"path\": \"" + path +
                                                  "\", \"data\": \"" + data + "\", \"client_modified\": \"" + modified +
                                                  "\"}");
  }
  // A listing entry exactly as given (names the real service would never send).
  void PutRaw(const std::string& key, const std::string& entry) {
    fakecloud::Control("/__fake/dropbox/put", std::string("{\"token\": \"") + kToken + "\", \"path\": \"" + key +
                                                  "\", \"raw_entry\": " + entry + "}");
  }

  // One run of the plan started at 2026-01-02 10:00:second.
  void RunAt(WORD second) {
    SYSTEMTIME start = {};
    start.wYear = 2026;
    start.wMonth = 1;
    start.wDay = 2;
    start.wHour = 10;
    start.wSecond = second;
    host_.Fixed_Now = SystemTimeToDateTime(start);
    ResetRunCounters(host_.Run);
    run_.RunCloudBackupPlan(plan_, {plan_.SourcePath});
  }

  std::wstring BackupFolder() const { return drive_.Root() + L"Backup_Brelt\\(Dropbox) ann@example.com\\BackupData"; }
  std::wstring Version(WORD second) const {
    wchar_t name[32];
    swprintf(name, 32, L"\\20260102_1000%02u", second);
    return BackupFolder() + name;
  }

  void PutTree() {
    Put("/Photos/a.txt", "alpha");
    Put("/Photos/A/x.bin", "inside A");
    Put("/Photos/B/y.bin", "inside B!");
    Put("/Photos/z.txt", "zulu zulu");
    Put("/Other/not-in-plan.txt", "other");
  }

  TempFolder appData_;
  TempDrive drive_;
  CLOUD_ACCOUNT_LIST accounts_;
  clHeadlessEngineHost host_;
  clCloudSourceRun run_{host_, accounts_};
  BACKUP_PLAN plan_;
};

TEST_F(CloudSourceRun, FirstRunListsBreadthFirstAndDownloadsIntoANewVersion) {
  PutTree();
  RunAt(0);
  EXPECT_TRUE(host_.Alerts.empty());
  EXPECT_EQ(run_.Cloud_Source_Service, L"Dropbox");
  EXPECT_EQ(run_.Cloud_Source_Email, L"ann@example.com");
  EXPECT_EQ(run_.Cloud_Source_AccountId, kAccountId);
  const std::vector<std::wstring> expectedList = {
      L"Photos/a.txt;5;0;2021;3;5;9;7;3;", L"Photos/z.txt;9;0;2021;3;5;9;7;3;", L"Photos/A/x.bin;8;0;2021;3;5;9;7;3;",
      L"Photos/B/y.bin;9;0;2021;3;5;9;7;3;"};
  EXPECT_EQ(run_.Cloud_File_List, expectedList);
  EXPECT_EQ(run_.Cloud_Total_Bytes, 31u);
  EXPECT_EQ(host_.Run.Run_Total_Bytes, 31u);
  EXPECT_EQ(host_.Run.Run_Done_Bytes, 31u);
  EXPECT_TRUE(host_.Run.Run_Failed_StringList.empty());
  const std::vector<std::wstring> copied = {L"/Photos/a.txt", L"/Photos/z.txt", L"/Photos/A/x.bin", L"/Photos/B/y.bin"};
  EXPECT_EQ(host_.Run.Run_Copied_StringList, copied);

  const std::wstring v = Version(0);
  EXPECT_EQ(run_.Last_Version_Folder, v);
  EXPECT_EQ(ReadBytes(v + L"\\Photos\\a.txt"), "alpha");
  EXPECT_EQ(ReadBytes(v + L"\\Photos\\A\\x.bin"), "inside A");
  EXPECT_EQ(ReadBytes(v + L"\\Photos\\B\\y.bin"), "inside B!");
  EXPECT_EQ(ReadBytes(v + L"\\Photos\\z.txt"), "zulu zulu");
  EXPECT_FALSE(PathExists(v + L"\\Other"));
  const std::string s = "     ";
  EXPECT_EQ(ReadBytes(v + L"\\CopiedFiles.ini"), "Photos/a.txt" + s + "202135_973" + s + "5" + s + "\r\n" +
                                                     "Photos/z.txt" + s + "202135_973" + s + "9" + s + "\r\n" +
                                                     "Photos/A/x.bin" + s + "202135_973" + s + "8" + s + "\r\n" +
                                                     "Photos/B/y.bin" + s + "202135_973" + s + "9" + s + "\r\n");
  EXPECT_EQ(ReadBytes(v + L"\\DuplicateFiles.ini"), "");
  EXPECT_EQ(ReadBytes(v + L"\\FileList_Repeat.ini"), "");

  // The file keeps the service's time and no attributes of its own.
  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_TRUE(GetFileAttributesExW((v + L"\\Photos\\a.txt").c_str(), GetFileExInfoStandard, &data));
  SYSTEMTIME written;
  FileTimeToSystemTime(&data.ftLastWriteTime, &written);
  EXPECT_EQ(written.wYear, 2021);
  EXPECT_EQ(written.wMonth, 3);
  EXPECT_EQ(written.wDay, 5);
  EXPECT_EQ(written.wHour, 9);
  EXPECT_EQ(written.wMinute, 7);
  EXPECT_EQ(written.wSecond, 3);
  EXPECT_EQ(data.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM), 0u);

  // History: a start and an end entry; the report lists the files.
  std::vector<std::string> history;
  ASSERT_TRUE(ReadCrLfLines(GetPlanTimeLogPath(drive_.Root(), kPlanId, false), &history));
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[0], "- - - - -");
  EXPECT_EQ(history[1].substr(0, 16), "20260102_100000;");
  EXPECT_EQ(history[1].substr(history[1].size() - 2), "1;");
  EXPECT_EQ(history[2].substr(history[2].size() - 2), "2;");
  const std::string report = ReadBytes(GetPlanRecordLogPath(drive_.Root(), kPlanId, false));
  EXPECT_NE(report.find("/Photos/B/y.bin"), std::string::npos) << report;
}

TEST_F(CloudSourceRun, UnchangedTreeIsRecordedFromTheFirstVersionWithoutDownloads) {
  PutTree();
  RunAt(0);
  ASSERT_EQ(DownloadedPaths(0).size(), 4u);
  for (WORD second : {WORD(1), WORD(2)}) {
    const size_t before = fakecloud::Log().size();
    RunAt(second);
    EXPECT_TRUE(DownloadedPaths(before).empty()) << "run at second " << second;
    EXPECT_TRUE(host_.Run.Run_Failed_StringList.empty());
    EXPECT_EQ(host_.Run.Run_Done_Bytes, 31u);
    EXPECT_EQ(host_.Run.Run_Copied_StringList.size(), 4u);
    const std::wstring v = Version(second);
    // Only the three ledgers lie in the new version.
    std::set<std::wstring> files;
    ListFilesBelow(v, L"", &files);
    EXPECT_EQ(files, (std::set<std::wstring>{L"CopiedFiles.ini", L"DuplicateFiles.ini", L"FileList_Repeat.ini"}));
    EXPECT_EQ(ReadBytes(v + L"\\CopiedFiles.ini"), ReadBytes(Version(0) + L"\\CopiedFiles.ini"));
    // Both later runs find the files in the first version, the only one that holds them.
    const std::string s = "     ";
    EXPECT_EQ(ReadBytes(v + L"\\DuplicateFiles.ini"),
              "20260102_100000/Photos/a.txt" + s + "202135_973" + s + "5" + s + "\r\n" +
                  "20260102_100000/Photos/z.txt" + s + "202135_973" + s + "9" + s + "\r\n" +
                  "20260102_100000/Photos/A/x.bin" + s + "202135_973" + s + "8" + s + "\r\n" +
                  "20260102_100000/Photos/B/y.bin" + s + "202135_973" + s + "9" + s + "\r\n");
    const std::string at = "Backup_Brelt\\(Dropbox) ann@example.com\\BackupData\\20260102_100000\\Photos\\";
    EXPECT_EQ(ReadBytes(v + L"\\FileList_Repeat.ini"),
              at + "a.txt\r\n" + at + "z.txt\r\n" + at + "A\\x.bin\r\n" + at + "B\\y.bin\r\n");
  }
}

TEST_F(CloudSourceRun, ChangedSizeOrTimeIsDownloadedAgainAndTheRestRecorded) {
  PutTree();
  RunAt(0);
  Put("/Photos/a.txt", "alpha, longer");                        // size changed
  Put("/Photos/B/y.bin", "inside B!", "2021-03-05T09:07:04Z");  // one second later
  const size_t before = fakecloud::Log().size();
  RunAt(1);
  EXPECT_EQ(DownloadedPaths(before), (std::vector<std::string>{"/Photos/a.txt", "/Photos/B/y.bin"}));
  const std::wstring v = Version(1);
  EXPECT_EQ(ReadBytes(v + L"\\Photos\\a.txt"), "alpha, longer");
  EXPECT_EQ(ReadBytes(v + L"\\Photos\\B\\y.bin"), "inside B!");
  EXPECT_FALSE(PathExists(v + L"\\Photos\\z.txt"));
  const std::string s = "     ";
  EXPECT_EQ(ReadBytes(v + L"\\CopiedFiles.ini"), "Photos/a.txt" + s + "202135_973" + s + "13" + s + "\r\n" +
                                                     "Photos/z.txt" + s + "202135_973" + s + "9" + s + "\r\n" +
                                                     "Photos/A/x.bin" + s + "202135_973" + s + "8" + s + "\r\n" +
                                                     "Photos/B/y.bin" + s + "202135_974" + s + "9" + s + "\r\n");
  EXPECT_EQ(ReadBytes(v + L"\\DuplicateFiles.ini"), "20260102_100000/Photos/z.txt" + s + "202135_973" + s + "9" + s +
                                                        "\r\n" + "20260102_100000/Photos/A/x.bin" + s + "202135_973" +
                                                        s + "8" + s + "\r\n");
}

TEST_F(CloudSourceRun, PauseHoldsTheRunUntilItIsLifted) {
  const std::string big = Letters(300000, 'a');  // several chunks
  Put("/Photos/big.bin", big);
  Put("/Photos/small.txt", "small");
  unsigned pausedPumps = 0;
  bool paused = false;
  std::vector<std::string> seenWhilePaused;
  host_.OnProgress = [&] {
    if (!paused) {
      paused = true;
      host_.Run.Pause_Flag = 1;
    }
  };
  host_.OnPump = [&] {
    if (!host_.Run.Pause_Flag) return;
    if (++pausedPumps == 20) {
      seenWhilePaused = DownloadedPaths(0);
      host_.Run.Pause_Flag = 0;
    }
  };
  RunAt(0);
  EXPECT_TRUE(paused);
  EXPECT_EQ(pausedPumps, 20u);
  // While paused the second file was not asked for.
  EXPECT_EQ(seenWhilePaused, (std::vector<std::string>{"/Photos/big.bin"}));
  EXPECT_EQ(ReadBytes(Version(0) + L"\\Photos\\big.bin"), big);
  EXPECT_EQ(ReadBytes(Version(0) + L"\\Photos\\small.txt"), "small");
  EXPECT_EQ(host_.Run.Run_Done_Bytes, big.size() + 5);
  EXPECT_TRUE(host_.Run.Run_Failed_StringList.empty());
}

// Cancel through the run gate (the run panel's button), and the run's own
// stop switch alone: either ends the run in its third download.
TEST_F(CloudSourceRun, StopDuringTheThirdDownloadRemovesTheVersion) {
  Put("/Photos/1.bin", Letters(200000, 'a'));
  Put("/Photos/2.bin", Letters(200000, 'b'));
  Put("/Photos/3.bin", Letters(200000, 'c'));
  Put("/Photos/4.bin", Letters(200000, 'd'));
  const struct {
    const char* name;
    bool ownSwitchOnly;
  } kCases[] = {{"gate", false}, {"own switch", true}};
  WORD second = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    host_.OnProgress = [&] {
      if (host_.Last_Run_File != L"Dropbox/ann@example.com/Photos/3.bin") return;
      if (c.ownSwitchOnly)
        run_.Cloud_Stop_Flag = 1;
      else
        host_.Gate.RequestStop();
    };
    const size_t logFrom = fakecloud::Log().size();
    RunAt(second);
    host_.OnProgress = nullptr;
    EXPECT_EQ(host_.Run.Stop_Flag, c.ownSwitchOnly ? 0 : 1);
    EXPECT_FALSE(PathExists(Version(second)));
    EXPECT_TRUE(PathExists(BackupFolder()));
    std::set<std::wstring> left;
    ListFilesBelow(BackupFolder(), L"", &left);
    EXPECT_TRUE(left.empty());
    const std::vector<std::string> asked = DownloadedPaths(logFrom);
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked.back(), "/Photos/3.bin");
    // The end is logged, no report is written.
    std::vector<std::string> history;
    ASSERT_TRUE(ReadCrLfLines(GetPlanTimeLogPath(drive_.Root(), kPlanId, false), &history));
    ASSERT_EQ(history.size(), 3u * (second + 1));
    EXPECT_EQ(history.back().substr(history.back().size() - 2), "2;");
    EXPECT_FALSE(PathExists(GetPlanRecordLogPath(drive_.Root(), kPlanId, false)));
    EXPECT_EQ(host_.Run.Idle_Flag, 1);
    ++second;
  }
}

TEST_F(CloudSourceRun, TargetWithoutRoomForTheListedFilesGetsNothing) {
  PutTree();
  clFaultyFileSystem fs;
  fs.FillUpAfter(drive_.Root(), 30);  // one byte short of the tree
  RunAt(0);
  EXPECT_EQ(host_.Alerts, (std::vector<std::wstring>{L"[20134]"}));
  EXPECT_TRUE(DownloadedPaths(0).empty());
  EXPECT_FALSE(PathExists(drive_.Root() + L"Backup_Brelt\\(Dropbox) ann@example.com"));
  EXPECT_FALSE(PathExists(GetPlanTimeLogPath(drive_.Root(), kPlanId, false)));
  EXPECT_EQ(host_.Run.Idle_Flag, 1);
}

// The target disk fills up (or takes less of a write than it was given) in
// the middle of a file: that file is a failed item with the disk's error,
// nothing of it stays in the version or its ledger, and the run goes on with
// the next file. Each case is a run of its own, one second after the other.
TEST_F(CloudSourceRun, ADiskThatFillsUpDuringADownloadFailsThatFileAndKeepsNothingOfIt) {
  const std::string big = Letters(200000, 'a');
  Put("/Photos/big.bin", big);
  Put("/Photos/next.txt", "next");
  const struct {
    const char* Name;
    bool Shorten;
    DWORD Expected;
  } cases[] = {
      {"disk full after 70000 bytes", false, ERROR_DISK_FULL},
      {"writes take half of their bytes", true, ERROR_HANDLE_DISK_FULL},
  };
  WORD second = 0;
  for (const auto& c : cases) {
    const std::wstring target = Version(second) + L"\\Photos\\big.bin";
    {
      clFaultyFileSystem fs;
      if (c.Shorten) {
        fs.ShortenWrites(target);
      } else {
        fs.FillUpAfter(target, 70000);
      }
      // Chunks are at most 64 KiB: the first write of the file always fits.
      RunAt(second);
    }
    EXPECT_EQ(host_.Run.Run_Failed_StringList,
              (std::vector<std::wstring>{L"/Photos/big.bin     ErrorCode : " + std::to_wstring(c.Expected)}))
        << c.Name;
    EXPECT_EQ(host_.Run.Run_Copied_StringList, (std::vector<std::wstring>{L"/Photos/next.txt"})) << c.Name;
    EXPECT_FALSE(PathExists(target)) << c.Name;
    EXPECT_EQ(ReadBytes(Version(second) + L"\\CopiedFiles.ini"), "Photos/next.txt     202135_973     4     \r\n")
        << c.Name;
    // The failed file counts as handled, so the run still reaches its end.
    EXPECT_EQ(host_.Run.Run_Done_Bytes, host_.Run.Run_Total_Bytes) << c.Name;
    EXPECT_TRUE(host_.Alerts.empty()) << c.Name;
    ++second;
  }
  // Once the disk has room again, the next run fetches the file whole.
  RunAt(second);
  EXPECT_TRUE(host_.Run.Run_Failed_StringList.empty());
  EXPECT_EQ(ReadBytes(Version(second) + L"\\Photos\\big.bin"), big);
}

TEST_F(CloudSourceRun, HostileNamesAreRefusedAndNothingLandsOutsideTheVersion) {
  Put("/Photos/ok.txt", "fine");
  Put("/Photos/semi;colon.txt", "semi");
  Put("/Photos/CopiedFiles.ini", "only the version's top is the ledgers' place");
  const std::string tail = std::string(", \"size\": 4, \"client_modified\": \"") + kModified + "\"}";
  struct {
    const char* key;
    const char* name;
  } const files[] = {{"/Photos/h1", ".."},
                     {"/Photos/h2", "a:b"},
                     {"/Photos/h3", "CON"},
                     {"/Photos/h4", "trail."},
                     {"/Photos/h5", "..\\\\..\\\\escape.txt"},
                     {"/Photos/h6", "x/y"}};
  for (const auto& f : files) {
    PutRaw(f.key,
           std::string("{\".tag\": \"file\", \"name\": \"") + f.name + "\", \"id\": \"id:" + (f.key + 8) + "\"" + tail);
  }
  PutRaw("/Photos/h9", "{\".tag\": \"folder\", \"name\": \"..\", \"id\": \"id:h9\"}");
  // A root-level source: the ledgers' names are refused at the version's top.
  plan_.SourcePath = L"Dropbox/ann@example.com";
  Put("/CopiedFiles.ini", "evil");
  Put("/DuplicateFiles.ini", "evil");
  Put("/FileList_Repeat.ini", "evil");
  RunAt(0);

  // Only the plain names reach the version; the ledgers are the run's own.
  std::set<std::wstring> files_on_drive;
  ListFilesBelow(drive_.Folder(), L"", &files_on_drive);
  const std::wstring v = L"Backup_Brelt\\(Dropbox) ann@example.com\\BackupData\\20260102_100000\\";
  EXPECT_EQ(files_on_drive, (std::set<std::wstring>{
                                v + L"Photos\\ok.txt", v + L"Photos\\semi;colon.txt", v + L"Photos\\CopiedFiles.ini",
                                v + L"CopiedFiles.ini", v + L"DuplicateFiles.ini", v + L"FileList_Repeat.ini",
                                StripDriveRoot(GetPlanTimeLogPath(drive_.Root(), kPlanId, false)),
                                StripDriveRoot(GetPlanRecordLogPath(drive_.Root(), kPlanId, false))}));
  EXPECT_NE(ReadBytes(drive_.Root() + v + L"CopiedFiles.ini").find("Photos/semi;colon.txt     202135_973     4"),
            std::string::npos);
  const std::vector<std::wstring> failed = {
      L"/CopiedFiles.ini     ErrorCode : 123",     L"/DuplicateFiles.ini     ErrorCode : 123",
      L"/FileList_Repeat.ini     ErrorCode : 123", L"/Photos/..     ErrorCode : 123",
      L"/Photos/a:b     ErrorCode : 123",          L"/Photos/CON     ErrorCode : 123",
      L"/Photos/trail.     ErrorCode : 123",       L"/Photos/..\\..\\escape.txt     ErrorCode : 123",
      L"/Photos/x/y     ErrorCode : 123",          L"/Photos/..     ErrorCode : 123"};
  std::vector<std::wstring> got = host_.Run.Run_Failed_StringList;
  std::vector<std::wstring> want = failed;
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
  for (const std::string& path : DownloadedPaths(0)) {
    EXPECT_TRUE(path == "/Photos/ok.txt" || path == "/Photos/semi;colon.txt" || path == "/Photos/CopiedFiles.ini")
        << path;
  }
  // Refused files count as handled: the bar reaches the end.
  EXPECT_EQ(host_.Run.Run_Done_Bytes, host_.Run.Run_Total_Bytes);
}

TEST_F(CloudSourceRun, DownloadLongerThanListedFailsAndTheRunGoesOn) {
  // The listing announces 3 bytes; the body holds 10.
  fakecloud::Control("/__fake/dropbox/put", std::string("{\"token\": \"") + kToken +
                                                "\", \"path\": \"/Photos/grown.txt\", \"data\": \"0123456789\", "
                                                "\"size\": 3, \"client_modified\": \"" +
                                                kModified + "\"}");
  Put("/Photos/next.txt", "next");
  RunAt(0);
  EXPECT_EQ(host_.Run.Run_Failed_StringList, (std::vector<std::wstring>{L"/Photos/grown.txt     ErrorCode : 223"}));
  EXPECT_FALSE(PathExists(Version(0) + L"\\Photos\\grown.txt"));
  EXPECT_EQ(ReadBytes(Version(0) + L"\\Photos\\next.txt"), "next");
  EXPECT_EQ(ReadBytes(Version(0) + L"\\CopiedFiles.ini"), "Photos/next.txt     202135_973     4     \r\n");
  // The failed file counts as its listed 3 bytes, not the 10 that arrived.
  EXPECT_EQ(host_.Run.Run_Total_Bytes, 7u);
  EXPECT_EQ(host_.Run.Run_Done_Bytes, 7u);
}

TEST_F(CloudSourceRun, TooDeepTreeIsCutAndReported) {
  std::string path = "/Photos";
  for (size_t i = 0; i <= kMaxCloudFolderDepth; ++i) path += "/d";
  Put(path + "/deep.txt", "deep");
  Put("/Photos/top.txt", "top");
  RunAt(0);
  std::string refused = path;  // the folder one level below the deepest allowed
  ASSERT_EQ(host_.Run.Run_Failed_StringList.size(), 1u);
  EXPECT_EQ(host_.Run.Run_Failed_StringList[0], std::wstring(refused.begin(), refused.end()) + L"     ErrorCode : 206");
  EXPECT_EQ(run_.Cloud_File_List, (std::vector<std::wstring>{L"Photos/top.txt;3;0;2021;3;5;9;7;3;"}));
}

TEST_F(CloudSourceRun, UnknownAccountOrServiceListsNothing) {
  PutTree();
  // No account of that e-mail: no token file, the user is told.
  plan_.SourcePath = L"Dropbox/bob@example.com";
  RunAt(0);
  EXPECT_EQ(host_.Alerts, (std::vector<std::wstring>{L"[20271]", L"[20271]"}));
  EXPECT_TRUE(run_.Cloud_Source_AccountId.empty());
  EXPECT_TRUE(run_.Cloud_File_List.empty());
  // Another service word: nothing listed, an empty version, both history entries.
  host_.Alerts.clear();
  plan_.SourcePath = L"Box/ann@example.com";
  RunAt(1);
  EXPECT_TRUE(host_.Alerts.empty());
  EXPECT_TRUE(IsExistingFolder(drive_.Root() + L"Backup_Brelt\\(Box) ann@example.com\\BackupData\\20260102_100001"));
  std::vector<std::string> history;
  ASSERT_TRUE(ReadCrLfLines(GetPlanTimeLogPath(drive_.Root(), kPlanId, false), &history));
  EXPECT_EQ(history.size(), 6u);
}

TEST_F(CloudSourceRun, AccountWhoseEmailCannotNameAFolderGetsNoVersion) {
  PutTree();
  accounts_.push_back(std::make_unique<CLOUD_USERACCOUNT_INFO>(
      CLOUD_USERACCOUNT_INFO{kDropboxServiceWord, kToken, "runacct", L"Ann", "..\\..\\evil"}));
  plan_.SourcePath = L"Dropbox/..\\..\\evil/Photos";
  RunAt(0);
  EXPECT_EQ(run_.Cloud_File_List.size(), 4u);  // the account itself is fine
  EXPECT_TRUE(DownloadedPaths(0).empty());
  EXPECT_EQ(host_.Run.Run_Failed_StringList, (std::vector<std::wstring>{L"Dropbox/..\\..\\evil     ErrorCode : 123"}));
  std::set<std::wstring> files;
  ListFilesBelow(drive_.Folder(), L"", &files);
  EXPECT_EQ(files, (std::set<std::wstring>{StripDriveRoot(GetPlanTimeLogPath(drive_.Root(), kPlanId, false)),
                                           StripDriveRoot(GetPlanRecordLogPath(drive_.Root(), kPlanId, false))}));
}

TEST_F(CloudSourceRun, GoogleDriveSourceRunsLikeDropbox) {
  ASSERT_NO_FATAL_FAILURE(AddGoogleAccount());
  const std::string photos = fakegoogle::AddFolder("root", "Photos");
  const std::string year = fakegoogle::AddFolder(photos, "2020");
  fakegoogle::AddFile(year, "beach.jpg", "sand");
  fakegoogle::AddFile(photos, "list.txt", "one two");
  fakegoogle::AddFile("root", "elsewhere.txt", "not in the plan");
  plan_.SourcePath = L"Google Drive/bob@example.com/Photos";
  RunAt(0);
  EXPECT_TRUE(host_.Alerts.empty());
  EXPECT_TRUE(host_.Run.Run_Failed_StringList.empty());
  ASSERT_EQ(run_.Cloud_File_List.size(), 2u);
  EXPECT_EQ(run_.Cloud_File_List[0].rfind(L"Photos/list.txt;7;0;", 0), 0u);
  EXPECT_EQ(run_.Cloud_File_List[1].rfind(L"Photos/2020/beach.jpg;4;0;", 0), 0u);
  const std::wstring v = drive_.Root() + L"Backup_Brelt\\(Google Drive) bob@example.com\\BackupData\\20260102_100000";
  EXPECT_EQ(run_.Last_Version_Folder, v);
  EXPECT_EQ(ReadBytes(v + L"\\Photos\\2020\\beach.jpg"), "sand");
  EXPECT_EQ(ReadBytes(v + L"\\Photos\\list.txt"), "one two");
  const size_t before = fakecloud::Log().size();
  RunAt(1);
  const std::vector<std::string> log = fakecloud::Log();
  for (size_t i = before; i < log.size(); ++i) EXPECT_EQ(log[i].find("alt=media"), std::string::npos) << log[i];
  EXPECT_EQ(host_.Run.Run_Copied_StringList,
            (std::vector<std::wstring>{L"/Photos/list.txt", L"/Photos/2020/beach.jpg"}));
}

// Two files of one name in a folder (or names that differ only in case):
// the first is kept and the second is reported, never written over it.
TEST_F(CloudSourceRun, ASecondFileOfTheSameNameIsReportedNotWrittenOverTheFirst) {
  ASSERT_NO_FATAL_FAILURE(AddGoogleAccount());
  const std::string photos = fakegoogle::AddFolder("root", "Photos");
  fakegoogle::AddFile(photos, "same.txt", "first");
  fakegoogle::AddFile(photos, "SAME.txt", "second!");
  plan_.SourcePath = L"Google Drive/bob@example.com/Photos";
  RunAt(0);
  ASSERT_EQ(run_.Cloud_File_List.size(), 2u);
  const std::wstring v = drive_.Root() + L"Backup_Brelt\\(Google Drive) bob@example.com\\BackupData\\20260102_100000";
  ASSERT_EQ(run_.Last_Version_Folder, v);
  ASSERT_EQ(host_.Run.Run_Failed_StringList.size(), 1u);
  const std::wstring failed = host_.Run.Run_Failed_StringList[0];
  EXPECT_NE(failed.find(L"ErrorCode : 80"), std::wstring::npos) << failed;
  // The kept copy is the one the ledger lists, with its own size.
  const std::string kept = ReadBytes(v + L"\\Photos\\same.txt");
  const std::wstring keptName = failed.find(L"/Photos/SAME.txt") == 0 ? L"Photos/same.txt;" : L"Photos/SAME.txt;";
  EXPECT_EQ(kept, keptName == L"Photos/same.txt;" ? "first" : "second!");
  EXPECT_EQ(host_.Run.Run_Copied_StringList.size(), 1u);
  EXPECT_EQ(host_.Run.Run_Done_Bytes, host_.Run.Run_Total_Bytes);
}

// A service that says "more" forever: Cancel, pressed while the listing
// runs, ends it between pages, and nothing is downloaded.
TEST_F(CloudSourceRun, CancelEndsAnEndlessListingBetweenPages) {
  Put("/Photos/a.txt", "alpha");
  fakecloud::Control("/__fake/dropbox/pages", "{\"endless\": true}");
  unsigned pumps = 0;
  size_t listedAtStop = 0;
  host_.OnPump = [&] {
    if (++pumps != 5) return;
    listedAtStop = ListRequests(0);
    host_.Gate.RequestStop();
  };
  RunAt(0);
  EXPECT_GE(pumps, 5u) << "the listing pumps between its pages";
  // The stop came while the listing still ran, a few pages in.
  EXPECT_GE(listedAtStop, 3u);
  EXPECT_LE(listedAtStop, 5u);
  // No page is asked for after the stop.
  EXPECT_EQ(ListRequests(0), listedAtStop);
  EXPECT_TRUE(DownloadedPaths(0).empty());
  EXPECT_TRUE(host_.Alerts.empty());
  EXPECT_FALSE(PathExists(Version(0)));
  EXPECT_FALSE(PathExists(GetPlanRecordLogPath(drive_.Root(), kPlanId, false)));
  EXPECT_EQ(host_.Run.Idle_Flag, 1);
}

// Cancel pressed while the service holds back its answer to a page: the
// request in flight is told to stop (on Windows closing its handle breaks off
// the wait), and whatever it brings, no page is asked for after it.
TEST_F(CloudSourceRun, CancelDuringAListingRequestEndsTheListingWithIt) {
  Put("/Photos/a.txt", "alpha");
  fakecloud::Control("/__fake/dropbox/pages", "{\"endless\": true, \"hold_page\": 3}");
  std::atomic<bool> stopped{false};
  clStopWindow stop(&host_.Gate, &stopped);
  ASSERT_TRUE(stop.Ok()) << stop.Why();
  std::string heldWhenPressed;
  std::thread user([&] {
    // Cancel is pressed once the service holds the page, and the service
    // answers once the run has taken the click in (bounded waits).
    for (int i = 0; i < 6000; ++i) {
      heldWhenPressed = fakecloud::Control("/__fake/dropbox/held");
      if (heldWhenPressed.find("\"held\": 1") != std::string::npos) break;
      Sleep(10);
    }
    stop.Post();
    for (int i = 0; i < 6000 && !stopped; ++i) Sleep(10);
    fakecloud::Control("/__fake/dropbox/release");
  });
  RunAt(0);
  user.join();
  EXPECT_EQ(heldWhenPressed, "{\"held\": 1, \"answered\": 0}");
  EXPECT_TRUE(stopped);
  EXPECT_EQ(ListRequests(0), 3u);
  EXPECT_TRUE(DownloadedPaths(0).empty());
  EXPECT_TRUE(host_.Alerts.empty());
  EXPECT_FALSE(PathExists(Version(0)));
  EXPECT_EQ(host_.Run.Idle_Flag, 1);
}

// Pause holds a listing between its pages; once lifted the run goes on.
TEST_F(CloudSourceRun, PauseHoldsAListingBetweenPages) {
  for (char c = 'a'; c <= 'f'; ++c) Put(std::string("/Photos/") + c + ".txt", std::string(3, c));
  fakecloud::Control("/__fake/dropbox/pages", "{\"size\": 1}");
  unsigned pumps = 0;
  unsigned pausedPumps = 0;
  size_t listedAtPause = 0;
  size_t listedWhilePaused = 0;
  host_.OnPump = [&] {
    if (++pumps == 3) {
      host_.Run.Pause_Flag = 1;
      listedAtPause = ListRequests(0);
      return;
    }
    if (host_.Run.Pause_Flag && ++pausedPumps == 20) {
      listedWhilePaused = ListRequests(0);
      host_.Run.Pause_Flag = 0;
    }
  };
  RunAt(0);
  EXPECT_EQ(pausedPumps, 20u);
  EXPECT_GE(listedAtPause, 2u);
  EXPECT_LT(listedAtPause, 6u) << "paused in the middle of the listing";
  EXPECT_EQ(listedWhilePaused, listedAtPause);
  EXPECT_EQ(ListRequests(0), 6u);
  EXPECT_EQ(run_.Cloud_File_List.size(), 6u);
  EXPECT_EQ(ReadBytes(Version(0) + L"\\Photos\\f.txt"), "fff");
  EXPECT_TRUE(host_.Run.Run_Failed_StringList.empty());
}

// A listing past its bound (pages of one folder, items of the run) ends the
// run as failed: the user is told, the report names the folder, nothing is
// downloaded, and the service is asked no more.
TEST_F(CloudSourceRun, ListingPastItsBoundEndsTheRunAsFailed) {
  const std::wstring refused = std::wstring(L"/Photos     ErrorCode : ") + std::to_wstring(ERROR_BUFFER_OVERFLOW);
  struct {
    const char* what;
    bool google;
    uint32_t pages;
    size_t items;
    size_t maxRequests;
  } const cases[] = {
      {"endless Dropbox pages", false, 20, kMaxCloudListedItems, 21},
      {"endless Google pages", true, 20, kMaxCloudListedItems, 22},
      {"too many items", false, kMaxCloudFolderPages, 3, 1},
  };
  WORD second = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StartCase();
    if (c.google) {
      ASSERT_NO_FATAL_FAILURE(AddGoogleAccount());
      fakegoogle::AddFolder("root", "Photos");
      fakegoogle::Config("{\"endless\": true, \"page_size\": 1}");
      plan_.SourcePath = L"Google Drive/bob@example.com/Photos";
    } else {
      PutTree();
      if (c.pages < kMaxCloudFolderPages) fakecloud::Control("/__fake/dropbox/pages", "{\"endless\": true}");
      plan_.SourcePath = kSource;
    }
    run_.ListPageLimit = c.pages;
    run_.ListItemLimit = c.items;
    RunAt(second++);
    EXPECT_EQ(host_.Alerts, (std::vector<std::wstring>{BuildRunFailureText({refused})}));
    EXPECT_EQ(host_.Run.Run_Failed_StringList, (std::vector<std::wstring>{refused}));
    EXPECT_LE(ListRequests(0), c.maxRequests);
    EXPECT_TRUE(DownloadedPaths(0).empty());
    EXPECT_FALSE(PathExists(drive_.Root() + L"Backup_Brelt\\(Dropbox) ann@example.com"));
    EXPECT_FALSE(PathExists(drive_.Root() + L"Backup_Brelt\\(Google Drive) bob@example.com"));
    const std::string report = ReadBytes(GetPlanRecordLogPath(drive_.Root(), kPlanId, false));
    EXPECT_NE(report.find("/Photos"), std::string::npos) << report;
    EXPECT_EQ(host_.Run.Idle_Flag, 1);
  }
}

// Service text is UTF-8: a raw "é" in a name is one character, and the file
// is listed, downloaded and kept under its own name.
TEST_F(CloudSourceRun, RawUtf8NamesAreReadAsUtf8) {
  Put("/Photos/R\\u00e9sum\\u00e9.txt", "cv");
  Put("/Photos/\\u65e5\\u8a18/\\ud83d\\ude00.txt", "smile");
  fakecloud::Control("/__fake/dropbox/pages", "{\"raw_utf8\": true}");
  RunAt(0);
  EXPECT_TRUE(host_.Run.Run_Failed_StringList.empty());
  EXPECT_EQ(run_.Cloud_File_List,
            (std::vector<std::wstring>{L"Photos/R\u00e9sum\u00e9.txt;2;0;2021;3;5;9;7;3;",
                                       L"Photos/\u65e5\u8a18/\xd83d\xde00.txt;5;0;2021;3;5;9;7;3;"}));
  EXPECT_EQ(ReadBytes(Version(0) + L"\\Photos\\R\u00e9sum\u00e9.txt"), "cv");
  EXPECT_EQ(ReadBytes(Version(0) + L"\\Photos\\\u65e5\u8a18\\\xd83d\xde00.txt"), "smile");
}

// Two Google Drive folders of one name: every file of both is listed once
// and lands in the one local folder; a second file of one name there is
// reported, not lost without a word and not written over the first.
TEST_F(CloudSourceRun, SameNamedGoogleFoldersAreWalkedByIdAndMerged) {
  ASSERT_NO_FATAL_FAILURE(AddGoogleAccount());
  const std::string first = fakegoogle::AddFolder("root", "Trip");
  const std::string second = fakegoogle::AddFolder("root", "Trip");
  fakegoogle::AddFile(first, "one.jpg", "one");
  fakegoogle::AddFile(second, "two.jpg", "two!");
  const std::string inner = fakegoogle::AddFolder(second, "Day");
  fakegoogle::AddFile(inner, "three.jpg", "three");
  fakegoogle::AddFile(first, "same.jpg", "first same");
  fakegoogle::AddFile(second, "same.jpg", "second same");
  plan_.SourcePath = L"Google Drive/bob@example.com";
  RunAt(0);
  std::vector<std::wstring> paths;
  for (const std::wstring& line : run_.Cloud_File_List) paths.push_back(line.substr(0, line.find(L';')));
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::wstring>{L"Trip/Day/three.jpg", L"Trip/one.jpg", L"Trip/same.jpg",
                                              L"Trip/same.jpg", L"Trip/two.jpg"}));
  const std::wstring v = drive_.Root() + L"Backup_Brelt\\(Google Drive) bob@example.com\\BackupData\\20260102_100000";
  EXPECT_EQ(ReadBytes(v + L"\\Trip\\one.jpg"), "one");
  EXPECT_EQ(ReadBytes(v + L"\\Trip\\two.jpg"), "two!");
  EXPECT_EQ(ReadBytes(v + L"\\Trip\\Day\\three.jpg"), "three");
  const std::string same = ReadBytes(v + L"\\Trip\\same.jpg");
  EXPECT_TRUE(same == "first same" || same == "second same") << same;
  EXPECT_EQ(host_.Run.Run_Failed_StringList, (std::vector<std::wstring>{L"/Trip/same.jpg     ErrorCode : 80"}));
  EXPECT_EQ(host_.Run.Run_Copied_StringList.size(), 4u);
  EXPECT_EQ(host_.Run.Run_Done_Bytes, host_.Run.Run_Total_Bytes);
}

// Listed sizes come from the service: two of 2^63 bytes must not add up to
// 0 and pass the free-space check of a nearly full drive.
TEST_F(CloudSourceRun, HugeListedSizesCannotWrapTheTotal) {
  for (const char* name : {"h1.bin", "h2.bin"}) {
    fakecloud::Control("/__fake/dropbox/put", std::string("{\"token\": \"") + kToken + "\", \"path\": \"/Photos/" +
                                                  name + "\", \"data\": \"x\", \"size\": 9223372036854775808, " +
                                                  "\"client_modified\": \"" + kModified + "\"}");
  }
  clFaultyFileSystem fs;
  fs.FillUpAfter(drive_.Root(), 30);
  RunAt(0);
  EXPECT_EQ(run_.Cloud_File_List.size(), 2u);
  EXPECT_EQ(run_.Cloud_Total_Bytes, UINT64_MAX);
  EXPECT_EQ(host_.Alerts, (std::vector<std::wstring>{L"[20134]"}));
  EXPECT_TRUE(DownloadedPaths(0).empty());
  EXPECT_FALSE(PathExists(drive_.Root() + L"Backup_Brelt\\(Dropbox) ann@example.com"));
}

// Two dots inside a name are part of the name; only "." and ".." lead elsewhere.
TEST_F(CloudSourceRun, NamesWithTwoDotsAreBackedUp) {
  Put("/Photos/notes...txt", "notes");
  Put("/Photos/a..b.txt", "a and b");
  Put("/Photos/v..2/x.txt", "in v..2");
  RunAt(0);
  EXPECT_TRUE(host_.Run.Run_Failed_StringList.empty());
  EXPECT_EQ(ReadBytes(Version(0) + L"\\Photos\\notes...txt"), "notes");
  EXPECT_EQ(ReadBytes(Version(0) + L"\\Photos\\a..b.txt"), "a and b");
  EXPECT_EQ(ReadBytes(Version(0) + L"\\Photos\\v..2\\x.txt"), "in v..2");
  EXPECT_NE(ReadBytes(Version(0) + L"\\CopiedFiles.ini").find("Photos/a..b.txt     202135_973     7"),
            std::string::npos);
}

// A Google Drive body shorter than the listed size is not the file.
TEST_F(CloudSourceRun, GoogleDownloadShorterThanListedFails) {
  ASSERT_NO_FATAL_FAILURE(AddGoogleAccount());
  const std::string photos = fakegoogle::AddFolder("root", "Photos");
  fakecloud::Control("/__fake/google/item",
                     "{\"parent\": \"" + photos + "\", \"name\": \"cut.txt\", \"content\": \"short\", \"size\": 10}");
  fakegoogle::AddFile(photos, "whole.txt", "whole");
  plan_.SourcePath = L"Google Drive/bob@example.com/Photos";
  RunAt(0);
  EXPECT_EQ(host_.Run.Run_Failed_StringList,
            (std::vector<std::wstring>{L"/Photos/cut.txt     ErrorCode : " + std::to_wstring(ERROR_HANDLE_EOF)}));
  const std::wstring v = drive_.Root() + L"Backup_Brelt\\(Google Drive) bob@example.com\\BackupData\\20260102_100000";
  EXPECT_EQ(ReadBytes(v + L"\\Photos\\whole.txt"), "whole");
  EXPECT_EQ(ReadBytes(v + L"\\CopiedFiles.ini").find("cut.txt"), std::string::npos);
  EXPECT_EQ(GetFileAttributesW((v + L"\\Photos\\cut.txt").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(host_.Run.Run_Copied_StringList, (std::vector<std::wstring>{L"/Photos/whole.txt"}));
}

TEST(CloudFileLines, FormatAndParseRoundTripWithSeparatorsInNames) {
  SYSTEMTIME t = {2021, 11, 0, 12, 10, 45, 30, 0};
  struct {
    const wchar_t* path;
    uint64_t size;
    const wchar_t* line;
  } const cases[] = {
      {L"Photos/x.jpg", 1234, L"Photos/x.jpg;1234;0;2021;11;12;10;45;30;"},
      {L"a;b;1;2;3/c;;.txt", 0, L"a;b;1;2;3/c;;.txt;0;0;2021;11;12;10;45;30;"},
      {L"big", 18446744073709551615ull, L"big;18446744073709551615;0;2021;11;12;10;45;30;"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatCloudFileLine(c.path, c.size, t), c.line);
    CLOUD_FILE_LINE parsed;
    ASSERT_TRUE(ParseCloudFileLine(c.line, &parsed)) << c.line;
    EXPECT_EQ(parsed.RelativePath, c.path);
    EXPECT_EQ(parsed.Size, c.size);
    EXPECT_EQ(parsed.Attributes, 0u);
    EXPECT_EQ(parsed.Modified.wYear, 2021);
    EXPECT_EQ(parsed.Modified.wMonth, 11);
    EXPECT_EQ(parsed.Modified.wSecond, 30);
  }
  CLOUD_FILE_LINE parsed;
  for (const wchar_t* bad :
       {L"", L"x;1;0;2021;2;30;0;0;0;", L";1;0;2021;1;1;0;0;0;", L"x;1;0;2021;1;1;0;0;0", L"x;-1;0;2021;1;1;0;0;0;",
        L"x;1;0;2021;1;1;0;0;", L"x;18446744073709551616;0;2021;1;1;0;0;0;"}) {
    EXPECT_FALSE(ParseCloudFileLine(bad, &parsed)) << bad;
  }
}

TEST(CloudFileLines, RelativePathChecks) {
  struct {
    const wchar_t* path;
    DWORD result;
  } const cases[] = {
      {L"Photos/x.jpg", 0},
      {L"CopiedFiles.ini", ERROR_INVALID_NAME},
      {L"copiedfiles.INI", ERROR_INVALID_NAME},
      {L"Record.ini", ERROR_INVALID_NAME},
      {L"Sub/CopiedFiles.ini", 0},
      {L"../x", ERROR_INVALID_NAME},
      {L"a//b", ERROR_INVALID_NAME},
      {L"a/CON.txt", ERROR_INVALID_NAME},
      {L"a/b ", ERROR_INVALID_NAME},
      {L"a\\b", ERROR_INVALID_NAME},
      {L"C:/x", ERROR_INVALID_NAME},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckCloudRelativePath(c.path), c.result) << c.path;
  EXPECT_EQ(CheckCloudRelativePath(std::wstring(kMaxCloudRelativePathLength + 1, L'a')),
            DWORD(ERROR_FILENAME_EXCED_RANGE));
  EXPECT_TRUE(IsPathStrictlyInside(L"C:\\v", L"C:\\v\\a\\b.txt"));
  EXPECT_FALSE(IsPathStrictlyInside(L"C:\\v", L"C:\\v"));
  EXPECT_FALSE(IsPathStrictlyInside(L"C:\\v", L"C:\\v\\..\\w.txt"));
  EXPECT_FALSE(IsPathStrictlyInside(L"C:\\v", L"C:\\vw\\x.txt"));
  EXPECT_EQ(GetCloudAccountFolderName(L"Dropbox", L"ann@example.com"), L"(Dropbox) ann@example.com");
  for (const wchar_t* email : {L"..", L"a/b", L"x\\..\\..", L"ann@example.com.", L"a:b", L""}) {
    EXPECT_EQ(GetCloudAccountFolderName(L"Dropbox", email), L"") << email;
  }
}

// The form of an account folder, of either service, in any letter case: the
// names the account folders are made under all have it; a name that only
// looks alike does not.
TEST(CloudAccountFolderForm, EveryAccountFolderHasItInAnyLetterCase) {
  for (const wchar_t* service : {kDropboxServiceWord, kGoogleDriveServiceWord}) {
    EXPECT_TRUE(IsCloudAccountFolderForm(GetCloudAccountFolderName(service, L"ann@example.com"))) << service;
    EXPECT_TRUE(IsCloudAccountFolderForm(GetCloudAccountFolderName(service, L"\u00E9l\u00E8ve@example.com")))
        << service;
  }
  for (const wchar_t* name : {L"(dropbox) ann@example.com", L"(GOOGLE DRIVE) x"}) {
    EXPECT_TRUE(IsCloudAccountFolderForm(name)) << name;
  }
  for (const wchar_t* name : {L"Dropbox ann@example.com", L"(Dropbox)ann@example.com", L"(Dropbox) ", L"(OneDrive) a",
                              L"My (Dropbox) a", L"Phone", L""}) {
    EXPECT_FALSE(IsCloudAccountFolderForm(name)) << name;
  }
}

}  // namespace

TEST_F(CloudSourceRun, TargetRoomIsCheckedByTheOneRuleOfEveryRun) {
  PutTree();
  WORD second = 0;
  for (const ROOM_CASE_ROW& row : RoomCases()) {
    host_.Alerts.clear();
    {
      clFaultyFileSystem fs;
      StageRoomCase(fs, drive_.Root(), row.Case);
      RunAt(second);
    }
    const bool wrote = PathExists(Version(second)) || PathExists(GetPlanTimeLogPath(drive_.Root(), kPlanId, false));
    EXPECT_EQ(ReadRoomAnswer(host_.Alerts, L"[20134]", drive_.Root(), wrote), row.Answer) << row.Name;
    EXPECT_EQ(host_.Run.Idle_Flag, 1) << row.Name;
    ++second;
  }
}

namespace {

// A text as a JSON string.
std::string JsonQuoted(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

// One Google folder the service will not list (an id that is no plain id,
// or a listing the service fails) is one failed item naming it; its sibling
// is still listed and backed up, and the user is told which folder failed.
TEST_F(CloudSourceRun, AGoogleFolderThatCannotBeListedCostsOnlyItself) {
  const struct {
    const char* Name;
    const char* Id;  // null: an id of the service's own
    bool ServiceFails;
    DWORD Error;
  } cases[] = {
      {"id that walks up", "A/../root", false, ERROR_INVALID_DATA},
      {"id with a space", "A B", false, ERROR_INVALID_DATA},
      {"listing the service fails", nullptr, true, 1},
  };
  WORD second = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    fakecloud::Reset();
    host_.Alerts.clear();
    ASSERT_NO_FATAL_FAILURE(AddGoogleAccount());
    const std::string photos = fakegoogle::AddFolder("root", "Photos");
    const std::string odd =
        c.Id ? fakegoogle::AddFolderAs(c.Id, {photos}, "Aodd") : fakegoogle::AddFolder(photos, "Aodd");
    ASSERT_FALSE(odd.empty());
    if (c.ServiceFails) fakegoogle::Config("{\"fail_parent\": \"" + odd + "\"}");
    fakegoogle::AddFile(odd, "lost.txt", "lost");
    // Sizes of each case's own, so no case finds its files in an earlier version.
    const std::string more(second, '+');
    const std::string good = fakegoogle::AddFolder(photos, "Bgood");
    fakegoogle::AddFile(good, "in.txt", "inside" + more);
    fakegoogle::AddFile(photos, "top.txt", "top" + more);
    plan_.SourcePath = L"Google Drive/bob@example.com/Photos";
    RunAt(second);

    const std::vector<std::wstring> failed = {L"/Photos/Aodd     ErrorCode : " + std::to_wstring(c.Error)};
    EXPECT_EQ(host_.Run.Run_Failed_StringList, failed);
    EXPECT_EQ(host_.Alerts, (std::vector<std::wstring>{BuildRunFailureText(failed)}));
    ASSERT_EQ(run_.Cloud_File_List.size(), 2u);
    EXPECT_EQ(run_.Cloud_File_List[0].rfind(L"Photos/top.txt;" + std::to_wstring(3 + second) + L";0;", 0), 0u);
    EXPECT_EQ(run_.Cloud_File_List[1].rfind(L"Photos/Bgood/in.txt;" + std::to_wstring(6 + second) + L";0;", 0), 0u);
    wchar_t name[32];
    swprintf(name, 32, L"\\20260102_1000%02u", second);
    const std::wstring v = drive_.Root() + L"Backup_Brelt\\(Google Drive) bob@example.com\\BackupData" + name;
    EXPECT_EQ(ReadBytes(v + L"\\Photos\\top.txt"), "top" + more);
    EXPECT_EQ(ReadBytes(v + L"\\Photos\\Bgood\\in.txt"), "inside" + more);
    EXPECT_FALSE(PathExists(v + L"\\Photos\\Aodd\\lost.txt"));
    const std::string report = ReadBytes(GetPlanRecordLogPath(drive_.Root(), kPlanId, false));
    EXPECT_NE(report.find("/Photos/Aodd"), std::string::npos);
    ++second;
  }
}

// A Google folder met again (inside itself, two folders inside each other,
// one folder in two places) is listed once: the run asks for each folder one
// listing and keeps each file once.
TEST_F(CloudSourceRun, AGoogleFolderMetAgainIsListedOnce) {
  const struct {
    const char* Name;
    int Shape;
    std::vector<std::wstring> Files;
    size_t Requests;  // the search for Photos, then one listing per folder
  } cases[] = {
      {"a folder inside itself", 0, {L"Photos/A/a.txt"}, 3},
      {"two folders inside each other", 1, {L"Photos/A/a.txt", L"Photos/A/B/b.txt"}, 4},
      {"one folder in two places", 2, {L"Photos/A/C/c.txt"}, 5},
  };
  WORD second = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    fakecloud::Reset();
    host_.Alerts.clear();
    ASSERT_NO_FATAL_FAILURE(AddGoogleAccount());
    const std::string photos = fakegoogle::AddFolder("root", "Photos");
    if (c.Shape == 0) {
      fakegoogle::AddFolderAs("cycA", {photos, "cycA"}, "A");
      fakegoogle::AddFile("cycA", "a.txt", "in A");
    } else if (c.Shape == 1) {
      fakegoogle::AddFolderAs("cycA", {photos, "cycB"}, "A");
      fakegoogle::AddFolderAs("cycB", {"cycA"}, "B");
      fakegoogle::AddFile("cycA", "a.txt", "in A");
      fakegoogle::AddFile("cycB", "b.txt", "in B");
    } else {
      fakegoogle::AddFolderAs("twoA", {photos}, "A");
      fakegoogle::AddFolderAs("twoB", {photos}, "B");
      fakegoogle::AddFolderAs("twoC", {"twoA", "twoB"}, "C");
      fakegoogle::AddFile("twoC", "c.txt", "in C");
    }
    plan_.SourcePath = L"Google Drive/bob@example.com/Photos";
    RunAt(second++);
    std::vector<std::wstring> files;
    for (const std::wstring& line : run_.Cloud_File_List) files.push_back(line.substr(0, line.find(L';')));
    EXPECT_EQ(files, c.Files);
    EXPECT_EQ(ListRequests(0), c.Requests);
    EXPECT_TRUE(host_.Run.Run_Failed_StringList.empty());
    EXPECT_TRUE(host_.Alerts.empty());
    EXPECT_EQ(host_.Run.Run_Copied_StringList.size(), c.Files.size());
  }
}

// A Dropbox page that answers with the cursor it was asked with ends that
// folder's listing as failed at once, also after a page that only gave again
// an entry the listing already had; its other folders are still listed (each
// once) and backed up.
TEST_F(CloudSourceRun, ADropboxListingThatRepeatsItselfEndsAtOnce) {
  const std::string sub =
      std::string("{\".tag\": \"folder\", \"name\": \"0sub\", \"path_display\": \"/Photos/0sub\", ") +
      "\"id\": \"id:sub\"}";
  const std::string other = std::string("{\".tag\": \"file\", \"name\": \"b.txt\", \"path_display\": ") +
                            "\"/Photos/b.txt\", \"id\": \"id:b\", \"size\": 2, \"client_modified\": \"" + kModified +
                            "\"}";
  const struct {
    const char* Name;
    std::string Page;  // every continued page of the listing
    size_t Requests;   // Photos' pages, then 0sub's one page
  } cases[] = {
      // The first page of the run's first listing is the fake's "cursor-0".
      {"the cursor it was asked with", "{\"entries\": [" + other + "], \"cursor\": \"cursor-0\", \"has_more\": true}",
       3},
      {"an entry already listed, then the cursor it was asked with",
       "{\"entries\": [" + sub + "], \"cursor\": \"loop-1\", \"has_more\": true}", 4},
  };
  WORD second = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    StartCase();
    fakecloud::Control("/__fake/dropbox/put",
                       std::string("{\"token\": \"") + kToken +
                           "\", \"path\": \"/Photos/0sub\", \"folder\": true, \"id\": \"id:sub\"}");
    // A size of each case's own, so no case finds it in an earlier version.
    const std::string inside = "inside" + std::string(second, '+');
    Put("/Photos/0sub/in.txt", inside);
    Put("/Photos/a.txt", "alpha");
    fakecloud::Control("/__fake/dropbox/pages", "{\"size\": 1}");
    fakecloud::Control("/__fake/fault", "{\"path\": \"/2/files/list_folder/continue\", \"status\": 200, \"body\": " +
                                            JsonQuoted(c.Page) + "}");
    // A bound that ends the loop quickly where it would not end at once.
    run_.ListPageLimit = 40;
    RunAt(second);
    EXPECT_EQ(ListRequests(0), c.Requests);
    EXPECT_EQ(run_.Cloud_File_List, (std::vector<std::wstring>{L"Photos/0sub/in.txt;" + std::to_wstring(6 + second) +
                                                               L";0;2021;3;5;9;7;3;"}));
    const std::vector<std::wstring> failed = {L"/Photos     ErrorCode : 13"};
    EXPECT_EQ(host_.Run.Run_Failed_StringList, failed);
    EXPECT_EQ(host_.Alerts, (std::vector<std::wstring>{BuildRunFailureText(failed)}));
    EXPECT_EQ(ReadBytes(Version(second) + L"\\Photos\\0sub\\in.txt"), inside);
    ++second;
  }
  run_.ListPageLimit = kMaxCloudFolderPages;
}

// A service that holds back its answer to a page cannot hold the run: the
// request times out, the folder is a failed item, and the run goes on.
TEST_F(CloudSourceRun, AListingRequestTheServiceHoldsTimesOut) {
  clScopedCloudRequestTiming quick({60 * 1000, 1, 1000});
  fakecloud::Control(
      "/__fake/dropbox/put",
      std::string("{\"token\": \"") + kToken + "\", \"path\": \"/Photos/0sub\", \"folder\": true, \"id\": \"id:sub\"}");
  Put("/Photos/0sub/in.txt", "inside");
  Put("/Photos/a.txt", "alpha");
  // Photos' second page is held (the fake answers it after 60 s).
  fakecloud::Control("/__fake/dropbox/pages", "{\"size\": 1, \"hold_page\": 2}");
  const ULONGLONG begun = GetTickCount64();
  RunAt(0);
  const ULONGLONG took = GetTickCount64() - begun;
  fakecloud::Control("/__fake/dropbox/release");
  EXPECT_LT(took, 40u * 1000);
  const std::vector<std::wstring> failed = {L"/Photos     ErrorCode : " + std::to_wstring(kCloudRequestTimedOut)};
  EXPECT_EQ(host_.Run.Run_Failed_StringList, failed);
  EXPECT_EQ(host_.Alerts, (std::vector<std::wstring>{BuildRunFailureText(failed)}));
  EXPECT_EQ(ReadBytes(Version(0) + L"\\Photos\\0sub\\in.txt"), "inside");
}

// A service that cannot be reached at all is no failed folder: the user is
// told the Internet connection is missing, as before.
TEST_F(CloudSourceRun, AServiceThatCannotBeReachedIsReportedAsNoInternet) {
  PutTree();
  CLOUD_ENDPOINTS unreachable = GetCloudEndpoints();
  unreachable.DropboxApi = unreachable.DropboxContent = CLOUD_ENDPOINT{L"127.0.0.1", 1, false};
  SetCloudEndpointsForTest(unreachable);
  RunAt(0);
  EXPECT_EQ(host_.Alerts, (std::vector<std::wstring>{L"[20271]"}));
  EXPECT_TRUE(host_.Run.Run_Failed_StringList.empty());
  EXPECT_TRUE(run_.Cloud_File_List.empty());
  EXPECT_FALSE(PathExists(BackupFolder()));
}

// A service lost part way through the listing (it stops taking connections
// after it answered one listing request): the user is told the Internet is
// missing, and the run is a failed one. The folders it could not list are
// failed items after the one the listing was in, shown in the failure alert
// and named in the report; the files listed before are still tried (and
// fail, the service being gone), and nothing is listed after the loss.
TEST_F(CloudSourceRun, AServiceLostPartWayThroughTheListingFailsTheFoldersItCouldNotList) {
  const std::wstring lost = L"     ErrorCode : " + std::to_wstring(ERROR_WINHTTP_CANNOT_CONNECT);
  const struct {
    const char* Name;
    const char* Pages;  // the fake's paging
    std::vector<std::wstring> Failed;
  } cases[] = {
      {"between folders",
       "{}",
       {L"/Photos/A" + lost, L"/Photos/B" + lost, L"/Photos/a.txt" + lost, L"/Photos/z.txt" + lost}},
      {"between the pages of a folder",
       "{\"size\": 2}",
       {L"/Photos" + lost, L"/Photos/A" + lost, L"/Photos/a.txt" + lost}},
  };
  WORD second = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    StartCase();
    PutTree();
    fakecloud::Control("/__fake/dropbox/pages", c.Pages);
    const unsigned short door = fakecloud::OpenDoor("/2/files/list_folder", 1);
    ASSERT_NE(0, door);
    CLOUD_ENDPOINTS losing = GetCloudEndpoints();
    losing.DropboxApi = losing.DropboxContent = CLOUD_ENDPOINT{L"127.0.0.1", door, false};
    SetCloudEndpointsForTest(losing);
    RunAt(second);

    EXPECT_EQ(ListRequests(0), 1u);
    EXPECT_EQ(host_.Run.Run_Failed_StringList, c.Failed);
    EXPECT_EQ(host_.Alerts, (std::vector<std::wstring>{L"[20271]", BuildRunFailureText(c.Failed)}));
    std::set<std::wstring> files;
    ListFilesBelow(Version(second), L"", &files);
    EXPECT_EQ(files, (std::set<std::wstring>{L"CopiedFiles.ini", L"DuplicateFiles.ini", L"FileList_Repeat.ini"}));
    EXPECT_EQ(ReadBytes(Version(second) + L"\\CopiedFiles.ini"), "");
    const std::string report = ReadBytes(GetPlanRecordLogPath(drive_.Root(), kPlanId, false));
    for (const std::wstring& item : c.Failed) {
      EXPECT_NE(report.find(std::string(item.begin(), item.end())), std::string::npos) << report;
    }
    EXPECT_EQ(host_.Run.Idle_Flag, 1);
    ++second;
  }
}

// The cursor of a Dropbox folder also brings back a file that changed while
// the folder was paged: the file given again is backed up once, in its newer
// state (size, time and content), beside the other files of the folder.
TEST_F(CloudSourceRun, ADropboxFileGivenAgainWhileItsFolderIsPagedIsBackedUpInItsNewerState) {
  const auto fileEntry = [](const std::string& name, const std::string& id, size_t size, const std::string& modified) {
    return "{\".tag\": \"file\", \"name\": \"" + name + "\", \"path_display\": \"/Photos/" + name + "\", \"id\": \"" +
           id + "\", \"size\": " + std::to_string(size) + ", \"client_modified\": \"" + modified + "\"}";
  };
  const std::string newer = "2021-04-06T10:08:04Z";
  // The service holds a.txt as it is now; the first page gives it as it was.
  Put("/Photos/a.txt", "alpha, newer", newer.c_str());
  Put("/Photos/b.txt", "bb");
  Put("/Photos/\\u00e9t\\u00e9.txt", "summer");
  const std::string first =
      "{\"entries\": [" + fileEntry("a.txt", "id:a", 5, kModified) + "], \"cursor\": \"page-1\", \"has_more\": true}";
  // The second page gives a.txt again, changed, with the rest of the folder.
  const std::string second =
      "{\"entries\": [" + fileEntry("a.txt", "id:a", 12, newer) + ", " + fileEntry("b.txt", "id:b", 2, kModified) +
      ", " + fileEntry("\\u00e9t\\u00e9.txt", "id:e", 6, kModified) + "], \"cursor\": \"page-2\", \"has_more\": false}";
  fakecloud::Control("/__fake/fault",
                     "{\"path\": \"/2/files/list_folder\", \"status\": 200, \"body\": " + JsonQuoted(first) + "}");
  fakecloud::Control("/__fake/fault", "{\"path\": \"/2/files/list_folder/continue\", \"status\": 200, \"body\": " +
                                          JsonQuoted(second) + "}");
  RunAt(0);
  EXPECT_EQ(ListRequests(0), 2u);
  EXPECT_EQ(run_.Cloud_File_List,
            (std::vector<std::wstring>{L"Photos/a.txt;12;0;2021;4;6;10;8;4;", L"Photos/b.txt;2;0;2021;3;5;9;7;3;",
                                       L"Photos/\u00e9t\u00e9.txt;6;0;2021;3;5;9;7;3;"}));
  EXPECT_EQ(run_.Cloud_Total_Bytes, 20u);
  EXPECT_TRUE(host_.Run.Run_Failed_StringList.empty());
  EXPECT_TRUE(host_.Alerts.empty());
  EXPECT_EQ(host_.Run.Run_Copied_StringList,
            (std::vector<std::wstring>{L"/Photos/a.txt", L"/Photos/b.txt", L"/Photos/\u00e9t\u00e9.txt"}));
  EXPECT_EQ(host_.Run.Run_Done_Bytes, 20u);
  const std::wstring v = Version(0);
  std::set<std::wstring> files;
  ListFilesBelow(v, L"", &files);
  EXPECT_EQ(files, (std::set<std::wstring>{L"CopiedFiles.ini", L"DuplicateFiles.ini", L"FileList_Repeat.ini",
                                           L"Photos\\a.txt", L"Photos\\b.txt", L"Photos\\\u00e9t\u00e9.txt"}));
  EXPECT_EQ(ReadBytes(v + L"\\Photos\\a.txt"), "alpha, newer");
  EXPECT_EQ(ReadBytes(v + L"\\Photos\\b.txt"), "bb");
  EXPECT_EQ(ReadBytes(v + L"\\Photos\\\u00e9t\u00e9.txt"), "summer");
  const std::string copied = ReadBytes(v + L"\\CopiedFiles.ini");
  EXPECT_NE(copied.find("Photos/a.txt     202146_1084     12"), std::string::npos) << copied;
  EXPECT_EQ(copied.find("Photos/a.txt     202135_973"), std::string::npos) << copied;
}
