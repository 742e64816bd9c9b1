// The temporary drives every file test stands on: a letter left linked by a
// killed run is taken back only when its folder is gone.
#include <windows.h>
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/Tempdrive.h"

namespace {

// D: and E: are no other test's letters, so nothing else runs on them meanwhile.
const wchar_t kFirst = L'D';
const wchar_t kSecond = L'E';

bool SeenThroughDrive(const TempDrive& drive, const wchar_t* name) {
  return GetFileAttributesW((drive.Root() + name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

TEST(TempDrive, LetterLinkedToAFolderThatExistsIsLeftAlone) {
  TempDrive first(kFirst, kFirst);
  ASSERT_TRUE(first.Ok());
  ASSERT_TRUE(WriteTestFile(first.Folder() + L"\\mine.txt", "1"));

  TempDrive same(kFirst, kFirst);
  EXPECT_FALSE(same.Ok());
  TempDrive next(kFirst, kSecond);
  ASSERT_TRUE(next.Ok());
  EXPECT_EQ(next.Letter(), kSecond);
  EXPECT_TRUE(SeenThroughDrive(first, L"mine.txt")) << "the first drive's link was replaced";
}

TEST(TempDrive, LetterLeftByAKilledRunWithItsFolderGoneIsTakenBack) {
  // A run killed by a timeout: its drive object does not go away, so its link
  // stays, and the folder behind the link is deleted afterwards.
  std::unique_ptr<TempDrive> killed(new TempDrive(kFirst, kFirst));
  ASSERT_TRUE(killed->Ok());
  ASSERT_TRUE(DeleteTreeForTests(killed->Folder()));
  const wchar_t root[] = {kFirst, L':', L'\\', 0};
  ASSERT_EQ(GetFileAttributesW(root), INVALID_FILE_ATTRIBUTES);

  {
    TempDrive again(kFirst, kFirst);
    ASSERT_TRUE(again.Ok()) << "the dangling link was not taken back";
    EXPECT_EQ(again.Letter(), kFirst);
    ASSERT_TRUE(WriteTestFile(again.Root() + L"probe.txt", "2"));
    EXPECT_NE(GetFileAttributesW((again.Folder() + L"\\probe.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    // The old object going away now leaves the letter's new link alone.
    killed.reset();
    EXPECT_TRUE(SeenThroughDrive(again, L"probe.txt")) << "the old drive removed the new drive's link";
  }
  // The new drive's own link went away with it.
  EXPECT_EQ(GetFileAttributesW(root), INVALID_FILE_ATTRIBUTES);
  TempDrive after(kFirst, kFirst);
  EXPECT_TRUE(after.Ok());
}
