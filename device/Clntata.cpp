/*
 * Implements the NT ATA transports. clNtIdeAta sends ATA pass-through and SMART control codes
 * addressed by drive number, while clNtScsiAta sends SCSI miniport SMART codes addressed by target
 * id. The commands shown open the shared handle on the disk's interface path when it is not yet
 * open, and it stays open until Close. The two factory functions open the handle once up front and
 * return null for disks that cannot be opened.
 */
#include "device/Clntata.h"

#include <cstring>

#include "device/Ataidentifyutil.h"
#include "device/Cldevice.h"
#include "device/Deviceopenutil.h"
#include "device/Ntcontrolutil.h"
#include "device/Ntpassthroughutil.h"

bool clNtAta::IsKindOf(const char* className) {
  // Matches its own name, else defers to the base, so each class answers for all its ancestors.
  return (className && strcmp(className, "clNtAta") == 0) || clAta::IsKindOf(className);
}

void clNtAta::Open() {
  // Opens at most once: an empty path or an already valid handle leaves the handle as is.
  if (!DevicePath.empty() && !Handle.IsValid()) Handle.Reset(OpenDevice(DevicePath.c_str()));
}

bool clNtIdeAta::IsKindOf(const char* className) {
  return (className && strcmp(className, "clNtIdeAta") == 0) || clNtAta::IsKindOf(className);
}

bool clNtIdeAta::ExecuteNoData(const IDEREGS* registers, IDEREGS* returned) {
  Open();
  // A helper result of 0 counts as success.
  return AtaPassThroughNoData(Handle.Get(), registers, returned) == 0;
}

bool clNtIdeAta::ExecuteDataIn(const IDEREGS* registers, void* buffer, uint32_t length) {
  Open();
  return AtaPassThroughDataIn(Handle.Get(), registers, buffer, length) == 0;
}

bool clNtIdeAta::ExecuteDataOut(const IDEREGS* registers, const void* buffer, uint32_t length) {
  Open();
  return AtaPassThroughDataOut(Handle.Get(), registers, buffer, length) == 0;
}

bool clNtIdeAta::ReceiveSmart(const IDEREGS& registers, uint8_t* buffer) {
  if (!buffer) return false;
  Open();
  // Always 512 bytes are read, so buffer must hold at least that.
  return SmartReceiveData(Handle.Get(), DeviceNumber, &registers, buffer, 512) == 0;
}

bool clNtIdeAta::Identify(uint8_t* buffer) {
  return ReceiveSmart(MakeAtaRegisters(0, 0, 0, 0, 0, 0, ATA_CMD_IDENTIFY), buffer);
}

uint16_t clNtIdeAta::SmartReturnStatus() {
  Open();
  IDEREGS registers = MakeSmartRegisters(SMART_RETURN_STATUS, 0xA0);
  IDEREGS returned = {};
  // A failed send returns 0; otherwise the status is taken from the returned registers.
  if (SmartSendCommand(Handle.Get(), DeviceNumber, &registers, &returned)) return 0;
  return SmartStatusOf(returned);
}

bool clNtIdeAta::SmartReadThresholds(uint8_t* buffer) {
  return ReceiveSmart(MakeSmartRegisters(SMART_READ_THRESHOLDS, 0xA0), buffer);
}

bool clNtIdeAta::SmartReadData(uint8_t* buffer) {
  return ReceiveSmart(MakeSmartRegisters(SMART_READ_DATA, 0xA0), buffer);
}

bool clNtIdeAta::SmartExecuteOffline(uint8_t subcommand) {
  Open();
  IDEREGS registers = MakeSmartRegisters(SMART_EXECUTE_OFFLINE, 0xA0, 0, subcommand);
  // No returned registers are asked for; only the send result matters.
  return SmartSendCommand(Handle.Get(), DeviceNumber, &registers, nullptr) == 0;
}

bool clNtScsiAta::IsKindOf(const char* className) {
  return (className && strcmp(className, "clNtScsiAta") == 0) || clNtAta::IsKindOf(className);
}

bool clNtScsiAta::MiniportDataIn(DWORD controlCode, const IDEREGS& registers, uint8_t* buffer) {
  if (!buffer) return false;
  Open();
  // Like ReceiveSmart, but addressed by SCSI target id and the miniport control code; 512 bytes
  // are read.
  return MiniportSmartDataIn(Handle.Get(), TargetId, controlCode, &registers, buffer, 512) == 0;
}

bool clNtScsiAta::Identify(uint8_t* buffer) {
  return MiniportDataIn(MINIPORT_IDENTIFY, MakeAtaRegisters(0, 0, 0, 0, 0, 0, ATA_CMD_IDENTIFY), buffer);
}

uint16_t clNtScsiAta::SmartReturnStatus() {
  Open();
  IDEREGS registers = MakeSmartRegisters(SMART_RETURN_STATUS, 0xA0);
  IDEREGS returned = {};
  if (MiniportSmartCommand(Handle.Get(), TargetId, MINIPORT_RETURN_STATUS, &registers, &returned)) return 0;
  return SmartStatusOf(returned);
}

bool clNtScsiAta::SmartReadThresholds(uint8_t* buffer) {
  return MiniportDataIn(MINIPORT_READ_SMART_THRESHOLDS, MakeSmartRegisters(SMART_READ_THRESHOLDS, 0xA0), buffer);
}

bool clNtScsiAta::SmartReadData(uint8_t* buffer) {
  return MiniportDataIn(MINIPORT_READ_SMART_ATTRIBS, MakeSmartRegisters(SMART_READ_DATA, 0xA0), buffer);
}

bool clNtScsiAta::SmartExecuteOffline(uint8_t subcommand) {
  Open();
  IDEREGS registers = MakeSmartRegisters(SMART_EXECUTE_OFFLINE, 0xA0, 0, subcommand);
  return MiniportSmartCommand(Handle.Get(), TargetId, MINIPORT_EXECUTE_OFFLINE_DIAGS, &registers, nullptr) == 0;
}

clAta* OpenNtIdeAta(clDisk* disk) {
  // disk must not be null. A null path leaves DevicePath empty, so Open does nothing and null is
  // returned.
  std::unique_ptr<clNtIdeAta> ata(new clNtIdeAta(disk->GetInterfacePath()));
  ata->Open();
  if (!ata->Handle.IsValid()) return nullptr;
  // A device number of -1 becomes 255.
  ata->DeviceNumber = static_cast<uint8_t>(disk->GetDeviceNumber());
  return ata.release();
}

clAta* OpenNtScsiAta(clDisk* disk) {
  std::unique_ptr<clNtScsiAta> ata(new clNtScsiAta(disk->GetInterfacePath()));
  ata->Open();
  SCSI_ADDRESS_RECORD address;
  // A nonzero GetScsiAddress result means failure; the unique_ptr deletes the object on either
  // early return.
  if (!ata->Handle.IsValid() || GetScsiAddress(ata->Handle.Get(), &address)) return nullptr;
  ata->TargetId = address.TargetId;
  return ata.release();
}
