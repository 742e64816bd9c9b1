// The SMART attribute names travel packed in BINRES 21400: the English item
// unpacks to a table with every section the readers ask.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "device/Clvendorsmartfuns.h"
#include "foundation/Packedresutil.h"

TEST(SmartNameResource, EnglishItemHoldsEverySection) {
  DWORD size = 0;
  const void* container = LoadBinaryResource(BINRES_SMART_NAMES_ID, &size);
  ASSERT_NE(container, nullptr);
  INI_TEXT* table = LoadNameTable(container, size, SMART_NAMES_ENGLISH_LCID);
  ASSERT_NE(table, nullptr);
  for (int s = 0; s < SMART_NAME_SECTION_COUNT; ++s)
    EXPECT_GE(FindIniTextSection(table->Text, table->Count, GetSmartNameSectionText(s)), 0) << s;
  const wchar_t* temperature = GetIniTextValue(table, L"Smart", L"C2");
  ASSERT_NE(temperature, nullptr);
  EXPECT_EQ(std::wstring(temperature), L"Temperature");
  const wchar_t* other = GetIniTextValue(table, L"Smart", L"VENDOR_SPECIFIC");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(std::wstring(other), L"Vendor Specific");
  const wchar_t* nvme = GetIniTextValue(table, L"SmartNVMe", L"02");
  ASSERT_NE(nvme, nullptr);
  EXPECT_EQ(std::wstring(nvme), L"Composite Temperature");
  free(table);
  EXPECT_EQ(LoadNameTable(container, size, 1031), nullptr);  // no German item yet
}
