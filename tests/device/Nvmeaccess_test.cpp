// NVMe access: the Windows 10 protocol command and property query, the
// admin commands clNvme builds, OACS gating and the reply bounds.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "device/Clnvme.h"
#include "device/Clw10nvme.h"
#include "device/Diskcommandutil.h"
#include "tests/device/Commandlog.h"
#include "tests/device/Deviceworldfixture.h"

namespace {

// The fixture builds a machine with one NVMe disk and keeps a pointer to its simulated controller,
// so tests can change its answers before calling Create.
class NvmeTest : public DeviceWorldTest {
 protected:
  void SetUp() override {
    DeviceWorldTest::SetUp();
    UseRights(true);
    SIM_PRESET preset;
    preset.NvmeDisk = true;
    Build(preset);
    Controller = World.DiskObject(Machine.NvmeNumber)->Target.Nvme.get();
  }
  // The node made here is only borrowed by CreateW10Nvme and is destroyed when Create returns. The
  // result is null when the device is refused.
  std::unique_ptr<clNvme> Create() {
    std::unique_ptr<clNtDisk> disk = MakeNtDiskNode(World, Machine.NvmeNumber);
    return std::unique_ptr<clNvme>(CreateW10Nvme(disk.get()));
  }
  SimNvmeController* Controller = nullptr;
};

TEST_F(NvmeTest, IdentifyThroughTheProtocolPropertyQuery) {
  std::unique_ptr<clNvme> nvme = Create();
  ASSERT_NE(nullptr, nvme);
  EXPECT_TRUE(nvme->IsKindOf("clW10Nvme") && nvme->IsKindOf("clWinNvme") && nvme->IsKindOf("clNvme"));
  // The identify request is one buffer used for both directions. It is 4148 = 4096 + 52 bytes
  // long, with the identify data length 4096 at 28.
  const SimCall c = World.CallsWithCode(0x2D1400).back();
  ASSERT_EQ(4096u + 52, c.In.size());
  EXPECT_EQ(c.In.size(), c.OutSize);
  EXPECT_EQ(49u, GetLe32(&c.In[0]));
  EXPECT_EQ(0u, GetLe32(&c.In[4]));
  EXPECT_EQ(3u, GetLe32(&c.In[8]));      // NVMe
  EXPECT_EQ(1u, GetLe32(&c.In[12]));     // identify
  EXPECT_EQ(1u, GetLe32(&c.In[16]));     // CNS 1
  EXPECT_EQ(0u, GetLe32(&c.In[20]));     // namespace 0
  EXPECT_EQ(40u, GetLe32(&c.In[24]));    // data offset
  EXPECT_EQ(4096u, GetLe32(&c.In[28]));  // data length
  char model[41], serial[21], firmware[9];
  ASSERT_TRUE(GetNvmeModel(nvme.get(), model));
  ASSERT_TRUE(GetNvmeSerial(nvme.get(), serial));
  ASSERT_TRUE(GetNvmeFirmware(nvme.get(), firmware));
  // The fixed-width fields keep their trailing spaces: 40, 20 and 8 characters plus a terminator,
  // which is why the buffers are 41, 21 and 9 bytes.
  EXPECT_STREQ("Samsung SSD 970 EVO 1TB                 ", model);
  EXPECT_STREQ("S467NX0M123456      ", serial);
  EXPECT_STREQ("1.0     ", firmware);
  EXPECT_TRUE(SupportsSecurityCommands(GetNvmeIdentifyData(nvme.get())));
}

TEST_F(NvmeTest, LogPageQueryAndTheEntryOfOtherTransports) {
  std::unique_ptr<clNvme> nvme = Create();
  ASSERT_NE(nullptr, nvme);
  uint8_t log[512] = {};
  // Dword count 127 means 128 dwords, so 128 × 4 = 512 bytes of log are requested for all
  // namespaces (0xFFFFFFFF).
  ASSERT_TRUE(nvme->GetLogPage(2, 127, log, sizeof log));
  const SimCall c = World.CallsWithCode(0x2D1400).back();
  EXPECT_EQ(512u + 52, c.In.size());
  EXPECT_EQ(2u, GetLe32(&c.In[12]));
  EXPECT_EQ(2u, GetLe32(&c.In[16]));
  EXPECT_EQ(0xFFFFFFFFu, GetLe32(&c.In[20]));
  EXPECT_EQ(512u, GetLe32(&c.In[28]));
  EXPECT_EQ(308, GetLe16(&log[1]));
  // The generic command form: dword 10 = log id | (dwords - 1) << 16.
  uint8_t entry[64];
  // 2 | (127 << 16) gives 0x007F0002, which lands at byte 40 of the 64-byte entry. The namespace
  // goes at byte 4 and the opcode at byte 0.
  BuildNvmeEntry(entry, NVME_OP_GET_LOG_PAGE, NVME_ALL_NAMESPACES, 2 | (127u << 16), 0);
  EXPECT_EQ(0x007F0002u, GetLe32(entry + 40));
  EXPECT_EQ(0xFFFFFFFFu, GetLe32(entry + 4));
  EXPECT_EQ(0x02, entry[0]);
}

TEST_F(NvmeTest, SecurityCommandsThroughTheProtocolCommand) {
  std::unique_ptr<clNvme> nvme = Create();
  ASSERT_NE(nullptr, nvme);
  uint8_t reply[8] = {};
  ASSERT_TRUE(nvme->SecurityReceive(0xEF, 0x1234, reply, sizeof reply));
  const std::vector<uint8_t> in = World.CallsWithCode(0x2DD3C0).back().In;
  // The request is a 144-byte area followed by the 8 reply bytes. Its 64-byte command entry sits
  // at 80, the offset stored at 24.
  ASSERT_EQ(144u + 8, in.size());
  struct Field {
    size_t At;
    uint32_t Value;
  } fields[] = {{0, 1},  {4, 84}, {8, 3},   {12, 0x80000000u}, {16, 0}, {20, 0},   {24, 64}, {28, 0},
                {32, 0}, {36, 8}, {40, 10}, {44, 0},           {48, 0}, {52, 144}, {56, 1}};
  for (const Field& f : fields) EXPECT_EQ(f.Value, GetLe32(&in[f.At])) << f.At;
  EXPECT_EQ(0x82, in[80]);
  // The first two arguments are packed as 0xEF << 24 | 0x1234 << 8 = 0xEF123400, and the transfer
  // length 8 goes in the next dword.
  EXPECT_EQ(0xEF123400u, GetLe32(&in[80 + 40]));
  EXPECT_EQ(8u, GetLe32(&in[80 + 44]));
  EXPECT_EQ(Bytes({0, 0, 0, 0x10, 0, 0, 0, 0}), std::vector<uint8_t>(reply, reply + 8));

  const uint8_t payload[4] = {0xAA, 0xBB, 0xCC, 0xDD};
  uint8_t completion[16];
  memset(completion, 0x55, sizeof completion);
  uint8_t entry[64];
  BuildNvmeEntry(entry, NVME_OP_SECURITY_SEND, 0, 0x01000100, 4);
  // For sending, the 4-byte length moves to 32 and the word at 36 becomes 0. The data offset 144
  // moves to 48 and the word at 52 becomes 0. The payload is appended at 144.
  ASSERT_TRUE(nvme->AdminDataOut(true, entry, payload, sizeof payload, completion));
  const std::vector<uint8_t> out = World.CallsWithCode(0x2DD3C0).back().In;
  EXPECT_EQ(4u, GetLe32(&out[32]));
  EXPECT_EQ(0u, GetLe32(&out[36]));
  EXPECT_EQ(144u, GetLe32(&out[48]));
  EXPECT_EQ(0u, GetLe32(&out[52]));
  EXPECT_EQ(Bytes({0xAA, 0xBB, 0xCC, 0xDD}), std::vector<uint8_t>(out.begin() + 144, out.end()));
  EXPECT_EQ(Controller->LastSecuritySend, Bytes({0xAA, 0xBB, 0xCC, 0xDD}));
  // The completion bytes, filled with 0x55 beforehand, are overwritten with the simulated
  // controller's all-zero completion.
  EXPECT_EQ(std::vector<uint8_t>(16, 0), std::vector<uint8_t>(completion, completion + 16));
  // Passing false changes the word at 56 from 1 to 2.
  EXPECT_TRUE(nvme->AdminNoData(false, entry, nullptr));
  EXPECT_EQ(2u, GetLe32(&World.CallsWithCode(0x2DD3C0).back().In[56]));
}

TEST_F(NvmeTest, SecurityCommandsNeedOacsBitZero) {
  // With no OACS bits set, both security commands are refused before any control call is logged.
  Controller->Oacs = 0;
  std::unique_ptr<clNvme> nvme = Create();
  ASSERT_NE(nullptr, nvme);
  size_t calls = World.Calls.size();
  uint8_t buffer[16] = {};
  EXPECT_FALSE(nvme->SecurityReceive(1, 0, buffer, sizeof buffer));
  EXPECT_FALSE(nvme->SecuritySend(1, 0, buffer, sizeof buffer));
  EXPECT_EQ(calls, World.Calls.size());
}

TEST_F(NvmeTest, RepliesOutsideTheBytesReturnedAreRefused) {
  struct Case {
    const char* Name;
    uint32_t Offset;
    DWORD ShortReply;
    bool Made;
  } cases[] = {
      {"standard offset", 40, 0, true},
      {"offset past the reply", 0x2000, 0, false},
      {"offset below the record", 16, 0, false},
      {"reply cut short", 40, 4000, false},
  };
  // A reply is accepted only when its data offset is 40 and the full 4148 bytes came back. An
  // offset of 16 or 0x2000, or a reply cut to 4000 bytes, makes Create return null.
  for (const Case& c : cases) {
    Controller->ReplyOffset = c.Offset;
    World.Faults.clear();
    if (c.ShortReply) World.ShortReply("", 0x2D1400, c.ShortReply);
    EXPECT_EQ(c.Made, Create() != nullptr) << c.Name;
  }
}

TEST_F(NvmeTest, PlatformAndConfigurationDecide) {
  Controller->Version = 0;  // still an NVMe disk; only its standard text changes
  EXPECT_NE(nullptr, Create());
  // The protocol query is used only from Windows 10 on, so on Windows 8.1 no object is made.
  UseRights(true, OS_WIN81);
  EXPECT_EQ(nullptr, Create());
  UseRights(true, OS_WIN10);
  World.DiskObject(Machine.NvmeNumber)->NvmeCodes = false;  // a system without the Windows 10 codes
  EXPECT_EQ(nullptr, Create());
  // Neither refused case reaches the protocol command.
  EXPECT_TRUE(World.CallsWithCode(0x2DD3C0).empty());
}

TEST_F(NvmeTest, IdentifyIsReadOnceWhenMissing) {
  std::unique_ptr<clW10Nvme> nvme(new clW10Nvme(World.DiskInterfacePath(Machine.NvmeNumber).c_str()));
  // EnsureIdentify leaves the handle open. When the identify data is missing, GetNvmeIdentifyData
  // reads it again through that handle and then closes it.
  EXPECT_TRUE(nvme->EnsureIdentify());
  EXPECT_TRUE(nvme->Handle.IsValid());
  nvme->IdentifyData.reset();
  ASSERT_NE(nullptr, GetNvmeIdentifyData(nvme.get()));
  EXPECT_FALSE(nvme->Handle.IsValid());  // closed after the read
  // The controller's command count must not change on the second call, which proves the kept data
  // is reused.
  int commands = Controller->Commands;
  EXPECT_NE(nullptr, GetNvmeIdentifyData(nvme.get()));
  EXPECT_EQ(commands, Controller->Commands);
  // A bare clNvme has no identify data, so every accessor fails.
  clNvme none;
  char text[41];
  EXPECT_FALSE(GetNvmeModel(&none, text));
  EXPECT_EQ(nullptr, GetNvmeIdentifyData(&none));
}

}  // namespace
