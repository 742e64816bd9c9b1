// Back up, restore, compare bytes: real snapshot runs (first, changed,
// unchanged) from source drive S into target drive T, then restores of a
// whole version, a folder and one file, each compared byte for byte with the
// source as it was at that version.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <map>
#include <set>

#include "engine/Enginehost.h"
#include "engine/Filecopyutil.h"
#include "engine/Planrunutil.h"
#include "engine/Restorerunutil.h"
#include "engine/Snapshotrunutil.h"
#include "engine/Versionbrowseutil.h"
#include "foundation/Winfolderutil.h"
#include "tests/engine/Enginetestfiles.h"
#include "tests/engine/Restoretestdrive.h"

using namespace enginetest;

namespace {

class RestoreRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(source_.Ok() && target_.Ok()) << "no drive letters";
    host_.Data_Folder = data_.Path();
    // The computer's id and folder name come from a data folder of the test's own.
    SetSpecialFolderOverrideForTests(CSIDL_APPDATA, data_.Path());
    S = source_.Root();
    T = target_.Root();
    B = GetBackupDataFolder(T, true);
    ASSERT_FALSE(B.empty());
  }

  void TearDown() override { SetSpecialFolderOverrideForTests(CSIDL_APPDATA, L""); }

  std::wstring V(const SYSTEMTIME& t) const { return B + L"\\" + FormatTimestampFolderName(t); }
  std::wstring Item(const SYSTEMTIME& t, const std::wstring& rel) const {
    return V(t) + L"\\" + std::wstring(1, S[0]) + L"\\" + rel;
  }

  void ResetRun() {
    host_.Run.Stop_Flag = 0;
    host_.Run.Run_Copied_StringList.clear();
    host_.Run.Run_Failed_StringList.clear();
  }

  void MakeHistory() { MakeRestoreHistory(host_, S, T, &at1_, &at2_); }

  RestoreTestDrive source_, target_;
  TempFolder data_;
  clHeadlessEngineHost host_;
  std::wstring S, T, B;
  TEST_TREE at1_, at2_;
};

}  // namespace

TEST_F(RestoreRoundTrip, WholeVersionsBackToTheSourceMatchTheirTime) {
  MakeHistory();
  // Version 3 holds no physical file at all: everything comes from the lists.
  std::vector<BROWSE_ROW> rows;
  ListBackupFileRows(Item(Day(3), L"docs"), B, rows);
  for (const BROWSE_ROW& r : rows) EXPECT_TRUE(r.Is_Folder) << r.Caption;

  ASSERT_TRUE(DeletePathTree(nullptr, S + L"docs"));
  ASSERT_EQ(RunRestoreItem(host_, V(Day(3)), RESTORE_KIND_ORIGIN, L""), 0u);
  EXPECT_TRUE(TreeOf(S + L"docs") == at2_);
  EXPECT_TRUE(host_.Run.Run_Failed_StringList.empty());

  // Version 1 over the current files: b and the deleted d come back as they were.
  ResetRun();
  ASSERT_EQ(RunRestoreItem(host_, V(Day(1)), RESTORE_KIND_ORIGIN, L""), 0u);
  TEST_TREE now = TreeOf(S + L"docs");
  now.erase(L"new\\c.txt");  // added after version 1, left alone
  EXPECT_TRUE(now == at1_);
}

TEST_F(RestoreRoundTrip, DragOutOfAFolderAndOneFileFromTheUnchangedVersion) {
  MakeHistory();
  const std::wstring drop = S + L"out";
  CreateFolderChain(drop);
  ASSERT_EQ(RunRestoreItem(host_, Item(Day(3), L"docs\\sub"), RESTORE_KIND_DRAG_OUT, drop), 0u);
  TEST_TREE sub;
  for (const auto& f : at2_)
    if (f.first.compare(0, 4, L"sub\\") == 0) sub[f.first.substr(4)] = f.second;
  ASSERT_FALSE(sub.empty());
  EXPECT_TRUE(TreeOf(drop + L"\\sub") == sub);

  // The page shows version 3's b.bin by its physical copy in version 2.
  std::vector<BROWSE_ROW> rows_;
  ListBackupFileRows(Item(Day(3), L"docs"), B, rows_);
  AppendRepeatedFileRows(Item(Day(3), L"docs"), B, rows_);
  std::wstring bPath;
  for (const BROWSE_ROW& r : rows_)
    if (r.Caption == L"b.bin") bPath = r.Path;
  EXPECT_EQ(bPath, Item(Day(2), L"docs\\b.bin"));
  ResetRun();
  ASSERT_EQ(RunRestoreItem(host_, bPath, RESTORE_KIND_DRAG_OUT, drop), 0u);
  Bytes got;
  ASSERT_TRUE(ReadTestFile(drop + L"\\b.bin", got));
  EXPECT_TRUE(got == at2_[L"b.bin"]);
  // And one file of version 1 back to its place.
  ResetRun();
  ASSERT_EQ(RunRestoreItem(host_, Item(Day(1), L"docs\\b.bin"), RESTORE_KIND_ORIGIN, L""), 0u);
  ASSERT_TRUE(ReadTestFile(S + L"docs\\b.bin", got));
  EXPECT_TRUE(got == at1_[L"b.bin"]);
}
