// The application's side of the older Windows family: VEXODISK's list and
// parameter requests answered by the driver itself over the stand-in, the disk
// list built from them, and SCSI commands through a fake ASPI layer.

#include <gtest/gtest.h>

#include <memory>

#include "device/Aspiclientutil.h"
#include "device/Clw98disk.h"
#include "device/Clw98scsi.h"
#include "device/Clscsi.h"
#include "device/Devicelistutil.h"
#include "device/Lebytesutil.h"
#include "tests/driver9x/Fakeaspilayer.h"
#include "tests/driver9x/Vexodiskseam.h"

namespace {

// Asynchronous events of the IOS (the client's DCB offsets clash with the driver's record names).
const uint16_t ConfigureEvent = 3;
const uint16_t UnconfigureEvent = 4;

// Each test gets a loaded driver reached through VexoDiskSeam and a fake ASPI layer with default
// settings. Teardown closes the driver handle and releases ASPI before the fake is uninstalled.
class OlderFamilyClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Sim.LoadDriver();
    Seam.reset(new VexoDiskSeam(Sim));
    InstallFakeAspi(&Aspi);
  }
  void TearDown() override {
    CloseDiskDriver();
    ReleaseAspi();
    InstallFakeAspi(nullptr);
    Seam.reset();
    EXPECT_TRUE(Sim.Faults.empty()) << Sim.Faults.front();
  }
  uint32_t AddDisk(uint8_t unit, uint64_t sectors = 1000, uint32_t devNode = 0) {
    SIM_DCB_SPEC spec;
    spec.Unit = unit;
    spec.DevNode = devNode;
    uint32_t dcb = Sim.MakeDcb(spec);
    Sim.Disk(unit).TotalSectors = sectors;
    Sim.SendAsyncEvent(ConfigureEvent, dcb);
    return dcb;
  }
  std::vector<uint32_t> Listed() {
    DWORD size = 0;
    uint8_t* reply = GetDriverDcbList(&size);
    std::vector<uint32_t> dcbs;
    if (!reply) return dcbs;
    // The reply is a count byte followed by one little-endian DCB per entry, and its size must be
    // exactly 1 + 4 per DCB. The test releases it with free.
    for (DWORD i = 0; i < reply[0]; ++i) dcbs.push_back(GetLe32(reply + 1 + 4 * i));
    EXPECT_EQ(1 + 4 * dcbs.size(), size);
    free(reply);
    return dcbs;
  }

  clVxdStandIn Sim;
  std::unique_ptr<VexoDiskSeam> Seam;
  FAKE_ASPI_LAYER Aspi;
};

TEST_F(OlderFamilyClientTest, ThreeDisksFitTheFirstListRequest) {
  uint32_t a = AddDisk(0x80), b = AddDisk(0x81), c = AddDisk(0x82);
  // A first request of 33 bytes has room for 1 + 4 * 8, so three disks come back in one request,
  // newest first.
  EXPECT_EQ(std::vector<uint32_t>({c, b, a}), Listed());
  EXPECT_EQ(std::vector<uint32_t>({33}), Seam->ListRequestSizes);
}

TEST_F(OlderFamilyClientTest, NineDisksNeedASecondRequestOfExactSize) {
  for (uint8_t i = 0; i < 9; ++i) AddDisk(static_cast<uint8_t>(0x80 + i));
  // Nine disks overflow the 33 bytes, and the count byte of 9 leads to a second request of exactly
  // 1 + 4 * 9 = 37.
  EXPECT_EQ(9u, Listed().size());
  EXPECT_EQ(std::vector<uint32_t>({33, 37}), Seam->ListRequestSizes);
}

TEST_F(OlderFamilyClientTest, CountThatChangesBetweenRequestsIsAskedAgain) {
  for (uint8_t i = 0; i < 9; ++i) AddDisk(static_cast<uint8_t>(0x80 + i));
  uint32_t late = 0;
  // The hook with n equal to 1 runs before the second request. A tenth disk arrives there, so the
  // 37-byte reply reports 10, and a third request of 1 + 4 * 10 = 41 gets all of them with the
  // late disk first.
  Seam->BeforeListRequest = [&](size_t n) {
    if (n == 1) late = AddDisk(0xA0);
  };
  std::vector<uint32_t> dcbs = Listed();
  ASSERT_EQ(10u, dcbs.size());
  EXPECT_EQ(late, dcbs[0]);
  EXPECT_EQ(std::vector<uint32_t>({33, 37, 41}), Seam->ListRequestSizes);
}

TEST_F(OlderFamilyClientTest, ListThatNeverSettlesIsGivenUp) {
  for (uint8_t i = 0; i < 9; ++i) AddDisk(static_cast<uint8_t>(0x80 + i));
  // A disk added before every request keeps each reply one short, and the client gives up with
  // null after eight requests.
  Seam->BeforeListRequest = [&](size_t n) { AddDisk(static_cast<uint8_t>(0xA0 + n)); };
  EXPECT_EQ(nullptr, GetDriverDcbList(nullptr));
  EXPECT_EQ(8u, Seam->ListRequestSizes.size());
}

TEST_F(OlderFamilyClientTest, WithoutTheDriverTheListStaysEmpty) {
  // With no driver the client makes no list request and the scan yields no nodes.
  Seam->DriverPresent = false;
  AddDisk(0x80);
  EXPECT_EQ(nullptr, GetDriverDcbList(nullptr));
  clW98DiskList disks;
  disks.Scan(nullptr);
  EXPECT_EQ(nullptr, disks.GetHead());
  EXPECT_TRUE(Seam->ListRequestSizes.empty());
}

TEST_F(OlderFamilyClientTest, ListedDisksBecomeNodesAndFollowRescan) {
  uint32_t a = AddDisk(0x80, 1000, 0x11);
  uint32_t b = AddDisk(0x81, 1000, 0x22);
  clW98DiskList disks;
  disks.Scan(nullptr);
  clW98Disk* first = FindDiskByDcb(&disks, a);
  clW98Disk* second = FindDiskByDcb(&disks, b);
  ASSERT_NE(nullptr, first);
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(0x11u, first->DevNode);
  EXPECT_EQ(0x81, second->GetDeviceNumber());
  EXPECT_EQ(512u, second->GetBytesPerSector());
  uint8_t cdb[6] = {0x00};
  uint32_t length = 0;
  // This command loads the ASPI layer, so the rescan below has a layer to release.
  ASSERT_TRUE(ExecuteScsiOut(0, 0, 0, cdb, 6, nullptr, length));
  Sim.SendAsyncEvent(UnconfigureEvent, a);
  uint32_t c = AddDisk(0x82, 1000, 0x33);
  // After a is unconfigured and c is added, the rescan marks a's node gone, keeps b's node and
  // adds a node for c with its devnode.
  EXPECT_TRUE(disks.Rescan());
  EXPECT_EQ(1, Aspi.Frees) << "a rescan releases the ASPI layer";
  EXPECT_TRUE(IsDeviceGone(first));
  EXPECT_FALSE(IsDeviceGone(second));
  ASSERT_NE(nullptr, FindDiskByDcb(&disks, c));
  EXPECT_EQ(0x33u, FindDiskByDcb(&disks, c)->DevNode);
}

TEST_F(OlderFamilyClientTest, SizeComesFromTheBiosParametersWithFortyEightBits) {
  uint32_t big = AddDisk(0x80, 1ull << 40);
  uint32_t huge = AddDisk(0x81, (1ull << 50) | 1000);
  clW98Disk a, b;
  a.Dcb = big;
  b.Dcb = huge;
  // The size is the BIOS sector count kept to 48 bits, times 512: 2^40 sectors give 2^49 bytes,
  // and 2^50 | 1000 keeps only 1000, giving 512000.
  EXPECT_EQ(1ull << 49, a.GetSizeInBytes());
  EXPECT_EQ(512000ull, b.GetSizeInBytes());
  uint8_t reply[20];
  // The parameter reply holds the 64-bit count at 0, then cylinders, heads and sectors at 8, 12
  // and 16, here 1024, 255 and 63.
  ASSERT_TRUE(GetBiosDriveParams(&a, reply));
  EXPECT_EQ(1ull << 40, GetLe64(reply));
  EXPECT_EQ(1024u, GetLe32(reply + 8));
  EXPECT_EQ(255u, GetLe32(reply + 12));
  EXPECT_EQ(63u, GetLe32(reply + 16));
  clW98Disk none;
  // A disk with no DCB gets no parameters and a size of 0.
  EXPECT_FALSE(GetBiosDriveParams(&none, reply));
  EXPECT_EQ(0ull, none.GetSizeInBytes());
}

TEST_F(OlderFamilyClientTest, ClosingTheDriverForgetsTheProcess) {
  HANDLE handle = OpenDiskDriver();
  ASSERT_NE(INVALID_HANDLE_VALUE, handle);
  // A second open returns the kept handle. After the close the driver has no node for the handle's
  // value, and the next open gives a new handle.
  EXPECT_EQ(handle, OpenDiskDriver()) << "one handle is kept";
  uint32_t value = static_cast<uint32_t>(reinterpret_cast<ULONG_PTR>(handle));
  EXPECT_NE(0u, Sim.Driver()->FindHandle(value, Seam->Process));
  CloseDiskDriver();
  EXPECT_EQ(0u, Sim.Driver()->FindHandle(value, Seam->Process));
  EXPECT_NE(handle, OpenDiskDriver()) << "opened anew";
}

// ---- ASPI ----

TEST_F(OlderFamilyClientTest, SupportInformationDecidesWhetherAspiLoads) {
  // Whether the layer is kept depends on the support word as the cases show, and each refusal
  // frees the library once. A missing support function or a missing library also refuses.
  struct {
    DWORD Info;
    bool Loads;
  } cases[] = {{0x0101, true},  {0xE800, true},  {0x0100, true},
               {0x0000, false}, {0x0401, false}, {0xE801 + 0x10000, false}};
  for (auto c : cases) {
    Aspi.SupportInfo = c.Info;
    int frees = Aspi.Frees;
    EXPECT_EQ(c.Loads, LoadAspi()) << std::hex << c.Info;
    EXPECT_EQ(c.Loads ? frees : frees + 1, Aspi.Frees) << "a refused layer is released";
    ReleaseAspi();
  }
  Aspi.SupportInfo = 0x0101;
  Aspi.HasSupportInfo = false;
  EXPECT_FALSE(LoadAspi());
  Aspi.HasSupportInfo = true;
  Aspi.Present = false;
  EXPECT_FALSE(LoadAspi());
}

TEST_F(OlderFamilyClientTest, CommandCompletingAtOnceIsNotWaitedFor) {
  Aspi.Reply.assign(36, 0);
  Aspi.Reply[8] = 'V';
  uint8_t cdb[6] = {0x12, 0, 0, 0, 36, 0};
  uint8_t data[64];
  uint32_t length = 36;
  ASSERT_TRUE(ExecuteScsiIn(2, 5, 1, cdb, 6, data, length));
  EXPECT_EQ(36u, length);
  EXPECT_EQ('V', data[8]);
  ASSERT_EQ(1u, Aspi.Blocks.size());
  const std::vector<uint8_t>& srb = Aspi.Blocks[0];
  // The block carries the command code, the adapter at 2, flags at 3, target at 8, LUN at 9, the
  // buffer length at 12, 14 at 20, the CDB length at 21 and the CDB from 48, with the rest of the
  // CDB area zero.
  EXPECT_EQ(SC_EXEC_SCSI_CMD, srb[0]);
  EXPECT_EQ(2, srb[2]);
  EXPECT_EQ(SRB_DIR_IN | SRB_EVENT_NOTIFY, srb[3]);
  EXPECT_EQ(5, srb[8]);
  EXPECT_EQ(1, srb[9]);
  EXPECT_EQ(36u, GetLe32(&srb[12]));
  EXPECT_EQ(14, srb[20]);
  EXPECT_EQ(6, srb[21]);
  EXPECT_EQ(0, memcmp(&srb[48], cdb, 6));
  for (size_t i = 54; i < 80; ++i) EXPECT_EQ(0, srb[i]) << i;
  // A command that is not pending is not waited for, so the fake's manual-reset event stays
  // signalled after Finish set it.
  HANDLE event = static_cast<HANDLE>(GetAspiPointer(GetAspiCommandBlock() + SRB_POSTPROC));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event, 0)) << "no wait consumed the event";
}

TEST_F(OlderFamilyClientTest, PendingCommandWaitsForTheEvent) {
  // A pending command completes 30 ms later on the fake's thread, so the data can only be right if
  // the client waited.
  Aspi.Pending = true;
  Aspi.Reply.assign(8, 0x42);
  uint8_t cdb[10] = {0x25};
  uint8_t data[8] = {};
  uint32_t length = 8;
  ASSERT_TRUE(ExecuteScsiIn(0, 0, 0, cdb, 10, data, length));
  EXPECT_EQ(std::vector<uint8_t>(8, 0x42), std::vector<uint8_t>(data, data + 8));
  // The fake's event is manual-reset, so it can be unsignalled here only because the client reset
  // it after the wait.
  HANDLE event = static_cast<HANDLE>(GetAspiPointer(GetAspiCommandBlock() + SRB_POSTPROC));
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(event, 0)) << "reset after the wait";
}

TEST_F(OlderFamilyClientTest, PendingCommandWithoutEventWaitsForThePostingRoutine) {
  // Without an event the client asks for posting instead, and the posting routine must signal that
  // the pending command has completed.
  Aspi.EventAvailable = false;
  Aspi.Pending = true;
  Aspi.Reply.assign(4, 0x17);
  uint8_t cdb[6] = {0x03};
  uint8_t data[4] = {};
  uint32_t length = 4;
  ASSERT_TRUE(ExecuteScsiIn(0, 0, 0, cdb, 6, data, length));
  EXPECT_EQ(0x17, data[3]);
  EXPECT_EQ(SRB_DIR_IN | SRB_POSTING, Aspi.Blocks[0][3]);
}

TEST_F(OlderFamilyClientTest, StatusOtherThanCompleteAnswersFalse) {
  // Any status but SS_COMP answers false. After the release, the next command must load the layer
  // again, and with no Send entry it answers false.
  Aspi.Status = 0x04;
  uint8_t cdb[6] = {};
  uint32_t length = 0;
  EXPECT_FALSE(ExecuteScsiOut(0, 0, 0, cdb, 6, nullptr, length));
  Aspi.Status = SS_COMP;
  Aspi.HasSend = false;
  ReleaseAspi();
  EXPECT_FALSE(ExecuteScsiOut(0, 0, 0, cdb, 6, nullptr, length));
}

TEST_F(OlderFamilyClientTest, DataInLengthNeverGrowsPastTheBuffer) {
  uint8_t cdb[6] = {0x12};
  uint8_t data[36];
  // The length after the command is the reported length only when that is smaller: 4096 leaves 36,
  // 10 gives 10, and 0 means nothing was reported, so 36 stays.
  struct {
    uint32_t Reported;
    uint32_t Length;
  } cases[] = {{4096, 36}, {10, 10}, {0, 36}};
  for (auto c : cases) {
    Aspi.ReportedLength = c.Reported;
    uint32_t length = 36;
    ASSERT_TRUE(ExecuteScsiIn(0, 0, 0, cdb, 6, data, length));
    EXPECT_EQ(c.Length, length) << c.Reported;
  }
}

TEST_F(OlderFamilyClientTest, DataOutSendsTheBufferAsItIs) {
  uint8_t cdb[12] = {0xA1, 0x08};
  uint8_t data[512];
  for (int i = 0; i < 512; ++i) data[i] = static_cast<uint8_t>(i * 3);
  uint32_t length = 512;
  ASSERT_TRUE(ExecuteScsiOut(1, 2, 3, cdb, 12, data, length));
  ASSERT_EQ(1u, Aspi.DataOut.size());
  EXPECT_EQ(std::vector<uint8_t>(data, data + 512), Aspi.DataOut[0]);
  EXPECT_EQ(SRB_DIR_OUT | SRB_EVENT_NOTIFY, Aspi.Blocks[0][3]);
  // With no buffer, the block's length is 0 whatever the length argument holds, and its buffer
  // pointer is null.
  uint32_t none = 99;
  ASSERT_TRUE(ExecuteScsiOut(1, 2, 3, cdb, 12, nullptr, none));
  EXPECT_EQ(0u, GetLe32(&Aspi.Blocks[1][SRB_BUFLEN]));
  EXPECT_EQ(nullptr, GetAspiPointer(GetAspiCommandBlock() + SRB_BUFPOINTER));
}

TEST_F(OlderFamilyClientTest, CdbOutsideTheCommandAreaIsRefused) {
  // 17 bytes do not fit the command area, and a null command is refused too; neither reaches the
  // layer.
  uint8_t cdb[17] = {};
  uint32_t length = 0;
  EXPECT_FALSE(ExecuteScsiOut(0, 0, 0, cdb, 17, nullptr, length));
  EXPECT_FALSE(ExecuteScsiCommand(0, 0, 0, nullptr));
  EXPECT_TRUE(Aspi.Blocks.empty());
}

}  // namespace

// ---- clW98Scsi ----

TEST_F(OlderFamilyClientTest, ScsiObjectOnlyForScsiControlBlocksThatAspiServes) {
  // An object is made only for bus type 1 and only for the identifications the cases accept.
  // "genestor" is refused while "GENESTOR" is made, so the match is case-sensitive. The object
  // takes the DCB's adapter, target and LUN.
  struct {
    uint8_t Bus;
    const char* Identification;
    bool Made;
  } cases[] = {{1, "USB DISK", true},  {0, "USB DISK", false}, {1, "ITEPDR01", false},
               {1, "genestor", false}, {1, "GENESTOR", true},  {1, "ITEPD", true}};
  for (auto c : cases) {
    SIM_DCB_SPEC spec;
    spec.BusType = c.Bus;
    spec.Identification = c.Identification;
    spec.HostAdapter = 2;
    spec.Target = 4;
    spec.Lun = 1;
    clW98Disk disk;
    disk.Dcb = Sim.MakeDcb(spec);
    std::unique_ptr<clScsi> scsi(CreateW98Scsi(&disk));
    ASSERT_EQ(c.Made, scsi != nullptr) << c.Identification << " bus " << int(c.Bus);
    if (!scsi) continue;
    EXPECT_EQ(2, scsi->PathId);
    EXPECT_EQ(4, scsi->TargetId);
    EXPECT_EQ(1, scsi->Lun);
  }
  clW98Disk none;
  // A disk with no DCB gets no object.
  EXPECT_EQ(nullptr, CreateW98Scsi(&none));
}

TEST_F(OlderFamilyClientTest, ScsiObjectSendsThroughAspiToItsAddress) {
  SIM_DCB_SPEC spec;
  spec.BusType = 1;
  spec.HostAdapter = 3;
  spec.Target = 6;
  spec.Lun = 2;
  clW98Disk disk;
  disk.Dcb = Sim.MakeDcb(spec);
  std::unique_ptr<clScsi> scsi(CreateW98Scsi(&disk));
  ASSERT_NE(nullptr, scsi);
  EXPECT_TRUE(scsi->IsKindOf("clW98Scsi"));
  EXPECT_TRUE(scsi->IsKindOf("clScsi"));
  EXPECT_FALSE(scsi->IsKindOf("clNtScsi"));
  Aspi.Reply = {0x00, 0x00, 0x05, 0x02, 31, 0, 0, 0, 'V', 'E', 'N', 'D'};
  uint8_t inquiry[36];
  uint32_t length = sizeof(inquiry);
  ASSERT_TRUE(ScsiInquiry(scsi.get(), inquiry, length));
  EXPECT_EQ('V', inquiry[8]);
  uint8_t cdb[16] = {0x00};
  EXPECT_TRUE(scsi->SendNoData(cdb, 6));
  uint8_t data[4] = {1, 2, 3, 4};
  uint32_t out = 4;
  EXPECT_TRUE(scsi->SendDataOut(cdb, 16, data, out));
  EXPECT_FALSE(scsi->SendNoData(cdb, 17)) << "no room for the CDB";
  // The 17-byte CDB is refused before sending, so three blocks reach the layer: the inquiry, the
  // no-data command and the data-out command.
  ASSERT_EQ(3u, Aspi.Blocks.size());
  for (const std::vector<uint8_t>& srb : Aspi.Blocks) {
    EXPECT_EQ(3, srb[SRB_HAID]);
    EXPECT_EQ(6, srb[SRB_TARGET]);
    EXPECT_EQ(2, srb[SRB_LUN]);
  }
  // The no-data command goes with the out direction and a zero length, so only the inquiry is
  // data-in.
  EXPECT_EQ(SRB_DIR_IN, Aspi.Blocks[0][SRB_FLAGS] & (SRB_DIR_IN | SRB_DIR_OUT));
  EXPECT_EQ(SRB_DIR_OUT, Aspi.Blocks[1][SRB_FLAGS] & (SRB_DIR_IN | SRB_DIR_OUT));
  EXPECT_EQ(0u, GetLe32(&Aspi.Blocks[1][SRB_BUFLEN]));
  EXPECT_EQ(std::vector<uint8_t>({1, 2, 3, 4}), Aspi.DataOut.back());
}
