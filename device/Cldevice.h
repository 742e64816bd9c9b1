#pragma once
// Device nodes and device lists: drive letters, physical disks, USB nodes.

#include <windows.h>
#include <cstdint>
#include <string>

#include "device/Clvexoobject.h"

enum : uint16_t { DEVICE_KIND_DRIVE = 1, DEVICE_KIND_DISK = 2, DEVICE_KIND_USB = 5 };
enum : uint8_t {
  DEVICE_STATE_CONSTRUCTED = 0,
  DEVICE_STATE_NEW = 1,
  DEVICE_STATE_CHANGED = 2,
  DEVICE_STATE_STEADY = 3,
  DEVICE_STATE_GONE = 4
};
// STORAGE_BUS_TYPE values the layer tells apart.
enum : uint32_t {
  BUS_TYPE_SCSI = 1,
  BUS_TYPE_ATAPI = 2,
  BUS_TYPE_ATA = 3,
  BUS_TYPE_USB = 7,
  BUS_TYPE_RAID = 8,
  BUS_TYPE_ISCSI = 9,
  BUS_TYPE_SATA = 11,
  BUS_TYPE_NVME = 17
};

class clAta;
class clScsi;
class clNvme;
class clSmart;

class clDevice : public clVexoObject {
 public:
  clDevice() = default;

  virtual int32_t GetDeviceNumber() { return -1; }
  // Fills FriendlyName when it is still empty; callers read the field.
  virtual void GetFriendlyName() {}
  virtual const char* GetInterfacePath() { return nullptr; }

  void DropFriendlyName() { FriendlyName.clear(); }
  // The path as the open functions take it: null when the node has none.
  const char* PathOrNull() const { return InterfacePath.empty() ? nullptr : InterfacePath.c_str(); }

  std::string InterfacePath;  // upper case, without "\\?\"; empty when none
  uint16_t Kind = 0;
  uint8_t State = DEVICE_STATE_CONSTRUCTED;
  DWORD DevNode = 0;
  std::string FriendlyName;  // cache; empty until filled
};

// Replaces the node's path.
void SetInterfacePath(clDevice* node, const std::string& text);

class clDisk : public clDevice {
 public:
  clDisk() { Kind = DEVICE_KIND_DISK; }
  virtual uint32_t GetBusType() { return 0; }
  virtual bool IsUsb() { return false; }
  virtual bool IsRemovableMedia() { return false; }
  virtual bool IsMediaPresent() { return GetBytesPerSector() != 0; }
  virtual uint32_t GetBytesPerSector() { return 0; }
  virtual uint64_t GetSizeInBytes() { return 0; }

  // Command objects of the disk (null when none fits); the caller owns them.
  clAta* GetAtaInterface();
  clAta* OpenAta();
  clAta* OpenNativeAta();
  clAta* OpenUsbAta();
  clScsi* OpenScsi();
  clNvme* CreateNvme();
  // The disk's SMART reader by its bus, bound; null when none fits.
  clSmart* CreateSmart();

  uint16_t BridgeId = 0;
};

class clDrive : public clDevice {
 public:
  clDrive() { Kind = DEVICE_KIND_DRIVE; }
  uint8_t Letter = 0;
};

class clWinDrive : public clDrive {
 public:
  void GetFriendlyName() override;
};

enum : uint8_t { USB_NODE_HOST_CONTROLLER = 1, USB_NODE_HUB = 2, USB_NODE_DEVICE = 3, USB_NODE_OTHER = 255 };

class clUsb : public clDevice {
 public:
  clUsb() { Kind = DEVICE_KIND_USB; }
  uint8_t NodeKind = 0;
};

class clWinUsb : public clUsb {
 public:
  void GetFriendlyName() override;
  const char* GetInterfacePath() override { return PathOrNull(); }
};

class clDeviceList : public clVexoObjectList {
 public:
  explicit clDeviceList(uint16_t kind) : Kind(kind) {}
  virtual void Scan(HWND) {}
  virtual bool Rescan() { return false; }
  virtual bool Close() { return false; }

  uint16_t Kind;
};

class clDriveList : public clDeviceList {
 public:
  clDriveList() : clDeviceList(DEVICE_KIND_DRIVE) {}
  void Scan(HWND window) override;
  bool Close() override { return true; }
  // Adds a clWinDrive for every letter of the 26-bit mask that has no node.
  void AddLetters(DWORD mask);
};
class clWinDriveList : public clDriveList {};
class clNtDriveList : public clWinDriveList {};
class clW98DriveList : public clWinDriveList {};

class clDiskList : public clDeviceList {
 public:
  clDiskList() : clDeviceList(DEVICE_KIND_DISK) {}
};
class clWinDiskList : public clDiskList {};

class clUsbList : public clDeviceList {
 public:
  clUsbList() : clDeviceList(DEVICE_KIND_USB) {}
};
