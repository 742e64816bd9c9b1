/*
 * Wraps the NT storage, disk and volume control codes: each request goes through
 * DevDeviceIoControl into a little-endian byte record, and reply fields are read by offset into
 * the caller's records. Fixed-size queries must fill the whole reply or count as invalid data. The
 * extent query grows its buffer once when the system asks for more, and a bad handle answers 2
 * without any call.
 */
#include "device/Ntcontrolutil.h"

#include "device/Devicedllfun.h"
#include "device/Deviceopenutil.h"
#include "device/Lebytesutil.h"

namespace {

bool IsUsableHandle(HANDLE h) { return h != INVALID_HANDLE_VALUE && h != nullptr; }

// The last error of a failed call; 2 when the system gave none.
DWORD ErrorOrNotFound() {
  DWORD error = GetLastError();
  // Keeps a failure from looking like success when GetLastError is 0.
  return error ? error : ERROR_FILE_NOT_FOUND;
}

// A request without input whose reply must fill the whole record.
DWORD QueryFixed(HANDLE h, DWORD code, uint8_t* reply, DWORD size) {
  if (!IsUsableHandle(h)) return ERROR_FILE_NOT_FOUND;
  DWORD returned = 0;
  if (!DevDeviceIoControl(h, code, nullptr, 0, reply, size, &returned)) return ErrorOrNotFound();
  // A short reply counts as an error, so the offset reads that follow never see unfilled bytes.
  return returned < size ? ERROR_INVALID_DATA : 0;
}

const DWORD ExtentSize = 24, ExtentsHeader = 8;

}  // namespace

DWORD GetStorageDeviceNumber(HANDLE h, STORAGE_DEVICE_NUMBER_RECORD* out) {
  uint8_t reply[12] = {};
  PutLe32(reply + 4, 0xFFFFFFFFu);
  *out = STORAGE_DEVICE_NUMBER_RECORD();
  DWORD error = QueryFixed(h, IOCTL_CODE_STORAGE_GET_DEVICE_NUMBER, reply, sizeof reply);
  if (error) return error;
  out->DeviceType = GetLe32(reply);
  out->DeviceNumber = static_cast<int32_t>(GetLe32(reply + 4));
  out->PartitionNumber = GetLe32(reply + 8);
  return 0;
}

int32_t GetDiskDeviceNumber(HANDLE h) {
  STORAGE_DEVICE_NUMBER_RECORD number;
  // A failed query and a non-disk device both give -1.
  if (GetStorageDeviceNumber(h, &number) || number.DeviceType != DEVICE_TYPE_DISK) return -1;
  return number.DeviceNumber;
}

DWORD GetDriveGeometry(HANDLE h, DISK_GEOMETRY_RECORD* out) {
  uint8_t reply[24] = {};
  *out = DISK_GEOMETRY_RECORD();
  DWORD error = QueryFixed(h, IOCTL_CODE_DISK_GET_DRIVE_GEOMETRY, reply, sizeof reply);
  if (error) return error;
  out->Cylinders = static_cast<int64_t>(GetLe64(reply));
  out->MediaType = GetLe32(reply + 8);
  out->TracksPerCylinder = GetLe32(reply + 12);
  out->SectorsPerTrack = GetLe32(reply + 16);
  out->BytesPerSector = GetLe32(reply + 20);
  return 0;
}

uint32_t GetDiskBytesPerSector(HANDLE h) {
  DISK_GEOMETRY_RECORD geometry;
  // 0 means the geometry query failed.
  return GetDriveGeometry(h, &geometry) ? 0 : geometry.BytesPerSector;
}

DWORD GetDiskLengthInfo(HANDLE h, uint64_t* length) {
  uint8_t reply[8] = {};
  *length = 0;
  DWORD error = QueryFixed(h, IOCTL_CODE_DISK_GET_LENGTH_INFO, reply, sizeof reply);
  if (!error) *length = GetLe64(reply);
  return error;
}

DWORD GetScsiAddress(HANDLE h, SCSI_ADDRESS_RECORD* out) {
  uint8_t reply[8] = {};
  *out = SCSI_ADDRESS_RECORD();
  DWORD error = QueryFixed(h, IOCTL_CODE_SCSI_GET_ADDRESS, reply, sizeof reply);
  if (error) return error;
  out->Length = GetLe32(reply);
  // The reply holds the length, then port, path, target and LUN, one byte each from offset 4.
  out->PortNumber = reply[4];
  out->PathId = reply[5];
  out->TargetId = reply[6];
  out->Lun = reply[7];
  return 0;
}

DWORD QueryStorageProperty(HANDLE h, uint32_t propertyId, uint32_t queryType, void* out, DWORD size, DWORD* bytesOut) {
  if (bytesOut) *bytesOut = 0;
  if (!IsUsableHandle(h)) return ERROR_FILE_NOT_FOUND;
  // The 12-byte query is property id, query type, then zeroed extra parameters.
  uint8_t query[12] = {};
  PutLe32(query, propertyId);
  PutLe32(query + 4, queryType);
  DWORD returned = 0;
  BOOL ok = DevDeviceIoControl(h, IOCTL_CODE_STORAGE_QUERY_PROPERTY, query, sizeof query, out, size, &returned);
  if (bytesOut) *bytesOut = returned < size ? returned : size;
  return ok ? 0 : ErrorOrNotFound();
}

std::vector<uint8_t> QueryStoragePropertyAlloc(HANDLE h, uint32_t propertyId, uint32_t queryType, DWORD size,
                                               DWORD* bytesOut, DWORD* error) {
  std::vector<uint8_t> buffer(size, 0);
  DWORD result = QueryStorageProperty(h, propertyId, queryType, buffer.data(), size, bytesOut);
  if (error) *error = result;
  if (result) buffer.clear();
  return buffer;
}

std::unique_ptr<StorageDescriptor> GetStorageDeviceDescriptor(HANDLE h) {
  if (!IsUsableHandle(h)) return nullptr;
  std::unique_ptr<StorageDescriptor> d(new StorageDescriptor);
  if (!ReadStorageDescriptor(h, d.get())) return nullptr;
  return d;
}

std::vector<uint8_t> GetVolumeDiskExtents(HANDLE h, DWORD* error) {
  *error = 0;
  if (!IsUsableHandle(h)) {
    *error = ERROR_FILE_NOT_FOUND;
    return {};
  }
  std::vector<uint8_t> buffer(ExtentsHeader + ExtentSize, 0);
  DWORD returned = 0;
  BOOL ok = DevDeviceIoControl(h, IOCTL_CODE_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, buffer.data(),
                               static_cast<DWORD>(buffer.size()), &returned);
  // A one-extent buffer is tried first; ERROR_MORE_DATA with at least the count field filled gives
  // the real extent count for a second attempt.
  if (!ok && GetLastError() == ERROR_MORE_DATA && returned >= 4) {
    uint32_t count = GetLe32(buffer.data());
    // 32 bytes per extent, as the first buffer, and never less than that.
    uint64_t size = count ? 32ull * count : 32;
    // A reply asking for more than 0x100000 bytes (32768 extents) is refused as invalid data
    // rather than allocated.
    if (size > 0x100000) {
      *error = ERROR_INVALID_DATA;
      return {};
    }
    buffer.assign(static_cast<size_t>(size), 0);
    ok = DevDeviceIoControl(h, IOCTL_CODE_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, buffer.data(),
                            static_cast<DWORD>(buffer.size()), &returned);
  }
  if (!ok) {
    *error = ErrorOrNotFound();
    return {};
  }
  // The result holds only the bytes the system returned.
  buffer.resize(returned < buffer.size() ? returned : buffer.size());
  return buffer;
}

HANDLE OpenVolume(char letter) {
  // A letter becomes a name such as "E:" for OpenDevice.
  char name[3] = {letter, ':', 0};
  return OpenDevice(name);
}

namespace {

// Extents actually held in the reply: the count, bounded by the bytes.
uint32_t HeldExtentCount(const std::vector<uint8_t>& extents) {
  if (extents.size() < ExtentsHeader) return 0;
  uint32_t count = GetLe32(extents.data());
  // With 8 header bytes and 24 per extent, a 56-byte reply holds 2 extents even if its count says
  // 5.
  uint32_t held = static_cast<uint32_t>((extents.size() - ExtentsHeader) / ExtentSize);
  return count < held ? count : held;
}

}  // namespace

int32_t GetVolumeDiskNumber(HANDLE h) {
  if (!IsUsableHandle(h)) return -1;
  STORAGE_DEVICE_NUMBER_RECORD number;
  // The device-number query wins when it succeeds; only when it fails are the extents read.
  if (GetStorageDeviceNumber(h, &number) == 0)
    return number.DeviceType == DEVICE_TYPE_DISK && number.DeviceNumber != -1 ? number.DeviceNumber : -1;
  DWORD error = 0;
  std::vector<uint8_t> extents = GetVolumeDiskExtents(h, &error);
  if (HeldExtentCount(extents) == 0) return -1;
  // A volume on several disks reports the disk of its first extent.
  return static_cast<int32_t>(GetLe32(extents.data() + ExtentsHeader));
}

DWORD GetVolumeExtent(HANDLE h, int32_t* diskNumber, uint64_t* start, uint64_t* length) {
  DWORD error = 0;
  std::vector<uint8_t> extents = GetVolumeDiskExtents(h, &error);
  if (error) return error;
  // Both the stated count and the held count must be 1; a spanned volume answers 2.
  if (extents.size() < ExtentsHeader || GetLe32(extents.data()) != 1 || HeldExtentCount(extents) != 1)
    return ERROR_FILE_NOT_FOUND;
  const uint8_t* extent = extents.data() + ExtentsHeader;
  if (diskNumber) *diskNumber = static_cast<int32_t>(GetLe32(extent));
  if (start) *start = GetLe64(extent + 8);
  if (length) *length = GetLe64(extent + 16);
  return 0;
}

void BuildStringDescriptorRequest(uint8_t setup[8], uint8_t index, uint16_t language, uint16_t length) {
  // Device-to-host, standard type, device recipient; request 6 is GET_DESCRIPTOR.
  setup[0] = 0x80;
  setup[1] = 6;
  // The high byte 3 selects a string descriptor and the low byte its index: index 2 gives 0x0302.
  PutLe16(setup + 2, static_cast<uint16_t>(0x0300 + index));
  PutLe16(setup + 4, language);
  PutLe16(setup + 6, length);
}
