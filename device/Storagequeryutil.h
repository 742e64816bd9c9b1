#pragma once
// Storage, disk and volume control codes of the disk layer, on an open handle.

#include <windows.h>
#include <cstdint>
#include <string>
#include <vector>

enum : DWORD {
  IOCTL_CODE_STORAGE_QUERY_PROPERTY = 0x2D1400,
  IOCTL_CODE_STORAGE_GET_DEVICE_NUMBER = 0x2D1080,
  IOCTL_CODE_DISK_GET_DRIVE_GEOMETRY = 0x70000,
  IOCTL_CODE_DISK_GET_LENGTH_INFO = 0x7405C,
  IOCTL_CODE_VOLUME_GET_VOLUME_DISK_EXTENTS = 0x560000,
};
enum : uint32_t { DEVICE_TYPE_CD_ROM = 2, DEVICE_TYPE_DISK = 7 };

// STORAGE_DEVICE_DESCRIPTOR offsets.
enum : uint32_t {
  SDD_SIZE = 4,
  SDD_REMOVABLE_MEDIA = 10,
  SDD_VENDOR_OFFSET = 12,
  SDD_PRODUCT_OFFSET = 16,
  SDD_REVISION_OFFSET = 20,
  SDD_SERIAL_OFFSET = 24,
  SDD_BUS_TYPE = 28,
  SDD_HEADER_SIZE = 40,
};

// A copy of the bytes a device actually returned for its storage descriptor.
// The device is not trusted: every field is read only within those bytes.
class StorageDescriptor {
 public:
  std::vector<uint8_t> Bytes;

  uint32_t Field32(uint32_t offset) const;
  uint8_t Field8(uint32_t offset) const;
  uint32_t GetSize() const { return Field32(SDD_SIZE); }
  uint32_t GetBusType() const { return Field32(SDD_BUS_TYPE); }
  bool IsRemovableMedia() const { return Field8(SDD_REMOVABLE_MEDIA) != 0; }
  // The 8-bit text at the offset stored in the given field: empty when the
  // offset is 0, not below Size, or outside the returned bytes; ends at the
  // first NUL or at the end of the returned bytes.
  std::string GetText(uint32_t offsetField) const;
  // The same text read as UTF-16 units.
  std::wstring GetTextW(uint32_t offsetField) const;
};

// IOCTL_STORAGE_QUERY_PROPERTY (device property, standard query): a 40-byte
// read, then one of the descriptor's Size when that is larger; when that
// second read fails, the first reply is the descriptor. A Size above 64 KiB
// is an unreadable descriptor: false.
bool ReadStorageDescriptor(HANDLE handle, StorageDescriptor* out);

// Retries of the volume reading: when the request fails but reports bytes,
// again with that many; when fewer bytes than Size come back, again with Size
// (false when Size is above 64 KiB).
bool ReadStorageDescriptorRetrying(HANDLE handle, StorageDescriptor* out);

struct STORAGE_DEVICE_NUMBER_RECORD {
  uint32_t DeviceType = 0;
  int32_t DeviceNumber = -1;
  uint32_t PartitionNumber = 0;
};

// IOCTL_STORAGE_GET_DEVICE_NUMBER; false when the request fails or returns
// fewer than 12 bytes.
bool GetHandleStorageDeviceNumber(HANDLE handle, STORAGE_DEVICE_NUMBER_RECORD* out);
// The device number when the device type is the given one, else -1.
int32_t GetHandleDeviceNumberOfType(HANDLE handle, uint32_t deviceType);

struct DISK_GEOMETRY_RECORD {
  int64_t Cylinders = 0;
  uint32_t MediaType = 0;
  uint32_t TracksPerCylinder = 0;
  uint32_t SectorsPerTrack = 0;
  uint32_t BytesPerSector = 0;
};
bool GetHandleDiskGeometry(HANDLE handle, DISK_GEOMETRY_RECORD* out);
bool GetHandleDiskLength(HANDLE handle, uint64_t* length);
// The disk number of the first extent of IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, or -1.
int32_t GetHandleFirstExtentDiskNumber(HANDLE handle);
