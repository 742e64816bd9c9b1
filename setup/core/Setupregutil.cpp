/*
 * Reads and writes the installer's registry entries under one root, HKEY_LOCAL_MACHINE unless a
 * test root is set, always adding the 32-bit view to the access mask. Writers open or create their
 * key and chain the value writes with &&, so they stop at the first failure. Removers open the
 * parent key and return quietly when it does not open. HasDriverUsers and HasMakerSubkeys decide
 * whether the shared keys may go. DeleteDriverKeys removes the deeper key first because a key that
 * still has subkeys is not deleted.
 */
#include "setup/core/Setupregutil.h"

#include <climits>

#include "foundation/Handleowner.h"
#include "foundation/Numtextutil.h"
#include "setup/core/Setuppathutil.h"
#include "setup/core/Setupversionutil.h"

namespace setup {

const wchar_t kUninstallParentKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const wchar_t kUninstallEntryKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Backup Brelt";
const wchar_t kMakerKey[] = L"SOFTWARE\\VEXO";
const wchar_t kDriverKey[] = L"SOFTWARE\\VEXO\\VEXOURPX";
const wchar_t kDriverUsedKey[] = L"SOFTWARE\\VEXO\\VEXOURPX\\Used";

namespace {

HKEY g_root = nullptr;  // test-only stand-in for HKEY_LOCAL_MACHINE

// Opening is tried first, and only when it fails is the key created, with the same 32-bit view
// access.
bool OpenOrCreate(const wchar_t* path, clRegKey& key) {
  HKEY root = GetSetupRegistryRoot();
  if (RegOpenKeyExW(root, path, 0, SetupRegAccess(KEY_ALL_ACCESS), key.Receive()) == ERROR_SUCCESS) return true;
  return RegCreateKeyExW(root, path, 0, nullptr, 0, SetupRegAccess(KEY_ALL_ACCESS), nullptr, key.Receive(), nullptr) ==
         ERROR_SUCCESS;
}

LSTATUS Open(const wchar_t* path, REGSAM access, clRegKey& key) {
  return RegOpenKeyExW(GetSetupRegistryRoot(), path, 0, SetupRegAccess(access), key.Receive());
}

// REG_SZ stored with its terminating null.
bool SetText(HKEY key, const wchar_t* name, const std::wstring& text) {
  // The byte count includes the terminating null, so a three-character text is written as (3 + 1)
  // * 2 = 8 bytes.
  DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), bytes) == ERROR_SUCCESS;
}

bool SetNumber(HKEY key, const wchar_t* name, DWORD value) {
  return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)) == ERROR_SUCCESS;
}

// Short date, a blank, long time, as the user's locale writes them.
std::wstring FormatInstallTime() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  wchar_t date[128] = {}, time[128] = {};
  GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &now, nullptr, date, 128);
  GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &now, nullptr, time, 128);
  return std::wstring(date) + L" " + time;
}

void DeleteSubkey(const wchar_t* parent, const wchar_t* name) {
  clRegKey key;
  if (Open(parent, KEY_ALL_ACCESS, key) != ERROR_SUCCESS) return;
  // The 32-bit view flag goes in as the view argument. RegDeleteKeyExW deletes only a key without
  // subkeys, and its result is ignored.
  RegDeleteKeyExW(key.Get(), name, SetupRegAccess(0), 0);
}

}  // namespace

void SetSetupRegistryRootForTest(HKEY root) { g_root = root; }
HKEY GetSetupRegistryRoot() { return g_root ? g_root : HKEY_LOCAL_MACHINE; }
REGSAM SetupRegAccess(REGSAM access) { return access | KEY_WOW64_32KEY; }

bool WriteUninstallEntry(int lcid) {
  clRegKey key;
  if (!OpenOrCreate(kUninstallEntryKey, key)) return false;
  // GetInstallFolder(true) also creates the install folder. InstallLocation is stored without a
  // trailing backslash, while the two file paths are built with one.
  std::wstring folder = GetInstallFolder(true);
  std::wstring folderSlash = AddTrailingBackslash(folder);
  return SetText(key.Get(), L"InstallLocation", folder) &&
         SetText(key.Get(), L"DisplayIcon", folderSlash + kProgramFileName) &&
         SetText(key.Get(), L"UninstallString", folderSlash + kUninstallerFileName) &&
         SetText(key.Get(), L"DisplayName", kProductTitle) && SetText(key.Get(), L"Publisher", L"Vexo Co., Ltd.") &&
         SetText(key.Get(), L"DisplayVersion", FormatVersionText(SETUP_VERSION_NUMBER)) &&
         SetNumber(key.Get(), L"EstimatedSize", ESTIMATED_INSTALL_SIZE) &&
         SetText(key.Get(), L"LangVer", std::to_wstring(lcid));
}

bool WriteDriverUsage() {
  clRegKey driver;
  if (!OpenOrCreate(kDriverKey, driver) || !SetNumber(driver.Get(), L"Version", DRIVER_USAGE_VERSION)) return false;
  // Releases the driver key handle before the Used subkey is opened or created.
  driver.Close();
  clRegKey used;
  return OpenOrCreate(kDriverUsedKey, used) && SetText(used.Get(), kProductTitle, FormatInstallTime());
}

int ReadUninstallLanguage() {
  clRegKey key;
  if (Open(kUninstallEntryKey, KEY_READ, key) != ERROR_SUCCESS) return -1;
  wchar_t text[257] = {};  // up to 512 bytes of value, always ended
  DWORD bytes = 512;
  DWORD type = 0;
  if (RegQueryValueExW(key.Get(), L"LangVer", nullptr, &type, reinterpret_cast<BYTE*>(text), &bytes) != ERROR_SUCCESS ||
      type != REG_SZ) {
    return -1;
  }
  int lcid = -1;
  // Text that is not a number, or a value outside 0 to INT_MAX, gives -1, the same as an absent
  // value.
  return ParseIntW(std::wstring(text), 0, INT_MAX, &lcid) ? lcid : -1;
}

void DeleteUninstallEntry() { DeleteSubkey(kUninstallParentKey, kProductTitle); }

void DeleteDriverUsage() {
  clRegKey key;
  if (Open(kDriverUsedKey, KEY_ALL_ACCESS, key) != ERROR_SUCCESS) return;
  RegDeleteValueW(key.Get(), kProductTitle);
}

bool HasDriverUsers() {
  clRegKey key;
  LSTATUS status = Open(kDriverUsedKey, KEY_READ, key);
  // A missing Used key means no product has registered, so the driver may be removed. Any other
  // failure to open counts as still in use.
  if (status == ERROR_FILE_NOT_FOUND) return false;
  if (status != ERROR_SUCCESS) return true;
  DWORD values = 0;
  if (RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                       nullptr, nullptr) != ERROR_SUCCESS) {
    return true;
  }
  // Each value under Used is one product's claim, and only the count decides.
  return values > 0;
}

void DeleteDriverKeys() {
  DeleteSubkey(kDriverKey, L"Used");
  DeleteSubkey(kMakerKey, L"VEXOURPX");
}

bool HasMakerSubkeys() {
  clRegKey key;
  // A maker key that cannot be opened reports no subkeys.
  if (Open(kMakerKey, KEY_READ, key) != ERROR_SUCCESS) return false;
  DWORD subkeys = 0;
  return RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr) == ERROR_SUCCESS &&
         subkeys > 0;
}

// The delete leaves the maker key in place while it still has subkeys.
void DeleteMakerKey() { DeleteSubkey(L"SOFTWARE", L"VEXO"); }

}  // namespace setup
