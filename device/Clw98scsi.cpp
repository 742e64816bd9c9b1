/*
 * Creates and drives SCSI command objects for disks of the older Windows family. CreateW98Scsi
 * reads the bus type, SCSI address and identification text from the disk's control block, and each
 * send passes the CDB with that adapter, target and LUN to the ASPI helpers.
 */
#include "device/Clw98scsi.h"

#include <cstring>
#include <new>

#include "device/Aspiclientutil.h"
#include "device/Clw98disk.h"
#include "device/Devicedllfun.h"

namespace {
// Control block fields of the SCSI address and the identification text.
enum : DWORD { DCB_SCSI_TARGET = 124, DCB_SCSI_LUN = 125, DCB_HOST_ADAPTER = 126, DCB_IDENTIFICATION = 166 };
const uint8_t DcbBusScsi = 1;
}  // namespace

bool clW98Scsi::IsKindOf(const char* className) {
  return (className && strcmp(className, "clW98Scsi") == 0) || clScsi::IsKindOf(className);
}

bool clW98Scsi::SendNoData(const uint8_t* cdb, uint32_t cdbLength) {
  uint32_t length = 0;
  // CDBs longer than SRB_CDB_MAX are refused before the length is cut to a byte. A no-data command
  // goes out as a data-out with zero length.
  return cdbLength <= SRB_CDB_MAX &&
         ExecuteScsiOut(PathId, TargetId, Lun, cdb, static_cast<uint8_t>(cdbLength), nullptr, length);
}

bool clW98Scsi::SendDataIn(const uint8_t* cdb, uint32_t cdbLength, void* buffer, uint32_t& length) {
  return cdbLength <= SRB_CDB_MAX &&
         ExecuteScsiIn(PathId, TargetId, Lun, cdb, static_cast<uint8_t>(cdbLength), buffer, length);
}

bool clW98Scsi::SendDataOut(const uint8_t* cdb, uint32_t cdbLength, const void* buffer, uint32_t& length) {
  return cdbLength <= SRB_CDB_MAX &&
         ExecuteScsiOut(PathId, TargetId, Lun, cdb, static_cast<uint8_t>(cdbLength), buffer, length);
}

clScsi* CreateW98Scsi(clW98Disk* disk) {
  uint8_t bus = 0, address[3] = {}, text[8] = {};
  // A null disk, a zero Dcb, any failed read or a bus byte other than 1 gives null.
  if (!disk || !disk->Dcb || !DevReadSystemMemory(disk->Dcb + DCB_BUS_TYPE, &bus, 1) || bus != DcbBusScsi ||
      !DevReadSystemMemory(disk->Dcb + DCB_SCSI_TARGET, address, 3) ||
      !DevReadSystemMemory(disk->Dcb + DCB_IDENTIFICATION, text, 8)) {
    return nullptr;
  }
  // Control blocks with these identification texts get no ASPI object.
  if (memcmp(text, "ITEPDR", 6) == 0 || memcmp(text, "genestor", 8) == 0) return nullptr;
  clW98Scsi* scsi = new (std::nothrow) clW98Scsi;
  if (!scsi) return nullptr;
  // The three bytes at offset 124 hold target, LUN and host adapter, in that order.
  scsi->PathId = address[2];
  scsi->TargetId = address[0];
  scsi->Lun = address[1];
  return scsi;
}
