/*
 * Builds and queries the disk list of the older Windows family through the VEXODISK driver. The
 * driver lists device control block addresses, each new address becomes a clW98Disk, and every
 * disk property is read from that block in system memory. All callers here share one driver
 * handle, opened on first use and kept until CloseDiskDriver. A rescan first marks gone the disks
 * whose block is no longer listed and then adds the new ones; since lookups skip gone disks, an
 * address that comes back gets a fresh disk.
 */
#include "device/Clw98disk.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "device/Aspiclientutil.h"
#include "device/Devicedllfun.h"
#include "device/Devicelistutil.h"
#include "device/Deviceopenutil.h"
#include "device/Devnodeutil.h"
#include "device/Lebytesutil.h"

namespace {
HANDLE DriverHandle = INVALID_HANDLE_VALUE;
// Each round follows a change of the disk count; disks do not come and go
// that fast, so a list that never settles is not waited for.
const int MaxListRounds = 8;
// A chain of logical-drive records longer than the alphabet is corrupt.
const int MaxDriveRecords = 32;
}  // namespace

// A Dcb of zero makes every read fail, so the getters return their failure values (-1, 0 or
// false).
bool clW98Disk::ReadDcb(DWORD offset, void* out, DWORD size) {
  return Dcb != 0 && DevReadSystemMemory(Dcb + offset, out, size);
}

int32_t clW98Disk::GetDeviceNumber() {
  uint8_t unit = 0;
  return ReadDcb(DCB_BIOS_UNIT, &unit, 1) ? unit : -1;
}

void clW98Disk::GetFriendlyName() {
  if (FriendlyName.empty()) FriendlyName = GetDevNodeTextPropertyA(DevNode, CM_DRP_FRIENDLYNAME);
}

// Bus byte 0 gives ATA. Byte 1 gives SCSI unless the parent device node is in the USB list, and a
// match is kept in UsbFound so later calls skip the lookup. Any other byte gives 0.
uint32_t clW98Disk::GetBusType() {
  uint8_t bus = 0;
  if (!ReadDcb(DCB_BUS_TYPE, &bus, 1)) return 0;
  if (bus == 0) return BUS_TYPE_ATA;
  if (bus != 1) return 0;
  if (!UsbFound) {
    clDeviceList* usb = GetDeviceListByKind(DEVICE_KIND_USB);
    DWORD parent = GetParentDevNode(DevNode);
    if (usb && parent && FindDeviceByDevNode(usb, parent)) UsbFound = 1;
  }
  return UsbFound ? BUS_TYPE_USB : BUS_TYPE_SCSI;
}

bool clW98Disk::IsRemovableMedia() {
  uint8_t flags[4] = {};
  // Bit 0x4 of the 32-bit flags word marks removable media.
  return ReadDcb(DCB_DEVICE_FLAGS, flags, 4) && (GetLe32(flags) & 0x4) != 0;
}

uint32_t clW98Disk::GetBytesPerSector() {
  uint8_t bytes[4] = {};
  return ReadDcb(DCB_BYTES_PER_SECTOR, bytes, 4) ? GetLe32(bytes) : 0;
}

uint64_t clW98Disk::GetSizeInBytes() {
  uint64_t size = 0;
  return GetBiosSizeInBytes(this, &size) ? size : 0;
}

bool clW98Disk::HasDriveIndex(int index) {
  uint8_t field[4] = {};
  if (!ReadDcb(DCB_FIRST_DRIVE_RECORD, field, 4)) return false;
  DWORD record = GetLe32(field);
  // The walk ends at a null link or after 32 records, so a chain that loops answers not found.
  for (int n = 0; record && n < MaxDriveRecords; ++n) {
    uint8_t driveIndex = 0;
    if (!DevReadSystemMemory(record + DRIVE_RECORD_INDEX, &driveIndex, 1)) return false;
    if (driveIndex == index) return true;
    if (!DevReadSystemMemory(record + DRIVE_RECORD_NEXT, field, 4)) return false;
    record = GetLe32(field);
  }
  return false;
}

clDisk* FindW98DiskOfDriveIndex(clDeviceList* disks, int index) {
  if (!disks) return nullptr;
  for (clVexoObject* o = disks->GetHead(); o; o = o->Next) {
    auto* disk = static_cast<clW98Disk*>(o);  // this family's disk list holds only these
    if (disk && !IsDeviceGone(disk) && disk->HasDriveIndex(index)) return disk;
  }
  return nullptr;
}

// ---- VEXODISK client ----

HANDLE OpenDiskDriver() {
  if (DriverHandle == INVALID_HANDLE_VALUE) DriverHandle = OpenDeviceByName("VEXODISK.VXD", false);
  return DriverHandle;
}

void CloseDiskDriver() {
  if (DriverHandle == INVALID_HANDLE_VALUE) return;
  DevCloseHandle(DriverHandle);
  DriverHandle = INVALID_HANDLE_VALUE;
  // The driver refuses to unload while another program holds it; nothing to report.
  DeleteFileA("\\\\.\\VEXODISK");
}

uint8_t* GetDriverDcbList(DWORD* size) {
  HANDLE driver = OpenDiskDriver();
  if (driver == INVALID_HANDLE_VALUE) return nullptr;
  // Starts with room for a count byte and eight addresses; each round that does not match asks
  // again with the size the last reply's count needs.
  DWORD bufferSize = 33;
  for (int round = 0; round < MaxListRounds; ++round) {
    auto* buffer = static_cast<uint8_t*>(calloc(1, bufferSize));
    if (!buffer) return nullptr;
    DWORD returned = 0;
    if (!DevDeviceIoControl(driver, VEXODISK_LIST_DCBS, nullptr, 0, buffer, bufferSize, &returned)) {
      free(buffer);
      return nullptr;
    }
    // Example: a count of 3 needs 13 bytes and is accepted when exactly 13 came back. A count of
    // 10 needs 41, more than 33, so the next round uses 41 bytes.
    DWORD needed = 1 + 4 * static_cast<DWORD>(buffer[0]);
    // The list is read only within the bytes the driver wrote into this buffer.
    if (returned == needed && needed <= bufferSize) {
      if (size) *size = needed;
      return buffer;
    }
    free(buffer);
    bufferSize = needed;
  }
  // Eight rounds without a match give null.
  return nullptr;
}

bool GetBiosDriveParams(clW98Disk* disk, uint8_t reply[20]) {
  memset(reply, 0, 20);
  // A null disk or an unreadable BIOS unit gives false with the reply zeroed.
  int32_t unit = disk ? disk->GetDeviceNumber() : -1;
  if (unit == -1) return false;
  uint8_t input = static_cast<uint8_t>(unit);
  DWORD returned = 0;
  return DevDeviceIoControl(OpenDiskDriver(), VEXODISK_DRIVE_PARAMS, &input, 1, reply, 20, &returned) != FALSE;
}

bool GetBiosSizeInBytes(clW98Disk* disk, uint64_t* size) {
  uint8_t reply[20];
  if (!GetBiosDriveParams(disk, reply)) return false;
  uint64_t sectors = GetLe64(reply) & 0xFFFFFFFFFFFFull;  // bits above 48 are not trusted
  *size = sectors * disk->GetBytesPerSector();
  return true;
}

clW98Disk* FindDiskByDcb(clDeviceList* list, DWORD address) {
  if (!list) return nullptr;
  for (clVexoObject* o = list->GetHead(); o; o = o->Next) {
    auto* disk = static_cast<clW98Disk*>(o);
    // Gone disks are skipped, so their old address does not block a new disk.
    if (!IsDeviceGone(disk) && disk->Dcb == address) return disk;
  }
  return nullptr;
}

void AddListedDisks(clDeviceList* list) {
  DWORD size = 0;
  uint8_t* reply = GetDriverDcbList(&size);
  if (!reply) return;
  for (DWORD i = 0; i < reply[0]; ++i) {
    DWORD address = GetLe32(reply + 1 + 4 * i);
    if (FindDiskByDcb(list, address)) continue;
    // If allocation fails, adding stops; disks already added stay in the list.
    clW98Disk* disk = new (std::nothrow) clW98Disk;
    if (!disk) break;
    AddDevice(list, disk);
    disk->Dcb = address;
    uint8_t node[4] = {};
    // When the block's device node field cannot be read, DevNode is left as it was.
    if (DevReadSystemMemory(address + DCB_DEV_NODE, node, 4)) disk->DevNode = GetLe32(node);
  }
  free(reply);
}

void MarkUnlistedDisksGone(clDeviceList* list) {
  DWORD size = 0;
  uint8_t* reply = GetDriverDcbList(&size);
  if (!reply) return;
  for (clVexoObject* o = list->GetHead(); o; o = o->Next) {
    auto* disk = static_cast<clW98Disk*>(o);
    if (IsDeviceGone(disk)) continue;
    bool listed = false;
    // Each disk still present is checked against the whole reply; disks already gone are left
    // alone.
    for (DWORD i = 0; i < reply[0] && !listed; ++i) listed = GetLe32(reply + 1 + 4 * i) == disk->Dcb;
    if (!listed) MarkDeviceGone(disk);
  }
  free(reply);
}

void clW98DiskList::Scan(HWND) { AddListedDisks(this); }

bool clW98DiskList::Rescan() {
  // The ASPI layer is loaded again by the next command, so it sees the new adapters.
  ReleaseAspi();
  // Marking gone comes before adding, so a disk whose block vanished is not matched by a new
  // entry.
  MarkUnlistedDisksGone(this);
  AddListedDisks(this);
  return true;
}

bool clW98DiskList::Close() {
  CloseDiskDriver();
  ReleaseAspi();
  return true;
}
