// The virtual machine side of the stand-in: client registers, nested V86
// execution of a fake BIOS Int 13h over the disk images, and the V86 memory
// manager's buffers (a last-in first-out stack below 1 MB).

#include <algorithm>

#include "driver9x/Vexodiskrecords.h"
#include "tests/driver9x/standin/Vxdstandin.h"

namespace {
// V86 buffers are stacked upward from this linear address.
const uint32_t V86BufferBase = 0x90000;
// Real-mode address: segment times 16 plus offset, so 0x9000:0x0010 gives 0x90010.
uint32_t V86Linear(uint16_t segment, uint16_t offset) { return (static_cast<uint32_t>(segment) << 4) + offset; }
uint8_t Ah(const VXD_CLIENT_REGS& r) { return static_cast<uint8_t>(r.Eax >> 8); }
}  // namespace

// There is a single VM. Its registers are returned even for an unknown handle, and a fault is
// logged.
VXD_CLIENT_REGS* clVxdStandIn::GetClientRegs(uint32_t vm) {
  if (vm != VmHandle) Faults.push_back("client registers of an unknown VM");
  return &VmRegs;
}

void clVxdStandIn::SaveClientState(uint32_t, VXD_CLIENT_REGS* saved) {
  ++SaveCount;
  *saved = VmRegs;
}

void clVxdStandIn::RestoreClientState(uint32_t, const VXD_CLIENT_REGS& saved) {
  ++RestoreCount;
  VmRegs = saved;
}

void clVxdStandIn::BeginNestV86Exec(uint32_t) { ++NestLevel; }

void clVxdStandIn::EndNestExec(uint32_t) {
  if (NestLevel == 0) Faults.push_back("end of a nested execution never begun");
  if (NestLevel > 0) --NestLevel;
}

// Carry is set or cleared, and only bits 8 to 15 of EAX (AH) are replaced.
void clVxdStandIn::SetCarry(bool carry, uint8_t ah) {
  VmRegs.Flags = carry ? (VmRegs.Flags | VXD_CARRY_FLAG) : (VmRegs.Flags & ~VXD_CARRY_FLAG);
  VmRegs.Eax = (VmRegs.Eax & 0xFFFF00FFu) | (static_cast<uint32_t>(ah) << 8);
}

SIM_DISK_IMAGE* clVxdStandIn::BiosDisk() {
  // The disk is selected by DL, the low byte of EDX. Units without an image give null.
  auto it = Disks.find(static_cast<uint8_t>(VmRegs.Edx));
  return it == Disks.end() ? nullptr : &it->second;
}

// Each call is logged with the registers as they were on entry. A call that is not Int 13h or not
// inside a nested execution is still served but logged as a fault. Dispatch is on AH, and
// unhandled functions return carry set with AH 1.
void clVxdStandIn::ExecInt(uint32_t, uint8_t interrupt) {
  SIM_BIOS_CALL call;
  call.Regs = VmRegs;
  call.Nested = NestLevel > 0;
  if (interrupt != 0x13 || NestLevel == 0) Faults.push_back("interrupt outside a nested Int 13h");
  SIM_DISK_IMAGE* disk = BiosDisk();
  switch (Ah(VmRegs)) {
    case 0x08:
      BiosGeometry();
      break;
    case 0x41:
      // This succeeds only for a disk with extensions and BX 0x55AA. Then BX becomes 0xAA55, CX
      // becomes 1, AH becomes 0x21, and carry is cleared.
      if (disk && disk->Extensions && (VmRegs.Ebx & 0xFFFF) == 0x55AA) {
        VmRegs.Ebx = (VmRegs.Ebx & 0xFFFF0000u) | 0xAA55;
        VmRegs.Ecx = (VmRegs.Ecx & 0xFFFF0000u) | 0x0001;
        SetCarry(false, 0x21);
      } else {
        SetCarry(true, 0x01);
      }
      break;
    case 0x42:
    case 0x43:
      BiosExtendedIo(&call, Ah(VmRegs) == 0x43);
      break;
    case 0x48:
      BiosParameters(&call);
      break;
    default:
      SetCarry(true, 0x01);
      break;
  }
  BiosCalls.push_back(call);
}

void clVxdStandIn::BiosGeometry() {
  SIM_DISK_IMAGE* disk = BiosDisk();
  if (!disk || !disk->HasGeometry) {
    SetCarry(true, 0x01);
    return;
  }
  VmRegs.Ecx = (VmRegs.Ecx & 0xFFFF0000u) | disk->GeometryCx;
  VmRegs.Edx = (VmRegs.Edx & 0xFFFF0000u) | disk->GeometryDx;
  SetCarry(false, 0);
}

void clVxdStandIn::BiosExtendedIo(SIM_BIOS_CALL* call, bool write) {
  SIM_DISK_IMAGE* disk = BiosDisk();
  uint8_t unit = static_cast<uint8_t>(VmRegs.Edx);
  if (!disk || !disk->Extensions) {
    SetCarry(true, 0x01);
    return;
  }
  // The packet is read at DS:SI. Its bytes 4 to 7 give the buffer as offset then segment.
  std::vector<uint8_t> dap = Peek(V86Linear(VmRegs.Ds, static_cast<uint16_t>(VmRegs.Esi)), DAP_SIZE);
  call->Count = dap[DAP_COUNT];
  // Walking from the top byte down builds the 64-bit start little-endian.
  for (int i = 7; i >= 0; --i) call->Start = (call->Start << 8) | dap[DAP_START + i];
  uint32_t buffer =
      V86Linear(static_cast<uint16_t>(dap[6] | (dap[7] << 8)), static_cast<uint16_t>(dap[4] | (dap[5] << 8)));
  // A wrong size byte, or a range past the end of the disk, fails with AH 4 before any sector
  // moves.
  if (dap[0] != DAP_SIZE || call->Start + call->Count > disk->TotalSectors) {
    SetCarry(true, 0x04);
    return;
  }
  for (uint32_t i = 0; i < call->Count; ++i) {
    uint32_t place = buffer + i * SECTOR_SIZE;
    if (write) {
      // Writes are kept in the Written map rather than in the image.
      disk->Written[call->Start + i] = Peek(place, SECTOR_SIZE);
    } else {
      Poke(place, ReadDiskSector(unit, call->Start + i));
    }
  }
  SetCarry(false, 0);
}

// The caller's size word at DS:SI must be at least 0x1A. Its low byte is logged as the call's
// Count even when the call fails.
void clVxdStandIn::BiosParameters(SIM_BIOS_CALL* call) {
  SIM_DISK_IMAGE* disk = BiosDisk();
  uint32_t at = V86Linear(VmRegs.Ds, static_cast<uint16_t>(VmRegs.Esi));
  std::vector<uint8_t> head = Peek(at, 2);
  call->Count = head[0];
  if (!disk || !disk->Extensions || (head[0] | (head[1] << 8)) < 0x1A) {
    SetCarry(true, 0x01);
    return;
  }
  std::vector<uint8_t> params(0x1A, 0);
  params[0] = 0x1A;
  for (int i = 0; i < 8; ++i)
    params[BIOS_PARAMS_TOTAL_SECTORS + i] = static_cast<uint8_t>(disk->TotalSectors >> (8 * i));
  // Bytes 0x18 and 0x19 form the little-endian word 0x0200, which is 512.
  params[0x18] = 0x00;
  params[0x19] = 0x02;
  Poke(at, params);
  SetCarry(false, 0);
}

// The grant is whatever remains of V86Space after the stacked buffers, and it may be 0. Example:
// space 0x1000, used 0xC00, request 0x800 grants 0x400 at 0x90C00. That address is returned as
// segment 0x90C0 offset 0, packed as 0x90C00000.
bool clVxdStandIn::V86AllocateBuffer(uint32_t, uint32_t size, uint32_t source, bool copyIn, uint32_t* granted,
                                     uint32_t* v86Address) {
  if (V86Fails) return false;
  uint32_t used = 0;
  for (const V86_BUFFER& b : V86Stack) used += b.Size;
  uint32_t grant = std::min(size, V86Space > used ? V86Space - used : 0);
  uint32_t linear = V86BufferBase + used;
  if (copyIn && grant) Poke(linear, Peek(source, grant));
  V86Stack.push_back({linear, grant});
  *granted = grant;
  *v86Address = ((linear >> 4) << 16) | (linear & 0xF);
  return true;
}

// Frees must be last-in first-out with the size that was asked for. The copy back takes at most
// the granted size.
void clVxdStandIn::V86FreeBuffer(uint32_t, uint32_t size, uint32_t dest, bool copyBack) {
  if (V86Stack.empty()) {
    Faults.push_back("V86 buffer freed that was never given");
    return;
  }
  V86_BUFFER top = V86Stack.back();
  V86Stack.pop_back();
  if (top.Size != size) Faults.push_back("V86 buffer freed with another size");
  if (copyBack && size) Poke(dest, Peek(top.Linear, std::min(size, top.Size)));
}
