// The I/O supervisor of the stand-in: registration with its linkage block,
// the service routine (create I/O packet, free memory), the criteria and
// internal-request routines, I/O on the disk images and the completion call.

#include <chrono>

#include "driver9x/Vexodiskrecords.h"
#include "tests/driver9x/standin/Vxdstandin.h"

namespace {
// Fake routine addresses that IosRegister writes into the linkage block. Each Call* entry point
// compares its routine argument with the stored copy, so a driver that calls anything the block
// did not hand out is caught.
const uint32_t ServiceRoutine = 0xC00F0000;
const uint32_t CriteriaRoutine = 0xC00F0010;
const uint32_t RequestRoutine = 0xC00F0020;
// Status word written into the IOR of a request that failed to transfer or was picked by
// IosFailStatusAt; success writes 0.
const uint16_t StatusError = 0x10;

// Little-endian 32-bit read of b[at..at+3]; the caller must keep at+3 inside b.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
         (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
}  // namespace

// Keeps only the low 16 bits of the 32-bit IOR function field.
uint16_t SIM_IOS_REQUEST::Function() const { return static_cast<uint16_t>(Field32(IOR_FUNC) & 0xFFFF); }
// The start sector is stored as two little-endian halves: the low word at IOR_START_ADDR, the high
// word four bytes on.
uint64_t SIM_IOS_REQUEST::Start() const {
  return Field32(IOR_START_ADDR) | (static_cast<uint64_t>(Field32(IOR_START_ADDR + 4)) << 32);
}
uint32_t SIM_IOS_REQUEST::Count() const { return Field32(IOR_XFER_COUNT); }
// Offsets are relative to the IOR, but Bytes begins with the IOP header, so IOP_SIZE is added
// first.
uint32_t SIM_IOS_REQUEST::Field32(uint32_t iorOffset) const { return Le32(Bytes, IOP_SIZE + iorOffset); }

// Truncated to a byte, so sector 2, byte 5 gives 2*31+5 = 67. The high-half term only changes
// sectors at or above 2^32.
uint8_t PatternByte(uint64_t sector, uint32_t index) {
  return static_cast<uint8_t>(sector * 31 + index + (sector >> 32) * 7);
}

// A written sector returns its stored bytes and any other returns the pattern, so unwritten
// sectors need no storage. Disks[unit] creates a default image for an unknown unit.
std::vector<uint8_t> clVxdStandIn::ReadDiskSector(uint8_t unit, uint64_t sector) {
  SIM_DISK_IMAGE& disk = Disks[unit];
  auto it = disk.Written.find(sector);
  if (it != disk.Written.end()) return it->second;
  std::vector<uint8_t> bytes(SECTOR_SIZE);
  for (uint32_t i = 0; i < SECTOR_SIZE; ++i) bytes[i] = PatternByte(sector, i);
  return bytes;
}

void clVxdStandIn::IosRegister(uint32_t registrationPacket) {
  ++Registrations;
  // The whole packet is kept for tests; the asynchronous event routine and the linkage block
  // address are read out of it.
  RegistrationPacket = Peek(registrationPacket, DRP_SIZE);
  AsyncRoutine = Peek32(registrationPacket + DRP_AER);
  LinkageAddress = Peek32(registrationPacket + DRP_ILB);
  // The block starts zeroed and each routine address is stored little-endian at its offset, so
  // every other field of the block reads as zero.
  std::vector<uint8_t> block(ILB_SIZE, 0);
  uint32_t routines[][2] = {{ILB_SERVICE_ROUTINE, ServiceRoutine},
                            {ILB_INTERNAL_REQUEST, RequestRoutine},
                            {ILB_IO_CRITERIA, CriteriaRoutine}};
  for (auto& r : routines) {
    for (int b = 0; b < 4; ++b) block[r[0] + b] = static_cast<uint8_t>(r[1] >> (8 * b));
  }
  Poke(LinkageAddress, block);
  ServiceAddress = ServiceRoutine;
  CriteriaAddress = CriteriaRoutine;
  RequestAddress = RequestRoutine;
}

void clVxdStandIn::CallIosService(uint32_t routine, uint32_t packet) {
  ++ServiceCalls;
  // Before IosRegister, ServiceAddress is 0, so any call is refused, even one with routine 0.
  if (routine != ServiceAddress || !ServiceAddress) {
    Faults.push_back("service routine not taken from the linkage block");
    return;
  }
  std::vector<uint8_t> isp = Peek(packet, ISP_SIZE);
  uint16_t function = static_cast<uint16_t>(isp[ISP_FUNC] | (isp[ISP_FUNC + 1] << 8));
  // The result stays 1 for any other function, and for create when CreateIopFails is set.
  uint16_t result = 1;
  if (function == ISP_CREATE_IOP && !CreateIopFails) {
    uint32_t size = static_cast<uint32_t>(isp[ISP_IOP_SIZE] | (isp[ISP_IOP_SIZE + 1] << 8));
    // The IOR sits at ISP_DELTA_TO_IOR inside the block. A size too small to hold it is recorded
    // as a fault, but the block is still allocated.
    if (Le32(isp, ISP_DELTA_TO_IOR) + IOR_SIZE > size) Faults.push_back("I/O packet block too small");
    uint32_t block = Allocate(size, &NextSystem);
    {
      std::lock_guard<std::recursive_mutex> hold(ArenaLock);
      // Recorded under ArenaLock so that deallocation accepts only these blocks and LiveIopBlocks
      // can count them.
      IopBlocks[block] = size;
    }
    Poke(packet + ISP_IOP_PTR, {static_cast<uint8_t>(block), static_cast<uint8_t>(block >> 8),
                                static_cast<uint8_t>(block >> 16), static_cast<uint8_t>(block >> 24)});
    result = 0;
  } else if (function == ISP_DEALLOC_MEM) {
    uint32_t block = Le32(isp, ISP_MEM_PTR);
    std::lock_guard<std::recursive_mutex> hold(ArenaLock);
    // erase returns 0 for an unknown or already freed block, so a double free becomes a fault and
    // leaves the result at 1.
    if (IopBlocks.erase(block)) {
      Unmap(block);
      result = 0;
    } else {
      Faults.push_back("free of a block the IOS never gave");
    }
  }
  // The result is written back for every function, including refused ones.
  Poke(packet + ISP_RESULT, {static_cast<uint8_t>(result), static_cast<uint8_t>(result >> 8)});
}

void clVxdStandIn::CallIosCriteria(uint32_t routine, uint32_t) {
  ++CriteriaCalls;
  // Only checks the routine and counts the call; the packet is never read.
  if (routine != CriteriaAddress || !CriteriaAddress) Faults.push_back("criteria routine not from the linkage block");
}

void clVxdStandIn::CallIosInternalRequest(uint32_t routine, uint32_t iop, uint32_t dcb, uint32_t calldown) {
  if (routine != RequestAddress || !RequestAddress) {
    Faults.push_back("request routine not from the linkage block");
    return;
  }
  SIM_IOS_REQUEST record;
  record.Iop = iop;
  record.Dcb = dcb;
  record.Calldown = calldown;
  // The snapshot is taken before the transfer and the status write, so the record shows exactly
  // what the driver submitted.
  record.Bytes = Peek(iop, IOP_SIZE + IOR_SIZE);
  int index = static_cast<int>(IosRequests.size());
  IosRequests.push_back(record);
  uint32_t ior = iop + IOP_SIZE;
  // index is the request's position in IosRequests. When it matches, TransferIos is skipped, so
  // the disk stays unchanged and the status is StatusError.
  bool done = index != IosFailStatusAt && TransferIos(dcb, ior);
  uint16_t status = done ? 0 : StatusError;
  Poke(ior + IOR_STATUS, {static_cast<uint8_t>(status), static_cast<uint8_t>(status >> 8)});
  // AtOnce calls back on the caller's thread before this returns. Never writes the status but
  // makes no callback.
  if (Completion == SimCompletion::AtOnce) {
    Complete(ior);
  } else if (Completion == SimCompletion::OtherThread) {
    Completers.emplace_back([this, ior] {
      // The thread waits, then holds InterruptLock, so the callback never runs while another
      // holder of that lock is inside.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      std::lock_guard<std::mutex> interruptsOff(InterruptLock);
      Complete(ior);
    });
  }
}

void clVxdStandIn::Complete(uint32_t ior) {
  ++Completions;
  // The callback and request handle are read from the IOR at completion time, not at submission.
  CallEntry(Peek32(ior + IOR_CALLBACK), Peek32(ior + IOR_REQ_REQ_HANDLE));
}

bool clVxdStandIn::TransferIos(uint32_t dcb, uint32_t ior) {
  auto unit = DcbUnits.find(dcb);
  // A DCB with no unit in DcbUnits fails the transfer.
  if (unit == DcbUnits.end()) return false;
  SIM_DISK_IMAGE& disk = Disks[unit->second];
  std::vector<uint8_t> fields = Peek(ior, IOR_SIZE);
  uint16_t function = static_cast<uint16_t>(fields[IOR_FUNC] | (fields[IOR_FUNC + 1] << 8));
  uint64_t start = Le32(fields, IOR_START_ADDR) | (static_cast<uint64_t>(Le32(fields, IOR_START_ADDR + 4)) << 32);
  uint32_t count = Le32(fields, IOR_XFER_COUNT);
  uint32_t buffer = Le32(fields, IOR_BUFFER_PTR);
  // Checks the whole range first. With 1000 sectors, start 998 and count 2 pass; count 3 fails and
  // no sector moves.
  if (start + count > disk.TotalSectors) return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t place = buffer + i * SECTOR_SIZE;
    std::vector<uint8_t> bytes(SECTOR_SIZE);
    // Any function other than IOR_WRITE is treated as a read.
    if (function == IOR_WRITE) {
      // A failing buffer read stops the loop; sectors already stored stay written.
      if (!ReadLinear(place, bytes.data(), SECTOR_SIZE)) return false;
      disk.Written[start + i] = bytes;
    } else {
      bytes = ReadDiskSector(unit->second, start + i);
      if (!WriteLinear(place, bytes.data(), SECTOR_SIZE)) return false;
    }
  }
  return true;
}
