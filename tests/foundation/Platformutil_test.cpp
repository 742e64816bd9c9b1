/*
 * Runs platform detection against a fake system. kFakeProbes replaces the version call and the
 * server, architecture and raw system-drive checks, and a fake RtlGetNtVersionNumbers is placed in
 * an otherwise empty ntdll table. Each fake counts its calls in g_Fake, so tests check both the
 * detected state and how often detection asked. PlatformTest resets the cached state and the
 * kernel32, shell32 and ntdll function tables before each test, and afterwards resets them and
 * runs DetectPlatform again. Tables and probes must be installed before the first query or
 * DetectPlatform call, because that is when detection reads them.
 */
#include "foundation/Platformutil.h"

#include <gtest/gtest.h>

#include "foundation/Kernel32dllfun.h"
#include "foundation/Ntdlldllfun.h"
#include "foundation/Shell32dllfun.h"
#include "tests/support/Fakeplatform.h"

namespace {

// What the fake system of a test answers, and how often detection asked.
struct FakeSystem {
  // Values the fake version call reports. platformId chooses between the NT and the older-family
  // branch.
  DWORD platformId;
  DWORD major, minor, build;  // as GetVersionExA reports them
  // Makes FakeGetVersionExA return FALSE without filling anything.
  bool versionCallFails;
  bool server;
  WORD architecture;
  // Answer of the raw system-drive probe. The older-family test expects it never to be asked
  // there.
  bool rawAccess;
  // Call counters that tests clear or read to show what detection asked and how often.
  int versionCalls, serverCalls, architectureCalls, rawCalls;
};
FakeSystem g_Fake;

// Fails unless the caller set dwOSVersionInfoSize to the narrow struct's size, so detection must
// fill that field in before the call.
BOOL WINAPI FakeGetVersionExA(LPOSVERSIONINFOA info) {
  ++g_Fake.versionCalls;
  if (g_Fake.versionCallFails || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) return FALSE;
  info->dwPlatformId = g_Fake.platformId;
  info->dwMajorVersion = g_Fake.major;
  info->dwMinorVersion = g_Fake.minor;
  info->dwBuildNumber = g_Fake.build;
  return TRUE;
}
bool FakeIsServerProduct() {
  ++g_Fake.serverCalls;
  return g_Fake.server;
}
WORD FakeGetProcessorArchitecture() {
  ++g_Fake.architectureCalls;
  return g_Fake.architecture;
}
bool FakeCanOpenSystemDrive() {
  ++g_Fake.rawCalls;
  return g_Fake.rawAccess;
}
// Initialized in the field order of PLATFORM_PROBES, and each fake's type must match its slot.
const PLATFORM_PROBES kFakeProbes = {&FakeGetVersionExA, &FakeIsServerProduct, &FakeGetProcessorArchitecture,
                                     &FakeCanOpenSystemDrive};

// ntdll's true version numbers, as the fake NT kernel reports them.
DWORD g_NtMajor, g_NtMinor, g_NtBuild;
// Reports the g_Nt numbers unchanged; DetectFakeNt sets them before detection runs.
void WINAPI FakeRtlGetNtVersionNumbers(DWORD* major, DWORD* minor, DWORD* build) {
  *major = g_NtMajor;
  *minor = g_NtMinor;
  *build = g_NtBuild;
}

// Every test starts undetected and leaves the real platform and real tables
// behind for the other tests of the program.
class PlatformTest : public ::testing::Test {
 protected:
  // Resets first so the test's first query detects again. The fake defaults to an NT 6.2 build
  // 9200 workstation on AMD64 with raw access, and the ntdll numbers default to 0.
  void SetUp() override {
    ResetAll();
    g_Fake =
        FakeSystem{VER_PLATFORM_WIN32_NT, 6, 2, 9200, false, false, PROCESSOR_ARCHITECTURE_AMD64, true, 0, 0, 0, 0};
    g_NtMajor = g_NtMinor = g_NtBuild = 0;
  }
  void TearDown() override {
    // Resetting before DetectPlatform makes detection run afresh instead of keeping the state a
    // fake test left.
    ResetAll();
    DetectPlatform();
  }
  static void ResetAll() {
    ResetPlatformStateForTest();
    ResetKernel32ApiTableForTest();
    ResetShell32ApiTableForTest();
    ResetNtDllApiTableForTest();
  }
  // Detection on the fake system with ntdll reporting the given numbers.
  static void DetectFakeNt(DWORD major, DWORD minor, DWORD build) {
    g_NtMajor = major;
    g_NtMinor = minor;
    g_NtBuild = build;
    // The empty ntdll table gets only RtlGetNtVersionNumbers. The table and the probes are both
    // installed before DetectPlatform reads them.
    InstallEmptyNtDllApiTableForTest()->pRtlGetNtVersionNumbers = &FakeRtlGetNtVersionNumbers;
    SetPlatformProbesForTest(&kFakeProbes);
    DetectPlatform();
  }
};

// One input to ComputeNtVersionCode and what must come out: the version code, the processor code,
// and whether the server and architecture probes were each asked once.
struct NtCase {
  DWORD major, minor;
  bool server;
  WORD architecture;
  OS_VERSION_CODE code;
  DWORD processor;
  bool serverAsked, architectureAsked;
};

TEST_F(PlatformTest, NtVersionNumbersMapToPlatformCodes) {
  const WORD x86 = PROCESSOR_ARCHITECTURE_INTEL, x64 = PROCESSOR_ARCHITECTURE_AMD64;
  // Minors 6.4 and 6.5 reuse the 6.3 codes, and 7.0, 10.1 and 11.0 all get the 10.0 workstation
  // code even when the server flag is set. Below 5.1 the architecture is not asked and the
  // processor code is 1.
  const NtCase cases[] = {
      {3, 51, true, x64, 0x10101, 1, false, false},  // NT 3.51: nothing asked
      {4, 0, true, x64, 0x10101, 1, true, false},    // NT 4: server read but ignored
      {5, 0, true, x64, 0x10102, 1, true, false},    // Windows 2000 is always x86
      {5, 1, true, x64, 0x10103, 2, true, true},     // XP: server flag does not change the code
      {5, 2, false, x64, 0x10103, 2, true, true},    // x64 XP
      {5, 2, true, x86, 0x10104, 1, true, true},     // Server 2003
      {5, 3, true, x86, 0x10104, 1, true, true},
      {6, 0, false, x64, 0x10105, 2, true, true},
      {6, 0, true, x64, 0x10106, 2, true, true},
      {6, 1, false, x86, 0x10107, 1, true, true},
      {6, 1, true, x64, 0x10108, 2, true, true},
      {6, 2, false, x64, 0x10109, 2, true, true},
      {6, 2, true, x64, 0x1010A, 2, true, true},
      {6, 3, false, x64, 0x1010B, 2, true, true},
      {6, 3, true, x64, 0x1010C, 2, true, true},
      {6, 4, false, x64, 0x1010B, 2, true, true},  // a later 6.x minor
      {6, 5, true, x64, 0x1010C, 2, true, true},
      {10, 0, false, x64, 0x1010D, 2, true, true},
      {10, 0, true, x64, 0x1010E, 2, true, true},
      {10, 1, true, x64, 0x1010D, 2, true, true},  // 10.x with a non-zero minor
      {7, 0, true, x64, 0x1010D, 2, true, true},
      {11, 0, false, PROCESSOR_ARCHITECTURE_ARM64, 0x1010D, 4, true, true},
      {10, 0, false, PROCESSOR_ARCHITECTURE_IA64, 0x1010D, 3, true, true},
      {10, 0, false, PROCESSOR_ARCHITECTURE_ARM, 0x1010D, 0, true, true},
  };
  for (const NtCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.major << "." << c.minor << (c.server ? " server" : ""));
    g_Fake.server = c.server;
    g_Fake.architecture = c.architecture;
    // Counters are cleared for each case, because every case shares the one fake.
    g_Fake.serverCalls = g_Fake.architectureCalls = 0;
    // IsServer starts true, so the expected false for NT 3.51 shows that the computation clears
    // the flag when it does not ask the server probe.
    PLATFORM_STATE state = {0, 0, true, true, c.major, c.minor, 0};
    ComputeNtVersionCode(state, kFakeProbes);
    EXPECT_EQ(state.OsVersionCode, c.code);
    EXPECT_EQ(state.ProcessorCode, c.processor);
    EXPECT_EQ(state.IsServer, c.serverAsked && c.server);
    EXPECT_EQ(g_Fake.serverCalls, c.serverAsked ? 1 : 0);
    EXPECT_EQ(g_Fake.architectureCalls, c.architectureAsked ? 1 : 0);
  }
}

// In the older family, 4.0, 4.10 and 4.90 map to three distinct codes, the minor 4.3 falls to the
// 4.90 code, and 3.0 and 5.0 give 0.
TEST_F(PlatformTest, OlderFamilyVersionCodes) {
  struct {
    DWORD major, minor;
    OS_VERSION_CODE code;
  } cases[] = {
      {4, 0, 0x10001}, {4, 10, 0x10002}, {4, 90, 0x10003}, {4, 3, 0x10003}, {3, 0, 0}, {5, 0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Get9xVersionCode(c.major, c.minor), c.code) << c.major << "." << c.minor;
}

// Both 32-bit ARM and the unknown architecture give processor code 0.
TEST_F(PlatformTest, ProcessorArchitecturesMapToCodes) {
  struct {
    WORD architecture;
    DWORD code;
  } cases[] = {
      {PROCESSOR_ARCHITECTURE_INTEL, 1}, {PROCESSOR_ARCHITECTURE_AMD64, 2}, {PROCESSOR_ARCHITECTURE_IA64, 3},
      {PROCESSOR_ARCHITECTURE_ARM64, 4}, {PROCESSOR_ARCHITECTURE_ARM, 0},   {PROCESSOR_ARCHITECTURE_UNKNOWN, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(GetProcessorCode(c.architecture), c.code) << c.architecture;
}

TEST_F(PlatformTest, NtDetectionPrefersTheTrueVersionNumbers) {
  // Without a manifest GetVersionExA reads 6.2 on Windows 10.
  DetectFakeNt(10, 0, 0xF0004A65);
  const PLATFORM_STATE state = GetPlatformState();
  EXPECT_EQ(state.OsVersionCode, OS_WIN10);
  EXPECT_EQ(state.Major, 10u);
  EXPECT_EQ(state.Build, 0x4A65u);
  EXPECT_TRUE(IsNtFamily());
  EXPECT_TRUE(IsVistaOrLater());
  EXPECT_TRUE(IsWindows10OrLater());
  EXPECT_TRUE(Is64BitProcessor());
  EXPECT_TRUE(HasRawSystemDriveAccess());
  // The NT loaders ran: the kernel table has the NT-only entry.
  ASSERT_NE(GetKernel32ApiTableForTest(), nullptr);
  EXPECT_NE(GetKernel32ApiTableForTest()->pGetNativeSystemInfo, nullptr);
  EXPECT_NE(GetShell32ApiTableForTest(), nullptr);
}

TEST_F(PlatformTest, NtDetectionFallsBackToGetVersionNumbersWithoutNtdll) {
  g_Fake.major = 6;
  g_Fake.minor = 1;
  g_Fake.server = true;
  g_Fake.architecture = PROCESSOR_ARCHITECTURE_INTEL;
  g_Fake.rawAccess = false;
  InstallEmptyNtDllApiTableForTest();  // RtlGetNtVersionNumbers missing
  SetPlatformProbesForTest(&kFakeProbes);
  // Without RtlGetNtVersionNumbers the fake version call's 6.1 is used. This first query triggers
  // detection, and the server flag makes the result Server 2008 R2.
  EXPECT_EQ(GetOsVersionCode(), OS_WINSERVER2008R2);
  EXPECT_TRUE(IsVistaOrLater());
  EXPECT_FALSE(IsWindows10OrLater());
  EXPECT_FALSE(Is64BitProcessor());
  EXPECT_FALSE(HasRawSystemDriveAccess());
}

TEST_F(PlatformTest, HigherSixMinorIsNotWindows10) {
  // Minor 4 stays in the 6 family: it maps to the 8.1 code, not Windows 10.
  DetectFakeNt(6, 4, 9841);
  EXPECT_EQ(GetOsVersionCode(), OS_WIN81);
  EXPECT_TRUE(IsVistaOrLater());
  EXPECT_FALSE(IsWindows10OrLater());
}

TEST_F(PlatformTest, XpIsNtButNotVista) {
  g_Fake.architecture = PROCESSOR_ARCHITECTURE_INTEL;
  // With the fake reporting an x86 architecture, detection sets a 32-bit processor code.
  DetectFakeNt(5, 1, 2600);
  EXPECT_EQ(GetOsVersionCode(), OS_WINXP);
  EXPECT_TRUE(IsNtFamily());
  EXPECT_FALSE(IsVistaOrLater());
  EXPECT_FALSE(Is64BitProcessor());
}

// After a successful detection the state is cached, so the queries that follow call neither the
// version probe nor the raw-drive probe again.
TEST_F(PlatformTest, DetectionRunsOnceWhenItFoundAPlatform) {
  DetectFakeNt(10, 0, 19045);
  IsNtFamily();
  IsVistaOrLater();
  HasRawSystemDriveAccess();
  EXPECT_EQ(g_Fake.versionCalls, 1);
  EXPECT_EQ(g_Fake.rawCalls, 1);
}

TEST_F(PlatformTest, WindowsMeUsesTheOlderFamilyLoaders) {
  g_Fake.platformId = VER_PLATFORM_WIN32_WINDOWS;
  g_Fake.major = 4;
  g_Fake.minor = 90;
  g_Fake.rawAccess = false;  // never asked on the older family
  SetPlatformProbesForTest(&kFakeProbes);
  EXPECT_EQ(GetOsVersionCode(), OS_WINME);
  EXPECT_FALSE(IsNtFamily());
  EXPECT_FALSE(IsVistaOrLater());
  EXPECT_FALSE(Is64BitProcessor());
  // Reported true even though the fake's raw-drive probe would have answered false.
  EXPECT_TRUE(HasRawSystemDriveAccess());
  EXPECT_EQ(g_Fake.rawCalls, 0);
  EXPECT_EQ(g_Fake.architectureCalls, 0);
  // The older-family kernel loader leaves the NT-only entries empty.
  ASSERT_NE(GetKernel32ApiTableForTest(), nullptr);
  EXPECT_EQ(GetKernel32ApiTableForTest()->pGetNativeSystemInfo, nullptr);
  EXPECT_NE(GetKernel32ApiTableForTest()->pCreateFileW, nullptr);
  EXPECT_NE(GetShell32ApiTableForTest(), nullptr);
}

TEST_F(PlatformTest, UnknownOlderFamilyVersionIsDetectedAgainAtEveryQuery) {
  g_Fake.platformId = VER_PLATFORM_WIN32_WINDOWS;
  g_Fake.major = 5;
  SetPlatformProbesForTest(&kFakeProbes);
  EXPECT_EQ(GetOsVersionCode(), OS_UNKNOWN);
  EXPECT_FALSE(IsNtFamily());
  EXPECT_TRUE(HasRawSystemDriveAccess());
  // The unknown code is not cached: each of the three queries runs detection again, so the version
  // probe is called three times.
  EXPECT_EQ(g_Fake.versionCalls, 3);
  EXPECT_EQ(GetKernel32ApiTableForTest(), nullptr);  // nothing loaded for an unknown platform
}

// When the version call fails, every NT and version check is false, while raw drive access is
// reported true.
TEST_F(PlatformTest, FailedVersionQueryGivesTheUnknownState) {
  g_Fake.versionCallFails = true;
  SetPlatformProbesForTest(&kFakeProbes);
  EXPECT_FALSE(IsNtFamily());
  EXPECT_FALSE(IsVistaOrLater());
  EXPECT_FALSE(IsWindows10OrLater());
  EXPECT_FALSE(Is64BitProcessor());
  EXPECT_TRUE(HasRawSystemDriveAccess());
  EXPECT_EQ(GetOsVersionCode(), OS_UNKNOWN);
}

// Win32s belongs to neither family, so the result is the unknown state, as with a failed version
// call.
TEST_F(PlatformTest, UnknownPlatformIdGivesTheUnknownState) {
  g_Fake.platformId = VER_PLATFORM_WIN32s;
  SetPlatformProbesForTest(&kFakeProbes);
  EXPECT_EQ(GetOsVersionCode(), OS_UNKNOWN);
  EXPECT_FALSE(IsNtFamily());
  EXPECT_TRUE(HasRawSystemDriveAccess());
}

TEST_F(PlatformTest, OverriddenStateIsAnsweredWithoutDetection) {
  SetPlatformProbesForTest(&kFakeProbes);
  const PLATFORM_STATE xp = {OS_WINXP, PROCESSOR_CODE_X86, false, false, 5, 1, 2600};
  // An injected state answers every query without calling the version probe; its two flags, both
  // false, give the false raw-access answer.
  SetPlatformStateForTest(xp);
  EXPECT_TRUE(IsNtFamily());
  EXPECT_FALSE(IsVistaOrLater());
  EXPECT_FALSE(Is64BitProcessor());
  EXPECT_FALSE(HasRawSystemDriveAccess());
  EXPECT_EQ(g_Fake.versionCalls, 0);

  ResetPlatformStateForTest();  // the next query detects the fake system again
  SetPlatformProbesForTest(&kFakeProbes);
  DetectFakeNt(10, 0, 19045);
  EXPECT_TRUE(IsWindows10OrLater());
}

// ScopedFakePlatform overrides the state for its scope. Given only a version code, it reports a
// non-64-bit processor and no raw access; the explicit ARM64 counts as 64-bit. Leaving both scopes
// restores the state detected beforehand.
TEST_F(PlatformTest, ScopedFakePlatformPretendsAndRestores) {
  DetectPlatform();
  const PLATFORM_STATE real = GetPlatformState();
  {
    ScopedFakePlatform windows98(OS_WIN98);
    EXPECT_FALSE(IsNtFamily());
    EXPECT_FALSE(Is64BitProcessor());
    EXPECT_FALSE(HasRawSystemDriveAccess());
  }
  {
    ScopedFakePlatform windows10(OS_WIN10, PROCESSOR_CODE_ARM64, true);
    EXPECT_TRUE(IsWindows10OrLater());
    EXPECT_TRUE(Is64BitProcessor());
    EXPECT_TRUE(HasRawSystemDriveAccess());
  }
  EXPECT_EQ(GetOsVersionCode(), real.OsVersionCode);
  EXPECT_EQ(GetPlatformState().ProcessorCode, real.ProcessorCode);
}

TEST_F(PlatformTest, ProcessorArchitectureFallsBackToGetSystemInfo) {
  // With an empty kernel32 table GetNativeSystemInfo cannot be called, so the answer must equal
  // what GetSystemInfo reports.
  InstallEmptyKernel32ApiTableForTest();  // GetNativeSystemInfo missing
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  EXPECT_EQ(GetProcessorArchitecture(), info.wProcessorArchitecture);
  EXPECT_EQ(GetProcessorArchitecture(), PROCESSOR_ARCHITECTURE_AMD64);  // the test build is x64
}

TEST_F(PlatformTest, RealSystemIsDetected) {
  // Tests run as x64 programs on an NT system of Vista or later (Wine's
  // prefix here answers 6.1).
  EXPECT_TRUE(IsNtFamily());
  EXPECT_TRUE(IsVistaOrLater());
  EXPECT_TRUE(Is64BitProcessor());
  const PLATFORM_STATE state = GetPlatformState();
  EXPECT_GE(state.Major, 6u);
  // The build fits in 16 bits, consistent with the masking checked in
  // NtDetectionPrefersTheTrueVersionNumbers.
  EXPECT_LE(state.Build, 0xFFFFu);
  // Raw access was detected with the real probe, so the stored flag must equal a direct call.
  EXPECT_EQ(state.RawSystemDriveAccess, CanOpenSystemDriveReadWrite());

  char folder[MAX_PATH] = {};
  ASSERT_NE(GetWindowsDirectoryA(folder, MAX_PATH), 0u);
  // The system drive letter must equal the first character of the Windows directory path.
  EXPECT_EQ(GetSystemDriveLetter(), folder[0]);
}

}  // namespace
