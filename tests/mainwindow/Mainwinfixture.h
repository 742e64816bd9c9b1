// Shared set-up of the main window tests: the user's application-data folder
// points at a fresh temporary folder, so "LangSet.ini" and the data folder
// are the test's own.
#pragma once

#include <shlobj.h>

#include <string>

#include "foundation/Platformutil.h"
#include "foundation/Winfolderutil.h"
#include "tests/support/Tempfolder.h"

class AppDataRedirect {
 public:
  AppDataRedirect() { SetSpecialFolderOverrideForTests(CSIDL_APPDATA, temp_.Path()); }
  ~AppDataRedirect() { SetSpecialFolderOverrideForTests(CSIDL_APPDATA, std::wstring()); }
  AppDataRedirect(const AppDataRedirect&) = delete;
  AppDataRedirect& operator=(const AppDataRedirect&) = delete;
  const std::wstring& Path() const { return temp_.Path(); }

 private:
  TempFolder temp_;
};

// A Linux path as Wine shows it ("Z:" maps "/").
inline std::wstring WinePathOf(const char* linuxPath) {
  std::wstring out = L"Z:";
  for (const char* p = linuxPath; *p; ++p) out += *p == '/' ? L'\\' : static_cast<wchar_t>(*p);
  return out;
}

// The platform the device code sees: 64-bit Windows 10.
inline void SetWin10PlatformForTest() {
  PLATFORM_STATE state = {};
  state.OsVersionCode = OS_WIN10;
  state.ProcessorCode = PROCESSOR_CODE_X64;
  state.Major = 10;
  SetPlatformStateForTest(state);
}
