// Processor architecture of the system and whether this process runs under
// WOW64. The setup programs choose the driver build and the driver folder by
// them.
#pragma once

#include <windows.h>

namespace setup {

// Native architectures as the setup code numbers them.
const int SETUP_ARCH_X86 = 0;
const int SETUP_ARCH_X64 = 1;
const int SETUP_ARCH_IA64 = 2;

// 0 x86 (and anything unknown), 1 x64, 2 IA64, from the native processor
// architecture as the platform detection reads it.
int GetNativeArchitecture();
// The process is a 32-bit one on a 64-bit Windows.
bool IsWow64();

// The system queries behind the two answers. Tests set their own (the test
// build is a 64-bit process, the release a 32-bit one); null restores the
// system's.
struct SETUP_PLATFORM_PROBES {
  WORD (*ProcessorArchitecture)();
  bool (*IsWow64Process)();
};
void SetSetupPlatformProbesForTest(const SETUP_PLATFORM_PROBES* probes);

}  // namespace setup
