// The snapshot's folder maker: every folder asked for is there once the run
// waits for them, in whatever order and depth the walk asked; the thread's
// end leaves nothing unmade.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Foldermakerutil.h"
#include "tests/engine/Enginetestfiles.h"
#include "tests/support/Tempfolder.h"

namespace {

using enginetest::Exists;

TEST(FolderMaker, EveryFolderAskedForIsThereOnceWaitedFor) {
  TempFolder root;
  clFolderMaker maker;
  std::vector<std::wstring> asked;
  // A walk's order: a folder, then its subfolders; some asked for before
  // their parents were (a chain made from the top down).
  for (int i = 0; i < 40; ++i) {
    const std::wstring folder = root.Sub(L"d" + std::to_wstring(i));
    asked.push_back(folder);
    asked.push_back(folder + L"\\sub\\deeper");
  }
  for (int round = 0; round < 2; ++round) {
    for (size_t k = 1 - round; k < asked.size(); k += 2) maker.Make(asked[k]);
    // What the run writes right after the wait for its folder finds it.
    for (size_t k = 1 - round; k < asked.size(); k += 2) {
      SCOPED_TRACE(k);
      maker.WaitUntilMade(asked[k]);
      ASSERT_TRUE(WriteTestFile(asked[k] + L"\\f.txt", "x"));
    }
  }
  maker.Finish();
  // Later folders are made at once.
  maker.Make(root.Sub(L"after\\finish"));
  EXPECT_TRUE(Exists(root.Sub(L"after\\finish")));
}

TEST(FolderMaker, FinishMakesWhatIsQueued) {
  TempFolder root;
  {
    clFolderMaker maker;
    for (int i = 0; i < 100; ++i) maker.Make(root.Sub(L"q" + std::to_wstring(i)));
    maker.Finish();  // without a wait for any folder before
  }
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(Exists(root.Sub(L"q" + std::to_wstring(i)))) << i;
}

}  // namespace
