// The uninstaller as the whole-road test installs it: the uninstaller's own
// program entry and window, run in the test's throwaway world, which it
// joins from the environment the test starts it with.
#include <windows.h>

#include <string>

#include "Roadservicecontrol.h"
#include "Setupfixture.h"
#include "setup/uninstall/Uninstallprogram.h"

namespace {

std::wstring Environment(const wchar_t* name) {
  wchar_t value[1024] = {};
  DWORD length = GetEnvironmentVariableW(name, value, 1024);
  return length && length < 1024 ? std::wstring(value, length) : std::wstring();
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  std::wstring root = Environment(L"BB_ROAD_WORLD");
  std::wstring machine = Environment(L"BB_ROAD_MACHINE_KEY");
  std::wstring service = Environment(L"BB_ROAD_SERVICE");
  // Outside its world it removes nothing.
  if (root.empty() || machine.empty() || service.empty() || !JoinSetupWorld(root, machine)) return 2;
  std::wstring programFiles = Environment(L"BB_ROAD_PROGRAM_FILES");
  if (!programFiles.empty()) UseWorldProgramFiles(programFiles);
  RoadServiceControl services(service);
  setup::SetServiceControlForTest(&services);
  return RunUninstallProgram();
}
