#pragma once
// SMART vendor choice: the reader class of an ATA disk from its IDENTIFY
// model text and, for solid-state disks of unknown make, from the sequence
// of attribute identifiers. Each class's behaviour is one row of a table:
// the identifiers it claims (temperature or remaining life), the ones it
// also rates against thresholds, and the name sections it asks.

#include <cstdint>
#include <memory>

#include "device/Clsmart.h"

enum : uint32_t {
  SMART_VENDOR_INTEL = 10,
  SMART_VENDOR_KINGSTON = 11,
  SMART_VENDOR_SAMSUNG = 12,
  SMART_VENDOR_MTRON = 13,
  SMART_VENDOR_INDLINX = 14,
  SMART_VENDOR_SANDFORCE = 15,
  SMART_VENDOR_JM60X = 16,
  SMART_VENDOR_JM61X = 17,
  SMART_VENDOR_MICRON = 18,
  SMART_VENDOR_MU02 = 19,
  SMART_VENDOR_OCZ = 20,
  SMART_VENDOR_OCZ_TRION = 21,
  SMART_VENDOR_PLEXTOR = 22,
  SMART_VENDOR_SANDISK = 23,
  SMART_VENDOR_SANDISK_GB = 24,
  SMART_VENDOR_TOSHIBA_SSD = 25,
  SMART_VENDOR_CORSAIR = 26,
  SMART_VENDOR_ADATA = 27,
  SMART_VENDOR_TOSHIBA_HDD = 50,
};

class clSmartAtaHdd : public clSmartAta {
 public:
  clSmartAtaHdd() { VendorCode = SMART_VENDOR_HDD; }
};
class clSmartAtaHddToshiba : public clSmartAtaHdd {
 public:
  clSmartAtaHddToshiba() { VendorCode = SMART_VENDOR_TOSHIBA_HDD; }
};
class clSmartAtaSsd : public clSmartAta {
 public:
  clSmartAtaSsd() { VendorCode = SMART_VENDOR_SSD; }
};
class clSmartAtaSsdIntel : public clSmartAtaSsd {
 public:
  clSmartAtaSsdIntel() { VendorCode = SMART_VENDOR_INTEL; }
};
class clSmartAtaSsdKingston : public clSmartAtaSsd {
 public:
  clSmartAtaSsdKingston() { VendorCode = SMART_VENDOR_KINGSTON; }
};
class clSmartAtaSsdSamsung : public clSmartAtaSsd {
 public:
  clSmartAtaSsdSamsung() { VendorCode = SMART_VENDOR_SAMSUNG; }
};
class clSmartAtaSsdMtron : public clSmartAtaSsd {
 public:
  clSmartAtaSsdMtron() { VendorCode = SMART_VENDOR_MTRON; }
};
class clSmartAtaSsdIndlinx : public clSmartAtaSsd {
 public:
  clSmartAtaSsdIndlinx() { VendorCode = SMART_VENDOR_INDLINX; }
};
class clSmartAtaSsdSandForce : public clSmartAtaSsd {
 public:
  clSmartAtaSsdSandForce() { VendorCode = SMART_VENDOR_SANDFORCE; }
};
// The JMicron controllers' common class has no code of its own.
class clSmartAtaSsdJmicron : public clSmartAtaSsd {};
class clSmartAtaSsdJm60x : public clSmartAtaSsdJmicron {
 public:
  clSmartAtaSsdJm60x() { VendorCode = SMART_VENDOR_JM60X; }
};
class clSmartAtaSsdJm61x : public clSmartAtaSsdJmicron {
 public:
  clSmartAtaSsdJm61x() { VendorCode = SMART_VENDOR_JM61X; }
};
class clSmartAtaSsdMicron : public clSmartAtaSsd {
 public:
  clSmartAtaSsdMicron() { VendorCode = SMART_VENDOR_MICRON; }
};
class clSmartAtaSsdMu02 : public clSmartAtaSsdMicron {
 public:
  clSmartAtaSsdMu02() { VendorCode = SMART_VENDOR_MU02; }
};
class clSmartAtaSsdOcz : public clSmartAtaSsd {
 public:
  clSmartAtaSsdOcz() { VendorCode = SMART_VENDOR_OCZ; }
};
class clSmartAtaSsdOczTrion : public clSmartAtaSsdOcz {
 public:
  clSmartAtaSsdOczTrion() { VendorCode = SMART_VENDOR_OCZ_TRION; }
};
class clSmartAtaSsdPlextor : public clSmartAtaSsd {
 public:
  clSmartAtaSsdPlextor() { VendorCode = SMART_VENDOR_PLEXTOR; }
};
class clSmartAtaSsdSanDisk : public clSmartAtaSsd {
 public:
  clSmartAtaSsdSanDisk() { VendorCode = SMART_VENDOR_SANDISK; }
};
class clSmartAtaSsdSanDiskGb : public clSmartAtaSsdSanDisk {
 public:
  clSmartAtaSsdSanDiskGb() { VendorCode = SMART_VENDOR_SANDISK_GB; }
};
class clSmartAtaSsdToshiba : public clSmartAtaSsd {
 public:
  clSmartAtaSsdToshiba() { VendorCode = SMART_VENDOR_TOSHIBA_SSD; }
};
class clSmartAtaSsdCorsair : public clSmartAtaSsd {
 public:
  clSmartAtaSsdCorsair() { VendorCode = SMART_VENDOR_CORSAIR; }
};
class clSmartAtaSsdAdata : public clSmartAtaSsd {
 public:
  clSmartAtaSsdAdata() { VendorCode = SMART_VENDOR_ADATA; }
};

// The choice.
uint32_t GetSmartVendorCodeByModel(const uint8_t* identify);
uint32_t MatchSmartVendorByAttributes(const SMART_ATTRIBUTE* table, uint32_t count);
uint32_t ChooseSmartVendorCode(const uint8_t* identify, const SMART_ATTRIBUTE* table, uint32_t count, uint32_t hint);
// A new reader of the chosen class; it takes the table. Null without
// IDENTIFY data.
clSmartAta* CreateSmartByVendorCode(const uint8_t* identify, std::unique_ptr<SMART_ATTRIBUTE[]>* table, uint32_t count,
                                    uint32_t hint);

// The behaviour of the class of a vendor code (rows of the table).
bool IsSmartVendorKindOf(uint32_t code, const char* className);
// True when the class (or the classes its identifiers go on to) claims the
// entry's identifier; the claim's binding is then done.
bool ClaimSmartVendorAttribute(clSmartAta* reader, int index);
bool IsSmartVendorRatedId(uint32_t code, uint8_t id);
bool SmartVendorHasHealthRule(uint32_t code);
// The first name of the class's sections; null when none has one.
const wchar_t* FindSmartVendorAttributeName(uint32_t code, uint8_t id);

// Temperature rules of the vendor classes.
int32_t HalfRawByteTemperature(clSmart* reader);
int32_t TenthsRawTemperature(clSmart* reader);
