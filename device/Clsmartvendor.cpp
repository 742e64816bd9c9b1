/*
 * Chooses the ATA reader subclass for a disk and answers the per-vendor questions the readers ask.
 * One table has a row per vendor code. Each row gives the class name, the row it derives from for
 * kind-of tests, the row that unclaimed ids pass to, up to three claims that bind temperature or
 * life indexes, extra rated ids, name sections, and whether default health rules apply.
 * ChooseSmartVendorCode picks the code from the IDENTIFY model text, then from the order of
 * attribute ids in the threshold table, and CreateSmartByVendorCode builds that row's subclass and
 * gives it the table.
 */
#include "device/Clsmartvendor.h"

#include <cstring>
#include <vector>

#include "device/Ataidentifyutil.h"
#include "device/Clvendorsmartfuns.h"
#include "foundation/Strutil.h"

namespace {

// The JMicron common class: a row for the kind-of chain, never chosen.
const uint32_t JmicronRowCode = 0x100;

enum SMART_ROLE : uint8_t { ROLE_NONE, ROLE_TEMPERATURE, ROLE_LIFE };
// BIND_WHEN_UNSET keeps an index of the same role that an earlier entry already bound; BIND_ALWAYS
// overwrites it.
enum SMART_BIND : uint8_t { BIND_ALWAYS, BIND_WHEN_UNSET };
// Checked by ClaimTestHolds on the IDENTIFY firmware or model text.
enum SMART_CLAIM_TEST : uint8_t { CLAIM_ANY, CLAIM_FIRMWARE_346, CLAIM_MODEL_SAMSUNG_SV };

struct SMART_VENDOR_CLAIM {
  uint8_t Id;  // 0 ends the list
  SMART_ROLE Role;
  SMART_BIND Mode;
  SMART_RULE Rule;  // the temperature rule; none for life
  SMART_CLAIM_TEST Test;
};

struct SMART_VENDOR_ROW {
  uint32_t Code;
  const char* ClassName;
  uint32_t BaseCode;    // the class it derives from (0 ends at clSmart)
  uint32_t HandOnCode;  // where unclaimed identifiers go (0: the generic binder)
  // Unlisted claim slots are zero, and ClaimSmartVendorAttribute never looks up id 0, so those
  // slots never match.
  SMART_VENDOR_CLAIM Claims[3];
  uint8_t RatedIds[2];  // rated beside the generic list; 0 ends
  // The name loop also stops after the third slot, so a row filling all three sections needs no
  // End.
  int8_t Sections[3];   // name sections in order; -1 ends
  bool HealthRule;      // false: BindDefaults binds nothing
  // Null for the JMicron common row, so CreateSmartByVendorCode falls back to a plain clSmartAta.
  clSmartAta* (*Make)();
};

template <class T>
clSmartAta* Make() {
  return new T;
}

const SMART_VENDOR_CLAIM None = {0, ROLE_NONE, BIND_ALWAYS, nullptr, CLAIM_ANY};
constexpr int8_t End = -1;

SMART_VENDOR_CLAIM Life(uint8_t id, SMART_BIND mode) { return {id, ROLE_LIFE, mode, nullptr, CLAIM_ANY}; }
SMART_VENDOR_CLAIM Heat(uint8_t id, SMART_BIND mode, SMART_RULE rule, SMART_CLAIM_TEST test = CLAIM_ANY) {
  return {id, ROLE_TEMPERATURE, mode, rule, test};
}

// For example, the Intel row: id 190 always binds the temperature with RawByteTemperature, 194
// binds it only when none is bound, and 232 binds the life index when unset. It also rates 232
// against its threshold and looks up names in the Intel section, then the SSD section.
const SMART_VENDOR_ROW Rows[] = {
    {SMART_VENDOR_ATA, "clSmartAta", 0, 0, {None}, {0}, {End}, true, Make<clSmartAta>},
    {SMART_VENDOR_HDD,
     "clSmartAtaHdd",
     SMART_VENDOR_ATA,
     SMART_VENDOR_ATA,
     {Heat(231, BIND_WHEN_UNSET, RawByteTemperature)},
     {0},
     {SMART_NAMES_HDD, End},
     true,
     Make<clSmartAtaHdd>},
    {SMART_VENDOR_TOSHIBA_HDD,
     "clSmartAtaHddToshiba",
     SMART_VENDOR_HDD,
     SMART_VENDOR_HDD,
     {None},
     {0},
     {SMART_NAMES_HDD, End},
     true,
     Make<clSmartAtaHddToshiba>},
    {SMART_VENDOR_SSD,
     "clSmartAtaSsd",
     SMART_VENDOR_ATA,
     SMART_VENDOR_ATA,
     {Life(231, BIND_ALWAYS)},
     {0},
     {SMART_NAMES_SSD, End},
     true,
     Make<clSmartAtaSsd>},
    {SMART_VENDOR_INTEL,
     "clSmartAtaSsdIntel",
     SMART_VENDOR_SSD,
     SMART_VENDOR_SSD,
     {Heat(190, BIND_ALWAYS, RawByteTemperature), Heat(194, BIND_WHEN_UNSET, RawByteTemperature),
      Life(232, BIND_WHEN_UNSET)},
     {232},
     {SMART_NAMES_INTEL, SMART_NAMES_SSD, End},
     true,
     Make<clSmartAtaSsdIntel>},
    {SMART_VENDOR_KINGSTON,
     "clSmartAtaSsdKingston",
     SMART_VENDOR_SSD,
     SMART_VENDOR_SSD,
     {None},
     {0},
     {SMART_NAMES_KINGSTON, SMART_NAMES_SANDFORCE, SMART_NAMES_SSD},
     true,
     Make<clSmartAtaSsdKingston>},
    {SMART_VENDOR_SAMSUNG,
     "clSmartAtaSsdSamsung",
     SMART_VENDOR_SSD,
     SMART_VENDOR_SSD,
     {Life(179, BIND_WHEN_UNSET), Life(180, BIND_WHEN_UNSET),
      Heat(194, BIND_ALWAYS, TenthsRawTemperature, CLAIM_MODEL_SAMSUNG_SV)},
     {179, 180},
     {SMART_NAMES_SAMSUNG, SMART_NAMES_SSD, End},
     true,
     Make<clSmartAtaSsdSamsung>},
    {SMART_VENDOR_MTRON,
     "clSmartAtaSsdMtron",
     SMART_VENDOR_SSD,
     SMART_VENDOR_SSD,
     {None},
     {187},
     {SMART_NAMES_MTRON, SMART_NAMES_SSD, End},
     true,
     Make<clSmartAtaSsdMtron>},
    {SMART_VENDOR_INDLINX,
     "clSmartAtaSsdIndlinx",
     SMART_VENDOR_SSD,
     SMART_VENDOR_SSD,
     {Life(209, BIND_WHEN_UNSET)},
     {209},
     {SMART_NAMES_INDLINX, SMART_NAMES_SSD, End},
     false,
     Make<clSmartAtaSsdIndlinx>},
    {SMART_VENDOR_SANDFORCE,
     "clSmartAtaSsdSandForce",
     SMART_VENDOR_SSD,
     SMART_VENDOR_SSD,
     {None},
     {231},
     {SMART_NAMES_SANDFORCE, SMART_NAMES_SSD, End},
     true,
     Make<clSmartAtaSsdSandForce>},
    {JmicronRowCode,
     "clSmartAtaSsdJmicron",
     SMART_VENDOR_SSD,
     SMART_VENDOR_SSD,
     {None},
     {0},
     {SMART_NAMES_SSD, End},
     true,
     nullptr},
    {SMART_VENDOR_JM60X,
     "clSmartAtaSsdJm60x",
     JmicronRowCode,
     SMART_VENDOR_SSD,
     {None},
     {0},
     {SMART_NAMES_JMICRON60X, SMART_NAMES_SSD, End},
     true,
     Make<clSmartAtaSsdJm60x>},
    {SMART_VENDOR_JM61X,
     "clSmartAtaSsdJm61x",
     JmicronRowCode,
     SMART_VENDOR_SSD,
     {Life(170, BIND_WHEN_UNSET)},
     {170},
     {SMART_NAMES_JMICRON61X, SMART_NAMES_SSD, End},
     true,
     Make<clSmartAtaSsdJm61x>},
    {SMART_VENDOR_MICRON,
     "clSmartAtaSsdMicron",
     SMART_VENDOR_SSD,
     SMART_VENDOR_SSD,
     {Life(202, BIND_ALWAYS), Life(242, BIND_WHEN_UNSET)},
     {202},
     {SMART_NAMES_MICRON, SMART_NAMES_SSD, End},
     true,
     Make<clSmartAtaSsdMicron>},
    {SMART_VENDOR_MU02,
     "clSmartAtaSsdMu02",
     SMART_VENDOR_MICRON,
     SMART_VENDOR_SSD,
     {Life(169, BIND_WHEN_UNSET)},
     {202},
     {SMART_NAMES_MICRON_MU02, SMART_NAMES_SSD, End},
     true,
     Make<clSmartAtaSsdMu02>},
    {SMART_VENDOR_OCZ,
     "clSmartAtaSsdOcz",
     SMART_VENDOR_SSD,
     SMART_VENDOR_SSD,
     {Life(233, BIND_WHEN_UNSET)},
     {233},
     {SMART_NAMES_OCZ_VECTOR, SMART_NAMES_SSD, End},
     false,
     Make<clSmartAtaSsdOcz>},
    {SMART_VENDOR_OCZ_TRION,
     "clSmartAtaSsdOczTrion",
     SMART_VENDOR_OCZ,
     SMART_VENDOR_SSD,
     {Life(233, BIND_WHEN_UNSET)},
     {233},
     {SMART_NAMES_OCZ, SMART_NAMES_SSD, End},
     false,
     Make<clSmartAtaSsdOczTrion>},
    {SMART_VENDOR_PLEXTOR,
     "clSmartAtaSsdPlextor",
     SMART_VENDOR_SSD,
     SMART_VENDOR_SSD,
     {Life(232, BIND_WHEN_UNSET)},
     {232},
     {SMART_NAMES_PLEXTOR, SMART_NAMES_SSD, End},
     true,
     Make<clSmartAtaSsdPlextor>},
    {SMART_VENDOR_SANDISK,
     "clSmartAtaSsdSanDisk",
     SMART_VENDOR_SSD,
     SMART_VENDOR_SSD,
     {Life(232, BIND_WHEN_UNSET)},
     {232},
     {SMART_NAMES_SANDISK, SMART_NAMES_SSD, End},
     true,
     Make<clSmartAtaSsdSanDisk>},
    {SMART_VENDOR_SANDISK_GB,
     "clSmartAtaSsdSanDiskGb",
     SMART_VENDOR_SANDISK,
     SMART_VENDOR_SSD,
     {None},
     {232},
     {SMART_NAMES_SANDISK_GB, SMART_NAMES_SSD, End},
     true,
     Make<clSmartAtaSsdSanDiskGb>},
    {SMART_VENDOR_TOSHIBA_SSD,
     "clSmartAtaSsdToshiba",
     SMART_VENDOR_SSD,
     SMART_VENDOR_SSD,
     {None},
     {0},
     {SMART_NAMES_TOSHIBA, SMART_NAMES_SSD, End},
     true,
     Make<clSmartAtaSsdToshiba>},
    {SMART_VENDOR_CORSAIR,
     "clSmartAtaSsdCorsair",
     SMART_VENDOR_SSD,
     SMART_VENDOR_SSD,
     {None},
     {0},
     {SMART_NAMES_CORSAIR, SMART_NAMES_SSD, End},
     true,
     Make<clSmartAtaSsdCorsair>},
    {SMART_VENDOR_ADATA,
     "clSmartAtaSsdAdata",
     SMART_VENDOR_SSD,
     SMART_VENDOR_SSD,
     {Heat(194, BIND_ALWAYS, HalfRawByteTemperature, CLAIM_FIRMWARE_346)},
     {0},
     {SMART_NAMES_SSD, End},
     true,
     Make<clSmartAtaSsdAdata>},
};

// Null for a code with no row, which ends the chain walks in IsSmartVendorKindOf and
// ClaimSmartVendorAttribute.
const SMART_VENDOR_ROW* FindRow(uint32_t code) {
  for (const SMART_VENDOR_ROW& row : Rows)
    if (row.Code == code) return &row;
  return nullptr;
}

// Case-blind; true only when FindNoCaseA reports the prefix at position 0.
bool BeginsNoCase(const char* text, const char* prefix) { return FindNoCaseA(text, prefix) == 0; }
// Case-sensitive, byte-exact prefix test.
bool StartsExactly(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

// The claim's extra test on the disk's IDENTIFY text; false without it.
bool ClaimTestHolds(clSmartAta* reader, SMART_CLAIM_TEST test) {
  if (test == CLAIM_ANY) return true;
  const uint8_t* identify = reader->GetIdentifyData();
  if (!identify) return false;
  // Room for the 40-character IDENTIFY model field and a terminator.
  char text[41];
  if (test == CLAIM_FIRMWARE_346) {
    GetIdentifyFirmware(identify, text);
    return StartsExactly(text, "3.4.6");
  }
  // Only CLAIM_MODEL_SAMSUNG_SV reaches this point.
  GetIdentifyModel(identify, text);
  return BeginsNoCase(text, "SAMSUNG SV");
}

void ApplyClaim(clSmartAta* reader, const SMART_VENDOR_CLAIM& claim, int index) {
  // The claim's role picks which index field it writes.
  int32_t& bound = claim.Role == ROLE_LIFE ? reader->LifeIndex : reader->TemperatureIndex;
  // In the Intel row, if 194 comes first in the table it binds the temperature, and a later 190
  // still replaces it because its claim is BIND_ALWAYS.
  if (claim.Mode == BIND_WHEN_UNSET && bound != -1) return;
  bound = index;
  // Life claims set only the index; BindDefaults later picks the health rule from it.
  if (claim.Role == ROLE_TEMPERATURE) reader->TemperatureRule = claim.Rule;
}

bool BeginsWithIds(const SMART_ATTRIBUTE* table, uint32_t count, const std::vector<uint8_t>& ids) {
  // Compares the first ids.size() slots in order; a longer table can still match.
  if (ids.size() > count) return false;
  uint32_t i = 0;
  for (uint8_t id : ids)
    if (table[i++].Id != id) return false;
  return true;
}

// Matched case-blind by GetSmartVendorCodeByModel.
const char* const MicronPrefixes[] = {"P600", "C600", "M600", "M6-",  "P500", "C500", "M500", "M5-",     "P400",
                                      "C400", "M400", "M4-",  "P300", "C300", "M300", "M3-",  "CRUCIAL", "MICRON"};
const char* const PlainSsdStarts[] = {"SPCC",      "PATRIOT", "Solid",       "SSD", "SiliconHardDisk",
                                      "PHOTOFAST", "STT_FTM", "Super Talent"};

template <size_t N>
bool BeginsWithAny(const char* model, const char* const (&prefixes)[N], bool exactCase) {
  for (const char* p : prefixes)
    if (exactCase ? StartsExactly(model, p) : BeginsNoCase(model, p)) return true;
  return false;
}

}  // namespace

// The first test to match wins: a model starting "KINGSTON " that also contains "SandForce" gives
// Kingston.
uint32_t GetSmartVendorCodeByModel(const uint8_t* identify) {
  if (!identify) return SMART_VENDOR_ATA;
  char model[41];
  GetIdentifyModel(identify, model);
  if (StartsExactly(model, "KINGSTON ")) return SMART_VENDOR_KINGSTON;
  if (StartsExactly(model, "MTRON")) return SMART_VENDOR_MTRON;
  if (StartsExactly(model, "INTEL")) return SMART_VENDOR_INTEL;
  if (StartsExactly(model, "SAMSUNG") || StartsExactly(model, "MZ-")) return SMART_VENDOR_SAMSUNG;
  if (BeginsWithAny(model, MicronPrefixes, false)) return SMART_VENDOR_MICRON;
  // "SandForce" may appear anywhere in the model, not just at its start.
  if (FindNoCaseA(model, "SandForce") >= 0) return SMART_VENDOR_SANDFORCE;
  if (BeginsNoCase(model, "OCZ-TRION")) return SMART_VENDOR_OCZ_TRION;
  if (BeginsNoCase(model, "OCZ") || BeginsNoCase(model, "PANASONIC RP-SSB")) return SMART_VENDOR_OCZ;
  if (BeginsNoCase(model, "PLEXTOR") || BeginsNoCase(model, "CSSD-S6T128NM3PQ") ||
      BeginsNoCase(model, "CSSD-S6T256NM3PQ"))
    return SMART_VENDOR_PLEXTOR;
  if (FindNoCaseA(model, "SanDisk") >= 0) return SMART_VENDOR_SANDISK;
  // A TOSHIBA model is split by the IDENTIFY non-rotating flag.
  if (BeginsNoCase(model, "TOSHIBA"))
    return IsIdentifyNonRotating(identify) ? SMART_VENDOR_TOSHIBA_SSD : SMART_VENDOR_TOSHIBA_HDD;
  if (BeginsNoCase(model, "Corsair")) return SMART_VENDOR_CORSAIR;
  if (BeginsNoCase(model, "ADATA SSD")) return SMART_VENDOR_ADATA;
  // These prefixes must match case exactly.
  if (BeginsWithAny(model, PlainSsdStarts, true)) return SMART_VENDOR_SSD;
  return SMART_VENDOR_ATA;
}

uint32_t MatchSmartVendorByAttributes(const SMART_ATTRIBUTE* table, uint32_t count) {
  // A null table or fewer than two slots counts as a plain SSD.
  if (!table || count < 2) return SMART_VENDOR_SSD;
  // Id 187 in the first slot with the second slot empty.
  if (table[0].Id == 187 && table[1].Id == 0) return SMART_VENDOR_MTRON;
  static const struct {
    std::vector<uint8_t> Ids;
    uint32_t Code;
  } tests[] = {
      {{12, 9, 194, 229, 232, 233}, SMART_VENDOR_JM60X},
      {{1, 2, 3, 5, 7, 8, 9, 10, 12, 168, 175, 192, 194}, SMART_VENDOR_JM61X},
      {{1, 9, 12, 184, 195, 196}, SMART_VENDOR_INDLINX},
      {{3, 4, 5, 9, 12, 192, 225}, SMART_VENDOR_INTEL},
      {{3, 4, 5, 9, 12, 192, 232, 233}, SMART_VENDOR_INTEL},
      {{3, 4, 5, 9, 12, 170, 171, 172}, SMART_VENDOR_INTEL},
      {{9, 12, 178, 179, 180}, SMART_VENDOR_SAMSUNG},
      {{9, 12, 177, 178, 179, 180, 183}, SMART_VENDOR_SAMSUNG},
      {{9, 12, 175, 176, 177, 178, 179, 180}, SMART_VENDOR_SAMSUNG},
      {{5, 9, 12, 177, 179, 181, 182}, SMART_VENDOR_SAMSUNG},
      {{5, 9, 12, 170, 171, 172, 173, 174, 178, 180}, SMART_VENDOR_SAMSUNG},
      {{1, 5, 9, 12, 160, 161, 163, 164, 165, 166, 167}, SMART_VENDOR_MU02},
      {{1, 5, 9, 12, 160, 161, 163, 148, 149, 150, 151}, SMART_VENDOR_MU02},
      {{1, 5, 9, 12, 170, 171, 172, 173, 174, 181, 183}, SMART_VENDOR_MICRON},
      {{1, 5, 9, 12, 13, 101, 170}, SMART_VENDOR_SANDFORCE},
      {{1, 5, 9, 12, 171, 172}, SMART_VENDOR_SANDFORCE},
      {{1, 2, 3, 5, 7, 8, 9, 10, 12, 167, 168, 169, 170, 173, 175, 177}, SMART_VENDOR_SANDFORCE},
      {{1, 2, 3, 5, 7, 8, 9, 10, 12, 168}, SMART_VENDOR_KINGSTON},
      {{5, 9, 12, 171, 174, 195, 196, 197, 198}, SMART_VENDOR_OCZ},
      {{1, 5, 9, 12, 177, 178, 181, 182}, SMART_VENDOR_PLEXTOR},
  };
  // The first list to begin the table wins, so order matters. A table starting
  // 1,2,3,5,7,8,9,10,12,168,175,192,194 also begins with the Kingston list, but it gives JM61X
  // because that list is tested first.
  for (const auto& t : tests)
    if (BeginsWithIds(table, count, t.Ids)) return t.Code;
  return SMART_VENDOR_SSD;
}

static const std::vector<uint8_t> TrionIds = {1, 3, 4, 5, 9, 12, 232, 233};

uint32_t ChooseSmartVendorCode(const uint8_t* identify, const SMART_ATTRIBUTE* table, uint32_t count, uint32_t hint) {
  // A hint of 5 or more is taken as the code unchanged.
  if (hint >= 5) return hint;
  uint32_t code = GetSmartVendorCodeByModel(identify);
  // An unrecognized model that is non-rotating is matched by attribute order; a rotating disk, or
  // a missing IDENTIFY, gives HDD.
  if (code == SMART_VENDOR_ATA)
    return identify && IsIdentifyNonRotating(identify) ? MatchSmartVendorByAttributes(table, count) : SMART_VENDOR_HDD;
  // An OCZ model whose table begins with TrionIds gives Trion.
  if (code == SMART_VENDOR_OCZ)
    return table && BeginsWithIds(table, count, TrionIds) ? SMART_VENDOR_OCZ_TRION : SMART_VENDOR_OCZ;
  if (code == SMART_VENDOR_SANDISK) {
    // At most 30 slots are searched for id 233.
    const uint32_t n = count < SMART_ATA_ATTRIBUTE_COUNT ? count : SMART_ATA_ATTRIBUTE_COUNT;
    return FindAttributeIndex(table, n, 233) >= 0 ? SMART_VENDOR_SANDISK_GB : SMART_VENDOR_SANDISK;
  }
  return code;
}

clSmartAta* CreateSmartByVendorCode(const uint8_t* identify, std::unique_ptr<SMART_ATTRIBUTE[]>* table, uint32_t count,
                                    uint32_t hint) {
  if (!identify || !table) return nullptr;
  const SMART_VENDOR_ROW* row = FindRow(ChooseSmartVendorCode(identify, table->get(), count, hint));
  // No row, or a row without Make, gives a plain clSmartAta.
  clSmartAta* reader = row && row->Make ? row->Make() : new clSmartAta;
  // Ownership of the table moves to the reader, leaving the caller's pointer empty.
  reader->Attributes = std::move(*table);
  reader->Count = count;
  return reader;
}

bool IsSmartVendorKindOf(uint32_t code, const char* className) {
  if (!className) return false;
  // Follows BaseCode. For the Jm60x code the walk runs Jm60x, then JMicron, SSD and ATA, so
  // "clSmartAtaSsdJmicron" matches.
  for (const SMART_VENDOR_ROW* row = FindRow(code); row; row = FindRow(row->BaseCode))
    if (strcmp(row->ClassName, className) == 0) return true;
  return false;
}

bool ClaimSmartVendorAttribute(clSmartAta* reader, int index) {
  if (!reader || !reader->Attributes || index < 0 || static_cast<uint32_t>(index) >= reader->Count) return false;
  const uint8_t id = reader->Attributes[index].Id;
  if (id == 0) return false;
  // Follows HandOnCode, which can skip rows: Jm60x goes straight to SSD. The first claim with the
  // id whose test holds wins. With ADATA firmware other than 3.4.6, id 194 goes unclaimed and
  // reaches the generic binder.
  for (const SMART_VENDOR_ROW* row = FindRow(reader->VendorCode); row; row = FindRow(row->HandOnCode)) {
    for (const SMART_VENDOR_CLAIM& claim : row->Claims) {
      if (claim.Id != id || !ClaimTestHolds(reader, claim.Test)) continue;
      ApplyClaim(reader, claim, index);
      return true;
    }
  }
  return false;
}

bool IsSmartVendorRatedId(uint32_t code, uint8_t id) {
  const SMART_VENDOR_ROW* row = FindRow(code);
  if (!row || id == 0) return false;
  // Only the row's own RatedIds are checked, not its bases' ids.
  for (uint8_t rated : row->RatedIds)
    if (rated == id) return true;
  return false;
}

bool SmartVendorHasHealthRule(uint32_t code) {
  const SMART_VENDOR_ROW* row = FindRow(code);
  // A code with no row counts as having a health rule.
  return !row || row->HealthRule;
}

const wchar_t* FindSmartVendorAttributeName(uint32_t code, uint8_t id) {
  const SMART_VENDOR_ROW* row = FindRow(code);
  if (!row || !Smart_Name_Funs) return nullptr;
  // Sections are tried in row order, and the first name found wins.
  for (int8_t section : row->Sections) {
    if (section < 0) break;
    if (const wchar_t* name = Smart_Name_Funs->FindName(static_cast<SMART_NAME_SECTION>(section), id)) return name;
  }
  return nullptr;
}

int32_t HalfRawByteTemperature(clSmart* reader) {
  auto* ata = static_cast<clSmartAta*>(reader);
  const int32_t index = ata->TemperatureIndex;
  if (index < 0 || !ata->Attributes || static_cast<uint32_t>(index) >= ata->Count) return SMART_UNKNOWN_VALUE;
  const int32_t b = static_cast<int32_t>(ata->Attributes[index].Raw & 0xFF);
  // A low byte of 0 is unknown; 0x5A (90) gives 45, and bytes from 200 up give unknown.
  if (b == 0) return SMART_UNKNOWN_VALUE;
  return b / 2 < 100 ? b / 2 : SMART_UNKNOWN_VALUE;
}

int32_t TenthsRawTemperature(clSmart* reader) {
  auto* ata = static_cast<clSmartAta*>(reader);
  const int32_t index = ata->TemperatureIndex;
  if (index < 0 || !ata->Attributes || static_cast<uint32_t>(index) >= ata->Count) return SMART_UNKNOWN_VALUE;
  const int32_t w = static_cast<int32_t>(ata->Attributes[index].Raw & 0xFFFF);
  if (w == 0) return SMART_UNKNOWN_VALUE;
  // The low 16 bits are in tenths: 415 gives 41, while 0 or any value from 1000 up gives unknown.
  return w / 10 < 100 ? w / 10 : SMART_UNKNOWN_VALUE;
}
