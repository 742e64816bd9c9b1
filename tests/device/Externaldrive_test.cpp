#include <gtest/gtest.h>

#include "device/Externaldriveutil.h"
#include "device/Proxydriverutil.h"
#include "tests/device/Deviceworldfixture.h"

namespace {

class ExternalDriveTest : public DeviceWorldTest {
protected:
  EXTERNAL_STORAGE_LIST List;
  void TearDown() override {
    for (EXTERNAL_STORAGE_INFO_LISTITEM *item : List) delete item;
    DeviceWorldTest::TearDown();
  }
};

TEST_F(ExternalDriveTest, Usb3DiskWithTwoVolumesIsOneItem) {
  Build(SIM_PRESET());
  RefreshExternalStorageList(&List);
  ASSERT_EQ(1u, List.size());
  const EXTERNAL_STORAGE_INFO_LISTITEM &item = *List[0];
  EXPECT_EQ(1u, item.Kind);
  EXPECT_EQ(Machine.Usb3Device, item.UsbDevInst);
  EXPECT_EQ(L"Seagate", item.Manufacturer);
  EXPECT_EQ(L"Expansion HDD", item.Product);
  EXPECT_EQ(L"E:,G:", item.LettersText);
  EXPECT_EQ(L"USB", item.BusText);
  EXPECT_EQ(2u, item.LetterCount);
  EXPECT_EQ('E', item.Letters[0]);
  EXPECT_EQ('G', item.Letters[1]);
  EXPECT_EQ(DRIVE_FIXED, item.DriveTypes[0]);
  EXPECT_EQ(1000000000000ull, item.TotalBytes[0]);
  EXPECT_EQ(600000000000ull, item.FreeBytes[0]);
  EXPECT_EQ(250000000000ull, item.FreeBytes[1]);
  EXPECT_EQ(static_cast<UINT>(SEM_FAILCRITICALERRORS), World.ErrorMode);
}

} // namespace
