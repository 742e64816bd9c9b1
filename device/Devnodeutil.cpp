/*
 * Reads device-node registry text properties into owned strings and passes drive display-name
 * lookups to the shell table. LoadDevNodeTable loads the device API table, detects the platform
 * and then loads the Configuration Manager table, in that order.
 */
#include "device/Devnodeutil.h"

#include <cstdlib>
#include <cstring>

#include "device/Devicedllfun.h"
#include "foundation/Platformutil.h"
#include "foundation/Shell32dllfun.h"

void LoadDevNodeTable() {
  GetDeviceApiTable();  // a simulated world brings its own device nodes
  DetectPlatform();
  LoadCfgMgr32ApiTable();
}

std::string GetDevNodeTextPropertyA(DWORD node, ULONG property) {
  ULONG size = 0;
  auto* bytes = static_cast<char*>(GetDevNodeRegistryPropertyA(node, property, REG_SZ, &size));
  std::string text;
  if (!bytes) return text;
  text.assign(bytes, strnlen(bytes, size));
  free(bytes);
  return text;
}

std::wstring GetDevNodeTextPropertyW(DWORD node, ULONG property) {
  ULONG size = 0;
  auto* units = static_cast<wchar_t*>(GetDevNodeRegistryPropertyW(node, property, REG_SZ, &size));
  std::wstring text;
  if (!units) return text;
  // size is in bytes, so 10 bytes allow at most 5 UTF-16 units; wcsnlen stops earlier at a
  // terminator.
  text.assign(units, wcsnlen(units, size / sizeof(wchar_t)));
  free(units);
  return text;
}

bool GetDriveDisplayName(const char* root, SHFILEINFOA* info) { return GetDisplayNameA(root, info); }
