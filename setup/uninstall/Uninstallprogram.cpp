/*
 * Hands the uninstaller's title and main-form factory to the shared setup runner.
 */
#include "setup/uninstall/Uninstallprogram.h"

#include "setup/core/Setupprogram.h"
#include "setup/uninstall/Mainwin.h"

int RunUninstallProgram() {
  return setup::RunSetupProgram(L"Uninstall ", [] { return new TMainForm(Application); });
}
