#include "setup/core/Setupprogram.h"

#include <windows.h>
#include <objbase.h>

namespace setup {

int RunSetupProgram(const wchar_t* title, const std::function<TForm*()>& makeForm) {
  // Libraries loaded from here on come from the system folder only, never
  // from the folder the program was started from. The libraries the program
  // links are loaded before this line runs: it links only those the system
  // always takes from its own folder and looks the others up when needed.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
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
