// A main window over a simulated machine with its phone link started: the
// fixture of the phone-link tests of the main window.
#pragma once

#include <winsock2.h>

#include <gtest/gtest.h>

#include "device/Deviceopenutil.h"
#include "foundation/Platformutil.h"
#include "mainwindow/Mainwin.h"
#include "tests/mainwindow/Mainwinfixture.h"
#include "tests/mainwindow/Pagesfixture.h"
#include "tests/support/Simdevicepresets.h"

class MainWinPhoneLinkFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Application->Initialize(); }

  void SetUp() override {
    world_.Install();
    SetWin10PlatformForTest();
    machine_ = BuildSimMachine(world_, SIM_PRESET());
    form_ = new TMainForm(Application);
    form_->RefreshAll();
    form_->StartPhoneLink();
  }
  void TearDown() override {
    form_->StopPhoneLink();
    FreeMainFormForTest(form_);
    SetProxyOpenHooks(nullptr, nullptr);
    world_.Uninstall();
    ResetPlatformStateForTest();
    Application->ResetForTests();
  }

  AppDataRedirect appData_;
  SimDeviceWorld world_;
  SIM_MACHINE machine_;
  TMainForm* form_ = nullptr;
};
