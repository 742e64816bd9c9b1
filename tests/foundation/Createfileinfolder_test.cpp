// The open of a file relative to its open folder: the same answers, last
// errors and files as CreateFileW on the whole path, and the path open where
// the system has no relative open.
#include <gtest/gtest.h>

#include <string>

#include "foundation/Filesysdllfun.h"
#include "foundation/Handleowner.h"
#include "foundation/Ntdlldllfun.h"
#include "tests/support/Tempfolder.h"

namespace {

const char* const kMissingLibrary = "bb_no_such_library.dll";

HANDLE OpenFolder(const std::wstring& path) {
  return CreateFileW(path.c_str(), FILE_TRAVERSE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

struct OPEN_ANSWER {
  bool opened;
  DWORD error;
  std::string content;  // of the file afterwards ("-" when there is none)
};

// Opens name in folder (by the folder handle, or by path when it is null),
// writes "new" when the open is for writing, and reads the file back.
OPEN_ANSWER OpenAndWrite(const TempFolder& dir, HANDLE folder, const wchar_t* name, DWORD disposition, bool exists) {
  const std::wstring path = dir.Sub(name);
  DeleteFileW(path.c_str());
  if (exists) WriteTestFile(path, std::string("old"));
  SetLastError(12345);
  clFileHandle h(folder ? FsCreateFileInFolder(folder, path.c_str(), GENERIC_WRITE, 0, disposition,
                                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN)
                        : CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, disposition,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  OPEN_ANSWER a{h.Valid(), GetLastError(), "-"};
  DWORD wrote = 0;
  if (h.Valid()) WriteFile(h.Get(), "new", 3, &wrote, nullptr);
  h.Close();
  std::string bytes;
  if (ReadTestFile(path, bytes)) a.content = bytes;
  return a;
}

class CreateFileInFolderTest : public ::testing::Test {
 protected:
  void TearDown() override { ResetNtDllApiTableForTest(); }
};

}  // namespace

TEST_F(CreateFileInFolderTest, AnswersAsCreateFileWOnTheWholePath) {
  const DWORD dispositions[] = {CREATE_NEW, CREATE_ALWAYS, OPEN_EXISTING, OPEN_ALWAYS, TRUNCATE_EXISTING};
  TempFolder dir;
  clFileHandle folder(OpenFolder(dir.Path()));
  ASSERT_TRUE(folder.Valid());
  for (DWORD disposition : dispositions) {
    for (bool exists : {false, true}) {
      const OPEN_ANSWER want = OpenAndWrite(dir, nullptr, L"by path.txt", disposition, exists);
      const OPEN_ANSWER got = OpenAndWrite(dir, folder.Get(), L"in folder.txt", disposition, exists);
      EXPECT_EQ(got.opened, want.opened) << disposition << " " << exists;
      EXPECT_EQ(got.error, want.error) << disposition << " " << exists;
      EXPECT_EQ(got.content, want.content) << disposition << " " << exists;
    }
  }
}

TEST_F(CreateFileInFolderTest, WithoutTheNativeOpenThePathIsOpened) {
  struct {
    const char* library;  // null: the real one, with an empty table
  } cases[] = {{kMissingLibrary}, {nullptr}};
  for (const auto& c : cases) {
    ResetNtDllApiTableForTest(c.library);
    if (!c.library) InstallEmptyNtDllApiTableForTest();
    TempFolder dir;
    clFileHandle folder(OpenFolder(dir.Path()));
    ASSERT_TRUE(folder.Valid());
    EXPECT_EQ(DynCreateFileInFolder(folder.Get(), L"x.txt", GENERIC_WRITE, 0, CREATE_NEW, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
    const OPEN_ANSWER a = OpenAndWrite(dir, folder.Get(), L"x.txt", CREATE_NEW, false);
    EXPECT_TRUE(a.opened);
    EXPECT_EQ(a.content, "new");
    const OPEN_ANSWER again = OpenAndWrite(dir, folder.Get(), L"y.txt", CREATE_NEW, true);
    EXPECT_FALSE(again.opened);
    EXPECT_EQ(again.error, static_cast<DWORD>(ERROR_FILE_EXISTS));
  }
}
