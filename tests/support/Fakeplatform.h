#pragma once
// Lets a test pretend that the program runs on another Windows (family,
// version, processor, raw disk rights). The real platform is detected again
// when the object goes away.
#include "foundation/Platformutil.h"

class ScopedFakePlatform {
 public:
  explicit ScopedFakePlatform(OS_VERSION_CODE code, DWORD processorCode = PROCESSOR_CODE_X86,
                              bool rawSystemDriveAccess = false, bool server = false) {
    const PLATFORM_STATE state = {code, processorCode, server, rawSystemDriveAccess, 0, 0, 0};
    SetPlatformStateForTest(state);
  }
  ~ScopedFakePlatform() {
    ResetPlatformStateForTest();
    DetectPlatform();
  }
  ScopedFakePlatform(const ScopedFakePlatform&) = delete;
  ScopedFakePlatform& operator=(const ScopedFakePlatform&) = delete;
};
