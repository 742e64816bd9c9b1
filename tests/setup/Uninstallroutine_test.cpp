// The uninstaller's order of removals with stand-ins, the driver file named
// by the service, and the exact bytes of the self-delete batch file.
#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "Setupfixture.h"
#include "setup/core/Setuppathutil.h"
#include "setup/core/Uninstallroutine.h"
#include "tests/support/Tempfolder.h"

using namespace setup;

namespace {

struct FakeUninstall {
  std::vector<std::wstring> Calls;
  bool ProgramDeleted = true, Users = false, MakerSubkeys = false;

  UNINSTALL_REMOVERS Removers() {
    UNINSTALL_REMOVERS r;
    auto note = [this](const std::wstring& call) { Calls.push_back(call); };
    r.CloseRunningApplication = [=] { note(L"close"); };
    r.DeleteProgramFile = [=] {
      note(L"program");
      return ProgramDeleted;
    };
    r.DeleteFolderTree = [=](const std::wstring& p) { note(L"tree " + p); };
    r.GetInstallFolder = [] { return std::wstring(L"C:\\PF\\Backup Brelt"); };
    r.GetIniFolder = [] { return std::wstring(L"C:\\AD\\Backup_Brelt\\Ini"); };
    r.DeleteUninstallEntry = [=] { note(L"entry"); };
    r.DeleteDriverUsage = [=] { note(L"usage"); };
    r.HasDriverUsers = [=] {
      note(L"users?");
      return Users;
    };
    r.RemoveDriver = [=] { note(L"driver"); };
    r.DeleteDriverKeys = [=] { note(L"driver keys"); };
    r.HasMakerSubkeys = [=] {
      note(L"maker subkeys?");
      return MakerSubkeys;
    };
    r.DeleteMakerKey = [=] { note(L"maker key"); };
    r.DeleteDesktopShortcut = [=] { note(L"desktop link"); };
    r.DeleteStartupShortcut = [=] { note(L"startup link"); };
    r.DeleteStartMenuFolder = [=] { note(L"start menu"); };
    return r;
  }
  bool Run() {
    return RunUninstallSteps(Removers(), [this](int p) { Calls.push_back(L"progress " + std::to_wstring(p)); });
  }
};

}  // namespace

TEST(UninstallRoutine, RemovalsInOrder) {
  FakeUninstall fake;
  EXPECT_TRUE(fake.Run());
  const std::vector<std::wstring> expected = {L"close",        L"program",
                                              L"progress 10",  L"progress 20",
                                              L"progress 30",  L"tree C:\\PF\\Backup Brelt",
                                              L"progress 40",  L"tree C:\\AD\\Backup_Brelt\\Ini",
                                              L"progress 50",  L"entry",
                                              L"progress 60",  L"usage",
                                              L"users?",       L"driver",
                                              L"driver keys",  L"maker subkeys?",
                                              L"maker key",    L"progress 70",
                                              L"desktop link", L"progress 80",
                                              L"startup link", L"progress 90",
                                              L"start menu",   L"progress 100"};
  EXPECT_EQ(fake.Calls, expected);
}

TEST(UninstallRoutine, AnotherUserKeepsTheDriver) {
  FakeUninstall fake;
  fake.Users = true;
  fake.MakerSubkeys = true;
  EXPECT_TRUE(fake.Run());
  for (const wchar_t* kept : {L"driver", L"driver keys", L"maker key"}) {
    EXPECT_EQ(std::count(fake.Calls.begin(), fake.Calls.end(), kept), 0) << kept;
  }
  EXPECT_EQ(std::count(fake.Calls.begin(), fake.Calls.end(), L"usage"), 1);
}

TEST(UninstallRoutine, ProgramFileThatStaysRemovesNothing) {
  FakeUninstall fake;
  fake.ProgramDeleted = false;
  EXPECT_FALSE(fake.Run());
  EXPECT_EQ(fake.Calls, (std::vector<std::wstring>{L"close", L"program"}));
}

// The system's program-file remover: a file already gone counts as removed,
// so an uninstall after the program was deleted by hand still runs to its
// end; only a file that is there and stays stops it.
TEST(UninstallRoutine, ProgramFileGoneCountsAsRemoved) {
  const struct {
    const char* Name;
    bool Folder, File, Locked, Removed;
  } cases[] = {
      {"present", true, true, false, true},
      {"deleted by hand", true, false, false, true},
      {"folder gone too", false, false, false, true},
      {"in use", true, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    SetupWorld world;
    const std::wstring folder = setup::GetInstallFolder(c.Folder);  // made when asked
    ASSERT_EQ(PathExists(folder), c.Folder);
    const std::wstring program = folder + L"\\Backup Brelt.exe";
    if (c.File) {
      ASSERT_TRUE(WriteTestFile(program, std::string("program")));
    }
    HANDLE running = INVALID_HANDLE_VALUE;
    if (c.Locked) {
      running = CreateFileW(program.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(running, INVALID_HANDLE_VALUE);
    }
    EXPECT_EQ(GetSystemUninstallRemovers().DeleteProgramFile(), c.Removed);
    if (running != INVALID_HANDLE_VALUE) CloseHandle(running);
    EXPECT_EQ(PathExists(program), c.Locked) << "only the file in use stays";
  }
}

TEST(UninstallDriverFile, OnlyTheServicesVexourpxFile) {
  SetupWorld world;
  const std::wstring windows = world.Sub(L"Windows");
  const struct {
    std::wstring Image;
    std::wstring File;
  } cases[] = {
      {L"\\SystemRoot\\SysWOW64\\drivers\\VEXOURPX.SYS", windows + L"\\SysWOW64\\drivers\\VEXOURPX.SYS"},
      {L"\\??\\D:\\Drivers\\vexourpx.sys", L"D:\\Drivers\\vexourpx.sys"},
      {L"System32\\drivers\\VEXOURPX.SYS", windows + L"\\System32\\drivers\\VEXOURPX.SYS"},
      {L"C:\\Windows\\SysWOW64\\drivers\\VEXOURPX.SYS", L"C:\\Windows\\SysWOW64\\drivers\\VEXOURPX.SYS"},
      {L"C:\\Windows\\System32\\drivers\\disk.sys", L""},  // another driver's file is never deleted
      {L"C:\\Windows\\System32\\drivers\\VEXOURPX.SYS.bak", L""},
      {L"", L""},
      {L"\\Device\\VEXOURPX.SYS", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(DriverFileOfImagePath(c.Image), c.File) << c.Image;
  EXPECT_FALSE(DeleteDriverFile(L""));
}

TEST(SelfDeleteBatch, FiveLinesExactly) {
  std::string batch =
      BuildSelfDeleteBatch(L"C:\\Program Files (x86)\\Backup Brelt", L"C:\\users\\ann\\AppData\\Roaming\\Backup_Brelt",
                           L"C:\\Windows\\Temp\\B_1");
  EXPECT_EQ(batch,
            "ping 127.0.0.1 -n 3 -w 1000 > nul\r\n"
            "del \"C:\\Program Files (x86)\\Backup Brelt\\Uninstall.exe\"\n\r\n"
            "rmdir \"C:\\Program Files (x86)\\Backup Brelt\" /s /q\n\r\n"
            "rmdir \"C:\\users\\ann\\AppData\\Roaming\\Backup_Brelt\" /s /q\n\r\n"
            "move /y \"C:\\Windows\\Temp\\B_1\\SelfDel.bat\" \"C:\\Windows\\Temp\\B_1.bat\" > nul & "
            "rmdir \"C:\\Windows\\Temp\\B_1\" & del \"C:\\Windows\\Temp\\B_1.bat\"\n\r\n");
  // "%" in a folder name stays a character.
  EXPECT_NE(BuildSelfDeleteBatch(L"C:\\50%\\Backup Brelt", L"C:\\u\\Backup_Brelt", L"C:\\T\\B")
                .find("C:\\50%%\\Backup Brelt"),
            std::string::npos);
}

TEST(SelfDeleteBatch, RefusesFoldersThatAreNotTheProducts) {
  const struct {
    const wchar_t* Install;
    const wchar_t* Data;
  } cases[] = {
      {L"", L"C:\\u\\Backup_Brelt"},
      {L"C:\\PF\\Backup Brelt", L""},
      {L"Backup Brelt", L"C:\\u\\Backup_Brelt"},        // relative
      {L"\\PF\\Backup Brelt", L"C:\\u\\Backup_Brelt"},  // no drive
      {L"C:\\Program Files", L"C:\\u\\Backup_Brelt"},   // not the product's folder
      {L"C:\\PF\\Backup Brelt", L"C:\\users\\ann"},
      {L"C:\\", L"C:\\u\\Backup_Brelt"},
      {L"C:\\PF\\Backup Brelt\\", L"C:\\u\\Backup_Brelt"},  // trailing backslash: not what the builders give
      {L"C:\\PF\\My Backup Brelt", L"C:\\u\\Backup_Brelt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BuildSelfDeleteBatch(c.Install, c.Data, L"C:\\T\\B"), "") << c.Install << L" | " << c.Data;
    EXPECT_FALSE(StartSelfDeleteBatch(c.Install, c.Data));
  }
}

TEST(SelfDeleteBatch, ItsOwnFolderMustBeAFullPath) {
  for (const wchar_t* folder : {L"", L"B_1", L"\\Windows\\Temp\\B_1", L"C:\\Windows\\Temp\\B_1\\", L"C:\\"}) {
    EXPECT_EQ(BuildSelfDeleteBatch(L"C:\\PF\\Backup Brelt", L"C:\\u\\Backup_Brelt", folder), "") << folder;
  }
}

TEST(SelfDeleteBatch, FolderIsFreshAndForAdministratorsOnly) {
  SetupWorld world;
  std::wstring first = CreateAdminOnlyFolder();
  std::wstring second = CreateAdminOnlyFolder();
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_NE(first, second);
  EXPECT_EQ(GetParentFolder(first), world.Sub(L"Windows\\Temp"));
  // The protection it is given (Wine does not keep a folder's access list,
  // so it is read from the descriptor the folder is made with).
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_TRUE(
      ConvertStringSecurityDescriptorToSecurityDescriptorW(kAdminOnlyFolderSecurity, SDDL_REVISION_1, &sd, nullptr));
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(GetSecurityDescriptorControl(sd, &control, &revision));
  EXPECT_NE(control & SE_DACL_PROTECTED, 0);
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted));
  ASSERT_TRUE(present && dacl);
  EXPECT_EQ(dacl->AceCount, 2);
  BYTE admins[SECURITY_MAX_SID_SIZE], system[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof(admins);
  CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &size);
  size = sizeof(system);
  CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &size);
  for (WORD i = 0; i < dacl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, reinterpret_cast<void**>(&ace)));
    EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    PSID sid = &ace->SidStart;
    EXPECT_TRUE(EqualSid(sid, admins) || EqualSid(sid, system));
  }
  LocalFree(sd);
}
