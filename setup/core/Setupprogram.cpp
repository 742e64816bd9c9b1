#include "setup/core/Setupprogram.h"

#include <windows.h>
#include <objbase.h>

#include "foundation/Dllfunutil.h"

namespace setup {

bool UseSystemFolderForLibraries() {
  // Windows 8 has the entry; Vista and 7 only with a loader update, so it is
  // looked up: a static import would keep the program from starting there.
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  SetDefaultDllDirectoriesFn setDefault = nullptr;
  ResolveDllEntry(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories", setDefault);
  if (setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) return true;
  // Without it the current folder at least leaves the search order.
  SetDllDirectoryW(L"");
  return false;
}

int RunSetupProgram(const wchar_t* title, const std::function<TForm*()>& makeForm) {
  // Libraries loaded from here on come from the system folder only, never
  // from the folder the program was started from. The libraries the program
  // links are loaded before this line runs: it links only those the system
  // always takes from its own folder and looks the others up when needed.
  UseSystemFolderForLibraries();
  if (FindWindowW(L"TApplication", title)) return 0;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // shell links, firewall
  Application->Initialize();
  Application->SetTitle(title);
  Application->CreateForm(makeForm());
  Application->Run();
  CoUninitialize();
  return 0;
}

}  // namespace setup
