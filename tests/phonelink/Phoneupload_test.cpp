// Uploads through the request server, driven by the simulated phone: the
// announcement, folders and files with their attributes and times, files that
// an earlier version holds, early ends, stalls, cancels and every kind of path
// that must not leave the version folder; checked on disk afterwards.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>

#include "engine/Versionbrowseutil.h"
#include "foundation/Winfolderutil.h"
#include "phonelink/Clselectserver.h"
#include "phonelink/Phoneuploadutil.h"
#include "tests/phonelink/Phonetestenv.h"
#include "tests/support/Faultyfilesystem.h"
#include "tests/support/Tempdrive.h"
#include "tests/support/Tempfolder.h"

namespace {

const char kVersion[] = "20230705_094000";

// The main window's side of an upload: one expected phone, the run's pause
// and cancel, the byte counters.
class clUploadHost : public clRecordingHost {
 public:
  std::atomic<ULONG> Expected{0};
  std::atomic<bool> Expecting{false};
  std::atomic<bool> Paused{false};
  std::atomic<bool> Stopped{false};
  std::atomic<uint64_t> Done{0};
  std::atomic<int64_t> Total{-1};
  std::mutex FailureLock;
  std::wstring FailedPath;
  DWORD FailedError = 0;
  // The phone's folder is its name; the run's own check of it is the main
  // window's (its tests).
  bool ClaimUpload(ULONG peer, const std::wstring& folder) override {
    return peer == Expected && folder == L"Phone" && Expecting.exchange(false);
  }
  void ReleaseUpload() override { Expecting = true; }
  void SetUploadFailure(const std::wstring& path, DWORD error) override {
    std::lock_guard<std::mutex> hold(FailureLock);
    FailedPath = path;
    FailedError = error;
  }
  void SetMobileTotalBytes(int64_t total) override { Total = total; }
  void AddMobileDoneBytes(uint64_t bytes) override { Done += bytes; }
  bool IsUploadPaused() override { return Paused; }
  bool IsUploadStopped() override { return Stopped; }
};

SIM_UPLOAD_FILE File(const std::string& path, const std::string& content) {
  SIM_UPLOAD_FILE f;
  f.Path = path;
  f.Content = content;
  return f;
}

SIM_UPLOAD_FILE Folder(const std::string& path) {
  SIM_UPLOAD_FILE f;
  f.Path = path;
  f.Attributes = "16";
  return f;
}

std::string ReadAll(const std::wstring& path) {
  std::string bytes;
  return ReadTestFile(path, bytes) ? bytes : std::string("<missing>");
}

class PhoneUploadTest : public PhoneLinkTest {
 protected:
  void SetUp() override {
    PhoneLinkTest::SetUp();
    SetPhoneLinkHost(&upload_);
    peer_.reset(new clSimPhonePeer(PeerPorts()));
    ASSERT_TRUE(peer_->Start());
    server_.reset(new clSelectServer());
    server_->StartListening();
    ASSERT_TRUE(server_->IsListening());
    store_ = temp_.Sub(L"Backup_Brelt");
    CreateDirectoryW(store_.c_str(), nullptr);
    server_->SetReceiveFolder(store_);
  }
  void TearDown() override {
    server_.reset();
    peer_.reset();
    PhoneLinkTest::TearDown();
  }

  // One upload the run waits for; back when the copy has ended.
  SIM_UPLOAD_RESULT Upload(const SIM_UPLOAD_SCRIPT& script) {
    upload_.TransferState = 0;
    {
      std::lock_guard<std::mutex> hold(upload_.FailureLock);
      upload_.FailedPath.clear();
      upload_.FailedError = 0;
    }
    upload_.Expected = LoopbackAddress(1);
    upload_.Expecting = true;
    SIM_UPLOAD_RESULT result = peer_->RunUpload(script);
    if (result.Announcement == "Continue") {
      EXPECT_TRUE(WaitFor(30000, [&] { return upload_.TransferState.load() >= 4; }));
      EXPECT_TRUE(WaitFor(30000, [&] { return server_->GetClientCount() == 0; }));
    }
    return result;
  }
  std::wstring Version(const std::string& name = kVersion) const {
    return store_ + L"\\Phone\\BackupData\\" + std::wstring(name.begin(), name.end());
  }
  std::vector<std::string> Ledger(const std::wstring& name, const std::string& version = kVersion) const {
    std::vector<std::string> lines;
    EXPECT_TRUE(ReadCrLfLines(Version(version) + L"\\" + name, &lines)) << version;
    return lines;
  }

  TempFolder temp_;
  std::wstring store_;
  clUploadHost upload_;
  std::unique_ptr<clSimPhonePeer> peer_;
  std::unique_ptr<clSelectServer> server_;
};

TEST_F(PhoneUploadTest, AnnouncementsAreAcceptedOnlyWhenSoundAndExpected) {
  struct {
    const char* name;
    std::string count, total, first, second;
    bool expecting;
    ULONG expected;
    const char* answer;
  } cases[] = {
      {"count not a number", "3", "abc", "Phone", kVersion, true, LoopbackAddress(1), "Cancel"},
      {"negative count", "-1", "10", "Phone", kVersion, true, LoopbackAddress(1), "Cancel"},
      {"negative total", "1", "-5", "Phone", kVersion, true, LoopbackAddress(1), "Cancel"},
      {"total above the free space", "1", "9223372036854775807", "Phone", kVersion, true, LoopbackAddress(1), "Cancel"},
      {"no run waits", "0", "0", "Phone", kVersion, false, LoopbackAddress(1), "Cancel"},
      {"another phone was asked", "0", "0", "Phone", kVersion, true, LoopbackAddress(9), "Cancel"},
      {"first name ..", "0", "0", "..", kVersion, true, LoopbackAddress(1), "Cancel"},
      {"first name with a path", "0", "0", "a\\b", kVersion, true, LoopbackAddress(1), "Cancel"},
      {"second name with a slash", "0", "0", "Phone", "x/y", true, LoopbackAddress(1), "Cancel"},
      {"second name CON", "0", "0", "Phone", "CON", true, LoopbackAddress(1), "Cancel"},
      {"second name a drive", "0", "0", "Phone", "C:", true, LoopbackAddress(1), "Cancel"},
      {"empty second name", "0", "0", "Phone", "", true, LoopbackAddress(1), "Cancel"},
      {"sound", "0", "0", "Phone", kVersion, true, LoopbackAddress(1), "Continue"},
  };
  for (const auto& c : cases) {
    upload_.TransferState = 0;
    upload_.Expected = c.expected;
    upload_.Expecting = c.expecting;
    SIM_UPLOAD_SCRIPT script;
    script.Count = c.count;
    script.Total = c.total;
    script.First = c.first;
    script.Second = c.second;
    SIM_UPLOAD_RESULT result = peer_->RunUpload(script);
    EXPECT_EQ(result.Announcement, c.answer) << c.name;
    EXPECT_TRUE(result.Closed) << c.name;
    ASSERT_TRUE(WaitFor(30000, [&] { return server_->GetClientCount() == 0; })) << c.name;
    if (std::string(c.answer) == "Cancel") {
      EXPECT_EQ(upload_.TransferState.load(), 2) << c.name;
      EXPECT_TRUE(ListTestFolder(store_).empty()) << c.name;
      // A refused announcement leaves the claim to the phone that was asked.
      EXPECT_EQ(upload_.Expecting.load(), c.expecting) << c.name;
    }
  }
  // The sound one: an empty version with three empty ledgers.
  EXPECT_EQ(ListTestFilesBelow(Version()),
            (std::set<std::wstring>{L"CopiedFiles.ini", L"DuplicateFiles.ini", L"FileList_Repeat.ini"}));
  for (const wchar_t* ledger : {L"CopiedFiles.ini", L"DuplicateFiles.ini", L"FileList_Repeat.ini"})
    EXPECT_EQ(ReadAll(Version() + L"\\" + ledger), "") << ledger;
}

TEST_F(PhoneUploadTest, FoldersAndFilesLandWithTheirAttributesTimesAndLedgerLines) {
  SIM_UPLOAD_SCRIPT script;
  script.Files.push_back(Folder("Pics"));
  SIM_UPLOAD_FILE photo = File("Pics/a.jpg", std::string(20000, 'p'));
  photo.Attributes = std::to_string(0x20 | 0x1 | 0x100);  // archive, read-only, temporary
  script.Files.push_back(photo);
  SIM_UPLOAD_FILE empty = File("empty.txt", "");
  empty.Time = {"2023", "07", "3", "05", "09", "04", "00"};
  script.Files.push_back(empty);
  SIM_UPLOAD_FILE hidden = File("Docs\\b.txt", "bee");
  hidden.Attributes = "34";  // archive, hidden
  script.Files.push_back(hidden);
  SIM_UPLOAD_RESULT result = Upload(script);
  ASSERT_EQ(result.Announcement, "Continue");
  EXPECT_EQ(result.Answers,
            (std::vector<std::string>{"Continue", "Continue+Finish", "Continue+Finish", "Continue+Finish"}));
  EXPECT_TRUE(result.Closed);
  EXPECT_EQ(upload_.TransferState.load(), 4);
  EXPECT_EQ(upload_.Total.load(), 20003);
  EXPECT_EQ(upload_.Done.load(), 20003u);

  const std::wstring v = Version();
  EXPECT_NE(GetFileAttributesW((v + L"\\Pics").c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_EQ(ReadAll(v + L"\\Pics\\a.jpg"), photo.Content);
  EXPECT_EQ(GetFileAttributesW((v + L"\\Pics\\a.jpg").c_str()),
            DWORD(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(ReadAll(v + L"\\empty.txt"), "");
  EXPECT_EQ(ReadAll(v + L"\\Docs\\b.txt"), "bee");
  EXPECT_EQ(GetFileAttributesW((v + L"\\Docs\\b.txt").c_str()), DWORD(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN));
  // Wednesday 5 July 2023 09:04:00 in the phone's (here: this PC's) local time.
  SYSTEMTIME local = {2023, 7, 3, 5, 9, 4, 0, 0};
  FILETIME localFile, expected;
  ASSERT_TRUE(SystemTimeToFileTime(&local, &localFile) && LocalFileTimeToFileTime(&localFile, &expected));
  for (const wchar_t* name : {L"\\Pics\\a.jpg", L"\\Docs\\b.txt"}) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExW((v + name).c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(CompareFileTime(&data.ftLastWriteTime, &expected), 0);
  }

  EXPECT_EQ(Ledger(L"CopiedFiles.ini"), (std::vector<std::string>{
                                            "Pics/a.jpg     202375_940     20000     ",
                                            "empty.txt     20230705_090400     0     ",
                                            "Docs/b.txt     202375_940     3     ",
                                        }));
  EXPECT_TRUE(Ledger(L"DuplicateFiles.ini").empty());
  EXPECT_TRUE(Ledger(L"FileList_Repeat.ini").empty());
}

TEST_F(PhoneUploadTest, FilesAnEarlierVersionHoldsAreNotReceivedAgain) {
  SIM_UPLOAD_SCRIPT first;
  first.Second = "V1";
  first.Files = {File("Pics/a.jpg", "aaaa"), File("b.txt", "bb"), File("c.txt", "cc"), File("d.txt", "dd")};
  ASSERT_EQ(Upload(first).Answers, (std::vector<std::string>(4, "Continue+Finish")));
  // The earlier copy of d.txt no longer has its listed size.
  ASSERT_TRUE(WriteTestFile(Version("V1") + L"\\d.txt", "ddd"));

  SIM_UPLOAD_SCRIPT second;
  second.Second = "V2";
  SIM_UPLOAD_FILE laterB = File("b.txt", "bb");
  laterB.Time[6] = "1";  // one second later
  second.Files = {File("Pics/a.jpg", "aaaa"), File("Pics/a.jpg", "aaaa"), laterB, File("c.txt", "ccc"),
                  File("d.txt", "dd")};
  upload_.Done = 0;
  SIM_UPLOAD_RESULT result = Upload(second);
  // Only the first of two equal lines is held; a changed time or size, or an
  // earlier copy of another size on disk, is received again.
  EXPECT_EQ(result.Answers, (std::vector<std::string>{"Finish", "Continue+Finish", "Continue+Finish", "Continue+Finish",
                                                      "Continue+Finish"}));
  EXPECT_EQ(upload_.Done.load(), 4u + 4u + 2u + 3u + 2u);
  EXPECT_EQ(upload_.TransferState.load(), 4);
  const std::wstring v2 = Version("V2");
  EXPECT_EQ(ListTestFilesBelow(v2),
            (std::set<std::wstring>{L"CopiedFiles.ini", L"DuplicateFiles.ini", L"FileList_Repeat.ini", L"Pics\\a.jpg",
                                    L"b.txt", L"c.txt", L"d.txt"}));
  EXPECT_EQ(Ledger(L"CopiedFiles.ini", "V2"), (std::vector<std::string>{
                                                  "Pics/a.jpg     202375_940     4     ",
                                                  "Pics/a.jpg     202375_940     4     ",
                                                  "b.txt     202375_941     2     ",
                                                  "c.txt     202375_940     3     ",
                                                  "d.txt     202375_940     2     ",
                                              }));
  EXPECT_EQ(Ledger(L"DuplicateFiles.ini", "V2"), (std::vector<std::string>{"V1/Pics/a.jpg     202375_940     4     "}));
  const std::wstring repeat = StripDriveRoot(Version("V1") + L"\\Pics\\a.jpg");
  EXPECT_EQ(Ledger(L"FileList_Repeat.ini", "V2"),
            (std::vector<std::string>{std::string(repeat.begin(), repeat.end())}));

  // A third upload finds a.jpg held again, in V1 or in V2, which holds one copy.
  SIM_UPLOAD_SCRIPT third;
  third.Second = "V3";
  third.Files = {File("Pics/a.jpg", "aaaa")};
  EXPECT_EQ(Upload(third).Answers, (std::vector<std::string>{"Finish"}));
  EXPECT_TRUE(IsExistingFolder(Version("V3") + L"\\Pics"));
}

TEST_F(PhoneUploadTest, PathsThatLeaveTheVersionAreCancelledAndWriteNothing) {
  const char* paths[] = {
      "..\\evil.txt",
      "a/../../evil.txt",
      "../../evil.txt",
      "C:\\evil.txt",
      "C:evil.txt",
      "\\\\server\\share\\evil.txt",
      "//server/share/evil.txt",
      "/evil.txt",
      "\\evil.txt",
      "a:b",
      "CON",
      "con.txt",
      "Docs/NUL",
      "evil.",
      "dir./evil.txt",
      "evil ",
      "a\\\\evil.txt",
      "",
      "a/./evil.txt",
      "a*b",
      "a?b",
      // The version's own unfinished mark, in any letter case.
      "UploadUnfinished.ini",
      "uploadUNFINISHED.INI",
  };
  int n = 0;
  for (const char* path : paths) {
    SIM_UPLOAD_SCRIPT script;
    script.Second = "V" + std::to_string(n++);
    // Each version's file differs, so none is held from the one before.
    script.Files = {File("ok.txt", std::string(n, 'k')), File(path, "evil")};
    SIM_UPLOAD_RESULT result = Upload(script);
    EXPECT_EQ(result.Answers, (std::vector<std::string>{"Continue+Finish", "Cancel"})) << path;
    EXPECT_TRUE(result.Closed) << path;
    EXPECT_EQ(upload_.TransferState.load(), 4) << path;
    EXPECT_EQ(ListTestFilesBelow(Version(script.Second)),
              (std::set<std::wstring>{L"CopiedFiles.ini", L"DuplicateFiles.ini", L"FileList_Repeat.ini", L"ok.txt",
                                      kUploadUnfinishedMarkName}))
        << path;
  }
  // Nothing anywhere else below the test folder, nor on the drive's root.
  for (const std::wstring& file : ListTestFilesBelow(temp_.Path()))
    EXPECT_EQ(file.compare(0, 26, L"Backup_Brelt\\Phone\\BackupD"), 0) << std::string(file.begin(), file.end());
  EXPECT_EQ(GetFileAttributesW(L"C:\\evil.txt"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(PhoneUploadTest, FileMessagesForAnotherFolderOrWithUnreadableNumbersAreCancelled) {
  struct {
    const char* name;
    SIM_UPLOAD_FILE file;
  } cases[4];
  cases[0] = {"other phone folder", File("x.txt", "x")};
  cases[0].file.First = "Other";
  cases[1] = {"other version", File("x.txt", "x")};
  cases[1].file.Second = "V0";
  cases[2] = {"time not a number", File("x.txt", "x")};
  cases[2].file.Time[4] = "9h";
  cases[3] = {"negative size", File("x.txt", "x")};
  cases[3].file.SizeText = "-1";
  int n = 0;
  for (const auto& c : cases) {
    SIM_UPLOAD_SCRIPT script;
    // Each upload makes a version of its own.
    script.Second = "W" + std::to_string(n++);
    script.Files = {c.file, File("y.txt", "y")};
    SIM_UPLOAD_RESULT result = Upload(script);
    EXPECT_EQ(result.Answers, (std::vector<std::string>{"Cancel"})) << c.name;
    EXPECT_EQ(ListTestFolder(store_), (std::vector<std::wstring>{L"Phone"})) << c.name;
    EXPECT_EQ(ListTestFilesBelow(Version(script.Second)),
              (std::set<std::wstring>{L"CopiedFiles.ini", L"DuplicateFiles.ini", L"FileList_Repeat.ini",
                                      kUploadUnfinishedMarkName}))
        << c.name;
  }
}

TEST_F(PhoneUploadTest, AMessageWithAnotherTagCountsAsOneFileAndGetsNoAnswer) {
  SIM_UPLOAD_SCRIPT script;
  SIM_UPLOAD_FILE other;
  other.RawMessage = "Request_Get_BackupState;";
  other.NoAnswer = true;
  // Last, so that nothing follows it unanswered in the same receive; with two
  // files announced the upload then ends.
  script.Files = {File("x.txt", "x"), other};
  SIM_UPLOAD_RESULT result = Upload(script);
  EXPECT_EQ(result.Answers, (std::vector<std::string>{"Continue+Finish", ""}));
  EXPECT_TRUE(result.Closed);
  EXPECT_EQ(upload_.TransferState.load(), 4);
  EXPECT_EQ(ReadAll(Version() + L"\\x.txt"), "x");
  EXPECT_EQ(Ledger(L"CopiedFiles.ini").size(), 1u);
}

// A phone that closes or falls silent in the middle of a file: the phone
// hears Terminate, the run hears the early end, and the version keeps only
// the files answered Finish before, listed in its ledger; nothing of the cut
// file stays under its name.
TEST_F(PhoneUploadTest, AStreamThatEndsEarlyOrStallsIsTerminatedAndLeavesOnlyTheFilesFinishedBefore) {
  PHONE_LINK_PORTS ports = GetPhoneLinkPorts();
  // Long enough that a loaded machine never stalls the sound part of the stream.
  ports.UploadStallTimeoutMs = 2000;
  SetPhoneLinkPorts(ports);
  // Also a cut file that was to be read-only, hidden and system.
  const struct {
    SIM_UPLOAD_FILE::BYTES_MODE Mode;
    const char* Attributes;
  } cases[] = {
      {SIM_UPLOAD_FILE::CLOSE_AFTER_HALF, "32"},
      {SIM_UPLOAD_FILE::STALL_AFTER_HALF, "32"},
      {SIM_UPLOAD_FILE::CLOSE_AFTER_HALF, "39"},
      {SIM_UPLOAD_FILE::STALL_AFTER_HALF, "33"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const SIM_UPLOAD_FILE::BYTES_MODE mode = c.Mode;
    SIM_UPLOAD_SCRIPT script;
    script.Second = "V" + std::to_string(n++);
    SIM_UPLOAD_FILE broken = File("Pics/big.bin", std::string(40000, 'b'));
    broken.Bytes = mode;
    broken.Attributes = c.Attributes;
    // Each version's a.txt has its own time, so none is held from the one before.
    SIM_UPLOAD_FILE first = File("a.txt", "a");
    first.Time[6] = std::to_string(n);
    script.Files = {first, broken, File("c.txt", "c")};
    SIM_UPLOAD_RESULT result = Upload(script);
    EXPECT_EQ(result.Answers, (std::vector<std::string>{"Continue+Finish", "Continue+Terminate"})) << mode;
    EXPECT_EQ(upload_.TransferState.load(), 4) << mode;
    {
      // An early end is told, not taken for a complete upload.
      std::lock_guard<std::mutex> hold(upload_.FailureLock);
      EXPECT_EQ(upload_.FailedPath, Version(script.Second)) << mode;
      EXPECT_EQ(upload_.FailedError,
                mode == SIM_UPLOAD_FILE::STALL_AFTER_HALF ? DWORD(ERROR_TIMEOUT) : DWORD(ERROR_CONNECTION_ABORTED))
          << mode;
    }
    EXPECT_EQ(ListTestFilesBelow(Version(script.Second)),
              (std::set<std::wstring>{L"a.txt", L"CopiedFiles.ini", L"DuplicateFiles.ini", L"FileList_Repeat.ini",
                                      kUploadUnfinishedMarkName}))
        << mode << " " << c.Attributes;
    EXPECT_EQ(Ledger(L"CopiedFiles.ini", script.Second),
              (std::vector<std::string>{"a.txt     202375_94" + std::to_string(n) + "     1     "}))
        << mode;
  }
}

// The disk fills up (or takes less of a write than it was given) in the
// middle of a file: the phone hears Terminate as for any file error, the
// upload ends there, and neither the version nor its ledger keeps any part
// of that file, whatever attributes it was to carry.
TEST_F(PhoneUploadTest, ADiskThatFillsUpDuringAFileIsTerminatedAndKeepsNothingOfIt) {
  const struct {
    const char* Name;
    bool Shorten;
    const char* Attributes;
  } cases[] = {
      {"disk full after 20000 bytes", false, "32"},
      {"disk full, read-only hidden file", false, "35"},
      {"writes take half of their bytes", true, "32"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SIM_UPLOAD_SCRIPT script;
    script.Second = "V" + std::to_string(n++);
    // Each version's a.txt has its own time, so none is held from the one before.
    SIM_UPLOAD_FILE first = File("a.txt", "a");
    first.Time[6] = std::to_string(n);
    SIM_UPLOAD_FILE big = File("big.bin", std::string(40000, 'b'));
    big.Attributes = c.Attributes;
    script.Files = {first, big, File("c.txt", "c")};
    const std::wstring target = Version(script.Second) + L"\\big.bin";
    SIM_UPLOAD_RESULT result;
    {
      clFaultyFileSystem fs;
      if (c.Shorten) {
        fs.ShortenWrites(target);
      } else {
        fs.FillUpAfter(target, 20000);  // receive chunks are 8 KiB at most: some fit
      }
      result = Upload(script);
    }
    EXPECT_EQ(result.Answers, (std::vector<std::string>{"Continue+Finish", "Continue+Terminate"})) << c.Name;
    EXPECT_EQ(upload_.TransferState.load(), 4) << c.Name;
    {
      std::lock_guard<std::mutex> hold(upload_.FailureLock);
      EXPECT_EQ(upload_.FailedPath, Version(script.Second)) << c.Name;
    }
    EXPECT_LT(upload_.Done.load(), static_cast<uint64_t>(upload_.Total.load())) << c.Name;
    EXPECT_EQ(GetFileAttributesW(target.c_str()), INVALID_FILE_ATTRIBUTES) << c.Name;
    EXPECT_EQ(ReadAll(Version(script.Second) + L"\\c.txt"), "<missing>") << c.Name;
    EXPECT_EQ(Ledger(L"CopiedFiles.ini", script.Second),
              (std::vector<std::string>{"a.txt     202375_94" + std::to_string(n) + "     1     "}))
        << c.Name;
  }
}

// The folder of a file being received is moved away in the middle of the
// file and a link to another folder, holding a file of the same name, put in
// its place (by the host: Windows refuses to move a folder with an open file
// in it); then the phone falls silent. The removal of the cut file goes
// through no name: the file behind the link stays as it was.
TEST_F(PhoneUploadTest, TheRemovalOfACutFileFollowsNoLinkPutOnItsWay) {
  PHONE_LINK_PORTS ports = GetPhoneLinkPorts();
  // The swap must be done before the phone's silence ends the file.
  ports.UploadStallTimeoutMs = 10000;
  SetPhoneLinkPorts(ports);
  const std::wstring v = Version();
  TempFolder outside;
  ASSERT_TRUE(WriteTestFile(outside.Path() + L"\\big.bin", "not the phone's"));
  bool swapped = false;
  SIM_UPLOAD_SCRIPT script;
  SIM_UPLOAD_FILE cut = File("Pics/big.bin", std::string(40000, 'b'));
  cut.Bytes = SIM_UPLOAD_FILE::CALL_AFTER_HALF;
  script.MidFile = [&] { swapped = SwapFolderForLinkOnHost(v + L"\\Pics", v + L"\\Moved", outside.Path()); };
  script.Files = {File("a.txt", "a"), cut};
  const SIM_UPLOAD_RESULT result = Upload(script);
  ASSERT_TRUE(swapped);
  EXPECT_EQ(result.Answers, (std::vector<std::string>{"Continue+Finish", "Continue+Terminate"}));
  EXPECT_EQ(ListTestFolder(outside.Path()), (std::vector<std::wstring>{L"big.bin"}));
  EXPECT_EQ(ReadAll(outside.Path() + L"\\big.bin"), "not the phone's");
  EXPECT_EQ(Ledger(L"CopiedFiles.ini"), (std::vector<std::string>{"a.txt     202375_940     1     "}));
}

TEST_F(PhoneUploadTest, ACancelDuringAFileDeletesOnlyTheVersionThisUploadMade) {
  SIM_UPLOAD_SCRIPT earlier;
  earlier.Second = "V1";
  earlier.Files = {File("keep.txt", "keep")};
  ASSERT_EQ(Upload(earlier).Answers, (std::vector<std::string>{"Continue+Finish"}));
  SIM_UPLOAD_SCRIPT script;
  script.Second = "V2";
  script.Files = {File("1.txt", "1"),
                  File("2.txt", "2"),
                  File("3.txt", "3"),
                  File("4.txt", "4"),
                  File("5.bin", std::string(50000, '5')),
                  File("6.txt", "6")};
  script.Files[4].Bytes = SIM_UPLOAD_FILE::CALL_AFTER_HALF;
  script.MidFile = [this] { upload_.Stopped = true; };
  SIM_UPLOAD_RESULT result = Upload(script);
  EXPECT_EQ(result.Answers, (std::vector<std::string>{"Continue+Finish", "Continue+Finish", "Continue+Finish",
                                                      "Continue+Finish", "Continue+Cancel"}));
  EXPECT_TRUE(result.Closed);
  EXPECT_EQ(upload_.TransferState.load(), 5);
  EXPECT_FALSE(PathExists(Version("V2")));
  EXPECT_EQ(ListTestFilesBelow(Version("V1")),
            (std::set<std::wstring>{L"CopiedFiles.ini", L"DuplicateFiles.ini", L"FileList_Repeat.ini", L"keep.txt"}));
}

// An upload writes only a new version of the phone's own folder: an existing
// version (an earlier phone backup, a backup of this PC or another) or a
// computer's folder of the store is refused, and nothing is written.
TEST_F(PhoneUploadTest, AnUploadIntoAnExistingVersionOrAComputersFolderIsCancelledAndWritesNothing) {
  const std::wstring computer = GetComputerFolderName();
  ASSERT_FALSE(computer.empty());
  const std::string computerName(computer.begin(), computer.end());
  const std::wstring pcVersion = store_ + L"\\" + computer + L"\\BackupData\\20240101_000000";
  const std::wstring otherVersion = store_ + L"\\OtherPC\\BackupData\\20240101_000000";
  CreateFolderChain(pcVersion);
  CreateFolderChain(store_ + L"\\" + computer + L"\\BacConRec");
  CreateFolderChain(otherVersion);
  CreateFolderChain(store_ + L"\\OtherPC\\BacConRec");
  ASSERT_TRUE(WriteTestFile(pcVersion + L"\\report.txt", "the PC's own"));
  ASSERT_TRUE(WriteTestFile(otherVersion + L"\\report.txt", "another PC's"));
  SIM_UPLOAD_SCRIPT earlier;
  earlier.Second = "V1";
  earlier.Files = {File("report.txt", "phone v1")};
  ASSERT_EQ(Upload(earlier).Answers, (std::vector<std::string>{"Continue+Finish"}));
  CreateFolderChain(Version("Left"));
  ASSERT_TRUE(WriteTestFile(Version("Left") + L"\\report.txt", "left behind"));
  const std::set<std::wstring> before = ListTestFilesBelow(store_);
  struct {
    const char* name;
    std::string first, second;
  } cases[] = {
      {"this PC's existing version", computerName, "20240101_000000"},
      {"a new version in this PC's folder", computerName, "20991231_235959"},
      {"another PC's existing version", "OtherPC", "20240101_000000"},
      {"a new version in another PC's folder", "OtherPC", "20991231_235959"},
      {"the phone's earlier version", "Phone", "V1"},
      {"a version left by an earlier upload", "Phone", "Left"},
  };
  for (const auto& c : cases) {
    SIM_UPLOAD_SCRIPT script;
    script.First = c.first;
    script.Second = c.second;
    script.Files = {File("report.txt", "overwritten")};
    upload_.TransferState = 0;
    upload_.Expected = LoopbackAddress(1);
    upload_.Expecting = true;
    SIM_UPLOAD_RESULT result = peer_->RunUpload(script);
    EXPECT_EQ(result.Announcement, "Cancel") << c.name;
    EXPECT_TRUE(result.Answers.empty()) << c.name;
    EXPECT_TRUE(result.Closed) << c.name;
    ASSERT_TRUE(WaitFor(30000, [&] { return server_->GetClientCount() == 0; })) << c.name;
    // The run still waits for its phone's sound upload.
    EXPECT_TRUE(upload_.Expecting.load()) << c.name;
    EXPECT_EQ(ListTestFilesBelow(store_), before) << c.name;
  }
  EXPECT_EQ(ReadAll(pcVersion + L"\\report.txt"), "the PC's own");
  EXPECT_EQ(ReadAll(otherVersion + L"\\report.txt"), "another PC's");
  EXPECT_EQ(ReadAll(Version("V1") + L"\\report.txt"), "phone v1");
  EXPECT_EQ(ReadAll(Version("Left") + L"\\report.txt"), "left behind");
  EXPECT_FALSE(PathExists(store_ + L"\\" + computer + L"\\BackupData\\20991231_235959"));
  EXPECT_FALSE(PathExists(store_ + L"\\OtherPC\\BackupData\\20991231_235959"));
}

// What the free space was weighed against bounds what is written: a file
// larger than what is left of the announced total is refused unwritten.
TEST_F(PhoneUploadTest, AFileBeyondTheAnnouncedTotalIsTerminatedAndNotWritten) {
  struct {
    const char* name;
    std::string total;
    std::vector<SIM_UPLOAD_FILE> files;
    std::vector<std::string> answers;
    std::set<std::wstring> written;  // a version cut short also keeps its unfinished mark
  } cases[] = {
      {"one file far above the total",
       "10",
       {File("big.bin", std::string(3 << 20, 'b'))},
       {"Terminate"},
       {kUploadUnfinishedMarkName}},
      {"the second file passes what is left",
       "15",
       {File("a.txt", std::string(10, 'a')), File("b.txt", std::string(6, 'b'))},
       {"Continue+Finish", "Terminate"},
       {L"a.txt", kUploadUnfinishedMarkName}},
      {"exactly the total",
       "16",
       {File("a.txt", std::string(10, 'a')), File("b.txt", std::string(6, 'b'))},
       {"Continue+Finish", "Continue+Finish"},
       {L"a.txt", L"b.txt"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SIM_UPLOAD_SCRIPT script;
    script.Second = "T" + std::to_string(n++);
    script.Total = c.total;
    script.Files = c.files;
    // Each case's files have a time of their own, so none is held from before.
    for (SIM_UPLOAD_FILE& file : script.Files) file.Time[6] = std::to_string(n);
    SIM_UPLOAD_RESULT result = Upload(script);
    EXPECT_EQ(result.Announcement, "Continue") << c.name;
    EXPECT_EQ(result.Answers, c.answers) << c.name;
    EXPECT_TRUE(result.Closed) << c.name;
    EXPECT_EQ(upload_.TransferState.load(), 4) << c.name;
    std::set<std::wstring> expected = c.written;
    for (const wchar_t* ledger : {L"CopiedFiles.ini", L"DuplicateFiles.ini", L"FileList_Repeat.ini"})
      expected.insert(ledger);
    EXPECT_EQ(ListTestFilesBelow(Version(script.Second)), expected) << c.name;
  }
}

// Entries beyond the announced count find the connection closed: the PC
// closes it once the announced entries are done, and nothing of them is
// written, however many the phone sends.
TEST_F(PhoneUploadTest, EntriesBeyondTheAnnouncedCountFindTheConnectionClosedAndAreNotWritten) {
  SIM_UPLOAD_SCRIPT script;
  script.Second = "Counted";
  script.Count = "1";
  script.Total = "0";
  for (int i = 0; i < 300; ++i) script.Files.push_back(File("z" + std::to_string(i) + ".txt", ""));
  SIM_UPLOAD_RESULT result = Upload(script);
  EXPECT_EQ(result.Announcement, "Continue");
  EXPECT_EQ(result.Answers, (std::vector<std::string>{"Continue+Finish", ""}));
  EXPECT_TRUE(result.Closed);
  EXPECT_EQ(upload_.TransferState.load(), 4);
  EXPECT_EQ(ListTestFilesBelow(Version("Counted")),
            (std::set<std::wstring>{L"z0.txt", L"CopiedFiles.ini", L"DuplicateFiles.ini", L"FileList_Repeat.ini"}));
  EXPECT_EQ(Ledger(L"CopiedFiles.ini", "Counted"), (std::vector<std::string>{"z0.txt     202375_940     0     "}));
}

// Once the announced entries are handled and the ledgers saved the PC closes
// the connection at once: a phone that waits for the PC's close is not held
// for the stall time-out, and an entry it sends after its last one finds the
// connection closed and writes nothing.
TEST_F(PhoneUploadTest, ThePcClosesTheConnectionOnceTheAnnouncedEntriesAreDone) {
  PHONE_LINK_PORTS ports = GetPhoneLinkPorts();
  // Far beyond the phone's own wait for the close.
  ports.UploadStallTimeoutMs = 600000;
  SetPhoneLinkPorts(ports);
  struct {
    const char* name;
    std::vector<SIM_UPLOAD_FILE> files;
    std::vector<std::string> answers;
  } cases[] = {
      {"waits after its last entry", {File("a.txt", "a")}, {"Continue+Finish"}},
      {"sends one entry more", {File("a.txt", "a"), File("b.txt", "b")}, {"Continue+Finish", ""}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SIM_UPLOAD_SCRIPT script;
    script.Second = "W" + std::to_string(n++);
    script.Count = "1";
    script.Total = "1";
    script.WaitsForPcClose = true;
    script.Files = c.files;
    // Each version's a.txt has its own time, so none is held from the one before.
    for (SIM_UPLOAD_FILE& file : script.Files) file.Time[6] = std::to_string(n);
    const SIM_UPLOAD_RESULT result = Upload(script);
    EXPECT_EQ(result.Announcement, "Continue") << c.name;
    EXPECT_EQ(result.Answers, c.answers) << c.name;
    EXPECT_TRUE(result.Closed) << c.name;
    EXPECT_EQ(upload_.TransferState.load(), 4) << c.name;
    EXPECT_EQ(ListTestFilesBelow(Version(script.Second)),
              (std::set<std::wstring>{L"a.txt", L"CopiedFiles.ini", L"DuplicateFiles.ini", L"FileList_Repeat.ini"}))
        << c.name;
    EXPECT_EQ(Ledger(L"CopiedFiles.ini", script.Second),
              (std::vector<std::string>{"a.txt     202375_94" + std::to_string(n) + "     1     "}))
        << c.name;
  }
}

TEST_F(PhoneUploadTest, PauseHoldsTheUploadBetweenFiles) {
  upload_.Paused = true;
  SIM_UPLOAD_SCRIPT script;
  script.Files = {File("a.txt", "a")};
  upload_.Expected = LoopbackAddress(1);
  upload_.Expecting = true;
  SIM_UPLOAD_RESULT result;
  std::thread phone([&] { result = peer_->RunUpload(script); });
  // The announcement is taken; the copy then waits before the first file.
  ASSERT_TRUE(WaitFor(30000, [&] { return upload_.TransferState.load() == 3 && IsExistingFolder(Version()); }));
  EXPECT_EQ(server_->GetClientCount(), 1u);
  EXPECT_FALSE(PathExists(Version() + L"\\a.txt"));
  upload_.Paused = false;
  phone.join();
  EXPECT_EQ(result.Answers, (std::vector<std::string>{"Continue+Finish"}));
  ASSERT_TRUE(WaitFor(30000, [&] { return upload_.TransferState.load() == 4; }));
  EXPECT_EQ(ReadAll(Version() + L"\\a.txt"), "a");
}

// A phone that trickles its bytes (one every fifth of a second) against a
// pace of at least 1000 bytes in every 1.5 s ends early, as failed: it hears
// Cancel, the file answered Finish before stays in the version with ledgers
// listing exactly it and nothing of the cut file stays, and the failure is told. Time the user held the upload
// paused does not count against the pace.
TEST_F(PhoneUploadTest, AnUploadBelowItsPaceEndsEarlyAsFailedWhilePausedTimeDoesNotCount) {
  SetUploadPaceForTest(1500, 1000);
  SIM_UPLOAD_SCRIPT script;
  script.Second = "Slow";
  SIM_UPLOAD_FILE slow = File("slow.bin", std::string(300, 's'));
  slow.Bytes = SIM_UPLOAD_FILE::TRICKLE;
  script.Files = {File("a.txt", "a"), slow, File("c.txt", "c")};
  SIM_UPLOAD_RESULT result = Upload(script);
  EXPECT_EQ(result.Answers, (std::vector<std::string>{"Continue+Finish", "Continue+Cancel"}));
  EXPECT_TRUE(result.Closed);
  EXPECT_EQ(upload_.TransferState.load(), 6);
  EXPECT_EQ(ReadAll(Version("Slow") + L"\\a.txt"), "a");
  // Nothing of the file the pace cut short stays.
  EXPECT_EQ(ListTestFilesBelow(Version("Slow")),
            (std::set<std::wstring>{L"a.txt", L"CopiedFiles.ini", L"DuplicateFiles.ini", L"FileList_Repeat.ini",
                                    kUploadUnfinishedMarkName}));
  EXPECT_EQ(Ledger(L"CopiedFiles.ini", "Slow"), (std::vector<std::string>{"a.txt     202375_940     1     "}));
  EXPECT_TRUE(Ledger(L"DuplicateFiles.ini", "Slow").empty());
  {
    std::lock_guard<std::mutex> hold(upload_.FailureLock);
    EXPECT_EQ(upload_.FailedPath, Version("Slow"));
    EXPECT_EQ(upload_.FailedError, DWORD(ERROR_TIMEOUT));
  }

  // Held paused for more than two windows before its first file, a sound
  // upload still lands.
  upload_.Paused = true;
  script.Second = "Held";
  script.Files = {File("a.txt", std::string(3000, 'a'))};
  upload_.TransferState = 0;
  upload_.Expecting = true;
  std::thread phone([&] { result = peer_->RunUpload(script); });
  ASSERT_TRUE(WaitFor(30000, [&] { return upload_.TransferState.load() == 3 && IsExistingFolder(Version("Held")); }));
  const DWORD pausedAt = GetTickCount();
  WaitFor(30000, [&] { return GetTickCount() - pausedAt > 2 * GetPhoneLinkPorts().UploadPaceWindowMs; });
  upload_.Paused = false;
  phone.join();
  EXPECT_EQ(result.Answers, (std::vector<std::string>{"Continue+Finish"}));
  ASSERT_TRUE(WaitFor(30000, [&] { return upload_.TransferState.load() == 4; }));
  EXPECT_EQ(ReadAll(Version("Held") + L"\\a.txt"), std::string(3000, 'a'));
}

// A live phone of small files, finishing one every quarter of a second,
// brings far fewer bytes than the pace asks in every window; each finished
// exchange is progress, so it is never cut and every file lands.
TEST_F(PhoneUploadTest, APhoneFinishingSmallFilesAtASteadyRateKeepsItsPace) {
  SetUploadPaceForTest(1000, 1000000);
  SIM_UPLOAD_SCRIPT script;
  script.Second = "Steady";
  script.GapMs = 250;
  std::vector<std::string> copied;
  std::vector<std::string> answers;
  for (int i = 0; i < 16; ++i) {
    const std::string name = "s" + std::to_string(i) + ".txt";
    script.Files.push_back(File(name, std::string(100, 'x')));
    copied.push_back(name + "     202375_940     100     ");
    answers.push_back("Continue+Finish");
  }
  const SIM_UPLOAD_RESULT result = Upload(script);
  EXPECT_EQ(result.Answers, answers);
  EXPECT_EQ(upload_.TransferState.load(), 4);
  EXPECT_EQ(Ledger(L"CopiedFiles.ini", "Steady"), copied);
  {
    std::lock_guard<std::mutex> hold(upload_.FailureLock);
    EXPECT_TRUE(upload_.FailedPath.empty());
  }
}

// After every exchange the three ledgers hold exactly what a whole save of
// their lists writes, yet a new line costs only itself: an upload of many
// files writes its ledgers' bytes about twice (the lines once, the end's save
// once), not once per file.
TEST_F(PhoneUploadTest, LedgersGrowByTheirNewLinesAndHoldTheirWholeTextAfterEachExchange) {
  SIM_UPLOAD_SCRIPT earlier;
  earlier.Second = "E";
  earlier.Files = {File("held.txt", "held")};
  ASSERT_EQ(Upload(earlier).Answers, (std::vector<std::string>{"Continue+Finish"}));

  const int kFiles = 300;
  const std::string folder(100, 'f');
  SIM_UPLOAD_SCRIPT script;
  script.Second = "Many";
  std::vector<std::string> copied;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = folder + "/file " + std::to_string(i) + ".txt";
    script.Files.push_back(File(name, ""));
    copied.push_back(name + "     202375_940     0     ");
  }
  script.Files.push_back(File("held.txt", "held"));
  copied.push_back("held.txt     202375_940     4     ");
  // In the middle of a file, the ledgers hold the lines of the files before.
  SIM_UPLOAD_FILE middle = File("middle.bin", "mm");
  middle.Bytes = SIM_UPLOAD_FILE::CALL_AFTER_HALF;
  script.Files.push_back(middle);
  copied.push_back("middle.bin     202375_940     2     ");
  std::vector<std::string> seenCopied, seenDuplicate, seenRepeat;
  script.MidFile = [&] {
    ReadCrLfLines(Version("Many") + L"\\CopiedFiles.ini", &seenCopied);
    ReadCrLfLines(Version("Many") + L"\\DuplicateFiles.ini", &seenDuplicate);
    ReadCrLfLines(Version("Many") + L"\\FileList_Repeat.ini", &seenRepeat);
  };
  const std::string repeat = "Backup_Brelt\\Phone\\BackupData\\E\\held.txt";
  SIM_UPLOAD_RESULT result;
  {
    // Every byte written below the phone's folder counts: the files are
    // empty, so nearly all of them are the ledgers'.
    clFaultyFileSystem fs;
    fs.FillUpAfter(store_ + L"\\Phone", 2 * kFiles * (folder.size() + 40) + 64 * 1024);
    result = Upload(script);
  }
  ASSERT_EQ(result.Answers.size(), copied.size());
  EXPECT_EQ(result.Answers.back(), "Continue+Finish");
  EXPECT_EQ(result.Answers[kFiles], "Finish");
  EXPECT_EQ(upload_.TransferState.load(), 4);
  EXPECT_EQ(seenCopied, std::vector<std::string>(copied.begin(), copied.end() - 1));
  ASSERT_EQ(seenDuplicate.size(), 1u);
  EXPECT_EQ(seenDuplicate[0], "E/held.txt     202375_940     4     ");
  ASSERT_EQ(seenRepeat.size(), 1u);
  EXPECT_EQ(seenRepeat[0].substr(seenRepeat[0].size() - repeat.size()), repeat);
  EXPECT_EQ(Ledger(L"CopiedFiles.ini", "Many"), copied);
  // Whole lines, each ended by CR LF, and nothing else.
  std::string bytes = ReadAll(Version("Many") + L"\\CopiedFiles.ini");
  std::string expected;
  for (const std::string& line : copied) expected += line + "\r\n";
  EXPECT_EQ(bytes, expected);
}

TEST_F(PhoneUploadTest, AnExistingHiddenFileIsReplacedAndALinkInTheVersionIsRefused) {
  const std::wstring v = Version();
  TempFolder outside;
  std::unique_ptr<TestFolderLink> link;
  SIM_UPLOAD_SCRIPT script;
  SIM_UPLOAD_FILE hidden = File("x.txt", "old hidden");
  hidden.Attributes = std::to_string(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  // A link that appears in the version while the upload runs (made between
  // the two bytes of y.bin) is not followed.
  SIM_UPLOAD_FILE linking = File("y.bin", "yy");
  linking.Bytes = SIM_UPLOAD_FILE::CALL_AFTER_HALF;
  script.MidFile = [&] { link.reset(new TestFolderLink(v + L"\\out", outside.Path())); };
  script.Files = {hidden, File("x.txt", "new"), linking, File("out/evil.txt", "evil")};
  SIM_UPLOAD_RESULT result = Upload(script);
  ASSERT_TRUE(link && link->Ok());
  EXPECT_EQ(result.Answers,
            (std::vector<std::string>{"Continue+Finish", "Continue+Finish", "Continue+Finish", "Cancel"}));
  EXPECT_EQ(ReadAll(v + L"\\x.txt"), "new");
  EXPECT_EQ(GetFileAttributesW((v + L"\\x.txt").c_str()), DWORD(FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_TRUE(ListTestFolder(outside.Path()).empty());
}

TEST_F(PhoneUploadTest, ShutdownEndsAnUploadUnderWay) {
  SIM_UPLOAD_SCRIPT script;
  SIM_UPLOAD_FILE stalled = File("big.bin", std::string(40000, 'b'));
  stalled.Bytes = SIM_UPLOAD_FILE::STALL_AFTER_HALF;
  script.Files = {stalled};
  upload_.Expected = LoopbackAddress(1);
  upload_.Expecting = true;
  SIM_UPLOAD_RESULT result;
  std::thread phone([&] { result = peer_->RunUpload(script); });
  ASSERT_TRUE(WaitFor(30000, [&] { return upload_.Done.load() == 20000u; }));
  server_.reset();
  phone.join();
  EXPECT_TRUE(result.Closed);
  EXPECT_EQ(upload_.TransferState.load(), 5);
  EXPECT_FALSE(PathExists(Version()));
}

TEST(PhoneUploadMessage, FieldsAreReadAsSent) {
  struct {
    const char* message;
    UPLOAD_MESSAGE kind;
    const wchar_t* relative;
    const wchar_t* line;
    DWORD attributes;
  } cases[] = {
      {"Request_Upload_Utf8_FileName_Attributes;P;V;a/b.txt;12;32;2023;7;3;5;9;4;0;", UPLOAD_MESSAGE::FILE_ENTRY,
       L"a\\b.txt", L"a/b.txt     202375_940     12     ", 0x20},
      {"Request_Upload_Utf8_FileName_Attributes;P;V;x;012;4095;2023;07;3;05;09;04;00;", UPLOAD_MESSAGE::FILE_ENTRY,
       L"x", L"x     20230705_090400     012     ", 0x37},
      {"Request_Upload_Utf8_FileName_Attributes;P;V;\xC3\xA9t\xC3\xA9.jpg;1;16;2023;7;3;5;9;4;0;",
       UPLOAD_MESSAGE::FILE_ENTRY, L"\u00E9t\u00E9.jpg", L"\u00E9t\u00E9.jpg     202375_940     1     ", 0x10},
      {"Request_Upload_Utf8_FileName_Attributes;P;V;x;1;32;2023;7;3;5;9;4;", UPLOAD_MESSAGE::UNREADABLE, L"", L"", 0},
      {"Request_Upload_Utf8_FileName_Attributes;P;V;x;1.5;32;2023;7;3;5;9;4;0;", UPLOAD_MESSAGE::UNREADABLE, L"", L"",
       0},
      {"Request_Upload_Utf8_FileName_Attributes;P;V;x;99999999999999999999;32;2023;7;3;5;9;4;0;",
       UPLOAD_MESSAGE::UNREADABLE, L"", L"", 0},
      {"Request_Upload_Utf8_FileName_Attributes;P;V;\xFF;1;32;2023;7;3;5;9;4;0;", UPLOAD_MESSAGE::UNREADABLE, L"", L"",
       0},
      {"Request_Upload_Files_Info;1;1;P;V;", UPLOAD_MESSAGE::OTHER_TAG, L"", L"", 0},
      {"", UPLOAD_MESSAGE::OTHER_TAG, L"", L"", 0},
  };
  for (const auto& c : cases) {
    UPLOAD_FILE_ENTRY entry;
    ASSERT_EQ(ParseUploadFileMessage(c.message, strlen(c.message), &entry), c.kind) << c.message;
    if (c.kind != UPLOAD_MESSAGE::FILE_ENTRY) continue;
    EXPECT_EQ(entry.RelativePath, c.relative) << c.message;
    EXPECT_EQ(BuildUploadLedgerLine(entry), c.line) << c.message;
    EXPECT_EQ(entry.Attributes, c.attributes) << c.message;
    EXPECT_EQ(entry.IsFolder, (c.attributes & 0x10) != 0) << c.message;
  }
}

}  // namespace
