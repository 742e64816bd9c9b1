// The version ledgers and the matching against earlier versions, on plain folders: runs
// are played the way a cloud run makes them (pool, lookup, download of the rest, save),
// and the ledgers and files they leave are read back from disk.
#include "engine/Versionledgerutil.h"
#include "foundation/Strutil.h"
#include "foundation/Winfolderutil.h"
#include "tests/support/Tempfolder.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Five blanks: the separator that FormatCopiedFilesLine puts after each of the path, date and size
// fields, so every ledger line ends with it.
const std::wstring S = L"     ";

// Builds a SYSTEMTIME from calendar fields only; the day of week and the milliseconds stay zero.
SYSTEMTIME Time(int year, int month, int day, int hour, int minute, int second) {
  SYSTEMTIME t = {};
  t.wYear = static_cast<WORD>(year);
  t.wMonth = static_cast<WORD>(month);
  t.wDay = static_cast<WORD>(day);
  t.wHour = static_cast<WORD>(hour);
  t.wMinute = static_cast<WORD>(minute);
  t.wSecond = static_cast<WORD>(second);
  return t;
}

// A file as a run is given it: a relative path, a modification time, and content whose byte count
// becomes the size field of its ledger line.
struct REMOTE_FILE {
  std::wstring Path;  // relative, "/" between names
  SYSTEMTIME Modified;
  std::string Content;
};

// A failed conversion counts as a test failure but does not stop the test; the caller then gets
// whatever out holds.
std::string Utf8(const std::wstring& text) {
  std::string out;
  EXPECT_TRUE(WideToUtf8Checked(text, out));
  return out;
}

std::vector<std::string> Utf8Lines(const std::vector<std::wstring>& lines) {
  std::vector<std::string> out;
  for (const std::wstring& line : lines) out.push_back(Utf8(line));
  return out;
}

// Reads a ledger as CRLF-separated lines; an unreadable file fails the check and yields an empty
// list.
std::vector<std::string> ReadLedger(const std::wstring& path) {
  std::vector<std::string> lines;
  EXPECT_TRUE(ReadCrLfLines(path, &lines)) << "unreadable ledger";
  return lines;
}

// The account's backup folder holds a folder named like the first version, so a path
// cut at the first occurrence of the version name would go wrong.
class VersionLedgerTest : public ::testing::Test {
 protected:
  // Points the APPDATA special-folder lookup at a private temporary folder, then creates the
  // backup root below a folder named like kV1.
  void SetUp() override {
    SetSpecialFolderOverrideForTests(CSIDL_APPDATA, appData_.Path());
    backup_ = store_.Sub(L"20210301_100000\\(Dropbox) a@b.c\\BackupData");
    CreateFolderChain(backup_ + L"\\");
  }
  // Clears the override so that later tests in the process do not see this test's folder.
  void TearDown() override { SetSpecialFolderOverrideForTests(CSIDL_APPDATA, std::wstring()); }

  // One run into a new version: what earlier versions hold is recorded, the rest is
  // "downloaded". Returns the paths that were downloaded.
  std::vector<std::wstring> Run(const std::wstring& version, const std::vector<REMOTE_FILE>& files) {
    std::vector<std::wstring> pool;
    int pumped = 0;
    // The pool is built from the versions already on disk before the new version's folder exists,
    // so a run never matches against its own output; the callback has to be invoked at least once,
    // even on a first run with no earlier versions.
    ScanPreviousBackups(backup_, pool, [&pumped] { ++pumped; });
    EXPECT_GT(pumped, 0);
    const std::wstring folder = backup_ + L"\\" + version;
    // CreateDirectoryW fails if the folder already exists, so each version name can be run only
    // once per test.
    EXPECT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    VERSION_LEDGERS ledgers;
    std::vector<std::wstring> downloaded;
    for (const REMOTE_FILE& file : files) {
      std::wstring line = FormatCopiedFilesLine(file.Path, FormatLedgerDateText(file.Modified), file.Content.size());
      // A match takes one copy out of the pool and records the line in ledgers itself, CopiedLines
      // included; that is why the second version's CopiedFiles.ini still lists every file although
      // nothing is downloaded.
      if (RecordEarlierVersionFile(ledgers, pool, backup_, line)) continue;
      // Only unmatched files are written into the new version, at their path with slashes turned
      // into backslashes.
      std::wstring target = folder + L"\\" + ConvertSlashesToBackslashes(file.Path);
      CreateFolderChain(GetParentFolder(target) + L"\\");
      EXPECT_TRUE(WriteTestFile(target, file.Content));
      ledgers.CopiedLines.push_back(line);
      downloaded.push_back(file.Path);
    }
    // Zero means all three ledgers were written.
    EXPECT_EQ(0u, SaveVersionLedgers(ledgers, folder));
    return downloaded;
  }

  // Full path of one ledger file inside a version folder.
  std::wstring Ledger(const std::wstring& version, const std::wstring& name) const {
    return backup_ + L"\\" + version + L"\\" + name;
  }
  // Expected FileList_Repeat.ini line for an earlier copy: its full path below backup_ with the
  // drive root stripped, encoded as UTF-8.
  std::string RepeatLine(const std::wstring& version, const std::wstring& relative) const {
    return Utf8(StripDriveRoot(backup_ + L"\\" + version + L"\\" + relative));
  }

  TempFolder appData_;
  TempFolder store_;
  std::wstring backup_;
};

// kV1 equals the first folder below the store, so backup_ itself already contains that name once
// before any version folder.
const wchar_t kV1[] = L"20210301_100000";
const wchar_t kV2[] = L"20210302_100000";
const wchar_t kV3[] = L"20210303_100000";

// Five files that stress the ledger format: semicolons in the name, non-ANSI characters, a run of
// five blanks equal to the separator, and an empty file whose size field is 0.
std::vector<REMOTE_FILE> SampleFiles() {
  return {
      {L"Photos/x.jpg", Time(2021, 3, 5, 9, 7, 3), "1234"},
      {L"a;b;c.txt", Time(2021, 11, 12, 10, 45, 30), "semicolons"},
      {L"Fotos/\u00e9t\u00e9 \u4e2d\u6587.txt", Time(2020, 1, 1, 0, 0, 0), "non-ansi"},
      {L"gap     name.txt", Time(2019, 12, 31, 23, 59, 59), "five blanks inside"},
      {L"empty.bin", Time(2022, 2, 2, 2, 2, 2), ""},
  };
}

// Date text is year, month and day, an underscore, then hour, minute and second, each without
// leading zeros; 2023-07-05 09:04:00 gives 2023, 7, 5, _, 9, 4, 0, that is 202375_940.
TEST(VersionLedgerFormat, DateTextHasNoLeadingZeros) {
  EXPECT_EQ(L"202135_973", FormatLedgerDateText(Time(2021, 3, 5, 9, 7, 3)));
  EXPECT_EQ(L"20211112_104530", FormatLedgerDateText(Time(2021, 11, 12, 10, 45, 30)));
  EXPECT_EQ(L"202375_940", FormatLedgerDateText(Time(2023, 7, 5, 9, 4, 0)));
  // 1 November and 11 January give the same text.
  EXPECT_EQ(FormatLedgerDateText(Time(2021, 11, 1, 8, 0, 0)), FormatLedgerDateText(Time(2021, 1, 11, 8, 0, 0)));
  // The size 1234 appears in decimal, and the line ends with the separator after the size.
  EXPECT_EQ(L"Photos/x.jpg" + S + L"202135_973" + S + L"1234" + S,
            FormatCopiedFilesLine(L"Photos/x.jpg", L"202135_973", 1234));
}

TEST(VersionLedgerFormat, LinesSplitFromTheEnd) {
  // Each case gives a line and whether it must split. In the fourth case the path keeps its
  // trailing blank, because the last five of the six blanks after it form the separator. The size
  // must fit 64 bits (18446744073709551615 passes, one more fails), must be digits only and must
  // be followed by a separator. The date needs exactly one underscore with digits on both sides.
  // An empty path or a missing field fails.
  struct {
    std::wstring Line;
    bool Ok;
    std::wstring Path;
    std::wstring Date;
    uint64_t Size;
  } cases[] = {
      {L"a/b.txt" + S + L"202135_973" + S + L"12" + S, true, L"a/b.txt", L"202135_973", 12},
      {L"a;b;" + S + L"1_1" + S + L"0" + S, true, L"a;b;", L"1_1", 0},
      {L"x" + S + L"y" + S + L"z.txt" + S + L"20211_1" + S + L"7" + S, true, L"x" + S + L"y" + S + L"z.txt", L"20211_1",
       7},
      {L"trailing " + S + L"1_1" + S + L"18446744073709551615" + S, true, L"trailing ", L"1_1",
       18446744073709551615ull},
      {L"a" + S + L"1_1" + S + L"18446744073709551616" + S, false, L"", L"", 0},
      {L"a" + S + L"1_1" + S + L"12", false, L"", L"", 0},
      {L"a" + S + L"1_1" + S + L"1x" + S, false, L"", L"", 0},
      {L"a" + S + L"11" + S + L"1" + S, false, L"", L"", 0},
      {L"a" + S + L"_1" + S + L"1" + S, false, L"", L"", 0},
      {L"a" + S + L"1_1_1" + S + L"1" + S, false, L"", L"", 0},
      {S + L"1_1" + S + L"1" + S, false, L"", L"", 0},
      {L"1_1" + S + L"1" + S, false, L"", L"", 0},
      {L"", false, L"", L"", 0},
  };
  for (const auto& c : cases) {
    LEDGER_LINE_FIELDS fields = {};
    // ASSERT stops at the first case whose verdict differs and prints that line; the fields of
    // refused lines are not compared.
    ASSERT_EQ(c.Ok, SplitLedgerLine(c.Line, &fields)) << Utf8(c.Line);
    if (!c.Ok) continue;
    EXPECT_EQ(c.Path, fields.Path);
    EXPECT_EQ(c.Date, fields.DateText);
    EXPECT_EQ(c.Size, fields.Size);
  }
}

// Pool entries are a version name, a slash and a ledger line. Copies are taken in pool order: the
// name ends at the first slash, the rest must equal the wanted line exactly, and each entry handed
// out is removed. So two copies serve two requests and the third request fails, while the entry
// named .. is never taken and stays behind.
TEST(VersionLedgerPool, VersionNameEndsAtTheFirstSlashAndEachCopyServesOnce) {
  const std::wstring line = L"dir/a.txt" + S + L"1_1" + S + L"3" + S;
  std::vector<std::wstring> pool = {L"../" + line, L"old/" + line, L"20200101_000000/" + line};
  std::wstring version;
  ASSERT_TRUE(TakeEarlierVersionCopy(pool, line, &version));
  EXPECT_EQ(L"old", version);  // ".." is refused as a name
  ASSERT_TRUE(TakeEarlierVersionCopy(pool, line, &version));
  EXPECT_EQ(L"20200101_000000", version);
  EXPECT_FALSE(TakeEarlierVersionCopy(pool, line, &version));
  EXPECT_EQ(std::vector<std::wstring>{L"../" + line}, pool);
  // Path, date and size all have to agree.
  pool = {L"v/dir/a.txt" + S + L"1_1" + S + L"3" + S};
  EXPECT_FALSE(TakeEarlierVersionCopy(pool, L"dir/a.txt" + S + L"1_2" + S + L"3" + S, &version));
  EXPECT_FALSE(TakeEarlierVersionCopy(pool, L"dir/a.txt" + S + L"1_1" + S + L"4" + S, &version));
  // Comparison is case-sensitive, so A.txt does not match a.txt.
  EXPECT_FALSE(TakeEarlierVersionCopy(pool, L"dir/A.txt" + S + L"1_1" + S + L"3" + S, &version));
}

TEST_F(VersionLedgerTest, SecondRunOfAnUnchangedFolderDownloadsNothing) {
  const std::vector<REMOTE_FILE> files = SampleFiles();
  EXPECT_EQ(files.size(), Run(kV1, files).size());
  EXPECT_TRUE(Run(kV2, files).empty());

  std::vector<std::wstring> copied;
  for (const REMOTE_FILE& f : files) {
    copied.push_back(FormatCopiedFilesLine(f.Path, FormatLedgerDateText(f.Modified), f.Content.size()));
  }
  std::vector<std::wstring> duplicates, empty;
  std::vector<std::string> repeats;
  // For every file, kV2 expects one DuplicateFiles line (the kV1 name and a slash before the
  // unchanged ledger line) and one FileList_Repeat line naming the copy inside kV1.
  for (size_t i = 0; i < files.size(); ++i) {
    duplicates.push_back(std::wstring(kV1) + L"/" + copied[i]);
    repeats.push_back(RepeatLine(kV1, ConvertSlashesToBackslashes(files[i].Path)));
  }
  EXPECT_EQ(Utf8Lines(copied), ReadLedger(Ledger(kV1, L"CopiedFiles.ini")));
  // A version with no earlier copies still gets both other ledgers, and they are empty.
  EXPECT_EQ(Utf8Lines(empty), ReadLedger(Ledger(kV1, L"DuplicateFiles.ini")));
  EXPECT_EQ(Utf8Lines(empty), ReadLedger(Ledger(kV1, L"FileList_Repeat.ini")));
  EXPECT_EQ(Utf8Lines(copied), ReadLedger(Ledger(kV2, L"CopiedFiles.ini")));
  EXPECT_EQ(Utf8Lines(duplicates), ReadLedger(Ledger(kV2, L"DuplicateFiles.ini")));
  EXPECT_EQ(repeats, ReadLedger(Ledger(kV2, L"FileList_Repeat.ini")));
  // The second version holds nothing but its ledgers.
  EXPECT_EQ((std::set<std::wstring>{L"CopiedFiles.ini", L"DuplicateFiles.ini", L"FileList_Repeat.ini"}),
            ListTestFilesBelow(backup_ + L"\\" + kV2));

  // UTF-8 without a mark; an empty list is an empty file.
  std::string bytes;
  ASSERT_TRUE(ReadTestFile(Ledger(kV2, L"DuplicateFiles.ini"), bytes));
  EXPECT_EQ(0u, bytes.find(Utf8(kV1)));
  EXPECT_NE(std::string::npos, bytes.find("\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87.txt"));
  ASSERT_TRUE(ReadTestFile(Ledger(kV1, L"FileList_Repeat.ini"), bytes));
  EXPECT_TRUE(bytes.empty());

  // The third run finds every file in the first version again.
  EXPECT_TRUE(Run(kV3, files).empty());
  // kV2's folder holds none of the files, so its CopiedFiles lines never yield a copy and every
  // match again names kV1.
  EXPECT_EQ(Utf8Lines(duplicates), ReadLedger(Ledger(kV3, L"DuplicateFiles.ini")));
  EXPECT_EQ(repeats, ReadLedger(Ledger(kV3, L"FileList_Repeat.ini")));
}

// Any change to path, date text or size defeats the match: a fifth byte added, 10:45:30 becoming
// 10:45:31 (date text 20211112_104531), a move, or a new file.
TEST_F(VersionLedgerTest, ChangedOrMovedFilesAreDownloadedAgain) {
  std::vector<REMOTE_FILE> files = SampleFiles();
  Run(kV1, files);
  files[0].Content += "5";             // size changed
  files[1].Modified.wSecond += 1;      // time changed by one second
  files[2].Path = L"Fotos/moved.txt";  // moved on the service
  files.push_back({L"new.txt", Time(2021, 1, 1, 1, 1, 1), "new"});
  EXPECT_EQ((std::vector<std::wstring>{L"Photos/x.jpg", L"a;b;c.txt", L"Fotos/moved.txt", L"new.txt"}),
            Run(kV2, files));
  // The old copy stays where it was.
  EXPECT_TRUE(PathExists(backup_ + L"\\" + kV1 + L"\\Fotos\\\u00e9t\u00e9 \u4e2d\u6587.txt"));
  // Only the two untouched files, the blank-gap name and empty.bin, are found in kV1.
  EXPECT_EQ(2u, ReadLedger(Ledger(kV2, L"DuplicateFiles.ini")).size());
  // CopiedFiles.ini lists all six files, whether they were downloaded or matched.
  EXPECT_EQ(files.size(), ReadLedger(Ledger(kV2, L"CopiedFiles.ini")).size());
}

// A listed copy is used only if it is still present, not hidden, and of the listed size. x.jpg now
// has 3 bytes instead of 4, so it is fetched again like the deleted and the hidden file, while the
// other two still match.
TEST_F(VersionLedgerTest, EarlierCopiesMustLieThereWithTheListedSize) {
  const std::vector<REMOTE_FILE> files = SampleFiles();
  Run(kV1, files);
  const std::wstring v1 = backup_ + L"\\" + kV1;
  ASSERT_TRUE(WriteTestFile(v1 + L"\\Photos\\x.jpg", "123"));                             // shortened on the drive
  ASSERT_TRUE(DeleteFileW((v1 + L"\\a;b;c.txt").c_str()));                                // deleted from the store
  ASSERT_TRUE(SetFileAttributesW((v1 + L"\\empty.bin").c_str(), FILE_ATTRIBUTE_HIDDEN));  // hidden: not compared
  EXPECT_EQ((std::vector<std::wstring>{L"Photos/x.jpg", L"a;b;c.txt", L"empty.bin"}), Run(kV2, files));
}

// A hidden version folder is still scanned. The file below the folder named sub/CopiedFiles.ini is
// found again, while OriSize.ini/Record.ini and sub/DuplicateFiles.ini are downloaded again.
TEST_F(VersionLedgerTest, HiddenVersionsCountAndLedgerNamedFoldersAreWalked) {
  const std::vector<REMOTE_FILE> files = {
      {L"sub/CopiedFiles.ini/in.txt", Time(2021, 1, 1, 1, 1, 1), "in a ledger-named folder"},
      {L"OriSize.ini/Record.ini", Time(2021, 1, 1, 1, 1, 1), "a ledger-named file"},
      {L"sub/DuplicateFiles.ini", Time(2021, 1, 1, 1, 1, 1), "another"},
  };
  Run(kV1, files);
  ASSERT_TRUE(SetFileAttributesW((backup_ + L"\\" + kV1).c_str(), FILE_ATTRIBUTE_HIDDEN));
  // A folder without CopiedFiles.ini and a loose file contribute nothing.
  ASSERT_TRUE(CreateDirectoryW((backup_ + L"\\20210301_110000").c_str(), nullptr));
  ASSERT_TRUE(WriteTestFile(backup_ + L"\\loose.txt", "x"));
  EXPECT_EQ((std::vector<std::wstring>{L"OriSize.ini/Record.ini", L"sub/DuplicateFiles.ini"}), Run(kV2, files));
  // Time(2021,1,1,1,1,1) gives the date text 202111_111, so the sole duplicate line is kV1, a
  // slash, and that file's line.
  EXPECT_EQ(
      (std::vector<std::string>{Utf8(std::wstring(kV1) + L"/" +
                                     FormatCopiedFilesLine(files[0].Path, L"202111_111", files[0].Content.size()))}),
      ReadLedger(Ledger(kV2, L"DuplicateFiles.ini")));
}

TEST_F(VersionLedgerTest, UnsafeLedgerPathsAreNotMatched) {
  const std::wstring v1 = backup_ + L"\\" + kV1;
  ASSERT_TRUE(CreateDirectoryW(v1.c_str(), nullptr));
  // Both files hold the three bytes that the size field of the shared tail lists.
  ASSERT_TRUE(WriteTestFile(v1 + L"\\a.txt", "abc"));
  ASSERT_TRUE(WriteTestFile(v1 + L"\\b.txt", "abc"));
  const std::wstring tail = S + L"1_1" + S + L"3" + S;
  std::vector<std::wstring> lines = {L"sub/../a.txt" + tail, L"b.txt" + tail, L"/b.txt" + tail, L"a.txt" + S};
  std::vector<std::wstring> pool;
  // A line is moved from lines into the pool, prefixed with kV1 and a slash, only if its path is
  // acceptable and the file matches; the .. segment, the leading slash and the line that does not
  // split all stay in lines untouched.
  MatchPreviousBackupFiles(pool, kV1, lines, v1);
  EXPECT_EQ(std::vector<std::wstring>{std::wstring(kV1) + L"/b.txt" + tail}, pool);
  EXPECT_EQ((std::vector<std::wstring>{L"sub/../a.txt" + tail, L"/b.txt" + tail, L"a.txt" + S}), lines);
}

TEST_F(VersionLedgerTest, SavingReplacesTheVersionLedgersThroughWorkingCopies) {
  const std::wstring folder = backup_ + L"\\" + kV1;
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  // This CopiedFiles.ini is longer than the new content, and it is replaced whole, so no tail of
  // the old text survives.
  ASSERT_TRUE(WriteTestFile(folder + L"\\CopiedFiles.ini", "old content that is longer\r\n"));
  VERSION_LEDGERS ledgers;
  ledgers.CopiedLines = {L"a.txt" + S + L"1_1" + S + L"3" + S};
  ASSERT_EQ(0u, SaveVersionLedgers(ledgers, folder));
  std::string bytes;
  ASSERT_TRUE(ReadTestFile(folder + L"\\CopiedFiles.ini", bytes));
  // Each line is written as UTF-8 followed by CRLF.
  EXPECT_EQ("a.txt     1_1     3     \r\n", bytes);
  for (const wchar_t* name : {L"DuplicateFiles.ini", L"FileList_Repeat.ini"}) {
    ASSERT_TRUE(ReadTestFile(folder + L"\\" + name, bytes)) << Utf8(name);
    EXPECT_TRUE(bytes.empty());
    // Every ledger leaves a working copy at GetTempFolderFilePath of its name, holding the same
    // bytes as the saved file.
    EXPECT_TRUE(PathExists(GetTempFolderFilePath(name, false)));
  }
  ASSERT_TRUE(ReadTestFile(GetTempFolderFilePath(L"CopiedFiles.ini", false), bytes));
  EXPECT_EQ("a.txt     1_1     3     \r\n", bytes);
  // A target folder that does not exist gives a nonzero result.
  EXPECT_NE(0u, SaveVersionLedgers(ledgers, folder + L"\\missing"));
}

}  // namespace
