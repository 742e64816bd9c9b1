#pragma once
// A simulated machine installed for one test; every test ends by checking
// that no device handle, SetupDi set or notification was left open.

#include <gtest/gtest.h>

#include "device/Devicelistutil.h"
#include "device/Deviceopenutil.h"
#include "foundation/Platformutil.h"
#include "tests/support/Simdevicepresets.h"

class DeviceWorldTest : public ::testing::Test {
 protected:
  SimDeviceWorld World;
  SIM_MACHINE Machine;

  void SetUp() override {
    World.Install();
    UseRights(false);
  }

  // Administrator or user, on Windows 10 x64 unless told otherwise.
  void UseRights(bool admin, OS_VERSION_CODE os = OS_WIN10) {
    PLATFORM_STATE state = {};
    state.OsVersionCode = os;
    state.ProcessorCode = PROCESSOR_CODE_X64;
    state.RawSystemDriveAccess = admin;
    state.Major = os == OS_WIN98 ? 4 : 10;
    state.Minor = os == OS_WIN98 ? 10 : 0;
    SetPlatformStateForTest(state);
    World.Admin = admin;
  }

  void Build(const SIM_PRESET& preset) { Machine = BuildSimMachine(World, preset); }

  void TearDown() override {
    StopDiskLists();
    SetProxyOpenHooks(nullptr, nullptr);
    SetDiskViewHooks(nullptr);
    EXPECT_EQ(0u, World.OpenHandleCount()) << "device handles left open";
    EXPECT_EQ(0u, World.OpenSetCount()) << "SetupDi sets left open";
    EXPECT_EQ(0u, World.OpenNotificationCount()) << "notifications left registered";
    World.Uninstall();
    ResetPlatformStateForTest();
  }
};
