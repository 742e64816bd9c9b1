// Sector access and drive parameters through BIOS Int 13h in nested V86
// execution: chunks of six sectors, the registers and buffers of each call,
// geometry decoding and the 64-bit sector count.

#include "tests/driver9x/Driverfixture.h"

namespace {

// Gives drive 0x80 2^34 sectors and seeds the client registers with marked values. Teardown can
// then check that every BIOS call was nested, each state save had its restore, no V86 buffer
// stayed held and the client registers came back.
class BiosSectorTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    Sim.Disk(0x80).TotalSectors = 1ull << 34;
    Sim.ClientRegs().Eax = 0x11112222;
    Sim.ClientRegs().Edx = 0x33334444;
    Sim.ClientRegs().Ds = 0x0ABC;
    Sim.ClientRegs().Flags = 0x0202;
    Before = Sim.ClientRegs();
  }
  void TearDown() override {
    EXPECT_EQ(Sim.SaveCount, Sim.RestoreCount);
    EXPECT_EQ(0u, Sim.V86BuffersHeld());
    const VXD_CLIENT_REGS& r = Sim.ClientRegs();
    EXPECT_TRUE(r.Eax == Before.Eax && r.Edx == Before.Edx && r.Ds == Before.Ds && r.Flags == Before.Flags)
        << "client state restored";
    for (const SIM_BIOS_CALL& call : Sim.BiosCalls) EXPECT_TRUE(call.Nested);
    DriverTest::TearDown();
  }
  uint32_t Read(uint8_t drive, uint64_t first, uint16_t count, std::vector<uint8_t>* out) {
    // The output buffer is sized for exactly count sectors of 512 bytes.
    return Call(VEXODISK_IOCTL_BIOS_READ, BiosRequest(drive, first, count), count * SECTOR_SIZE, out, &LastReturned);
  }
  std::vector<uint8_t> Params(uint8_t drive, uint32_t* status, uint8_t fill = 0) {
    std::vector<uint8_t> out(DRIVE_PARAMS_SIZE, fill);
    *status = Call(VEXODISK_IOCTL_DRIVE_PARAMS, {drive}, DRIVE_PARAMS_SIZE, &out, &LastReturned);
    return out;
  }
  VXD_CLIENT_REGS Before;
  uint32_t LastReturned = 0;
};

TEST_F(BiosSectorTest, ReadOfThirteenSectorsTakesThreeCalls) {
  std::vector<uint8_t> out;
  ASSERT_EQ(VEXODISK_STATUS_SUCCESS, Read(0x80, 500, 13, &out));
  EXPECT_EQ(13u * 512, LastReturned);
  EXPECT_EQ(Pattern(500, 13), out);
  ASSERT_EQ(3u, Sim.BiosCalls.size());
  // 13 sectors go as chunks of 6, 6 and 1 starting at 500, 506 and 512, each with function 42h in
  // AH and the drive in DL.
  uint8_t counts[] = {6, 6, 1};
  uint64_t starts[] = {500, 506, 512};
  for (size_t i = 0; i < 3; ++i) {
    const SIM_BIOS_CALL& c = Sim.BiosCalls[i];
    EXPECT_EQ(0x42u, (c.Regs.Eax >> 8) & 0xFF);
    EXPECT_EQ(0x80u, c.Regs.Edx & 0xFF);
    EXPECT_EQ(c.Regs.Ds, c.Regs.AltDs);
    // The packet address formed from DS and SI, segment times 16 plus offset, must lie below 1 MB.
    EXPECT_LT((static_cast<uint32_t>(c.Regs.Ds) << 4) + (c.Regs.Esi & 0xFFFF), 0x100000u) << "below 1 MB";
    EXPECT_EQ(counts[i], c.Count);
    EXPECT_EQ(starts[i], c.Start);
  }
}

TEST_F(BiosSectorTest, DiskAddressPacketHasTheExtendedLayout) {
  std::vector<uint8_t> out;
  ASSERT_EQ(VEXODISK_STATUS_SUCCESS, Read(0x80, 0x123456789ull, 2, &out));
  uint32_t image = Sim.Driver()->GetImageBase();
  std::vector<uint8_t> dap = Sim.Peek(image + IMAGE_BIOS_PACKET, 16);
  // The packet in the image is 16 bytes: size 0x10 at 0, the sector count at 2, the buffer's V86
  // address at 4 and the 64-bit start at 8. The drive byte is kept in its own image field.
  EXPECT_EQ(0x10, dap[0]);
  EXPECT_EQ(0, dap[1]);
  EXPECT_EQ(2, dap[2]);
  EXPECT_EQ(0, dap[3]);
  EXPECT_NE(0u, Get(dap, 4, 4)) << "the V86 address of the data buffer";
  EXPECT_EQ(0x123456789ull, Get(dap, 8, 8));
  EXPECT_EQ(0x80, Sim.Peek(image + IMAGE_BIOS_DRIVE, 1)[0]);
}

TEST_F(BiosSectorTest, WriteOfSixSectorsIsOneCall) {
  std::vector<uint8_t> data = Pattern(900, 6);
  for (uint8_t& b : data) b = static_cast<uint8_t>(~b);
  uint32_t returned = 9;
  ASSERT_EQ(VEXODISK_STATUS_SUCCESS,
            Call(VEXODISK_IOCTL_BIOS_WRITE, BiosRequest(0x80, 20, 6, data), 0, nullptr, &returned));
  EXPECT_EQ(0u, returned);
  ASSERT_EQ(1u, Sim.BiosCalls.size());
  EXPECT_EQ(0x4300u, Sim.BiosCalls[0].Regs.Eax & 0xFFFF) << "write without verify";
  for (uint32_t s = 0; s < 6; ++s) {
    EXPECT_EQ(std::vector<uint8_t>(data.begin() + s * 512, data.begin() + (s + 1) * 512),
              Sim.ReadDiskSector(0x80, 20 + s));
  }
  // Data one byte short of 6 * 512 fails before any BIOS call.
  std::vector<uint8_t> shortData(data.begin(), data.end() - 1);
  EXPECT_EQ(VEXODISK_STATUS_FAILURE, Call(VEXODISK_IOCTL_BIOS_WRITE, BiosRequest(0x80, 20, 6, shortData), 0));
  EXPECT_EQ(1u, Sim.BiosCalls.size());
}

TEST_F(BiosSectorTest, ChunkAcrossFourGibiSectorsCarriesIntoTheHighHalf) {
  std::vector<uint8_t> out;
  ASSERT_EQ(VEXODISK_STATUS_SUCCESS, Read(0x80, 0xFFFFFFFCull, 13, &out));
  ASSERT_EQ(3u, Sim.BiosCalls.size());
  // Chunk starts are 64-bit: 0xFFFFFFFC + 6 = 0x100000002, and 6 more gives 0x100000008.
  EXPECT_EQ(0x100000002ull, Sim.BiosCalls[1].Start);
  EXPECT_EQ(0x100000008ull, Sim.BiosCalls[2].Start);
  EXPECT_EQ(Pattern(0xFFFFFFFCull, 13), out);
}

TEST_F(BiosSectorTest, WithoutExtensionsTheReadFailsAndTheBufferStays) {
  Sim.Disk(0x80).Extensions = false;
  // A failed read leaves the caller's buffer as it was and returns 0 bytes.
  std::vector<uint8_t> out(1024, 0x5A);
  EXPECT_EQ(VEXODISK_STATUS_FAILURE, Read(0x80, 0, 2, &out));
  EXPECT_EQ(std::vector<uint8_t>(1024, 0x5A), out);
  EXPECT_EQ(0u, LastReturned);
  EXPECT_EQ(VEXODISK_STATUS_FAILURE, Read(0x85, 0, 2, &out)) << "no such drive";
}

TEST_F(BiosSectorTest, ShortV86SpaceFailsWithoutCallingTheBios) {
  std::vector<uint8_t> out;
  // None of these sizes is enough for six sectors, not even 8 bytes past their 3072 data bytes. A
  // failing V86 allocation also stops the read before the BIOS is called.
  for (uint32_t space : {0u, 1000u, 3072u + 8u}) {
    Sim.V86Space = space;
    EXPECT_EQ(VEXODISK_STATUS_FAILURE, Read(0x80, 0, 6, &out)) << space;
  }
  Sim.V86Space = 0x10000;
  Sim.V86Fails = true;
  EXPECT_EQ(VEXODISK_STATUS_FAILURE, Read(0x80, 0, 6, &out));
  EXPECT_TRUE(Sim.BiosCalls.empty());
}

TEST_F(BiosSectorTest, BufferSizesFollowTheCount) {
  std::vector<uint8_t> out;
  // An output of 1023 bytes is one short of 2 * 512, a count of 0 is refused, and a header one
  // byte short is refused, all before the BIOS is called.
  EXPECT_EQ(VEXODISK_STATUS_FAILURE, Call(VEXODISK_IOCTL_BIOS_READ, BiosRequest(0x80, 0, 2), 1023, &out));
  EXPECT_EQ(VEXODISK_STATUS_FAILURE, Call(VEXODISK_IOCTL_BIOS_READ, BiosRequest(0x80, 0, 0), 1024, &out));
  std::vector<uint8_t> header = BiosRequest(0x80, 0, 1);
  header.pop_back();
  EXPECT_EQ(VEXODISK_STATUS_FAILURE, Call(VEXODISK_IOCTL_BIOS_READ, header, 512, &out));
  EXPECT_TRUE(Sim.BiosCalls.empty());
}

TEST_F(BiosSectorTest, DriveParametersDecodeGeometryAndTotalSectors) {
  // Cylinders are CH with the top two bits of CL as bits 8 and 9, plus 1; sectors are the low six
  // bits of CL; heads are DH plus 1. CX 0xFFFF with DX 0xFE00 gives 0x3FF + 1 = 1024, 63 and 255,
  // and CX 0x00C1 gives 0x300 + 1 = 769 cylinders and 1 sector.
  struct {
    uint16_t Cx, Dx;
    uint32_t Cylinders, Heads, Sectors;
  } cases[] = {{0xFFFF, 0xFE00, 1024, 255, 63}, {0x3F11, 0x0F01, 0x3F + 1, 16, 17}, {0x00C1, 0x0001, 769, 1, 1}};
  for (auto c : cases) {
    Sim.Disk(0x80).GeometryCx = c.Cx;
    Sim.Disk(0x80).GeometryDx = c.Dx;
    uint32_t status = 0;
    std::vector<uint8_t> reply = Params(0x80, &status);
    EXPECT_EQ(VEXODISK_STATUS_SUCCESS, status);
    EXPECT_EQ(20u, LastReturned);
    EXPECT_EQ(1ull << 34, Get(reply, 0, 8)) << "all 64 bits of the count";
    EXPECT_EQ(c.Cylinders, Get(reply, 8, 4)) << std::hex << c.Cx;
    EXPECT_EQ(c.Heads, Get(reply, 12, 4));
    EXPECT_EQ(c.Sectors, Get(reply, 16, 4));
  }
  const SIM_BIOS_CALL& last = Sim.BiosCalls.back();
  // Function 08h runs first and function 48h last, and the 48h buffer starts with the size word
  // 0x4A.
  EXPECT_EQ(0x48u, (last.Regs.Eax >> 8) & 0xFF);
  EXPECT_EQ(0x4A, last.Count) << "the parameter buffer's size word";
  EXPECT_EQ(0x0800u, Sim.BiosCalls[0].Regs.Eax & 0xFFFF);
}

TEST_F(BiosSectorTest, GeometryOfZeroCountsAsFailureAndLeavesTheFields) {
  Sim.Disk(0x80).GeometryCx = 0;
  Sim.Disk(0x80).GeometryDx = 0;
  uint32_t status = 0;
  std::vector<uint8_t> reply = Params(0x80, &status, 0x77);
  // All-zero geometry still answers success with the count, but the geometry fields keep the
  // caller's 0x77 bytes.
  EXPECT_EQ(VEXODISK_STATUS_SUCCESS, status);
  EXPECT_EQ(1ull << 34, Get(reply, 0, 8));
  for (size_t i = 8; i < 20; ++i) EXPECT_EQ(0x77, reply[i]) << i;
}

TEST_F(BiosSectorTest, DriveWithoutBiosDiskKeepsTheCallersZeros) {
  uint32_t status = 1;
  std::vector<uint8_t> reply = Params(0x83, &status);
  // Drive 0x83 has no disk, yet the call succeeds with 20 bytes returned and the zeros untouched.
  // Without extensions the geometry is filled but the count keeps the fill.
  EXPECT_EQ(VEXODISK_STATUS_SUCCESS, status);
  EXPECT_EQ(20u, LastReturned);
  EXPECT_EQ(std::vector<uint8_t>(20, 0), reply);
  Sim.Disk(0x80).Extensions = false;
  reply = Params(0x80, &status, 0x11);
  EXPECT_EQ(1024u, Get(reply, 8, 4)) << "geometry without the extensions";
  EXPECT_EQ(0x1111111111111111ull, Get(reply, 0, 8));
}

TEST_F(BiosSectorTest, DriveParametersNeedOneInputByteAndTwentyOutputBytes) {
  std::vector<uint8_t> out(19, 0);
  uint32_t returned = 5;
  // 19 output bytes fail and set the returned count to 0, and an empty input fails too; neither
  // calls the BIOS.
  EXPECT_EQ(VEXODISK_STATUS_FAILURE, Call(VEXODISK_IOCTL_DRIVE_PARAMS, {0x80}, 19, &out, &returned));
  EXPECT_EQ(0u, returned);
  EXPECT_EQ(VEXODISK_STATUS_FAILURE, Call(VEXODISK_IOCTL_DRIVE_PARAMS, {}, 20, &out, &returned));
  EXPECT_TRUE(Sim.BiosCalls.empty());
}

TEST_F(BiosSectorTest, DriveParametersIntoUnmappedMemoryFail) {
  uint32_t in = Sim.HeapAllocate(1);
  Sim.Poke(in, {0x80});
  uint32_t node = Sim.Driver()->FindHandle(Handle, Process);
  EXPECT_EQ(VEXODISK_STATUS_FAILURE,
            Sim.Driver()->DispatchDiskIoctl(node, VEXODISK_IOCTL_DRIVE_PARAMS, in, 1, 0x7FFF0000, 20, 0));
  EXPECT_TRUE(Sim.BiosCalls.empty());
  Sim.HeapFree(in);
}

TEST_F(BiosSectorTest, NoV86SpaceForTheParameterBufferLeavesTheCount) {
  // 40 bytes of V86 space cannot hold the 0x4A-byte parameter buffer, so function 48h is skipped:
  // the count keeps the fill while the 08h geometry is still written.
  Sim.V86Space = 40;
  uint32_t status = 1;
  std::vector<uint8_t> reply = Params(0x80, &status, 0x22);
  EXPECT_EQ(VEXODISK_STATUS_SUCCESS, status);
  EXPECT_EQ(1024u, Get(reply, 8, 4));
  EXPECT_EQ(0x2222222222222222ull, Get(reply, 0, 8));
  EXPECT_EQ(1u, Sim.BiosCalls.size()) << "only function 08h ran";
}

}  // namespace
