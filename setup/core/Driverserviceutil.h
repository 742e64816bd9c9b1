// The maker's proxy driver as a system-start kernel service: registered,
// started, stopped and deleted through the Service Control Manager. Results
// are 0 or the system error code (1056 already running, 1060 no such
// service, 1073 already registered).
#pragma once

#include <windows.h>

#include <string>

namespace setup {

// The service calls, behind one small interface so that tests can stand in
// for a kernel driver that never starts under Wine.
class clServiceControl {
 public:
  virtual ~clServiceControl() = default;
  virtual DWORD CreateDriver(const std::wstring& serviceName, const std::wstring& imagePath,
                             const std::wstring& loadOrderGroup, DWORD startType) = 0;
  virtual DWORD Start(const std::wstring& serviceName) = 0;
  // A service that does not open counts as stopped. state receives the
  // current state (or the one reported after a stop request).
  virtual DWORD QueryStop(const std::wstring& serviceName, DWORD* state) = 0;
  // A service that does not open gives 0.
  virtual DWORD Delete(const std::wstring& serviceName) = 0;
  // The image path the service is registered with; 0 or the system error.
  virtual DWORD QueryImagePath(const std::wstring& serviceName, std::wstring* imagePath) = 0;
};

// The Service Control Manager of this machine.
clServiceControl& GetSystemServiceControl();
// Test hook: the control every routine below uses (null: the system's).
void SetServiceControlForTest(clServiceControl* control);

DWORD CreateDriverService(const std::wstring& serviceName, const std::wstring& imagePath,
                          const std::wstring& loadOrderGroup, DWORD startType);
DWORD StartDriverService(const std::wstring& serviceName);
DWORD QueryStopDriverService(const std::wstring& serviceName, DWORD* state);
DWORD DeleteDriverService(const std::wstring& serviceName);
DWORD QueryDriverImagePath(const std::wstring& serviceName, std::wstring* imagePath);

// "VEXOURPX", kernel driver, system start, group "Base", image path by the
// native architecture. A service already registered keeps its settings.
DWORD InstallDriverService();
DWORD StartProxyDriver();
// Up to 100 stop requests (pumping messages between them) until the service
// is stopped, then its deletion; the deletion's result.
DWORD RemoveProxyDriver();

}  // namespace setup
