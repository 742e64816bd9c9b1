// Shared set-up of the plan wizard tests: a window host with the English
// table (a test host, or a main window's for the tests of the main window's
// side), one external device whose two fixed volumes are temporary drives,
// one local source drive with a few folders, and helpers that drive the
// wizard and read the plan file back byte by byte.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/Addbackupplan_win.h"
#include "foundation/Winfolderutil.h"
#include "mainwindow/Mainwin.h"
#include "mainwindow/Msgwin.h"
#include "tests/dialogs/Testwindowhost.h"
#include "tests/mainwindow/Mainwinfixture.h"
#include "tests/support/Formtestutil.h"
#include "tests/support/Tempdrive.h"
#include "tests/support/Tempfolder.h"

// Runs action; an application message box that appears meanwhile is closed
// with its button and its text returned ("" when none appeared).
std::wstring RunExpectingAlert(const std::function<void()>& action);

class PlanWizardTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Application->Initialize(); }
  void SetUp() override;
  void TearDown() override;

  // The main window, not the test host, hosts the wizard (set by the fixture's constructor).
  void UseMainWindow() { use_main_window_ = true; }
  // Creates the wizard as the main window would and runs its set-up.
  TAddBackupPlan_Form* OpenWizard(int mode);
  void CloseWizard();
  // The plan file of a root as lines (empty when missing).
  std::vector<std::string> PlanLines(const std::wstring& root);
  std::wstring Root1() const { return target1_->Root(); }
  std::wstring Root2() const { return target2_->Root(); }
  std::wstring SourceRoot() const { return source_->Root(); }
  // Step 1 -> 2 -> 3 with Next.
  void GoToStep3();

  AppDataRedirect appData_;
  std::unique_ptr<TempDrive> target1_, target2_, source_;
  clTestWindowHost host_;
  std::unique_ptr<EXTERNAL_STORAGE_INFO_LISTITEM> device_;  // the test host's device
  TMainForm* main_ = nullptr;                               // only with UseMainWindow
  TAddBackupPlan_Form* wizard_ = nullptr;
  std::unique_ptr<TComponent::TWeakRef> wizardRef_;

 private:
  bool use_main_window_ = false;
};

// The wizard opened through the main window (its selections, its schedule table).
class PlanWizardMainWindowTest : public PlanWizardTest {
 protected:
  PlanWizardMainWindowTest() { UseMainWindow(); }
};
