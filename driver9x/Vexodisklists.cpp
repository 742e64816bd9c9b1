// The disk list (DCBs the IOS configured) and the handle list (processes that
// opened the driver): doubly linked nodes on the VMM heap, newest first.

#include "driver9x/Vexodiskdriver.h"
#include "driver9x/Vexodiskrecords.h"

namespace {
// The reply's count is one byte, so the list never grows past it.
const uint32_t MaxListedDisks = 255;
}  // namespace

// Walks from the newest node, and a failed read ends the walk as not found.
uint32_t clVexoDiskDriver::FindDcb(uint32_t dcb) {
  uint32_t node = DiskListHead;
  while (node) {
    uint32_t listed = 0;
    if (!Read32(node + DISK_NODE_DCB, &listed)) return 0;
    if (listed == dcb) return node;
    if (!Read32(node + DISK_NODE_NEXT, &node)) return 0;
  }
  return 0;
}

// Stops at MaxListedDisks so the result fits a byte; a node whose next link cannot be read is not
// counted.
uint8_t clVexoDiskDriver::CountDcbs() {
  uint32_t count = 0;
  for (uint32_t node = DiskListHead; node && count < MaxListedDisks; ++count) {
    if (!Read32(node + DISK_NODE_NEXT, &node)) break;
  }
  return static_cast<uint8_t>(count);
}

void clVexoDiskDriver::AddDcb(uint32_t dcb) {
  // Duplicates, a full list and a failed allocation are ignored without notice; new nodes go at
  // the head, so the newest DCB comes first in replies.
  if (FindDcb(dcb) || CountDcbs() >= MaxListedDisks) return;
  uint32_t node = Services.HeapAllocate(DISK_NODE_SIZE);
  if (!node) return;
  Write32(node + DISK_NODE_DCB, dcb);
  Write32(node + DISK_NODE_NEXT, DiskListHead);
  if (DiskListHead) Write32(DiskListHead + DISK_NODE_PREV, node);
  DiskListHead = node;
}

void clVexoDiskDriver::RemoveDcb(uint32_t dcb) {
  // A node with no previous link is the head, so unlinking it moves DiskListHead.
  uint32_t node = FindDcb(dcb);
  if (!node) return;
  uint32_t prev = 0, next = 0;
  Read32(node + DISK_NODE_PREV, &prev);
  Read32(node + DISK_NODE_NEXT, &next);
  if (prev) {
    Write32(prev + DISK_NODE_NEXT, next);
  } else {
    DiskListHead = next;
  }
  if (next) Write32(next + DISK_NODE_PREV, prev);
  Services.HeapFree(node);
}

uint32_t clVexoDiskDriver::AddHandle(uint32_t handle, uint32_t process) {
  // Every open adds a node, even for a handle already listed, and callers test the result only for
  // nonzero.
  uint32_t node = Services.HeapAllocate(HANDLE_NODE_SIZE);
  if (!node) return 0;
  Write32(node + HANDLE_NODE_HANDLE, handle);
  Write32(node + HANDLE_NODE_PROCESS, process);
  Write32(node + HANDLE_NODE_NEXT, HandleListHead);
  if (HandleListHead) Write32(HandleListHead + HANDLE_NODE_PREV, node);
  HandleListHead = node;
  return node;
}

// An exact handle and process match wins; otherwise the process's first node with handle 0 is
// claimed, e.g. a node opened with 0 and then called with 0x42 is stored as 0x42 and returned.
uint32_t clVexoDiskDriver::FindHandle(uint32_t handle, uint32_t process) {
  uint32_t unnamed = 0;
  for (uint32_t node = HandleListHead; node;) {
    uint32_t value = 0, tag = 0;
    if (!Read32(node + HANDLE_NODE_HANDLE, &value) || !Read32(node + HANDLE_NODE_PROCESS, &tag)) break;
    if (tag == process && value == handle) return node;
    if (tag == process && value == 0 && !unnamed) unnamed = node;
    if (!Read32(node + HANDLE_NODE_NEXT, &node)) break;
  }
  // A node opened before the system knew its handle takes the first handle it is asked with.
  if (unnamed) Write32(unnamed + HANDLE_NODE_HANDLE, handle);
  return unnamed;
}

void clVexoDiskDriver::RemoveHandle(uint32_t node) {
  // The node must come from the handle list; it is freed after unlinking.
  uint32_t prev = 0, next = 0;
  Read32(node + HANDLE_NODE_PREV, &prev);
  Read32(node + HANDLE_NODE_NEXT, &next);
  if (prev) {
    Write32(prev + HANDLE_NODE_NEXT, next);
  } else {
    HandleListHead = next;
  }
  if (next) Write32(next + HANDLE_NODE_PREV, prev);
  Services.HeapFree(node);
}

uint32_t clVexoDiskDriver::FillDcbList(uint32_t out, uint32_t outSize) {
  // The count byte goes first, and if the buffer cannot hold that many four-byte entries after it,
  // only that byte is returned, e.g. 3 disks need 13 bytes; a walk that stops early rewrites the
  // count with the entries actually written.
  uint32_t count = CountDcbs();
  if (!Write8(out, static_cast<uint8_t>(count))) return 0;
  if (static_cast<uint64_t>(outSize) < 1 + 4ull * count) return 1;
  uint32_t written = 0;
  for (uint32_t node = DiskListHead; node && written < count;) {
    uint32_t dcb = 0;
    if (!Read32(node + DISK_NODE_DCB, &dcb) || !Write32(out + 1 + 4 * written, dcb)) break;
    ++written;
    if (!Read32(node + DISK_NODE_NEXT, &node)) break;
  }
  Write8(out, static_cast<uint8_t>(written));
  return 1 + 4 * written;
}
