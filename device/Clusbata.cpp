/*
 * Carries ATA commands to disks behind USB bridges by packing the ATA register record into a SCSI
 * CDB and sending it through the owned clScsi. Each bridge class builds its CDB with a local
 * helper (SatCdb12 or SatCdb16, JmCdb, AsmCdb) fed by TaskFile, then sends it through ReadExactly
 * or WriteExactly, which open the device and require the whole transfer. Only the ASMedia class
 * can read registers back, through a second E7 command after a no-data command; the SAT and
 * JMicron no-data paths refuse a caller that asks for registers. IsKindOf walks up the class chain
 * by name.
 */
#include "device/Clusbata.h"

#include <cstring>

#include "device/Ataidentifyutil.h"

namespace {

// A null name matches no class, so every IsKindOf in the chain returns false for null.
bool NameIs(const char* className, const char* name) { return className && strcmp(className, name) == 0; }

// tf0 to tf6 of the register record.
void TaskFile(const IDEREGS* r, uint8_t tf[7]) {
  // Every CDB builder below indexes tf by this order: 0 features, 1 count, 2 sector number, 3
  // cylinder low, 4 cylinder high, 5 device, 6 command.
  tf[0] = r->bFeaturesReg;
  tf[1] = r->bSectorCountReg;
  tf[2] = r->bSectorNumberReg;
  tf[3] = r->bCylLowReg;
  tf[4] = r->bCylHighReg;
  tf[5] = r->bDriveHeadReg;
  tf[6] = r->bCommandReg;
}

// Only count and device vary: the SAT class passes count 1 with device 0xA0, the JMicron class
// count 0 with its PortDevice, and the ASMedia class count 0 with 0xE0.
IDEREGS IdentifyRegisters(uint8_t count, uint8_t device) {
  return MakeAtaRegisters(0, count, 0, 0, 0, device, ATA_CMD_IDENTIFY);
}

}  // namespace

bool clUsbAta::IsKindOf(const char* className) { return NameIs(className, "clUsbAta") || clAta::IsKindOf(className); }

// Open and Close forward to the SCSI device and do nothing when Scsi is null.
void clUsbAta::Open() {
  if (Scsi) Scsi->Open();
}

void clUsbAta::Close() {
  if (Scsi) Scsi->Close();
}

// transferred starts at the requested size, and the call fails unless the device reports that same
// count back, so a short read is a failure. A null buffer is allowed only with zero length. Open
// runs before every command.
bool clUsbAta::ReadExactly(const uint8_t* cdb, uint32_t cdbLength, void* buffer, uint32_t length) {
  if (!Scsi || (!buffer && length)) return false;
  Open();
  uint32_t transferred = length;
  return Scsi->SendDataIn(cdb, cdbLength, buffer, transferred) && transferred == length;
}

// Same rule for data out; JMicron no-data commands come through here with a null buffer and length
// 0.
bool clUsbAta::WriteExactly(const uint8_t* cdb, uint32_t cdbLength, const void* buffer, uint32_t length) {
  if (!Scsi || (!buffer && length)) return false;
  Open();
  uint32_t transferred = length;
  return Scsi->SendDataOut(cdb, cdbLength, buffer, transferred) && transferred == length;
}

// ---- SAT: ATA PASS-THROUGH (12) and (16) ----

namespace {

// Byte 1 (protocol) and byte 2 (transfer flags) come from the caller, bytes 3 to 9 are the
// task-file registers, and the last two bytes stay zero. Without withCount the sector count byte
// goes out as zero, which is what the no-data path needs.
void SatCdb12(uint8_t cdb[12], uint8_t protocol, uint8_t transfer, const IDEREGS* r, bool withCount) {
  uint8_t tf[7];
  TaskFile(r, tf);
  const uint8_t bytes[12] = {0xA1,  protocol, transfer, tf[0], withCount ? tf[1] : uint8_t(0), tf[2], tf[3], tf[4],
                             tf[5], tf[6],    0,        0};
  memcpy(cdb, bytes, 12);
}

// Builds the 48-bit READ or WRITE SECTORS EXT (0x24, 0x34) with the extend bit set in byte 1. Each
// LBA byte pair carries a high and a low half: lba 0x123456789A makes bytes 7 to 12 read 34 9A 12
// 78 00 56. Device byte 0xE0 sets the LBA mode bit.
void SatCdb16(uint8_t cdb[16], bool write, uint64_t lba, uint32_t count) {
  const uint8_t bytes[16] = {0x85,
                             static_cast<uint8_t>(write ? 0x0B : 0x09),
                             static_cast<uint8_t>(write ? 0x06 : 0x0E),
                             0,
                             0,
                             static_cast<uint8_t>(count >> 8),
                             static_cast<uint8_t>(count),
                             static_cast<uint8_t>(lba >> 24),
                             static_cast<uint8_t>(lba),
                             static_cast<uint8_t>(lba >> 32),
                             static_cast<uint8_t>(lba >> 8),
                             static_cast<uint8_t>(lba >> 40),
                             static_cast<uint8_t>(lba >> 16),
                             0xE0,
                             static_cast<uint8_t>(write ? 0x34 : 0x24),
                             0};
  memcpy(cdb, bytes, 16);
}

}  // namespace

bool clSatUsbAta::IsKindOf(const char* className) {
  return NameIs(className, "clSatUsbAta") || clUsbAta::IsKindOf(className);
}

bool clSatUsbAta::ExecuteNoData(const IDEREGS* registers, IDEREGS* returned) {
  // This path has no register read-back, so a non-null returned fails before anything is sent.
  if (returned || !Scsi) return false;
  uint8_t cdb[12];
  SatCdb12(cdb, 0x06, 0x0E, registers, false);
  Open();
  return Scsi->SendNoData(cdb, sizeof cdb);
}

bool clSatUsbAta::ExecuteDataIn(const IDEREGS* registers, void* buffer, uint32_t length) {
  uint8_t cdb[12];
  // Flags 0x0E read toward the host with the length taken from the sector count in blocks; the
  // data-out path uses 0x06, which differs only in the direction bit.
  SatCdb12(cdb, 0x08, 0x0E, registers, true);
  return ReadExactly(cdb, sizeof cdb, buffer, length);
}

bool clSatUsbAta::ExecuteDataOut(const IDEREGS* registers, const void* buffer, uint32_t length) {
  uint8_t cdb[12];
  SatCdb12(cdb, 0x0A, 0x06, registers, true);
  return WriteExactly(cdb, sizeof cdb, buffer, length);
}

bool clSatUsbAta::Identify(uint8_t* buffer) {
  IDEREGS r = IdentifyRegisters(1, 0xA0);
  // buffer is tested first, so a null buffer sends nothing.
  return buffer && ExecuteDataIn(&r, buffer, ATA_IDENTIFY_SIZE);
}

bool clSatUsbAta::SmartReadThresholds(uint8_t* buffer) {
  IDEREGS r = MakeSmartRegisters(SMART_READ_THRESHOLDS, 0xE0, 1);
  // Both SMART reads move exactly one 512-byte sector; a shorter reply fails in ReadExactly.
  return ExecuteDataIn(&r, buffer, 512);
}

bool clSatUsbAta::SmartReadData(uint8_t* buffer) {
  IDEREGS r = MakeSmartRegisters(SMART_READ_DATA, 0xE0, 1);
  return ExecuteDataIn(&r, buffer, 512);
}

bool clSatUsbAta::ReadSectors(uint64_t lba, uint32_t count, void* buffer, uint32_t sectorSize) {
  uint64_t length = static_cast<uint64_t>(count) * sectorSize;
  // The count must fit the 16-bit count field and the byte total a 32-bit length: with 512-byte
  // sectors, 65535 sectors give 33553920 bytes and pass, while 65536 is refused.
  if (count > 0xFFFF || length > 0xFFFFFFFFull) return false;
  uint8_t cdb[16];
  SatCdb16(cdb, false, lba, count);
  return ReadExactly(cdb, sizeof cdb, buffer, static_cast<uint32_t>(length));
}

bool clSatUsbAta::WriteSectors(uint64_t lba, uint32_t count, const void* buffer, uint32_t sectorSize) {
  uint64_t length = static_cast<uint64_t>(count) * sectorSize;
  // Same limits as ReadSectors.
  if (count > 0xFFFF || length > 0xFFFFFFFFull) return false;
  uint8_t cdb[16];
  SatCdb16(cdb, true, lba, count);
  return WriteExactly(cdb, sizeof cdb, buffer, static_cast<uint32_t>(length));
}

// ---- JMicron: vendor CDB 0xDF ----

namespace {

// Byte 1 is 0x10 for data in and 0 otherwise, bytes 3 and 4 hold the length big-endian (512 gives
// 02 00), and bytes 5 to 11 are the seven task-file registers. A device of -1 keeps the record's
// own device byte; any other value replaces it, which is how the data commands aim at PortDevice.
void JmCdb(uint8_t cdb[12], uint8_t direction, uint32_t length, const IDEREGS* r, int device) {
  uint8_t tf[7];
  TaskFile(r, tf);
  if (device >= 0) tf[5] = static_cast<uint8_t>(device);
  const uint8_t bytes[12] = {0xDF,
                             direction,
                             0,
                             static_cast<uint8_t>(length >> 8),
                             static_cast<uint8_t>(length),
                             tf[0],
                             tf[1],
                             tf[2],
                             tf[3],
                             tf[4],
                             tf[5],
                             tf[6]};
  memcpy(cdb, bytes, 12);
}

}  // namespace

bool clJmUsbAta::IsKindOf(const char* className) {
  return NameIs(className, "clJmUsbAta") || clUsbAta::IsKindOf(className);
}

bool clJmUsbAta::ExecuteNoData(const IDEREGS* registers, IDEREGS* returned) {
  // No-data commands keep the record's device byte and go out as a zero-length write; asking for
  // registers back fails.
  if (returned) return false;
  uint8_t cdb[12];
  JmCdb(cdb, 0, 0, registers, -1);
  return WriteExactly(cdb, sizeof cdb, nullptr, 0);
}

bool clJmUsbAta::ExecuteDataIn(const IDEREGS* registers, void* buffer, uint32_t length) {
  uint8_t cdb[12];
  JmCdb(cdb, 0x10, length, registers, PortDevice);
  return ReadExactly(cdb, sizeof cdb, buffer, length);
}

bool clJmUsbAta::ExecuteDataOut(const IDEREGS* registers, const void* buffer, uint32_t length) {
  uint8_t cdb[12];
  JmCdb(cdb, 0, length, registers, PortDevice);
  return WriteExactly(cdb, sizeof cdb, buffer, length);
}

bool clJmUsbAta::Identify(uint8_t* buffer) {
  // Count 0 here, unlike the SAT path's count 1.
  IDEREGS r = IdentifyRegisters(0, PortDevice);
  return buffer && ExecuteDataIn(&r, buffer, ATA_IDENTIFY_SIZE);
}

uint16_t clJmUsbAta::SmartReturnStatus() {
  if (!Scsi) return 0;
  // Builds SMART RETURN STATUS by hand with a one-byte length and sends it without ReadExactly, so
  // the reply length goes unchecked. A first byte of 0xC2 maps to SMART_STATUS_GOOD and 0x2C to
  // SMART_STATUS_EXCEEDED; any other byte is returned as it is, and a null Scsi or a failed send
  // gives 0.
  const uint8_t cdb[12] = {0xDF,       0x10,         0, 0, 1, SMART_RETURN_STATUS, 0, 0, SMART_LBA_MID, SMART_LBA_HIGH,
                           PortDevice, ATA_CMD_SMART};
  uint8_t reply[2] = {};
  uint32_t length = sizeof reply;
  Open();
  if (!Scsi->SendDataIn(cdb, sizeof cdb, reply, length)) return 0;
  if (reply[0] == 0xC2) return SMART_STATUS_GOOD;
  if (reply[0] == 0x2C) return SMART_STATUS_EXCEEDED;
  return reply[0];
}

bool clJmUsbAta::SmartReadThresholds(uint8_t* buffer) {
  // JMicron SMART reads put PortDevice in the device byte.
  IDEREGS r = MakeSmartRegisters(SMART_READ_THRESHOLDS, PortDevice);
  return ExecuteDataIn(&r, buffer, 512);
}

bool clJmUsbAta::SmartReadData(uint8_t* buffer) {
  IDEREGS r = MakeSmartRegisters(SMART_READ_DATA, PortDevice);
  return ExecuteDataIn(&r, buffer, 512);
}

bool clJmUsbAta::ReadBridgeRegister(uint16_t address, uint8_t* buffer, uint16_t length) {
  // The address goes big-endian into bytes 6 and 7, and byte 11, where ATA commands put their
  // command code, holds 0xFD; the full length must come back.
  const uint8_t cdb[12] = {0xDF,
                           0x10,
                           0,
                           static_cast<uint8_t>(length >> 8),
                           static_cast<uint8_t>(length),
                           0,
                           static_cast<uint8_t>(address >> 8),
                           static_cast<uint8_t>(address),
                           0,
                           0,
                           0,
                           0xFD};
  return ReadExactly(cdb, sizeof cdb, buffer, length);
}

bool clJmUsbAta::Probe1() {
  const uint8_t cdb[12] = {0xE0, 0xF4, 0xE7};
  uint8_t reply[16] = {};
  // All 16 bytes must arrive; only the last one is checked.
  return ReadExactly(cdb, sizeof cdb, reply, sizeof reply) && reply[15] == 'X';
}

uint8_t clJmUsbAta::Probe2() {
  const uint8_t cdb[12] = {0xFF, 0x04, 0x37, 0x04};
  uint8_t reply[4] = {};
  // 0xFF is also the failure value, so a bridge with 0xFF in byte 3 cannot be told apart from a
  // failed probe.
  if (!ReadExactly(cdb, sizeof cdb, reply, sizeof reply) || reply[0] != 'J' || reply[1] != 'M') return 0xFF;
  return reply[3];
}

// ---- ASMedia: vendor CDBs 0xE6 and 0xE7 ----

namespace {

void AsmCdb(uint8_t cdb[16], const IDEREGS* r) {
  uint8_t tf[7];
  TaskFile(r, tf);
  // ASMedia uses its own order: command in byte 4, features in 5, sector number, cylinder low,
  // cylinder high and device in 6 to 9, and the sector count in byte 14; all other bytes stay
  // zero.
  const uint8_t bytes[16] = {0xE6, 0, 0, 0, tf[6], tf[0], tf[2], tf[3], tf[4], tf[5], 0, 0, 0, 0, tf[1], 0};
  memcpy(cdb, bytes, 16);
}

}  // namespace

bool clAsmUsbAta::IsKindOf(const char* className) {
  return NameIs(className, "clAsmUsbAta") || clUsbAta::IsKindOf(className);
}

bool clAsmUsbAta::ReadRegisters(IDEREGS* returned) {
  const uint8_t cdb[6] = {0xE7, 0, 0, 0, 0, 0};
  uint8_t r[12] = {};
  // Rebuilds a record from the 12-byte E7 reply: byte 0 fills the command slot, byte 1 features,
  // bytes 2 to 5 sector number through device, and byte 10 the count. returned must be non-null,
  // and ExecuteNoData calls this only when it is.
  if (!ReadExactly(cdb, sizeof cdb, r, sizeof r)) return false;
  *returned = MakeAtaRegisters(r[1], r[10], r[2], r[3], r[4], r[5], r[0]);
  return true;
}

bool clAsmUsbAta::ExecuteNoData(const IDEREGS* registers, IDEREGS* returned) {
  if (!Scsi) return false;
  uint8_t cdb[16];
  AsmCdb(cdb, registers);
  Open();
  if (!Scsi->SendNoData(cdb, sizeof cdb)) return false;
  // The read-back is a second command, sent only after the no-data one succeeds and only when
  // returned is non-null.
  return !returned || ReadRegisters(returned);
}

bool clAsmUsbAta::ExecuteDataIn(const IDEREGS* registers, void* buffer, uint32_t length) {
  // Only single-sector transfers are accepted: any other length fails before anything is sent.
  if (length != 512) return false;
  uint8_t cdb[16];
  AsmCdb(cdb, registers);
  return ReadExactly(cdb, sizeof cdb, buffer, length);
}

bool clAsmUsbAta::Identify(uint8_t* buffer) {
  IDEREGS r = IdentifyRegisters(0, 0xE0);
  return buffer && ExecuteDataIn(&r, buffer, ATA_IDENTIFY_SIZE);
}

uint16_t clAsmUsbAta::SmartReturnStatus() {
  IDEREGS r = MakeSmartRegisters(SMART_RETURN_STATUS, 0xE0);
  IDEREGS returned = {};
  // Status comes from the registers read back after the no-data command; a failure in either step
  // gives 0.
  if (!ExecuteNoData(&r, &returned)) return 0;
  return SmartStatusOf(returned);
}

bool clAsmUsbAta::SmartReadThresholds(uint8_t* buffer) {
  IDEREGS r = MakeSmartRegisters(SMART_READ_THRESHOLDS, 0xE0);
  return ExecuteDataIn(&r, buffer, 512);
}

bool clAsmUsbAta::SmartReadData(uint8_t* buffer) {
  IDEREGS r = MakeSmartRegisters(SMART_READ_DATA, 0xE0);
  return ExecuteDataIn(&r, buffer, 512);
}
