// The attached-disk view over the simulated machine: identity texts, the SSD
// test, the bus, USB version and standard texts, and the SMART poll.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "device/Clfundisk.h"
#include "device/Clsmartvendor.h"
#include "device/Devicelistutil.h"
#include "device/Driveviewutil.h"
#include "device/Proxydriverutil.h"
#include "tests/device/Deviceworldfixture.h"

namespace {

// Starts the disk lists with the fun-disk hooks and the proxy open hooks. The base TearDown stops
// the lists and clears the hooks.
class FunDiskTest : public DeviceWorldTest {
 protected:
  void Start(const SIM_PRESET& preset) {
    Build(preset);
    // Static, so the hook table passed by pointer stays valid after Start returns.
    static const DISK_VIEW_HOOKS hooks = {CreateFunDiskView, GetFunDiskNode, nullptr, nullptr, nullptr};
    SetDiskViewHooks(&hooks);
    // As the main window does: a user reaches devices through the proxy.
    SetProxyOpenHooks(OpenDeviceThroughProxy, OpenDeviceThroughProxyW);
    ASSERT_TRUE(StartDiskLists(reinterpret_cast<HWND>(0x1234)));
    // One poll builds the views of the disks already present.
    PollDiskChanges();
  }
  // Walks the linked list of views and returns the one whose disk has this device number, or null.
  // Each object is assumed to be a clFunDisk.
  clFunDisk* ViewOf(int32_t number) {
    for (clVexoObject* o = GetFirstFunDisk(); o; o = o->Next) {
      auto* view = static_cast<clFunDisk*>(o);
      if (view->Disk->GetDeviceNumber() == number) return view;
    }
    return nullptr;
  }
};

// The flash drive has no model text, is on USB 2.0, has no standard ("N/A"), counts as an SSD and
// has no SMART reader. Every other disk has a reader.
TEST_F(FunDiskTest, ViewsOfTheSimulatedDisks) {
  SIM_PRESET preset;
  preset.FlashDrive = true;
  preset.NvmeDisk = true;
  Start(preset);
  struct Row {
    int32_t Number;
    const char* Model;
    const char* Bus;
    const char* Standard;
    bool Ssd;
    bool Reader;
  } rows[] = {
      {Machine.InternalDisk, "Samsung SSD 860 EVO 500GB", "SATA", "ATA8-ACS", true, true},
      {Machine.SecondInternalDisk, "WDC WD10EZEX-00BN5A0", "SATA", "ATA8-ACS", false, true},
      {Machine.Usb3DiskNumber, "ST2000DM001-1ER164", "USB 3.0", "ATA8-ACS", false, true},
      {Machine.FlashNumber, "", "USB 2.0", "N/A", true, false},
      {Machine.NvmeNumber, "Samsung SSD 970 EVO 1TB", "NVMe", "NVM Express 1.4.0", true, true},
  };
  for (const Row& r : rows) {
    clFunDisk* view = ViewOf(r.Number);
    ASSERT_NE(view, nullptr) << r.Model;
    EXPECT_EQ(view->GetModel(), r.Model);
    EXPECT_EQ(GetDriveBusText(view), r.Bus) << r.Model;
    EXPECT_EQ(GetDriveStorageSpecText(view), r.Standard) << r.Model;
    EXPECT_EQ(view->IsSsdFlag != 0, r.Ssd) << r.Model;
    EXPECT_EQ(view->Smart != nullptr, r.Reader) << r.Model;
    EXPECT_FALSE(view->GetDisplayName().empty()) << r.Model;
  }
  clFunDisk* usb = ViewOf(Machine.Usb3DiskNumber);
  EXPECT_EQ(usb->GetSerialNumber(), "Z4Z0SATA");
  EXPECT_EQ(usb->Temperature, 35);
  EXPECT_EQ(usb->Health, 100);
  EXPECT_TRUE(usb->HealthRated);
  EXPECT_TRUE(usb->Smart->IsKindOf("clSmartAtaHdd"));
  clFunDisk* nvme = ViewOf(Machine.NvmeNumber);
  EXPECT_EQ(nvme->Temperature, 35);  // 308 kelvin
  EXPECT_EQ(nvme->Health, 100);
  clFunDisk* flash = ViewOf(Machine.FlashNumber);
  EXPECT_TRUE(flash->IsRemovable);
  EXPECT_EQ(flash->Temperature, SMART_UNKNOWN_VALUE);
  EXPECT_FALSE(flash->PollSmart());  // no reader: never due
}

// PollSmart returns false for the first 100 calls and reads on the 101st. It then picks up the
// changed temperature of 47 and resets the counter to 0.
TEST_F(FunDiskTest, PollReadsOnTheHundredAndFirstTick) {
  Start(SIM_PRESET());
  clFunDisk* usb = ViewOf(Machine.Usb3DiskNumber);
  ASSERT_NE(usb, nullptr);
  SimAtaDrive* drive = SimDiskTarget(World, Machine.Usb3DiskNumber)->Ata.get();
  drive->Temperature = 47;
  for (int i = 0; i < 100; ++i) ASSERT_FALSE(usb->PollSmart()) << i;
  EXPECT_EQ(usb->Temperature, 35);
  EXPECT_TRUE(usb->PollSmart());
  EXPECT_EQ(usb->Temperature, 47);
  EXPECT_EQ(usb->PollCounter, 0u);
  EXPECT_EQ(World.OpenHandleCount(), 0u);  // nothing stays open between reads
}

// Bit n of the mask is the letter 'A'+n, so 0x10 gives E:, 0x30 gives E: and F:, and 0x3000001
// sets bits 0, 24 and 25, giving A:, Y: and Z:. GetAnsiSubString starts counting at 1, so (3, 2)
// on "ABCDEFGH" gives "CD".
TEST(DriveViewTexts, Helpers) {
  EXPECT_EQ(DriveMaskToText(0), "");
  EXPECT_EQ(DriveMaskToText(0x10), "E:");
  EXPECT_EQ(DriveMaskToText(0x30), "E:, F:");
  EXPECT_EQ(DriveMaskToText(0x3000001), "A:, Y:, Z:");
  EXPECT_EQ(FormatIntText(35),
            "35 \xB0"
            "C");
  EXPECT_EQ(FormatIntText(-5),
            "-5 \xB0"
            "C");
  EXPECT_EQ(GetAnsiSubString("ABCDEFGH", 3, 2), "CD");
  EXPECT_EQ(GetAnsiSubString("ABCDEFGH", 0, 2), "AB");   // a start below 1 counts as 1
  EXPECT_EQ(GetAnsiSubString("ABCDEFGH", 7, 10), "GH");  // cut at the end
  EXPECT_EQ(GetAnsiSubString("ABCDEFGH", 9, 1), "");
  EXPECT_EQ(GetAnsiSubString("ABCDEFGH", 2, 0), "");
  EXPECT_EQ(GetDriveBusText(nullptr), "");
  EXPECT_EQ(GetDriveStorageSpecText(nullptr), "N/A");
}

// The lower-case "ocz-vertex" counts as an SSD while "XOCZ" does not, so matching "ocz" inside
// another word is not enough. The model reaches the test as bytes of the IDENTIFY block the
// simulated drive builds.
TEST(DriveViewTexts, SsdByModelName) {
  struct Case {
    const char* Model;
    bool Ssd;
  } cases[] = {{"Samsung SSD 850", true},      {"ocz-vertex", true},    {"Super Talent X", true},
               {"Kingston Solid Drive", true}, {"WDC WD20EARS", false}, {"XOCZ", false}};
  for (const Case& c : cases) {
    SimAtaDrive drive;
    drive.Model = c.Model;
    EXPECT_EQ(IsSsdModelName(drive.IdentifyBytes().data()), c.Ssd) << c.Model;
  }
}

}  // namespace
