/*
 * Declares the directly attached NVMe disk classes, which keep a device path and a handle, and the
 * buffer layout constants their requests use.
 */
#pragma once
// NVMe disks attached directly, reached through the system's NVMe protocol
// commands (Windows 10 or later).

#include <string>

#include "device/Clnvme.h"
#include "device/Devicedllfun.h"

enum : DWORD { IOCTL_CODE_STORAGE_PROTOCOL_COMMAND = 0x2DD3C0 };
enum : uint32_t {
  PROTOCOL_COMMAND_HEADER = 80,
  // The command entry goes at byte 80, and the data follows it at byte 144 from the start of the
  // command buffer.
  PROTOCOL_COMMAND_DATA_AT = 144,
  PROTOCOL_PROPERTY_ID = 49,
  // In a property query the record starts at byte 8 and is 40 bytes long; the data offset in the
  // reply counts from the record's start.
  PROTOCOL_RECORD_AT = 8,
  PROTOCOL_RECORD_SIZE = 40,
};

class clWinNvme : public clNvme {
 public:
  // A null path becomes empty, and Open then opens nothing.
  explicit clWinNvme(const char* devicePath) : DevicePath(devicePath ? devicePath : "") {}
  bool IsKindOf(const char* className) override;
  void Open() override;
  void Close() override { Handle.Reset(); }

  std::string DevicePath;
  DeviceHandle Handle;
};

class clW10Nvme : public clWinNvme {
 public:
  using clWinNvme::clWinNvme;
  bool IsKindOf(const char* className) override;
  bool AdminNoData(bool admin, const uint8_t* entry, uint8_t* completion) override;
  bool AdminDataIn(bool admin, const uint8_t* entry, void* buffer, uint32_t length, uint8_t* completion) override;
  bool AdminDataOut(bool admin, const uint8_t* entry, const void* buffer, uint32_t length,
                    uint8_t* completion) override;
  bool Identify(uint32_t nsid, uint8_t cns, uint8_t* buffer) override;
  bool GetLogPage(uint8_t logId, uint32_t dwordsMinusOne, void* buffer, uint32_t length) override;

 private:
  DWORD SendProtocolCommand(bool admin, const uint8_t* entry, void* in, const void* out, uint32_t length,
                            uint8_t* completion);
  // Returns zero on success or a Windows error code; buffer may not be null, and lengths above
  // 0x1000000 are refused.
  DWORD QueryProtocolData(uint32_t dataType, uint32_t value, uint32_t subValue, void* buffer, uint32_t length);
};
