// The installer's links in the all-users folders, read back through the
// shell, and their removal.
#include <gtest/gtest.h>

#include <objbase.h>
#include <shlobj.h>

#include "Setupfixture.h"
#include "foundation/Handleowner.h"
#include "setup/core/Setuppathutil.h"
#include "setup/core/Shortcututil.h"

using namespace setup;

namespace {

// What ReadLink copies out of a link file.
struct LINK_SEEN {
  std::wstring Target, WorkingFolder, Arguments;
};

// Creates a shell-link COM object, loads the .lnk through its IPersistFile, then reads the target,
// working folder and arguments. It returns false, leaving seen untouched, if creation or loading
// fails. SLGP_RAWPATH returns the stored target without expanding environment variables.
bool ReadLink(const std::wstring& path, LINK_SEEN* seen) {
  clComPtr<IShellLinkW> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(link.Receive())))) {
    return false;
  }
  clComPtr<IPersistFile> file;
  if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.Receive()))) ||
      FAILED(file->Load(path.c_str(), STGM_READ))) {
    return false;
  }
  wchar_t text[MAX_PATH] = {};
  link->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH);
  seen->Target = text;
  link->GetWorkingDirectory(text, MAX_PATH);
  seen->WorkingFolder = text;
  // Cleared so a GetArguments call that writes nothing yields an empty string, not the working
  // folder still in the buffer.
  text[0] = 0;
  link->GetArguments(text, MAX_PATH);
  seen->Arguments = text;
  return true;
}

// COM is initialised per test on the test thread, since ReadLink's CoCreateInstance needs it, and
// TearDown balances it.
class SetupLinks : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
  void TearDown() override { CoUninitialize(); }
  SetupWorld world_;
};

}  // namespace

// All four links must sit under the Common folders, each naming a file of the install folder, with
// that folder as working folder and no arguments.
TEST_F(SetupLinks, LinksInTheAllUsersFoldersPointAtTheInstalledFiles) {
  CreateDesktopShortcut();
  CreateStartupShortcut();
  CreateStartMenuShortcuts();
  const std::wstring install = world_.Sub(L"Program Files (x86)\\Backup Brelt");
  const struct {
    std::wstring Link;
    std::wstring Target;
  } cases[] = {{world_.Sub(L"Common\\Desktop\\Backup Brelt.lnk"), install + L"\\Backup Brelt.exe"},
               {world_.Sub(L"Common\\Startup\\Backup Brelt.lnk"), install + L"\\Backup Brelt.exe"},
               {world_.Sub(L"Common\\Programs\\Backup Brelt\\Backup Brelt.lnk"), install + L"\\Backup Brelt.exe"},
               {world_.Sub(L"Common\\Programs\\Backup Brelt\\Uninstall.lnk"), install + L"\\Uninstall.exe"}};
  for (const auto& c : cases) {
    LINK_SEEN seen;
    ASSERT_TRUE(ReadLink(c.Link, &seen)) << c.Link;
    // Paths are compared without regard to case.
    EXPECT_TRUE(EqualPathNoCase(seen.Target, c.Target)) << seen.Target;
    EXPECT_TRUE(EqualPathNoCase(seen.WorkingFolder, install)) << seen.WorkingFolder;
    EXPECT_EQ(seen.Arguments, L"");
  }
  EXPECT_TRUE(PathExists(install));
  // Nothing in the current user's folders.
  EXPECT_TRUE(ListTestFolder(world_.Sub(L"User\\Desktop")).empty());
}

// After the three removals the Common desktop and startup folders are empty and the program's
// start-menu folder is gone.
TEST_F(SetupLinks, RemovedAgain) {
  CreateDesktopShortcut();
  CreateStartupShortcut();
  CreateStartMenuShortcuts();
  DeleteDesktopShortcut();
  DeleteStartupShortcut();
  DeleteStartMenuFolder();
  EXPECT_TRUE(ListTestFolder(world_.Sub(L"Common\\Desktop")).empty());
  EXPECT_TRUE(ListTestFolder(world_.Sub(L"Common\\Startup")).empty());
  EXPECT_FALSE(PathExists(world_.Sub(L"Common\\Programs\\Backup Brelt")));
  // Removing what is not there is no failure either.
  DeleteDesktopShortcut();
  // Repeating removals on links already gone must simply return.
  DeleteStartMenuFolder();
}
