// Control requests: open and close of handles, and the control code table
// with its buffer-size rules.

#include "driver9x/Vexodiskdriver.h"
#include "driver9x/Vexodiskrecords.h"

// Turns device I/O control calls into driver work. DIOC_OPEN adds a handle node for the handle and
// process tag; every other code needs a matching node from FindHandle, and DIOC_CLOSEHANDLE
// removes it. DispatchDiskIoctl clears the caller's byte count first and writes it again only on
// success, then checks buffer sizes per code: the DCB list needs one output byte, drive parameters
// a one-byte drive number and a DRIVE_PARAMS_SIZE reply, and sector codes a request header plus
// count sectors of data. Drive parameters and sector requests run under the request semaphore,
// which is released on every path after it was taken.
uint32_t clVexoDiskDriver::DiskDriverIoctl(uint32_t code, uint32_t handle, const DIOC_PARAMS& params) {
  if (code == DIOC_OPEN) {
    return AddHandle(handle, params.ProcessTag) ? VEXODISK_STATUS_SUCCESS : VEXODISK_STATUS_FAILURE;
  }
  uint32_t node = FindHandle(handle, params.ProcessTag);
  if (!node) return VEXODISK_STATUS_FAILURE;
  if (code == DIOC_CLOSEHANDLE) {
    RemoveHandle(node);
    return VEXODISK_STATUS_SUCCESS;
  }
  return DispatchDiskIoctl(node, code, params.InBuffer, params.InSize, params.OutBuffer, params.OutSize,
                           params.BytesReturned);
}

uint32_t clVexoDiskDriver::DispatchDiskIoctl(uint32_t, uint32_t code, uint32_t in, uint32_t inSize, uint32_t out,
                                             uint32_t outSize, uint32_t bytesReturned) {
  if (bytesReturned) Write32(bytesReturned, 0);
  uint32_t returned = 0;
  switch (code) {
    case VEXODISK_IOCTL_DCB_LIST:
      // FillDcbList returns 1 when only the count fits, so an oversized list still succeeds with
      // that one byte; 0 means the count byte itself could not be written.
      if (outSize >= 1) returned = FillDcbList(out, outSize);
      if (!returned) return VEXODISK_STATUS_FAILURE;
      break;
    case VEXODISK_IOCTL_DRIVE_PARAMS: {
      uint8_t drive = 0;
      uint8_t reply[DRIVE_PARAMS_SIZE];
      if (inSize < 1 || outSize < DRIVE_PARAMS_SIZE || !Read8(in, &drive) ||
          !Services.ReadLinear(out, reply, DRIVE_PARAMS_SIZE)) {
        return VEXODISK_STATUS_FAILURE;
      }
      if (!Services.WaitRequestSemaphore(REQUEST_LOCK_LIMIT_MS)) return VEXODISK_STATUS_FAILURE;
      // Success whatever the BIOS says: fields of a failed call keep the caller's bytes.
      ReadBiosDriveParams(drive, out);
      Services.SignalRequestSemaphore();
      returned = DRIVE_PARAMS_SIZE;
      break;
    }
    case VEXODISK_IOCTL_IOS_READ:
    case VEXODISK_IOCTL_IOS_WRITE:
    case VEXODISK_IOCTL_BIOS_READ:
    case VEXODISK_IOCTL_BIOS_WRITE:
      if (!DispatchSectorRequest(code, in, inSize, out, outSize, &returned)) return VEXODISK_STATUS_FAILURE;
      break;
    default:
      return VEXODISK_STATUS_FAILURE;
  }
  if (bytesReturned) Write32(bytesReturned, returned);
  return VEXODISK_STATUS_SUCCESS;
}

bool clVexoDiskDriver::DispatchSectorRequest(uint32_t code, uint32_t in, uint32_t inSize, uint32_t out,
                                             uint32_t outSize, uint32_t* returned) {
  if (!Services.WaitRequestSemaphore(REQUEST_LOCK_LIMIT_MS)) return false;
  // Both IOS codes go to DispatchIosRequest and both BIOS codes to DispatchBiosRequest; write is
  // true for either write code.
  bool write = code == VEXODISK_IOCTL_IOS_WRITE || code == VEXODISK_IOCTL_BIOS_WRITE;
  bool done = code == VEXODISK_IOCTL_IOS_READ || code == VEXODISK_IOCTL_IOS_WRITE
                  ? DispatchIosRequest(write, in, inSize, out, outSize, returned)
                  : DispatchBiosRequest(write, in, inSize, out, outSize, returned);
  Services.SignalRequestSemaphore();
  return done;
}

bool clVexoDiskDriver::DispatchIosRequest(bool write, uint32_t in, uint32_t inSize, uint32_t out, uint32_t outSize,
                                          uint32_t* returned) {
  uint32_t dcb = 0, low = 0, high = 0;
  uint16_t count = 0;
  if (inSize < IOS_REQ_DATA || !Read32(in + IOS_REQ_DCB, &dcb) || !Read32(in + IOS_REQ_START_LOW, &low) ||
      !Read32(in + IOS_REQ_START_HIGH, &high) || !Read16(in + IOS_REQ_COUNT, &count) || count == 0) {
    return false;
  }
  // The start sector joins two 32-bit halves, e.g. high 1 and low 0x10 give 0x100000010.
  uint64_t first = (static_cast<uint64_t>(high) << 32) | low;
  // The byte count is 64-bit so the size checks cannot wrap; with count at most 65535, a write
  // needs its data after the header in the input buffer, and a read needs out to hold it.
  uint64_t bytes = static_cast<uint64_t>(count) * SECTOR_SIZE;
  if (write) {
    if (inSize < IOS_REQ_DATA + bytes) return false;
    return WriteSectorsIos(dcb, first, count, in + IOS_REQ_DATA);
  }
  if (outSize < bytes) return false;
  *returned = static_cast<uint32_t>(bytes);
  return ReadSectorsIos(dcb, first, count, out);
}

bool clVexoDiskDriver::DispatchBiosRequest(bool write, uint32_t in, uint32_t inSize, uint32_t out, uint32_t outSize,
                                           uint32_t* returned) {
  uint8_t drive = 0;
  uint32_t low = 0, high = 0;
  uint16_t count = 0;
  if (inSize < BIOS_REQ_DATA || !Read8(in + BIOS_REQ_DRIVE, &drive) || !Read32(in + BIOS_REQ_START_LOW, &low) ||
      !Read32(in + BIOS_REQ_START_HIGH, &high) || !Read16(in + BIOS_REQ_COUNT, &count) || count == 0) {
    return false;
  }
  uint64_t first = (static_cast<uint64_t>(high) << 32) | low;
  // Same size rules as the IOS request, with a BIOS drive number in place of the DCB.
  uint64_t bytes = static_cast<uint64_t>(count) * SECTOR_SIZE;
  if (write) {
    if (inSize < BIOS_REQ_DATA + bytes) return false;
    return BiosWriteSectors(drive, first, count, in + BIOS_REQ_DATA);
  }
  if (outSize < bytes) return false;
  *returned = static_cast<uint32_t>(bytes);
  return BiosReadSectors(drive, first, count, out);
}
