// Program entry of the installer.
#include <windows.h>

#include "setup/core/Setupprogram.h"
#include "setup/install/Mainwin.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  return setup::RunSetupProgram(L"Install ", [] { return new TMainForm(Application); });
}
