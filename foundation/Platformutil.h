#pragma once
// Which Windows family, version and processor the program runs on, found out
// once per process. Every query runs DetectPlatform first.
#include <windows.h>

// Platform code. High half: the family (0x0001 Windows 95/98/Me, 0x0101 NT).
// On NT an odd low half is a workstation edition and the next even value the
// server edition of the same version.
typedef DWORD OS_VERSION_CODE;
constexpr OS_VERSION_CODE OS_UNKNOWN = 0;
constexpr OS_VERSION_CODE OS_WIN95 = 0x10001;
constexpr OS_VERSION_CODE OS_WIN98 = 0x10002;
constexpr OS_VERSION_CODE OS_WINME = 0x10003;  // 4.x with any other minor
constexpr OS_VERSION_CODE OS_NT4 = 0x10101;    // any NT major up to 4
constexpr OS_VERSION_CODE OS_WIN2000 = 0x10102;
constexpr OS_VERSION_CODE OS_WINXP = 0x10103;  // also 5.2 workstation (x64 XP)
constexpr OS_VERSION_CODE OS_WINSERVER2003 = 0x10104;
constexpr OS_VERSION_CODE OS_VISTA = 0x10105;
constexpr OS_VERSION_CODE OS_WINSERVER2008 = 0x10106;
constexpr OS_VERSION_CODE OS_WIN7 = 0x10107;
constexpr OS_VERSION_CODE OS_WINSERVER2008R2 = 0x10108;
constexpr OS_VERSION_CODE OS_WIN8 = 0x10109;
constexpr OS_VERSION_CODE OS_WINSERVER2012 = 0x1010A;
constexpr OS_VERSION_CODE OS_WIN81 = 0x1010B;  // 6.3 and any higher 6.x
constexpr OS_VERSION_CODE OS_WINSERVER2012R2 = 0x1010C;
constexpr OS_VERSION_CODE OS_WIN10 = 0x1010D;          // 10.0 and every later major
constexpr OS_VERSION_CODE OS_WINSERVER2016 = 0x1010E;  // 10.0 server

// Processor code of the system (the native one, also for a 32-bit process on x64).
constexpr DWORD PROCESSOR_CODE_OTHER = 0;
constexpr DWORD PROCESSOR_CODE_X86 = 1;
constexpr DWORD PROCESSOR_CODE_X64 = 2;
constexpr DWORD PROCESSOR_CODE_IA64 = 3;
constexpr DWORD PROCESSOR_CODE_ARM64 = 4;

struct PLATFORM_STATE {
  OS_VERSION_CODE OsVersionCode;  // 0: not detected or unknown platform
  DWORD ProcessorCode;
  bool IsServer;              // product type 3; a domain controller does not count
  bool RawSystemDriveAccess;  // the system drive's volume opened read-write at detection
  DWORD Major, Minor, Build;  // the numbers the code was computed from
};

void DetectPlatform();
bool IsNtFamily();
bool IsVistaOrLater();
bool IsWindows10OrLater();
bool Is64BitProcessor();
bool HasRawSystemDriveAccess();
OS_VERSION_CODE GetOsVersionCode();
// The whole detected state (runs DetectPlatform first).
PLATFORM_STATE GetPlatformState();

// Steps of detection. Each is small and free of hidden state so that the
// mapping from version numbers to codes can be checked case by case.
OS_VERSION_CODE Get9xVersionCode(DWORD major, DWORD minor);
DWORD GetProcessorCode(WORD processorArchitecture);
bool IsServerProduct();
WORD GetProcessorArchitecture();
char GetSystemDriveLetter();
bool CanOpenSystemDriveReadWrite();

// The system queries detection asks; tests replace them to pretend to be
// another Windows.
struct PLATFORM_PROBES {
  BOOL(WINAPI* GetVersionExA)(LPOSVERSIONINFOA info);
  bool (*IsServerProduct)();
  WORD (*GetProcessorArchitecture)();
  bool (*CanOpenSystemDriveReadWrite)();
};
// The probes of the running system.
const PLATFORM_PROBES& GetSystemPlatformProbes();

// Fills OsVersionCode, ProcessorCode and IsServer from state.Major and state.Minor
// of an NT system. The server and processor probes are asked only where the
// version needs them (never below major 4; no processor query for 4.x and 5.0).
void ComputeNtVersionCode(PLATFORM_STATE& state, const PLATFORM_PROBES& probes);

// Test hooks; production code never calls them.
// Use these probes for the next detections (null: the system's own).
void SetPlatformProbesForTest(const PLATFORM_PROBES* probes);
// Pretend to run on the given platform; detection is skipped until reset.
void SetPlatformStateForTest(const PLATFORM_STATE& state);
// Back to "not detected" with the system's probes: the next query detects again.
void ResetPlatformStateForTest();
