// Sector reads and writes through the IOS: one I/O packet per chunk of the
// DCB's maximum transfer, sent down the DCB's chain and waited for on a marker
// that the completion routine flips.

#include <cstring>

#include "driver9x/Vexodiskdriver.h"
#include "driver9x/Vexodiskrecords.h"

// Sends sector reads and writes down the IOS chain of a listed DCB and waits for each to finish.
// TransferSectorsIos stages data in a heap block sized for the DCB's maximum transfer. For each
// chunk, IssueIop has BuildIop create an IOP through the linkage block's service routine, and
// SubmitIopAndWait then sends it through the criteria and internal request routines. Each IOR
// carries a heap marker as its request handle; IopCompletion flips it from the pending to the done
// pattern, and WaitForMarker polls for the flip. The image's service packet is shared by BuildIop
// and FreeIopBlock, and DispatchSectorRequest reaches this code under the request semaphore.
const uint8_t WAIT_MARKER_PENDING[4] = {'O', 'X', 'E', 'V'};
// The done pattern is the pending one reversed, and IopCompletion writes it only over the pending
// pattern.
const uint8_t WAIT_MARKER_DONE[4] = {'V', 'E', 'X', 'O'};

bool clVexoDiskDriver::ReadSectorsIos(uint32_t dcb, uint64_t first, uint32_t count, uint32_t buffer) {
  return TransferSectorsIos(dcb, IOR_READ, first, count, buffer);
}

bool clVexoDiskDriver::WriteSectorsIos(uint32_t dcb, uint64_t first, uint32_t count, uint32_t buffer) {
  return TransferSectorsIos(dcb, IOR_WRITE, first, count, buffer);
}

// The caller's buffer goes through a driver block, so the IOS never sees memory
// that the calling process can page out or free.
bool clVexoDiskDriver::TransferSectorsIos(uint32_t dcb, uint16_t function, uint64_t first, uint32_t count,
                                          uint32_t buffer) {
  uint32_t maxTransfer = 0;
  // The DCB must be in the disk list and report a nonzero maximum transfer in sectors.
  if (!FindDcb(dcb) || !Read32(dcb + DCB_MAX_TRANSFER, &maxTransfer) || maxTransfer == 0) return false;
  // The block is sized for the largest chunk: a count of 10 with a maximum of 4 gives a 4-sector
  // block and chunks of 4, 4 and 2.
  uint32_t largest = count < maxTransfer ? count : maxTransfer;
  uint64_t blockSize = static_cast<uint64_t>(largest) * SECTOR_SIZE;
  // Sizes beyond 32 bits are refused because the heap takes a 32-bit size.
  if (blockSize > 0xFFFFFFFFull) return false;
  uint32_t block = Services.HeapAllocate(static_cast<uint32_t>(blockSize));
  if (!block) return false;
  bool ok = true;
  for (uint32_t done = 0, n = 0; ok && done != count; done += n) {
    n = count - done < maxTransfer ? count - done : maxTransfer;
    uint32_t place = buffer + done * SECTOR_SIZE;
    // A write copies the chunk in before the IOP, while a read copies it out only after a status
    // below IORS_ERROR_FIRST.
    ok = function != IOR_WRITE || CopyLinear(block, place, n * SECTOR_SIZE);
    // A failed copy skips the IOP and takes IORS_NO_PACKET as its status.
    uint16_t status = ok ? IssueIop(dcb, function, first + done, block, n) : uint16_t{IORS_NO_PACKET};
    // A request that the IOS still holds may write the block later: it stays allocated.
    if (status == IORS_NOT_COMPLETED) return false;
    ok = status < IORS_ERROR_FIRST && (function != IOR_READ || CopyLinear(place, block, n * SECTOR_SIZE));
  }
  Services.HeapFree(block);
  return ok;
}

uint16_t clVexoDiskDriver::IssueIop(uint32_t dcb, uint16_t function, uint64_t first, uint32_t buffer, uint32_t count) {
  uint32_t iop = BuildIop(dcb, function, first, buffer, count);
  if (!iop) return IORS_NO_PACKET;
  // A BuildIop failure returns IORS_NO_PACKET with nothing to free.
  Write32(iop + IOP_CALLDOWN, 0);
  return SubmitIopAndWait(dcb, iop);
}

// The IOS allocates one block holding the DCB's expansion area, then the IOP, the IOR and room for
// maxSgd descriptors; with expansion 0x40 and a block at B, the IOP is at B+0x40 and the IOR at
// B+0x40+IOP_SIZE.
uint32_t clVexoDiskDriver::BuildIop(uint32_t dcb, uint16_t function, uint64_t first, uint32_t buffer, uint32_t count) {
  uint32_t expansion = 0, physical = 0, vrp = 0, service = 0;
  uint8_t maxSgd = 0, unit = 0;
  if (!Read32(dcb + DCB_EXPANSION_LENGTH, &expansion) || !Read8(dcb + DCB_MAX_SG_ELEMENTS, &maxSgd) ||
      !Read32(dcb + DCB_PHYSICAL_DCB, &physical) || !Read32(dcb + DCB_VRP, &vrp) ||
      !Read8(dcb + DCB_UNIT_NUMBER, &unit) || !Read32(Image(IMAGE_LINKAGE_BLOCK + ILB_SERVICE_ROUTINE), &service)) {
    return 0;
  }
  uint64_t size = static_cast<uint64_t>(expansion) + IOP_SIZE + IOR_SIZE + SGD_SIZE * maxSgd;
  // The packet's size field is 16 bits, so larger totals are refused.
  if (size > 0xFFFF) return 0;
  uint32_t isp = Image(IMAGE_SERVICE_PACKET);
  uint8_t packet[ISP_SIZE] = {};
  // The shared service packet is zeroed before each request so that no field from an earlier call
  // remains.
  Services.WriteLinear(isp, packet, ISP_SIZE);
  Write16(isp + ISP_FUNC, ISP_CREATE_IOP);
  Write16(isp + ISP_IOP_SIZE, static_cast<uint16_t>(size));
  Write32(isp + ISP_DELTA_TO_IOR, expansion + IOP_SIZE);
  Write8(isp + ISP_CREATE_FLAGS, ISP_CREATE_IOP_FLAGS);
  Services.CallIosService(service, isp);
  uint16_t result = 1;
  uint32_t blockStart = 0;
  // A nonzero result or a null block pointer means no IOP exists, so nothing is freed.
  if (!Read16(isp + ISP_RESULT, &result) || result != 0 || !Read32(isp + ISP_IOP_PTR, &blockStart) || !blockStart) {
    return 0;
  }
  uint32_t iop = blockStart + expansion;
  uint32_t ior = iop + IOP_SIZE;
  // The descriptor pointer points just past the IOR with zero descriptors, and IOR_PRIVATE_CLIENT
  // holds the block-to-IOR delta; a failed write frees the whole block by its start.
  bool filled = Write32(iop + IOP_PHYSICAL_DCB, physical) && Write32(iop + IOP_ORIGINAL_DCB, dcb) &&
                Write32(iop + IOP_CALLDOWN, 0) && Write32(ior + IOR_NEXT, 0) && Write16(ior + IOR_FUNC, function) &&
                Write32(ior + IOR_FLAGS, IOR_DRIVER_FLAGS) && Write32(ior + IOR_CALLBACK, CompletionAddress) &&
                Write64(ior + IOR_START_ADDR, first) && Write32(ior + IOR_XFER_COUNT, count) &&
                Write32(ior + IOR_BUFFER_PTR, buffer) && Write32(ior + IOR_PRIVATE_CLIENT, expansion + IOP_SIZE) &&
                Write32(ior + IOR_REQ_VOL_HANDLE, vrp) && Write32(ior + IOR_SGD_LIN_PHYS, ior + IOR_SIZE) &&
                Write8(ior + IOR_NUM_SGDS, 0) && Write8(ior + IOR_VOL_DESIGNTR, unit);
  if (!filled) {
    FreeIopBlock(blockStart);
    return 0;
  }
  return iop;
}

uint16_t clVexoDiskDriver::SubmitIopAndWait(uint32_t dcb, uint32_t iop) {
  uint32_t expansion = 0, criteria = 0, request = 0;
  // The expansion length is read again because the block start, needed for freeing, lies that many
  // bytes before the IOP.
  Read32(dcb + DCB_EXPANSION_LENGTH, &expansion);
  Read32(Image(IMAGE_LINKAGE_BLOCK + ILB_IO_CRITERIA), &criteria);
  Read32(Image(IMAGE_LINKAGE_BLOCK + ILB_INTERNAL_REQUEST), &request);
  uint32_t ior = iop + IOP_SIZE;
  // The marker outlives a request that never completes, so it lives on the heap, not the stack.
  uint32_t marker = Services.HeapAllocate(sizeof(WAIT_MARKER_PENDING));
  if (!marker) {
    FreeIopBlock(iop - expansion);
    return IORS_NO_PACKET;
  }
  Services.WriteLinear(marker, WAIT_MARKER_PENDING, sizeof(WAIT_MARKER_PENDING));
  Write32(ior + IOR_REQ_REQ_HANDLE, marker);
  Write32(ior + IOR_CALLBACK, CompletionAddress);
  // The criteria routine runs before the internal request routine submits the IOP.
  Services.CallIosCriteria(criteria, iop);
  Services.CallIosInternalRequest(request, iop, dcb, 0);
  // On timeout neither the IOP block nor the marker is freed, since the IOS may still complete
  // into them; IORS_NOT_COMPLETED also makes TransferSectorsIos keep its block.
  if (!WaitForMarker(marker)) return IORS_NOT_COMPLETED;
  uint16_t status = IORS_NOT_COMPLETED;
  // The status is read from the IOR before the block holding it is freed.
  Read16(ior + IOR_STATUS, &status);
  FreeIopBlock(iop - expansion);
  Services.HeapFree(marker);
  return status;
}

// Polls without yielding until the done pattern appears or IOP_WAIT_LIMIT_MS pass; interrupts are
// off only for each 4-byte read so that read sees the marker whole, and the unsigned difference
// stays right if the system time wraps.
bool clVexoDiskDriver::WaitForMarker(uint32_t marker) {
  uint32_t start = Services.GetSystemTime();
  for (;;) {
    uint8_t bytes[4] = {};
    uint32_t state = Services.DisableInterrupts();
    bool read = Services.ReadLinear(marker, bytes, sizeof(bytes));
    Services.RestoreInterrupts(state);
    if (read && memcmp(bytes, WAIT_MARKER_DONE, sizeof(bytes)) == 0) return true;
    if (Services.GetSystemTime() - start >= IOP_WAIT_LIMIT_MS) return false;
  }
}

// Frees by block start, not IOP address, through ISP_DEALLOC_MEM in the shared service packet.
void clVexoDiskDriver::FreeIopBlock(uint32_t block) {
  uint32_t service = 0;
  Read32(Image(IMAGE_LINKAGE_BLOCK + ILB_SERVICE_ROUTINE), &service);
  uint32_t isp = Image(IMAGE_SERVICE_PACKET);
  uint8_t packet[ISP_SIZE] = {};
  Services.WriteLinear(isp, packet, ISP_SIZE);
  Write16(isp + ISP_FUNC, ISP_DEALLOC_MEM);
  Write32(isp + ISP_MEM_PTR, block);
  Services.CallIosService(service, isp);
}

void clVexoDiskDriver::IopCompletion(uint32_t requestHandle) {
  uint8_t bytes[4] = {};
  // Only the pending pattern is replaced, so a null or unreadable handle, or a marker already
  // done, is left as is.
  if (requestHandle == 0 || !Services.ReadLinear(requestHandle, bytes, sizeof(bytes))) return;
  if (memcmp(bytes, WAIT_MARKER_PENDING, sizeof(bytes)) == 0) {
    Services.WriteLinear(requestHandle, WAIT_MARKER_DONE, sizeof(WAIT_MARKER_DONE));
  }
}
