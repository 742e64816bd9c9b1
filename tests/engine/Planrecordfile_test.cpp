// The plan record file as the wizard writes it: new plans, changes in place,
// moves between drives, damaged files, refused texts and failed writes.
#include "engine/Planrecordfile.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include "engine/Scheduletable.h"
#include "foundation/Fileutil.h"
#include "foundation/Strutil.h"
#include "foundation/Winfolderutil.h"
#include "tests/support/Tempdrive.h"
#include "tests/support/Tempfolder.h"

namespace {

const char kRecA[] = "01000000000010000\r\nD:\\A\r\n5;0;0;1;0;0;1;\r\n{AAAAAAAA-0000-0000-0000-000000000000}\r\n- - - - -\r\n";
const char kRecB[] = "01000000000001000\r\nD:\\B\r\n0;7;30;1;0;0;1;\r\n{BBBBBBBB-0000-0000-0000-000000000000}\r\n- - - - -\r\n";
const char kRecC[] = "01000000000000100\r\nD:\\C\r\n0;0;0;3;8;15;1;\r\n{CCCCCCCC-0000-0000-0000-000000000000}\r\n- - - - -\r\n";
const wchar_t kIdC[] = L"{CCCCCCCC-0000-0000-0000-000000000000}";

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
  std::string bytes;
  WideToAnsiChecked(text, bytes);
  return bytes;
}

bool IsGuidText(const std::wstring& id) {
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
    SetSpecialFolderOverrideForTests(CSIDL_APPDATA, appData_.Path());
    ASSERT_TRUE(d1_.Ok() && d2_.Ok());
  }
  void TearDown() override { SetSpecialFolderOverrideForTests(CSIDL_APPDATA, L""); }

  std::wstring PlanFile(const TempDrive& d) { return GetPlanFilePath(d.Root(), false); }
  std::wstring Log(const TempDrive& d, const std::wstring& id) { return GetPlanTimeLogPath(d.Root(), id, false); }
  void Write(const std::wstring& path, const std::string& bytes) {
    CreateFolderChain(GetParentFolder(path));
    ASSERT_TRUE(WriteTestFile(path, bytes));
  }
  std::string Read(const std::wstring& path) {
    std::string bytes;
    EXPECT_TRUE(ReadTestFile(path, bytes)) << Ansi(path);
    return bytes;
  }

  TempFolder appData_;
  TempDrive d1_, d2_;
};

}  // namespace

TEST_F(PlanRecordFile, NewPlanOnADriveWithoutAStore) {
  std::wstring id;
  ASSERT_EQ(SavePlanRecord(d1_.Root(), Defaults(), ADDPLAN_MODE_ADD, L"", L"", &id), 0u);
  EXPECT_TRUE(IsGuidText(id)) << Ansi(id);
  EXPECT_EQ(Read(PlanFile(d1_)), "10001111111000001\r\nC:\\\r\n0;0;0;1;0;0;1;\r\n" + Ansi(id) + "\r\n- - - - -\r\n");
  EXPECT_TRUE(PathExists(Log(d1_, id)));
  EXPECT_EQ(Read(Log(d1_, id)), "");

  // The engine reads back what was written.
  SCHEDULE_INPUTS in;
  SCHEDULE_DEVICE dev;
  dev.Letters.push_back({d1_.Letter(), DRIVE_FIXED});
  in.Devices.push_back(dev);
  SCHEDULE_TABLE t;
  RebuildScheduleTable(t, in);
  ASSERT_EQ(t.Backup_Plans_List.size(), 1u);
  EXPECT_EQ(t.Backup_Plans_List[0]->PlanId, id);
  EXPECT_EQ(t.Backup_Plans_List[0]->Snapshot, 1);
}

TEST_F(PlanRecordFile, NewPlanGoesAfterTheOthersAndACloudRootSourceStaysShort) {
  Write(GetPlanFilePath(d1_.Root(), true), std::string(kRecA) + kRecB);
  std::wstring id;
  ASSERT_EQ(SavePlanRecord(d1_.Root(), Record(L"00100000000010000", L"Dropbox/ann@example.com", L"0;0;0;1;0;0;1;"),
                           ADDPLAN_MODE_ADD, L"", L"", &id),
            0u);
  EXPECT_EQ(Read(PlanFile(d1_)), std::string(kRecA) + kRecB + "00100000000010000\r\nDropbox/ann@example.com\r\n" +
                                     "0;0;0;1;0;0;1;\r\n" + Ansi(id) + "\r\n- - - - -\r\n");
}

TEST_F(PlanRecordFile, ChangingTheThirdRecordChangesOnlyItsFirstThreeLines) {
  Write(GetPlanFilePath(d1_.Root(), true), std::string(kRecA) + kRecB + kRecC);
  std::wstring id;
  ASSERT_EQ(SavePlanRecord(d1_.Root(), Record(L"01000000000000010", L"E:\\New", L"0;0;0;3;8;15;31;"),
                           ADDPLAN_MODE_EDIT_FROM_PLAN, d1_.Root(), kIdC, &id),
            0u);
  EXPECT_EQ(id, kIdC);
  EXPECT_EQ(Read(PlanFile(d1_)), std::string(kRecA) + kRecB + "01000000000000010\r\nE:\\New\r\n0;0;0;3;8;15;31;\r\n" +
                                     Ansi(kIdC) + "\r\n- - - - -\r\n");
}

TEST_F(PlanRecordFile, ChangeOfAPlanDeletedMeanwhileWritesNothing) {
  Write(GetPlanFilePath(d1_.Root(), true), std::string(kRecA) + kRecB);
  EXPECT_EQ(SavePlanRecord(d1_.Root(), Defaults(), ADDPLAN_MODE_EDIT_FROM_SCHEDULE, d1_.Root(), kIdC, nullptr),
            static_cast<DWORD>(ERROR_NOT_FOUND));
  EXPECT_EQ(Read(PlanFile(d1_)), std::string(kRecA) + kRecB);
}

TEST_F(PlanRecordFile, MovingAPlanTakesItsRecordAndLogToTheOtherDrive) {
  Write(GetPlanFilePath(d1_.Root(), true), std::string(kRecA) + kRecC + kRecB);
  Write(GetPlanTimeLogPath(d1_.Root(), kIdC, true), "- - - - -\r\n20240315_093005;2024/03/15 09:30:05;1;\r\n");
  Write(GetPlanFilePath(d2_.Root(), true), kRecA);  // another plan already on the new drive
  const PLAN_RECORD_TEXT moved = Record(L"01000000000000100", L"D:\\C", L"0;0;0;3;8;15;1;");
  const std::string movedRecord = "01000000000000100\r\nD:\\C\r\n0;0;0;3;8;15;1;\r\n" + Ansi(kIdC) + "\r\n- - - - -\r\n";

  ASSERT_EQ(SavePlanRecord(d2_.Root(), moved, ADDPLAN_MODE_EDIT_FROM_PLAN, d1_.Root(), kIdC, nullptr), 0u);
  EXPECT_EQ(Read(PlanFile(d1_)), std::string(kRecA) + kRecB);  // the neighbours close up
  EXPECT_EQ(Read(PlanFile(d2_)), std::string(kRecA) + movedRecord);
  EXPECT_FALSE(PathExists(Log(d1_, kIdC)));
  EXPECT_EQ(Read(Log(d2_, kIdC)), "- - - - -\r\n20240315_093005;2024/03/15 09:30:05;1;\r\n");

  // The same move again (the record is gone from the old drive): no second
  // record on the new drive, and the log stays.
  ASSERT_EQ(SavePlanRecord(d2_.Root(), moved, ADDPLAN_MODE_EDIT_FROM_PLAN, d1_.Root(), kIdC, nullptr), 0u);
  EXPECT_EQ(Read(PlanFile(d2_)), std::string(kRecA) + movedRecord);
  EXPECT_TRUE(PathExists(Log(d2_, kIdC)));
}

TEST_F(PlanRecordFile, MoveFromADriveThatNoLongerHoldsThePlanMakesNoLog) {
  Write(GetPlanFilePath(d1_.Root(), true), kRecA);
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

TEST_F(PlanRecordFile, TextsTheAnsiCodePageCannotHoldAreRefused) {
  // An emoji has no form in any ANSI code page.
  const PLAN_RECORD_TEXT r = Record(L"01000000000010000", L"C:\\Photos \U0001F600", L"0;0;0;1;0;0;1;");
  EXPECT_EQ(SavePlanRecord(d1_.Root(), r, ADDPLAN_MODE_ADD, L"", L"", nullptr),
            static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  EXPECT_FALSE(PathExists(d1_.Folder() + L"\\Backup_Brelt"));
  EXPECT_EQ(SavePlanRecord(L"C:", Defaults(), ADDPLAN_MODE_ADD, L"", L"", nullptr),
            static_cast<DWORD>(ERROR_BAD_PATHNAME));
}

TEST_F(PlanRecordFile, FailedWritesAreReportedAndKeepTheOldFiles) {
  Write(GetPlanFilePath(d1_.Root(), true), std::string(kRecA) + kRecC);
  FailNextFileWriteForTests(ERROR_DISK_FULL);
  EXPECT_EQ(SavePlanRecord(d1_.Root(), Defaults(), ADDPLAN_MODE_EDIT_FROM_PLAN, d1_.Root(), kIdC, nullptr),
            static_cast<DWORD>(ERROR_DISK_FULL));
  EXPECT_EQ(Read(PlanFile(d1_)), std::string(kRecA) + kRecC);

  // A move whose new record cannot be written leaves the old drive untouched.
  FailNextFileWriteForTests(ERROR_DISK_FULL);
  EXPECT_EQ(SavePlanRecord(d2_.Root(), Defaults(), ADDPLAN_MODE_EDIT_FROM_PLAN, d1_.Root(), kIdC, nullptr),
            static_cast<DWORD>(ERROR_DISK_FULL));
  EXPECT_EQ(Read(PlanFile(d1_)), std::string(kRecA) + kRecC);
  EXPECT_FALSE(PathExists(PlanFile(d2_)));

  // A plan file that cannot be read is not replaced by a new one.
  const std::wstring blocked = GetPlanFilePath(d2_.Root(), true);
  ASSERT_TRUE(CreateDirectoryW(blocked.c_str(), nullptr));
  EXPECT_NE(SavePlanRecord(d2_.Root(), Defaults(), ADDPLAN_MODE_ADD, L"", L"", nullptr), 0u);
  EXPECT_TRUE(IsExistingFolder(blocked));
}

TEST_F(PlanRecordFile, DeletingAPlanRemovesItsRecordAndLogButNotItsReport) {
  Write(GetPlanFilePath(d1_.Root(), true), std::string(kRecA) + kRecC + kRecB);
  Write(GetPlanTimeLogPath(d1_.Root(), kIdC, true), "- - - - -\r\n");
  Write(GetPlanRecordLogPath(d1_.Root(), kIdC, true), "<!DOCTYPE html>\r\n");
  ASSERT_EQ(DeletePlanRecord(d1_.Root(), kIdC), 0u);
  EXPECT_EQ(Read(PlanFile(d1_)), std::string(kRecA) + kRecB);
  EXPECT_FALSE(PathExists(Log(d1_, kIdC)));
  EXPECT_TRUE(PathExists(GetPlanRecordLogPath(d1_.Root(), kIdC, false)));
  EXPECT_EQ(DeletePlanRecord(d1_.Root(), kIdC), static_cast<DWORD>(ERROR_NOT_FOUND));
  EXPECT_EQ(DeletePlanRecord(d2_.Root(), kIdC), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}
