// The install routine's order of steps with stand-in writers: which results
// count, the driver file left alone for a running driver, progress, and the
// free-space boundary.
#include <gtest/gtest.h>

#include <vector>

#include "setup/core/Installroutine.h"

using namespace setup;

namespace {

// Writers that record their calls and answer as the test sets.
struct FakeInstall {
  // Every noted writer call and every progress report, in the order they happened; tests compare
  // it whole, by its last entry or by its tail.
  std::vector<std::wstring> Calls;
  // Only the progress values, so their sequence can be checked apart from the calls.
  std::vector<int> Progress;
  // What each writer answers. DriverFileBefore is what DriverFileExists reports, and so decides
  // whether a failed run removes the driver file.
  bool Space = true, DriverFile = true, Ssl = true, AppFiles = true, Entry = true, DriverFileBefore = false;
  // The answer of StartProxyDriver: with ERROR_SERVICE_ALREADY_RUNNING the driver file is not
  // written, with this default or 0 it is.
  DWORD DriverStart = ERROR_SERVICE_DOES_NOT_EXIST;

  // The lambdas copy the this pointer, not the flags, so flags changed after this call still count
  // and the FakeInstall must outlive the run.
  INSTALL_WRITERS Writers() {
    INSTALL_WRITERS w;
    auto note = [this](const wchar_t* call) { Calls.push_back(call); };
    w.CloseRunningApplication = [=] { note(L"close"); };
    w.HasEnoughSystemDiskSpace = [=] {
      note(L"space");
      return Space;
    };
    w.StartProxyDriver = [=] {
      note(L"start driver");
      return DriverStart;
    };
    w.WriteDriverFile = [=] {
      note(L"driver file");
      return DriverFile;
    };
    // Not noted, so no expected call list depends on whether or when the routine asks.
    w.DriverFileExists = [=] { return DriverFileBefore; };
    w.DeleteDriverFile = [=] { note(L"remove driver file"); };
    w.WriteSslLibraries = [=](const std::wstring& d) {
      note((L"ssl " + d).c_str());
      return Ssl;
    };
    w.ExtractAppFiles = [=](const std::wstring& d) {
      note((L"app files " + d).c_str());
      return AppFiles;
    };
    w.WriteUninstallEntry = [=](int lcid) {
      note((L"entry " + std::to_wstring(lcid)).c_str());
      return Entry;
    };
    w.SaveLanguage = [=](int lcid) {
      note((L"language " + std::to_wstring(lcid)).c_str());
      return true;
    };
    w.WriteDriverUsage = [=] {
      note(L"usage");
      return true;
    };
    // ERROR_SERVICE_EXISTS still lets the run end with 0, as the full run below shows.
    w.InstallDriverService = [=] {
      note(L"service");
      return DWORD(ERROR_SERVICE_EXISTS);
    };
    w.CreateDesktopShortcut = [=] { note(L"desktop link"); };
    w.CreateStartupShortcut = [=] { note(L"startup link"); };
    w.CreateStartMenuShortcuts = [=] { note(L"start menu"); };
    return w;
  }
  // Fixed folder and locale 1041; the progress callback also writes into Calls, so each report's
  // place between the steps is checked.
  int Run(bool desktop = true, bool startup = true) {
    INSTALL_CHOICES choices{L"C:\\PF\\Backup Brelt", 1041, desktop, startup};
    return RunInstallSteps(Writers(), choices, [this](int p) {
      Progress.push_back(p);
      Calls.push_back(L"progress " + std::to_wstring(p));
    });
  }
};

}  // namespace

// The driver is started once before its file is written and again after the service step, and 90
// follows 80 with no call between them, before the start menu step.
TEST(InstallRoutine, StepsInOrderWithProgress) {
  FakeInstall fake;
  EXPECT_EQ(fake.Run(), 0);
  const std::vector<std::wstring> expected = {L"close",
                                              L"space",
                                              L"progress 10",
                                              L"start driver",
                                              L"driver file",
                                              L"progress 20",
                                              L"ssl C:\\PF\\Backup Brelt",
                                              L"app files C:\\PF\\Backup Brelt",
                                              L"progress 30",
                                              L"entry 1041",
                                              L"language 1041",
                                              L"progress 40",
                                              L"usage",
                                              L"progress 50",
                                              L"service",
                                              L"start driver",
                                              L"progress 60",
                                              L"desktop link",
                                              L"progress 70",
                                              L"startup link",
                                              L"progress 80",
                                              L"progress 90",
                                              L"start menu",
                                              L"progress 100"};
  EXPECT_EQ(fake.Calls, expected);
  EXPECT_EQ(fake.Progress, (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
}

// Each case breaks one writer: the space failure returns 20048, the others 20026, and the failing
// step must be the last call noted.
TEST(InstallRoutine, WhichFailuresStopIt) {
  const struct {
    const char* Name;
    void (*Break)(FakeInstall&);
    int Result;
    const wchar_t* LastCall;
  } cases[] = {
      {"space", [](FakeInstall& f) { f.Space = false; }, 20048, L"space"},
      {"driver file", [](FakeInstall& f) { f.DriverFile = false; }, 20026, L"driver file"},
      {"libraries", [](FakeInstall& f) { f.Ssl = false; }, 20026, L"ssl C:\\PF\\Backup Brelt"},
      {"program files", [](FakeInstall& f) { f.AppFiles = false; }, 20026, L"app files C:\\PF\\Backup Brelt"},
      {"entry", [](FakeInstall& f) { f.Entry = false; }, 20026, L"entry 1041"},
  };
  for (const auto& c : cases) {
    FakeInstall fake;
    fake.DriverFileBefore = true;  // nothing of this run to take back
    c.Break(fake);
    EXPECT_EQ(fake.Run(), c.Result) << c.Name;
    EXPECT_EQ(fake.Calls.back(), c.LastCall) << c.Name;  // nothing after the failing step
  }
}

// A failed install takes back the driver file it wrote (no entry would ever
// remove it), but not a file that was there before nor the file of a
// running driver; no failure comes after the service is registered.
TEST(InstallRoutine, AFailureTakesBackTheDriverFileItWrote) {
  // FileBefore and DriverStart decide whether this run wrote the driver file, and so whether
  // "remove driver file" ends the tail.
  const struct {
    const char* Name;
    void (*Break)(FakeInstall&);
    bool FileBefore;
    DWORD DriverStart;
    std::vector<std::wstring> Tail;  // the calls from the failing step on
  } cases[] = {
      {"libraries",
       [](FakeInstall& f) { f.Ssl = false; },
       false,
       ERROR_SERVICE_DOES_NOT_EXIST,
       {L"ssl C:\\PF\\Backup Brelt", L"remove driver file"}},
      {"program files",
       [](FakeInstall& f) { f.AppFiles = false; },
       false,
       ERROR_SERVICE_DOES_NOT_EXIST,
       {L"app files C:\\PF\\Backup Brelt", L"remove driver file"}},
      {"entry", [](FakeInstall& f) { f.Entry = false; }, false, 0, {L"entry 1041", L"remove driver file"}},
      {"file there before", [](FakeInstall& f) { f.Entry = false; }, true, 0, {L"entry 1041"}},
      {"driver running",
       [](FakeInstall& f) { f.Entry = false; },
       false,
       ERROR_SERVICE_ALREADY_RUNNING,
       {L"entry 1041"}},
      {"driver file not written", [](FakeInstall& f) { f.DriverFile = false; }, false, 0, {L"driver file"}},
  };
  // Every case returns 20026 and stops before the service step.
  for (const auto& c : cases) {
    FakeInstall fake;
    fake.DriverFileBefore = c.FileBefore;
    fake.DriverStart = c.DriverStart;
    c.Break(fake);
    EXPECT_EQ(fake.Run(), 20026) << c.Name;
    // Guards the subtraction below, which would step before begin() if fewer calls were noted than
    // the tail holds.
    ASSERT_GE(fake.Calls.size(), c.Tail.size()) << c.Name;
    EXPECT_EQ(std::vector<std::wstring>(fake.Calls.end() - c.Tail.size(), fake.Calls.end()), c.Tail) << c.Name;
    EXPECT_EQ(std::count(fake.Calls.begin(), fake.Calls.end(), L"service"), 0) << c.Name;
  }
}

// Programs that could not be written (a locked or unwritable folder) end the
// install before the entry and the links would name files that are not there.
TEST(InstallRoutine, ProgramFilesNotWrittenFailTheInstall) {
  // Progress stops at 20 because 30 is only reported after the program files are written.
  FakeInstall fake;
  fake.AppFiles = false;
  EXPECT_EQ(fake.Run(), 20026);
  EXPECT_EQ(fake.Progress, (std::vector<int>{10, 20}));
  for (const wchar_t* later : {L"entry 1041", L"usage", L"service", L"desktop link", L"startup link", L"start menu"}) {
    EXPECT_EQ(std::count(fake.Calls.begin(), fake.Calls.end(), later), 0) << later;
  }
}

TEST(InstallRoutine, ARunningDriverKeepsItsFile) {
  FakeInstall fake;
  fake.DriverStart = ERROR_SERVICE_ALREADY_RUNNING;
  fake.DriverFile = false;  // would fail if it were written
  // A result of 0 shows WriteDriverFile was never called, since it would have failed.
  EXPECT_EQ(fake.Run(), 0);
  EXPECT_EQ(std::count(fake.Calls.begin(), fake.Calls.end(), L"driver file"), 0);
  // Any other start result means the file is written.
  FakeInstall other;
  // 0 as the start result: the file is written once and the run still returns 0.
  other.DriverStart = 0;
  EXPECT_EQ(other.Run(), 0);
  EXPECT_EQ(std::count(other.Calls.begin(), other.Calls.end(), L"driver file"), 1);
}

// Each link flag drops only its own step; the second run checks that startup false drops the
// startup link.
TEST(InstallRoutine, OptionalLinks) {
  FakeInstall fake;
  EXPECT_EQ(fake.Run(false, true), 0);
  EXPECT_EQ(std::count(fake.Calls.begin(), fake.Calls.end(), L"desktop link"), 0);
  EXPECT_EQ(std::count(fake.Calls.begin(), fake.Calls.end(), L"startup link"), 1);
  FakeInstall none;
  EXPECT_EQ(none.Run(false, false), 0);
  EXPECT_EQ(std::count(none.Calls.begin(), none.Calls.end(), L"startup link"), 0);
}

TEST(InstallRoutine, FreeSpaceBoundary) {
  // 31457280 is 30 × 1024 × 1024 bytes: that passes, one byte less fails, and no space at all
  // fails.
  EXPECT_TRUE(IsEnoughSystemFreeSpace(31457280ULL));
  EXPECT_FALSE(IsEnoughSystemFreeSpace(31457279ULL));
  EXPECT_FALSE(IsEnoughSystemFreeSpace(0));
  // Cut to 32 bits, 0x100000000 would become 0 and fail.
  EXPECT_TRUE(IsEnoughSystemFreeSpace(0x100000000ULL));  // beyond 32 bits
  EXPECT_TRUE(HasEnoughSystemDiskSpace());               // the test prefix's drive
}
