/*
 * Makes, binds, refreshes and rates SMART readers for ATA and NVMe disks. clDisk::CreateSmart
 * picks the ATA or NVMe maker by USB status and bus type. The ATA maker reads the threshold and
 * data pages into a 30-entry table and lets the vendor table choose the subclass. BindNewSmart
 * then calls BindAttributes, which records temperature and life indexes and sets the temperature
 * and health rules. RefreshSmart rereads the values, rates them and closes the device, and
 * GetSmartTemperature and GetSmartHealth call the bound rules, which read entries through EntryAt.
 */
#include "device/Clsmart.h"

#include <cstring>

#include "device/Ataidentifyutil.h"
#include "device/Clsmartvendor.h"
#include "device/Clvendorsmartfuns.h"
#include "device/Lebytesutil.h"

namespace {

bool NameIs(const char* className, const char* name) { return className && strcmp(className, name) == 0; }

const wchar_t* DefaultName() { return Smart_Name_Funs ? Smart_Name_Funs->GetDefaultName() : nullptr; }

clSmartAta* AsAta(clSmart* reader) { return static_cast<clSmartAta*>(reader); }

const SMART_ATTRIBUTE* EntryAt(clSmart* reader, int32_t index) {
  // Any out-of-range index gives null, including the -1 of an unbound TemperatureIndex or
  // LifeIndex, so the rules then answer SMART_UNKNOWN_VALUE.
  if (!reader || !reader->Attributes || index < 0 || static_cast<uint32_t>(index) >= reader->Count) return nullptr;
  return &reader->Attributes[index];
}

// Generic threshold rating of the ATA readers.
bool IsGenericRatedId(uint8_t id) {
  // IsRatedAttribute adds each vendor row's own RatedIds to this list.
  if (id >= 1 && id <= 13) return true;
  if ((id >= 187 && id <= 189) || (id >= 191 && id <= 193) || (id >= 195 && id <= 209)) return true;
  if (id == 211 || id == 212 || (id >= 220 && id <= 228) || id == 230 || id == 231) return true;
  return id == 240 || id == 250 || id == 254;
}

// Each row gives an attribute id, a multiplier on its raw count, and a cap on the percentage it
// can take from health. BuildWeights keeps the rows whose id is in the table, and WeightedHealth
// applies them.
const struct {
  uint8_t Id;
  uint32_t Weight;
  uint64_t Cap;
} HealthWeights[] = {{5, 2, 70}, {10, 2, 50}, {184, 1, 50}, {196, 1, 40}, {197, 1, 40}, {198, 2, 70}, {201, 1, 20}};

// Offsets in the health log of the ten 16-byte counters (low 8 bytes kept).
const uint32_t NvmeCounterOffsets[10] = {32, 48, 64, 80, 96, 112, 128, 144, 160, 176};

}  // namespace

// ---------------------------------------------------------------- clSmart

bool clSmart::IsKindOf(const char* className) { return NameIs(className, "clSmart"); }

const wchar_t* clSmart::GetAttributeName(uint8_t) { return DefaultName(); }

// ---------------------------------------------------------------- clSmartAta

bool clSmartAta::IsKindOf(const char* className) {
  // Walks the vendor row's BaseCode chain first, so a subclass also answers true for each class it
  // derives from, then for "clSmart".
  return IsSmartVendorKindOf(VendorCode, className) || clSmart::IsKindOf(className);
}

void clSmartAta::Close() {
  if (Device) Device->Close();
}

const uint8_t* clSmartAta::GetIdentifyData() { return GetCachedIdentify(Device.get()); }
bool clSmartAta::GetModel(char* out) { return GetAtaModel(Device.get(), out); }
bool clSmartAta::GetSerialNumber(char* out) { return GetAtaSerial(Device.get(), out); }
bool clSmartAta::GetFirmware(char* out) { return GetAtaFirmware(Device.get(), out); }

std::unique_ptr<uint8_t[]> clSmartAta::ReadSmartData() {
  std::unique_ptr<uint8_t[]> data(new uint8_t[SMART_PAGE_SIZE]);
  // Null when the page read fails, so callers must not assume data.
  if (!ReadCheckedSmartData(Device.get(), data.get())) return nullptr;
  return data;
}

bool clSmartAta::BindAttributes() {
  // A null table skips the loop but BindDefaults still runs, and the answer is always true, so
  // BindNewSmart never deletes an ATA reader.
  for (uint32_t i = 0; Attributes && i < Count; ++i) BindAttribute(static_cast<int>(i));
  BindDefaults();
  return true;
}

bool clSmartAta::ReadAttributes() {
  if (!Attributes || !Device) return false;
  return ReadAttributeValues(Device.get(), Attributes.get(), Count);
}

void clSmartAta::RateAttributes() {
  if (!Attributes) return;
  // Indexed by status value; a Status of 4 or more is ignored. An entry that is unrated or has a
  // zero threshold keeps its earlier Status, which is NOT_RATED in the value-initialized table.
  bool seen[4] = {};
  for (uint32_t i = 0; i < Count; ++i) {
    SMART_ATTRIBUTE& a = Attributes[i];
    if (a.Id == 0) continue;
    if (a.Threshold != 0 && IsRatedAttribute(a.Id))
      a.Status = a.Value < a.Threshold    ? SMART_STATUS_BELOW
                 : a.Value == a.Threshold ? SMART_STATUS_AT
                                          : SMART_STATUS_ABOVE;
    if (a.Status < 4) seen[a.Status] = true;
  }
  // The worst status seen wins: one entry at its threshold and all others above gives AT, and any
  // entry below gives BELOW.
  OverallStatus = seen[SMART_STATUS_BELOW]   ? SMART_STATUS_BELOW
                  : seen[SMART_STATUS_AT]    ? SMART_STATUS_AT
                  : seen[SMART_STATUS_ABOVE] ? SMART_STATUS_ABOVE
                                             : SMART_STATUS_NOT_RATED;
}

void clSmartAta::BindAttribute(int index) {
  const SMART_ATTRIBUTE* a = EntryAt(this, index);
  if (!a) return;
  // The drive's values of an id fill its first entry (ReadAttributeValues):
  // a repeated entry stays empty and is never bound.
  if (FindAttributeIndex(Attributes.get(), Count, a->Id) != index) return;
  if (!ClaimSmartVendorAttribute(this, index)) BindGenericAttribute(index);
}

void clSmartAta::BindGenericAttribute(int index) {
  const SMART_ATTRIBUTE* a = EntryAt(this, index);
  if (!a) return;
  // Binding here also sets RawByteTemperature, replacing any rule an earlier vendor claim set for
  // another id.
  if (a->Id == 194 || (a->Id == 190 && TemperatureIndex == -1)) {
    TemperatureIndex = index;
    TemperatureRule = RawByteTemperature;
  }
}

const wchar_t* clSmartAta::GetAttributeName(uint8_t id) {
  if (const wchar_t* name = FindSmartVendorAttributeName(VendorCode, id)) return name;
  return DefaultName();
}

void clSmartAta::BindDefaults() {
  // A row whose HealthRule is false leaves HealthRule null; a code with no row still gets a rule.
  if (!SmartVendorHasHealthRule(VendorCode)) return;
  // A life index bound by a vendor claim takes precedence over the weighted rule.
  if (LifeIndex != -1) {
    HealthRule = LifeValueHealth;
    return;
  }
  BuildWeights();
  // With none of the weighted ids present, HealthRule stays null and GetSmartHealth answers 0.
  if (WeightCount > 0) HealthRule = WeightedHealth;
}

bool clSmartAta::IsRatedAttribute(uint8_t id) { return IsGenericRatedId(id) || IsSmartVendorRatedId(VendorCode, id); }

void clSmartAta::BuildWeights() {
  // The array is value-initialized, so unused slots have weight 0, which WeightedHealth treats as
  // the end of the list.
  Weights.reset(new SMART_HEALTH_WEIGHT[SMART_MAX_WEIGHTS]());
  WeightCount = 0;
  for (const auto& w : HealthWeights) {
    int index = FindAttributeIndex(Attributes.get(), Count, w.Id);
    // Absent ids are skipped, and at most SMART_MAX_WEIGHTS rows are kept, in HealthWeights order.
    if (index < 0 || WeightCount >= SMART_MAX_WEIGHTS) continue;
    Weights[WeightCount++] = {static_cast<uint8_t>(index), w.Weight, w.Cap};
  }
}

// ---------------------------------------------------------------- clSmartNvme

bool clSmartNvme::IsKindOf(const char* className) {
  return NameIs(className, "clSmartNvme") || clSmart::IsKindOf(className);
}

void clSmartNvme::Close() {
  if (Device) Device->Close();
}

const uint8_t* clSmartNvme::GetIdentifyData() { return GetNvmeIdentifyData(Device.get()); }
bool clSmartNvme::GetModel(char* out) { return GetNvmeModel(Device.get(), out); }
bool clSmartNvme::GetSerialNumber(char* out) { return GetNvmeSerial(Device.get(), out); }
bool clSmartNvme::GetFirmware(char* out) { return GetNvmeFirmware(Device.get(), out); }

std::unique_ptr<uint8_t[]> clSmartNvme::ReadSmartData() {
  if (!Device) return nullptr;
  // 4096 zeroed bytes are allocated, but only the first 512 are requested; ReadAttributes reads no
  // further than byte 183.
  std::unique_ptr<uint8_t[]> data(new uint8_t[SMART_NVME_BUFFER_SIZE]());
  if (!Device->GetLogPage(2, 127, data.get(), SMART_PAGE_SIZE)) return nullptr;
  return data;
}

bool clSmartNvme::BindAttributes() {
  Attributes.reset(new SMART_ATTRIBUTE[SMART_NVME_ATTRIBUTE_COUNT]());
  // The table is sized before the first read. A failed read makes BindAttributes false, and
  // BindNewSmart then deletes the reader.
  Count = SMART_NVME_ATTRIBUTE_COUNT;
  if (!ReadAttributes()) return false;
  TemperatureRule = NvmeTemperature;
  HealthRule = NvmeHealth;
  return true;
}

bool clSmartNvme::ReadAttributes() {
  if (!Attributes || Count < SMART_NVME_ATTRIBUTE_COUNT) return false;
  std::unique_ptr<uint8_t[]> log = ReadSmartData();
  if (!log) return false;
  const uint8_t* d = log.get();
  // Ids 1 to 5 take byte 0, the little-endian word at bytes 1-2 (Kelvin, read by NvmeTemperature),
  // and bytes 3, 4 and 5; id 3 holds the available spare.
  const uint64_t raws[5] = {d[0], GetLe16(d + 1), d[3], d[4], d[5]};
  for (uint32_t i = 0; i < SMART_NVME_ATTRIBUTE_COUNT; ++i) {
    Attributes[i].Id = static_cast<uint8_t>(i + 1);
    // Ids 6 to 15 take the low 8 bytes of each 16-byte counter; for example, id 6 is read from
    // offset 32.
    Attributes[i].Raw = i < 5 ? raws[i] : GetLe64(d + NvmeCounterOffsets[i - 5]);
  }
  return true;
}

void clSmartNvme::RateAttributes() {
  // Index 2 is id 3, the spare. An Id of 0 means no read has filled the table yet.
  if (!Attributes || Count < 3 || Attributes[2].Id == 0) {
    OverallStatus = SMART_STATUS_NOT_RATED;
    return;
  }
  const int32_t spare = static_cast<int32_t>(Attributes[2].Raw);
  // The spare is compared with a fixed 10: 10 gives AT, 11 gives ABOVE, and 9 gives BELOW.
  OverallStatus = spare == 10 ? SMART_STATUS_AT : spare > 10 ? SMART_STATUS_ABOVE : SMART_STATUS_BELOW;
}

const wchar_t* clSmartNvme::GetAttributeName(uint8_t id) {
  if (Smart_Name_Funs) {
    if (const wchar_t* name = Smart_Name_Funs->FindName(SMART_NAMES_NVME, id)) return name;
  }
  return DefaultName();
}

// ---------------------------------------------------------------- making and refreshing

clSmart* BindNewSmart(clSmart* reader) {
  // A null reader passes through as null without any bind.
  if (reader && !reader->BindAttributes()) {
    delete reader;
    return nullptr;
  }
  return reader;
}

clSmart* clDisk::CreateSmart() {
  clSmart* reader = nullptr;
  // For USB disks, ATA is tried and then NVMe. Only when both fail does the bus switch below run,
  // and it may try again.
  if (IsUsb()) {
    reader = CreateAtaSmart(this);
    if (!reader) reader = CreateNvmeSmart(this);
  }
  if (!reader) {
    // Bus types not listed leave reader null, so CreateSmart answers null.
    switch (GetBusType()) {
      case 1:
      case 2:
      case 3:
      case 5:
      case 6:
      case 8:
      case 9:
      case 10:
      case 11:
      case 12:
        reader = CreateAtaSmart(this);
        break;
      case BUS_TYPE_USB:
        reader = CreateAtaSmart(this);
        if (!reader) reader = CreateNvmeSmart(this);
        break;
      case BUS_TYPE_NVME:
        reader = CreateNvmeSmart(this);
        break;
      default:
        break;
    }
  }
  return BindNewSmart(reader);
}

clSmart* CreateAtaSmart(clDisk* disk) {
  if (!disk) return nullptr;
  clAta* device = disk->GetAtaInterface();
  return device ? CreateAtaSmartOver(device, disk) : nullptr;
}

clSmart* CreateAtaSmartOver(clAta* device, clDisk* disk) {
  // The device is owned at once, so each early return below deletes it.
  std::unique_ptr<clAta> owned(device);
  if (!owned) return nullptr;
  const uint8_t* identify = GetCachedIdentify(owned.get());
  if (!identify) return nullptr;
  std::unique_ptr<SMART_ATTRIBUTE[]> table;
  uint32_t count = 0;
  if (!ReadAttributeThresholds(owned.get(), &table, &count)) return nullptr;
  // SMART_VENDOR_ATA is below 5, so ChooseSmartVendorCode decides from the model text and the
  // attribute order.
  clSmartAta* reader = CreateSmartByVendorCode(identify, &table, count, SMART_VENDOR_ATA);
  // The command object is closed once identification is done, whether or not a reader results.
  owned->Close();
  if (!reader) return nullptr;
  reader->Device = std::move(owned);
  reader->Disk = disk;
  return reader;
}

clSmart* CreateNvmeSmart(clDisk* disk) {
  if (!disk) return nullptr;
  clNvme* device = disk->CreateNvme();
  return device ? CreateNvmeSmartOver(device, disk) : nullptr;
}

clSmart* CreateNvmeSmartOver(clNvme* device, clDisk* disk) {
  if (!device) return nullptr;
  // The NVMe reader has no table until BindAttributes fills one.
  clSmartNvme* reader = new clSmartNvme;
  reader->Device.reset(device);
  reader->Disk = disk;
  return reader;
}

bool RefreshSmart(clSmart* reader) {
  if (!reader) return false;
  // A failed read leaves the earlier ratings in place. Close runs either way, and the answer is
  // true for any non-null reader.
  if (reader->ReadAttributes()) reader->RateAttributes();
  reader->Close();
  return true;
}

int32_t GetSmartTemperature(clSmart* reader) {
  // Unknown temperature is -1000, but a missing health rule gives 0 in GetSmartHealth.
  if (!reader || !reader->TemperatureRule) return SMART_UNKNOWN_VALUE;
  return reader->TemperatureRule(reader);
}

int32_t GetSmartHealth(clSmart* reader) {
  if (!reader || !reader->HealthRule) return 0;
  return reader->HealthRule(reader);
}

// ---------------------------------------------------------------- tables

bool ReadAttributeThresholds(clAta* device, std::unique_ptr<SMART_ATTRIBUTE[]>* table, uint32_t* count) {
  if (!device || !table || !count) return false;
  uint8_t page[SMART_PAGE_SIZE] = {};
  if (!device->SmartReadThresholds(page)) return false;
  // Entry i sits at byte 2 + 12·i, with the id at +0 and the threshold at +1; entry 1, for
  // example, reads bytes 14 and 15.
  std::unique_ptr<SMART_ATTRIBUTE[]> entries(new SMART_ATTRIBUTE[SMART_ATA_ATTRIBUTE_COUNT]());
  for (uint32_t i = 0; i < SMART_ATA_ATTRIBUTE_COUNT; ++i) {
    entries[i].Id = page[2 + 12 * i];
    entries[i].Threshold = page[3 + 12 * i];
  }
  // Its result is ignored: on failure the entries keep zero Value, Worst and Raw, and the table is
  // still returned.
  ReadAttributeValues(device, entries.get(), SMART_ATA_ATTRIBUTE_COUNT);
  *table = std::move(entries);
  *count = SMART_ATA_ATTRIBUTE_COUNT;
  return true;
}

bool ReadAttributeValues(clAta* device, SMART_ATTRIBUTE* table, uint32_t count) {
  if (!device || !table) return false;
  uint8_t page[SMART_PAGE_SIZE];
  if (!ReadCheckedSmartData(device, page)) return false;
  for (uint32_t i = 0; i < SMART_ATA_ATTRIBUTE_COUNT; ++i) {
    // Same 12-byte layout: value at +3, worst at +4, and a 48-bit raw built from the 32-bit word
    // at +5 and the 16-bit word at +9.
    const uint8_t* e = page + 2 + 12 * i;
    if (e[0] == 0) continue;  // an empty slot names no attribute
    // Matched by id, not by slot, and only the first entry with that id gets values, which is why
    // BindAttribute skips repeats.
    SMART_ATTRIBUTE* a = FindAttribute(table, count, e[0]);
    if (!a) continue;
    a->Value = e[3];
    a->Worst = e[4];
    a->Raw = static_cast<uint64_t>(GetLe32(e + 5)) | (static_cast<uint64_t>(GetLe16(e + 9)) << 32);
  }
  return true;
}

// The first match wins; -1 comes back for no match or a null table.
int FindAttributeIndex(const SMART_ATTRIBUTE* table, uint32_t count, uint8_t id) {
  for (uint32_t i = 0; table && i < count; ++i)
    if (table[i].Id == id) return static_cast<int>(i);
  return -1;
}

SMART_ATTRIBUTE* FindAttribute(SMART_ATTRIBUTE* table, uint32_t count, uint8_t id) {
  int index = FindAttributeIndex(table, count, id);
  return index < 0 ? nullptr : &table[index];
}

// ---------------------------------------------------------------- rules

int32_t DriveTemperatureOrUnknown(int32_t celsius) {
  // 0 and 100 both give unknown; 45 stays 45.
  return celsius > 0 && celsius < 100 ? celsius : SMART_UNKNOWN_VALUE;
}

int32_t RawByteTemperature(clSmart* reader) {
  const SMART_ATTRIBUTE* a = EntryAt(reader, AsAta(reader)->TemperatureIndex);
  if (!a) return SMART_UNKNOWN_VALUE;
  // Only the raw value's low byte counts: a raw of 0x00140023 gives 0x23, which is 35.
  return DriveTemperatureOrUnknown(static_cast<int32_t>(a->Raw & 0xFF));
}

int32_t LifeValueHealth(clSmart* reader) {
  const SMART_ATTRIBUTE* a = EntryAt(reader, AsAta(reader)->LifeIndex);
  if (!a) return SMART_UNKNOWN_VALUE;
  // Reads the normalized Value, not Raw; a Value above 100 is unknown.
  return a->Value <= 100 ? a->Value : SMART_UNKNOWN_VALUE;
}

int32_t WeightedHealth(clSmart* reader) {
  clSmartAta* ata = AsAta(reader);
  // Each weighted entry removes its capped percentage from what remains. For example, id 5 with
  // raw 10 and weight 2 gives 20, so h is 80; id 197 with raw 50 is capped at 40, giving 80·60/100
  // = 48.
  int32_t h = 100;
  for (uint32_t i = 0; ata->Weights && i < ata->WeightCount; ++i) {
    const SMART_HEALTH_WEIGHT& w = ata->Weights[i];
    if (w.Weight == 0) break;
    const SMART_ATTRIBUTE* a = EntryAt(reader, w.Index);
    if (!a) continue;
    // Only the low 32 bits of the raw value count, and a zero count leaves h untouched.
    const uint64_t r = a->Raw & 0xFFFFFFFFu;
    if (r == 0) continue;
    uint64_t p = r * w.Weight;
    if (p > w.Cap) p = w.Cap;
    h = (100 - static_cast<int32_t>(p)) * h / 100;
  }
  return h;
}

int32_t NvmeTemperature(clSmart* reader) {
  // Index 1 is id 2, the temperature word from bytes 1-2.
  const SMART_ATTRIBUTE* a = EntryAt(reader, 1);
  if (!a || a->Id == 0) return SMART_UNKNOWN_VALUE;
  // Kelvin; a zeroed log (0 K) or 0xFFFF is no reading, as any value beyond the range.
  return DriveTemperatureOrUnknown(static_cast<int32_t>(a->Raw) - 273);
}

int32_t NvmeHealth(clSmart* reader) {
  const SMART_ATTRIBUTE* a = EntryAt(reader, 2);
  if (!a || a->Id == 0) return SMART_UNKNOWN_VALUE;
  // Available spare is a percentage: above 100 it is no reading.
  return a->Raw <= 100 ? static_cast<int32_t>(a->Raw) : SMART_UNKNOWN_VALUE;
}
