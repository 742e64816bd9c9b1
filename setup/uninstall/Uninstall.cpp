// Program entry of the uninstaller.
#include <windows.h>

#include "setup/uninstall/Uninstallprogram.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return RunUninstallProgram(); }
