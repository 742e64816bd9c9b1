#pragma once
// The ATA command interface of the disk layer: register commands (IDENTIFY
// DEVICE and the SMART feature set) that every transport carries its own way.

#include <windows.h>
#include <cstdint>
#include <memory>

// IDEREGS (winioctl.h) is the 8-byte register record of every ATA command:
// features, sector count, LBA low, mid, high, device/head, command, reserved.

enum : uint8_t {
  ATA_CMD_IDENTIFY = 0xEC,
  ATA_CMD_SMART = 0xB0,
  SMART_READ_DATA = 0xD0,
  SMART_READ_THRESHOLDS = 0xD1,
  SMART_EXECUTE_OFFLINE = 0xD4,
  SMART_RETURN_STATUS = 0xDA,
  SMART_LBA_MID = 0x4F,
  SMART_LBA_HIGH = 0xC2,
};
enum : uint16_t { SMART_STATUS_GOOD = 0x4FC2, SMART_STATUS_EXCEEDED = 0xF42C };

IDEREGS MakeAtaRegisters(uint8_t features, uint8_t count, uint8_t lbaLow, uint8_t lbaMid, uint8_t lbaHigh,
                         uint8_t device, uint8_t command);
// A SMART command (LBA mid 0x4F, LBA high 0xC2, command 0xB0).
IDEREGS MakeSmartRegisters(uint8_t features, uint8_t device, uint8_t count = 0, uint8_t lbaLow = 0);
// (returned LBA mid << 8) | returned LBA high.
uint16_t SmartStatusOf(const IDEREGS& returned);

class clAta {
 public:
  clAta() = default;
  virtual ~clAta() = default;
  clAta(const clAta&) = delete;
  clAta& operator=(const clAta&) = delete;

  virtual bool IsKindOf(const char* className);
  virtual void Open() {}
  virtual void Close() {}
  virtual bool ExecuteNoData(const IDEREGS*, IDEREGS*) { return false; }
  virtual bool ExecuteDataIn(const IDEREGS*, void*, uint32_t) { return false; }
  virtual bool ExecuteDataOut(const IDEREGS*, const void*, uint32_t) { return false; }
  virtual bool Identify(uint8_t* buffer);
  virtual uint16_t SmartReturnStatus();
  virtual bool SmartReadThresholds(uint8_t* buffer);
  virtual bool SmartReadData(uint8_t* buffer);
  virtual bool SmartExecuteOffline(uint8_t subcommand);
  virtual bool ReadSectors(uint64_t, uint32_t, void*, uint32_t) { return false; }
  virtual bool WriteSectors(uint64_t, uint32_t, const void*, uint32_t) { return false; }

  uint8_t DeviceRegister = 0xA0;
  std::unique_ptr<uint8_t[]> IdentifyData;  // the last valid IDENTIFY data; null until read
};

// 512 bytes of valid IDENTIFY data, or null.
std::unique_ptr<uint8_t[]> ReadIdentify(clAta* ata);
// The cached IDENTIFY data, read (and the transport closed) when missing.
const uint8_t* GetCachedIdentify(clAta* ata);
// Texts of the cached data (41, 21 and 9 bytes); false when there is none.
bool GetAtaModel(clAta* ata, char* out);
bool GetAtaSerial(clAta* ata, char* out);
bool GetAtaFirmware(clAta* ata, char* out);
// SMART READ DATA whose 512 bytes sum to 0.
bool ReadCheckedSmartData(clAta* ata, uint8_t* buffer);
