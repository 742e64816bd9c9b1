// The system's Service Control Manager under a name of the test, so that a
// product service of the machine is never touched. A kernel driver is never
// started: Start only counts and answers as a driver that did not load.
#pragma once

#include <string>

#include "setup/core/Driverserviceutil.h"

class RoadServiceControl : public setup::clServiceControl {
 public:
  explicit RoadServiceControl(const std::wstring& name) : name_(name) {}
  const std::wstring& Name() const { return name_; }
  int Starts() const { return starts_; }
  DWORD CreateDriver(const std::wstring& serviceName, const std::wstring& imagePath, const std::wstring& loadOrderGroup,
                     DWORD startType) override;
  DWORD Start(const std::wstring& serviceName) override;
  DWORD QueryStop(const std::wstring& serviceName, DWORD* state) override;
  DWORD Delete(const std::wstring& serviceName) override;
  DWORD QueryImagePath(const std::wstring& serviceName, std::wstring* imagePath) override;

 private:
  std::wstring Mapped(const std::wstring& serviceName) const;
  std::wstring name_;
  int starts_ = 0;
};
