#pragma once
// SMART attribute names: one process-wide name object over per-vendor
// sections of the name tables that travel packed in BINRES 21400, one item
// per language identifier. A missing resource, item or section answers null,
// and callers show an empty name.

#include <windows.h>
#include <cstddef>
#include <cstdint>

#include "foundation/Fileutil.h"

enum : int { SMART_NAMES_ENGLISH_LCID = 2057 };

// The name sections, in the order of the name object's lookups.
enum SMART_NAME_SECTION : int {
  SMART_NAMES_NVME,
  SMART_NAMES_HDD,  // "Smart": the generic names and VENDOR_SPECIFIC
  SMART_NAMES_SSD,
  SMART_NAMES_KINGSTON,
  SMART_NAMES_MTRON,
  SMART_NAMES_INTEL,
  SMART_NAMES_INDLINX,
  SMART_NAMES_JMICRON60X,
  SMART_NAMES_JMICRON61X,
  SMART_NAMES_SAMSUNG,
  SMART_NAMES_MICRON,
  SMART_NAMES_MICRON_MU02,
  SMART_NAMES_SANDFORCE,
  SMART_NAMES_OCZ_VECTOR,
  SMART_NAMES_OCZ,
  SMART_NAMES_PLEXTOR,
  SMART_NAMES_SANDISK,
  SMART_NAMES_SANDISK_GB,
  SMART_NAMES_TOSHIBA,
  SMART_NAMES_CORSAIR,
  SMART_NAME_SECTION_COUNT
};
// "SmartNVMe", "Smart", "SmartSsd", ...; null out of range.
const wchar_t* GetSmartNameSectionText(int section);

class clCustomSmartFuns {
 public:
  clCustomSmartFuns() = default;
  virtual ~clCustomSmartFuns() = default;
  clCustomSmartFuns(const clCustomSmartFuns&) = delete;
  clCustomSmartFuns& operator=(const clCustomSmartFuns&) = delete;

  virtual const wchar_t* GetDefaultName() { return nullptr; }
  virtual const wchar_t* FindName(SMART_NAME_SECTION, uint8_t) { return nullptr; }
};

class clVendorSmartFuns : public clCustomSmartFuns {
 public:
  clVendorSmartFuns();  // loads the English tables
  const wchar_t* GetDefaultName() override;
  const wchar_t* FindName(SMART_NAME_SECTION section, uint8_t id) override;
};

// The one name object the SMART readers use; null until the main window makes it.
extern clCustomSmartFuns* Smart_Name_Funs;

// Loads the tables from this program's resource: false when it is missing.
bool LoadSmartNameTables(int lcid);
// The same from a container at hand (the resource's bytes or a test's).
bool LoadSmartNameTablesFrom(const void* container, size_t size, int lcid);
// The item of that language, unpacked and parsed; null when missing or
// without the byte-order mark. The caller frees it with free().
INI_TEXT* LoadNameTable(const void* container, size_t size, int lcid);
// Drops both tables (tests start from nothing).
void FreeSmartNameTables();

// The name of an attribute in a section: the current-language table, then
// the English one; null when neither has it.
const wchar_t* FindSmartAttributeName(const wchar_t* section, uint8_t id);
// VENDOR_SPECIFIC of section "Smart", current language first; null when none.
const wchar_t* GetDefaultSmartAttributeName();
