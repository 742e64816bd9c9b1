/*
 * Passes each service call to the system's service control under a mapped name, except Start,
 * which never reaches the system.
 */
#include "Roadservicecontrol.h"

#include "setup/core/Setuppathutil.h"

namespace {

setup::clServiceControl& System() { return setup::GetSystemServiceControl(); }

}  // namespace

// The driver's service takes the test's name; any other name gets a prefix, so an unexpected call
// still goes to a name of the test's making.
std::wstring RoadServiceControl::Mapped(const std::wstring& serviceName) const {
  return serviceName == setup::kDriverServiceName ? name_ : L"BBRoadTestUnexpected_" + serviceName;
}

DWORD RoadServiceControl::CreateDriver(const std::wstring& serviceName, const std::wstring& imagePath,
                                       const std::wstring& loadOrderGroup, DWORD startType) {
  return System().CreateDriver(Mapped(serviceName), imagePath, loadOrderGroup, startType);
}

DWORD RoadServiceControl::Start(const std::wstring&) {
  // Counted for Starts(), then answered as a driver that did not load.
  ++starts_;
  return ERROR_FILE_NOT_FOUND;
}

DWORD RoadServiceControl::QueryStop(const std::wstring& serviceName, DWORD* state) {
  return System().QueryStop(Mapped(serviceName), state);
}

DWORD RoadServiceControl::Delete(const std::wstring& serviceName) { return System().Delete(Mapped(serviceName)); }

DWORD RoadServiceControl::QueryImagePath(const std::wstring& serviceName, std::wstring* imagePath) {
  return System().QueryImagePath(Mapped(serviceName), imagePath);
}
