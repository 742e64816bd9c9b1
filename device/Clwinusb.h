#pragma once
// The USB node list (host controllers, hubs, devices) and the walks over it.

#include "device/Cldevice.h"

class clWinUsbList : public clUsbList {
 public:
  ~clWinUsbList() override { Close(); }
  void Scan(HWND window) override;
  bool Rescan() override;
  bool Close() override;

  HDEVNOTIFY Notifications[4] = {};

 private:
  void Enumerate();
};

clUsb* FindUsbNodeOfDisk(clDisk* disk);
clUsb* GetParentUsbNode(clUsb* node);
int GetUsbPortNumber(clUsb* node);
HANDLE OpenParentHub(clUsb* node);
HANDLE OpenUsbDevice(const char* name);
HANDLE OpenUsbDeviceW(const wchar_t* name);
HANDLE OpenRootHubOfController(clUsb* controller);
