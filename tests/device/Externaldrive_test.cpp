// The external drive list, the local drive roots and the drive tests over
// simulated machines.

#include <gtest/gtest.h>

#include "device/Devicedllfun.h"
#include "device/Externaldriveutil.h"
#include "device/Proxydriverutil.h"
#include "tests/device/Deviceworldfixture.h"

namespace {

// Deletes the list items it owns before the base TearDown counts leftover handles, sets and
// notifications.
class ExternalDriveTest : public DeviceWorldTest {
 protected:
  EXTERNAL_STORAGE_LIST List;
  void TearDown() override {
    for (EXTERNAL_STORAGE_INFO_LISTITEM* item : List) delete item;
    DeviceWorldTest::TearDown();
  }
  // Copies the first Count roots out of the record that GetInternalDriveLetters fills.
  std::vector<std::wstring> LocalRoots() {
    RECORD_DEVICECODE record;
    GetInternalDriveLetters(&record);
    return std::vector<std::wstring>(record.Roots, record.Roots + record.Count);
  }
};

// The default machine's USB 3 disk has volumes E and G, which merge into one item. The slots
// follow the letters, and slot 2 stays zero because only two are used.
TEST_F(ExternalDriveTest, Usb3DiskWithTwoVolumesIsOneItem) {
  Build(SIM_PRESET());
  RefreshExternalStorageList(&List);
  ASSERT_EQ(1u, List.size());
  const EXTERNAL_STORAGE_INFO_LISTITEM& item = *List[0];
  EXPECT_EQ(1u, item.Kind);
  EXPECT_EQ(Machine.Usb3Device, item.UsbDevInst);
  EXPECT_EQ(L"Seagate", item.Manufacturer);
  EXPECT_EQ(L"Expansion HDD", item.Product);
  EXPECT_EQ(L"E:,G:", item.LettersText);
  EXPECT_EQ(L"USB", item.BusText);
  EXPECT_EQ(L"", item.IdText);
  EXPECT_EQ(2u, item.LetterCount);
  EXPECT_EQ('E', item.Letters[0]);
  EXPECT_EQ('G', item.Letters[1]);
  EXPECT_EQ(DRIVE_FIXED, item.DriveTypes[0]);
  EXPECT_EQ(DRIVE_FIXED, item.DriveTypes[1]);
  EXPECT_EQ(1000000000000ull, item.TotalBytes[0]);
  EXPECT_EQ(600000000000ull, item.FreeBytes[0]);
  EXPECT_EQ(1000000000000ull, item.TotalBytes[1]);
  EXPECT_EQ(250000000000ull, item.FreeBytes[1]);
  EXPECT_EQ(0, item.Letters[2]);
  // The error mode the simulated world records is checked to have been set to
  // SEM_FAILCRITICALERRORS.
  EXPECT_EQ(static_cast<UINT>(SEM_FAILCRITICALERRORS), World.ErrorMode);
}

TEST_F(ExternalDriveTest, EveryKindOfExternalDeviceInLetterOrder) {
  SIM_PRESET preset;
  preset.HubDisk = true;
  preset.FlashDrive = true;
  preset.Cdrom = true;
  Build(preset);
  RefreshExternalStorageList(&List);
  ASSERT_EQ(4u, List.size());
  EXPECT_EQ(L"E:,G:", List[0]->LettersText);
  // The disk behind the external hub is found on that hub's port.
  EXPECT_EQ(L"F:", List[1]->LettersText);
  EXPECT_EQ(Machine.HubDiskDevice, List[1]->UsbDevInst);
  EXPECT_EQ(L"Western Digital", List[1]->Manufacturer);
  EXPECT_EQ(L"My Passport 25E2", List[1]->Product);
  // A flash drive without string descriptors keeps empty texts.
  EXPECT_EQ(L"H:", List[2]->LettersText);
  EXPECT_EQ(L"", List[2]->Manufacturer);
  EXPECT_EQ(L"", List[2]->Product);
  EXPECT_EQ(DRIVE_REMOVABLE, List[2]->DriveTypes[0]);
  EXPECT_EQ(16000000000ull, List[2]->TotalBytes[0]);
  // A CD-ROM drive is listed with type 5 and no sizes.
  EXPECT_EQ(L"I:", List[3]->LettersText);
  EXPECT_EQ(DRIVE_CDROM, List[3]->DriveTypes[0]);
  EXPECT_EQ(0ull, List[3]->TotalBytes[0]);
  EXPECT_EQ(0ull, List[3]->FreeBytes[0]);
  EXPECT_EQ(L"ASUS", List[3]->Manufacturer);
}

TEST_F(ExternalDriveTest, LocalRootsAndDriveTests) {
  SIM_PRESET preset;
  preset.FlashDrive = true;
  preset.Cdrom = true;
  Build(preset);
  EXPECT_EQ(std::vector<std::wstring>({L"C:\\", L"D:\\"}), LocalRoots());
  RECORD_DEVICECODE record;
  GetInternalDriveLetters(&record);
  EXPECT_TRUE(IsDriveInList(&record, L"C:\\"));
  // Letters are compared exactly, so a lower-case root is not found.
  EXPECT_FALSE(IsDriveInList(&record, L"c:\\")) << "case counts";
  EXPECT_FALSE(IsDriveInList(&record, L"E:\\"));
  EXPECT_TRUE(IsInternalFixedDrive(L"C:\\"));
  EXPECT_FALSE(IsInternalFixedDrive(L"E:\\"));
  EXPECT_FALSE(IsInternalFixedDrive(L"H:\\")) << "removable drives are never internal";
  EXPECT_TRUE(IsExternalDrive(L"E:\\"));
  EXPECT_TRUE(IsExternalDrive(L"H:\\"));
  EXPECT_TRUE(IsExternalDrive(L"I:\\"));
  EXPECT_FALSE(IsExternalDrive(L"C:\\"));
  // A letter with no volume is not external.
  EXPECT_FALSE(IsExternalDrive(L"Q:\\"));
  EXPECT_EQ(Machine.Usb3Device, GetUsbDeviceOfDriveLetter(USB_LOOKUP_DISK, L"G:\\"));
  EXPECT_EQ(Machine.CdromDevice, GetUsbDeviceOfDriveLetter(USB_LOOKUP_CDROM, L"I:\\"));
  // A drive that is not on USB maps to device 0.
  EXPECT_EQ(0u, GetUsbDeviceOfDriveLetter(USB_LOOKUP_DISK, L"C:\\"));
  EXPECT_EQ(Machine.Usb3DiskNumber, GetRootDiskNumber(L"G:\\"));
}

// Asking about A: and B: must not open anything at all.
TEST_F(ExternalDriveTest, FloppyLettersAreNeverTouched) {
  Build(SIM_PRESET());
  World.Opens.clear();
  EXPECT_FALSE(IsInternalFixedDrive(L"A:\\"));
  EXPECT_FALSE(IsExternalDrive(L"B:\\"));
  EXPECT_TRUE(World.Opens.empty());
}

// Proxy says whether the preset installs the proxy driver, Admin gives the rights, and Items is
// the number of external items expected.
struct RightsCase {
  bool Proxy;
  bool Admin;
  size_t Items;
};

class ExternalDriveRightsTest : public ExternalDriveTest, public ::testing::WithParamInterface<RightsCase> {};

TEST_P(ExternalDriveRightsTest, ProxyOrRightsDecideWhetherUsbIsSeen) {
  SIM_PRESET preset;
  preset.Proxy = GetParam().Proxy;
  Build(preset);
  UseRights(GetParam().Admin);
  RefreshExternalStorageList(&List);
  EXPECT_EQ(GetParam().Items, List.size());
  // When USB is not seen, E: and G: fall back to the local roots and count as internal fixed
  // drives.
  if (GetParam().Items == 0) {
    EXPECT_EQ(std::vector<std::wstring>({L"C:\\", L"D:\\", L"E:\\", L"G:\\"}), LocalRoots());
    EXPECT_FALSE(IsExternalDrive(L"E:\\"));
    EXPECT_TRUE(IsInternalFixedDrive(L"E:\\"));
  } else {
    EXPECT_EQ(std::vector<std::wstring>({L"C:\\", L"D:\\"}), LocalRoots());
  }
}

INSTANTIATE_TEST_SUITE_P(Rights, ExternalDriveRightsTest,
                         ::testing::Values(RightsCase{true, false, 1}, RightsCase{true, true, 1},
                                           // Without the driver our stand-in opens devices
                                           // itself, which only an administrator may do.
                                           RightsCase{false, true, 1}, RightsCase{false, false, 0}));

// When the proxy refuses this request with ERROR_ACCESS_DENIED, the USB disk is not listed at all.
TEST_F(ExternalDriveTest, ProxyRefusingABindingLeavesTheDriveOut) {
  Build(SIM_PRESET());
  World.FailCode("VEXOURPX", 0x222040, ERROR_ACCESS_DENIED);
  RefreshExternalStorageList(&List);
  EXPECT_TRUE(List.empty());
}

// A hub that cannot report its connections loses only the disk behind it (F:), while the USB 3
// disk is still listed.
TEST_F(ExternalDriveTest, FailingStepsLeaveOnlyThatLetterOut) {
  SIM_PRESET preset;
  preset.HubDisk = true;
  Build(preset);
  // The external hub cannot tell its connection information.
  int hub = World.HubObjectOf(Machine.ExternalHub);
  World.FailCode(World.Object(hub).Name, 0x22040C);
  RefreshExternalStorageList(&List);
  ASSERT_EQ(1u, List.size());
  EXPECT_EQ(L"E:,G:", List[0]->LettersText);
}

// When free space cannot be read for G:, both of its sizes stay zero while E: keeps its own.
TEST_F(ExternalDriveTest, UnknownFreeSpaceLeavesSizesAtZero) {
  Build(SIM_PRESET());
  World.Volumes['G'].SpaceFails = true;
  RefreshExternalStorageList(&List);
  ASSERT_EQ(1u, List.size());
  EXPECT_EQ(1000000000000ull, List[0]->TotalBytes[0]);
  EXPECT_EQ(0ull, List[0]->TotalBytes[1]);
  EXPECT_EQ(0ull, List[0]->FreeBytes[1]);
}

// RefreshDriveSizes reads the sizes again for an existing item. A volume whose read fails keeps
// its old numbers, and a null item is accepted.
TEST_F(ExternalDriveTest, SizesAreReadAgainAfterARunWroteToTheDrive) {
  Build(SIM_PRESET());
  RefreshExternalStorageList(&List);
  ASSERT_EQ(1u, List.size());
  World.Volumes['E'].Free = 400000000000ull;
  World.Volumes['G'].Free = 100000000000ull;
  World.Volumes['G'].SpaceFails = true;  // this one keeps what it had
  RefreshDriveSizes(List[0]);
  EXPECT_EQ(1000000000000ull, List[0]->TotalBytes[0]);
  EXPECT_EQ(400000000000ull, List[0]->FreeBytes[0]);
  EXPECT_EQ(1000000000000ull, List[0]->TotalBytes[1]);
  EXPECT_EQ(250000000000ull, List[0]->FreeBytes[1]);
  World.Volumes['G'].SpaceFails = false;
  RefreshDriveSizes(List[0]);
  EXPECT_EQ(100000000000ull, List[0]->FreeBytes[1]);
  RefreshDriveSizes(nullptr);
}

// With VEXOVDDA present, both partitions still merge into one item. The by-letter lookup sends one
// request per disk interface (3 on this machine) before giving up with -1, and letter 0 also
// yields -1.
TEST_F(ExternalDriveTest, PartitionsMergeByVexovddaDiskNumberOrByUsbDevice) {
  SIM_PRESET preset;
  preset.Vdda = true;
  Build(preset);
  RefreshExternalStorageList(&List);
  ASSERT_EQ(1u, List.size());
  EXPECT_EQ(L"E:,G:", List[0]->LettersText);
  // With VEXOVDDA present the first letter's disk was asked of it.
  EXPECT_FALSE(World.CallsWithCode(0x740D4).empty());
  EXPECT_EQ(Machine.Usb3DiskNumber, GetDiskNumberByLetter('E'));
  // A letter no disk reports: one packet per disk interface, then -1.
  World.Calls.clear();
  EXPECT_EQ(-1, GetDiskNumberByLetter('Z'));
  EXPECT_EQ(3u, World.CallsWithCode(0x740D4).size());
  EXPECT_EQ(-1, GetDiskNumberByLetter(0));
}

// 22 letters, C through X, are added to one USB device (77), but only 20 slots exist. Slot 19
// holds 'C'+19 = 'V' with a total of 1000+19 = 1019, and W: never enters the text.
TEST_F(ExternalDriveTest, TwentyLetterSlotsAreNeverOverrun) {
  Build(SIM_PRESET());
  for (int i = 0; i < 22; ++i) {
    char letter = static_cast<char>('C' + i);
    World.Volumes[letter].DriveType = DRIVE_FIXED;
    World.Volumes[letter].Total = 1000u + i;
    AddExternalDrivePartition(&List, L"M", L"P", static_cast<uint8_t>(letter), 77, DRIVE_FIXED);
  }
  ASSERT_EQ(1u, List.size());
  EXPECT_EQ(20u, List[0]->LetterCount);
  EXPECT_EQ('V', List[0]->Letters[19]);
  EXPECT_EQ(1019u, List[0]->TotalBytes[19]);
  EXPECT_EQ(std::wstring::npos, List[0]->LettersText.find(L"W:"));
}

// A second partition with the same USB device (55) joins the first item and replaces its product
// text. Device 56 starts a new item.
TEST_F(ExternalDriveTest, SameUsbDeviceReplacesTheProductText) {
  Build(SIM_PRESET());
  AddExternalDrivePartition(&List, L"Maker", L"Old", 'E', 55, DRIVE_FIXED);
  AddExternalDrivePartition(&List, L"Maker", L"New", 'G', 55, DRIVE_FIXED);
  AddExternalDrivePartition(&List, L"Other", L"Disk", 'D', 56, DRIVE_FIXED);
  ASSERT_EQ(2u, List.size());
  EXPECT_EQ(L"New", List[0]->Product);
  EXPECT_EQ(L"E:,G:", List[0]->LettersText);
  EXPECT_EQ(L"D:", List[1]->LettersText);
}

// Refresh empties the list but does not delete what it held, so the stack item kept here is never
// freed. The new item goes to List so the fixture deletes it.
TEST_F(ExternalDriveTest, RefreshEmptiesTheListWithoutDeletingItsItems) {
  Build(SIM_PRESET());
  EXTERNAL_STORAGE_INFO_LISTITEM kept;
  EXTERNAL_STORAGE_LIST scan = {&kept};
  RefreshExternalStorageList(&scan);
  ASSERT_EQ(1u, scan.size());
  EXPECT_NE(&kept, scan[0]);
  List = scan;  // deleted by the fixture
}

}  // namespace
