/*
 * Looks up SMART attribute names in INI tables unpacked from a packed binary resource, one table
 * per language id. The English table is loaded once and kept, the current-language table is
 * replaced on each load, and every lookup tries the current table before the English one. A
 * section is picked by index into SectionTexts, and the key is the attribute id in hex.
 */
#include "device/Clvendorsmartfuns.h"

#include <cstdio>
#include <cstdlib>

#include "foundation/Packedresutil.h"

clCustomSmartFuns* Smart_Name_Funs = nullptr;

namespace {

// Indexed by SMART_NAME_SECTION value, so this order must match that enumeration.
const wchar_t* const SectionTexts[SMART_NAME_SECTION_COUNT] = {
    L"SmartNVMe",    L"Smart",           L"SmartSsd",        L"SmartKingston",   L"SmartMtron",
    L"SmartIntel",   L"SmartIndlinx",    L"SmartJMicron60x", L"SmartJMicron61x", L"SmartSamsung",
    L"SmartMicron",  L"SmartMicronMU02", L"SmartSandForce",  L"SmartOczVector",  L"SmartOcz",
    L"SmartPlextor", L"SmartSanDisk",    L"SmartSanDiskGb",  L"SmartToshiba",    L"SmartCorsair"};

// Loaded once and kept for the life of the process (English), and replaced
// by each load (another language).
INI_TEXT* EnglishTable = nullptr;
INI_TEXT* CurrentTable = nullptr;

const wchar_t* LookUp(const wchar_t* section, const wchar_t* key) {
  // When the current table is null or lacks the key, the English table answers.
  if (const wchar_t* v = GetIniTextValue(CurrentTable, section, key)) return v;
  return GetIniTextValue(EnglishTable, section, key);
}

}  // namespace

const wchar_t* GetSmartNameSectionText(int section) {
  return section >= 0 && section < SMART_NAME_SECTION_COUNT ? SectionTexts[section] : nullptr;
}

// Only English is loaded, because the English id leaves the current table null.
clVendorSmartFuns::clVendorSmartFuns() { LoadSmartNameTables(SMART_NAMES_ENGLISH_LCID); }

const wchar_t* clVendorSmartFuns::GetDefaultName() { return GetDefaultSmartAttributeName(); }

const wchar_t* clVendorSmartFuns::FindName(SMART_NAME_SECTION section, uint8_t id) {
  const wchar_t* text = GetSmartNameSectionText(section);
  return text ? FindSmartAttributeName(text, id) : nullptr;
}

bool LoadSmartNameTables(int lcid) {
  DWORD size = 0;
  const void* container = LoadBinaryResource(BINRES_SMART_NAMES_ID, &size);
  if (!container) return false;
  return LoadSmartNameTablesFrom(container, size, lcid);
}

bool LoadSmartNameTablesFrom(const void* container, size_t size, int lcid) {
  // Only a null container fails; a table that does not parse still returns true. Loading English
  // frees any current table and leaves it null.
  if (!container) return false;
  if (!EnglishTable) EnglishTable = LoadNameTable(container, size, SMART_NAMES_ENGLISH_LCID);
  free(CurrentTable);
  CurrentTable = nullptr;
  if (lcid != SMART_NAMES_ENGLISH_LCID) CurrentTable = LoadNameTable(container, size, lcid);
  return true;
}

INI_TEXT* LoadNameTable(const void* container, size_t size, int lcid) {
  uint32_t unpacked = 0;
  // unpacked is a byte count, halved into wide characters below, so at least 2 bytes are needed
  // for one character.
  void* bytes = UnpackResourceItem(container, size, static_cast<uint32_t>(lcid), &unpacked);
  if (!bytes) return nullptr;
  INI_TEXT* table = nullptr;
  // ParseIniText refuses a text without its leading U+FEFF.
  if (unpacked >= 2) table = ParseIniText(static_cast<const wchar_t*>(bytes), static_cast<int>(unpacked / 2));
  free(bytes);
  return table;
}

void FreeSmartNameTables() {
  free(EnglishTable);
  free(CurrentTable);
  EnglishTable = CurrentTable = nullptr;
}

const wchar_t* FindSmartAttributeName(const wchar_t* section, uint8_t id) {
  // The key is the id as two uppercase hex digits, 194 giving "C2", in a four-slot buffer; the
  // result is null when the section is null or no table is loaded.
  if (!section || (!EnglishTable && !CurrentTable)) return nullptr;
  wchar_t key[4];
  swprintf(key, 4, L"%02X", id);
  return LookUp(section, key);
}

// Used as the fallback name: the VENDOR_SPECIFIC entry of the Smart section.
const wchar_t* GetDefaultSmartAttributeName() { return LookUp(L"Smart", L"VENDOR_SPECIFIC"); }
