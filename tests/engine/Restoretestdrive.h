// The restore and snapshot tests' temporary drive: a TempDrive whose letters
// (G to O) stay clear of the other fixtures' drives and of the engine
// fixture's K:. Also the version history that the restore tests browse and
// restore, made by real snapshot runs.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "engine/Enginehost.h"
#include "engine/Filecopyutil.h"
#include "engine/Planrunutil.h"
#include "engine/Restorerunutil.h"
#include "engine/Snapshotrunutil.h"
#include "foundation/Winfolderutil.h"
#include "tests/engine/Enginetestfiles.h"
#include "tests/support/Tempdrive.h"

class RestoreTestDrive : public TempDrive {
 public:
  RestoreTestDrive() : TempDrive(L'G', L'O', L'K') {}
};

namespace enginetest {

// 2024-05-d 10:00, the start time of the history's d-th run.
inline SYSTEMTIME Day(int d) {
  SYSTEMTIME t = {};
  t.wYear = 2024;
  t.wMonth = 5;
  t.wDay = static_cast<WORD>(d);
  t.wHour = 10;
  return t;
}

// Writes source + rel, making its folders first.
inline void WriteSourceFile(const std::wstring& source, const std::wstring& rel, const Bytes& content) {
  CreateFolderChain(GetTextBeforeLastBackslash(source + rel));
  ASSERT_TRUE(WriteTestFile(source + rel, content));
}

// One snapshot run of source "docs" onto target's store, started at t; it
// must complete into the version folder named by t.
inline void SnapshotDocs(clHeadlessEngineHost& host, const std::wstring& source, const std::wstring& target,
                         const SYSTEMTIME& t) {
  PLAN_SOURCE_LIST list;
  AllocPlanSources(list, 1);
  FillPlanSources({source + L"docs"}, list);
  host.Run.Run_Total_Bytes = ~0ULL;
  host.Run.Run_Done_Bytes = 0;
  const SNAPSHOT_RESULT r = BackupToNewVersion(host, t, list, target);
  ASSERT_TRUE(r.Completed);
  ASSERT_EQ(r.Version_Folder, GetBackupDataFolder(target, true) + L"\\" + FormatTimestampFolderName(t));
}

// Three versions on Day(1) to Day(3): v1 first run; v2 with b changed, c
// added, d deleted; v3 with nothing changed. at1 and at2 get the source
// tree as v1 and v2 saw it.
inline void MakeRestoreHistory(clHeadlessEngineHost& host, const std::wstring& source, const std::wstring& target,
                               TEST_TREE* at1, TEST_TREE* at2) {
  WriteSourceFile(source, L"docs\\a.txt", Bytes{'a', 'l', 'p', 'h', 'a'});
  WriteSourceFile(source, L"docs\\b.bin", NoiseBytes(300000, 2));
  WriteSourceFile(source, L"docs\\sub\\d.txt", TextBytes(5000));
  WriteSourceFile(source, L"docs\\sub\\deep\\e.bin", NoiseBytes(70000, 3));
  SnapshotDocs(host, source, target, Day(1));
  *at1 = TreeOf(source + L"docs");
  WriteSourceFile(source, L"docs\\b.bin", NoiseBytes(300001, 9));
  WriteSourceFile(source, L"docs\\new\\c.txt", TextBytes(123));
  ASSERT_TRUE(DeleteFileW((source + L"docs\\sub\\d.txt").c_str()));
  SnapshotDocs(host, source, target, Day(2));
  *at2 = TreeOf(source + L"docs");
  SnapshotDocs(host, source, target, Day(3));
}

}  // namespace enginetest
