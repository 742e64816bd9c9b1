#include "device/Storagequeryutil.h"

#include "device/Devicedllfun.h"
#include "device/Lebytesutil.h"
#include "device/Ntcontrolutil.h"

uint32_t StorageDescriptor::Field32(uint32_t offset) const {
  if (static_cast<size_t>(offset) + 4 > Bytes.size()) return 0;
  return GetLe32(Bytes.data() + offset);
}

uint8_t StorageDescriptor::Field8(uint32_t offset) const { return offset < Bytes.size() ? Bytes[offset] : 0; }

std::string StorageDescriptor::GetText(uint32_t offsetField) const {
  uint32_t at = Field32(offsetField);
  std::string text;
  if (at == 0 || at >= GetSize()) return text;
  for (size_t i = at; i < Bytes.size() && Bytes[i] != 0; ++i) text += static_cast<char>(Bytes[i]);
  return text;
}

std::wstring StorageDescriptor::GetTextW(uint32_t offsetField) const {
  uint32_t at = Field32(offsetField);
  std::wstring text;
  if (at == 0 || at >= GetSize()) return text;
  for (size_t i = at; i + 1 < Bytes.size(); i += 2) {
    wchar_t unit = static_cast<wchar_t>(GetLe16(Bytes.data() + i));
    if (unit == 0) break;
    text += unit;
  }
  return text;
}

namespace {

// A descriptor reports its own Size, which sets the next buffer; nothing
// real comes near this, and a larger Size makes the descriptor unreadable.
const uint32_t MaxDescriptorSize = 0x10000;

// One property query into a buffer of the given size; the reply keeps only
// the bytes that came back.
bool QueryDescriptorOnce(HANDLE handle, DWORD size, StorageDescriptor* out, DWORD* returned) {
  uint8_t query[12] = {};  // StorageDeviceProperty (0), PropertyStandardQuery (0)
  std::vector<uint8_t> buffer(size < DWORD(SDD_HEADER_SIZE) ? DWORD(SDD_HEADER_SIZE) : size, 0);
  PutLe32(buffer.data() + SDD_SIZE, static_cast<uint32_t>(buffer.size()));
  *returned = 0;
  BOOL ok = DevDeviceIoControl(handle, IOCTL_CODE_STORAGE_QUERY_PROPERTY, query, sizeof query, buffer.data(),
                               static_cast<DWORD>(buffer.size()), returned);
  if (*returned > buffer.size()) *returned = static_cast<DWORD>(buffer.size());
  if (!ok) return false;
  buffer.resize(*returned);
  out->Bytes.swap(buffer);
  return true;
}

}  // namespace

bool ReadStorageDescriptor(HANDLE handle, StorageDescriptor* out) {
  DWORD returned = 0;
  StorageDescriptor first;
  if (!QueryDescriptorOnce(handle, SDD_HEADER_SIZE, &first, &returned)) return false;
  if (first.Bytes.size() < 8) return false;
  // The first reply already holds the bus type and the removable flag: a
  // failed full read keeps it rather than losing them too.
  StorageDescriptor full;
  const uint32_t size = first.GetSize();
  if (size > MaxDescriptorSize) return false;
  if (size > SDD_HEADER_SIZE && QueryDescriptorOnce(handle, size, &full, &returned)) {
    *out = full;
  } else {
    *out = first;
  }
  return true;
}

bool ReadStorageDescriptorRetrying(HANDLE handle, StorageDescriptor* out) {
  DWORD returned = 0;
  StorageDescriptor reply;
  bool ok = QueryDescriptorOnce(handle, SDD_HEADER_SIZE, &reply, &returned);
  if (!ok) {
    if (returned == 0) return false;
    if (!QueryDescriptorOnce(handle, returned, &reply, &returned)) return false;
  }
  if (reply.Bytes.size() < 8) return false;
  uint32_t size = reply.GetSize();
  if (size > MaxDescriptorSize) return false;
  if (reply.Bytes.size() < size) {
    if (!QueryDescriptorOnce(handle, size, &reply, &returned)) return false;
    if (reply.Bytes.size() < 8) return false;
  }
  *out = reply;
  return true;
}

bool GetHandleStorageDeviceNumber(HANDLE handle, STORAGE_DEVICE_NUMBER_RECORD* out) {
  return GetStorageDeviceNumber(handle, out) == 0;
}

int32_t GetHandleDeviceNumberOfType(HANDLE handle, uint32_t deviceType) {
  STORAGE_DEVICE_NUMBER_RECORD number;
  if (!GetHandleStorageDeviceNumber(handle, &number) || number.DeviceType != deviceType) return -1;
  return number.DeviceNumber;
}

bool GetHandleDiskGeometry(HANDLE handle, DISK_GEOMETRY_RECORD* out) { return GetDriveGeometry(handle, out) == 0; }

bool GetHandleDiskLength(HANDLE handle, uint64_t* length) { return GetDiskLengthInfo(handle, length) == 0; }

int32_t GetHandleFirstExtentDiskNumber(HANDLE handle) {
  // VOLUME_DISK_EXTENTS with room for one extent: count at 0, first extent at 8.
  uint8_t reply[32] = {};
  DWORD returned = 0;
  BOOL ok =
      DevDeviceIoControl(handle, IOCTL_CODE_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, reply, sizeof reply, &returned);
  // A volume on several disks fails with ERROR_MORE_DATA but still fills the first extent.
  if (!ok && GetLastError() != ERROR_MORE_DATA) return -1;
  if (returned < 12 || GetLe32(reply) == 0) return -1;
  return static_cast<int32_t>(GetLe32(reply + 8));
}
