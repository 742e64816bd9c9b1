// The plan record file as the wizard writes it: new plans, changes in place,
// moves between drives, damaged files, refused texts and failed writes.
#include "engine/Planrecordfile.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include <initializer_list>

#include "engine/Enginehost.h"
#include "engine/Scheduletable.h"
#include "foundation/Fileutil.h"
#include "foundation/Strutil.h"
#include "foundation/Winfolderutil.h"
#include "tests/support/Tempdrive.h"
#include "tests/support/Tempfolder.h"

namespace {

// Each record is five CRLF lines: a 17-character flags line, the source, the schedule line, the id
// and a separator of five dashes. The three records differ in each of the first four lines.
const char kRecA[] =
    "01000000000010000\r\nD:\\A\r\n5;0;0;1;0;0;1;\r\n{AAAAAAAA-0000-0000-0000-000000000000}\r\n- - - - -\r\n";
const char kRecB[] =
    "01000000000001000\r\nD:\\B\r\n0;7;30;1;0;0;1;\r\n{BBBBBBBB-0000-0000-0000-000000000000}\r\n- - - - -\r\n";
const char kRecC[] =
    "01000000000000100\r\nD:\\C\r\n0;0;0;3;8;15;1;\r\n{CCCCCCCC-0000-0000-0000-000000000000}\r\n- - - - -\r\n";
// The id of kRecC, used to find that record.
const wchar_t kIdC[] = L"{CCCCCCCC-0000-0000-0000-000000000000}";

// Fills only the three text lines a caller supplies; the id is not part of this type.
PLAN_RECORD_TEXT Record(const wchar_t* flags, const wchar_t* source, const wchar_t* schedule) {
  PLAN_RECORD_TEXT r;
  r.FlagsLine = flags;
  r.SourceLine = source;
  r.ScheduleLine = schedule;
  return r;
}

// The defaults of a new plan in the wizard.
PLAN_RECORD_TEXT Defaults() { return Record(L"10001111111000001", L"C:\\", L"0;0;0;1;0;0;1;"); }

// The plan file's bytes of a text (the file is ANSI).
std::string Ansi(const std::wstring& text) {
  // Used for test messages and for the expected bytes of ids, which are plain ASCII.
  std::string bytes;
  WideToAnsiChecked(text, bytes);
  return bytes;
}

// The bytes a plan file of these lines must hold: the ANSI code page, one
// byte or two a character and nothing replaced, while every line fits it;
// else the UTF-16 mark FF FE and every character as two bytes, low first.
std::string PlanFileBytes(const std::vector<std::wstring>& lines) {
  std::wstring text;
  for (const std::wstring& line : lines) text += line + L"\r\n";
  if (text.empty()) return std::string();
  BOOL lossy = FALSE;
  // The first call only measures. lossy is set when a character has no exact form in the code
  // page, because WC_NO_BEST_FIT_CHARS rules out best-fit substitutes.
  const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, &lossy);
  std::string ansi(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()), &ansi[0], n, nullptr,
                      &lossy);
  // n > 0 also guards against a failed conversion, which falls through to UTF-16.
  if (n > 0 && !lossy) return ansi;
  std::string utf16 = "\xFF\xFE";
  // An emoji is a surrogate pair in UTF-16, and each of its two units is written as two bytes, low
  // byte first.
  for (wchar_t c : text) {
    utf16 += static_cast<char>(c & 0xFF);
    utf16 += static_cast<char>((c >> 8) & 0xFF);
  }
  return utf16;
}

// Joins the formatted lines of each record in the given order. Each record gives the five lines
// FormatPlanRecordLines produces for its own id.
std::vector<std::wstring> LinesOf(std::initializer_list<const PLAN_RECORD*> records) {
  std::vector<std::wstring> lines;
  for (const PLAN_RECORD* r : records)
    for (const std::wstring& line : FormatPlanRecordLines(*r, r->PlanId)) lines.push_back(line);
  return lines;
}

bool IsGuidText(const std::wstring& id) {
  // Accepts a braced id of 38 characters, with dashes at 9, 14, 19 and 24 and upper-case
  // hexadecimal elsewhere, like kIdC. Lower-case hexadecimal is refused.
  if (id.size() != 38 || id.front() != L'{' || id.back() != L'}') return false;
  for (size_t i = 1; i < 37; ++i) {
    const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    if (dash ? id[i] != L'-' : !((id[i] >= L'0' && id[i] <= L'9') || (id[i] >= L'A' && id[i] <= L'F'))) return false;
  }
  return true;
}

class PlanRecordFile : public testing::Test {
 protected:
  void SetUp() override {
    // The application data folder is redirected to a temporary folder for each test, and the
    // override is cleared with an empty path afterwards, so each test starts with an empty one.
    SetSpecialFolderOverrideForTests(CSIDL_APPDATA, appData_.Path());
    // Both temporary drives must be ready before any test writes to them.
    ASSERT_TRUE(d1_.Ok() && d2_.Ok());
  }
  void TearDown() override { SetSpecialFolderOverrideForTests(CSIDL_APPDATA, L""); }

  // The tests read and check through paths taken with false and set up files through paths taken
  // with true; both reach the same file.
  std::wstring PlanFile(const TempDrive& d) { return GetPlanFilePath(d.Root(), false); }
  // Time log paths take the drive root and the plan id.
  std::wstring Log(const TempDrive& d, const std::wstring& id) { return GetPlanTimeLogPath(d.Root(), id, false); }
  void Write(const std::wstring& path, const std::string& bytes) {
    // Creates the folders above the file first, since a new drive has none.
    CreateFolderChain(GetParentFolder(path));
    ASSERT_TRUE(WriteTestFile(path, bytes));
  }
  std::string Read(const std::wstring& path) {
    std::string bytes;
    // The path goes into the message, so a failed read names its file.
    EXPECT_TRUE(ReadTestFile(path, bytes)) << Ansi(path);
    return bytes;
  }

  TempFolder appData_;
  TempDrive d1_, d2_;
};

}  // namespace

TEST_F(PlanRecordFile, NewPlanOnADriveWithoutAStore) {
  std::wstring id;
  // Adding with no existing plan file creates the file and returns a fresh braced id.
  ASSERT_EQ(SavePlanRecord(d1_.Root(), Defaults(), ADDPLAN_MODE_ADD, L"", L"", &id), 0u);
  EXPECT_TRUE(IsGuidText(id)) << Ansi(id);
  EXPECT_EQ(Read(PlanFile(d1_)), "10001111111000001\r\nC:\\\r\n0;0;0;1;0;0;1;\r\n" + Ansi(id) + "\r\n- - - - -\r\n");
  EXPECT_TRUE(PathExists(Log(d1_, id)));
  // The new plan's time log exists and is empty.
  EXPECT_EQ(Read(Log(d1_, id)), "");

  // The engine reads back what was written.
  SCHEDULE_INPUTS in;
  SCHEDULE_DEVICE dev;
  dev.Letters.push_back({d1_.Letter(), DRIVE_FIXED});
  in.Devices.push_back(dev);
  SCHEDULE_TABLE t;
  // The schedule table, built for a single fixed drive, finds the new plan under its id.
  RebuildScheduleTable(t, in);
  ASSERT_EQ(t.Backup_Plans_List.size(), 1u);
  EXPECT_EQ(t.Backup_Plans_List[0]->PlanId, id);
  EXPECT_EQ(t.Backup_Plans_List[0]->Snapshot, 1);
}

TEST_F(PlanRecordFile, NewPlanGoesAfterTheOthersAndACloudRootSourceStaysShort) {
  Write(GetPlanFilePath(d1_.Root(), true), std::string(kRecA) + kRecB);
  std::wstring id;
  // A source with forward slashes and no drive letter is stored exactly as given.
  ASSERT_EQ(SavePlanRecord(d1_.Root(), Record(L"00100000000010000", L"Dropbox/ann@example.com", L"0;0;0;1;0;0;1;"),
                           ADDPLAN_MODE_ADD, L"", L"", &id),
            0u);
  // The new record is appended after the two already there.
  EXPECT_EQ(Read(PlanFile(d1_)), std::string(kRecA) + kRecB + "00100000000010000\r\nDropbox/ann@example.com\r\n" +
                                     "0;0;0;1;0;0;1;\r\n" + Ansi(id) + "\r\n- - - - -\r\n");
}

TEST_F(PlanRecordFile, ChangingTheThirdRecordChangesOnlyItsFirstThreeLines) {
  Write(GetPlanFilePath(d1_.Root(), true), std::string(kRecA) + kRecB + kRecC);
  std::wstring id;
  // Editing by id replaces the record's flags, source and schedule lines; its id and separator
  // lines stay.
  ASSERT_EQ(SavePlanRecord(d1_.Root(), Record(L"01000000000000010", L"E:\\New", L"0;0;0;3;8;15;31;"),
                           ADDPLAN_MODE_EDIT_FROM_PLAN, d1_.Root(), kIdC, &id),
            0u);
  // The returned id is the edited plan's, not a new one.
  EXPECT_EQ(id, kIdC);
  EXPECT_EQ(Read(PlanFile(d1_)), std::string(kRecA) + kRecB + "01000000000000010\r\nE:\\New\r\n0;0;0;3;8;15;31;\r\n" +
                                     Ansi(kIdC) + "\r\n- - - - -\r\n");
}

TEST_F(PlanRecordFile, ChangeOfAPlanDeletedMeanwhileWritesNothing) {
  Write(GetPlanFilePath(d1_.Root(), true), std::string(kRecA) + kRecB);
  // The plan is not in the file, so ERROR_NOT_FOUND is returned and the file keeps its bytes.
  EXPECT_EQ(SavePlanRecord(d1_.Root(), Defaults(), ADDPLAN_MODE_EDIT_FROM_SCHEDULE, d1_.Root(), kIdC, nullptr),
            static_cast<DWORD>(ERROR_NOT_FOUND));
  EXPECT_EQ(Read(PlanFile(d1_)), std::string(kRecA) + kRecB);
}

TEST_F(PlanRecordFile, MovingAPlanTakesItsRecordAndLogToTheOtherDrive) {
  Write(GetPlanFilePath(d1_.Root(), true), std::string(kRecA) + kRecC + kRecB);
  // The time log holds one history line from an earlier run, and it must travel with the plan.
  Write(GetPlanTimeLogPath(d1_.Root(), kIdC, true), "- - - - -\r\n20240315_093005;2024/03/15 09:30:05;1;\r\n");
  Write(GetPlanFilePath(d2_.Root(), true), kRecA);  // another plan already on the new drive
  const PLAN_RECORD_TEXT moved = Record(L"01000000000000100", L"D:\\C", L"0;0;0;3;8;15;1;");
  const std::string movedRecord =
      "01000000000000100\r\nD:\\C\r\n0;0;0;3;8;15;1;\r\n" + Ansi(kIdC) + "\r\n- - - - -\r\n";

  // Saving for d2 with d1 given as the old root moves the plan.
  ASSERT_EQ(SavePlanRecord(d2_.Root(), moved, ADDPLAN_MODE_EDIT_FROM_PLAN, d1_.Root(), kIdC, nullptr), 0u);
  EXPECT_EQ(Read(PlanFile(d1_)), std::string(kRecA) + kRecB);  // the neighbours close up
  // On d2 the moved record goes after the plan already there.
  EXPECT_EQ(Read(PlanFile(d2_)), std::string(kRecA) + movedRecord);
  EXPECT_FALSE(PathExists(Log(d1_, kIdC)));
  EXPECT_EQ(Read(Log(d2_, kIdC)), "- - - - -\r\n20240315_093005;2024/03/15 09:30:05;1;\r\n");

  // The same move again (the record is gone from the old drive): no second
  // record on the new drive, and the log stays.
  ASSERT_EQ(SavePlanRecord(d2_.Root(), moved, ADDPLAN_MODE_EDIT_FROM_PLAN, d1_.Root(), kIdC, nullptr), 0u);
  // The record is already on d2, so the repeated move neither duplicates it nor removes its log.
  EXPECT_EQ(Read(PlanFile(d2_)), std::string(kRecA) + movedRecord);
  EXPECT_TRUE(PathExists(Log(d2_, kIdC)));
}

TEST_F(PlanRecordFile, MoveFromADriveThatNoLongerHoldsThePlanMakesNoLog) {
  Write(GetPlanFilePath(d1_.Root(), true), kRecA);
  // The plan is missing on d1, so its record is simply written to d2 under the given id, and no
  // time log is created.
  ASSERT_EQ(SavePlanRecord(d2_.Root(), Defaults(), ADDPLAN_MODE_EDIT_FROM_PLAN, d1_.Root(), kIdC, nullptr), 0u);
  EXPECT_EQ(Read(PlanFile(d2_)), "10001111111000001\r\nC:\\\r\n0;0;0;1;0;0;1;\r\n" + Ansi(kIdC) + "\r\n- - - - -\r\n");
  EXPECT_EQ(Read(PlanFile(d1_)), kRecA);
  EXPECT_FALSE(PathExists(Log(d2_, kIdC)));
}

TEST_F(PlanRecordFile, TruncatedFileKeepsNewRecordsOnTheFiveLineGrid) {
  // A damaged file: the last record lost its separator and id.
  Write(GetPlanFilePath(d1_.Root(), true), std::string(kRecA) + "01000000000010000\r\nD:\\cut\r\n");
  std::wstring id;
  ASSERT_EQ(SavePlanRecord(d1_.Root(), Defaults(), ADDPLAN_MODE_ADD, L"", L"", &id), 0u);
  std::vector<std::wstring> lines;
  ASSERT_EQ(LoadPlanTextLines(PlanFile(d1_), lines), 0u);
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(FindPlanRecord(lines, id), 5);
  EXPECT_EQ(lines[8], id);
}

TEST_F(PlanRecordFile, ARootThatIsNoDriveRootIsRefusedBeforeAnythingIsWritten) {
  // "C:" without a backslash and a plain folder on the drive are both refused with
  // ERROR_BAD_PATHNAME.
  EXPECT_EQ(SavePlanRecord(L"C:", Defaults(), ADDPLAN_MODE_ADD, L"", L"", nullptr),
            static_cast<DWORD>(ERROR_BAD_PATHNAME));
  EXPECT_EQ(SavePlanRecord(d1_.Folder(), Defaults(), ADDPLAN_MODE_ADD, L"", L"", nullptr),
            static_cast<DWORD>(ERROR_BAD_PATHNAME));
  // The refusal comes before anything is created: no Backup_Brelt folder appears under the drive's
  // folder.
  EXPECT_FALSE(PathExists(d1_.Folder() + L"\\Backup_Brelt"));
}

// A folder of any name is added, read back by the schedule table, changed,
// moved to another drive and deleted like any other. The file stays in the
// ANSI code page, byte for byte as always, while every record fits it; a
// record beyond it turns the whole file into UTF-16 with its mark, and the
// file goes back to ANSI once that record is gone.
TEST_F(PlanRecordFile, FolderOfAnyNameIsAddedReadChangedMovedAndDeleted) {
  // A plain ASCII name, names whose characters may or may not fit the ANSI code page, and one
  // character outside the Basic Multilingual Plane.
  const struct {
    const char* Name;
    std::wstring Folder;
  } kCases[] = {
      {"plain", L"Photos 2024"},
      {"Latin accents", L"Gr\u00FC\u00DFe"},
      {"Japanese", L"\u5199\u771F\u30D5\u30A9\u30EB\u30C0"},
      {"Cyrillic", L"\u0424\u043E\u0442\u043E\u0433\u0440\u0430\u0444\u0438\u0438"},
      {"emoji", L"Photos \U0001F600"},
  };
  // The neighbours on both drives, as the former code wrote them.
  PLAN_RECORD a, b;
  // PLAN_RECORD derives from PLAN_RECORD_TEXT. Assigning through the base reference sets the three
  // text lines, and PlanId is set separately.
  static_cast<PLAN_RECORD_TEXT&>(a) = Record(L"01000000000010000", L"D:\\A", L"5;0;0;1;0;0;1;");
  a.PlanId = L"{AAAAAAAA-0000-0000-0000-000000000000}";
  static_cast<PLAN_RECORD_TEXT&>(b) = Record(L"01000000000001000", L"D:\\B", L"0;7;30;1;0;0;1;");
  b.PlanId = L"{BBBBBBBB-0000-0000-0000-000000000000}";
  // The byte model is checked against the fixed records first, so the expectations built with it
  // below rest on known bytes.
  ASSERT_EQ(PlanFileBytes(LinesOf({&a})), kRecA);
  ASSERT_EQ(PlanFileBytes(LinesOf({&b})), kRecB);
  // Builds the schedule table for one drive and lists each plan, in table order, as source,
  // schedule and id joined by bars.
  auto tableOf = [](const TempDrive& d) {
    SCHEDULE_INPUTS in;
    SCHEDULE_DEVICE dev;
    dev.Letters.push_back({d.Letter(), DRIVE_FIXED});
    in.Devices.push_back(dev);
    SCHEDULE_TABLE t;
    RebuildScheduleTable(t, in);
    std::vector<std::wstring> seen;  // source, schedule and id of each plan
    for (const auto& p : t.Backup_Plans_List)
      seen.push_back(p->SourcePath + L"|" + FormatScheduleLine(p->ScheduleFields) + L"|" + p->PlanId);
    return seen;
  };
  // The expected entry for a record. It matches tableOf only while FormatScheduleLine gives back
  // the schedule text unchanged.
  auto seenAs = [](const PLAN_RECORD& r) { return r.SourceLine + L"|" + r.ScheduleLine + L"|" + r.PlanId; };
  clHeadlessEngineHost host;

  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Name);
    // Both drives are reset at the start of each case, and each case gets new plan ids, so no log
    // from an earlier case is reused.
    Write(GetPlanFilePath(d1_.Root(), true), kRecA);
    Write(GetPlanFilePath(d2_.Root(), true), kRecB);

    // Added after the plan already on the drive, with its empty log.
    PLAN_RECORD added;
    static_cast<PLAN_RECORD_TEXT&>(added) = Record(L"01000000000010000", L"C:\\", L"15;0;0;1;0;0;1;");
    added.SourceLine += c.Folder;
    // AddPlanRecord stores the new id into added.PlanId.
    ASSERT_EQ(AddPlanRecord(d1_.Root(), added, &added.PlanId), 0u);
    EXPECT_EQ(Read(PlanFile(d1_)), PlanFileBytes(LinesOf({&a, &added})));
    EXPECT_EQ(Read(Log(d1_, added.PlanId)), "");
    EXPECT_EQ(tableOf(d1_), (std::vector<std::wstring>{seenAs(a), seenAs(added)}));

    // Changed in place: a deeper folder of the same name, another minute.
    PLAN_RECORD changed = added;
    // The source gains a second level of the same folder name, so the name appears twice in one
    // line.
    changed.SourceLine += L"\\" + c.Folder;
    changed.ScheduleLine = L"45;0;0;1;0;0;1;";
    ASSERT_EQ(ChangePlanRecord(d1_.Root(), changed, changed.PlanId), 0u);
    EXPECT_EQ(Read(PlanFile(d1_)), PlanFileBytes(LinesOf({&a, &changed})));
    EXPECT_EQ(tableOf(d1_), (std::vector<std::wstring>{seenAs(a), seenAs(changed)}));

    // Moved to the other drive with its history log: the first drive's file
    // is the former code's again, byte for byte.
    const std::string history = "- - - - -\r\n20240315_093005;2024/03/15 09:30:05;1;\r\n";
    Write(Log(d1_, changed.PlanId), history);
    // MovePlanRecord takes the new root first and the old root second, in the same order as
    // SavePlanRecord.
    ASSERT_EQ(MovePlanRecord(d2_.Root(), changed, d1_.Root(), changed.PlanId), 0u);
    EXPECT_EQ(Read(PlanFile(d1_)), kRecA);
    EXPECT_EQ(Read(PlanFile(d2_)), PlanFileBytes(LinesOf({&b, &changed})));
    EXPECT_FALSE(PathExists(Log(d1_, changed.PlanId)));
    EXPECT_EQ(Read(Log(d2_, changed.PlanId)), history) << "the log stays ANSI for the runs that append to it";
    EXPECT_EQ(tableOf(d2_), (std::vector<std::wstring>{seenAs(b), seenAs(changed)}));

    // A one-time plan of the same folder goes after its run.
    PLAN_RECORD once;
    // After the move d1 holds only kRecA, so the new one-time record goes right after it.
    static_cast<PLAN_RECORD_TEXT&>(once) = Record(L"01000000000000001", added.SourceLine.c_str(), L"0;0;0;1;0;0;1;");
    ASSERT_EQ(SavePlanRecord(d1_.Root(), once, ADDPLAN_MODE_ADD, L"", L"", &once.PlanId), 0u);
    EXPECT_EQ(Read(PlanFile(d1_)), PlanFileBytes(LinesOf({&a, &once})));
    BACKUP_PLAN entry;
    entry.Source = PLAN_SOURCE_PLAN_FILE;
    entry.DeviceKind = PLAN_DEVICE_DRIVE;
    entry.DeviceRoot = d1_.Root();
    // Describes the one-time plan as the schedule table lists it: from the plan file, on a drive,
    // with Snapshot 1 and the record's source and id.
    entry.Snapshot = 1;
    entry.SourcePath = once.SourceLine;
    entry.PlanId = once.PlanId;
    // Removing it after its run restores d1's file and deletes its empty time log.
    ASSERT_EQ(RemoveOneTimeRecord(&host, entry), 0u);
    EXPECT_EQ(Read(PlanFile(d1_)), kRecA);
    EXPECT_FALSE(PathExists(Log(d1_, once.PlanId)));

    // Deleted on the plans page: the other drive's file is ANSI again too.
    ASSERT_EQ(DeletePlanRecord(d2_.Root(), changed.PlanId), 0u);
    // Deleting on d2 leaves only kRecB, so that file is back in the ANSI code page.
    EXPECT_EQ(Read(PlanFile(d2_)), kRecB);
    EXPECT_FALSE(PathExists(Log(d2_, changed.PlanId)));
    EXPECT_EQ(tableOf(d2_), (std::vector<std::wstring>{seenAs(b)}));
  }
}

// Only the mark FF FE makes a plan file UTF-16: a file the former code wrote
// reads as ANSI whatever its bytes, and a marked file that is no whole
// UTF-16 text is refused and never replaced.
TEST_F(PlanRecordFile, OnlyTheMarkMakesAPlanFileUtf16) {
  const std::wstring path = GetPlanFilePath(d1_.Root(), true);
  // ANSI bytes that would also be valid UTF-16 by their count.
  Write(path, std::string(kRecA) + "01000000000010000\r\nD:\\caf\xE9\r\n;;;;;;;\r\n{ID}\r\n- - - - -\r\n");
  std::vector<PLAN_RECORD> records;
  // Without the FF FE mark the file reads as ANSI and gives two records.
  ASSERT_EQ(ReadPlanRecords(path, &records), 0u);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].PlanId, L"{AAAAAAAA-0000-0000-0000-000000000000}");
  // Only the ASCII part is compared, because the byte after "caf" is read through the machine's
  // ANSI code page.
  EXPECT_EQ(records[1].SourceLine.substr(0, 6), L"D:\\caf");
  EXPECT_EQ(records[1].PlanId, L"{ID}");

  const std::wstring marked = L"01000000000010000\r\nD:\\\u5199\u771F\r\n;;;;;;;\r\n{ID}\r\n- - - - -\r\n";
  std::string utf16 = "\xFF\xFE";
  // Each UTF-16 unit is written after the mark, low byte first.
  for (wchar_t ch : marked) utf16 += std::string{static_cast<char>(ch & 0xFF), static_cast<char>(ch >> 8)};
  Write(path, utf16);
  ASSERT_EQ(ReadPlanRecords(path, &records), 0u);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].SourceLine, L"D:\\\u5199\u771F");
  EXPECT_EQ(records[0].PlanId, L"{ID}");

  // Cut in the middle of a character: refused, and a save keeps the file.
  const std::string cut = utf16.substr(0, utf16.size() - 1);
  // Dropping the last byte leaves an odd byte count, half a character.
  Write(path, cut);
  EXPECT_NE(ReadPlanRecords(path, &records), 0u);
  // A refused read leaves the output list empty.
  EXPECT_TRUE(records.empty());
  EXPECT_NE(AddPlanRecord(d1_.Root(), Defaults(), nullptr), 0u);
  EXPECT_NE(ChangePlanRecord(d1_.Root(), Defaults(), L"{ID}"), 0u);
  EXPECT_NE(DeletePlanRecord(d1_.Root(), L"{ID}"), 0u);
  // None of the three failed writes replaced the refused file.
  EXPECT_EQ(Read(path), cut);
}

TEST_F(PlanRecordFile, FailedWritesAreReportedAndKeepTheOldFiles) {
  Write(GetPlanFilePath(d1_.Root(), true), std::string(kRecA) + kRecC);
  // The next file write fails with ERROR_DISK_FULL, which the edit must report.
  FailNextFileWriteForTests(ERROR_DISK_FULL);
  EXPECT_EQ(SavePlanRecord(d1_.Root(), Defaults(), ADDPLAN_MODE_EDIT_FROM_PLAN, d1_.Root(), kIdC, nullptr),
            static_cast<DWORD>(ERROR_DISK_FULL));
  EXPECT_EQ(Read(PlanFile(d1_)), std::string(kRecA) + kRecC);

  // A move whose new record cannot be written leaves the old drive untouched.
  FailNextFileWriteForTests(ERROR_DISK_FULL);
  EXPECT_EQ(SavePlanRecord(d2_.Root(), Defaults(), ADDPLAN_MODE_EDIT_FROM_PLAN, d1_.Root(), kIdC, nullptr),
            static_cast<DWORD>(ERROR_DISK_FULL));
  EXPECT_EQ(Read(PlanFile(d1_)), std::string(kRecA) + kRecC);
  // The new record fails first, so the old record stays on d1 and no plan file is made on d2.
  EXPECT_FALSE(PathExists(PlanFile(d2_)));

  // A plan file that cannot be read is not replaced by a new one.
  const std::wstring blocked = GetPlanFilePath(d2_.Root(), true);
  // A folder in place of the plan file makes it unreadable. The add fails, and the folder is still
  // there afterwards.
  ASSERT_TRUE(CreateDirectoryW(blocked.c_str(), nullptr));
  EXPECT_NE(SavePlanRecord(d2_.Root(), Defaults(), ADDPLAN_MODE_ADD, L"", L"", nullptr), 0u);
  EXPECT_TRUE(IsExistingFolder(blocked));
}

TEST_F(PlanRecordFile, DeletingAPlanRemovesItsRecordAndLogButNotItsReport) {
  Write(GetPlanFilePath(d1_.Root(), true), std::string(kRecA) + kRecC + kRecB);
  Write(GetPlanTimeLogPath(d1_.Root(), kIdC, true), "- - - - -\r\n");
  // The record log is a separate report file and is kept when the plan is deleted.
  Write(GetPlanRecordLogPath(d1_.Root(), kIdC, true), "<!DOCTYPE html>\r\n");
  ASSERT_EQ(DeletePlanRecord(d1_.Root(), kIdC), 0u);
  EXPECT_EQ(Read(PlanFile(d1_)), std::string(kRecA) + kRecB);
  EXPECT_FALSE(PathExists(Log(d1_, kIdC)));
  EXPECT_TRUE(PathExists(GetPlanRecordLogPath(d1_.Root(), kIdC, false)));
  // A second delete finds no record, while a drive without a plan file gives ERROR_FILE_NOT_FOUND
  // instead.
  EXPECT_EQ(DeletePlanRecord(d1_.Root(), kIdC), static_cast<DWORD>(ERROR_NOT_FOUND));
  EXPECT_EQ(DeletePlanRecord(d2_.Root(), kIdC), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(PlanRecordFile, LoadAndSaveGiveBackTheSameBytes) {
  // "\xE9" is a character of the ANSI code page: the file keeps it as one byte.
  const std::string cases[] = {
      "",
      kRecA,
      std::string(kRecA) + kRecB + kRecC,
      "00100000000000001\r\nDropbox/ann@example.com/Photos \xE9t\xE9\r\n;;;;;;;\r\n{ID}\r\n- - - - -\r\n",
      std::string(kRecA) + "01000000000010000\r\nD:\\cut\r\n",  // damaged: an incomplete record at the end
  };
  const std::wstring path = GetPlanFilePath(d1_.Root(), true);
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes);
    Write(path, bytes);
    std::vector<std::wstring> lines;
    ASSERT_EQ(LoadPlanTextLines(path, lines), 0u);
    // Saving the loaded lines unchanged must reproduce the bytes exactly, including the empty
    // file, the code-page character and the incomplete tail.
    ASSERT_EQ(SavePlanTextLines(path, lines), 0u);
    EXPECT_EQ(Read(path), bytes);
  }
}

TEST_F(PlanRecordFile, ReadingTakesCompleteRecordsOnly) {
  struct Case {
    std::string bytes;
    std::vector<std::wstring> ids;
  };
  // A four-line record without its separator and a two-line tail are not complete records, so both
  // are skipped.
  const Case cases[] = {
      {std::string(kRecA) + kRecB,
       {L"{AAAAAAAA-0000-0000-0000-000000000000}", L"{BBBBBBBB-0000-0000-0000-000000000000}"}},
      {std::string(kRecA) + "0100\r\nD:\\cut\r\n1;2;\r\n{CUT}\r\n", {L"{AAAAAAAA-0000-0000-0000-000000000000}"}},
      {"0100\r\nD:\\cut\r\n", {}},
  };
  const std::wstring path = GetPlanFilePath(d1_.Root(), true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    Write(path, c.bytes);
    std::vector<PLAN_RECORD> records;
    ASSERT_EQ(ReadPlanRecords(path, &records), 0u);
    ASSERT_EQ(records.size(), c.ids.size());
    for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].PlanId, c.ids[i]);
  }
  std::vector<PLAN_RECORD> records;
  Write(path, kRecB);
  ASSERT_EQ(ReadPlanRecords(path, &records), 0u);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].FlagsLine, L"01000000000001000");
  EXPECT_EQ(records[0].SourceLine, L"D:\\B");
  EXPECT_EQ(records[0].ScheduleLine, L"0;7;30;1;0;0;1;");
  // Formatting the record read back gives the same five lines it was read from.
  EXPECT_EQ(FormatPlanRecordLines(records[0], records[0].PlanId),
            (std::vector<std::wstring>{L"01000000000001000", L"D:\\B", L"0;7;30;1;0;0;1;",
                                       L"{BBBBBBBB-0000-0000-0000-000000000000}", L"- - - - -"}));
  // Reading the plan file of a drive that has none fails with ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(ReadPlanRecords(GetPlanFilePath(d2_.Root(), false), &records), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(PathExists(d2_.Folder() + L"\\Backup_Brelt")) << "reading creates nothing";
}

TEST_F(PlanRecordFile, EditInPlaceChangesOnlyTheEditedRecord) {
  const char* const recs[] = {kRecA, kRecB, kRecC};
  const wchar_t* const ids[] = {L"{AAAAAAAA-0000-0000-0000-000000000000}", L"{BBBBBBBB-0000-0000-0000-000000000000}",
                                kIdC};
  const PLAN_RECORD_TEXT changed = Record(L"00100000000000010", L"Dropbox/ann@example.com/Docs", L"1;2;3;4;5;6;7;");
  // Each of the three records is edited in turn, starting from the same file each time.
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    Write(GetPlanFilePath(d1_.Root(), true), std::string(kRecA) + kRecB + kRecC);
    ASSERT_EQ(ChangePlanRecord(d1_.Root(), changed, ids[k]), 0u);
    std::string expected;
    for (int i = 0; i < 3; ++i) {
      // Only record k takes the new lines, and its id stays on the fourth line.
      expected += i != k ? std::string(recs[i])
                         : "00100000000000010\r\nDropbox/ann@example.com/Docs\r\n1;2;3;4;5;6;7;\r\n" + Ansi(ids[i]) +
                               "\r\n- - - - -\r\n";
    }
    EXPECT_EQ(Read(PlanFile(d1_)), expected);
  }
}

TEST_F(PlanRecordFile, MovingBetweenDrivesByTheSaveOrDirectlyGivesTheSameFiles) {
  const PLAN_RECORD_TEXT moved = Record(L"01000000000000100", L"D:\\C", L"0;0;0;3;8;15;1;");
  // Moves once through SavePlanRecord from the schedule and once through MovePlanRecord directly,
  // expecting the same result.
  for (bool direct : {false, true}) {
    SCOPED_TRACE(direct);
    Write(GetPlanFilePath(d1_.Root(), true), std::string(kRecC) + kRecA);
    Write(GetPlanTimeLogPath(d1_.Root(), kIdC, true), "- - - - -\r\n");
    Write(GetPlanFilePath(d2_.Root(), true), kRecB);
    const DWORD e = direct
                        ? MovePlanRecord(d2_.Root(), moved, d1_.Root(), kIdC)
                        : SavePlanRecord(d2_.Root(), moved, ADDPLAN_MODE_EDIT_FROM_SCHEDULE, d1_.Root(), kIdC, nullptr);
    ASSERT_EQ(e, 0u);
    EXPECT_EQ(Read(PlanFile(d1_)), kRecA);
    // The moved record goes after d2's record.
    EXPECT_EQ(Read(PlanFile(d2_)), std::string(kRecB) + kRecC);
    EXPECT_FALSE(PathExists(Log(d1_, kIdC)));
    EXPECT_EQ(Read(Log(d2_, kIdC)), "- - - - -\r\n");
    // The moved log is removed, so the next round starts with no log on d2.
    DeleteFileW(Log(d2_, kIdC).c_str());
  }
}

TEST_F(PlanRecordFile, DeletingOneOfSeveralLeavesTheOthersByteForByte) {
  struct Case {
    const wchar_t* id;
    std::string after;
  };
  const Case cases[] = {
      {L"{AAAAAAAA-0000-0000-0000-000000000000}", std::string(kRecB) + kRecC},
      {L"{BBBBBBBB-0000-0000-0000-000000000000}", std::string(kRecA) + kRecC},
      {kIdC, std::string(kRecA) + kRecB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Ansi(c.id));
    Write(GetPlanFilePath(d1_.Root(), true), std::string(kRecA) + kRecB + kRecC);
    // An empty time log for the deleted plan, and one for an id that has no record.
    Write(GetPlanTimeLogPath(d1_.Root(), c.id, true), "");
    Write(GetPlanTimeLogPath(d1_.Root(), L"{OTHER}", true), "");
    ASSERT_EQ(DeletePlanRecord(d1_.Root(), c.id), 0u);
    EXPECT_EQ(Read(PlanFile(d1_)), c.after);
    EXPECT_FALSE(PathExists(Log(d1_, c.id)));
    // Only the deleted plan's log goes; the other id's log stays.
    EXPECT_TRUE(PathExists(Log(d1_, L"{OTHER}")));
  }
}

TEST_F(PlanRecordFile, DamagedFilesNeverLoseTheirCompleteRecords) {
  // The tail holds kIdC on its second line, not where a record keeps its id.
  const std::string tail = "01000000000010000\r\n{CCCCCCCC-0000-0000-0000-000000000000}\r\n";  // two lines only
  const std::wstring path = GetPlanFilePath(d1_.Root(), true);
  // An id standing in the incomplete tail is no record: nothing to change or remove.
  Write(path, std::string(kRecA) + tail);
  // The search covers complete records only, so change, remove and delete all give ERROR_NOT_FOUND
  // and the file stays as it was.
  EXPECT_EQ(ChangePlanRecord(d1_.Root(), Defaults(), kIdC), static_cast<DWORD>(ERROR_NOT_FOUND));
  EXPECT_EQ(RemovePlanRecordFromFile(path, kIdC), static_cast<DWORD>(ERROR_NOT_FOUND));
  EXPECT_EQ(DeletePlanRecord(d1_.Root(), kIdC), static_cast<DWORD>(ERROR_NOT_FOUND));
  EXPECT_EQ(Read(path), std::string(kRecA) + tail);
  // Removing the complete record before the tail keeps the tail as it was.
  ASSERT_EQ(RemovePlanRecordFromFile(path, L"{AAAAAAAA-0000-0000-0000-000000000000}"), 0u);
  // Removing record A leaves the tail's bytes as they were.
  EXPECT_EQ(Read(path), tail);
  // A short flags line reads as clear flags.
  BACKUP_PLAN plan;
  // Missing flags read as 0, so formatting pads "01" with zeros to the 17 characters of a full
  // flags line.
  ParsePlanFlagsLine(L"01", &plan);
  EXPECT_EQ(FormatPlanFlagsLine(plan), L"01000000000000000");
}

TEST_F(PlanRecordFile, OneTimeEntriesLoseOnlyTheirOwnRecord) {
  const std::wstring planFile = GetPlanFilePath(d1_.Root(), true);
  const std::wstring phoneQueue = GetMobilePlanQueuePath(true);
  const std::wstring restoreQueue = GetRestoreQueuePath(true);
  // The two phone queue records share the same flags line and schedule value and are told apart by
  // source and id.
  const std::string phoneA = "00000000000000001\r\nPhone A\r\n16777343\r\n{PHONE-A}\r\n- - - - -\r\n";
  const std::string phoneB = "00000000000000001\r\nPhone B\r\n16777343\r\n{PHONE-B}\r\n- - - - -\r\n";
  // Both restore requests carry the id {PC}, so only their source paths tell them apart.
  const std::string restoreA = "00000000000000001\r\nT:\\v1\\a\r\n\r\n{PC}\r\n- - - - -\r\n";
  const std::string restoreB = "00000000000000001\r\nT:\\v1\\b\r\n\r\n{PC}\r\n- - - - -\r\n";
  const std::string onceRec = "01000000000000001\r\nD:\\once\r\n0;0;0;1;0;0;1;\r\n{ONCE}\r\n- - - - -\r\n";
  // Builds an entry as the schedule table lists it, on d1's root.
  auto entry = [&](DWORD source, DWORD kind, BYTE snapshot, const wchar_t* sourcePath, const wchar_t* id) {
    BACKUP_PLAN p;
    p.Source = source;
    p.DeviceKind = kind;
    p.DeviceRoot = d1_.Root();
    p.Snapshot = snapshot;
    p.SourcePath = sourcePath;
    p.PlanId = id;
    return p;
  };
  struct Case {
    const char* name;
    BACKUP_PLAN entry;
    // The bytes the plan file, phone queue and restore queue must hold after the removal.
    std::string plans, phones, restores;  // the three files afterwards
    // Whether the time log of {ONCE} must still exist afterwards.
    bool onceLogKept;
  };
  const std::string allPlans = std::string(kRecA) + onceRec + kRecB;
  // A periodic entry with Snapshot 0 and an unknown id remove nothing. A phone entry removes only
  // from the phone queue, and a restore request only from the restore queue.
  const Case cases[] = {
      {"one-time drive plan", entry(PLAN_SOURCE_PLAN_FILE, PLAN_DEVICE_DRIVE, 1, L"D:\\once", L"{ONCE}"),
       std::string(kRecA) + kRecB, phoneA + phoneB, restoreA + restoreB, false},
      {"periodic drive plan", entry(PLAN_SOURCE_PLAN_FILE, PLAN_DEVICE_DRIVE, 0, L"D:\\once", L"{ONCE}"), allPlans,
       phoneA + phoneB, restoreA + restoreB, true},
      {"phone backup", entry(PLAN_SOURCE_PLAN_FILE, PLAN_DEVICE_PHONE, 1, L"Phone A", L"{PHONE-A}"), allPlans, phoneB,
       restoreA + restoreB, true},
      {"restore request", entry(PLAN_SOURCE_RESTORE, PLAN_DEVICE_DRIVE, 1, L"T:\\v1\\b", L"{PC}"), allPlans,
       phoneA + phoneB, restoreA, true},
      {"no such record", entry(PLAN_SOURCE_PLAN_FILE, PLAN_DEVICE_DRIVE, 1, L"D:\\x", L"{GONE}"), allPlans,
       phoneA + phoneB, restoreA + restoreB, true},
  };
  clHeadlessEngineHost host;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the same three files and the same log.
    Write(planFile, allPlans);
    Write(GetPlanTimeLogPath(d1_.Root(), L"{ONCE}", true), "");
    Write(phoneQueue, phoneA + phoneB);
    Write(restoreQueue, restoreA + restoreB);
    // Every case returns 0, including the ones that remove nothing.
    EXPECT_EQ(RemoveOneTimeRecord(&host, c.entry), 0u);
    EXPECT_EQ(Read(planFile), c.plans);
    EXPECT_EQ(Read(phoneQueue), c.phones);
    EXPECT_EQ(Read(restoreQueue), c.restores);
    EXPECT_EQ(PathExists(Log(d1_, L"{ONCE}")), c.onceLogKept);
  }

  // Without the files there is nothing to remove, and that is no failure.
  ASSERT_TRUE(DeleteFileW(planFile.c_str()) && DeleteFileW(phoneQueue.c_str()) && DeleteFileW(restoreQueue.c_str()));
  // With all three files gone, every entry still returns 0.
  for (const Case& c : cases) EXPECT_EQ(RemoveOneTimeRecord(&host, c.entry), 0u) << c.name;

  // A failed write is reported, and the record and its log stay.
  Write(planFile, allPlans);
  Write(GetPlanTimeLogPath(d1_.Root(), L"{ONCE}", true), "");
  FailNextFileWriteForTests(ERROR_DISK_FULL);
  // The write failure is returned, and neither the record nor its log is removed.
  EXPECT_EQ(RemoveOneTimeRecord(&host, cases[0].entry), static_cast<DWORD>(ERROR_DISK_FULL));
  EXPECT_EQ(Read(planFile), allPlans);
  EXPECT_TRUE(PathExists(Log(d1_, L"{ONCE}")));
}
