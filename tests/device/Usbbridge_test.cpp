// USB bridges: identification from INQUIRY, the choice of the bridge object
// with JMicron port detection, and each dialect's CDBs byte for byte.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "device/Clusbata.h"
#include "device/Clusbnvme.h"
#include "device/Diskcommandutil.h"
#include "device/Usbbridgeutil.h"
#include "tests/device/Commandlog.h"
#include "tests/device/Deviceworldfixture.h"

namespace {

// Every test runs against the machine's USB 3 disk: rights are switched on before the world is
// built, and Node is the NT disk node for that disk's number.
class UsbBridgeTest : public DeviceWorldTest {
 protected:
  void SetUp() override {
    DeviceWorldTest::SetUp();
    UseRights(true);
    Build(SIM_PRESET());
    Number = Machine.Usb3DiskNumber;
    Node = MakeNtDiskNode(World, Number);
  }
  void TearDown() override {
    // Node is released before the base tear-down, so it is destroyed while the world it was made
    // from still exists.
    Node.reset();
    DeviceWorldTest::TearDown();
  }
  // Target returns a reference, so assigning through it changes the target the node's SCSI
  // requests reach.
  SimTarget& Target() { return *SimDiskTarget(World, Number); }
  // The disk's target with a bridge of the kind and this INQUIRY tag.
  void Fit(const char* kind, std::vector<uint8_t> tag = {}, size_t inquiryLength = 64) {
    // Replacing the whole target first keeps bridge state from an earlier loop iteration out of
    // the next case.
    Target() = SimTarget();
    Target().Inquiry = MakeInquiryData("Bridge", "USB Device", {}, inquiryLength);
    FitUsbBridgeModel(Target(), kind, "DRIVE MODEL", "SERIAL");
    // The tagged INQUIRY is assigned after the model fit, so it replaces whatever the fit left in
    // Inquiry; with no tag, Inquiry keeps the fit's result.
    if (!tag.empty()) Target().Inquiry = MakeInquiryData("Bridge", "USB Device", tag, inquiryLength);
  }
  // Tests clear World.Calls before a step, so that the CDBs returned here are only the ones that
  // step sent.
  std::vector<LOGGED_CDB> Sent() { return LoggedCdbs(World); }
  int32_t Number = -1;
  std::unique_ptr<clNtDisk> Node;
};

// The characters of the text without its terminating zero, as raw tag bytes.
std::vector<uint8_t> Text(const char* text) { return std::vector<uint8_t>(text, text + strlen(text)); }

TEST_F(UsbBridgeTest, IdentifiedFromInquiryTagsWithinTheBytesReturned) {
  // A twenty-byte tag: "VU3A" at its start and 'T', 'D' at its offsets 18 and 19, so the "TD" part
  // lies far enough in to be cut off by a shorter reply.
  std::vector<uint8_t> vu3aTd(20, 0);
  memcpy(vu3aTd.data(), "VU3A", 4);
  vu3aTd[18] = 'T';
  vu3aTd[19] = 'D';
  struct Case {
    const char* Name;
    std::vector<uint8_t> Tag;
    size_t Length;
    uint16_t Id;
  } cases[] = {
      {"j335", Text("j335"), 64, 0x2335},           {"j539", Text("j539"), 64, 0x0539},
      {"0576", Text("0576"), 40, 0x0576},           {"j335 in 36 bytes", Text("j335"), 36, 0},
      {"VU3A", Text("VU3A"), 40, 0x0700},           {"VU3A with TD", vu3aTd, 64, 0x0750},
      {"VU3A with TD cut", vu3aTd, 55, 0x0700},     {"PLX", Text("PLX"), 40, 0x0525},
      {"SkyOTB", Text("SkyOTB"), 42, 0x1516},       {"SkyOTB in 41 bytes", Text("SkyOTB"), 41, 0},
      {"ASMedia", Bytes({0x05, 0x21}), 38, 0x2105}, {"ASMedia NVMe is not an ATA bridge", Bytes({0x60, 0x23}), 64, 0},
      {"case matters", Text("J335"), 64, 0},        {"no tag", {}, 64, 0},
  };
  // The table shows that a tag counts only if all its bytes lie inside the returned length. The
  // six-byte SkyOTB tag passes at 42 bytes and fails at 41. VU3A with TD gives 0x0750 at 64 bytes
  // but falls back to the plain VU3A id 0x0700 at 55. Matching is case-sensitive ("J335" gives 0),
  // and the ASMedia NVMe bytes yield no ATA bridge id.
  for (const Case& c : cases) {
    Target().Inquiry = MakeInquiryData("Bridge", "USB Device", c.Tag, c.Length);
    // A fresh clScsi is opened for each case, and each one is freed at the end of its iteration.
    std::unique_ptr<clScsi> scsi(Node->OpenScsi());
    ASSERT_NE(nullptr, scsi);
    EXPECT_EQ(c.Id, IdentifyUsbBridge(scsi.get())) << c.Name;
  }
  // With no tag and only 36 bytes, the vendor field alone produces 0x1CA1.
  Target().Inquiry = MakeInquiryData("SYMWAVE", "USB Device", {}, 36);
  std::unique_ptr<clScsi> scsi(Node->OpenScsi());
  EXPECT_EQ(0x1CA1, IdentifyUsbBridge(scsi.get()));
  World.Calls.clear();
  // Once requests with this code fail, IdentifyUsbBridge returns 0 instead of an error, after
  // trying both INQUIRY lengths.
  World.FailCode("", 0x4D004);
  EXPECT_EQ(0, IdentifyUsbBridge(scsi.get()));
  EXPECT_EQ(2u, World.CallsWithCode(0x4D004).size());  // the 64-byte and the 38-byte INQUIRY
}

TEST_F(UsbBridgeTest, BridgeObjectByIdWithJMicronPortDetection) {
  struct Case {
    const char* Name;
    uint16_t Id;
    uint8_t Register;
    bool Probe1;
    uint8_t Probe2;
    const char* Class;
    uint8_t PortDevice;
  } cases[] = {
      {"2335 bit 0x04 wins", 0x2335, 0x44, false, 0, "clJmUsbAta", 0xA0},
      {"2335 bit 0x40", 0x2335, 0x40, false, 0, "clJmUsbAta", 0xB0},
      {"2335 no port bit", 0x2335, 0x00, false, 0, "none", 0},
      {"2352 probe 1 fails", 0x2352, 0, false, 1, "clJmUsbAta", 0xA0},
      {"2352 second port", 0x2352, 0, true, 1, "clJmUsbAta", 0xB0},
      {"2551 probe 2 says 0", 0x2551, 0, true, 0, "clJmUsbAta", 0xA0},
      {"2339", 0x2339, 0, true, 1, "clJmUsbAta", 0xA0},
      {"2336 gets none", 0x2336, 0, false, 0, "none", 0},
      {"0576 gets none", 0x0576, 0, false, 0, "none", 0},
      {"ASMedia", 0x2105, 0, false, 0, "clAsmUsbAta", 0xA0},
  };
  // The cases trace the JMicron port rule. For 0x2335, bit 0x04 of register 0x720F gives device
  // 0xA0 even when bit 0x40 is also set; 0x40 alone gives 0xB0; neither bit gives no object. For
  // 0x2352 and 0x2551, 0xB0 is chosen only when probe 1 answers and probe 2 returns 1. 0x2339
  // stays on 0xA0 despite those answers. 0x2336 and 0x0576 get no object.
  for (const Case& c : cases) {
    Fit("jmicron");
    Target().Bridge->Register720F = c.Register;
    Target().Bridge->Probe1Answers = c.Probe1;
    Target().Bridge->Probe2Answer = c.Probe2;
    // BridgeId is set directly, so CreateUsbBridgeAta picks the object from this id without a new
    // INQUIRY.
    Node->BridgeId = c.Id;
    std::unique_ptr<clScsi> scsi(Node->OpenScsi());
    std::unique_ptr<clAta> ata(CreateUsbBridgeAta(Node.get(), scsi.get()));
    // When no object is made, scsi still owns the handle and frees it at the end of the iteration.
    if (!ata) {
      EXPECT_STREQ(c.Class, "none") << c.Name;
      continue;
    }
    scsi.release();  // the bridge object owns it now
    EXPECT_TRUE(ata->IsKindOf(c.Class)) << c.Name;
    // PortDevice is the device byte that later appears in the JMicron CDBs, 0xB0 in the
    // second-port test.
    EXPECT_EQ(c.PortDevice, static_cast<clUsbAta*>(ata.get())->PortDevice) << c.Name;
  }
  // For 0x2335, port detection costs exactly one CDB. Its bytes 6 and 7 carry 0x720F, the register
  // whose value the Register720F field supplies.
  Fit("jmicron");
  Node->BridgeId = 0x2335;
  World.Calls.clear();
  std::unique_ptr<clScsi> scsi(Node->OpenScsi());
  std::unique_ptr<clAta> ata(CreateUsbBridgeAta(Node.get(), scsi.get()));
  // An object was created here and now holds the SCSI handle, so the unique_ptr must not free it
  // too.
  scsi.release();
  ASSERT_EQ(1u, Sent().size());
  EXPECT_EQ(Bytes({0xDF, 0x10, 0, 0, 2, 0, 0x72, 0x0F, 0, 0, 0, 0xFD}), Sent()[0].Cdb);
}

TEST_F(UsbBridgeTest, SatCommandsByteForByte) {
  Fit("sat");
  std::unique_ptr<clAta> ata(Node->OpenUsbAta());
  ASSERT_NE(nullptr, ata);
  ASSERT_TRUE(ata->IsKindOf("clSatUsbAta"));
  World.Calls.clear();
  // 1024 bytes, so the two-sector read further down fits in the same buffer.
  uint8_t data[1024];
  EXPECT_TRUE(ata->Identify(data));
  EXPECT_TRUE(ata->SmartReadData(data));
  EXPECT_TRUE(ata->SmartReadThresholds(data));
  EXPECT_TRUE(ata->SmartExecuteOffline(0x02));
  EXPECT_EQ(0, ata->SmartReturnStatus());
  IDEREGS r = {};
  EXPECT_FALSE(ata->ExecuteNoData(&r, &r));
  std::vector<LOGGED_CDB> sent = Sent();
  // There are four CDBs for six calls: on this dialect SmartReturnStatus returns 0 and the zeroed
  // ExecuteNoData returns false, and neither sends anything.
  ASSERT_EQ(4u, sent.size());
  EXPECT_EQ(Bytes({0xA1, 0x08, 0x0E, 0, 1, 0, 0, 0, 0xA0, 0xEC, 0, 0}), sent[0].Cdb);
  EXPECT_EQ(Bytes({0xA1, 0x08, 0x0E, 0xD0, 1, 0, 0x4F, 0xC2, 0xE0, 0xB0, 0, 0}), sent[1].Cdb);
  EXPECT_EQ(Bytes({0xA1, 0x08, 0x0E, 0xD1, 1, 0, 0x4F, 0xC2, 0xE0, 0xB0, 0, 0}), sent[2].Cdb);
  EXPECT_EQ(Bytes({0xA1, 0x06, 0x0E, 0xD4, 0, 0x02, 0x4F, 0xC2, 0xA0, 0xB0, 0, 0}), sent[3].Cdb);
  EXPECT_EQ(512u, sent[0].Length);
  EXPECT_FALSE(sent[3].DataIn);
  // The drive records the offline subcommand, which proves the 0x02 passed in reached it through
  // the CDB.
  EXPECT_EQ(0x02, Target().Ata->LastOfflineSubcommand);

  World.Calls.clear();
  std::vector<uint8_t> sectors(1024);
  // Each byte is i * 7 cut to eight bits, so a shifted or truncated round trip shows up in the
  // memcmp.
  for (size_t i = 0; i < sectors.size(); ++i) sectors[i] = static_cast<uint8_t>(i * 7);
  const uint64_t lba = 0x123456789ABCull;
  ASSERT_TRUE(ata->WriteSectors(lba, 2, sectors.data(), 512));
  ASSERT_TRUE(ata->ReadSectors(lba, 2, data, 512));
  EXPECT_EQ(0, memcmp(data, sectors.data(), 1024));
  sent = Sent();
  ASSERT_EQ(2u, sent.size());
  // LBA 0x123456789ABC is spread over bytes 7 to 12 as 0x56, 0xBC, 0x34, 0x9A, 0x12, 0x78, that is
  // bits 31-24, 7-0, 39-32, 15-8, 47-40 and 23-16. Byte 6 holds the sector count 2.
  EXPECT_EQ(Bytes({0x85, 0x0B, 0x06, 0, 0, 0, 2, 0x56, 0xBC, 0x34, 0x9A, 0x12, 0x78, 0xE0, 0x34, 0}), sent[0].Cdb);
  EXPECT_EQ(Bytes({0x85, 0x09, 0x0E, 0, 0, 0, 2, 0x56, 0xBC, 0x34, 0x9A, 0x12, 0x78, 0xE0, 0x24, 0}), sent[1].Cdb);
  // The read moves 2 sectors of 512 bytes, so 1024 bytes come back.
  EXPECT_EQ(1024u, sent[1].Length);
  ata->Close();
}

TEST_F(UsbBridgeTest, JMicronCommandsOnTheSecondPort) {
  // The j352 tag makes the open identify the bridge as 0x2352, which the node keeps.
  Fit("jmicron", Text("j352"));
  std::unique_ptr<clAta> ata(Node->OpenUsbAta());
  ASSERT_NE(nullptr, ata);
  ASSERT_TRUE(ata->IsKindOf("clJmUsbAta"));
  EXPECT_EQ(0x2352, Node->BridgeId);
  World.Calls.clear();
  uint8_t data[512];
  EXPECT_TRUE(ata->Identify(data));
  EXPECT_TRUE(ata->SmartReadData(data));
  EXPECT_EQ(SMART_STATUS_GOOD, ata->SmartReturnStatus());
  Target().Ata->Status = SMART_STATUS_EXCEEDED;
  EXPECT_EQ(SMART_STATUS_EXCEEDED, ata->SmartReturnStatus());
  Target().Ata->Status = 0x4F00;
  EXPECT_EQ(0, ata->SmartReturnStatus());  // the same value as a failed command
  std::vector<LOGGED_CDB> sent = Sent();
  // There are five CDBs: identify, SMART read data and three status reads. Only the first three
  // are checked byte for byte.
  ASSERT_EQ(5u, sent.size());
  // The device byte 0xB0 in byte 10 of all three shows the object sits on the second port.
  EXPECT_EQ(Bytes({0xDF, 0x10, 0, 0x02, 0x00, 0, 0, 0, 0, 0, 0xB0, 0xEC}), sent[0].Cdb);
  EXPECT_EQ(Bytes({0xDF, 0x10, 0, 0x02, 0x00, 0xD0, 0, 0, 0x4F, 0xC2, 0xB0, 0xB0}), sent[1].Cdb);
  EXPECT_EQ(Bytes({0xDF, 0x10, 0, 0, 1, 0xDA, 0, 0, 0x4F, 0xC2, 0xB0, 0xB0}), sent[2].Cdb);
  // A status read fetches two bytes.
  EXPECT_EQ(2u, sent[2].Length);
  IDEREGS r = {};
  EXPECT_FALSE(ata->ExecuteNoData(&r, &r));
  World.Calls.clear();
  // These registers ask for device 0xA0. The no-data CDB keeps that value, while the data-out CDB
  // below carries the port's 0xB0.
  IDEREGS offline = MakeSmartRegisters(SMART_EXECUTE_OFFLINE, 0xA0, 0, 1);
  ata->ExecuteNoData(&offline, nullptr);
  const uint8_t payload[2] = {1, 2};
  ata->ExecuteDataOut(&offline, payload, sizeof payload);
  sent = Sent();
  ASSERT_EQ(2u, sent.size());
  EXPECT_EQ(Bytes({0xDF, 0, 0, 0, 0, 0xD4, 0, 1, 0x4F, 0xC2, 0xA0, 0xB0}), sent[0].Cdb);
  // Without data, byte 4 is 0; the data-out CDB carries the payload's 2 bytes there.
  EXPECT_EQ(0u, sent[0].Length);
  EXPECT_EQ(Bytes({0xDF, 0, 0, 0, 2, 0xD4, 0, 1, 0x4F, 0xC2, 0xB0, 0xB0}), sent[1].Cdb);
  EXPECT_EQ(Bytes({1, 2}), sent[1].DataOut);
  ata->Close();
}

TEST_F(UsbBridgeTest, ASMediaCommandsAndRegisterReadBack) {
  Fit("asmedia");
  std::unique_ptr<clAta> ata(Node->OpenUsbAta());
  ASSERT_NE(nullptr, ata);
  ASSERT_TRUE(ata->IsKindOf("clAsmUsbAta"));
  World.Calls.clear();
  uint8_t data[512];
  EXPECT_TRUE(ata->Identify(data));
  Target().Ata->Status = SMART_STATUS_EXCEEDED;
  EXPECT_EQ(SMART_STATUS_EXCEEDED, ata->SmartReturnStatus());
  std::vector<LOGGED_CDB> sent = Sent();
  // Two calls produce three CDBs, because the status check sends a no-data 0xE6 command and then
  // reads 12 register bytes back with 0xE7, from which the status comes.
  ASSERT_EQ(3u, sent.size());
  EXPECT_EQ(Bytes({0xE6, 0, 0, 0, 0xEC, 0, 0, 0, 0, 0xE0, 0, 0, 0, 0, 0, 0}), sent[0].Cdb);
  EXPECT_EQ(Bytes({0xE6, 0, 0, 0, 0xB0, 0xDA, 0, 0x4F, 0xC2, 0xE0, 0, 0, 0, 0, 0, 0}), sent[1].Cdb);
  EXPECT_FALSE(sent[1].DataIn);
  EXPECT_EQ(Bytes({0xE7, 0, 0, 0, 0, 0}), sent[2].Cdb);
  EXPECT_EQ(12u, sent[2].Length);
  World.Calls.clear();
  // Neither call reaches the device: the data-in with null registers and the data-out with a SMART
  // read-data register set are both refused before any CDB.
  EXPECT_FALSE(ata->ExecuteDataIn(nullptr, data, 256));
  IDEREGS r = MakeSmartRegisters(SMART_READ_DATA, 0xE0);
  EXPECT_FALSE(ata->ExecuteDataOut(&r, data, 512));
  EXPECT_TRUE(Sent().empty());
  ata->Close();
}

TEST_F(UsbBridgeTest, SatIsTriedFirstAndTheBridgeIdIsKept) {
  Fit("jmicron", Text("j352"));
  Target().Bridge->Sat = true;  // a JMicron chip that also speaks SAT
  std::unique_ptr<clAta> ata(Node->OpenUsbAta());
  ASSERT_NE(nullptr, ata);
  // SAT is tried before the JMicron dialect and wins here, yet the id found from INQUIRY stays on
  // the node.
  EXPECT_TRUE(ata->IsKindOf("clSatUsbAta"));
  EXPECT_EQ(0x2352, Node->BridgeId);
  ata.reset();
  World.Calls.clear();
  // A second open must reuse the stored BridgeId, so no INQUIRY (opcode 0x12) may be sent.
  ata.reset(Node->OpenUsbAta());
  for (const LOGGED_CDB& c : Sent()) EXPECT_NE(0x12, c.Cdb[0]) << "INQUIRY again";
}

TEST_F(UsbBridgeTest, ABridgeThatAnswersNoDialectGivesNothing) {
  struct Case {
    const char* Kind;
    std::vector<uint8_t> Tag;
    uint16_t Id;
  } cases[] = {{"none", {}, 0}, {"none", Text("j336"), 0x2336}, {"jmicron-nvme", {}, 0}};
  for (const Case& c : cases) {
    Fit(c.Kind, c.Tag);
    // BridgeId is cleared so that every case identifies afresh; the j336 case then leaves 0x2336
    // on the node even though no object results.
    Node->BridgeId = 0;
    World.Calls.clear();
    std::unique_ptr<clAta> ata(Node->OpenUsbAta());
    EXPECT_EQ(nullptr, ata) << c.Kind;
    EXPECT_EQ(c.Id, Node->BridgeId) << c.Kind;
    // A failed open closes every handle it opened.
    EXPECT_EQ(0u, World.OpenHandleCount());
    // Foreign CDBs end in CHECK CONDITION, not in a failed request; the
    // identified 0x2336 bridge gets only the SAT attempt.
    for (const SimCall& call : World.CallsWithCode(0x4D004)) EXPECT_TRUE(call.Ok);
    for (const LOGGED_CDB& sent : Sent()) EXPECT_NE(0xDF, sent.Cdb[0]) << c.Kind;
  }
}

TEST_F(UsbBridgeTest, ASMediaNvmeThreePhaseCommands) {
  Fit("asmedia-nvme");
  std::unique_ptr<clNvme> nvme(Node->CreateNvme());
  ASSERT_NE(nullptr, nvme);
  ASSERT_TRUE(nvme->IsKindOf("clAsmUsbNvme"));
  char model[41];
  // The model comes back padded to its field with spaces, which is why the comparison includes the
  // trailing space.
  ASSERT_TRUE(GetNvmeModel(nvme.get(), model));
  EXPECT_EQ(0, strncmp(model, "DRIVE MODEL ", 12));
  World.Calls.clear();
  uint8_t log[512];
  EXPECT_TRUE(nvme->GetLogPage(2, 127, log, sizeof log));
  uint8_t reply[4];
  uint8_t completion[16];
  uint8_t entry[64];
  BuildNvmeEntry(entry, NVME_OP_SECURITY_RECEIVE, 0, 0x01000100, 4);
  EXPECT_TRUE(nvme->AdminDataIn(true, entry, reply, sizeof reply, completion));
  EXPECT_TRUE(nvme->SecurityReceive(1, 1, reply, sizeof reply));
  std::vector<LOGGED_CDB> sent = Sent();
  // There are seven CDBs: GetLogPage sends one 0xE6 CDB, and each security receive runs three
  // phases.
  ASSERT_EQ(7u, sent.size());
  // Byte 3 holds log page 2, and byte 7 holds the 127 passed to GetLogPage (0x7F).
  EXPECT_EQ(Bytes({0xE6, 0x02, 0, 2, 0, 0, 0, 0x7F, 0, 0, 0, 0, 0, 0, 0, 0}), sent[0].Cdb);
  // Byte 2 counts the phases 0x80, 0x81, 0x82, and byte 13 holds each phase's length: 0x40 for the
  // 64-byte entry sent out, 4 for the reply, 0x10 for the 16-byte completion. Byte 3 is 0 for an
  // admin command.
  EXPECT_EQ(Bytes({0xEA, 0x5A, 0x80, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0}), sent[1].Cdb);
  EXPECT_EQ(std::vector<uint8_t>(entry, entry + 64), sent[1].DataOut);
  EXPECT_EQ(Bytes({0xEB, 0x5A, 0x81, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0}), sent[2].Cdb);
  EXPECT_EQ(Bytes({0xEB, 0x5A, 0x82, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0}), sent[3].Cdb);
  EXPECT_EQ(16u, sent[3].Length);
  EXPECT_EQ(Bytes({0, 0, 0, 0x10}), std::vector<uint8_t>(reply, reply + 4));
  // Without data the data phase is a data-in of length 0; a non-admin command has q = 1.
  World.Calls.clear();
  EXPECT_TRUE(nvme->AdminNoData(false, entry, nullptr));
  sent = Sent();
  ASSERT_EQ(3u, sent.size());
  EXPECT_EQ(Bytes({0xEB, 0x5A, 0x81, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), sent[1].Cdb);
  EXPECT_TRUE(sent[1].DataIn);
  EXPECT_EQ(0u, sent[1].Length);
  // A failing first phase stops the command.
  World.Calls.clear();
  BuildNvmeEntry(entry, 0x7F, 0, 0, 0);
  Target().Bridge->Dialect = SimDialect::None;
  EXPECT_FALSE(nvme->AdminDataIn(true, entry, reply, sizeof reply, nullptr));
  // Only the first phase went out before the failure stopped the command.
  EXPECT_EQ(1u, Sent().size());
  nvme->Close();
}

TEST_F(UsbBridgeTest, JMicronNvmeCommandBlockAndCompletion) {
  Fit("jmicron-nvme");
  // Calls are cleared before CreateNvme, so the CDBs sent while choosing the bridge object are
  // counted.
  World.Calls.clear();
  std::unique_ptr<clNvme> nvme(Node->CreateNvme());
  ASSERT_NE(nullptr, nvme);
  ASSERT_TRUE(nvme->IsKindOf("clJmUsbNvme"));
  std::vector<LOGGED_CDB> sent = Sent();
  // INQUIRY of the ASMedia chip test, then the JMicron identify.
  ASSERT_EQ(3u, sent.size());
  EXPECT_EQ(Bytes({0x12, 0, 0, 0, 38, 0}), sent[0].Cdb);
  EXPECT_EQ(Bytes({0xA1, 0x80, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}), sent[1].Cdb);
  // The 512-byte block starts with an 8-byte header beginning "NVME". The NVMe entry follows at
  // offset 8, so offset 8 + 40 is the entry's command dword 10, which is 1 here.
  ASSERT_EQ(512u, sent[1].DataOut.size());
  EXPECT_EQ(Text("NVME"), std::vector<uint8_t>(sent[1].DataOut.begin(), sent[1].DataOut.begin() + 4));
  EXPECT_EQ(0x06, sent[1].DataOut[8]);
  EXPECT_EQ(1u, GetLe32(&sent[1].DataOut[8 + 40]));
  // The completion is read as 16 bytes, 0x10 in byte 4.
  EXPECT_EQ(Bytes({0xA1, 0x82, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0}), sent[2].Cdb);
  World.Calls.clear();
  uint8_t completion[16];
  uint8_t log[512];
  uint8_t entry[64];
  BuildNvmeEntry(entry, NVME_OP_GET_LOG_PAGE, NVME_ALL_NAMESPACES, 2 | (127u << 16), 0);
  EXPECT_TRUE(nvme->AdminDataIn(true, entry, log, sizeof log, completion));
  EXPECT_TRUE(nvme->GetLogPage(2, 127, log, sizeof log));
  sent = Sent();
  ASSERT_EQ(5u, sent.size());
  EXPECT_EQ(Bytes({0xA1, 0x8F, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}), sent[2].Cdb);
  // Dword 10 traced: 2 | (127 << 16) = 0x007F0002. The namespace dword at entry offset 4 is all
  // ones, matching the NVME_ALL_NAMESPACES of the hand-built entry.
  EXPECT_EQ(0x007F0002u, GetLe32(&sent[3].DataOut[8 + 40]));
  EXPECT_EQ(0xFFFFFFFFu, GetLe32(&sent[3].DataOut[8 + 4]));
  nvme->Close();
}

}  // namespace
