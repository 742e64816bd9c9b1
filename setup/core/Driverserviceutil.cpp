/*
 * Registers, starts, stops and deletes a kernel driver service through one replaceable control
 * object. The public functions forward to the object Control returns, which is the Service Control
 * Manager wrapper unless a test set another. Each wrapper method opens the manager and the service
 * for that call alone and closes both handles when it returns. Removal asks for a stop repeatedly
 * and then deletes the service.
 */
#include "setup/core/Driverserviceutil.h"

#include <vector>

#include "classlib/Vcl.h"
#include "foundation/Handleowner.h"
#include "setup/core/Setuppathutil.h"
#include "setup/core/Setupplatformutil.h"

namespace setup {

namespace {

// Traits for clHandleOwner: a null handle is empty, and a held one is closed with
// CloseServiceHandle.
struct ScHandleCloser {
  static SC_HANDLE Invalid() { return nullptr; }
  static bool IsValid(SC_HANDLE h) { return h != nullptr; }
  static void Close(SC_HANDLE h) { CloseServiceHandle(h); }
};
using clScHandle = clHandleOwner<SC_HANDLE, ScHandleCloser>;

// The error of the last failed call, read before any handle is closed.
DWORD Failure() { return GetLastError(); }

class clSystemServiceControl : public clServiceControl {
 public:
  DWORD CreateDriver(const std::wstring& serviceName, const std::wstring& imagePath, const std::wstring& loadOrderGroup,
                     DWORD startType) override {
    clScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager) return Failure();
    // The display name is the service name; no dependencies, account or password are given.
    clScHandle service(CreateServiceW(manager.Get(), serviceName.c_str(), serviceName.c_str(), SERVICE_ALL_ACCESS,
                                      SERVICE_KERNEL_DRIVER, startType, SERVICE_ERROR_NORMAL, imagePath.c_str(),
                                      loadOrderGroup.c_str(), nullptr, nullptr, nullptr, nullptr));
    // The result, and any last error, are taken before the destructors close the service handle
    // and then the manager.
    return service ? 0 : Failure();
  }

  DWORD Start(const std::wstring& serviceName) override {
    clScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager) return Failure();
    clScHandle service(OpenServiceW(manager.Get(), serviceName.c_str(), SERVICE_ALL_ACCESS));
    if (!service) return Failure();
    return StartServiceW(service.Get(), 0, nullptr) ? 0 : Failure();
  }

  DWORD QueryStop(const std::wstring& serviceName, DWORD* state) override {
    clScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager) return Failure();
    clScHandle service(OpenServiceW(manager.Get(), serviceName.c_str(), SERVICE_ALL_ACCESS));
    // Any failure to open, not only a missing service, is reported as stopped with 0.
    if (!service) {
      *state = SERVICE_STOPPED;
      return 0;
    }
    SERVICE_STATUS status = {};
    if (!QueryServiceStatus(service.Get(), &status)) return Failure();
    *state = status.dwCurrentState;
    if (status.dwCurrentState == SERVICE_STOPPED) return 0;
    // The state the stop request reports may still be short of stopped; a failed request leaves
    // *state as queried.
    if (!ControlService(service.Get(), SERVICE_CONTROL_STOP, &status)) return Failure();
    *state = status.dwCurrentState;
    return 0;
  }

  DWORD Delete(const std::wstring& serviceName) override {
    clScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager) return Failure();
    clScHandle service(OpenServiceW(manager.Get(), serviceName.c_str(), SERVICE_ALL_ACCESS));
    if (!service) return 0;
    return DeleteService(service.Get()) ? 0 : Failure();
  }

  DWORD QueryImagePath(const std::wstring& serviceName, std::wstring* imagePath) override {
    // Asks only for the rights a configuration query needs, unlike the other methods.
    clScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) return Failure();
    clScHandle service(OpenServiceW(manager.Get(), serviceName.c_str(), SERVICE_QUERY_CONFIG));
    if (!service) return Failure();
    DWORD needed = 0;
    // This first call only reports the size needed.
    QueryServiceConfigW(service.Get(), nullptr, 0, &needed);
    // With no size reported, a buffer of the bare structure lets the second call fail with its own
    // error.
    std::vector<BYTE> buffer(needed ? needed : sizeof(QUERY_SERVICE_CONFIGW));
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
    if (!QueryServiceConfigW(service.Get(), config, static_cast<DWORD>(buffer.size()), &needed)) return Failure();
    *imagePath = config->lpBinaryPathName ? config->lpBinaryPathName : L"";
    return 0;
  }
};

clServiceControl* g_control = nullptr;  // test-only replacement

clServiceControl& Control() { return g_control ? *g_control : GetSystemServiceControl(); }

const int STOP_ATTEMPTS = 100;

}  // namespace

clServiceControl& GetSystemServiceControl() {
  // Created on first use and kept for the life of the process.
  static clSystemServiceControl control;
  return control;
}

void SetServiceControlForTest(clServiceControl* control) { g_control = control; }

DWORD CreateDriverService(const std::wstring& serviceName, const std::wstring& imagePath,
                          const std::wstring& loadOrderGroup, DWORD startType) {
  return Control().CreateDriver(serviceName, imagePath, loadOrderGroup, startType);
}

DWORD StartDriverService(const std::wstring& serviceName) { return Control().Start(serviceName); }

DWORD QueryStopDriverService(const std::wstring& serviceName, DWORD* state) {
  return Control().QueryStop(serviceName, state);
}

DWORD DeleteDriverService(const std::wstring& serviceName) { return Control().Delete(serviceName); }

DWORD QueryDriverImagePath(const std::wstring& serviceName, std::wstring* imagePath) {
  return Control().QueryImagePath(serviceName, imagePath);
}

DWORD InstallDriverService() {
  std::wstring imagePath;
  switch (GetNativeArchitecture()) {
    case SETUP_ARCH_X86:
      imagePath = GetDriverFilePath(false);
      break;
    case SETUP_ARCH_X64:
      // GetDriverFilePath gets true only on a native x64 system.
      imagePath = GetDriverFilePath(true);
      break;
    default:
      break;  // IA64: no build of the driver
  }
  return CreateDriverService(kDriverServiceName, imagePath, L"Base", SERVICE_SYSTEM_START);
}

DWORD StartProxyDriver() { return StartDriverService(kDriverServiceName); }

DWORD RemoveProxyDriver() {
  DWORD state = 0;
  for (int i = 0; i < STOP_ATTEMPTS; ++i) {
    // Its result is ignored; only the state decides whether to keep asking.
    QueryStopDriverService(kDriverServiceName, &state);
    if (state == SERVICE_STOPPED) break;
    // There is no wait between requests: message processing is the only pause, and only when
    // Application is set.
    if (Application) Application->ProcessMessages();
  }
  // Deletion is tried even after 100 requests without a stop.
  return DeleteDriverService(kDriverServiceName);
}

}  // namespace setup
