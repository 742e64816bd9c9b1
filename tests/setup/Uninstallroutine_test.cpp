// The uninstaller's order of removals with stand-ins, the driver file named
// by the service, what is left afterwards, and the self-delete batch file:
// its exact bytes, its fresh folder, and the real batch run on a path outside
// the ANSI code page.
#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <vector>

#include "Setupfixture.h"
#include "setup/core/Setuppathutil.h"
#include "setup/core/Uninstallroutine.h"
#include "tests/support/Formtestutil.h"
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
    r.GetDataFolder = [] { return std::wstring(L"C:\\AD\\Backup_Brelt"); };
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
    r.HasLeftovers = [=] {
      note(L"leftovers?");
      return false;
    };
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
                                              L"progress 40",  L"tree C:\\AD\\Backup_Brelt",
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

// What the batch is left to remove: the install folder's own uninstaller
// file only; anything else there, or the data folder, is a leftover.
TEST(UninstallLeftovers, OnlyTheUninstallersOwnFileIsNotALeftover) {
  const struct {
    const char* Name;
    std::vector<const wchar_t*> Files;  // inside the install folder ("\" ends a folder)
    bool DataFolder;
    bool Left;
  } cases[] = {
      {"nothing at all", {}, false, false},
      {"the uninstaller", {L"Uninstall.exe"}, false, false},
      {"another file", {L"Uninstall.exe", L"Backup Brelt.exe"}, false, true},
      {"a folder named as the uninstaller", {L"Uninstall.exe\\"}, false, true},
      {"an empty folder", {L"Help\\"}, false, true},
      {"the data folder", {L"Uninstall.exe"}, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    SetupWorld world;
    const std::wstring install = world.Sub(L"Program Files (x86)\\Backup Brelt");
    const std::wstring data = world.Sub(L"AppData\\Backup_Brelt");
    if (!c.Files.empty()) {
      ASSERT_TRUE(CreateDirectoryW(install.c_str(), nullptr));
    }
    for (const wchar_t* file : c.Files) {
      std::wstring name = file;
      if (name.back() == L'\\') {
        ASSERT_TRUE(CreateDirectoryW((install + L"\\" + name.substr(0, name.size() - 1)).c_str(), nullptr));
      } else {
        ASSERT_TRUE(WriteTestFile(install + L"\\" + name, std::string("x")));
      }
    }
    if (c.DataFolder) {
      ASSERT_TRUE(CreateDirectoryW(data.c_str(), nullptr));
    }
    EXPECT_EQ(HasProductLeftovers(install, data), c.Left);
    EXPECT_EQ(GetSystemUninstallRemovers().HasLeftovers(), c.Left);
  }
}

TEST(SelfDeleteBatch, NoPathInItsText) {
  EXPECT_EQ(BuildSelfDeleteBatch(),
            "@echo off\r\n"
            "set /a tries=0\r\n"
            ":wait\r\n"
            "ping 127.0.0.1 -n 3 -w 1000 > nul\r\n"
            "del /f /q \"%BB_SELFDEL_PROGRAM%\" > nul 2>&1\r\n"
            "set /a tries+=1\r\n"
            "if exist \"%BB_SELFDEL_PROGRAM%\" if %tries% lss 30 goto wait\r\n"
            "rmdir \"%BB_SELFDEL_FOLDER%\" > nul 2>&1\r\n"
            "move /y \"%BB_SELFDEL_BATCH%\\SelfDel.bat\" \"%BB_SELFDEL_BATCH%.bat\" > nul 2>&1 & "
            "rmdir \"%BB_SELFDEL_BATCH%\" > nul 2>&1 & del /f /q \"%BB_SELFDEL_BATCH%.bat\" > nul 2>&1\r\n");
  // Every "del" is told never to ask: a hidden cmd.exe would wait for ever.
  const std::string batch = BuildSelfDeleteBatch();
  size_t dels = 0;
  for (size_t at = batch.find("del "); at != std::string::npos; at = batch.find("del ", at + 1)) {
    EXPECT_EQ(batch.compare(at, 10, "del /f /q "), 0) << batch.substr(at, 40);
    ++dels;
  }
  EXPECT_EQ(dels, 2u);
  EXPECT_EQ(batch.find("/s"), std::string::npos) << "the batch removes no tree";
}

TEST(SelfDeleteBatch, RefusesFoldersThatAreNotTheProducts) {
  SetupWorld world;
  for (const wchar_t* install : {L"", L"Backup Brelt", L"\\PF\\Backup Brelt", L"C:\\Program Files", L"C:\\",
                                 L"C:\\PF\\Backup Brelt\\", L"C:\\PF\\My Backup Brelt"}) {
    EXPECT_EQ(PrepareSelfDeleteBatch(install), L"") << install;
    EXPECT_FALSE(DeleteUninstallerAtRestart(install)) << install;
  }
  EXPECT_EQ(ListTestFolder(world.Sub(L"Windows\\Temp")), std::vector<std::wstring>()) << "nothing was made";
  // A "%" is left to the restart: some cmd.exe read it again inside a variable.
  EXPECT_EQ(PrepareSelfDeleteBatch(L"C:\\50%\\Backup Brelt"), L"");
  EXPECT_EQ(ListTestFolder(world.Sub(L"Windows\\Temp")), std::vector<std::wstring>());
  // A prepared batch is not started for another folder, and goes.
  const std::wstring folder = PrepareSelfDeleteBatch(L"C:\\PF\\Backup Brelt");
  ASSERT_FALSE(folder.empty());
  EXPECT_FALSE(StartSelfDeleteBatch(folder, L"C:\\Program Files"));
  EXPECT_EQ(ListTestFolder(world.Sub(L"Windows\\Temp")), std::vector<std::wstring>());
  EXPECT_FALSE(StartSelfDeleteBatch(L"", L"C:\\PF\\Backup Brelt"));
}

TEST(SelfDeleteBatch, FolderIsFreshAndForAdministratorsOnly) {
  SetupWorld world;
  std::wstring first = CreateAdminOnlyFolder();
  std::wstring second = CreateAdminOnlyFolder();
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_NE(first, second);
  EXPECT_EQ(GetParentFolder(first), world.Sub(L"Windows\\Temp"));
  // Beside each, the fresh empty file the batch moves itself onto.
  for (const std::wstring& folder : {first, second}) {
    const DWORD attributes = GetFileAttributesW((folder + L".bat").c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << folder;
    EXPECT_EQ(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u) << folder;
  }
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

// A folder planted beforehand under the name the batch would move itself
// to (or under the folder's own name) is never used: the batch would move
// into it and its "del" would ask about the folder's files, holding the
// hidden cmd.exe for ever. The names are taken by the next free number.
TEST(SelfDeleteBatch, APlantedFolderOfItsNameIsNeverUsed) {
  SetupWorld world;
  const std::wstring stem =
      world.Sub(L"Windows\\Temp\\BackupBreltUninstall_") + std::to_wstring(GetCurrentProcessId()) + L"_";
  ASSERT_TRUE(CreateDirectoryW((stem + L"0.bat").c_str(), nullptr));
  ASSERT_TRUE(WriteTestFile(stem + L"0.bat\\keep.txt", std::string("planted")));
  ASSERT_TRUE(CreateDirectoryW((stem + L"1").c_str(), nullptr));
  const std::wstring folder = CreateAdminOnlyFolder();
  EXPECT_EQ(folder, stem + L"2");
  EXPECT_EQ(ListTestFolder(stem + L"0.bat"), std::vector<std::wstring>{L"keep.txt"});
  EXPECT_EQ(ListTestFolder(stem + L"1"), std::vector<std::wstring>());
  EXPECT_FALSE(PathExists(stem + L"0")) << "the folder of a name taken beside it is not kept";
}

namespace {

// An installed uninstaller that does not run: its folder and file on a path.
void PlaceUninstaller(const std::wstring& install) {
  ASSERT_EQ(SHCreateDirectoryExW(nullptr, install.c_str(), nullptr), ERROR_SUCCESS);
  ASSERT_TRUE(WriteTestFile(install + L"\\Uninstall.exe", std::string("uninstaller")));
}

}  // namespace

// The real batch run by the real cmd.exe, on install paths the ANSI code
// page cannot hold and with the signs a batch line reads: the uninstaller's
// file and folder go, so do the batch, its folder and the file beside it; a
// planted folder of the batch's names stays as it was.
TEST(SelfDeleteBatch, RemovesTheUninstallerAndItselfOnAnyPath) {
  SetupWorld world;
  const std::wstring planted =
      world.Sub(L"Windows\\Temp\\BackupBreltUninstall_") + std::to_wstring(GetCurrentProcessId()) + L"_0.bat";
  ASSERT_TRUE(CreateDirectoryW(planted.c_str(), nullptr));
  ASSERT_TRUE(WriteTestFile(planted + L"\\keep.txt", std::string("planted")));
  const std::wstring installs[] = {world.Sub(L"\u30d7\u30ed\u30b0\u30e9\u30e0 \u00f1\\Backup Brelt"),
                                   world.Sub(L"x & (x86) ^! ;,=\\Backup Brelt")};
  EXPECT_TRUE(IsOutsideAnsiCodePage(installs[0])) << "the test needs a path outside the ANSI code page";
  for (const std::wstring& install : installs) {
    SCOPED_TRACE(Narrow(install));
    PlaceUninstaller(install);
    const std::wstring folder = PrepareSelfDeleteBatch(install);
    ASSERT_FALSE(folder.empty());
    ASSERT_TRUE(StartSelfDeleteBatch(folder, install));
    PumpUntil(120000, [&] { return !PathExists(install) && !PathExists(folder) && !PathExists(folder + L".bat"); });
    EXPECT_FALSE(PathExists(install + L"\\Uninstall.exe"));
    EXPECT_FALSE(PathExists(install));
    EXPECT_TRUE(PathExists(GetParentFolder(install))) << "only the install folder itself goes";
    EXPECT_FALSE(PathExists(folder));
    EXPECT_FALSE(PathExists(folder + L".bat"));
  }
  EXPECT_EQ(ListTestFolder(planted), std::vector<std::wstring>{L"keep.txt"});
}

// The batch removes the install folder only when it is empty: what the
// uninstaller could not remove is not the batch's to remove.
TEST(SelfDeleteBatch, AFolderThatIsNotEmptyStays) {
  SetupWorld world;
  const std::wstring install = world.Sub(L"Program Files (x86)\\Backup Brelt");
  PlaceUninstaller(install);
  ASSERT_TRUE(WriteTestFile(install + L"\\kept.dat", std::string("kept")));
  const std::wstring folder = PrepareSelfDeleteBatch(install);
  ASSERT_FALSE(folder.empty());
  ASSERT_TRUE(StartSelfDeleteBatch(folder, install));
  PumpUntil(120000, [&] { return !PathExists(folder + L".bat") && !PathExists(install + L"\\Uninstall.exe"); });
  EXPECT_FALSE(PathExists(install + L"\\Uninstall.exe"));
  EXPECT_EQ(ListTestFolder(install), std::vector<std::wstring>{L"kept.dat"});
}

// Where no batch can be written: Windows is told to delete the uninstaller
// and then its folder (once empty) when it next starts, whatever the path.
// The uninstaller is first moved to a name of its own, and only that name is
// told: the name Uninstall.exe is free at once for an install made before the
// restart, and the restart never deletes that install's uninstaller. A file
// already of the first such name is never replaced.
TEST(SelfDeleteAtRestart, TheUninstallerUnderANameOfItsOwnThenItsFolder) {
  SetupWorld world;
  const std::wstring install = world.Sub(L"\u30d7\u30ed\u30b0\u30e9\u30e0 \u00f1\\Backup Brelt");
  PlaceUninstaller(install);
  const std::wstring stem = install + L"\\Uninstall_" + std::to_wstring(GetCurrentProcessId()) + L"_";
  ASSERT_TRUE(WriteTestFile(stem + L"0.del", std::string("kept")));
  bool marked = false;
  std::vector<std::wstring> deletes;
  {
    SavedRestartOperations saved;
    marked = DeleteUninstallerAtRestart(install);
    deletes = PendingRestartDeletes();
  }
  ASSERT_TRUE(marked);
  EXPECT_EQ(deletes, (std::vector<std::wstring>{stem + L"1.del", install})) << "the file first, then its folder";
  EXPECT_FALSE(PathExists(install + L"\\Uninstall.exe")) << "the name is free for a later install";
  std::string bytes;
  EXPECT_TRUE(ReadTestFile(stem + L"1.del", bytes));
  EXPECT_EQ(bytes, "uninstaller") << "nothing goes before the restart";
  EXPECT_TRUE(ReadTestFile(stem + L"0.del", bytes));
  EXPECT_EQ(bytes, "kept");
}
