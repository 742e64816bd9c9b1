#pragma once
// SMART readers: one per attached disk, owning the disk's command object.
// ATA disks keep the 30 attribute slots of the SMART data page; NVMe disks
// show their health log as 15 pseudo-attributes. Temperature and health
// rules are bound once, when the reader is made.

#include <cstdint>
#include <memory>

#include "device/Clata.h"
#include "device/Cldevice.h"
#include "device/Clnvme.h"

constexpr int32_t SMART_UNKNOWN_VALUE = -1000;  // temperature or health not known
enum : uint32_t {
  SMART_ATA_ATTRIBUTE_COUNT = 30,
  SMART_NVME_ATTRIBUTE_COUNT = 15,
  SMART_PAGE_SIZE = 512,
  SMART_NVME_BUFFER_SIZE = 4096,
  SMART_MAX_WEIGHTS = 8,
};
enum : uint32_t {
  SMART_STATUS_NOT_RATED = 0,
  SMART_STATUS_ABOVE = 1,
  SMART_STATUS_AT = 2,
  SMART_STATUS_BELOW = 3,
};
enum : uint32_t { SMART_VENDOR_NVME = 1, SMART_VENDOR_ATA = 2, SMART_VENDOR_HDD = 3, SMART_VENDOR_SSD = 4 };

struct SMART_ATTRIBUTE {
  uint8_t Id;  // 0 marks an empty slot
  uint8_t Threshold;
  uint8_t Value;
  uint8_t Worst;
  uint64_t Raw;
  uint32_t Status;
};

struct SMART_HEALTH_WEIGHT {
  uint8_t Index;
  uint32_t Weight;
  uint64_t Cap;
};

class clSmart;
typedef int32_t (*SMART_RULE)(clSmart* reader);

class clSmart {
 public:
  clSmart() = default;
  virtual ~clSmart() = default;
  clSmart(const clSmart&) = delete;
  clSmart& operator=(const clSmart&) = delete;

  virtual bool IsKindOf(const char* className);
  virtual void Close() {}
  virtual const uint8_t* GetIdentifyData() { return nullptr; }
  virtual bool GetModel(char*) { return false; }
  virtual bool GetSerialNumber(char*) { return false; }
  virtual bool GetFirmware(char*) { return false; }
  virtual std::unique_ptr<uint8_t[]> ReadSmartData() { return nullptr; }
  virtual bool BindAttributes() { return false; }
  virtual bool ReadAttributes() { return false; }
  virtual void RateAttributes() {}
  virtual void BindAttribute(int) {}
  virtual const wchar_t* GetAttributeName(uint8_t id);

  uint32_t VendorCode = 0;
  clDisk* Disk = nullptr;  // not owned
  uint32_t Count = 0;
  std::unique_ptr<SMART_ATTRIBUTE[]> Attributes;
  SMART_RULE TemperatureRule = nullptr;
  SMART_RULE HealthRule = nullptr;
  uint32_t OverallStatus = SMART_STATUS_NOT_RATED;
};

class clSmartAta : public clSmart {
 public:
  clSmartAta() { VendorCode = SMART_VENDOR_ATA; }
  bool IsKindOf(const char* className) override;
  void Close() override;
  const uint8_t* GetIdentifyData() override;
  bool GetModel(char* out) override;
  bool GetSerialNumber(char* out) override;
  bool GetFirmware(char* out) override;
  std::unique_ptr<uint8_t[]> ReadSmartData() override;
  bool BindAttributes() override;
  bool ReadAttributes() override;
  void RateAttributes() override;
  // The class's claims first (its vendor row), then the generic binder;
  // an entry repeating an earlier entry's id is not bound.
  void BindAttribute(int index) override;
  const wchar_t* GetAttributeName(uint8_t id) override;
  virtual void BindDefaults();
  virtual bool IsRatedAttribute(uint8_t id);

  // 194 temperature always, 190 temperature while none is bound.
  void BindGenericAttribute(int index);
  void BuildWeights();

  std::unique_ptr<clAta> Device;
  int32_t TemperatureIndex = -1;
  int32_t LifeIndex = -1;
  uint32_t WeightCount = 0;
  std::unique_ptr<SMART_HEALTH_WEIGHT[]> Weights;
};

class clSmartNvme : public clSmart {
 public:
  clSmartNvme() { VendorCode = SMART_VENDOR_NVME; }
  bool IsKindOf(const char* className) override;
  void Close() override;
  const uint8_t* GetIdentifyData() override;
  bool GetModel(char* out) override;
  bool GetSerialNumber(char* out) override;
  bool GetFirmware(char* out) override;
  std::unique_ptr<uint8_t[]> ReadSmartData() override;
  bool BindAttributes() override;
  bool ReadAttributes() override;
  void RateAttributes() override;
  const wchar_t* GetAttributeName(uint8_t id) override;

  std::unique_ptr<clNvme> Device;
};

// Making and refreshing.
clSmart* CreateAtaSmart(clDisk* disk);
clSmart* CreateNvmeSmart(clDisk* disk);
// A reader over a command object at hand (the disk's or a test's), not yet
// bound; it takes the object, also when it gives no reader.
clSmart* CreateAtaSmartOver(clAta* device, clDisk* disk);
clSmart* CreateNvmeSmartOver(clNvme* device, clDisk* disk);
// The reader when its BindAttributes answers true; else it is deleted: null.
clSmart* BindNewSmart(clSmart* reader);
bool RefreshSmart(clSmart* reader);
int32_t GetSmartTemperature(clSmart* reader);
int32_t GetSmartHealth(clSmart* reader);

// The table of SMART READ THRESHOLDS (30 entries), then the values once.
bool ReadAttributeThresholds(clAta* device, std::unique_ptr<SMART_ATTRIBUTE[]>* table, uint32_t* count);
// Value, worst and raw of every entry from a checksummed SMART READ DATA page.
bool ReadAttributeValues(clAta* device, SMART_ATTRIBUTE* table, uint32_t count);
int FindAttributeIndex(const SMART_ATTRIBUTE* table, uint32_t count, uint8_t id);
SMART_ATTRIBUTE* FindAttribute(SMART_ATTRIBUTE* table, uint32_t count, uint8_t id);

// Rules.
// The degrees when a working drive can report them (1 to 99), else unknown.
int32_t DriveTemperatureOrUnknown(int32_t celsius);
int32_t RawByteTemperature(clSmart* reader);
int32_t LifeValueHealth(clSmart* reader);
int32_t WeightedHealth(clSmart* reader);
int32_t NvmeTemperature(clSmart* reader);
int32_t NvmeHealth(clSmart* reader);
