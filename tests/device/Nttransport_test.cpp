// The NT family's control-code wrappers and command transports, checked
// byte for byte against the requests the simulated world logged.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "device/Clata.h"
#include "device/Devicedllfun.h"
#include "device/Deviceopenutil.h"
#include "device/Lebytesutil.h"
#include "device/Ntcontrolutil.h"
#include "device/Ntpassthroughutil.h"
#include "device/Storagequeryutil.h"
#include "device/Usbtreeutil.h"
#include "tests/device/Commandlog.h"
#include "tests/device/Deviceworldfixture.h"

namespace {

// Each test runs against a simulated machine with a RAID disk; the internal disk is opened once
// here, and every check reads the request the world logged for the last control call.
class NtTransportTest : public DeviceWorldTest {
 protected:
  void SetUp() override {
    DeviceWorldTest::SetUp();
    UseRights(true);
    SIM_PRESET preset;
    preset.RaidDisk = true;
    Build(preset);
    // ASSERT inside SetUp stops the test body from running, so no test ever sees an invalid Disk.
    Disk.Reset(OpenDevice(World.DiskInterfacePath(Machine.InternalDisk).c_str()));
    ASSERT_TRUE(Disk.IsValid());
  }
  void TearDown() override {
    Disk.Reset();
    DeviceWorldTest::TearDown();
  }
  // Valid only after at least one call has been logged, because back() on an empty list is
  // undefined.
  const SimCall& LastCall() const { return World.Calls.back(); }

  DeviceHandle Disk;
};

// Copies the eight bytes of an IDEREGS record as they sit in memory, so they can be compared with
// a logged request slice.
std::vector<uint8_t> Regs(const IDEREGS& r) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&r);
  return std::vector<uint8_t>(p, p + 8);
}

// Takes n bytes starting at at; the caller must keep at + n within v, since no bound is checked.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& v, size_t at, size_t n) {
  return std::vector<uint8_t>(v.begin() + static_cast<long>(at), v.begin() + static_cast<long>(at + n));
}

TEST_F(NtTransportTest, SmartReceiveDataSendsSendCmdInParams) {
  IDEREGS r = MakeAtaRegisters(0, 0, 0, 0, 0, 0, 0xEC);
  uint8_t data[512] = {};
  // The request is a 32-byte record: its own size 32, the eight register bytes at 4, the drive
  // number byte at 12, then 19 zero bytes. The reply size 528 is 512 data bytes plus 16 more.
  ASSERT_EQ(0u, SmartReceiveData(Disk.Get(), 0, &r, data, sizeof data));
  const SimCall& c = LastCall();
  EXPECT_EQ(0x7C088u, c.Code);
  ASSERT_EQ(32u, c.In.size());
  EXPECT_EQ(32u, GetLe32(c.In.data()));
  EXPECT_EQ(Regs(r), Slice(c.In, 4, 8));
  EXPECT_EQ(0, c.In[12]);
  EXPECT_EQ(std::vector<uint8_t>(19, 0), Slice(c.In, 13, 19));
  EXPECT_EQ(528u, c.OutSize);
  // The 512 bytes copied to the caller must equal the simulated disk's identify data.
  EXPECT_EQ(World.DiskObject(Machine.InternalDisk)->Target.Ata->IdentifyBytes(),
            std::vector<uint8_t>(data, data + 512));
}

TEST_F(NtTransportTest, SmartSendCommandReturnsTheRegisters) {
  IDEREGS r = MakeSmartRegisters(SMART_RETURN_STATUS, 0xA0);
  IDEREGS out = {};
  // The simulated disk is set to report an exceeded status, so the registers copied back must
  // carry it.
  World.DiskObject(Machine.InternalDisk)->Target.Ata->Status = SMART_STATUS_EXCEEDED;
  ASSERT_EQ(0u, SmartSendCommand(Disk.Get(), 0, &r, &out));
  EXPECT_EQ(0x7C084u, LastCall().Code);
  // The size word 32 comes first, then the eight register bytes at 4, then drive 0 at 12; the
  // reply size is 24 bytes.
  EXPECT_EQ(Bytes({32, 0, 0, 0, 0xDA, 0, 0, 0x4F, 0xC2, 0xA0, 0xB0, 0, 0}), Slice(LastCall().In, 0, 13));
  EXPECT_EQ(24u, LastCall().OutSize);
  EXPECT_EQ(SMART_STATUS_EXCEEDED, SmartStatusOf(out));
}

TEST_F(NtTransportTest, AtaPassThroughRecordsAtTheirOffsets) {
  IDEREGS identify = MakeAtaRegisters(0, 0, 0, 0, 0, 0xA0, 0xEC);
  uint8_t data[512];
  ASSERT_EQ(0u, AtaPassThroughDataIn(Disk.Get(), &identify, data, sizeof data));
  // The 40-byte record holds its length 40, the direction flags 3 at 2, the transfer length 512 at
  // 8, the timeout 1000 at 12, the data offset 40 at 20, and the registers at 32. The reply size
  // 552 is 40 + 512.
  std::vector<uint8_t> in = Bytes({40, 0, 3, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0xE8, 3, 0, 0, 0, 0,    0,    0,
                                   40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,    0, 0, 0, 0, 0xA0, 0xEC, 0});
  EXPECT_EQ(0x4D02Cu, LastCall().Code);
  EXPECT_EQ(in, LastCall().In);
  EXPECT_EQ(552u, LastCall().OutSize);
  EXPECT_EQ(0, memcmp(data, World.DiskObject(Machine.InternalDisk)->Target.Ata->IdentifyBytes().data(), 512));

  IDEREGS status = MakeSmartRegisters(SMART_RETURN_STATUS, 0xA0);
  IDEREGS out = {};
  ASSERT_EQ(0u, AtaPassThroughNoData(Disk.Get(), &status, &out));
  // With no data, the flags word becomes 1 and both the transfer length at 8 and the data offset
  // at 20 become zero. The reply is only the 40-byte record.
  EXPECT_EQ(Bytes({40, 0, 1, 0}), Slice(LastCall().In, 0, 4));
  EXPECT_EQ(std::vector<uint8_t>(4, 0), Slice(LastCall().In, 8, 4));
  EXPECT_EQ(std::vector<uint8_t>(4, 0), Slice(LastCall().In, 20, 4));
  EXPECT_EQ(Regs(status), Slice(LastCall().In, 32, 8));
  EXPECT_EQ(40u, LastCall().OutSize);
  EXPECT_EQ(SMART_STATUS_GOOD, SmartStatusOf(out));

  const uint8_t payload[4] = {1, 2, 3, 4};
  IDEREGS write = MakeAtaRegisters(0, 1, 0, 0, 0, 0xA0, 0xE8);
  // The simulated disk refuses the write, but the request is still logged. It is 44 bytes: flags
  // 5, length 4, data offset 40, and the payload appended at 40.
  EXPECT_EQ(DWORD(ERROR_IO_DEVICE), AtaPassThroughDataOut(Disk.Get(), &write, payload, sizeof payload));
  ASSERT_EQ(44u, LastCall().In.size());
  EXPECT_EQ(Bytes({40, 0, 5, 0}), Slice(LastCall().In, 0, 4));
  EXPECT_EQ(4u, GetLe32(&LastCall().In[8]));
  EXPECT_EQ(40u, GetLe32(&LastCall().In[20]));
  EXPECT_EQ(Bytes({1, 2, 3, 4}), Slice(LastCall().In, 40, 4));
  EXPECT_EQ(40u, LastCall().OutSize);
}

// The second disk is reached through the controller, so the request carries a 28-byte control
// header before the command record. Target id 1 is the RAID disk's.
TEST_F(NtTransportTest, MiniportRequestsCarrySrbIoControlAndTheTarget) {
  DeviceHandle raid(OpenDevice(World.DiskInterfacePath(Machine.RaidNumber).c_str()));
  IDEREGS identify = MakeAtaRegisters(0, 0, 0, 0, 0, 0, 0xEC);
  uint8_t data[512];
  ASSERT_EQ(0u, MiniportSmartDataIn(raid.Get(), 1, MINIPORT_IDENTIFY, &identify, data, sizeof data));
  const SimCall& c = LastCall();
  EXPECT_EQ(0x4D008u, c.Code);
  // The sizes follow from the fixed parts: 60 = 28 + 32 for the request, and 556 = 28 + 528 for
  // the identify reply.
  ASSERT_EQ(60u, c.In.size());
  EXPECT_EQ(28u, GetLe32(&c.In[0]));
  EXPECT_EQ(0, memcmp(&c.In[4], "SCSIDISK", 8));
  // After the header length at 0 and the signature at 4 come the timeout 1000 at 12, the control
  // code at 16, a zero return code at 20, and the payload length 528 at 24.
  EXPECT_EQ(1000u, GetLe32(&c.In[12]));
  EXPECT_EQ(0x1B0501u, GetLe32(&c.In[16]));
  EXPECT_EQ(0u, GetLe32(&c.In[20]));
  EXPECT_EQ(528u, GetLe32(&c.In[24]));
  EXPECT_EQ(32u, GetLe32(&c.In[28]));
  EXPECT_EQ(Regs(identify), Slice(c.In, 32, 8));
  EXPECT_EQ(1, c.In[40]);
  EXPECT_EQ(556u, c.OutSize);
  EXPECT_EQ(0, memcmp(data, World.DiskObject(Machine.RaidNumber)->Target.Ata->IdentifyBytes().data(), 512));

  IDEREGS status = MakeSmartRegisters(SMART_RETURN_STATUS, 0xA0);
  IDEREGS out = {};
  ASSERT_EQ(0u, MiniportSmartCommand(raid.Get(), 1, MINIPORT_RETURN_STATUS, &status, &out));
  // The request keeps its 60 bytes, but the length at 24 drops to 32. The reply is 52 = 28 + 24.
  EXPECT_EQ(60u, LastCall().In.size());
  EXPECT_EQ(32u, GetLe32(&LastCall().In[24]));
  EXPECT_EQ(52u, LastCall().OutSize);
  EXPECT_EQ(SMART_STATUS_GOOD, SmartStatusOf(out));
  // Another target id is not this disk's.
  EXPECT_NE(0u, MiniportSmartCommand(raid.Get(), 0, MINIPORT_RETURN_STATUS, &status, &out));
}

// Both layouts are checked by one loop. Each case gives the header size at offset 0, where the 36
// data bytes start, and where the six command bytes start. The request is data offset + 36 long,
// and it is also the reply size.
TEST_F(NtTransportTest, ScsiPassThroughInBothHeaderLayouts) {
  SCSI_TARGET_ADDRESS address = {0, 0, 0};
  const uint8_t inquiry[6] = {0x12, 0, 0, 0, 36, 0};
  struct Case {
    DWORD (*Send)(HANDLE, const SCSI_TARGET_ADDRESS&, const uint8_t*, uint8_t, void*, uint32_t&);
    uint16_t Header;
    size_t DataAt, CdbAt;
  } cases[] = {{ScsiPassThroughDataIn32, 44, 80, 28}, {ScsiPassThroughDataIn64, 56, 88, 36}};
  for (const Case& c : cases) {
    uint8_t data[36] = {};
    uint32_t length = sizeof data;
    ASSERT_EQ(0u, c.Send(Disk.Get(), address, inquiry, 6, data, length)) << c.Header;
    EXPECT_EQ(36u, length);
    EXPECT_EQ(0, memcmp(data + 16, "Samsung SSD 860 ", 16));
    const std::vector<uint8_t>& in = LastCall().In;
    ASSERT_EQ(c.DataAt + 36, in.size());
    EXPECT_EQ(c.Header, GetLe16(&in[0]));
    // In both layouts, byte 6 is the command length 6, byte 7 is 24, byte 8 is 1 for data in, the
    // transfer length at 12 is 36, and the value at 16 is 10.
    EXPECT_EQ(6, in[6]);
    EXPECT_EQ(24, in[7]);
    EXPECT_EQ(1, in[8]);
    EXPECT_EQ(36u, GetLe32(&in[12]));
    EXPECT_EQ(10u, GetLe32(&in[16]));
    // The 44-byte layout stores 32-bit offsets, 80 and 48. The 56-byte layout stores the data
    // offset 88 as a 64-bit value at 24 and then 56 at 32.
    if (c.Header == 44) {
      EXPECT_EQ(80u, GetLe32(&in[20]));
      EXPECT_EQ(48u, GetLe32(&in[24]));
    } else {
      EXPECT_EQ(88u, GetLe64(&in[24]));
      EXPECT_EQ(56u, GetLe32(&in[32]));
    }
    EXPECT_EQ(std::vector<uint8_t>(inquiry, inquiry + 6), Slice(in, c.CdbAt, 6));
    EXPECT_EQ(in.size(), LastCall().OutSize);
  }
}

TEST_F(NtTransportTest, ScsiPassThroughClampsAndReportsStatus) {
  SCSI_TARGET_ADDRESS address = {0, 0, 0};
  // The simulated disk claims 1000 bytes were moved. The length handed back must still be capped
  // at the caller's 8.
  World.DiskObject(Machine.InternalDisk)->OverstatedTransfer = 1000;
  const uint8_t inquiry[6] = {0x12, 0, 0, 0, 8, 0};
  uint8_t data[8];
  uint32_t length = sizeof data;
  ASSERT_EQ(0u, ScsiPassThroughDataIn32(Disk.Get(), address, inquiry, 6, data, length));
  EXPECT_EQ(8u, length);

  const uint8_t vendor[12] = {0xDF, 0x10};
  length = 2;
  // A command byte the simulated disk rejects makes the wrapper return 2 rather than a Windows
  // error.
  EXPECT_EQ(2u, ScsiPassThroughDataIn32(Disk.Get(), address, vendor, 12, data, length));
  // A null command pointer is refused as a bad command.
  EXPECT_EQ(DWORD(ERROR_BAD_COMMAND), ScsiPassThroughDataIn64(Disk.Get(), address, nullptr, 6, data, length));
  const uint8_t out[4] = {9, 8, 7, 6};
  length = sizeof out;
  // In the 64-bit layout, the outgoing bytes sit at the data offset 88 and the direction byte is
  // 0.
  EXPECT_EQ(2u, ScsiPassThroughDataOut64(Disk.Get(), address, vendor, 12, out, length));
  EXPECT_EQ(Bytes({9, 8, 7, 6}), Slice(LastCall().In, 88, 4));
  EXPECT_EQ(0, LastCall().In[8]);
}

// Every wrapper must give 2 for an invalid handle and log no control call. The query helpers
// answer with their own empty values instead: -1, 0, null, or an empty list with the error set to
// 2.
TEST_F(NtTransportTest, InvalidHandleAnswersFileNotFoundWithoutACall) {
  size_t calls = World.Calls.size();
  HANDLE none = INVALID_HANDLE_VALUE;
  IDEREGS r = {};
  uint8_t data[512];
  uint32_t length = 8;
  SCSI_TARGET_ADDRESS address = {0, 0, 0};
  const uint8_t cdb[6] = {0x12};
  STORAGE_DEVICE_NUMBER_RECORD number;
  DISK_GEOMETRY_RECORD geometry;
  SCSI_ADDRESS_RECORD scsi;
  uint64_t size = 0;
  DWORD error = 0;
  EXPECT_EQ(2u, SmartSendCommand(none, 0, &r, nullptr));
  EXPECT_EQ(2u, SmartReceiveData(none, 0, &r, data, 512));
  EXPECT_EQ(2u, AtaPassThroughNoData(none, &r, nullptr));
  EXPECT_EQ(2u, AtaPassThroughDataIn(none, &r, data, 512));
  EXPECT_EQ(2u, AtaPassThroughDataOut(none, &r, data, 512));
  EXPECT_EQ(2u, MiniportSmartCommand(none, 0, MINIPORT_RETURN_STATUS, &r, nullptr));
  EXPECT_EQ(2u, MiniportSmartDataIn(none, 0, MINIPORT_IDENTIFY, &r, data, 512));
  EXPECT_EQ(2u, ScsiPassThroughDataIn32(none, address, cdb, 6, data, length));
  EXPECT_EQ(2u, GetStorageDeviceNumber(none, &number));
  EXPECT_EQ(2u, GetDriveGeometry(none, &geometry));
  EXPECT_EQ(2u, GetDiskLengthInfo(none, &size));
  EXPECT_EQ(2u, GetScsiAddress(none, &scsi));
  EXPECT_EQ(2u, QueryStorageProperty(none, 0, 0, data, 40, nullptr));
  EXPECT_TRUE(GetVolumeDiskExtents(none, &error).empty());
  EXPECT_EQ(2u, error);
  EXPECT_EQ(-1, GetVolumeDiskNumber(none));
  EXPECT_EQ(-1, GetDiskDeviceNumber(none));
  EXPECT_EQ(0u, GetDiskBytesPerSector(none));
  EXPECT_EQ(nullptr, GetStorageDeviceDescriptor(none));
  // The call count is taken before the first wrapper, so any request logged by any of them would
  // fail this line.
  EXPECT_EQ(calls, World.Calls.size());
}

TEST_F(NtTransportTest, ShortRepliesAreRefusedNotReadPast) {
  const std::string path = World.DiskInterfacePath(Machine.InternalDisk);
  IDEREGS identify = MakeAtaRegisters(0, 0, 0, 0, 0, 0, 0xEC);
  struct Case {
    DWORD Code;
    DWORD (*Run)(HANDLE, const IDEREGS*, uint8_t*);
  } cases[] = {
      {0x7C088, [](HANDLE h, const IDEREGS* r, uint8_t* d) { return SmartReceiveData(h, 0, r, d, 512); }},
      {0x4D02C, [](HANDLE h, const IDEREGS* r, uint8_t* d) { return AtaPassThroughDataIn(h, r, d, 512); }},
  };
  // Each case clears earlier faults and cuts the reply of its own control code to 100 bytes. That
  // is fewer than the data the wrapper needs, so it must answer ERROR_INVALID_DATA.
  for (const Case& c : cases) {
    World.Faults.clear();
    World.ShortReply(path, c.Code, 100);
    uint8_t data[512];
    memset(data, 0x77, sizeof data);
    EXPECT_EQ(DWORD(ERROR_INVALID_DATA), c.Run(Disk.Get(), &identify, data)) << c.Code;
    // The 0x77 fill shows the caller's buffer is left untouched when the reply is refused.
    EXPECT_EQ(0x77, data[0]);
  }
  World.Faults.clear();
  // When the device-number query fails, its error is passed through and the record's DeviceNumber
  // is left at -1.
  World.FailCode(path, 0x2D1080, ERROR_ACCESS_DENIED);
  STORAGE_DEVICE_NUMBER_RECORD number;
  EXPECT_EQ(DWORD(ERROR_ACCESS_DENIED), GetStorageDeviceNumber(Disk.Get(), &number));
  EXPECT_EQ(-1, number.DeviceNumber);
}

TEST_F(NtTransportTest, DescriptorSizeAboveSixtyFourKibIsUnreadable) {
  // The descriptor's own Size sets the buffer of the second read, on the
  // disk and on its volume (the retrying reader) alike.
  std::vector<uint8_t>& bytes = World.DiskObject(Machine.InternalDisk)->Descriptor;
  struct Case {
    uint32_t Size;
    bool Readable;
  } cases[] = {{0x10000, true}, {0x10001, false}, {0x10000000, false}, {0xFFFFFFFF, false}};
  for (const Case& c : cases) {
    // The Size field inside the simulated descriptor is rewritten for each case, before both
    // readers run.
    PutLe32(&bytes[SDD_SIZE], c.Size);
    for (bool volume : {false, true}) {
      // The log is cleared so that only this reader's property queries are counted.
      World.Calls.clear();
      StorageDescriptor d;
      const bool read = volume ? GetVolumeStorageDescriptor('C', &d) : ReadStorageDescriptor(Disk.Get(), &d);
      // Stops at the first miss: the code before the bound would go on to a 4 GB buffer.
      ASSERT_EQ(c.Readable, read) << std::hex << c.Size << (volume ? " volume" : " disk");
      std::vector<SimCall> reads = World.CallsWithCode(IOCTL_CODE_STORAGE_QUERY_PROPERTY);
      ASSERT_EQ(read ? 2u : 1u, reads.size()) << std::hex << c.Size;
      for (const SimCall& r : reads) EXPECT_LE(r.OutSize, 0x10000u);
      if (read) {
        EXPECT_EQ("Samsung SSD 860 EVO 500GB", d.GetText(SDD_PRODUCT_OFFSET));
      }
    }
  }
}

TEST_F(NtTransportTest, StorageQueriesOfADisk) {
  STORAGE_DEVICE_NUMBER_RECORD number;
  ASSERT_EQ(0u, GetStorageDeviceNumber(Disk.Get(), &number));
  EXPECT_EQ(7u, number.DeviceType);
  EXPECT_EQ(Machine.InternalDisk, GetDiskDeviceNumber(Disk.Get()));
  EXPECT_EQ(512u, GetDiskBytesPerSector(Disk.Get()));
  uint64_t length = 0;
  ASSERT_EQ(0u, GetDiskLengthInfo(Disk.Get(), &length));
  EXPECT_EQ(500107862016ull, length);
  std::unique_ptr<StorageDescriptor> d = GetStorageDeviceDescriptor(Disk.Get());
  ASSERT_NE(nullptr, d);
  EXPECT_EQ("Samsung SSD 860 EVO 500GB", d->GetText(SDD_PRODUCT_OFFSET));
  DWORD returned = 0, error = 0;
  // An 8-byte buffer holds only the descriptor's start, which is enough to read its size word, 40
  // here. The request for property 0 is 12 bytes.
  std::vector<uint8_t> header = QueryStoragePropertyAlloc(Disk.Get(), 0, 0, 8, &returned, &error);
  EXPECT_EQ(8u, header.size());
  EXPECT_EQ(8u, returned);
  EXPECT_EQ(40u, GetLe32(header.data()));
  EXPECT_EQ(0u, GetLe32(&World.Calls.back().In[0]));
  EXPECT_EQ(12u, World.Calls.back().In.size());
  // An unknown property id gives an empty result and ERROR_INVALID_FUNCTION.
  header = QueryStoragePropertyAlloc(Disk.Get(), 99, 0, 8, &returned, &error);
  EXPECT_TRUE(header.empty());
  EXPECT_EQ(DWORD(ERROR_INVALID_FUNCTION), error);

  DeviceHandle raid(OpenDevice(World.DiskInterfacePath(Machine.RaidNumber).c_str()));
  SCSI_ADDRESS_RECORD address;
  // The RAID disk sits at port 2, target 1, which matches the target id used in the controller
  // requests above.
  ASSERT_EQ(0u, GetScsiAddress(raid.Get(), &address));
  EXPECT_EQ(2, address.PortNumber);
  EXPECT_EQ(1, address.TargetId);
}

TEST_F(NtTransportTest, VolumeDiskNumberAndExtent) {
  DeviceHandle volume(OpenVolume('E'));
  ASSERT_TRUE(volume.IsValid());
  EXPECT_EQ(Machine.Usb3DiskNumber, GetVolumeDiskNumber(volume.Get()));
  int32_t disk = -1;
  // start is set to 1 so that a zero result shows the call really wrote it.
  uint64_t start = 1, length = 0;
  ASSERT_EQ(0u, GetVolumeExtent(volume.Get(), &disk, &start, &length));
  EXPECT_EQ(Machine.Usb3DiskNumber, disk);
  EXPECT_EQ(0u, start);
  EXPECT_EQ(2000398934016ull, length);

  // A volume whose device-number query fails: the first extent decides,
  // two extents are no single extent, and no extent gives no disk.
  World.FailCode("E:", 0x2D1080);
  SimObject& e = World.Object(World.FindObject("E:"));
  e.CustomExtents = true;
  e.ExtentDisks = {3, 1};
  EXPECT_EQ(3, GetVolumeDiskNumber(volume.Get()));
  // Both a two-extent list and an empty list make GetVolumeExtent return 2; only
  // GetVolumeDiskNumber tells them apart.
  EXPECT_EQ(2u, GetVolumeExtent(volume.Get(), nullptr, nullptr, nullptr));
  e.ExtentDisks = {};
  EXPECT_EQ(-1, GetVolumeDiskNumber(volume.Get()));
  EXPECT_EQ(2u, GetVolumeExtent(volume.Get(), nullptr, nullptr, nullptr));
}

TEST_F(NtTransportTest, LengthsThatWouldWrapTheRequestAreRefused) {
  size_t calls = World.Calls.size();
  IDEREGS r = MakeAtaRegisters(0, 0, 0, 0, 0, 0, 0xEC);
  uint8_t data[16];
  // Adding a request header to 0xFFFFFFF0 overflows 32 bits; for example, + 16 wraps to 0. Each
  // wrapper must refuse with ERROR_INVALID_PARAMETER before any call is logged.
  const uint32_t huge = 0xFFFFFFF0u;
  EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), SmartReceiveData(Disk.Get(), 0, &r, data, huge));
  EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), AtaPassThroughDataIn(Disk.Get(), &r, data, huge));
  EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), AtaPassThroughDataOut(Disk.Get(), &r, data, huge));
  EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), MiniportSmartDataIn(Disk.Get(), 0, MINIPORT_IDENTIFY, &r, data, huge));
  SCSI_TARGET_ADDRESS address = {0, 0, 0};
  const uint8_t cdb[6] = {0x12};
  uint32_t length = huge;
  EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), ScsiPassThroughDataIn32(Disk.Get(), address, cdb, 6, data, length));
  EXPECT_EQ(calls, World.Calls.size());
}

TEST(StringDescriptorRequest, SetupPacket) {
  uint8_t setup[8];
  BuildStringDescriptorRequest(setup, 2, 0x0409, 255);
  // The 8-byte setup packet has 0x80 and 6 first, then descriptor index 2 and type 3, then the
  // language 0x0409 and the length 255, both little-endian.
  EXPECT_EQ(Bytes({0x80, 6, 2, 3, 9, 4, 255, 0}), std::vector<uint8_t>(setup, setup + 8));
}

}  // namespace
