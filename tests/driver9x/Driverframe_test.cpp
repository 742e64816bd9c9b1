// The driver frame: description, control messages, IOS registration, the
// asynchronous events that keep the disk list, the handle list and the DCB
// list code with its buffer-size rules.

#include <cstring>

#include "tests/driver9x/Driverfixture.h"

namespace {

// The packet is 56 bytes: an eight-byte signature, a version word at 8, a non-zero word at 12, the
// linkage block's address at 16, a 16-byte name padded with zeros at 20, and zeros from 36 on. A
// second device init must not register again.
TEST_F(DriverTest, RegistersOnceWithThePacketAtItsOffsets) {
  EXPECT_EQ(1, Sim.Registrations);
  EXPECT_EQ(0, Sim.SendControl(SYS_DYNAMIC_DEVICE_INIT).Carry);
  EXPECT_EQ(1, Sim.Registrations) << "a second init does not register again";
  const std::vector<uint8_t>& p = Sim.RegistrationPacket;
  ASSERT_EQ(56u, p.size());
  EXPECT_EQ(0, memcmp(p.data(), "XXXXXXXX", 8));
  EXPECT_EQ(0x00010000u, Get(p, 8, 4));
  EXPECT_NE(0u, Get(p, 12, 4));
  uint32_t image = Sim.Driver()->GetImageBase();
  EXPECT_EQ(image + IMAGE_LINKAGE_BLOCK, Get(p, 16, 4));
  EXPECT_EQ(Sim.LinkageBlock(), Get(p, 16, 4));
  const uint8_t name[16] = {'V', 'E', 'X', 'O', ' ', 'W', 'D', 'O', 'G'};
  EXPECT_EQ(0, memcmp(p.data() + 20, name, 16));
  for (size_t i = 36; i < 56; ++i) EXPECT_EQ(0, p[i]) << "byte " << i;
  const VEXODISK_DDB& ddb = Sim.Driver()->GetDdb();
  EXPECT_STREQ("VEXODISK", ddb.Name);
  EXPECT_STREQ("Vexo Disk Driver", ddb.Description);
  EXPECT_EQ(1, ddb.MajorVersion);
  EXPECT_EQ(0, ddb.MinorVersion);
  EXPECT_EQ(0x040A, ddb.SdkVersion);
  EXPECT_EQ(0, ddb.DeviceId);
  EXPECT_EQ(0x80000000u, ddb.InitOrder);
  EXPECT_FALSE(ddb.HasV86Api || ddb.HasPmApi || ddb.HasServiceTable);
  EXPECT_EQ(image + IMAGE_REGISTRATION_PACKET, ddb.ReferenceData);
}

TEST_F(DriverTest, RefusesToExitAndIgnoresOtherMessages) {
  // Both exit messages answer with carry set, refusing to unload; the other messages answer with
  // carry clear.
  struct {
    uint32_t Message;
    bool Carry;
  } cases[] = {{SYSTEM_EXIT, true}, {SYS_DYNAMIC_DEVICE_EXIT, true}, {0x00, false}, {0x01, false}, {0x24, false}};
  for (auto c : cases) EXPECT_EQ(c.Carry, Sim.SendControl(c.Message).Carry) << c.Message;
  // Still loaded and serving.
  ConfigureDisk();
  std::vector<uint8_t> out;
  // A DCB list reply whose count byte is 1 shows that the driver still handles events and control
  // codes after refusing to exit.
  EXPECT_EQ(VEXODISK_STATUS_SUCCESS, Call(VEXODISK_IOCTL_DCB_LIST, {}, 33, &out));
  EXPECT_EQ(1, out[0]);
}

TEST_F(DriverTest, AnswersEveryAsyncEventWithItsResult) {
  uint32_t dcb = Sim.MakeDcb({});
  // Each async event function is answered with 0 or 0xFFFF as the table shows. A DCB of zero is
  // still answered with 0, but nothing is listed for it.
  struct {
    uint16_t Function;
    uint16_t Result;
  } cases[] = {{0, 0}, {1, 0}, {2, 0},      {14, 0},      {15, 0},      {21, 0},
               {3, 0}, {4, 0}, {5, 0xFFFF}, {13, 0xFFFF}, {16, 0xFFFF}, {22, 0xFFFF}};
  for (auto c : cases) EXPECT_EQ(c.Result, Sim.SendAsyncEvent(c.Function, dcb)) << c.Function;
  EXPECT_EQ(0, Sim.SendAsyncEvent(AEP_CONFIG_DCB, 0)) << "no DCB: nothing listed, still answered";
  EXPECT_EQ(0, Sim.Driver()->CountDcbs());
}

TEST_F(DriverTest, ListsOnlyPhysicalDisksWithoutExcludedFlags) {
  // A DCB is listed only with device type 0, flag 0x8000 set and none of 0x80, 0x08, 0x10 or
  // 0x2000. Other bits, such as 0x4 or the high word, make no difference.
  struct {
    uint8_t Type;
    uint32_t Flags;
    bool Listed;
  } cases[] = {{0, 0x8000, true},           {5, 0x8000, false},        {0, 0x0000, false},
               {0, 0x8000 | 0x80, false},   {0, 0x8000 | 0x08, false}, {0, 0x8000 | 0x10, false},
               {0, 0x8000 | 0x2000, false}, {0, 0x8000 | 0x4, true},   {0, 0xFFFF0000 | 0x8000, true}};
  for (auto c : cases) {
    SIM_DCB_SPEC spec;
    spec.DeviceType = c.Type;
    spec.DeviceFlags = c.Flags;
    uint32_t dcb = Sim.MakeDcb(spec);
    EXPECT_EQ(0, Sim.SendAsyncEvent(AEP_CONFIG_DCB, dcb));
    EXPECT_EQ(c.Listed, Sim.Driver()->FindDcb(dcb) != 0) << int(c.Type) << " " << std::hex << c.Flags;
  }
}

TEST_F(DriverTest, DiskListKeepsEachDcbOnceNewestFirstInHeapNodes) {
  uint32_t a = ConfigureDisk();
  uint32_t b = ConfigureDisk();
  uint32_t c = ConfigureDisk();
  ConfigureDisk();
  // A repeated configure of b must not add a second node, so four configures plus the repeat leave
  // four nodes.
  Sim.SendAsyncEvent(AEP_CONFIG_DCB, b);  // configured twice
  clVexoDiskDriver& d = *Sim.Driver();
  EXPECT_EQ(4, d.CountDcbs());
  // Nodes: DCB, previous, next.
  uint32_t nodeB = d.FindDcb(b);
  // With newest first the order is the fourth disk, c, b, a, so b's previous is c's node and its
  // next is a's node.
  std::vector<uint8_t> node = Sim.Peek(nodeB, 12);
  EXPECT_EQ(b, Get(node, 0, 4));
  EXPECT_EQ(d.FindDcb(c), Get(node, 4, 4));
  EXPECT_EQ(d.FindDcb(a), Get(node, 8, 4));
  EXPECT_EQ(0u, Sim.Peek32(d.FindDcb(a) + 8)) << "the oldest is last";
  // An unconfigure of a never listed DCB changes nothing; of a listed one unlinks it.
  EXPECT_EQ(0, Sim.SendAsyncEvent(AEP_UNCONFIG_DCB, Sim.MakeDcb({})));
  EXPECT_EQ(4, d.CountDcbs());
  // Removing b frees its heap block and joins its neighbours: c's next becomes a and a's previous
  // becomes c.
  size_t blocks = Sim.LiveHeapBlocks();
  EXPECT_EQ(0, Sim.SendAsyncEvent(AEP_UNCONFIG_DCB, b));
  EXPECT_EQ(0u, d.FindDcb(b));
  EXPECT_EQ(blocks - 1, Sim.LiveHeapBlocks());
  EXPECT_EQ(d.FindDcb(a), Sim.Peek32(d.FindDcb(c) + 8));
  EXPECT_EQ(d.FindDcb(c), Sim.Peek32(d.FindDcb(a) + 4));
}

TEST_F(DriverTest, UnconfigureOfACdromLeavesTheListAlone) {
  uint32_t dcb = ConfigureDisk();
  // Changing the type to 5 after listing shows that the type check also applies on unconfigure, so
  // the node stays.
  Sim.Poke(dcb + DCB_DEVICE_TYPE, {5});
  EXPECT_EQ(0, Sim.SendAsyncEvent(AEP_UNCONFIG_DCB, dcb));
  EXPECT_NE(0u, Sim.Driver()->FindDcb(dcb));
}

TEST_F(DriverTest, DcbWithoutHeapMemoryIsNotListed) {
  // With no heap block for the node, the event is still answered with 0 but the DCB is not listed.
  Sim.HeapFailAfter = 0;
  uint32_t dcb = Sim.MakeDcb({});
  EXPECT_EQ(0, Sim.SendAsyncEvent(AEP_CONFIG_DCB, dcb));
  EXPECT_EQ(0u, Sim.Driver()->FindDcb(dcb));
}

TEST_F(DriverTest, DcbListReplyFollowsTheBufferSize) {
  std::vector<uint8_t> out;
  uint32_t returned = 0;
  ASSERT_EQ(VEXODISK_STATUS_SUCCESS, Call(VEXODISK_IOCTL_DCB_LIST, {}, 33, &out, &returned));
  EXPECT_EQ(1u, returned);
  EXPECT_EQ(0, out[0]) << "no disk configured";
  uint32_t first = ConfigureDisk();
  uint32_t second = ConfigureDisk();
  // With two disks a full reply needs 1 + 4 * 2 = 9 bytes. Buffers of 9 or more get all 9; smaller
  // ones get only the count byte and a returned size of 1. A buffer of 0 fails with 0 returned.
  struct {
    uint32_t OutSize;
    uint32_t Returned;
  } cases[] = {{33, 9}, {9, 9}, {8, 1}, {5, 1}, {1, 1}};
  for (auto c : cases) {
    out.assign(c.OutSize, 0xCC);
    ASSERT_EQ(VEXODISK_STATUS_SUCCESS, Call(VEXODISK_IOCTL_DCB_LIST, {}, c.OutSize, &out, &returned)) << c.OutSize;
    EXPECT_EQ(c.Returned, returned) << c.OutSize;
    EXPECT_EQ(2, out[0]);
    if (c.Returned == 9) {
      EXPECT_EQ(second, Get(out, 1, 4)) << "the disk configured last comes first";
      EXPECT_EQ(first, Get(out, 5, 4));
    } else if (c.OutSize > 1) {
      EXPECT_EQ(0xCC, out[1]) << "only the count byte is written";
    }
  }
  EXPECT_EQ(VEXODISK_STATUS_FAILURE, Call(VEXODISK_IOCTL_DCB_LIST, {}, 0, &out, &returned));
  EXPECT_EQ(0u, returned);
}

TEST_F(DriverTest, CountByteNeverWrapsPastTheCap) {
  // Of 300 configured DCBs only 255 are kept, so the count byte holds 255 and the reply is 1 + 4 *
  // 255 = 1021 bytes.
  for (int i = 0; i < 300; ++i) Sim.SendAsyncEvent(AEP_CONFIG_DCB, Sim.MakeDcb({}));
  EXPECT_EQ(255, Sim.Driver()->CountDcbs());
  std::vector<uint8_t> out;
  uint32_t returned = 0;
  ASSERT_EQ(VEXODISK_STATUS_SUCCESS, Call(VEXODISK_IOCTL_DCB_LIST, {}, 2000, &out, &returned));
  EXPECT_EQ(255, out[0]);
  EXPECT_EQ(1u + 4 * 255, returned);
}

TEST_F(DriverTest, EveryCodeFailsForAProcessWithoutAnOpenHandle) {
  uint32_t dcb = ConfigureDisk();
  std::vector<std::vector<uint8_t>> inputs = {{},
                                              {0x80},
                                              IosRequest(dcb, 0, 1),
                                              IosRequest(dcb, 0, 1, Pattern(0, 1)),
                                              BiosRequest(0x80, 0, 1),
                                              BiosRequest(0x80, 0, 1, Pattern(0, 1))};
  uint32_t codes[] = {VEXODISK_IOCTL_DCB_LIST,  VEXODISK_IOCTL_DRIVE_PARAMS, VEXODISK_IOCTL_IOS_READ,
                      VEXODISK_IOCTL_IOS_WRITE, VEXODISK_IOCTL_BIOS_READ,    VEXODISK_IOCTL_BIOS_WRITE};
  // Each code, with its own valid input, is tried from another process and through a handle the
  // driver never issued. Both must fail before any IOS request or BIOS call is made and leave the
  // returned count at 0xEEEEEEEE rather than writing to it.
  for (size_t i = 0; i < 6; ++i) {
    uint32_t returned = 0;
    EXPECT_EQ(VEXODISK_STATUS_FAILURE, Sim.Ioctl(Handle, Process + 1, codes[i], inputs[i], 1024, nullptr, &returned));
    EXPECT_EQ(VEXODISK_STATUS_FAILURE, Sim.Ioctl(Handle + 50, Process, codes[i], inputs[i], 1024, nullptr, &returned));
    EXPECT_EQ(0xEEEEEEEEu, returned) << "nothing written for a stranger";
  }
  EXPECT_TRUE(Sim.IosRequests.empty());
  EXPECT_TRUE(Sim.BiosCalls.empty());
}

TEST_F(DriverTest, CodesOutsideTheTableFail) {
  // The count starts at 7 so that the reset to 0 by each refused code is visible.
  uint32_t returned = 7;
  for (uint32_t code : {0x222008u, 0x22201Cu, 0x220000u, 0x00000001u}) {
    EXPECT_EQ(VEXODISK_STATUS_FAILURE, Call(code, {0x80}, 64, nullptr, &returned)) << std::hex << code;
    EXPECT_EQ(0u, returned);
  }
}

TEST_F(DriverTest, HandleNodesFollowOpenAndClose) {
  clVexoDiskDriver& d = *Sim.Driver();
  uint32_t node = d.FindHandle(Handle, Process);
  ASSERT_NE(0u, node);
  // A handle node holds the handle at 0 and the process at 4. The word at 8 of the first node
  // points at the node opened after it.
  std::vector<uint8_t> bytes = Sim.Peek(node, 16);
  EXPECT_EQ(Handle, Get(bytes, 0, 4));
  EXPECT_EQ(Process, Get(bytes, 4, 4));
  uint32_t second = Sim.OpenHandle(Process);
  EXPECT_EQ(d.FindHandle(second, Process), Sim.Peek32(node + 8)) << "newest first";
  EXPECT_EQ(VEXODISK_STATUS_SUCCESS, Sim.CloseHandle(Handle, Process));
  EXPECT_EQ(0u, d.FindHandle(Handle, Process));
  EXPECT_EQ(VEXODISK_STATUS_FAILURE, Sim.CloseHandle(Handle, Process)) << "closed twice";
  EXPECT_EQ(VEXODISK_STATUS_FAILURE, Call(VEXODISK_IOCTL_DCB_LIST, {}, 1)) << "closed handle";
  Handle = second;
  EXPECT_EQ(VEXODISK_STATUS_SUCCESS, Call(VEXODISK_IOCTL_DCB_LIST, {}, 1));
}

TEST_F(DriverTest, NodeOpenedWithoutHandleValueTakesTheFirstOneAskedWith) {
  const uint32_t other = 0x9900;
  // Opening with false makes a node with no handle value. The first lookup for that process stores
  // the handle it is given, 0x4444, and a later lookup with 0x5555 finds nothing.
  ASSERT_NE(0u, Sim.OpenHandle(other, false));
  uint32_t node = Sim.Driver()->FindHandle(0x4444, other);
  ASSERT_NE(0u, node);
  EXPECT_EQ(0x4444u, Sim.Peek32(node));
  EXPECT_EQ(0u, Sim.Driver()->FindHandle(0x5555, other)) << "already named";
  EXPECT_EQ(VEXODISK_STATUS_SUCCESS, Sim.CloseHandle(0x4444, other));
}

TEST_F(DriverTest, OpenFailsWithoutHeapMemory) {
  // With the heap failing at once no node can be made, so the open answers 0.
  Sim.HeapFailAfter = 0;
  EXPECT_EQ(0u, Sim.OpenHandle(0x1234));
}

}  // namespace
