// The choice of a disk's ATA, SCSI and NVMe objects by bus, bridge and
// platform, the IDENTIFY cache, SMART through the NT transports, and the
// SCSI commands with the pass-through layout the processor asks for.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "device/Ataidentifyutil.h"
#include "device/Clata.h"
#include "device/Clntata.h"
#include "device/Clntscsi.h"
#include "device/Clnvme.h"
#include "device/Clusbata.h"
#include "device/Diskcommandutil.h"
#include "device/Ntpassthroughutil.h"
#include "device/Proxydriverutil.h"
#include "tests/device/Commandlog.h"
#include "tests/device/Deviceworldfixture.h"

namespace {

// Shared helpers for the disk-command tests. Each helper builds a new disk node for the device
// number it is given, so the object it returns reflects the platform state that UseRights set most
// recently.
class DiskCommandTest : public DeviceWorldTest {
 protected:
  // Turns on every optional device in the preset, so each row in the object-choice table has a
  // disk to point at.
  void BuildAll() {
    SIM_PRESET preset;
    preset.HubDisk = true;
    preset.FlashDrive = true;
    preset.NvmeDisk = true;
    preset.RaidDisk = true;
    preset.JmSsd = true;
    preset.AsmNvme = true;
    Build(preset);
  }
  // Returns the class name of the ATA object the node offers, or "none" when GetAtaInterface
  // returns null; the unique_ptr frees both the node and the object before the fixture counts open
  // handles.
  std::string AtaClass(int32_t number) {
    std::unique_ptr<clNtDisk> disk = MakeNtDiskNode(World, number);
    std::unique_ptr<clAta> ata(disk->GetAtaInterface());
    return ata ? ClassOf(ata.get()) : "none";
  }
  // Like AtaClass, but for CreateNvme. The first listed name the object reports itself as is
  // returned, and plain "clNvme" covers any other NVMe object.
  std::string NvmeClass(int32_t number) {
    std::unique_ptr<clNtDisk> disk = MakeNtDiskNode(World, number);
    std::unique_ptr<clNvme> nvme(disk->CreateNvme());
    if (!nvme) return "none";
    for (const char* name : {"clAsmUsbNvme", "clJmUsbNvme", "clW10Nvme"})
      if (nvme->IsKindOf(name)) return name;
    return "clNvme";
  }
  // Tries the names in the order listed and returns the first one IsKindOf accepts, falling back
  // to "clAta" for an object that matches none of them.
  static std::string ClassOf(clAta* ata) {
    for (const char* name : {"clSatUsbAta", "clJmUsbAta", "clAsmUsbAta", "clNtIdeAta", "clNtScsiAta"})
      if (ata->IsKindOf(name)) return name;
    return "clAta";
  }
};

// One table of expected objects per disk and platform. On 8.1 only the ASMedia NVMe bridge still
// yields an NVMe object, the ATA choice is the same as on 10, and on 98 no row yields either kind
// of object.
TEST_F(DiskCommandTest, ObjectChoiceByBusBridgeAndPlatform) {
  BuildAll();
  // Refits the disk behind the external hub so it answers as an ASMedia bridge, which is what the
  // "ASMedia bridge" row expects of HubDiskNumber.
  FitUsbBridgeModel(*SimDiskTarget(World, Machine.HubDiskNumber), "asmedia", "CT1000MX500SSD1", "ASM0001");
  struct Row {
    const char* Disk;
    int32_t Number;
    const char *Win10Ata, *Win10Nvme, *Win81Nvme, *Win98Ata;
  } rows[] = {
      {"SATA SSD", Machine.InternalDisk, "clNtIdeAta", "none", "none", "none"},
      {"SATA HDD", Machine.SecondInternalDisk, "clNtIdeAta", "none", "none", "none"},
      {"RAID", Machine.RaidNumber, "clNtScsiAta", "none", "none", "none"},
      {"NVMe", Machine.NvmeNumber, "none", "clW10Nvme", "none", "none"},
      {"SAT bridge", Machine.Usb3DiskNumber, "clSatUsbAta", "none", "none", "none"},
      {"JMicron bridge", Machine.JmSsdNumber, "clJmUsbAta", "none", "none", "none"},
      {"ASMedia bridge", Machine.HubDiskNumber, "clAsmUsbAta", "none", "none", "none"},
      {"ASMedia NVMe", Machine.AsmNvmeNumber, "none", "clAsmUsbNvme", "clAsmUsbNvme", "none"},
      {"flash drive", Machine.FlashNumber, "none", "none", "none", "none"},
  };
  // Each row is checked on 10, 8.1 and 98 in turn with administrator rights, and every check
  // builds a new node after the platform switch.
  for (const Row& r : rows) {
    UseRights(true, OS_WIN10);
    EXPECT_EQ(r.Win10Ata, AtaClass(r.Number)) << r.Disk;
    EXPECT_EQ(r.Win10Nvme, NvmeClass(r.Number)) << r.Disk;
    UseRights(true, OS_WIN81);
    EXPECT_EQ(r.Win10Ata, AtaClass(r.Number)) << r.Disk << " on 8.1";
    EXPECT_EQ(r.Win81Nvme, NvmeClass(r.Number)) << r.Disk << " on 8.1";
    UseRights(true, OS_WIN98);
    EXPECT_EQ(r.Win98Ata, AtaClass(r.Number)) << r.Disk << " on 98";
    EXPECT_EQ("none", NvmeClass(r.Number)) << r.Disk << " on 98";
  }
}

// The same hub disk, refitted as a JMicron NVMe bridge, yields a JMicron NVMe object and no ATA
// object at all.
TEST_F(DiskCommandTest, JMicronNvmeBridgeNeedsNoChipTest) {
  BuildAll();
  FitUsbBridgeModel(*SimDiskTarget(World, Machine.HubDiskNumber), "jmicron-nvme", "Samsung SSD 980 1TB", "S64ANS0R");
  UseRights(true);
  EXPECT_EQ("clJmUsbNvme", NvmeClass(Machine.HubDiskNumber));
  EXPECT_EQ("none", AtaClass(Machine.HubDiskNumber));
}

TEST_F(DiskCommandTest, UsbDiskWithoutNvmeBridgeIsProbedTwice) {
  BuildAll();
  UseRights(true);
  // Clearing the log first means only the CDBs sent while probing the flash drive are counted.
  World.Calls.clear();
  EXPECT_EQ("none", NvmeClass(Machine.FlashNumber));
  // ASMedia chip test, then the JMicron identify, once as a USB disk and once by bus type.
  int jmBlocks = 0, chipTests = 0;
  for (const LOGGED_CDB& c : LoggedCdbs(World)) {
    // The comparisons are bools added as 0 or 1, so each sum counts the matching CDBs: bytes 0xA1,
    // 0x80 for the JMicron identify, and 0x12 with byte 4 equal to 38 for the ASMedia chip test.
    jmBlocks += c.Cdb[0] == 0xA1 && c.Cdb[1] == 0x80;
    chipTests += c.Cdb[0] == 0x12 && c.Cdb[4] == 38;
  }
  EXPECT_EQ(2, jmBlocks);
  EXPECT_EQ(2, chipTests);
}

// The SATA disk goes through the NT IDE transport: it reads IDENTIFY and checks the model and
// rotation, then does a checked SMART read, a status check, an offline run and a threshold read. A
// corrupted checksum must fail the checked read.
TEST_F(DiskCommandTest, SataDiskSmartThroughTheSmartCodes) {
  Build(SIM_PRESET());
  UseRights(true);
  std::unique_ptr<clNtDisk> disk = MakeNtDiskNode(World, Machine.SecondInternalDisk);
  std::unique_ptr<clAta> ata(disk->OpenAta());
  ASSERT_NE(nullptr, ata);
  // OpenAta on this disk is expected to return the IDE transport, so the static_cast lets the test
  // read its device number and handle.
  auto* ide = static_cast<clNtIdeAta*>(ata.get());
  EXPECT_EQ(Machine.SecondInternalDisk, ide->DeviceNumber);
  char model[41];
  ASSERT_TRUE(GetAtaModel(ata.get(), model));
  EXPECT_STREQ("WDC WD10EZEX-00BN5A0                    ", model);
  EXPECT_FALSE(IsIdentifyNonRotating(GetCachedIdentify(ata.get())));
  EXPECT_FALSE(ide->Handle.IsValid());  // the first read closes the transport
  uint8_t data[512];
  EXPECT_TRUE(ReadCheckedSmartData(ata.get(), data));
  // The last logged request with this code must carry 1 in its drive byte.
  EXPECT_EQ(1, World.CallsWithCode(0x7C088).back().In[SENDCMD_DRIVE_AT]);
  EXPECT_EQ(SMART_STATUS_GOOD, ata->SmartReturnStatus());
  EXPECT_TRUE(ata->SmartExecuteOffline(0x01));
  EXPECT_EQ(0x01, World.DiskObject(Machine.SecondInternalDisk)->Target.Ata->LastOfflineSubcommand);
  EXPECT_TRUE(ata->SmartReadThresholds(data));
  World.DiskObject(Machine.SecondInternalDisk)->Target.Ata->CorruptSmartSum = true;
  EXPECT_FALSE(ReadCheckedSmartData(ata.get(), data));
  // Identify with a null buffer must fail rather than write through it.
  EXPECT_FALSE(ata->Identify(nullptr));
  ata->Close();
}

// The RAID disk goes through the SCSI miniport transport. The status the drive reports (EXCEEDED
// here) must pass through unchanged, and raw no-data commands are refused without any request
// being sent.
TEST_F(DiskCommandTest, RaidDiskSmartThroughTheMiniportCodes) {
  SIM_PRESET preset;
  preset.RaidDisk = true;
  Build(preset);
  UseRights(true);
  std::unique_ptr<clNtDisk> disk = MakeNtDiskNode(World, Machine.RaidNumber);
  std::unique_ptr<clAta> ata(disk->OpenAta());
  ASSERT_NE(nullptr, ata);
  EXPECT_EQ(1, static_cast<clNtScsiAta*>(ata.get())->TargetId);
  char serial[21];
  ASSERT_TRUE(GetAtaSerial(ata.get(), serial));
  EXPECT_STREQ("ZFL1RAID            ", serial);
  World.DiskObject(Machine.RaidNumber)->Target.Ata->Status = SMART_STATUS_EXCEEDED;
  EXPECT_EQ(SMART_STATUS_EXCEEDED, ata->SmartReturnStatus());
  uint8_t data[512];
  EXPECT_TRUE(ReadCheckedSmartData(ata.get(), data));
  EXPECT_TRUE(ata->SmartReadThresholds(data));
  EXPECT_TRUE(ata->SmartExecuteOffline(2));
  // The 32-bit little-endian value at byte 16 of the last request with this code is compared with
  // a fixed expected value.
  EXPECT_EQ(0x1B0509u, GetLe32(&World.CallsWithCode(0x4D008).back().In[16]));
  EXPECT_FALSE(ata->ExecuteNoData(nullptr, nullptr));  // the miniport carries no raw commands
  EXPECT_TRUE(World.CallsWithCode(0x4D02C).empty());
  ata->Close();
  // Without a SCSI address the miniport transport cannot name its target.
  World.DiskObject(Machine.RaidNumber)->HasScsiAddress = false;
  // The same node, asked again once the disk reports no SCSI address, now yields no ATA object.
  std::unique_ptr<clAta> none(disk->OpenAta());
  EXPECT_EQ(nullptr, none);
}

// IDENTIFY data that fails its checksum is not cached, so every getter reads again until a good
// copy arrives. After that, reads come from the cache.
TEST_F(DiskCommandTest, IdentifyCacheKeepsOnlyValidDataAndRetries) {
  Build(SIM_PRESET());
  UseRights(true);
  SimAtaDrive& drive = *World.DiskObject(Machine.InternalDisk)->Target.Ata;
  drive.CorruptIdentifySum = true;
  std::unique_ptr<clNtDisk> disk = MakeNtDiskNode(World, Machine.InternalDisk);
  std::unique_ptr<clAta> ata(disk->OpenAta());
  ASSERT_NE(nullptr, ata);
  char text[41];
  EXPECT_FALSE(GetAtaModel(ata.get(), text));
  EXPECT_FALSE(GetAtaFirmware(ata.get(), text));
  // Model and firmware each sent one command because neither failed read was kept.
  EXPECT_EQ(2, drive.Commands);  // a failed read is tried again
  drive.CorruptIdentifySum = false;
  ASSERT_TRUE(GetAtaFirmware(ata.get(), text));
  EXPECT_STREQ("1.0     ", text);
  EXPECT_TRUE(GetAtaModel(ata.get(), text));
  // Firmware took the third command. The model then came from the cached copy, so the count stays
  // at 3.
  EXPECT_EQ(3, drive.Commands);  // then kept
  EXPECT_TRUE(IsIdentifyNonRotating(GetCachedIdentify(ata.get())));
}

TEST_F(DiskCommandTest, NoAtaObjectWhenTheDiskCannotBeOpened) {
  Build(SIM_PRESET());
  // Without administrator rights and with no proxy hook set, every open fails, so all three
  // factories return null.
  UseRights(false);  // no proxy hook: the user cannot open the disk
  std::unique_ptr<clNtDisk> disk = MakeNtDiskNode(World, Machine.InternalDisk);
  EXPECT_EQ(nullptr, std::unique_ptr<clAta>(OpenNtIdeAta(disk.get())));
  EXPECT_EQ(nullptr, std::unique_ptr<clAta>(OpenNtScsiAta(disk.get())));
  EXPECT_EQ(nullptr, std::unique_ptr<clScsi>(disk->OpenScsi()));
  // A bare clAta has no transport: Identify and ReadSectors fail, and the SMART status comes back
  // as 0.
  clAta base;
  uint8_t data[512];
  EXPECT_FALSE(base.Identify(data));
  EXPECT_EQ(0, base.SmartReturnStatus());
  EXPECT_FALSE(base.ReadSectors(0, 1, data, 512));
}

// The pass-through header length the disk sees depends on rights and processor: 44 for an
// administrator on x64, 56 for a user on x64 going through the proxy, and 44 for a user on x86.
TEST_F(DiskCommandTest, PassThroughLayoutFollowsTheProcessorAndRights) {
  Build(SIM_PRESET());
  struct Case {
    bool Admin;
    DWORD Processor;
    uint16_t Header;
  } cases[] = {{true, PROCESSOR_CODE_X64, 44}, {false, PROCESSOR_CODE_X64, 56}, {false, PROCESSOR_CODE_X86, 44}};
  // Lets a non-administrator open the disk through the proxy, so OpenScsi succeeds in every case.
  SetProxyOpenHooks(OpenDeviceThroughProxy, OpenDeviceThroughProxyW);
  for (const Case& c : cases) {
    UseRights(c.Admin);
    // UseRights always sets x64, so the processor is overwritten afterwards. The simulated world
    // is given the same width.
    PLATFORM_STATE state = GetPlatformState();
    state.ProcessorCode = c.Processor;
    SetPlatformStateForTest(state);
    World.Processor64 = c.Processor == PROCESSOR_CODE_X64;
    World.Calls.clear();
    std::unique_ptr<clNtDisk> disk = MakeNtDiskNode(World, Machine.InternalDisk);
    std::unique_ptr<clScsi> scsi(disk->OpenScsi());
    ASSERT_NE(nullptr, scsi) << c.Header;
    uint8_t inquiry[96] = {};
    uint32_t length = sizeof inquiry;
    ASSERT_TRUE(ScsiInquiry(scsi.get(), inquiry, length)) << c.Header;
    // The CDB asks for 96 bytes (byte 4), but the length returned is the 64 bytes the simulated
    // disk actually gave.
    EXPECT_EQ(64u, length);
    std::vector<LOGGED_CDB> sent = LoggedCdbs(World);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(c.Header, sent[0].HeaderLength);
    EXPECT_EQ(Bytes({0x12, 0, 0, 0, 96, 0}), sent[0].Cdb);
    // The device path of the last call starts with the proxy prefix exactly when the case is not
    // an administrator.
    EXPECT_EQ(!c.Admin, World.Calls.back().Device.rfind("VEXOURPX>", 0) == 0);
  }
}

// Port, path, target and LUN come from the disk's SCSI address; path 3 and LUN 2 are set here to
// show they are read rather than defaulted.
TEST_F(DiskCommandTest, ScsiAddressGoesIntoEveryRequest) {
  SIM_PRESET preset;
  preset.RaidDisk = true;
  Build(preset);
  UseRights(true);
  World.DiskObject(Machine.RaidNumber)->ScsiPathId = 3;
  World.DiskObject(Machine.RaidNumber)->ScsiLun = 2;
  std::unique_ptr<clNtDisk> disk = MakeNtDiskNode(World, Machine.RaidNumber);
  std::unique_ptr<clScsi> scsi(disk->OpenScsi());
  ASSERT_NE(nullptr, scsi);
  EXPECT_EQ(2, static_cast<clNtScsi*>(scsi.get())->PortNumber);
  EXPECT_EQ(3, scsi->PathId);
  EXPECT_EQ(1, scsi->TargetId);
  EXPECT_EQ(2, scsi->Lun);
  EXPECT_EQ(2000398934016ull, GetScsiSizeInBytes(scsi.get()));
  // A disk without an address is still used, on address 0.
  World.DiskObject(Machine.InternalDisk)->HasScsiAddress = false;
  std::unique_ptr<clNtDisk> plain = MakeNtDiskNode(World, Machine.InternalDisk);
  std::unique_ptr<clScsi> unaddressed(plain->OpenScsi());
  ASSERT_NE(nullptr, unaddressed);
  EXPECT_EQ(0, unaddressed->TargetId);
  EXPECT_EQ(500107862016ull, GetScsiSizeInBytes(unaddressed.get()));
}

// Capacity first asks READ CAPACITY(16) and falls back to READ CAPACITY(10) only when that fails.
// 0x1000000 blocks of 512 bytes give 0x200000000 bytes with either command, while 0x200000000
// blocks of 4096 bytes need more than the 32-bit block field of the 10-byte reply, so only the
// first command can report them.
TEST_F(DiskCommandTest, CapacityThroughReadCapacity16Then10) {
  Build(SIM_PRESET());
  UseRights(true);
  SimObject& o = *World.DiskObject(Machine.InternalDisk);
  std::unique_ptr<clNtDisk> disk = MakeNtDiskNode(World, Machine.InternalDisk);
  std::unique_ptr<clScsi> scsi(disk->OpenScsi());
  ASSERT_NE(nullptr, scsi);
  struct Case {
    bool Rc16;
    uint64_t Length;
    uint32_t BlockLength;
    uint64_t Size;
    size_t Commands;
  } cases[] = {
      {true, 0x01000000ull * 512, 512, 0x200000000ull, 1},
      {false, 0x01000000ull * 512, 512, 0x200000000ull, 2},
      {true, 0x200000000ull * 4096, 4096, 0x200000000ull * 4096, 1},
  };
  for (const Case& c : cases) {
    o.Target.ReadCapacity16 = c.Rc16;
    o.Length = c.Length;
    o.BytesPerSector = c.BlockLength;
    World.Calls.clear();
    EXPECT_EQ(c.Size, GetScsiSizeInBytes(scsi.get())) << c.Rc16;
    std::vector<LOGGED_CDB> sent = LoggedCdbs(World);
    ASSERT_EQ(c.Commands, sent.size());
    // The first CDB is always the 16-byte form, with a 12-byte allocation length (byte 13) that
    // matches the logged transfer length of 12.
    EXPECT_EQ(Bytes({0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12, 0, 0}), sent[0].Cdb);
    EXPECT_EQ(12u, sent[0].Length);
    if (c.Commands == 2) {
      EXPECT_EQ(Bytes({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}), sent[1].Cdb);
      EXPECT_EQ(8u, sent[1].Length);
    }
  }
  // Once requests with this code fail on the disk's interface, the size comes back as 0 and
  // GetScsiCapacity reports failure.
  World.FailCode(World.DiskInterfacePath(Machine.InternalDisk), 0x4D004);
  EXPECT_EQ(0u, GetScsiSizeInBytes(scsi.get()));
  uint32_t block = 7;
  uint64_t last = 7;
  EXPECT_FALSE(GetScsiCapacity(scsi.get(), &block, &last));
}

TEST_F(DiskCommandTest, SizeBeforeVistaComesFromReadCapacity) {
  Build(SIM_PRESET());
  UseRights(true, OS_WINXP);
  std::unique_ptr<clNtDisk> disk = MakeNtDiskNode(World, Machine.SecondInternalDisk);
  // On XP the size comes from READ CAPACITY, not from the code checked next. The expected value is
  // rounded down to whole 512-byte sectors.
  EXPECT_EQ(1000204886016ull / 512 * 512, disk->GetSizeInBytes());
  EXPECT_TRUE(World.CallsWithCode(0x7405C).empty());
  EXPECT_FALSE(LoggedCdbs(World).empty());
}

}  // namespace
