#pragma once
// SCSI transport of the NT family: SCSI pass-through on the disk's interface
// path, in the header layout the processor (not the build) calls for.

#include <string>

#include "device/Clscsi.h"
#include "device/Devicedllfun.h"

class clNtScsi : public clScsi {
 public:
  explicit clNtScsi(const char* devicePath) : DevicePath(devicePath ? devicePath : "") {}
  bool IsKindOf(const char* className) override;
  void Open() override;
  void Close() override { Handle.Reset(); }
  bool SendNoData(const uint8_t* cdb, uint32_t cdbLength) override;
  bool SendDataIn(const uint8_t* cdb, uint32_t cdbLength, void* buffer, uint32_t& length) override;
  bool SendDataOut(const uint8_t* cdb, uint32_t cdbLength, const void* buffer, uint32_t& length) override;

  std::string DevicePath;
  uint8_t PortNumber = 0;
  DeviceHandle Handle;
  bool WideLayout = false;  // the 56-byte header of a 64-bit system's driver
};
