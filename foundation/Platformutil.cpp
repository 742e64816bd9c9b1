/*
 * Detects the Windows family, version, server edition, processor and raw system-drive access and
 * caches them in g_State for every query. DetectPlatform asks the probes (the system's or a test
 * set) for the version, branches on the platform id, and the family step loads the kernel32 and
 * shell32 function tables and fills the state. A nonzero OsVersionCode marks detection done; an
 * unknown result leaves it 0, so each later query detects again. Test hooks can swap the probes or
 * pin the whole state.
 */
#include "foundation/Platformutil.h"

#include <cstdio>

#include "foundation/Kernel32dllfun.h"
#include "foundation/Ntdlldllfun.h"
#include "foundation/Shell32dllfun.h"

namespace {

// The not-detected state; RawSystemDriveAccess starts true, matching the unknown-platform branch.
constexpr PLATFORM_STATE kUndetected = {OS_UNKNOWN, PROCESSOR_CODE_OTHER, false, true, 0, 0, 0};

PLATFORM_STATE g_State = kUndetected;
bool g_StateOverridden = false;  // test hook only
PLATFORM_PROBES g_TestProbes = {};
bool g_UseTestProbes = false;  // test hook only

const PLATFORM_PROBES& CurrentProbes() { return g_UseTestProbes ? g_TestProbes : GetSystemPlatformProbes(); }

void DetectOlderFamily(const OSVERSIONINFOA& version) {
  g_State.Major = version.dwMajorVersion;
  g_State.Minor = version.dwMinorVersion;
  g_State.Build = version.dwBuildNumber;
  const OS_VERSION_CODE code = Get9xVersionCode(version.dwMajorVersion, version.dwMinorVersion);
  if (code == OS_UNKNOWN) return;  // detected again at the next query
  g_State.ProcessorCode = PROCESSOR_CODE_X86;
  g_State.IsServer = false;
  g_State.RawSystemDriveAccess = true;
  LoadKernel32ApiTable9x();
  LoadShell32ApiTable9x();
  // Set last, since a nonzero code is what stops DetectPlatform from running again.
  g_State.OsVersionCode = code;
}

void DetectNtFamily(const OSVERSIONINFOA& version, const PLATFORM_PROBES& probes) {
  LoadKernel32ApiTableNt();
  LoadShell32ApiTableNt();
  // GetVersionExA may be told an older version (8.1 and later without a
  // manifest read 6.2); ntdll gives the true numbers.
  DWORD major = 0, minor = 0, build = 0;
  // A zero major means the ntdll numbers were not available, so the GetVersionExA values are used
  // instead.
  DynRtlGetNtVersionNumbers(&major, &minor, &build);
  if (major != 0) {
    g_State.Major = major;
    g_State.Minor = minor;
    g_State.Build = build;
  } else {
    g_State.Major = version.dwMajorVersion;
    g_State.Minor = version.dwMinorVersion;
    g_State.Build = version.dwBuildNumber;
  }
  ComputeNtVersionCode(g_State, probes);
  g_State.RawSystemDriveAccess = probes.CanOpenSystemDriveReadWrite();
}

}  // namespace

const PLATFORM_PROBES& GetSystemPlatformProbes() {
  static const PLATFORM_PROBES probes = {&::GetVersionExA, &::IsServerProduct, &::GetProcessorArchitecture,
                                         &::CanOpenSystemDriveReadWrite};
  return probes;
}

void DetectPlatform() {
  // Detection is skipped while a test state is pinned or once a known code is stored.
  if (g_StateOverridden || g_State.OsVersionCode != OS_UNKNOWN) return;
  const PLATFORM_PROBES& probes = CurrentProbes();
  OSVERSIONINFOA version;
  ZeroMemory(&version, sizeof(version));
  version.dwOSVersionInfoSize = sizeof(version);
  // A failure leaves platform id 0 and lands in the unknown-platform case.
  probes.GetVersionExA(&version);
  switch (version.dwPlatformId) {
    case VER_PLATFORM_WIN32_WINDOWS:
      DetectOlderFamily(version);
      break;
    case VER_PLATFORM_WIN32_NT:
      DetectNtFamily(version, probes);
      break;
    default:
      g_State.OsVersionCode = OS_UNKNOWN;
      g_State.ProcessorCode = PROCESSOR_CODE_OTHER;
      g_State.IsServer = false;
      g_State.RawSystemDriveAccess = true;
      break;
  }
}

OS_VERSION_CODE Get9xVersionCode(DWORD major, DWORD minor) {
  if (major != 4) return OS_UNKNOWN;
  if (minor == 0) return OS_WIN95;
  if (minor == 10) return OS_WIN98;
  return OS_WINME;
}

DWORD GetProcessorCode(WORD processorArchitecture) {
  switch (processorArchitecture) {
    case PROCESSOR_ARCHITECTURE_INTEL:
      return PROCESSOR_CODE_X86;
    case PROCESSOR_ARCHITECTURE_AMD64:
      return PROCESSOR_CODE_X64;
    case PROCESSOR_ARCHITECTURE_IA64:
      return PROCESSOR_CODE_IA64;
    case PROCESSOR_ARCHITECTURE_ARM64:
      return PROCESSOR_CODE_ARM64;
    default:
      return PROCESSOR_CODE_OTHER;
  }
}

void ComputeNtVersionCode(PLATFORM_STATE& state, const PLATFORM_PROBES& probes) {
  const DWORD major = state.Major;
  const DWORD minor = state.Minor;
  if (major < 4) {
    state.OsVersionCode = OS_NT4;
    state.ProcessorCode = PROCESSOR_CODE_X86;
    state.IsServer = false;
    return;
  }
  state.IsServer = probes.IsServerProduct();
  if (major == 4 || (major == 5 && minor == 0)) {
    // NT 4 and Windows 2000 only ever shipped for x86 here.
    state.OsVersionCode = major == 4 ? OS_NT4 : OS_WIN2000;
    state.ProcessorCode = PROCESSOR_CODE_X86;
    return;
  }
  OS_VERSION_CODE code;
  if (major == 5) {
    // 5.1 is always XP; 5.2 is XP for a workstation and Server 2003 for a server.
    code = (minor == 1 || !state.IsServer) ? OS_WINXP : OS_WINSERVER2003;
  } else if (major == 6) {
    code = minor == 0 ? OS_VISTA : minor == 1 ? OS_WIN7 : minor == 2 ? OS_WIN8 : OS_WIN81;
    // Server editions are the next code up, e.g. 6.1 on a server: OS_WIN7 0x10107 + 1 =
    // OS_WINSERVER2008R2 0x10108; any minor above 2 maps to OS_WIN81 first.
    if (state.IsServer) code += 1;
  } else {
    // Every major of 4 or more other than 4, 5 and 6 lands here; only exactly 10.0 on a server
    // gives the 2016 code, so a server with another major reads as OS_WIN10.
    code = (major == 10 && minor == 0 && state.IsServer) ? OS_WINSERVER2016 : OS_WIN10;
  }
  state.OsVersionCode = code;
  state.ProcessorCode = GetProcessorCode(probes.GetProcessorArchitecture());
}

bool IsServerProduct() {
  OSVERSIONINFOEXW version;
  ZeroMemory(&version, sizeof(version));
  version.dwOSVersionInfoSize = sizeof(version);
  // Only VER_NT_SERVER counts; a domain controller has its own product type.
  return GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version)) && version.wProductType == VER_NT_SERVER;
}

WORD GetProcessorArchitecture() {
  SYSTEM_INFO info;
  ZeroMemory(&info, sizeof(info));
  // The native information, so that a 32-bit process on x64 sees x64.
  if (!DynGetNativeSystemInfo(&info)) GetSystemInfo(&info);
  return info.wProcessorArchitecture;
}

char GetSystemDriveLetter() {
  char folder[MAX_PATH] = {};
  if (GetWindowsDirectoryA(folder, MAX_PATH) == 0) return 0;
  // Zero when the Windows folder cannot be read; otherwise its first character, e.g. C for
  // C:\Windows.
  return folder[0];
}

bool CanOpenSystemDriveReadWrite() {
  const char letter = GetSystemDriveLetter();
  if (letter == 0) return false;
  char device[8];
  // For drive C the volume path is \\.\C: , six characters plus the terminator, which fits the
  // 8-byte buffer.
  snprintf(device, sizeof(device), "\\\\.\\%c:", letter);
  // Opening the volume read-write is the whole test; the handle is closed at once.
  HANDLE volume = CreateFileA(device, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (volume == INVALID_HANDLE_VALUE) return false;
  CloseHandle(volume);
  return true;
}

bool IsNtFamily() {
  DetectPlatform();
  const OS_VERSION_CODE code = g_State.OsVersionCode;
  // NT means a known code outside the 95/98/Me range 0x10001 to 0x10003.
  return code != OS_UNKNOWN && (code < OS_WIN95 || code > OS_WINME);
}

bool IsVistaOrLater() {
  DetectPlatform();
  // True for every code from Vista 0x10105 through Server 2016 0x1010E, workstation or server.
  return g_State.OsVersionCode >= OS_VISTA && g_State.OsVersionCode <= OS_WINSERVER2016;
}

bool IsWindows10OrLater() {
  DetectPlatform();
  return g_State.OsVersionCode == OS_WIN10 || g_State.OsVersionCode == OS_WINSERVER2016;
}

bool Is64BitProcessor() {
  DetectPlatform();
  const DWORD processor = g_State.ProcessorCode;
  return processor == PROCESSOR_CODE_X64 || processor == PROCESSOR_CODE_IA64 || processor == PROCESSOR_CODE_ARM64;
}

bool HasRawSystemDriveAccess() {
  DetectPlatform();
  return g_State.RawSystemDriveAccess;
}

OS_VERSION_CODE GetOsVersionCode() {
  DetectPlatform();
  return g_State.OsVersionCode;
}

PLATFORM_STATE GetPlatformState() {
  DetectPlatform();
  return g_State;
}

void SetPlatformProbesForTest(const PLATFORM_PROBES* probes) {
  g_UseTestProbes = probes != nullptr;
  // A copy is kept, so the caller's struct need not outlive the call.
  if (probes) g_TestProbes = *probes;
}

void SetPlatformStateForTest(const PLATFORM_STATE& state) {
  g_State = state;
  // The pinned state wins over detection until ResetPlatformStateForTest.
  g_StateOverridden = true;
}

void ResetPlatformStateForTest() {
  g_State = kUndetected;
  g_StateOverridden = false;
  g_UseTestProbes = false;
}
