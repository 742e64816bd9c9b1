// The road of scripts/run: BB_SIMULATED_DEVICES names a description file and
// the program's first device access finds the described USB disk. The check
// runs in a child process, since the world is looked for once per process.

#include <gtest/gtest.h>

#include <windows.h>
#include <cstdio>
#include <string>

#include "device/Devicedllfun.h"
#include "device/Externaldriveutil.h"

namespace {

// Runs only in the child that the test below starts.
TEST(EnvironmentWorld, DISABLED_ChildProcessSide) {
  ASSERT_NE(0u, GetEnvironmentVariableW(L"BB_SIMULATED_DEVICES", nullptr, 0));
  ASSERT_NE(GetSystemDeviceApiTable(), GetDeviceApiTable());
  EXTERNAL_STORAGE_LIST list;
  RefreshExternalStorageList(&list);
  ASSERT_EQ(1u, list.size());
  EXPECT_EQ(L"W:", list[0]->LettersText);
  EXPECT_EQ(L"Brelt Test Labs", list[0]->Manufacturer);
  EXPECT_TRUE(IsExternalDrive(L"W:\\"));
  for (EXTERNAL_STORAGE_INFO_LISTITEM* item : list) delete item;
}

TEST(EnvironmentWorld, RunScriptWorldReachesTheExternalList) {
  FILE* file = _wfopen(L"Z:\\tmp\\bb_envworld_test.txt", L"wb");
  ASSERT_NE(nullptr, file);
  fputs("usbdisk W manufacturer=\"Brelt Test Labs\" product=\"Simulated USB Disk\"\n", file);
  fclose(file);
  wchar_t self[MAX_PATH];
  ASSERT_NE(0u, GetModuleFileNameW(nullptr, self, MAX_PATH));
  std::wstring command = std::wstring(L"\"") + self +
                         L"\" --gtest_also_run_disabled_tests"
                         L" --gtest_filter=EnvironmentWorld.DISABLED_ChildProcessSide";
  SetEnvironmentVariableW(L"BB_SIMULATED_DEVICES", L"/tmp/bb_envworld_test.txt");
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  BOOL started = CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
  SetEnvironmentVariableW(L"BB_SIMULATED_DEVICES", nullptr);
  ASSERT_TRUE(started);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.hProcess, 120000));
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  DeleteFileW(L"Z:\\tmp\\bb_envworld_test.txt");
  EXPECT_EQ(0u, code) << "the child did not find the described drive";
}

}  // namespace
