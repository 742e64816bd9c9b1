#pragma once
// The application's view of one physical disk with media: identity texts,
// the SSD test, and temperature and health from its SMART reader, polled at
// a steady pace by the main window's disk timer. Views are made and deleted
// only by the disk lists' upkeep (AddFunDisk, RemoveFunDisk).

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "device/Clata.h"
#include "device/Cldevice.h"
#include "device/Clnvme.h"
#include "device/Clsmart.h"
#include "device/Usbtreeutil.h"

enum : uint32_t { FUNDISK_POLL_INTERVAL = 100 };

class clFunDisk : public clDevice {
 public:
  clFunDisk() = default;
  ~clFunDisk() override;

  void OpenInterfaces();
  void CloseInterfaces();
  // Texts of the disk; empty when there is none.
  std::string GetModel();
  std::string GetSerialNumber();
  std::string GetVendorProductText();
  std::string GetUsbProductText();
  // Cached once found; empty (and asked again) while nothing yields a text.
  const std::string& GetModelText();
  std::string GetDisplayName();
  bool IsSsd();

  void ResetSmartState();
  void StartSmart();
  bool ReadSmart();
  bool PollSmart();
  void DeleteSmart();

  clDisk* Disk = nullptr;  // not owned
  uint8_t DeviceNumber = 255;
  uint32_t BytesPerSector = 0;
  uint64_t SizeInBytes = 0;
  uint8_t IsSsdFlag = 0;
  uint8_t IsRemovable = 0;
  std::string ModelText;
  uint8_t BusType = 0;
  std::unique_ptr<clAta> Ata;
  std::unique_ptr<clNvme> Nvme;  // only when there is no Ata
  std::unique_ptr<clSmart> Smart;
  uint32_t PollCounter = 0;
  uint32_t PollInterval = FUNDISK_POLL_INTERVAL;
  int32_t Health = SMART_UNKNOWN_VALUE;
  int32_t Temperature = SMART_UNKNOWN_VALUE;
  // Set by a read whose reader has a health rule: a health of 0 from a
  // reader without one is no rating.
  uint8_t HealthRated = 0;
};

// A view of a disk node with media, or null.
clFunDisk* CreateFunDisk(clDisk* disk);
// The disk lists' hooks for making views (the main window adds its rows).
clDevice* CreateFunDiskView(clDisk* disk);
clDisk* GetFunDiskNode(clDevice* view);

// Runs use with the disk's USB hub, port and connection information; false
// (use not run) when any step fails.
bool UseDiskUsbConnection(clDisk* disk, const std::function<void(HANDLE, DWORD, const USB_CONNECTION_INFO&)>& use);

bool IsSsdModelName(const uint8_t* identify);
bool IsAtaDeviceSsd(clAta* ata);
