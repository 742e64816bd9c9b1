#include "setup/uninstall/Uninstallprogram.h"

#include <windows.h>
#include <objbase.h>

#include "classlib/Vcl.h"
#include "setup/uninstall/Mainwin.h"

int RunUninstallProgram() {
  // Libraries come from the system folder only, never from the folder the program was started from.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (FindWindowW(L"TApplication", L"Uninstall ")) return 0;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // shell links
  Application->Initialize();
  Application->SetTitle(L"Uninstall ");
  Application->CreateForm(new TMainForm(Application));
  Application->Run();
  CoUninitialize();
  return 0;
}
