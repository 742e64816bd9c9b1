#pragma once
// Ready-made machines for the simulated device world.

#include <windows.h>
#include <cstdint>
#include <vector>

#include "device/Simdeviceworld.h"

struct SIM_PRESET {
  bool Proxy = true;
  bool Vdda = false;
  bool Usb3Disk = true;     // USB 3 SATA bridge disk with volumes E: and G: (root port 1)
  bool HubDisk = false;     // external hub on root port 2, USB 2 disk on its port 3 with F:
  bool FlashDrive = false;  // USB 2 flash drive without strings (root port 3) with H:
  bool Cdrom = false;       // USB CD-ROM drive (root port 4) with I:
  // Drive models: the internal disks are a SATA SSD (0) and a SATA hard disk
  // (1) answering ATA pass-through and the SMART codes; the USB 3 disk is a
  // hard disk behind a SAT bridge; the flash drive answers no bridge command.
  bool NvmeDisk = false;  // internal NVMe SSD (Windows 10 codes) with N:
  bool RaidDisk = false;  // RAID volume answering only the miniport SMART codes, with R:
  bool JmSsd = false;     // SSD behind a JMicron bridge on external hub port 1, with J:
  bool AsmNvme = false;   // ASMedia NVMe enclosure on external hub port 2, with K:
};

// What a preset built, for the checks of a test.
struct SIM_MACHINE {
  DWORD RootHub = 0;
  DWORD ExternalHub = 0;
  DWORD Usb3Device = 0, HubDiskDevice = 0, FlashDevice = 0, CdromDevice = 0;
  int32_t InternalDisk = -1, SecondInternalDisk = -1;
  int32_t Usb3DiskNumber = -1, HubDiskNumber = -1, FlashNumber = -1, CdromNumber = -1;
  int32_t NvmeNumber = -1, RaidNumber = -1, JmSsdNumber = -1, AsmNvmeNumber = -1;
};

// The models of disk number n (null when n is not a disk).
SimTarget* SimDiskTarget(SimDeviceWorld& world, int32_t number);

// Internal SATA disks 0 (C:) and 1 (D:), one host controller with a 4-port
// root hub, and the USB parts the preset asks for.
SIM_MACHINE BuildSimMachine(SimDeviceWorld& world, const SIM_PRESET& preset);

// The world of the window tests: the proxy with pass-through on, a host controller with a
// 4-port root hub, and on its port 1 a USB disk ("Brelt Test Labs", "Simulated USB
// Disk", vendor "SIM", product "USB DISK") with the given serial, whose fixed volumes are
// the given letters (temporary drives) showing the real space behind them.
struct SIM_TEST_USB_DISK {
  DWORD RootHub = 0;
  int32_t Number = -1;
};
SIM_TEST_USB_DISK AddSimTestUsbDisk(SimDeviceWorld& world, const wchar_t* serial, const std::vector<char>& letters);

// DEV_BROADCAST records as the system sends them.
struct DevBroadcast {
  uint8_t Bytes[600];
  LPARAM Param() { return reinterpret_cast<LPARAM>(Bytes); }
};
void MakeVolumeBroadcast(DevBroadcast* b, DWORD unitMask, uint16_t flags);
void MakeDevNodeBroadcast(DevBroadcast* b, DWORD devNode);
// Interface name as UTF-16 (wide) or 8-bit text after the 28-byte header.
void MakeInterfaceBroadcast(DevBroadcast* b, const char* name, bool wide);
