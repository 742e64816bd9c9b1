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

// Names ending in a dot or a blank (made through the long-path form, where
// Windows strips nothing) are backed up as they are and come back exactly,
// from the version holding them and from a later one that points to them,
// to their place and to another folder; the file each name would be without
// its dot or blank, which the versions do not hold, is never touched.
TEST_F(RestoreRoundTrip, NamesEndingInADotOrABlankComeBackExactly) {
  // Folders and files made through the long-path form only.
  const auto put = [](const std::wstring& path, const Bytes& content) {
    CreateLongFolderChain(GetTextBeforeLastBackslash(path));
    ASSERT_TRUE(WriteTestFile(path, content));
  };
  const std::vector<std::wstring> names = {L"docs\\dot.", L"docs\\space ", L"docs\\folder. \\inner.txt"};
  for (size_t i = 0; i < names.size(); ++i) put(S + names[i], NoiseBytes(1000 + 7 * i, static_cast<unsigned>(40 + i)));
  const TEST_TREE source = TreeOf(S + L"docs");
  ASSERT_EQ(source.size(), names.size());
  SnapshotDocs(host_, S, T, Day(1));
  EXPECT_TRUE(host_.Run.Run_Failed_StringList.empty());
  SnapshotDocs(host_, S, T, Day(2));  // nothing changed: every file points into version 1
  EXPECT_TRUE(host_.Run.Run_Failed_StringList.empty());
  // What the names would be once stripped: not the versions' files.
  const TEST_TREE others = {{L"dot", Bytes{'d'}}, {L"space", Bytes{'s'}}, {L"folder\\inner.txt", Bytes{'i'}}};
  const auto placeOthers = [&](const std::wstring& folder) {
    for (const auto& f : others) put(folder + f.first, f.second);
  };
  const auto expected = [&] {
    TEST_TREE all = source;
    all.insert(others.begin(), others.end());
    return all;
  }();
  for (const int day : {1, 2}) {
    SCOPED_TRACE(day);
    ResetRun();
    ASSERT_TRUE(DeletePathTree(nullptr, S + L"docs"));
    placeOthers(S + L"docs\\");
    ASSERT_EQ(RunRestoreItem(host_, V(Day(day)), RESTORE_KIND_ORIGIN, L""), 0u);
    EXPECT_TRUE(host_.Run.Run_Failed_StringList.empty());
    EXPECT_TRUE(TreeOf(S + L"docs") == expected);

    ResetRun();
    const std::wstring drop = S + L"out" + std::to_wstring(day);
    placeOthers(drop + L"\\docs\\");
    ASSERT_EQ(RunRestoreItem(host_, Item(Day(day), L"docs"), RESTORE_KIND_DRAG_OUT, drop), 0u);
    EXPECT_TRUE(host_.Run.Run_Failed_StringList.empty());
    EXPECT_TRUE(TreeOf(drop + L"\\docs") == expected);

    // The browsing page offers each of them, and one picked alone comes back.
    const auto captionsOf = [&](const std::wstring& folder) {
      std::vector<BROWSE_ROW> rows;
      EXPECT_TRUE(ListBackupFileRows(folder, B, rows));
      EXPECT_TRUE(AppendRepeatedFileRows(folder, B, rows));
      std::map<std::wstring, std::wstring> paths;
      for (const BROWSE_ROW& r : rows) paths[r.Caption] = r.Path;
      return paths;
    };
    std::map<std::wstring, std::wstring> docs = captionsOf(Item(Day(day), L"docs"));
    for (const wchar_t* name : {L"dot.", L"space ", L"folder. "}) EXPECT_EQ(docs.count(name), 1u) << name;
    EXPECT_EQ(captionsOf(Item(Day(day), L"docs\\folder. ")).count(L"inner.txt"), 1u);
    ResetRun();
    const std::wstring one = S + L"one" + std::to_wstring(day);
    CreateFolderChain(one);
    ASSERT_EQ(RunRestoreItem(host_, docs[L"space "], RESTORE_KIND_DRAG_OUT, one), 0u);
    EXPECT_TRUE(host_.Run.Run_Failed_StringList.empty());
    EXPECT_TRUE(TreeOf(one) == (TEST_TREE{{L"space ", source.at(L"space ")}}));
  }
}

// Every name a restore writes must stay where it is put: a trailing dot or
// blank is allowed (written through the long-path form), whatever leads
// elsewhere or names a device is not; the check other callers use still
// refuses the trailing dot and blank.
TEST(ListedNames, RestoredNamesKeepTheirDotOrBlankButNothingLeadsElsewhere) {
  const struct {
    const wchar_t* path;
    bool restorable;
  } cases[] = {
      {L"dot.", true},       {L"space ", true},    {L"folder. \\inner.txt", true},
      {L"a..b.txt", true},   {L"...", true},       {L"caf\u00e9 .txt.", true},
      {L"..", false},        {L".", false},        {L"docs\\..\\x", false},
      {L"a\\.\\b", false},   {L"CON", false},      {L"nul ", false},
      {L"COM1.txt.", false}, {L"AUX .txt", false}, {L"a:b.", false},
      {L"a/b ", false},      {L"", false},         {L"docs\\\\x.", false},
      {L"x.\\", false},      {L"C:\\x.", false},   {L"tab\t.", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsLongFormRelativePath(c.path), c.restorable) << c.path;
    EXPECT_FALSE(IsSafeRelativePath(c.path) && !c.restorable) << c.path;
  }
  for (const wchar_t* name : {L"dot.", L"space ", L"folder. "}) {
    EXPECT_TRUE(IsLongFormNameComponent(name)) << name;
    EXPECT_FALSE(IsSafeNameComponent(name)) << name;
    EXPECT_FALSE(IsSafeNameComponent(name, kMaxListedNameLength)) << name;
  }
  EXPECT_TRUE(IsLongFormRelativePath(std::wstring(254, L'n') + L"."));
  EXPECT_FALSE(IsLongFormRelativePath(std::wstring(255, L'n') + L"."));
}
