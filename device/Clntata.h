#pragma once
// ATA transports of the NT family: ATA pass-through with the SMART control
// codes (ATA, ATAPI and SATA buses) and the SCSI miniport SMART codes (SCSI,
// RAID and iSCSI buses).

#include <string>

#include "device/Clata.h"
#include "device/Devicedllfun.h"

class clDisk;

class clNtAta : public clAta {
 public:
  explicit clNtAta(const char* devicePath) : DevicePath(devicePath ? devicePath : "") {}
  bool IsKindOf(const char* className) override;
  void Open() override;
  void Close() override { Handle.Reset(); }

  std::string DevicePath;  // the disk's interface path
  DeviceHandle Handle;
};

class clNtIdeAta : public clNtAta {
 public:
  using clNtAta::clNtAta;
  bool IsKindOf(const char* className) override;
  bool ExecuteNoData(const IDEREGS* registers, IDEREGS* returned) override;
  bool ExecuteDataIn(const IDEREGS* registers, void* buffer, uint32_t length) override;
  bool ExecuteDataOut(const IDEREGS* registers, const void* buffer, uint32_t length) override;
  bool Identify(uint8_t* buffer) override;
  uint16_t SmartReturnStatus() override;
  bool SmartReadThresholds(uint8_t* buffer) override;
  bool SmartReadData(uint8_t* buffer) override;
  bool SmartExecuteOffline(uint8_t subcommand) override;

  uint8_t DeviceNumber = 255;  // the drive number of the SMART codes

 private:
  bool ReceiveSmart(const IDEREGS& registers, uint8_t* buffer);
};

class clNtScsiAta : public clNtAta {
 public:
  using clNtAta::clNtAta;
  bool IsKindOf(const char* className) override;
  bool Identify(uint8_t* buffer) override;
  uint16_t SmartReturnStatus() override;
  bool SmartReadThresholds(uint8_t* buffer) override;
  bool SmartReadData(uint8_t* buffer) override;
  bool SmartExecuteOffline(uint8_t subcommand) override;

  uint8_t TargetId = 0;

 private:
  bool MiniportDataIn(DWORD controlCode, const IDEREGS& registers, uint8_t* buffer);
};

// Made on the disk's interface path and opened; null when the device cannot
// be opened (or, for the miniport transport, has no SCSI address).
clAta* OpenNtIdeAta(clDisk* disk);
clAta* OpenNtScsiAta(clDisk* disk);
