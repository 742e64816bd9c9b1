/*
 * Implements the NT disk node and disk list. The device number and the storage descriptor are read
 * once through a briefly opened handle and cached, while geometry and size are read afresh on
 * every call. The list fills itself from the disk interface enumeration with NewNtDiskNode as the
 * node factory; Scan also registers the window for disk interface notifications once, and Close
 * undoes that.
 */
#include "device/Clntdisk.h"

#include <memory>

#include "device/Clscsi.h"
#include "device/Devicedllfun.h"
#include "device/Deviceopenutil.h"
#include "device/Devnodeutil.h"
#include "foundation/Platformutil.h"

int32_t clNtDisk::GetDeviceNumber() {
  // Only -1 leads to a new lookup, so a failed open is retried on the next call.
  if (DeviceNumber != -1) return DeviceNumber;
  DeviceHandle handle(OpenDevice(PathOrNull()));
  if (!handle.IsValid()) return -1;
  DeviceNumber = GetHandleDeviceNumberOfType(handle.Get(), DEVICE_TYPE_DISK);
  return DeviceNumber;
}

void clNtDisk::GetFriendlyName() {
  if (FriendlyName.empty()) FriendlyName = GetDevNodeTextPropertyA(DevNode, CM_DRP_FRIENDLYNAME);
}

const StorageDescriptor* clNtDisk::GetStorageDescriptor() {
  // A failed read caches nothing, so the next call tries again.
  if (StorageDescriptorCopy) return StorageDescriptorCopy.get();
  DeviceHandle handle(OpenDevice(PathOrNull()));
  if (!handle.IsValid()) return nullptr;
  StorageDescriptor read;
  if (!ReadStorageDescriptor(handle.Get(), &read)) return nullptr;
  StorageDescriptorCopy.reset(new StorageDescriptor(read));
  return StorageDescriptorCopy.get();
}

std::string clNtDisk::GetVendorText() {
  const StorageDescriptor* d = GetStorageDescriptor();
  return d ? d->GetText(SDD_VENDOR_OFFSET) : std::string();
}

std::string clNtDisk::GetProductText() {
  const StorageDescriptor* d = GetStorageDescriptor();
  return d ? d->GetText(SDD_PRODUCT_OFFSET) : std::string();
}

std::string clNtDisk::GetSerialNumberText() {
  const StorageDescriptor* d = GetStorageDescriptor();
  return d ? d->GetText(SDD_SERIAL_OFFSET) : std::string();
}

uint32_t clNtDisk::GetBusType() {
  const StorageDescriptor* d = GetStorageDescriptor();
  return d ? d->GetBusType() : 0;
}

bool clNtDisk::IsRemovableMedia() {
  const StorageDescriptor* d = GetStorageDescriptor();
  return d && d->IsRemovableMedia();
}

bool clNtDisk::ReadGeometry(DISK_GEOMETRY_RECORD* geometry) {
  DeviceHandle handle(OpenDevice(PathOrNull()));
  return handle.IsValid() && GetHandleDiskGeometry(handle.Get(), geometry);
}

bool clNtDisk::IsMediaPresent() {
  DISK_GEOMETRY_RECORD geometry;
  // Media counts as present only when both the sector size and the cylinder count are nonzero.
  return ReadGeometry(&geometry) && geometry.BytesPerSector != 0 && geometry.Cylinders != 0;
}

uint32_t clNtDisk::GetBytesPerSector() {
  DISK_GEOMETRY_RECORD geometry;
  return ReadGeometry(&geometry) ? geometry.BytesPerSector : 0;
}

uint64_t clNtDisk::GetSizeInBytes() {
  // Before Vista the size comes from a SCSI command on the path; from Vista on from the disk
  // length query.
  if (!IsVistaOrLater()) {
    std::unique_ptr<clScsi> scsi(OpenNtScsi(PathOrNull()));
    return scsi ? GetScsiSizeInBytes(scsi.get()) : 0;
  }
  DeviceHandle handle(OpenDevice(PathOrNull()));
  uint64_t length = 0;
  if (!handle.IsValid() || !GetHandleDiskLength(handle.Get(), &length)) return 0;
  return length;
}

clDevice* NewNtDiskNode(const GUID*) { return new clNtDisk; }

void clNtDiskList::Scan(HWND window) {
  EnumerateDeviceInterfaces(this, &GUID_DISK_INTERFACE, ENUM_INTERFACE_FLAGS, NewNtDiskNode);
  // Registers only with a window and when no registration exists, so repeated scans register once.
  if (window && !Notification) Notification = RegisterDiskInterfaceNotification(window, &GUID_DISK_INTERFACE);
}

bool clNtDiskList::Rescan() {
  // Enumerates like Scan but leaves the notification registration alone, and always reports true.
  EnumerateDeviceInterfaces(this, &GUID_DISK_INTERFACE, ENUM_INTERFACE_FLAGS, NewNtDiskNode);
  return true;
}

bool clNtDiskList::Close() {
  if (Notification) DevUnregisterDeviceNotification(Notification);
  Notification = nullptr;
  return true;
}
