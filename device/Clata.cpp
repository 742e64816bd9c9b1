/*
 * Builds ATA register records and runs IDENTIFY and SMART on clAta through its virtual Execute
 * methods, which transports override; the base versions fail. The free functions cache valid
 * IDENTIFY data on the object and read model, serial and firmware texts from that cache.
 */
#include "device/Clata.h"

#include <cstring>

#include "device/Ataidentifyutil.h"

IDEREGS MakeAtaRegisters(uint8_t features, uint8_t count, uint8_t lbaLow, uint8_t lbaMid, uint8_t lbaHigh,
                         uint8_t device, uint8_t command) {
  IDEREGS r;
  r.bFeaturesReg = features;
  r.bSectorCountReg = count;
  // LBA low, mid and high go in the sector number and cylinder registers of IDEREGS.
  r.bSectorNumberReg = lbaLow;
  r.bCylLowReg = lbaMid;
  r.bCylHighReg = lbaHigh;
  r.bDriveHeadReg = device;
  r.bCommandReg = command;
  r.bReserved = 0;
  return r;
}

IDEREGS MakeSmartRegisters(uint8_t features, uint8_t device, uint8_t count, uint8_t lbaLow) {
  return MakeAtaRegisters(features, count, lbaLow, SMART_LBA_MID, SMART_LBA_HIGH, device, ATA_CMD_SMART);
}

uint16_t SmartStatusOf(const IDEREGS& returned) {
  // A reply with 0x4F and 0xC2 gives SMART_STATUS_GOOD (0x4FC2); 0xF4 and 0x2C give
  // SMART_STATUS_EXCEEDED.
  return static_cast<uint16_t>((returned.bCylLowReg << 8) | returned.bCylHighReg);
}

// Only the exact name "clAta" matches here.
bool clAta::IsKindOf(const char* className) { return className && strcmp(className, "clAta") == 0; }

bool clAta::Identify(uint8_t* buffer) {
  if (!buffer) return false;
  IDEREGS r = MakeAtaRegisters(0, 0, 0, 0, 0, DeviceRegister, ATA_CMD_IDENTIFY);
  return ExecuteDataIn(&r, buffer, ATA_IDENTIFY_SIZE);
}

uint16_t clAta::SmartReturnStatus() {
  IDEREGS r = MakeSmartRegisters(SMART_RETURN_STATUS, DeviceRegister);
  IDEREGS returned = {};
  // A failed command gives 0, which matches neither status constant.
  if (!ExecuteNoData(&r, &returned)) return 0;
  return SmartStatusOf(returned);
}

bool clAta::SmartReadThresholds(uint8_t* buffer) {
  IDEREGS r = MakeSmartRegisters(SMART_READ_THRESHOLDS, DeviceRegister);
  return ExecuteDataIn(&r, buffer, 512);
}

bool clAta::SmartReadData(uint8_t* buffer) {
  IDEREGS r = MakeSmartRegisters(SMART_READ_DATA, DeviceRegister);
  return ExecuteDataIn(&r, buffer, 512);
}

bool clAta::SmartExecuteOffline(uint8_t subcommand) {
  // The offline subcommand travels in LBA low.
  IDEREGS r = MakeSmartRegisters(SMART_EXECUTE_OFFLINE, DeviceRegister, 0, subcommand);
  return ExecuteNoData(&r, nullptr);
}

std::unique_ptr<uint8_t[]> ReadIdentify(clAta* ata) {
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[ATA_IDENTIFY_SIZE]());
  // Data that fails the text or checksum rules is dropped.
  if (!ata->Identify(buffer.get()) || !IsIdentifyValid(buffer.get())) return nullptr;
  return buffer;
}

const uint8_t* GetCachedIdentify(clAta* ata) {
  if (!ata) return nullptr;
  if (!ata->IdentifyData) {
    // A failed read leaves the cache null, so the next call tries again.
    ata->IdentifyData = ReadIdentify(ata);
    // The transport is closed after every read attempt, whether it succeeded or not.
    ata->Close();
  }
  return ata->IdentifyData.get();
}

namespace {

bool GetCachedText(clAta* ata, char* out, void (*get)(const uint8_t*, char*)) {
  const uint8_t* data = GetCachedIdentify(ata);
  if (!data || !out) return false;
  get(data, out);
  return true;
}

}  // namespace

bool GetAtaModel(clAta* ata, char* out) { return GetCachedText(ata, out, GetIdentifyModel); }
bool GetAtaSerial(clAta* ata, char* out) { return GetCachedText(ata, out, GetIdentifySerial); }
bool GetAtaFirmware(clAta* ata, char* out) { return GetCachedText(ata, out, GetIdentifyFirmware); }

bool ReadCheckedSmartData(clAta* ata, uint8_t* buffer) {
  // Accepted only when the 512 bytes sum to 0 mod 256.
  return ata && buffer && ata->SmartReadData(buffer) && ByteSum512(buffer) == 0;
}
