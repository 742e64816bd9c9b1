// The fixture of the tests that run snapshots between two temporary drives:
// the source drive S holds the plan's folders, the target drive T receives
// the versions in its BackupData folder B. The computer id is made in an
// application-data folder of the test's own, and the engine's data folder
// is the test's own too. A prefix without free drive letters skips the test.
#pragma once
#include <gtest/gtest.h>
#include <shlobj.h>

#include <string>

#include "engine/Enginehost.h"
#include "engine/Snapshotrunutil.h"
#include "foundation/Winfolderutil.h"
#include "tests/engine/Enginetestfiles.h"
#include "tests/engine/Restoretestdrive.h"
#include "tests/support/Tempfolder.h"

// The cases' set-up steps use the helpers, so they are public.
class SnapshotDriveTest : public ::testing::Test {
 public:
  void SetUp() override {
    if (!source_.Ok() || !target_.Ok()) GTEST_SKIP() << "no drive letters in this prefix";
    SetSpecialFolderOverrideForTests(CSIDL_APPDATA, appData_.Path());
    ASSERT_FALSE(GetComputerId().empty());
    host_.Data_Folder = data_.Path();
    S = source_.Root();
    T = target_.Root();
    B = GetBackupDataFolder(T, true);
    ASSERT_FALSE(B.empty());
  }
  void TearDown() override { SetSpecialFolderOverrideForTests(CSIDL_APPDATA, L""); }

  // Writes S + rel, making its folders first.
  void Write(const std::wstring& rel, const std::string& text) {
    const std::wstring p = S + rel;
    for (size_t i = 3; i < p.size(); ++i)
      if (p[i] == L'\\') enginetest::MakeDir(p.substr(0, i));
    ASSERT_TRUE(WriteTestFile(p, enginetest::Bytes(text.begin(), text.end())));
  }

  RestoreTestDrive source_;
  RestoreTestDrive target_;
  TempFolder appData_;
  TempFolder data_;
  clHeadlessEngineHost host_;
  std::wstring S, T, B;
};
