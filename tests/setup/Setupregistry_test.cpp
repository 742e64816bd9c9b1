// The uninstall entry and the driver usage keys: written, read back and
// removed, in a stand-in for HKEY_LOCAL_MACHINE; and once in the real one's
// 32-bit view of the test prefix.
#include <gtest/gtest.h>

#include <vector>

#include "Setupfixture.h"
#include "setup/core/Setuppathutil.h"
#include "setup/core/Setupregutil.h"

using namespace setup;

namespace {

// Enumerates value names from index 0 until RegEnumValueW fails, ERROR_NO_MORE_ITEMS after the
// last; a key that does not open gives an empty list.
std::vector<std::wstring> ValueNames(HKEY root, const std::wstring& key) {
  std::vector<std::wstring> names;
  HKEY h = nullptr;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return names;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    // The length is in characters and is set again each turn, because RegEnumValueW overwrites it
    // with the length of the name it read.
    DWORD length = 256;
    if (RegEnumValueW(h, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.push_back(name);
  }
  RegCloseKey(h);
  return names;
}

void SetTextValue(HKEY root, const std::wstring& key, const wchar_t* name, const wchar_t* text) {
  // RegSetKeyValueW creates the key when missing; the size in bytes counts the closing zero, so
  // "today" writes (5 + 1) x 2 = 12 bytes.
  RegSetKeyValueW(root, key.c_str(), name, REG_SZ, text, static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t)));
}

}  // namespace

TEST(SetupRegistry, UninstallEntryHoldsEightValues) {
  SetupWorld world;
  ASSERT_TRUE(WriteUninstallEntry(1041));
  // The world's default is x64 under WOW64, so the install folder is the x86 program files.
  const std::wstring folder = world.Sub(L"Program Files (x86)\\Backup Brelt");
  EXPECT_TRUE(PathExists(folder));
  const std::wstring key = kUninstallEntryKey;
  const struct {
    const wchar_t* Name;
    std::wstring Text;
  } texts[] = {{L"InstallLocation", folder},
               {L"DisplayIcon", folder + L"\\Backup Brelt.exe"},
               {L"UninstallString", folder + L"\\Uninstall.exe"},
               {L"DisplayName", L"Backup Brelt"},
               {L"Publisher", L"Vexo Co., Ltd."},
               {L"DisplayVersion", L"1.00.16"},
               {L"LangVer", L"1041"}};
  for (const auto& t : texts) {
    std::wstring read;
    EXPECT_TRUE(ReadRegText(world.Machine(), key, t.Name, &read)) << t.Name;
    EXPECT_EQ(read, t.Text) << t.Name;
  }
  DWORD size = 0;
  EXPECT_TRUE(ReadRegNumber(world.Machine(), key, L"EstimatedSize", &size));
  EXPECT_EQ(size, 49554u);
  // Seven text values plus the EstimatedSize number make eight; counting the names catches any
  // value not checked above.
  EXPECT_EQ(ValueNames(world.Machine(), key).size(), 8u);
  // A second run overwrites every value.
  ASSERT_TRUE(WriteUninstallEntry(1033));
  std::wstring lang;
  EXPECT_TRUE(ReadRegText(world.Machine(), key, L"LangVer", &lang));
  EXPECT_EQ(lang, L"1033");
  // The rewrite with 1033 replaces LangVer in place, so the count stays eight.
  EXPECT_EQ(ValueNames(world.Machine(), key).size(), 8u);
  // ReadUninstallLanguage turns the LangVer text back into a number.
  EXPECT_EQ(ReadUninstallLanguage(), 1033);
}

TEST(SetupRegistry, DriverUsageKeys) {
  SetupWorld world;
  ASSERT_TRUE(WriteDriverUsage());
  DWORD version = 0;
  EXPECT_TRUE(ReadRegNumber(world.Machine(), kDriverKey, L"Version", &version));
  EXPECT_EQ(version, 103u);
  std::wstring when;
  // WriteDriverUsage marks this product as a driver user by a value named after it under
  // kDriverUsedKey, holding the local date and time.
  ASSERT_TRUE(ReadRegText(world.Machine(), kDriverUsedKey, L"Backup Brelt", &when));
  // Date and time as the user's locale writes them, with a blank between.
  SYSTEMTIME now;
  GetLocalTime(&now);
  wchar_t date[128] = {};
  GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &now, nullptr, date, 128);
  // Only the date and the blank after it are compared exactly; the time part only has to make the
  // text longer than the date plus four characters.
  EXPECT_EQ(when.substr(0, wcslen(date) + 1), std::wstring(date) + L" ");
  EXPECT_GT(when.size(), wcslen(date) + 4);
}

// The uninstaller's removals by what other products left under the keys.
TEST(SetupRegistry, RemovalsByWhatOthersKeep) {
  // What another product may have left: nothing, a second user value, a value in the maker's key,
  // or a sibling driver key under the maker.
  enum OTHERS { NONE, ANOTHER_USER, MAKER_VALUE, OTHER_DRIVER };
  const struct {
    OTHERS Others;
    bool Users, UsedStays, DriverStays, MakerStays;
  } cases[] = {
      {NONE, false, false, false, false},
      {ANOTHER_USER, true, true, true, true},
      {MAKER_VALUE, false, false, false, false},  // values of the maker's own key do not keep it
      {OTHER_DRIVER, false, false, false, true},
  };
  for (const auto& c : cases) {
    // A fresh world for each case, so keys left by one case cannot reach the next.
    SetupWorld world;
    ASSERT_TRUE(WriteUninstallEntry(1033));
    ASSERT_TRUE(WriteDriverUsage());
    if (c.Others == ANOTHER_USER) SetTextValue(world.Machine(), kDriverUsedKey, L"Other Product", L"today");
    if (c.Others == MAKER_VALUE) SetTextValue(world.Machine(), kMakerKey, L"Installed", L"yes");
    if (c.Others == OTHER_DRIVER) SetTextValue(world.Machine(), L"SOFTWARE\\VEXO\\VEXOVDDA", L"Version", L"1");

    // The order under test: remove the product's own entry and usage value, then the driver keys
    // only when no user is left, then the maker key only when it holds no subkey.
    DeleteUninstallEntry();
    DeleteDriverUsage();
    EXPECT_EQ(HasDriverUsers(), c.Users) << c.Others;
    if (!HasDriverUsers()) DeleteDriverKeys();
    // With ANOTHER_USER the used key keeps a value, so every key stays; with OTHER_DRIVER the
    // driver keys go, but the VEXOVDDA subkey keeps the maker key.
    if (!HasMakerSubkeys()) DeleteMakerKey();

    EXPECT_FALSE(RegKeyExists(world.Machine(), kUninstallEntryKey));
    // Only the product's own subkey goes; the Uninstall parent key always stays.
    EXPECT_TRUE(RegKeyExists(world.Machine(), kUninstallParentKey));
    std::wstring ours;
    EXPECT_FALSE(ReadRegText(world.Machine(), kDriverUsedKey, L"Backup Brelt", &ours));
    EXPECT_EQ(RegKeyExists(world.Machine(), kDriverUsedKey), c.UsedStays) << c.Others;
    EXPECT_EQ(RegKeyExists(world.Machine(), kDriverKey), c.DriverStays) << c.Others;
    EXPECT_EQ(RegKeyExists(world.Machine(), kMakerKey), c.MakerStays) << c.Others;
  }
}

// Every removal on keys that were never written goes through, and the reads answer false or -1.
TEST(SetupRegistry, NoKeysAtAllIsNoUserAndNothingToRemove) {
  SetupWorld world;
  EXPECT_FALSE(HasDriverUsers());
  EXPECT_FALSE(HasMakerSubkeys());
  DeleteUninstallEntry();
  DeleteDriverUsage();
  DeleteDriverKeys();
  DeleteMakerKey();
  EXPECT_EQ(ReadUninstallLanguage(), -1);
}

TEST(SetupRegistry, AnUnreadableUsedKeyCountsAsInUse) {
  SetupWorld world;
  ASSERT_TRUE(WriteDriverUsage());
  DeleteDriverUsage();
  // Deny everyone reading the key: its users cannot be counted.
  HKEY used = nullptr;
  // WRITE_DAC is all the handle needs to replace the key's DACL.
  ASSERT_EQ(RegOpenKeyExW(world.Machine(), kDriverUsedKey, 0, WRITE_DAC | KEY_WOW64_32KEY, &used), ERROR_SUCCESS);
  SECURITY_DESCRIPTOR sd;
  InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
  ACL acl;
  // An ACL with no entries: a present but empty DACL grants no one any access, so sizeof(ACL)
  // holds just the header.
  InitializeAcl(&acl, sizeof(acl), ACL_REVISION);
  SetSecurityDescriptorDacl(&sd, TRUE, &acl, FALSE);
  LSTATUS denied = RegSetKeySecurity(used, DACL_SECURITY_INFORMATION, &sd);
  RegCloseKey(used);
  HKEY probe = nullptr;
  // When the DACL cannot be set, or the key still opens for reading, the registry ignores key
  // security, nothing can be shown, and the test skips.
  if (denied != ERROR_SUCCESS ||
      RegOpenKeyExW(world.Machine(), kDriverUsedKey, 0, KEY_READ | KEY_WOW64_32KEY, &probe) == ERROR_SUCCESS) {
    if (probe) RegCloseKey(probe);
    GTEST_SKIP() << "this registry does not enforce key security";
  }
  // An existing key that cannot be read must count as in use, so the driver keys are not deleted.
  EXPECT_TRUE(HasDriverUsers());
}

// The real HKEY_LOCAL_MACHINE of the test prefix: this 64-bit test program
// writes where the 32-bit programs read, the 32-bit view.
TEST(SetupRegistry, MachineKeysGoToThe32BitView) {
  SetupWorld world;
  // The folders still come from the world, but with the root set to null the entry is expected in
  // the real HKEY_LOCAL_MACHINE.
  SetSetupRegistryRootForTest(nullptr);
  ASSERT_TRUE(WriteUninstallEntry(1053));
  std::wstring lang;
  // A 64-bit reader finds the 32-bit view under SOFTWARE\Wow6432Node.
  EXPECT_TRUE(ReadRegText(HKEY_LOCAL_MACHINE,
                          L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Backup Brelt",
                          L"LangVer", &lang));
  EXPECT_EQ(lang, L"1053");
  EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kUninstallEntryKey));  // not in the 64-bit view
  EXPECT_EQ(ReadUninstallLanguage(), 1053);
  // Removing the entry leaves the prefix as it was, and the read answers -1 again.
  DeleteUninstallEntry();
  EXPECT_EQ(ReadUninstallLanguage(), -1);
}
