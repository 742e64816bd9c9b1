/*
 * Builds SCSI command blocks for INQUIRY and READ CAPACITY, sends them through a clScsi's
 * SendDataIn, and turns the big-endian capacity replies into a disk size. READ CAPACITY (16) is
 * tried first, and (10) only when it fails.
 */
#include "device/Clscsi.h"

#include <cstring>

#include "device/Bebytesutil.h"

bool clScsi::IsKindOf(const char* className) { return className && strcmp(className, "clScsi") == 0; }

bool ScsiInquiry(clScsi* scsi, uint8_t* buffer, uint32_t& length) {
  // The allocation length goes big-endian into CDB bytes 3 and 4, so only its low 16 bits reach
  // the device.
  uint8_t cdb[6] = {0x12, 0, 0, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length & 0xFF), 0};
  return scsi && scsi->SendDataIn(cdb, sizeof cdb, buffer, length);
}

bool ScsiReadCapacity10(clScsi* scsi, uint8_t buffer[8]) {
  uint8_t cdb[10] = {0x25};
  uint32_t length = 8;
  return scsi && scsi->SendDataIn(cdb, sizeof cdb, buffer, length);
}

bool ScsiReadCapacity16(clScsi* scsi, uint8_t buffer[12]) {
  uint8_t cdb[16] = {0x9E, 0x10};
  PutBe32(cdb + 10, 12);
  uint32_t length = 12;
  return scsi && scsi->SendDataIn(cdb, sizeof cdb, buffer, length);
}

bool GetScsiCapacity(clScsi* scsi, uint32_t* blockLength, uint64_t* lastLba) {
  uint8_t reply[12] = {};
  if (ScsiReadCapacity16(scsi, reply)) {
    *lastLba = GetBe64(reply);
    *blockLength = GetBe32(reply + 8);
    return true;
  }
  // The 16-byte reply is cleared so a partial reply from the failed command cannot mix into the
  // 10-byte reading.
  memset(reply, 0, sizeof reply);
  if (!ScsiReadCapacity10(scsi, reply)) return false;
  *lastLba = GetBe32(reply);
  *blockLength = GetBe32(reply + 4);
  return true;
}

uint64_t GetScsiSizeInBytes(clScsi* scsi) {
  uint32_t blockLength = 0;
  uint64_t lastLba = 0;
  if (!GetScsiCapacity(scsi, &blockLength, &lastLba)) return 0;
  // lastLba is the last block's address, hence the +1: last LBA 999 with 512-byte blocks gives
  // 512000 bytes.
  return (lastLba + 1) * blockLength;
}
