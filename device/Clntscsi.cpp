/*
 * Implements the NT SCSI transport. Open gets a handle on the disk path either directly, with raw
 * disk access, or through the proxy open hook. The send methods pass CDBs of up to 16 bytes to the
 * node's path, target and LUN in the 32- or 64-bit pass-through layout that WideLayout selects.
 * Every send opens on demand and leaves the handle open.
 */
#include "device/Clntscsi.h"

#include <cstring>

#include "device/Deviceopenutil.h"
#include "device/Ntpassthroughutil.h"
#include "foundation/Platformutil.h"

bool clNtScsi::IsKindOf(const char* className) {
  return (className && strcmp(className, "clNtScsi") == 0) || clScsi::IsKindOf(className);
}

void clNtScsi::Open() {
  if (DevicePath.empty() || Handle.IsValid()) return;
  // Without raw disk access only the proxy may open the disk; there is no
  // further fallback.
  if (HasRawSystemDriveAccess()) {
    Handle.Reset(OpenDeviceByName(DevicePath.c_str(), false));
  } else if (PROXY_OPEN_HOOK_A hook = GetProxyOpenHookA()) {
    Handle.Reset(hook(DevicePath.c_str()));
  }
}

bool clNtScsi::SendNoData(const uint8_t* cdb, uint32_t cdbLength) {
  uint32_t length = 0;
  // A no-data command is sent as a data-out with a null buffer and a length of 0.
  return SendDataOut(cdb, cdbLength, nullptr, length);
}

bool clNtScsi::SendDataIn(const uint8_t* cdb, uint32_t cdbLength, void* buffer, uint32_t& length) {
  Open();
  // CDBs longer than 16 bytes are refused, which also makes the length fit in one byte.
  if (!Handle.IsValid() || cdbLength > 16) return false;
  SCSI_TARGET_ADDRESS address = {PathId, TargetId, Lun};
  uint8_t n = static_cast<uint8_t>(cdbLength);
  DWORD result = WideLayout ? ScsiPassThroughDataIn64(Handle.Get(), address, cdb, n, buffer, length)
                            : ScsiPassThroughDataIn32(Handle.Get(), address, cdb, n, buffer, length);
  return result == 0;
}

bool clNtScsi::SendDataOut(const uint8_t* cdb, uint32_t cdbLength, const void* buffer, uint32_t& length) {
  Open();
  if (!Handle.IsValid() || cdbLength > 16) return false;
  SCSI_TARGET_ADDRESS address = {PathId, TargetId, Lun};
  uint8_t n = static_cast<uint8_t>(cdbLength);
  DWORD result = WideLayout ? ScsiPassThroughDataOut64(Handle.Get(), address, cdb, n, buffer, length)
                            : ScsiPassThroughDataOut32(Handle.Get(), address, cdb, n, buffer, length);
  return result == 0;
}
