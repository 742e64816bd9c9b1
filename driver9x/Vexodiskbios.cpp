// Sector access and drive parameters through BIOS Int 13h, run in the calling
// virtual machine by nested V86 execution with buffers below 1 MB. The BIOS
// request area is one static area in the image; the dispatcher serialises its use.

#include "driver9x/Vexodiskdriver.h"
#include "driver9x/Vexodiskrecords.h"

namespace {

// Reads and writes sectors and queries drive parameters through BIOS Int 13h in the current
// virtual machine. TransferSectorsBios splits a request into chunks of at most DAP_MAX_SECTORS,
// rebuilds the disk address packet in the image for each chunk and moves the data through the
// image's transfer area. BiosExtendedCall maps that area and the packet into V86 buffers, stores
// the transfer buffer's segment:offset in the packet, runs Int 13h nested and frees both buffers.
// Each BIOS call saves the client registers first and restores them last. The drive byte, packet
// and parameter area in the image are shared by all callers, so calls must not overlap.
const uint8_t BiosDiskInterrupt = 0x13;
const uint8_t BiosGetParameters = 0x08;
const uint8_t BiosExtRead = 0x42;
const uint8_t BiosExtWrite = 0x43;
const uint8_t BiosExtGetParameters = 0x48;

// Each setter replaces only its part of a 32-bit client register and keeps the rest; e.g.
// SetHighByte on 0x12345678 with 0x42 gives 0x12344278.
void SetLowByte(uint32_t* reg, uint8_t value) { *reg = (*reg & 0xFFFFFF00u) | value; }
void SetHighByte(uint32_t* reg, uint8_t value) { *reg = (*reg & 0xFFFF00FFu) | (static_cast<uint32_t>(value) << 8); }
void SetWord(uint32_t* reg, uint16_t value) { *reg = (*reg & 0xFFFF0000u) | value; }

// SI and both data segments address the V86 buffer.
void PointAt(VXD_CLIENT_REGS* regs, uint32_t v86Address) {
  // The low 16 bits of the V86 address are the offset and the high 16 the segment, e.g. 0x12340010
  // gives DS 0x1234 and SI 0x0010.
  SetWord(&regs->Esi, static_cast<uint16_t>(v86Address));
  regs->Ds = static_cast<uint16_t>(v86Address >> 16);
  regs->AltDs = regs->Ds;
}

}  // namespace

bool clVexoDiskDriver::BiosReadSectors(uint8_t drive, uint64_t first, uint32_t count, uint32_t buffer) {
  return TransferSectorsBios(false, drive, first, count, buffer);
}

bool clVexoDiskDriver::BiosWriteSectors(uint8_t drive, uint64_t first, uint32_t count, uint32_t data) {
  return TransferSectorsBios(true, drive, first, count, data);
}

bool clVexoDiskDriver::TransferSectorsBios(bool write, uint8_t drive, uint64_t first, uint32_t count, uint32_t buffer) {
  // The drive number goes into the image because BiosExtendedCall reads it back from there rather
  // than taking it as an argument; a count of 0 stores it and returns true with no BIOS call.
  if (!Write8(Image(IMAGE_BIOS_DRIVE), drive)) return false;
  uint32_t packet = Image(IMAGE_BIOS_PACKET);
  uint32_t transfer = Image(IMAGE_BIOS_TRANSFER);
  for (uint32_t done = 0, n = 0; done != count; done += n) {
    // n is the smaller of the sectors left and DAP_MAX_SECTORS; if that limit were 127, a count of
    // 300 would run as chunks of 127, 127 and 46.
    n = count - done < DAP_MAX_SECTORS ? count - done : DAP_MAX_SECTORS;
    uint32_t place = buffer + done * SECTOR_SIZE;
    // The packet's buffer offset is written as 0 here and replaced by BiosExtendedCall with the
    // V86 transfer address; the start sector first + done continues where the previous chunk
    // ended.
    if (!Write8(packet + DAP_SIZE_FIELD, DAP_SIZE) || !Write8(packet + 1, 0) ||
        !Write8(packet + DAP_COUNT, static_cast<uint8_t>(n)) || !Write8(packet + 3, 0) ||
        !Write32(packet + DAP_BUFFER_OFFSET, 0) || !Write64(packet + DAP_START, first + done)) {
      return false;
    }
    // A write copies the chunk into the transfer area before the call, while a read copies it out
    // only after the call succeeded; an error stops the loop with earlier chunks already
    // transferred.
    if (write && (!CopyLinear(transfer, place, n * SECTOR_SIZE) || !BiosExtendedWrite())) return false;
    if (!write && (!BiosExtendedRead() || !CopyLinear(place, transfer, n * SECTOR_SIZE))) return false;
  }
  return true;
}

bool clVexoDiskDriver::BiosExtendedRead() { return BiosExtendedCall(BiosExtRead); }

bool clVexoDiskDriver::BiosExtendedWrite() { return BiosExtendedCall(BiosExtWrite); }

bool clVexoDiskDriver::BiosExtendedCall(uint8_t function) {
  uint8_t drive = 0, sectors = 0;
  // The sector count read back from the packet sizes the transfer buffer, so DAP_COUNT must be
  // written before this call.
  if (!Read8(Image(IMAGE_BIOS_DRIVE), &drive) || !Read8(Image(IMAGE_BIOS_PACKET + DAP_COUNT), &sectors)) return false;
  uint32_t vm = Services.GetCurVmHandle();
  VXD_CLIENT_REGS* regs = Services.GetClientRegs(vm);
  VXD_CLIENT_REGS saved;
  Services.SaveClientState(vm, &saved);
  bool ok = AllocateV86(vm, sectors * SECTOR_SIZE, Image(IMAGE_BIOS_TRANSFER), &TransferBuffer);
  if (ok) {
    // The transfer address goes into the image packet before that packet is given to AllocateV86
    // as the source of the V86 packet; e.g. address 0x90000100 stores offset 0x0100 and segment
    // 0x9000.
    Write16(Image(IMAGE_BIOS_PACKET + DAP_BUFFER_OFFSET), static_cast<uint16_t>(TransferBuffer.Address));
    Write16(Image(IMAGE_BIOS_PACKET + DAP_BUFFER_SEGMENT), static_cast<uint16_t>(TransferBuffer.Address >> 16));
    if (AllocateV86(vm, DAP_SIZE, Image(IMAGE_BIOS_PACKET), &PacketBuffer)) {
      PointAt(regs, PacketBuffer.Address);
      SetLowByte(&regs->Edx, drive);
      // A write sets AH 0x43 and AL 0 together, while a read sets only AH and leaves AL as the
      // client had it.
      if (function == BiosExtWrite) {
        SetWord(&regs->Eax, 0x4300);  // AL 0: write without verify
      } else {
        SetHighByte(&regs->Eax, function);
      }
      RunInt13(vm);
      // The packet is freed before the carry flag is tested; regs points at the live client
      // registers, which keep the BIOS result until RestoreClientState.
      Services.V86FreeBuffer(vm, DAP_SIZE, Image(IMAGE_BIOS_PACKET), true);
      ok = (regs->Flags & VXD_CARRY_FLAG) == 0;
    } else {
      ok = false;
    }
    Services.V86FreeBuffer(vm, TransferBuffer.Size, Image(IMAGE_BIOS_TRANSFER), true);
  }
  // Restoring runs on every path after the save, including a failed allocation.
  Services.RestoreClientState(vm, saved);
  return ok;
}

// A grant smaller than requested is freed again, with the flag false, and counts as failure; on
// success the record keeps the requested size rather than the granted one.
bool clVexoDiskDriver::AllocateV86(uint32_t vm, uint32_t size, uint32_t source, V86_BUFFER_RECORD* record) {
  uint32_t granted = 0, address = 0;
  if (!Services.V86AllocateBuffer(vm, size, source, true, &granted, &address)) return false;
  if (granted < size) {
    Services.V86FreeBuffer(vm, granted, source, false);
    return false;
  }
  record->Address = address;
  record->Size = size;
  return true;
}

void clVexoDiskDriver::RunInt13(uint32_t vm) {
  // The interrupt runs inside a nested V86 execution block that must be ended after ExecInt
  // returns.
  Services.BeginNestV86Exec(vm);
  Services.ExecInt(vm, BiosDiskInterrupt);
  Services.EndNestExec(vm);
}

// Int 13h function 08h: on success CX goes into the high word and DX into the low, so bits 31-24
// hold CH, 23-16 CL, 15-8 DH and 7-0 DL; a set carry returns 0, which ReadBiosDriveParams reads as
// no geometry.
uint32_t clVexoDiskDriver::BiosGetGeometry(uint8_t drive) {
  uint32_t vm = Services.GetCurVmHandle();
  VXD_CLIENT_REGS* regs = Services.GetClientRegs(vm);
  VXD_CLIENT_REGS saved;
  Services.SaveClientState(vm, &saved);
  SetLowByte(&regs->Edx, drive);
  // AX becomes 0x0800: AH is the function and AL is 0.
  SetWord(&regs->Eax, static_cast<uint16_t>(BiosGetParameters << 8));
  RunInt13(vm);
  uint32_t packed = 0;
  if ((regs->Flags & VXD_CARRY_FLAG) == 0) packed = ((regs->Ecx & 0xFFFF) << 16) | (regs->Edx & 0xFFFF);
  Services.RestoreClientState(vm, saved);
  return packed;
}

bool clVexoDiskDriver::BiosGetTotalSectors(uint8_t drive) {
  // The parameter area's first word is set to the buffer size before function 48h, as that call
  // expects; the results stay in the image area, and the return value reports only the carry flag.
  uint32_t params = Image(IMAGE_BIOS_PARAMS);
  if (!Write16(params, BIOS_PARAMS_SIZE_WORD)) return false;
  uint32_t vm = Services.GetCurVmHandle();
  VXD_CLIENT_REGS* regs = Services.GetClientRegs(vm);
  VXD_CLIENT_REGS saved;
  Services.SaveClientState(vm, &saved);
  V86_BUFFER_RECORD buffer;
  bool ok = AllocateV86(vm, BIOS_PARAMS_SIZE, params, &buffer);
  if (ok) {
    PointAt(regs, buffer.Address);
    SetLowByte(&regs->Edx, drive);
    SetHighByte(&regs->Eax, BiosExtGetParameters);
    RunInt13(vm);
    Services.V86FreeBuffer(vm, BIOS_PARAMS_SIZE, params, true);
    ok = (regs->Flags & VXD_CARRY_FLAG) == 0;
  }
  Services.RestoreClientState(vm, saved);
  return ok;
}

bool clVexoDiskDriver::ReadBiosDriveParams(uint8_t drive, uint32_t reply) {
  uint32_t packed = BiosGetGeometry(drive);
  // The geometry fields are written only when function 08h succeeded; otherwise the reply keeps
  // the caller's bytes there.
  if (packed != 0) {
    // Cylinders take CH as bits 0-7 and the top two bits of CL as bits 8-9, plus one: CH 0xFE and
    // CL 0xFF give 254 + 768 + 1 = 1023 cylinders and CL & 0x3F = 63 sectors, and DH 0xFE gives
    // 255 heads.
    uint32_t cylinders = (packed >> 24) + 256 * ((packed >> 22) & 0x3) + 1;
    uint32_t heads = ((packed >> 8) & 0xFF) + 1;
    uint32_t sectors = (packed >> 16) & 0x3F;
    Write32(reply + DRIVE_PARAMS_CYLINDERS, cylinders);
    Write32(reply + DRIVE_PARAMS_HEADS, heads);
    Write32(reply + DRIVE_PARAMS_SECTORS_PER_TRACK, sectors);
  }
  if (!BiosGetTotalSectors(drive)) return false;
  // The total comes from the 64-bit field that function 48h filled in the image parameter area.
  uint64_t total = 0;
  return Read64(Image(IMAGE_BIOS_PARAMS + BIOS_PARAMS_TOTAL_SECTORS), &total) &&
         Write64(reply + DRIVE_PARAMS_TOTAL_SECTORS, total);
}
