#pragma once
// The NT storage, disk and volume control codes as the command layer uses
// them: each takes an open device handle and answers 0 or a Windows error
// (2 for an invalid handle without a call, 1450 when memory runs out).

#include <windows.h>
#include <cstdint>
#include <memory>
#include <vector>

#include "device/Storagequeryutil.h"

enum : DWORD { IOCTL_CODE_SCSI_GET_ADDRESS = 0x41018 };

DWORD GetStorageDeviceNumber(HANDLE h, STORAGE_DEVICE_NUMBER_RECORD* out);
// DeviceNumber when the call succeeds and the device is a disk, else -1.
int32_t GetDiskDeviceNumber(HANDLE h);
DWORD GetDriveGeometry(HANDLE h, DISK_GEOMETRY_RECORD* out);
uint32_t GetDiskBytesPerSector(HANDLE h);
DWORD GetDiskLengthInfo(HANDLE h, uint64_t* length);

struct SCSI_ADDRESS_RECORD {
  uint32_t Length = 0;
  uint8_t PortNumber = 0;
  uint8_t PathId = 0;
  uint8_t TargetId = 0;
  uint8_t Lun = 0;
};
DWORD GetScsiAddress(HANDLE h, SCSI_ADDRESS_RECORD* out);

// IOCTL_STORAGE_QUERY_PROPERTY with a 12-byte query; bytesOut never exceeds size.
DWORD QueryStorageProperty(HANDLE h, uint32_t propertyId, uint32_t queryType, void* out, DWORD size, DWORD* bytesOut);
// The answer in a new buffer of the given size (kept whole, zero past the
// bytes returned); empty with the error on failure.
std::vector<uint8_t> QueryStoragePropertyAlloc(HANDLE h, uint32_t propertyId, uint32_t queryType, DWORD size,
                                               DWORD* bytesOut, DWORD* error);
// The device descriptor (device property, standard query); null on failure.
std::unique_ptr<StorageDescriptor> GetStorageDeviceDescriptor(HANDLE h);
// VOLUME_DISK_EXTENTS as far as it came back; empty with the error on failure.
std::vector<uint8_t> GetVolumeDiskExtents(HANDLE h, DWORD* error);
HANDLE OpenVolume(char letter);
int32_t GetVolumeDiskNumber(HANDLE h);
// Exactly one extent: its disk, start and length (each out may be null), 0;
// more or fewer: 2.
DWORD GetVolumeExtent(HANDLE h, int32_t* diskNumber, uint64_t* start, uint64_t* length);
// The 8-byte setup packet of a GET_DESCRIPTOR request for a string.
void BuildStringDescriptorRequest(uint8_t setup[8], uint8_t index, uint16_t language, uint16_t length);
