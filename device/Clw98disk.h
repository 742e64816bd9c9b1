#pragma once
// Disk node and disk list of the older Windows family: disks come from the
// VEXODISK driver's list of the I/O supervisor's device control blocks.

#include "device/Cldevice.h"

class clW98Disk : public clDisk {
 public:
  int32_t GetDeviceNumber() override;
  void GetFriendlyName() override;
  uint32_t GetBusType() override;
  bool IsUsb() override { return GetBusType() == BUS_TYPE_USB; }
  bool IsRemovableMedia() override;
  uint32_t GetBytesPerSector() override;
  uint64_t GetSizeInBytes() override;

  // True when the control block's chain of logical-drive records names the
  // drive index (0 = A:).
  bool HasDriveIndex(int index);

  DWORD Dcb = 0;  // address of the control block, read in place, never written
  uint8_t UsbFound = 0;

 private:
  bool ReadDcb(DWORD offset, void* out, DWORD size);
};

class clW98DiskList : public clWinDiskList {
 public:
  ~clW98DiskList() override { Close(); }
  void Scan(HWND window) override;
  bool Rescan() override;
  bool Close() override;
};

// Device control block offsets the layer reads.
enum : DWORD {
  DCB_FIRST_DRIVE_RECORD = 16,
  DCB_BIOS_UNIT = 21,
  DCB_DEVICE_FLAGS = 32,
  DCB_DEV_NODE = 112,
  DCB_BUS_TYPE = 116,
  DCB_BYTES_PER_SECTOR = 219,
  DRIVE_RECORD_NEXT = 16,
  DRIVE_RECORD_INDEX = 20,
};

clDisk* FindW98DiskOfDriveIndex(clDeviceList* disks, int index);

// VEXODISK client.
enum : DWORD { VEXODISK_LIST_DCBS = 0x222000, VEXODISK_DRIVE_PARAMS = 0x222004 };
HANDLE OpenDiskDriver();
void CloseDiskDriver();
// Count byte then the 32-bit control block addresses (malloc'ed; free()); null on failure.
uint8_t* GetDriverDcbList(DWORD* size);
bool GetBiosDriveParams(clW98Disk* disk, uint8_t reply[20]);
// The BIOS size of the disk: clW98Disk's size query as a free function.
bool GetBiosSizeInBytes(clW98Disk* disk, uint64_t* size);
clW98Disk* FindDiskByDcb(clDeviceList* list, DWORD address);
void AddListedDisks(clDeviceList* list);
void MarkUnlistedDisksGone(clDeviceList* list);
