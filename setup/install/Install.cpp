// Program entry of the installer.
#include <windows.h>
#include <objbase.h>

#include "classlib/Vcl.h"
#include "setup/install/Mainwin.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // Libraries come from the system folder only, never from the download folder the setup runs from.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (FindWindowA("TApplication", "Install ")) return 0;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // shell links, firewall
  Application->Initialize();
  Application->SetTitle(L"Install ");
  Application->CreateForm(new TMainForm(Application));
  Application->Run();
  CoUninitialize();
  return 0;
}
