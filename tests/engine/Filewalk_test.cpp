// Walks and deletion over small declared trees, a full target, and the
// failures that need a link or drive made by the test harness
// (engine_fixture.sh).
#include <gtest/gtest.h>

#include "engine/Enginehost.h"
#include "engine/Filecopyutil.h"
#include "tests/engine/Enginetestfiles.h"
#include "tests/support/Faultyfilesystem.h"

using namespace enginetest;

namespace {

std::wstring FixturePath(const std::wstring& sub) {
  std::wstring p = L"Z:" + std::wstring(BB_ENGINE_FIXTURE) + L"/" + sub;
  for (wchar_t& c : p)
    if (c == L'/') c = L'\\';
  return p;
}

struct Entry {
  const wchar_t* path;  // folders end with a backslash
  size_t size;
  DWORD attributes;
};

// root\a.txt 10, b.bin 1000, hidden.txt (hidden) 50, system.txt (system) 70,
// sub\c.txt 300, sub\deeper\d.txt 5, hiddendir (hidden)\e.txt 40,
// winfake\f.txt 99 (the Windows folder of the tests), empty.txt 0.
const Entry kTree[] = {
    {L"a.txt", 10, 0},
    {L"b.bin", 1000, 0},
    {L"hidden.txt", 50, FILE_ATTRIBUTE_HIDDEN},
    {L"system.txt", 70, FILE_ATTRIBUTE_SYSTEM},
    {L"sub\\", 0, 0},
    {L"sub\\c.txt", 300, 0},
    {L"sub\\deeper\\", 0, 0},
    {L"sub\\deeper\\d.txt", 5, 0},
    {L"hiddendir\\", 0, 0},
    {L"hiddendir\\e.txt", 40, 0},
    {L"winfake\\", 0, 0},
    {L"winfake\\f.txt", 99, 0},
    {L"empty.txt", 0, 0},
};

void BuildTree(const std::wstring& root) {
  ASSERT_TRUE(MakeDir(root));
  for (const Entry& e : kTree) {
    const std::wstring p = root + L"\\" + e.path;
    if (p.back() == L'\\') {
      ASSERT_TRUE(MakeDir(p.substr(0, p.size() - 1)));
    } else {
      ASSERT_TRUE(WriteTestFile(p, TextBytes(e.size)));
      if (e.attributes) {
        ASSERT_TRUE(SetFileAttributesW(p.c_str(), e.attributes));
      }
    }
  }
  ASSERT_TRUE(SetFileAttributesW((root + L"\\hiddendir").c_str(), FILE_ATTRIBUTE_HIDDEN));
}

}  // namespace

TEST(FileWalks, SumTreeSizeSkipsHiddenSystemAndWindowsFolder) {
  TempFolder dir;
  BuildTree(dir.Sub(L"root"));
  clHeadlessEngineHost host;
  host.Windows_Folder = dir.Sub(L"root\\winfake\\");
  struct Case {
    const wchar_t* folder;  // under the scratch folder
    const wchar_t* name;
    ULONGLONG bytes, files;
  } cases[] = {
      {L"", L"root", 1315, 5},            // a.txt, b.bin, c.txt, d.txt, empty.txt
      {L"root", L"a.txt", 10, 1},         // a single file
      {L"root", L"hidden.txt", 0, 0},     // a hidden file named directly counts nothing
      {L"root", L"hiddendir", 40, 1},     // a hidden folder named directly is walked
      {L"root", L"nothing", 0, 0},        // missing
      {L"root\\sub\\", L"deeper", 5, 1},  // folder given with its backslash
  };
  for (const Case& c : cases) {
    ULONGLONG bytes = 7, files = 1;  // the caller's totals are added to
    const std::wstring folder = std::wstring(c.folder).empty() ? dir.Path() : dir.Sub(c.folder);
    SumTreeSize(&host, bytes, files, folder, c.name, L"*.*");
    EXPECT_EQ(bytes, 7 + c.bytes) << c.name;
    EXPECT_EQ(files, 1 + c.files) << c.name;
  }
  // Without the fake Windows folder, its file counts too.
  host.Windows_Folder = L"C:\\windows";
  ULONGLONG bytes = 0, files = 0;
  SumTreeSize(&host, bytes, files, dir.Path(), L"root", L"*.*");
  EXPECT_EQ(bytes, 1315u + 99);
  EXPECT_EQ(files, 6u);
}

TEST(FileWalks, StopEndsTheWalkKeepingTotalsButRealTimeStopZeroesThem) {
  TempFolder dir;
  ASSERT_TRUE(MakeDir(dir.Sub(L"many")));
  for (int i = 0; i < 120; ++i) ASSERT_TRUE(WriteTestFile(dir.Sub(L"many\\f" + std::to_wstring(i)), TextBytes(10)));
  clHeadlessEngineHost host;
  host.OnPump = [&] { host.Run.Stop_Flag = 1; };
  ULONGLONG bytes = 0, files = 0;
  SumTreeSize(&host, bytes, files, dir.Path(), L"many", L"*.*");
  EXPECT_EQ(files, 49u);  // the first pump comes at the 50th entry
  EXPECT_EQ(bytes, 490u);
  EXPECT_EQ(host.Pump_Count, 1u);

  // The real-time walks ignore Stop_Flag and stop on their own switch.
  ULONGLONG first = 0;
  bytes = files = 0;
  SumPendingRealTimeBytes(&host, bytes, files, first, dir.Path(), L"many", L"*.*", nullptr, false);
  EXPECT_EQ(files, 120u);
  host.OnPump = [&] { host.Run.RealTime_Stop_Flag = 1; };
  bytes = 5, files = 5;
  CountMirrorTree(&host, bytes, files, dir.Path(), L"many", L"*.*");
  EXPECT_EQ(bytes, 0u);
  EXPECT_EQ(files, 0u);
  host.OnPump = nullptr;
  bytes = 5, files = 5, first = 5;
  SumPendingRealTimeBytes(&host, bytes, files, first, dir.Path(), L"many", L"*.*", nullptr, false);
  EXPECT_EQ(bytes + files + first, 0u);
  host.Run.RealTime_Stop_Flag = 0;
  bytes = files = 0;
  CountMirrorTree(&host, bytes, files, dir.Path(), L"many", L"*.*");
  EXPECT_EQ(files, 120u);
}

TEST(FileWalks, PendingRealTimeBytesSkipsUnchangedFilesAndKeepsFirstSize) {
  TempFolder dir;
  BuildTree(dir.Sub(L"root"));
  clHeadlessEngineHost host;
  host.Windows_Folder = dir.Sub(L"root\\winfake");
  std::vector<std::wstring> asked;
  const REALTIME_UNCHANGED_FN unchanged = [&](const std::wstring& path, const FILETIME&, ULONGLONG) {
    asked.push_back(path);
    return path == dir.Sub(L"root\\b.bin");
  };
  ULONGLONG bytes = 0, files = 0, first = 0;
  SumPendingRealTimeBytes(&host, bytes, files, first, dir.Path(), L"root", L"*.*", unchanged, true);
  EXPECT_EQ(bytes, 315u);
  EXPECT_EQ(files, 4u);
  EXPECT_NE(first, 0u);  // the first counted file that is not empty
  EXPECT_TRUE(first == 10 || first == 300 || first == 5) << first;
  EXPECT_EQ(asked.size(), 5u);
  EXPECT_GE(host.Pump_Count, 3u);  // one per folder entered

  bytes = files = first = 0;
  SumPendingRealTimeBytes(&host, bytes, files, first, dir.Path(), L"root", L"*.*", unchanged, false);
  EXPECT_EQ(bytes, 1315u);

  bytes = files = first = 0;
  SumPendingRealTimeBytes(&host, bytes, files, first, dir.Sub(L"root"), L"sub", L"*.*", nullptr, false);
  EXPECT_EQ(first, 300u);
}

TEST(FileWalks, FileOfFiveGibibytesCountsItsHighSizeWord) {
  TempFolder dir;
  {
    clFileHandle h(CreateFileW(dir.Sub(L"big").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(h.Valid());
    LARGE_INTEGER at;
    at.QuadPart = 5LL << 30;
    ASSERT_TRUE(SetFilePointerEx(h.Get(), at, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(h.Get()));
  }
  ASSERT_TRUE(MakeDir(dir.Sub(L"t")));
  ASSERT_TRUE(MoveFileW(dir.Sub(L"big").c_str(), dir.Sub(L"t\\big").c_str()));
  clHeadlessEngineHost host;
  ULONGLONG bytes = 0, files = 0;
  SumTreeSize(&host, bytes, files, dir.Path(), L"t", L"*.*");
  EXPECT_EQ(bytes, 5ULL << 30);
  bytes = files = 0;
  SumTreeSize(&host, bytes, files, dir.Sub(L"t"), L"big", L"*.*");
  EXPECT_EQ(bytes, 5ULL << 30);
  EXPECT_EQ(files, 1u);
}

TEST(DeletePathTree, DeletesTreesWithReadOnlyAndHiddenEntries) {
  TempFolder dir;
  BuildTree(dir.Sub(L"root"));
  ASSERT_TRUE(SetFileAttributesW(dir.Sub(L"root\\sub\\c.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  std::wstring deep = dir.Sub(L"root\\sub");
  while (deep.size() < 300) {
    deep += L"\\level_with_long_name_" + std::to_wstring(deep.size());
    ASSERT_TRUE(MakeDir(deep));
  }
  ASSERT_TRUE(WriteTestFile(deep + L"\\deep.txt", TextBytes(5)));
  ASSERT_TRUE(SetFileAttributesW(Lp(deep + L"\\deep.txt").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  clHeadlessEngineHost host;
  EXPECT_TRUE(DeletePathTree(&host, dir.Sub(L"root")));
  EXPECT_FALSE(Exists(dir.Sub(L"root")));
  EXPECT_GT(host.Pump_Count, 10u);
  EXPECT_FALSE(DeletePathTree(&host, dir.Sub(L"root")));  // nothing there any more

  ASSERT_TRUE(WriteTestFile(dir.Sub(L"ro.txt"), TextBytes(5)));
  ASSERT_TRUE(SetFileAttributesW(dir.Sub(L"ro.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(DeletePathTree(nullptr, dir.Sub(L"ro.txt")));
  EXPECT_FALSE(Exists(dir.Sub(L"ro.txt")));
  EXPECT_TRUE(ListTestFolder(dir.Path()).empty());
}

TEST(DeletePathTree, RemovesALinkButNotWhatItPointsAt) {
  const std::wstring tree = FixturePath(L"linktree");
  if (!Exists(tree + L"\\link")) GTEST_SKIP() << "the harness made no link (engine_fixture.sh did not run)";
  ASSERT_NE(Attributes(tree + L"\\link") & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
  EXPECT_TRUE(DeletePathTree(nullptr, tree));
  EXPECT_FALSE(Exists(tree + L"\\sub"));
  // What the link points at is never walked into.
  EXPECT_TRUE(Exists(FixturePath(L"linktarget\\keep.txt")));
  // Wine 8 cannot remove a Unix symbolic link to a folder (RemoveDirectoryW
  // and DeleteFileW both refuse it); where the link went, the tree went too.
  EXPECT_EQ(Exists(tree), Exists(tree + L"\\link"));
}

TEST(FileWalks, DriveRootIsWalkedAndEmptiedButKept) {
  if (GetDriveTypeW(L"K:\\") == DRIVE_NO_ROOT_DIR) GTEST_SKIP() << "the harness made no drive K:";
  ASSERT_TRUE(ListTestFolder(L"K:").empty());
  ASSERT_TRUE(WriteTestFile(L"K:\\x.txt", TextBytes(10)));
  ASSERT_TRUE(MakeDir(L"K:\\dir"));
  ASSERT_TRUE(WriteTestFile(L"K:\\dir\\y.txt", TextBytes(20)));
  clHeadlessEngineHost host;
  ULONGLONG bytes = 0, files = 0;
  SumTreeSize(&host, bytes, files, L"", L"K:\\", L"*.*");
  EXPECT_EQ(bytes, 30u);
  EXPECT_EQ(files, 2u);
  EXPECT_TRUE(DeletePathTree(&host, L"K:\\"));
  EXPECT_TRUE(ListTestFolder(L"K:").empty());
  EXPECT_TRUE(Exists(L"K:\\"));
}

// The target folder stands for a 2 MB volume: the file-system table lets
// it take 2 MB, then answers ERROR_DISK_FULL.
TEST(CopyOneFile, FullTargetFailsWithDiskFullAndLeavesNoPartialFile) {
  TempFolder dir;
  const std::wstring vol = dir.Sub(L"fullvol");
  ASSERT_TRUE(MakeDir(vol));
  const Bytes big = NoiseBytes(3 * 1024 * 1024);
  ASSERT_TRUE(WriteTestFile(dir.Sub(L"big.bin"), big));
  clFaultyFileSystem fs;
  fs.FillUpAfter(vol, 2 * 1024 * 1024);

  COPY_FILE_REQUEST plain;
  plain.Source = dir.Sub(L"big.bin");
  plain.Target = vol + L"\\big.bin";
  EXPECT_FALSE(CopyOneFile(plain));
  EXPECT_EQ(plain.Error, static_cast<DWORD>(ERROR_DISK_FULL));
  EXPECT_FALSE(Exists(vol + L"\\big.bin"));

  // Replacing an existing file through a temporary copy keeps the old one.
  ASSERT_TRUE(WriteTestFile(vol + L"\\old.bin", TextBytes(1000)));
  COPY_FILE_REQUEST replace = plain;
  replace.Target = vol + L"\\old.bin";
  replace.Replace_Via_Temp = true;
  EXPECT_FALSE(CopyOneFile(replace));
  EXPECT_EQ(replace.Error, static_cast<DWORD>(ERROR_DISK_FULL));
  Bytes back;
  ASSERT_TRUE(ReadTestFile(vol + L"\\old.bin", back));
  EXPECT_TRUE(back == TextBytes(1000));
  EXPECT_EQ(ListTestFolder(vol).size(), 1u);

  COPY_FILE_REQUEST pack = plain;
  pack.Mode = COPY_MODE_PACK;
  EXPECT_FALSE(CopyOneFile(pack));
  EXPECT_EQ(pack.Error, static_cast<DWORD>(ERROR_DISK_FULL));
  EXPECT_FALSE(Exists(vol + L"\\big.bin"));
  EXPECT_TRUE(DeletePathTree(nullptr, vol + L"\\old.bin"));
}

TEST(FileWalks, FilesDeeperThanMaxPathAreCounted) {
  TempFolder dir;
  std::wstring deep = dir.Sub(L"tree");
  ASSERT_TRUE(MakeDir(deep));
  while (deep.size() < 400) {
    deep += L"\\a_folder_name_of_some_length_" + std::to_wstring(deep.size());
    ASSERT_TRUE(MakeDir(deep));
  }
  ASSERT_TRUE(WriteTestFile(deep + L"\\deep.bin", TextBytes(4321)));
  clHeadlessEngineHost host;
  ULONGLONG bytes = 0, files = 0;
  SumTreeSize(&host, bytes, files, dir.Path(), L"tree", L"*.*");
  EXPECT_EQ(bytes, 4321u);
  EXPECT_EQ(files, 1u);
  bytes = files = 0;
  SumTreeSize(&host, bytes, files, deep, L"deep.bin", L"*.*");  // named directly, beyond MAX_PATH
  EXPECT_EQ(bytes, 4321u);
}
