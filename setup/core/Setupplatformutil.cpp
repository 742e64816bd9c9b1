#include "setup/core/Setupplatformutil.h"

namespace setup {

namespace {

WORD SystemProcessorArchitecture() {
  SYSTEM_INFO info = {};
  GetSystemInfo(&info);
  // Only GetNativeSystemInfo sees past WOW64; it is missing before XP.
  HMODULE kernel = LoadLibraryW(L"Kernel32.DLL");
  if (kernel) {
    using NativeInfoFn = void(WINAPI*)(LPSYSTEM_INFO);
    auto native =
        reinterpret_cast<NativeInfoFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "GetNativeSystemInfo")));
    if (native) native(&info);
    FreeLibrary(kernel);
  }
  return info.wProcessorArchitecture;
}

bool SystemIsWow64() {
  HMODULE kernel = GetModuleHandleW(L"kernel32");
  if (!kernel) return false;
  using IsWow64Fn = BOOL(WINAPI*)(HANDLE, PBOOL);
  auto query = reinterpret_cast<IsWow64Fn>(reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process")));
  BOOL wow = FALSE;
  return query && query(GetCurrentProcess(), &wow) && wow;
}

const SETUP_PLATFORM_PROBES kSystemProbes = {SystemProcessorArchitecture, SystemIsWow64};
const SETUP_PLATFORM_PROBES* g_probes = &kSystemProbes;

}  // namespace

void SetSetupPlatformProbesForTest(const SETUP_PLATFORM_PROBES* probes) { g_probes = probes ? probes : &kSystemProbes; }

WORD GetProcessorArchitecture() { return g_probes->ProcessorArchitecture(); }

int GetNativeArchitecture() {
  switch (GetProcessorArchitecture()) {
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
