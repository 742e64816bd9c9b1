/*
 * Tests the startup shortcut helpers with the Startup and Program Files special folders redirected
 * into a temp folder. SetUp initializes COM, creates both folders and installs the overrides;
 * TearDown clears each override with an empty path and uninitializes COM. ReadLink loads a link
 * through IShellLinkW and IPersistFile to compare its stored target and working folder. The tests
 * cover creating, re-creating, finding and deleting the user's startup link, and replacing a link
 * by CreateShellLink.
 */
#include "foundation/Startuplinkutil.h"

#include "foundation/Strutil.h"
#include "foundation/Winfolderutil.h"
#include "tests/support/Tempfolder.h"

#include <gtest/gtest.h>
#include <objbase.h>
#include <shlobj.h>

#include <vector>

class Startuplinkutil : public ::testing::Test {
 protected:
  void SetUp() override {
    // COM must be up because ReadLink creates the shell link object through CoCreateInstance.
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    startup_ = tmp_.Sub(L"Startup");
    programs_ = tmp_.Sub(L"Program Files");
    ASSERT_TRUE(CreateDirectoryW(startup_.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(programs_.c_str(), nullptr));
    SetSpecialFolderOverrideForTests(CSIDL_STARTUP, startup_);
    SetSpecialFolderOverrideForTests(CSIDL_PROGRAM_FILES, programs_);
    // Both Program Files overrides point at one folder, so the expected install path under
    // programs_ holds whichever of the two is read.
    SetSpecialFolderOverrideForTests(CSIDL_PROGRAM_FILESX86, programs_);
  }
  void TearDown() override {
    SetSpecialFolderOverrideForTests(CSIDL_STARTUP, L"");
    SetSpecialFolderOverrideForTests(CSIDL_PROGRAM_FILES, L"");
    SetSpecialFolderOverrideForTests(CSIDL_PROGRAM_FILESX86, L"");
    CoUninitialize();
  }
  std::wstring Link() const { return startup_ + L"\\Backup Brelt.lnk"; }

  TempFolder tmp_;
  std::wstring startup_, programs_;
};

// Counts only non-directory entries and gives 0 when the folder cannot be listed.
static int CountFiles(const std::wstring& folder) {
  int n = 0;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return 0;
  do {
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++n;
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return n;
}

// Target and working folder stored in a link file.
static bool ReadLink(const std::wstring& link, std::wstring& target, std::wstring& workdir) {
  IShellLinkW* shellLink = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&shellLink))))
    return false;
  IPersistFile* file = nullptr;
  // Each step runs only if the earlier ones succeeded; the zeroed buffers leave target and workdir
  // empty after a failure.
  bool ok = SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
            SUCCEEDED(file->Load(link.c_str(), STGM_READ));
  wchar_t buffer[MAX_PATH] = {};
  // SLGP_RAWPATH returns the path as stored, with no environment variables expanded.
  ok = ok && SUCCEEDED(shellLink->GetPath(buffer, MAX_PATH, nullptr, SLGP_RAWPATH));
  target = buffer;
  wchar_t dir[MAX_PATH] = {};
  ok = ok && SUCCEEDED(shellLink->GetWorkingDirectory(dir, MAX_PATH));
  workdir = dir;
  if (file) file->Release();
  shellLink->Release();
  return ok;
}

TEST_F(Startuplinkutil, CreateFindAndDelete) {
  EXPECT_STREQ(GetStartupShortcutName(), L"Backup Brelt.lnk");
  EXPECT_EQ(GetUserStartupShortcutPath(), Link());
  EXPECT_FALSE(UserStartupShortcutExists());
  ASSERT_EQ(CreateUserStartupShortcut(), S_OK);
  EXPECT_TRUE(UserStartupShortcutExists());
  std::wstring install = programs_ + L"\\Backup Brelt";
  EXPECT_TRUE(IsExistingFolder(install)) << "the install folder is made first";
  std::wstring target, workdir;
  ASSERT_TRUE(ReadLink(Link(), target, workdir));
  EXPECT_TRUE(EqualNoCaseW(target.c_str(), (install + L"\\Backup Brelt.exe").c_str())) << target;
  EXPECT_TRUE(EqualNoCaseW(workdir.c_str(), install.c_str())) << workdir;

  // A second create replaces the link instead of adding a file beside it.
  ASSERT_EQ(CreateUserStartupShortcut(), S_OK);  // twice: still one link
  EXPECT_EQ(CountFiles(startup_), 1);

  EXPECT_TRUE(DeleteUserStartupShortcut());
  EXPECT_FALSE(UserStartupShortcutExists());
  // Deleting a link that is already gone still reports success.
  EXPECT_TRUE(DeleteUserStartupShortcut()) << "a missing link is no failure";
  EXPECT_EQ(CountFiles(startup_), 0);
}

TEST_F(Startuplinkutil, AHandMadeLinkCountsAsPresent) {
  // Presence is judged by the file existing, not by its content being a valid link.
  ASSERT_TRUE(WriteTestFile(Link(), "not really a link"));
  EXPECT_TRUE(UserStartupShortcutExists());
  EXPECT_TRUE(DeleteUserStartupShortcut());
  EXPECT_FALSE(PathExists(Link()));
}

TEST_F(Startuplinkutil, CreateShellLinkReplacesAnExistingLink) {
  std::wstring folder = tmp_.Sub(L"Links");
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  ASSERT_EQ(CreateShellLink(L"C:\\A\\one.exe", L"x.lnk", folder), S_OK);
  // A trailing backslash on the folder is accepted; the working folder becomes the folder of the
  // new target, C:\B here.
  ASSERT_EQ(CreateShellLink(L"C:\\B\\two.exe", L"x.lnk", folder + L"\\"), S_OK);
  std::wstring target, workdir;
  ASSERT_TRUE(ReadLink(folder + L"\\x.lnk", target, workdir));
  EXPECT_TRUE(EqualNoCaseW(target.c_str(), L"C:\\B\\two.exe")) << target;
  EXPECT_TRUE(EqualNoCaseW(workdir.c_str(), L"C:\\B")) << workdir;
  EXPECT_EQ(CountFiles(folder), 1);
}
