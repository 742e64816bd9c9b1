// Writing what the installer carries: the programs (never half-written over a
// locked one), the driver build of the architecture, the user notice; and
// deleting folder trees.
#include <gtest/gtest.h>

#include "Firewallfake.h"
#include "Setupfixture.h"
#include "foundation/Packedresutil.h"
#include "setup/core/Payloadutil.h"
#include "setup/core/Setuppathutil.h"
#include "tests/support/Tempfolder.h"

using namespace setup;

namespace {

// Reads the test executable's own resource of type 10 (RT_RCDATA) with that id; a missing resource
// gives an empty string.
std::string ResourceBytes(int id) {
  DWORD size = 0;
  const void* data =
      LoadResourceData(GetModuleHandleW(nullptr), MAKEINTRESOURCEA(10), MAKEINTRESOURCEA(id), &size, nullptr);
  return data ? std::string(static_cast<const char*>(data), size) : std::string();
}

// A missing file reads as "<missing>", which never equals a resource, not even an empty one.
std::string FileBytes(const std::wstring& path) {
  std::string bytes;
  return ReadTestFile(path, bytes) ? bytes : std::string("<missing>");
}

// Each test gets its own SetupWorld and a firewall record; TearDown puts the system's firewall
// objects back so no later test writes into a record that is gone.
class Payload : public ::testing::Test {
 protected:
  void SetUp() override { UseFakeFirewall(&firewall_); }
  void TearDown() override { UseFakeFirewall(nullptr); }
  SetupWorld world_;
  FIREWALL_RECORD firewall_;
};

}  // namespace

TEST_F(Payload, ProgramsAreWrittenAndTheRuleAdded) {
  const std::wstring dest = setup::GetInstallFolder(false);
  ASSERT_TRUE(ExtractAppFiles(dest));
  EXPECT_EQ(FileBytes(dest + L"\\Backup Brelt.exe"), ResourceBytes(PAYLOAD_APPLICATION_ID));
  EXPECT_EQ(FileBytes(dest + L"\\Uninstall.exe"), ResourceBytes(PAYLOAD_UNINSTALLER_ID));
  EXPECT_FALSE(ResourceBytes(PAYLOAD_APPLICATION_ID).empty());
  EXPECT_EQ(ListTestFolder(dest).size(), 2u);  // no temporary file left
  ASSERT_FALSE(firewall_.Calls.empty());
  // The rule's properties are noted in a fixed order: the name first, the program path sixth.
  EXPECT_EQ(firewall_.Calls[0], L"Name=Backup Brelt ");
  EXPECT_EQ(firewall_.Calls[5], L"ApplicationName=" + dest + L"\\Backup Brelt.exe");
  // Nothing is staged in the user's data folder.
  EXPECT_FALSE(PathExists(GetSetupTempFolder(false)));
  // Again over the installed files.
  ASSERT_TRUE(WriteTestFile(dest + L"\\Uninstall.exe", std::string("old")));
  // A second extraction replaces the changed uninstaller with the carried one.
  ASSERT_TRUE(ExtractAppFiles(dest));
  EXPECT_EQ(FileBytes(dest + L"\\Uninstall.exe"), ResourceBytes(PAYLOAD_UNINSTALLER_ID));
}

TEST_F(Payload, ALeftoverStagingFolderGoes) {
  // A staging folder left with a file in it is removed by the next extraction.
  ASSERT_TRUE(WriteTestFile(GetSetupTempFolder(true) + L"\\Backup Brelt.exe", std::string("old")));
  ASSERT_TRUE(ExtractAppFiles(setup::GetInstallFolder(false)));
  EXPECT_FALSE(PathExists(GetSetupTempFolder(false)));
}

TEST_F(Payload, ALockedProgramFileFailsWithNothingHalfWritten) {
  const std::wstring dest = setup::GetInstallFolder(true);
  const std::wstring app = dest + L"\\Backup Brelt.exe";
  ASSERT_TRUE(WriteTestFile(app, std::string("running old program")));
  // The running program: its file open, shared for reading only.
  HANDLE running = CreateFileW(app.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(running, INVALID_HANDLE_VALUE);
  // The open handle shares only reads, so the program cannot be replaced; the call fails before
  // the uninstaller is written or any firewall call is made.
  EXPECT_FALSE(ExtractAppFiles(dest));
  CloseHandle(running);
  EXPECT_EQ(FileBytes(app), "running old program");
  EXPECT_FALSE(PathExists(dest + L"\\Uninstall.exe"));
  EXPECT_EQ(ListTestFolder(dest), std::vector<std::wstring>{L"Backup Brelt.exe"});
  EXPECT_TRUE(firewall_.Calls.empty());
}

// Under AMD64 with WOW64 the 64-bit build is written under SysWOW64 and nothing under System32;
// writing again over an older file replaces it.
TEST_F(Payload, DriverBuildOfTheNativeArchitecture) {
  const std::wstring x86 = world_.Sub(L"Windows\\System32\\drivers\\VEXOURPX.SYS");
  const std::wstring x64 = world_.Sub(L"Windows\\SysWOW64\\drivers\\VEXOURPX.SYS");
  world_.SetPlatform(PROCESSOR_ARCHITECTURE_AMD64, true);
  ASSERT_TRUE(WriteDriverFile());
  EXPECT_EQ(FileBytes(x64), ResourceBytes(PAYLOAD_DRIVER_X64_ID));
  EXPECT_FALSE(PathExists(x86));
  ASSERT_TRUE(WriteTestFile(x64, std::string("older driver")));
  ASSERT_TRUE(WriteDriverFile());  // replaced
  EXPECT_EQ(FileBytes(x64), ResourceBytes(PAYLOAD_DRIVER_X64_ID));

  // Under Intel the 32-bit build goes to System32.
  world_.SetPlatform(PROCESSOR_ARCHITECTURE_INTEL, false);
  ASSERT_TRUE(WriteDriverFile());
  EXPECT_EQ(FileBytes(x86), ResourceBytes(PAYLOAD_DRIVER_X86_ID));
  // The two builds differ, so the equality checks above tell which one was written.
  EXPECT_NE(ResourceBytes(PAYLOAD_DRIVER_X86_ID), ResourceBytes(PAYLOAD_DRIVER_X64_ID));

  // The x86 file is removed first so the failing IA64 run is shown to write nothing.
  ASSERT_TRUE(DeleteFileW(x86.c_str()));
  world_.SetPlatform(PROCESSOR_ARCHITECTURE_IA64, false);
  EXPECT_FALSE(WriteDriverFile());
  EXPECT_FALSE(PathExists(x86));
}

TEST_F(Payload, OldTlsLibrariesAreNotCarried) {
  const std::wstring dest = setup::GetInstallFolder(true);
  // Succeeds while writing no file at all.
  EXPECT_TRUE(WriteSslLibraries(dest));
  EXPECT_TRUE(ListTestFolder(dest).empty());
}

// Each locale writes the page named in its row and returns its path; 1034 gets the ENG page.
TEST_F(Payload, UserNoticePageOfTheLanguageWithItsPictures) {
  const std::wstring folder = world_.Sub(L"AppData\\Backup_Brelt\\Temp\\User Notice");
  const struct {
    int Lcid;
    const wchar_t* Page;
    int Id;
  } cases[] = {{1049, L"Introduction_RUS.html", 12073},
               {1034, L"Introduction_ENG.html", 12065},
               {1041, L"Introduction_JPN.html", 12069}};
  for (const auto& c : cases) {
    // Cleared before each locale so the files checked come from this call.
    DeleteTreeForTests(world_.Sub(L"AppData\\Backup_Brelt"));
    EXPECT_EQ(WriteUserNotice(c.Lcid), folder + L"\\" + c.Page);
    EXPECT_EQ(FileBytes(folder + L"\\" + c.Page), ResourceBytes(c.Id)) << c.Lcid;
    const struct {
      const wchar_t* Name;
      int Id;
    } pictures[] = {{L"Tavrix_logo.png", 12075},
                    {L"Hybrid_fig.bmp", 12076},
                    {L"Hybrid_fig_jpn.png", 12077},
                    {L"Warning.png", 12078}};
    // The same four pictures are written for every locale.
    for (const auto& p : pictures) {
      EXPECT_EQ(FileBytes(folder + L"\\Resources\\" + p.Name), ResourceBytes(p.Id)) << p.Name;
    }
  }
  // Bitmap files start with the bytes "BM".
  EXPECT_EQ(FileBytes(folder + L"\\Resources\\Hybrid_fig.bmp").substr(0, 2), "BM");
  // The JPN page names its own picture by a relative Resources path.
  EXPECT_NE(FileBytes(folder + L"\\Introduction_JPN.html").find("Resources\\Hybrid_fig_jpn.png"), std::string::npos);
}

// A missing path returns false; a single file and a nested tree are both removed and return true.
TEST(DeleteFolderTree, MissingPathFileAndWholeTree) {
  TempFolder dir;
  EXPECT_FALSE(DeleteFolderTree(dir.Sub(L"missing")));
  ASSERT_TRUE(WriteTestFile(dir.Sub(L"single.txt"), std::string("x")));
  EXPECT_TRUE(DeleteFolderTree(dir.Sub(L"single.txt")));
  EXPECT_FALSE(PathExists(dir.Sub(L"single.txt")));
  ASSERT_TRUE(CreateDirectoryW(dir.Sub(L"tree").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(dir.Sub(L"tree\\a").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(dir.Sub(L"tree\\a\\b").c_str(), nullptr));
  ASSERT_TRUE(WriteTestFile(dir.Sub(L"tree\\one.txt"), std::string("1")));
  ASSERT_TRUE(WriteTestFile(dir.Sub(L"tree\\a\\b\\two.txt"), std::string("2")));
  EXPECT_TRUE(DeleteFolderTree(dir.Sub(L"tree")));
  EXPECT_FALSE(PathExists(dir.Sub(L"tree")));
}

// The read-only file is not deleted and keeps its folders, yet the call returns true and removes
// the rest.
TEST(DeleteFolderTree, ReadOnlyFileAndItsFoldersStay) {
  TempFolder dir;
  ASSERT_TRUE(CreateDirectoryW(dir.Sub(L"tree").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(dir.Sub(L"tree\\keep").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(dir.Sub(L"tree\\gone").c_str(), nullptr));
  ASSERT_TRUE(WriteTestFile(dir.Sub(L"tree\\keep\\ro.txt"), std::string("r")));
  ASSERT_TRUE(WriteTestFile(dir.Sub(L"tree\\gone\\rw.txt"), std::string("w")));
  ASSERT_TRUE(SetFileAttributesW(dir.Sub(L"tree\\keep\\ro.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(DeleteFolderTree(dir.Sub(L"tree")));
  EXPECT_TRUE(PathExists(dir.Sub(L"tree\\keep\\ro.txt")));
  EXPECT_FALSE(PathExists(dir.Sub(L"tree\\gone")));
  // Cleared so the file can be deleted afterwards.
  SetFileAttributesW(dir.Sub(L"tree\\keep\\ro.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(DeleteFolderTree, ALinkIsNeverWalkedInto) {
  // The tree and its link come from a fixture script; without the link the test is skipped.
  const std::wstring tree = SetupFixturePath(L"linktree");
  if (!PathExists(tree + L"\\link")) GTEST_SKIP() << "the fixture made no link (setup_fixture.sh did not run)";
  ASSERT_NE(GetFileAttributesW((tree + L"\\link").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
  EXPECT_TRUE(DeleteFolderTree(tree));
  EXPECT_FALSE(PathExists(tree + L"\\sub"));
  // The file behind the link survives, so the deletion did not follow it.
  EXPECT_TRUE(PathExists(SetupFixturePath(L"linktarget\\keep.txt")));
  // Wine cannot remove a Unix link to a folder; where the link went, the tree went too.
  EXPECT_EQ(PathExists(tree), PathExists(tree + L"\\link"));
}
