/*
 * Answers the architecture and WOW64 questions through a probe table. The table defaults to the
 * system queries, and SetSetupPlatformProbesForTest can swap it; passing null restores the system
 * table.
 */
#include "setup/core/Setupplatformutil.h"

#include "foundation/Platformutil.h"

namespace setup {

namespace {

WORD SystemProcessorArchitecture() {
  DetectPlatform();  // loads the table that reaches GetNativeSystemInfo
  return ::GetProcessorArchitecture();
}

bool SystemIsWow64() {
  HMODULE kernel = GetModuleHandleW(L"kernel32");
  if (!kernel) return false;
  using IsWow64Fn = BOOL(WINAPI*)(HANDLE, PBOOL);
  // IsWow64Process is looked up at run time. When the entry is absent or the call fails, the
  // process counts as not WOW64.
  auto query = reinterpret_cast<IsWow64Fn>(reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process")));
  BOOL wow = FALSE;
  return query && query(GetCurrentProcess(), &wow) && wow;
}

const SETUP_PLATFORM_PROBES kSystemProbes = {SystemProcessorArchitecture, SystemIsWow64};
const SETUP_PLATFORM_PROBES* g_probes = &kSystemProbes;

}  // namespace

void SetSetupPlatformProbesForTest(const SETUP_PLATFORM_PROBES* probes) { g_probes = probes ? probes : &kSystemProbes; }

int GetNativeArchitecture() {
  // Only IA64 and AMD64 get their own values; every other code, unknown ones included, maps to
  // x86.
  switch (g_probes->ProcessorArchitecture()) {
    case PROCESSOR_ARCHITECTURE_IA64:
      return SETUP_ARCH_IA64;
    case PROCESSOR_ARCHITECTURE_AMD64:
      return SETUP_ARCH_X64;
    default:
      return SETUP_ARCH_X86;
  }
}

bool IsWow64() { return g_probes->IsWow64Process(); }

}  // namespace setup
