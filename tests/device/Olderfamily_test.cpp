// Disks of the older Windows family: VEXODISK's list of control blocks and
// the fields read from them.

#include <gtest/gtest.h>

#include "device/Clw98disk.h"
#include "device/Clwinusb.h"
#include "device/Devicedllfun.h"
#include "device/Lebytesutil.h"
#include "tests/device/Deviceworldfixture.h"

namespace {

// Fake addresses in the simulated memory: control blocks are 0x400 apart from DcbBase, and the
// drive records of block n start at RecordBase + 0x100 × n.
const DWORD DcbBase = 0xC1000000;
const DWORD RecordBase = 0xC2000000;

// Each test runs as Windows 98 with the VEXODISK driver present. The tests that read the list
// directly close the driver at the end.
class OlderFamilyTest : public DeviceWorldTest {
 protected:
  void SetUp() override {
    DeviceWorldTest::SetUp();
    UseRights(true, OS_WIN98);
    World.AddVexoDisk();
  }
  // A control block with its chain of logical-drive records (drive indexes).
  DWORD AddDcb(int n, uint8_t unit, uint8_t bus, DWORD devNode, std::vector<uint8_t> drives, uint32_t flags = 0,
               uint64_t sectors = 0) {
    // Writes a 240-byte block with the unit at 21, the flags at 32, the device node at 112, the
    // bus at 116, the sector size at 219 and the head of the record chain at 16. Drive records are
    // 24 bytes, each with the next record's address at 16 and a drive index at 20.
    DWORD address = DcbBase + 0x400 * static_cast<DWORD>(n);
    std::vector<uint8_t> dcb(240, 0);
    dcb[21] = unit;
    PutLe32(&dcb[32], flags);
    PutLe32(&dcb[112], devNode);
    dcb[116] = bus;
    PutLe32(&dcb[219], 512);  // unaligned on purpose: the system's layout
    DWORD previous = 0;
    // Records are built from last to first, so each one can point at the record built before it.
    // For n = 1, record 0 ends up at 0xC2000100 and becomes the chain head.
    for (size_t i = drives.size(); i-- > 0;) {
      DWORD record = RecordBase + 0x100 * static_cast<DWORD>(n) + 0x20 * static_cast<DWORD>(i);
      std::vector<uint8_t> bytes(24, 0);
      PutLe32(&bytes[16], previous);
      bytes[20] = drives[i];
      World.PutMemory(record, bytes);
      previous = record;
    }
    PutLe32(&dcb[16], previous);
    World.PutMemory(address, dcb);
    World.VexoDiskDcbs.push_back(address);
    // A nonzero sector count is stored as the BIOS answer for this unit. Zero stores nothing.
    if (sectors) World.BiosSectors[unit] = sectors;
    return address;
  }
};

TEST_F(OlderFamilyTest, ListOfThreeDisksFitsTheFirstRequest) {
  for (int i = 0; i < 3; ++i) AddDcb(i, static_cast<uint8_t>(0x80 + i), 0, 0, {});
  DWORD size = 0;
  uint8_t* reply = GetDriverDcbList(&size);
  ASSERT_NE(nullptr, reply);
  // The list is a count byte followed by 32-bit addresses: 13 = 1 + 4 × 3, and the third address,
  // at byte 9, is DcbBase + 0x800.
  EXPECT_EQ(13u, size);
  EXPECT_EQ(3, reply[0]);
  EXPECT_EQ(DcbBase + 0x800, GetLe32(reply + 9));
  // The caller owns the list and releases it with free.
  free(reply);
  std::vector<SimCall> asked = World.CallsWithCode(VEXODISK_LIST_DCBS);
  ASSERT_EQ(1u, asked.size());
  // The first request offers 33 = 1 + 4 × 8 bytes, room for eight blocks.
  EXPECT_EQ(33u, asked[0].OutSize);
  CloseDiskDriver();
}

TEST_F(OlderFamilyTest, NineDisksNeedASecondRequestOfExactSize) {
  for (int i = 0; i < 9; ++i) AddDcb(i, static_cast<uint8_t>(0x80 + i), 0, 0, {});
  DWORD size = 0;
  uint8_t* reply = GetDriverDcbList(&size);
  ASSERT_NE(nullptr, reply);
  // Nine blocks need 37 = 1 + 4 × 9 bytes, more than the first 33-byte request, so a second
  // request asks for exactly 37.
  EXPECT_EQ(37u, size);
  free(reply);
  std::vector<SimCall> asked = World.CallsWithCode(VEXODISK_LIST_DCBS);
  ASSERT_EQ(2u, asked.size());
  EXPECT_EQ(33u, asked[0].OutSize);
  EXPECT_EQ(37u, asked[1].OutSize);
  CloseDiskDriver();
}

TEST_F(OlderFamilyTest, SizeUsesFortyEightBitsOfTheSectorCount) {
  // The second count has bit 50 set, which is dropped when only 48 bits are kept. 1000 sectors
  // remain, and 1000 × 512 = 512000 bytes.
  AddDcb(0, 0x80, 0, 0, {}, 0, 1ull << 40);
  AddDcb(1, 0x81, 0, 0, {}, 0, (1ull << 50) | 1000);
  clW98Disk a, b, none;
  a.Dcb = DcbBase;
  b.Dcb = DcbBase + 0x400;
  // 2^40 sectors of 512 bytes make 2^49 bytes.
  EXPECT_EQ(1ull << 49, a.GetSizeInBytes());
  EXPECT_EQ(512000ull, b.GetSizeInBytes());
  // Without a control block, the size is 0 and the device number -1, and no drive-parameter
  // request is sent; exactly two were made, for a and b.
  EXPECT_EQ(0ull, none.GetSizeInBytes());
  EXPECT_EQ(-1, none.GetDeviceNumber());
  std::vector<SimCall> asked = World.CallsWithCode(VEXODISK_DRIVE_PARAMS);
  ASSERT_EQ(2u, asked.size());
  // The request carries only the unit byte, and the reply holds 20 bytes.
  EXPECT_EQ(std::vector<uint8_t>({0x80}), asked[0].In);
  EXPECT_EQ(20u, asked[0].OutSize);
  CloseDiskDriver();
}

TEST_F(OlderFamilyTest, ScsiDiskBecomesUsbOnceItsParentIsAUsbNode) {
  DWORD hc = World.AddDevNode(0, "USB Host Controller");
  DWORD device = World.AddDevNode(hc, "USB Mass Storage");
  DWORD disk = World.AddDevNode(device, "USB DISK");
  DWORD ide = World.AddDevNode(0, "GENERIC IDE DISK");
  // Flag 0x4 marks the first disk as removable. Its bus byte 1 is reported as bus type 1, while
  // the IDE disk's bus byte 0 is reported as 3.
  AddDcb(0, 0x80, 1, disk, {}, 0x4);
  AddDcb(1, 0x81, 0, ide, {});
  ASSERT_TRUE(StartDiskLists(nullptr));
  clDeviceList* disks = GetDeviceListByKind(DEVICE_KIND_DISK);
  auto* usbDisk = static_cast<clW98Disk*>(FindDeviceByDevNode(disks, disk));
  auto* ideDisk = static_cast<clW98Disk*>(FindDeviceByDevNode(disks, ide));
  ASSERT_NE(nullptr, usbDisk);
  ASSERT_NE(nullptr, ideDisk);
  EXPECT_EQ(3u, ideDisk->GetBusType());
  EXPECT_EQ(1u, usbDisk->GetBusType()) << "SCSI until the USB list knows its parent";
  EXPECT_TRUE(usbDisk->IsRemovableMedia());
  EXPECT_FALSE(ideDisk->IsRemovableMedia());
  EXPECT_EQ(512u, usbDisk->GetBytesPerSector());
  EXPECT_EQ(0x80, usbDisk->GetDeviceNumber());
  // The USB device node appears in the USB list (here through the setup class).
  World.AddSetupClassMember(GUID_USB_SETUP_CLASS, device);
  // After the rescan, the USB list holds the disk's parent node, so the disk reports bus type 7.
  GetDeviceListByKind(DEVICE_KIND_USB)->Rescan();
  EXPECT_EQ(7u, usbDisk->GetBusType());
  EXPECT_TRUE(usbDisk->IsUsb());
  // Once found, it stays USB even when the node goes.
  MarkDeviceGone(FindDeviceByDevNode(GetDeviceListByKind(DEVICE_KIND_USB), device));
  EXPECT_EQ(7u, usbDisk->GetBusType());
  EXPECT_EQ(3u, ideDisk->GetBusType());
}

TEST_F(OlderFamilyTest, DriveLettersFollowTheLogicalDriveChain) {
  // Drive indexes count from A = 0, so 2 and 3 are C: and D:, and 4 is E:.
  AddDcb(0, 0x80, 0, 0, {2, 3});  // C: and D:
  AddDcb(1, 0x81, 0, 0, {4});     // E:
  for (char c : {'C', 'D', 'E', 'F'}) World.Volumes[c].DriveType = DRIVE_FIXED;
  ASSERT_TRUE(StartDiskLists(nullptr));
  clDeviceList* disks = GetDeviceListByKind(DEVICE_KIND_DISK);
  clDisk* first = FindDiskByNumber(disks, 0x80);
  clDisk* second = FindDiskByNumber(disks, 0x81);
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(first, GetDiskOfDriveLetter('D'));
  EXPECT_EQ(second, GetDiskOfDriveLetter('E'));
  // F: is a fixed volume, but no block lists index 5, so it has no disk.
  EXPECT_EQ(nullptr, GetDiskOfDriveLetter('F'));
  // The mask has one bit per drive index: bits 2 and 3 make 0xC.
  EXPECT_EQ((1u << 2) | (1u << 3), GetDiskDriveMask(first));
}

TEST_F(OlderFamilyTest, RescanMarksUnlistedDisksGoneAndAddsNewOnes) {
  AddDcb(0, 0x80, 0, 0, {});
  AddDcb(1, 0x81, 0, 0, {});
  ASSERT_TRUE(StartDiskLists(nullptr));
  clDeviceList* disks = GetDeviceListByKind(DEVICE_KIND_DISK);
  clDisk* second = FindDiskByNumber(disks, 0x81);
  // The second block leaves the driver's list and a third takes its place. The rescan must mark
  // the old disk gone, add the new one and keep the first.
  World.VexoDiskDcbs.erase(World.VexoDiskDcbs.begin() + 1);
  AddDcb(2, 0x82, 0, 0, {});
  EXPECT_TRUE(disks->Rescan());
  EXPECT_TRUE(IsDeviceGone(second));
  EXPECT_NE(nullptr, FindDiskByNumber(disks, 0x82));
  EXPECT_NE(nullptr, FindDiskByNumber(disks, 0x80));
}

}  // namespace
