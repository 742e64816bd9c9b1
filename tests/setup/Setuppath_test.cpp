// Path texts, folder builders (program files by the processor, driver
// folders) and the architecture answers of the setup programs.
#include <gtest/gtest.h>

#include "Setupfixture.h"
#include "setup/core/Setuppathutil.h"
#include "setup/core/Setupplatformutil.h"

using namespace setup;

TEST(SetupPathText, TrailingBackslashAndParentFolder) {
  struct CASE {
    const wchar_t* Path;
    const wchar_t* WithBackslash;
    const wchar_t* Parent;
  };
  const CASE cases[] = {
      {L"", L"\\", L""},
      {L"C:\\Folder\\file.exe", L"C:\\Folder\\file.exe\\", L"C:\\Folder"},
      {L"C:\\Folder\\", L"C:\\Folder\\", L"C:\\"},  // a folder below a root: the root, as the application has it
      {L"C:\\Folder", L"C:\\Folder\\", L"C:\\"},
      {L"C:\\", L"C:\\", L"C:\\"},
      {L"name", L"name\\", L""},
      {L"\\\\server\\share\\f", L"\\\\server\\share\\f\\", L"\\\\server\\share"},
  };
  for (const CASE& c : cases) {
    EXPECT_EQ(AddTrailingBackslash(c.Path), c.WithBackslash) << c.Path;
    EXPECT_EQ(GetParentFolder(c.Path), c.Parent) << c.Path;
  }
}

TEST(SetupPathText, CreateFolderIfAbsentMakesOneLevelOfDrivePathsOnly) {
  SetupWorld world;
  CreateFolderIfAbsent(world.Sub(L"one\\two"));
  EXPECT_FALSE(PathExists(world.Sub(L"one")));
  CreateFolderIfAbsent(world.Sub(L"one"));
  EXPECT_TRUE(PathExists(world.Sub(L"one")));
  // A network path (no drive letter and colon) is never created.
  std::wstring unc = L"\\\\?\\" + world.Sub(L"unc");
  CreateFolderIfAbsent(unc);
  EXPECT_FALSE(PathExists(world.Sub(L"unc")));
}

TEST(SetupFolders, BuildersNameTheirFoldersAndCreateOnlyWhenAsked) {
  SetupWorld world(PROCESSOR_ARCHITECTURE_AMD64, true);
  const std::wstring data = world.Sub(L"AppData\\Backup_Brelt");
  EXPECT_EQ(GetTempFolder(false), data + L"\\Temp");
  EXPECT_FALSE(PathExists(data));
  EXPECT_EQ(GetSetupTempFolder(true), data + L"\\SetupTemp");
  EXPECT_TRUE(PathExists(data + L"\\SetupTemp"));
  EXPECT_EQ(GetLangSetIniPath(true), data + L"\\Ini\\LangSet.ini");
  EXPECT_TRUE(PathExists(data + L"\\Ini"));
  EXPECT_FALSE(PathExists(data + L"\\Ini\\LangSet.ini"));
  EXPECT_EQ(GetStartMenuFolder(false), world.Sub(L"Common\\Programs\\Backup Brelt"));
  EXPECT_EQ(GetCommonDesktopFolder(), world.Sub(L"Common\\Desktop"));
  EXPECT_EQ(GetCommonStartupFolder(), world.Sub(L"Common\\Startup"));
  EXPECT_EQ(setup::GetDesktopFolder(), world.Sub(L"User\\Desktop"));
  EXPECT_EQ(GetSystemFolder(), world.Sub(L"Windows\\System32"));
}

TEST(SetupFolders, ProgramFilesFollowTheProcessorAsTheApplicationDoes) {
  // The program is a 32-bit one: on any 64-bit Windows it lives in the 32-bit
  // program files, whether this build is itself a WOW64 process or not.
  const struct {
    WORD Processor;
    bool Wow64;
    const wchar_t* Folder;
  } cases[] = {
      {PROCESSOR_ARCHITECTURE_AMD64, true, L"Program Files (x86)\\Backup Brelt"},
      {PROCESSOR_ARCHITECTURE_AMD64, false, L"Program Files (x86)\\Backup Brelt"},
      {PROCESSOR_ARCHITECTURE_IA64, true, L"Program Files (x86)\\Backup Brelt"},
      {PROCESSOR_ARCHITECTURE_INTEL, false, L"Program Files\\Backup Brelt"},
  };
  for (const auto& c : cases) {
    SetupWorld world(c.Processor, c.Wow64);
    EXPECT_EQ(setup::GetInstallFolder(false), world.Sub(c.Folder)) << c.Processor << " " << c.Wow64;
    EXPECT_FALSE(PathExists(world.Sub(c.Folder)));
    EXPECT_EQ(setup::GetInstallFolder(true), world.Sub(c.Folder));
    EXPECT_TRUE(PathExists(world.Sub(c.Folder)));
  }
}

TEST(SetupFolders, DriverFilePaths) {
  SetupWorld world;
  EXPECT_EQ(GetWindowsDirectoryFolder(), world.Sub(L"Windows"));
  EXPECT_EQ(GetDriverFilePath(false), world.Sub(L"Windows\\System32\\drivers\\VEXOURPX.SYS"));
  EXPECT_EQ(GetDriverFilePath(true), world.Sub(L"Windows\\SysWOW64\\drivers\\VEXOURPX.SYS"));
}

TEST(SetupPlatform, NativeArchitectureByProcessor) {
  SetupWorld world;
  const struct {
    WORD Processor;
    int Native;
  } cases[] = {{PROCESSOR_ARCHITECTURE_INTEL, 0},
               {PROCESSOR_ARCHITECTURE_AMD64, 1},
               {PROCESSOR_ARCHITECTURE_IA64, 2},
               {PROCESSOR_ARCHITECTURE_ARM64, 0},
               {PROCESSOR_ARCHITECTURE_UNKNOWN, 0}};
  for (const auto& c : cases) {
    world.SetPlatform(c.Processor, false);
    EXPECT_EQ(GetNativeArchitecture(), c.Native) << c.Processor;
  }
}

TEST(SetupPlatform, SystemAnswersForThisProcess) {
  // The test build is a 64-bit process: never WOW64, and its system is x64.
  EXPECT_FALSE(IsWow64());
  EXPECT_EQ(GetNativeArchitecture(), SETUP_ARCH_X64);
}
