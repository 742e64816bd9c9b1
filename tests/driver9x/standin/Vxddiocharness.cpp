// Loading the driver, the DIOC calls of a process, the DCB factory and the
// asynchronous event injector of the stand-in.

#include "driver9x/Vexodiskrecords.h"
#include "tests/driver9x/standin/Vxdstandin.h"

namespace {
const uint32_t DcbSize = 0x100;

// Writes value little-endian into bytes positions from at; it does not grow the vector.
void PutLe(std::vector<uint8_t>* b, uint32_t at, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) (*b)[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
}  // namespace

// The image region is placed in the system pool before the driver is constructed. Device init is
// sent at once, so every other call that uses LoadedDriver needs this first.
clVexoDiskDriver& clVxdStandIn::LoadDriver() {
  ImageBase = Allocate(IMAGE_SIZE, &NextSystem);
  LoadedDriver.reset(new clVexoDiskDriver(*this, ImageBase));
  SendControl(SYS_DYNAMIC_DEVICE_INIT);
  return *LoadedDriver;
}

VXD_CONTROL_ANSWER clVxdStandIn::SendControl(uint32_t message) {
  return LoadedDriver->DiskDriverControl(message, nullptr);
}

// Handle numbers only increase and are never reused. With announceHandle false, the driver is told
// device 0. A failed open returns 0.
uint32_t clVxdStandIn::OpenHandle(uint32_t process, bool announceHandle) {
  uint32_t handle = NextHandleValue++;
  DIOC_PARAMS params;
  params.VmHandle = VmHandle;
  params.IoControlCode = DIOC_OPEN;
  params.Device = announceHandle ? handle : 0;
  params.ProcessTag = process;
  VXD_CONTROL_ANSWER answer = LoadedDriver->DiskDriverControl(W32_DEVICEIOCONTROL, &params);
  return answer.Result == VEXODISK_STATUS_SUCCESS ? handle : 0;
}

uint32_t clVxdStandIn::CloseHandle(uint32_t handle, uint32_t process) {
  DIOC_PARAMS params;
  params.VmHandle = VmHandle;
  params.IoControlCode = DIOC_CLOSEHANDLE;
  params.Device = handle;
  params.ProcessTag = process;
  return LoadedDriver->DiskDriverControl(W32_DEVICEIOCONTROL, &params).Result;
}

// The caller's buffers live in user memory of the arena; out's bytes on entry
// are what the caller's output buffer held before the call.
uint32_t clVxdStandIn::Ioctl(uint32_t handle, uint32_t process, uint32_t code, const std::vector<uint8_t>& in,
                             uint32_t outSize, std::vector<uint8_t>* out, uint32_t* returned) {
  // Each buffer gets a fresh region in the user pool, and all of them are unmapped after the call.
  DIOC_PARAMS params;
  params.VmHandle = VmHandle;
  params.IoControlCode = code;
  params.Device = handle;
  params.ProcessTag = process;
  params.InSize = static_cast<uint32_t>(in.size());
  params.OutSize = outSize;
  if (!in.empty()) {
    params.InBuffer = Allocate(params.InSize, &NextUser);
    Poke(params.InBuffer, in);
  }
  if (outSize) {
    params.OutBuffer = Allocate(outSize, &NextUser);
    if (out && out->size() == outSize) Poke(params.OutBuffer, *out);
  }
  params.BytesReturned = Allocate(4, &NextUser);
  // 0xEE filler makes an untouched count read back as 0xEEEEEEEE.
  Poke(params.BytesReturned, {0xEE, 0xEE, 0xEE, 0xEE});
  uint32_t status = LoadedDriver->DiskDriverControl(W32_DEVICEIOCONTROL, &params).Result;
  // An output size of 0 yields an empty vector.
  if (out) *out = outSize ? Peek(params.OutBuffer, outSize) : std::vector<uint8_t>();
  if (returned) *returned = Peek32(params.BytesReturned);
  for (uint32_t region : {params.InBuffer, params.OutBuffer, params.BytesReturned}) {
    if (region) Unmap(region);
  }
  return status;
}

// The record is built zeroed and written in one Poke. The physical DCB field points at the record
// itself. Without a VRP in the spec, the VRP is 0xD0000000 ORed with the unit.
uint32_t clVxdStandIn::MakeDcb(const SIM_DCB_SPEC& spec) {
  uint32_t dcb = Allocate(DcbSize, &NextSystem);
  std::vector<uint8_t> b(DcbSize, 0);
  PutLe(&b, DCB_PHYSICAL_DCB, dcb, 4);
  PutLe(&b, DCB_EXPANSION_LENGTH, spec.ExpansionLength, 4);
  PutLe(&b, DCB_LOGICAL_DRIVES, spec.FirstDriveRecord, 4);
  b[DCB_UNIT_NUMBER] = spec.Unit;
  PutLe(&b, DCB_VRP, spec.Vrp ? spec.Vrp : 0xD0000000u | spec.Unit, 4);
  PutLe(&b, DCB_DEVICE_FLAGS, spec.DeviceFlags, 4);
  b[DCB_DEVICE_TYPE] = spec.DeviceType;
  PutLe(&b, DCB_MAX_TRANSFER, spec.MaxTransfer, 4);
  PutLe(&b, DCB_DEV_NODE, spec.DevNode, 4);
  b[DCB_BUS_TYPE] = spec.BusType;
  b[DCB_MAX_SG_ELEMENTS] = spec.MaxSgElements;
  b[DCB_SCSI_TARGET] = spec.Target;
  b[DCB_SCSI_LUN] = spec.Lun;
  b[DCB_HOST_ADAPTER] = spec.HostAdapter;
  for (size_t i = 0; i < 8 && i < spec.Identification.size(); ++i) b[DCB_IDENTIFICATION + i] = spec.Identification[i];
  PutLe(&b, DCB_BLOCK_SIZE, spec.BlockSize, 4);
  Poke(dcb, b);
  DcbUnits[dcb] = spec.Unit;
  // operator[] creates an empty disk image for the unit when none exists, and keeps an existing
  // one.
  Disks[spec.Unit];
  return dcb;
}

// The packet's result is preset to 0xAAAA so a result the routine never wrote shows up. The
// routine at AsyncRoutine is called with the packet, and the result is read before the packet's
// region is unmapped.
uint16_t clVxdStandIn::SendAsyncEvent(uint16_t function, uint32_t dcb) {
  uint32_t packet = Allocate(0x20, &NextSystem);
  std::vector<uint8_t> b(0x20, 0);
  PutLe(&b, AEP_FUNC, function, 2);
  PutLe(&b, AEP_RESULT, 0xAAAA, 2);
  PutLe(&b, AEP_DCB, dcb, 4);
  Poke(packet, b);
  CallEntry(AsyncRoutine, packet);
  std::vector<uint8_t> result = Peek(packet + AEP_RESULT, 2);
  Unmap(packet);
  return static_cast<uint16_t>(result[0] | (result[1] << 8));
}
