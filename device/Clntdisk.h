#pragma once
// Disk node and disk list of the NT family (SetupDi disk interfaces).

#include <memory>

#include "device/Cldevice.h"
#include "device/Storagequeryutil.h"

class clNtDisk : public clDisk {
 public:
  int32_t GetDeviceNumber() override;
  void GetFriendlyName() override;
  const char* GetInterfacePath() override { return PathOrNull(); }
  uint32_t GetBusType() override;
  bool IsUsb() override { return GetBusType() == BUS_TYPE_USB; }
  bool IsRemovableMedia() override;
  bool IsMediaPresent() override;
  uint32_t GetBytesPerSector() override;
  uint64_t GetSizeInBytes() override;

  // The cached descriptor, read at the first need; null when it cannot be read.
  const StorageDescriptor* GetStorageDescriptor();
  std::string GetVendorText();
  std::string GetProductText();
  std::string GetSerialNumberText();
  // A clNtScsi on the path, opened, with the disk's SCSI address; null when
  // the disk cannot be opened.
  static clScsi* OpenNtScsi(const char* interfacePath);

  int32_t DeviceNumber = -1;
  std::unique_ptr<StorageDescriptor> StorageDescriptorCopy;

 private:
  bool ReadGeometry(DISK_GEOMETRY_RECORD* geometry);
};

class clNtDiskList : public clWinDiskList {
 public:
  ~clNtDiskList() override { Close(); }
  void Scan(HWND window) override;
  bool Rescan() override;
  bool Close() override;

  HDEVNOTIFY Notification = nullptr;
};

clDevice* NewNtDiskNode(const GUID* guid);
