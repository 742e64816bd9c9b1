// The shared test file helpers: every other test reads its results through them.
#include "tests/support/Tempfolder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

bool Present(const std::wstring& path) {
  return GetFileAttributesW((L"\\\\?\\" + path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

TEST(TestFiles, TempFolderTakesDeepReadOnlyAndHiddenItemsWithIt) {
  std::wstring kept;
  std::wstring deep;
  {
    TempFolder dir;
    ASSERT_FALSE(dir.Path().empty());
    kept = dir.Path();
    deep = dir.Path();
    for (int i = 0; i < 12; ++i) {  // well past MAX_PATH
      deep += L"\\folder_with_a_rather_long_name_" + std::to_wstring(i);
      ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + deep).c_str(), nullptr));
    }
    ASSERT_GT(deep.size(), static_cast<size_t>(MAX_PATH));
    ASSERT_TRUE(WriteTestFile(deep + L"\\leaf.txt", "leaf"));
    ASSERT_TRUE(WriteTestFile(dir.Sub(L"ro.txt"), "read-only"));
    // A read-only, hidden file at the top checks that the cleanup also removes items whose
    // attributes would block a plain delete.
    ASSERT_TRUE(SetFileAttributesW(dir.Sub(L"ro.txt").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    std::string back;
    ASSERT_TRUE(ReadTestFile(deep + L"\\leaf.txt", back));
    EXPECT_EQ(back, "leaf");
  }
  // Leaving the scope destroyed the TempFolder, which must have removed the whole deep tree and
  // its own folder.
  EXPECT_FALSE(Present(deep));
  EXPECT_FALSE(Present(kept));
}

TEST(TestFiles, ReadCrLfLines) {
  struct {
    const char* bytes;
    bool ok;
    std::vector<std::string> lines;
  } cases[] = {
      {"", true, {}},
      {"a\r\nb\r\n", true, {"a", "b"}},
      {"\r\n\r\n", true, {"", ""}},
      {"a\r\nb", false, {"a"}},  // the last line lacks its CR LF
      {"a\nb\n", false, {}},     // LF alone is no line end here
      {"a\r\r\n", true, {"a\r"}},
  };
  TempFolder dir;
  for (const auto& c : cases) {
    ASSERT_TRUE(WriteTestFile(dir.Sub(L"lines.txt"), c.bytes));
    // The vector starts non-empty to show that ReadCrLfLines replaces its output instead of
    // appending, even when the read fails or the file is missing.
    std::vector<std::string> lines{"left over"};
    EXPECT_EQ(ReadCrLfLines(dir.Sub(L"lines.txt"), &lines), c.ok) << c.bytes;
    EXPECT_EQ(lines, c.lines) << c.bytes;
  }
  std::vector<std::string> lines{"left over"};
  EXPECT_FALSE(ReadCrLfLines(dir.Sub(L"missing.txt"), &lines));
  EXPECT_TRUE(lines.empty());
}

TEST(TestFiles, ListingsAndTrees) {
  TempFolder dir;
  ASSERT_TRUE(CreateDirectoryW(dir.Sub(L"sub").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(dir.Sub(L"sub\\empty").c_str(), nullptr));
  ASSERT_TRUE(WriteTestFile(dir.Sub(L"a.txt"), "alpha"));
  ASSERT_TRUE(WriteTestFile(dir.Sub(L"sub\\b.bin"), std::vector<BYTE>{0, 1, 2}));
  ASSERT_TRUE(WriteTestFile(dir.Sub(L"sub\\empty.dat"), ""));

  // ListTestFolder lists one level only, so sub's contents are absent; the sort means the test
  // does not depend on listing order.
  std::vector<std::wstring> all = ListTestFolder(dir.Path());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<std::wstring>{L"a.txt", L"sub"}));
  EXPECT_EQ(ListTestFolder(dir.Path(), TEST_ENTRIES_FILES), std::vector<std::wstring>{L"a.txt"});
  EXPECT_EQ(ListTestFolder(dir.Path(), TEST_ENTRIES_FOLDERS), std::vector<std::wstring>{L"sub"});
  EXPECT_TRUE(ListTestFolder(dir.Sub(L"missing")).empty());

  // ListTestFilesBelow and ReadTestTree go down the whole tree and give backslashed paths relative
  // to the root. They list files only, so the empty folder is left out while the empty file is
  // kept with no bytes.
  EXPECT_EQ(ListTestFilesBelow(dir.Path()), (std::set<std::wstring>{L"a.txt", L"sub\\b.bin", L"sub\\empty.dat"}));
  TEST_TREE tree;
  ASSERT_TRUE(ReadTestTree(dir.Path(), &tree));
  EXPECT_EQ(tree,
            (TEST_TREE{{L"a.txt", {'a', 'l', 'p', 'h', 'a'}}, {L"sub\\b.bin", {0, 1, 2}}, {L"sub\\empty.dat", {}}}));
}
