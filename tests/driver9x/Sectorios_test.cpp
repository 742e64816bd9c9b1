// Sector reads and writes through the IOS: chunking by the maximum transfer,
// the I/O packet's fields, completion, failures and the bounded wait.

#include <thread>

#include "tests/driver9x/Driverfixture.h"

namespace {

// Each test starts with one configured disk, unit 0x81. Its expansion length 0x30 and VRP
// 0xC3450000 reappear in the packet checks below.
class IosSectorTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    SIM_DCB_SPEC spec;
    spec.Unit = 0x81;
    spec.ExpansionLength = 0x30;
    spec.MaxSgElements = 5;
    spec.Vrp = 0xC3450000;
    Dcb = ConfigureDisk(spec);
    // At 2^33 sectors, reads that cross the 2^32-sector boundary stay inside the disk.
    Sim.Disk(0x81).TotalSectors = 1ull << 33;
  }
  // An outSize of 0 means exactly count sectors, for example 300 × 512 = 153600 bytes. A nonzero
  // value lets a test pass a mismatched buffer. LastReturned keeps the driver's byte count for
  // later checks.
  uint32_t Read(uint64_t first, uint16_t count, std::vector<uint8_t>* out, uint32_t outSize = 0) {
    uint32_t returned = 0;
    uint32_t status = Call(VEXODISK_IOCTL_IOS_READ, IosRequest(Dcb, first, count),
                           outSize ? outSize : count * SECTOR_SIZE, out, &returned);
    LastReturned = returned;
    return status;
  }
  uint32_t Dcb = 0;
  uint32_t LastReturned = 0;
};

TEST_F(IosSectorTest, ReadOfThreeHundredSectorsGoesInChunksOfTheMaxTransfer) {
  // The heap count is taken after setup, so the final check shows that the read freed every block
  // it allocated.
  size_t blocks = Sim.LiveHeapBlocks();
  std::vector<uint8_t> out;
  ASSERT_EQ(VEXODISK_STATUS_SUCCESS, Read(1000, 300, &out));
  EXPECT_EQ(300u * 512, LastReturned);
  EXPECT_EQ(Pattern(1000, 300), out);
  ASSERT_EQ(3u, Sim.IosRequests.size());
  // The chunks sum to 300 (128 + 128 + 44), and each start is the previous start plus 128.
  uint32_t counts[] = {128, 128, 44};
  uint64_t starts[] = {1000, 1128, 1256};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(counts[i], Sim.IosRequests[i].Count());
    EXPECT_EQ(starts[i], Sim.IosRequests[i].Start());
    EXPECT_EQ(IOR_READ, Sim.IosRequests[i].Function());
  }
  EXPECT_EQ(3, Sim.CriteriaCalls);
  EXPECT_EQ(3, Sim.Completions);
  EXPECT_EQ(0u, Sim.LiveIopBlocks()) << "every packet freed";
  EXPECT_EQ(blocks, Sim.LiveHeapBlocks()) << "markers and the transfer block freed";
}

TEST_F(IosSectorTest, PacketCarriesTheFieldsOfTheRequest) {
  std::vector<uint8_t> out;
  ASSERT_EQ(VEXODISK_STATUS_SUCCESS, Read(77, 2, &out));
  ASSERT_EQ(1u, Sim.IosRequests.size());
  const SIM_IOS_REQUEST& r = Sim.IosRequests[0];
  const std::vector<uint8_t>& b = r.Bytes;
  // The offsets passed to Field32 are relative to the request that follows the IOP header, as the
  // raw byte checks at IOP_SIZE + 0x4C show.
  uint32_t ior = r.Iop + IOP_SIZE;
  EXPECT_EQ(Dcb, r.Dcb);
  EXPECT_EQ(0u, r.Calldown);
  EXPECT_EQ(Dcb, Get(b, 0x04, 4)) << "physical DCB (the factory's DCBs are their own)";
  EXPECT_EQ(Dcb, Get(b, 0x08, 4));
  EXPECT_EQ(0u, Get(b, 0x10, 4));
  EXPECT_EQ(0u, r.Field32(0x00));
  EXPECT_EQ(0u, r.Field32(0x04) & 0xFFFF);
  EXPECT_EQ(0xC09u, r.Field32(0x08));
  EXPECT_NE(0u, r.Field32(0x0C));
  // The start is split across two words: the low half at 0x10 and the high half at 0x14.
  EXPECT_EQ(77u, r.Field32(0x10));
  EXPECT_EQ(0u, r.Field32(0x14));
  EXPECT_EQ(2u, r.Field32(0x18));
  EXPECT_NE(0u, r.Field32(0x1C));
  // This is the DCB's expansion length 0x30 from SetUp plus 0x64.
  EXPECT_EQ(0x30u + 0x64, r.Field32(0x20));
  EXPECT_NE(0u, r.Field32(0x40)) << "the wait marker";
  EXPECT_EQ(0xC3450000u, r.Field32(0x44));
  // This field points back into the packet's own request block.
  EXPECT_EQ(ior + 0x58, r.Field32(0x48));
  EXPECT_EQ(0, b[IOP_SIZE + 0x4C]);
  EXPECT_EQ(0x81, b[IOP_SIZE + 0x4D]);
}

TEST_F(IosSectorTest, ChunkAcrossFourGibiSectorsCarriesIntoTheHighHalf) {
  std::vector<uint8_t> out;
  // 0xFFFFFF80 + 128 = 0x100000000, so the second chunk's start has high word 1 and low word 0.
  ASSERT_EQ(VEXODISK_STATUS_SUCCESS, Read(0xFFFFFF80ull, 300, &out));
  ASSERT_EQ(3u, Sim.IosRequests.size());
  EXPECT_EQ(0xFFFFFF80ull, Sim.IosRequests[0].Start());
  EXPECT_EQ(0x100000000ull, Sim.IosRequests[1].Start());
  EXPECT_EQ(0x100000080ull, Sim.IosRequests[2].Start());
  EXPECT_EQ(1u, Sim.IosRequests[1].Field32(0x14));
  EXPECT_EQ(Pattern(0xFFFFFF80ull, 300), out);
}

TEST_F(IosSectorTest, BufferSizesFollowTheCount) {
  std::vector<uint8_t> out;
  // Two sectors need 1024 bytes, so 1023 fails and nothing is reported returned.
  EXPECT_EQ(VEXODISK_STATUS_FAILURE, Read(0, 2, &out, 1023));
  EXPECT_EQ(0u, LastReturned);
  EXPECT_EQ(VEXODISK_STATUS_SUCCESS, Read(0, 2, &out, 1024));
  EXPECT_EQ(1024u, LastReturned);
  EXPECT_EQ(VEXODISK_STATUS_FAILURE, Read(0, 0, &out, 1024)) << "count 0";
  uint32_t returned = 0;
  // A valid header for one sector, shortened by one byte.
  std::vector<uint8_t> shortHeader = IosRequest(Dcb, 0, 1);
  shortHeader.pop_back();
  EXPECT_EQ(VEXODISK_STATUS_FAILURE, Call(VEXODISK_IOCTL_IOS_READ, shortHeader, 512, &out, &returned));
  std::vector<uint8_t> data = Pattern(5, 1);
  // The first byte is flipped so the written sector differs from the pattern and the readback
  // proves the write landed.
  data[0] ^= 0xFF;
  std::vector<uint8_t> write = IosRequest(Dcb, 9, 1, data);
  write.pop_back();
  // With one byte removed, the request is one byte short of a header plus one full sector. Only
  // 526 bytes is accepted below.
  EXPECT_EQ(VEXODISK_STATUS_FAILURE, Call(VEXODISK_IOCTL_IOS_WRITE, write, 0, nullptr, &returned)) << "525 bytes";
  // The one request that reached the IOS is the successful 1024-byte read. Every malformed request
  // was rejected before a packet was built.
  EXPECT_EQ(1u, Sim.IosRequests.size()) << "only the good read reached the IOS";
  write.push_back(data.back());
  EXPECT_EQ(VEXODISK_STATUS_SUCCESS, Call(VEXODISK_IOCTL_IOS_WRITE, write, 0, nullptr, &returned)) << "526 bytes";
  EXPECT_EQ(0u, returned);
  EXPECT_EQ(data, Sim.ReadDiskSector(0x81, 9));
}

TEST_F(IosSectorTest, WriteOfManyChunksLandsInOrder) {
  std::vector<uint8_t> data = Pattern(5000, 200);
  // XOR with 0x5A makes the data differ from the pattern the disk already returns.
  for (uint8_t& byte : data) byte ^= 0x5A;
  // returned starts nonzero so the test sees the write set it to 0.
  uint32_t returned = 1;
  ASSERT_EQ(VEXODISK_STATUS_SUCCESS,
            Call(VEXODISK_IOCTL_IOS_WRITE, IosRequest(Dcb, 40, 200, data), 0, nullptr, &returned));
  EXPECT_EQ(0u, returned);
  ASSERT_EQ(2u, Sim.IosRequests.size());
  EXPECT_EQ(IOR_WRITE, Sim.IosRequests[1].Function());
  // 200 sectors split into 128 and 72, so the second chunk starts at 40 + 128 = 168.
  EXPECT_EQ(168u, Sim.IosRequests[1].Start());
  std::vector<uint8_t> out;
  ASSERT_EQ(VEXODISK_STATUS_SUCCESS, Read(40, 200, &out));
  EXPECT_EQ(data, out);
}

TEST_F(IosSectorTest, IosSeesDriverMemoryNotTheCallersBuffer) {
  std::vector<uint8_t> out;
  ASSERT_EQ(VEXODISK_STATUS_SUCCESS, Read(0, 1, &out));
  uint32_t buffer = Sim.IosRequests[0].Field32(IOR_BUFFER_PTR);
  EXPECT_GE(buffer, 0x80000000u) << "a VMM heap block, not the process's memory";
}

TEST_F(IosSectorTest, MaxTransferOfZeroFailsWithoutAPacket) {
  // Setting the DCB's max transfer to 0 leaves nothing to chunk by.
  Sim.Poke(Dcb + DCB_MAX_TRANSFER, {0, 0, 0, 0});
  std::vector<uint8_t> out;
  EXPECT_EQ(VEXODISK_STATUS_FAILURE, Read(0, 4, &out));
  EXPECT_TRUE(Sim.IosRequests.empty());
}

TEST_F(IosSectorTest, UnlistedDcbFailsBeforeAnyPacket) {
  // This DCB exists in memory but was never configured into the driver. It fails before any
  // service call.
  uint32_t stranger = Sim.MakeDcb({});
  std::vector<uint8_t> out;
  uint32_t returned = 0;
  EXPECT_EQ(VEXODISK_STATUS_FAILURE, Call(VEXODISK_IOCTL_IOS_READ, IosRequest(stranger, 0, 1), 512, &out, &returned));
  EXPECT_EQ(0, Sim.ServiceCalls);
}

TEST_F(IosSectorTest, ErrorStatusEndsTheRequestAfterEarlierChunks) {
  // Request index 1, the second chunk, returns an error status. Bytes already read by the first
  // chunk are still not reported.
  Sim.IosFailStatusAt = 1;
  size_t blocks = Sim.LiveHeapBlocks();
  std::vector<uint8_t> out;
  EXPECT_EQ(VEXODISK_STATUS_FAILURE, Read(0, 300, &out));
  EXPECT_EQ(0u, LastReturned);
  EXPECT_EQ(2u, Sim.IosRequests.size()) << "no chunk after the failed one";
  EXPECT_EQ(0u, Sim.LiveIopBlocks());
  EXPECT_EQ(blocks, Sim.LiveHeapBlocks());
}

TEST_F(IosSectorTest, PacketThatCannotBeCreatedFailsTheRequest) {
  Sim.CreateIopFails = true;
  std::vector<uint8_t> out;
  EXPECT_EQ(VEXODISK_STATUS_FAILURE, Read(0, 1, &out));
  EXPECT_TRUE(Sim.IosRequests.empty());
  EXPECT_EQ(0, Sim.CriteriaCalls);
}

TEST_F(IosSectorTest, NoHeapForTheTransferBlockFailsTheRequest) {
  Sim.HeapFailAfter = 0;
  std::vector<uint8_t> out;
  EXPECT_EQ(VEXODISK_STATUS_FAILURE, Read(0, 1, &out));
  EXPECT_TRUE(Sim.IosRequests.empty());
}

TEST_F(IosSectorTest, CompletionOnAnotherThreadIsWaitedFor) {
  Sim.Completion = SimCompletion::OtherThread;
  std::vector<uint8_t> out;
  ASSERT_EQ(VEXODISK_STATUS_SUCCESS, Read(3, 300, &out));
  EXPECT_EQ(Pattern(3, 300), out);
  EXPECT_EQ(3, Sim.Completions);
  EXPECT_EQ(0u, Sim.LiveIopBlocks());
}

TEST_F(IosSectorTest, RequestThatNeverCompletesFailsAfterTheBoundAndLeavesItsPacketToTheIos) {
  Sim.Completion = SimCompletion::Never;
  // Each clock reading jumps ten seconds, so the driver's wait bound passes after a few readings
  // instead of in real time.
  Sim.ClockStepMs = 10000;
  std::vector<uint8_t> out;
  EXPECT_EQ(VEXODISK_STATUS_FAILURE, Read(0, 300, &out));
  EXPECT_EQ(1u, Sim.IosRequests.size());
  // The packet is left allocated, while the heap blocks are not checked here.
  EXPECT_EQ(1u, Sim.LiveIopBlocks()) << "the IOS may still complete into it";
  // A late completion flips only its own marker, and the driver serves the next request.
  uint32_t marker = Sim.IosRequests[0].Field32(IOR_REQ_REQ_HANDLE);
  Sim.Driver()->IopCompletion(marker);
  EXPECT_EQ(std::vector<uint8_t>({'V', 'E', 'X', 'O'}), Sim.Peek(marker, 4));
  Sim.Completion = SimCompletion::AtOnce;
  Sim.ClockStepMs = 0;
  ASSERT_EQ(VEXODISK_STATUS_SUCCESS, Read(0, 1, &out));
  EXPECT_EQ(Pattern(0, 1), out);
}

TEST_F(IosSectorTest, CompletionOnlyFlipsAPendingMarker) {
  // The marker is a plain heap block, so the test drives IopCompletion directly without a request.
  uint32_t marker = Sim.HeapAllocate(4);
  clVexoDiskDriver& d = *Sim.Driver();
  Sim.Poke(marker, {'X', 'X', 'X', 'X'});
  // Contents other than the pending pattern are left untouched, and address 0 is ignored.
  d.IopCompletion(marker);
  EXPECT_EQ(std::vector<uint8_t>({'X', 'X', 'X', 'X'}), Sim.Peek(marker, 4));
  d.IopCompletion(0);
  Sim.Poke(marker, {'O', 'X', 'E', 'V'});
  d.IopCompletion(marker);
  EXPECT_EQ(std::vector<uint8_t>({'V', 'E', 'X', 'O'}), Sim.Peek(marker, 4));
  Sim.HeapFree(marker);
}

// Two processes read from two different disks at once, with completions on other threads.
// Contiguous DCBs within each trio of requests show that one whole request finished before the
// other started.
TEST_F(IosSectorTest, ConcurrentRequestsAreServedOneAfterTheOther) {
  SIM_DCB_SPEC spec;
  spec.Unit = 0x82;
  uint32_t other = ConfigureDisk(spec);
  Sim.Completion = SimCompletion::OtherThread;
  const uint32_t secondProcess = 0x7B00;
  uint32_t secondHandle = Sim.OpenHandle(secondProcess);
  std::vector<uint8_t> a, b;
  uint32_t statusA = 1, statusB = 1;
  std::thread first([&] { statusA = Read(0, 300, &a); });
  std::thread second([&] {
    statusB = Sim.Ioctl(secondHandle, secondProcess, VEXODISK_IOCTL_IOS_READ, IosRequest(other, 0, 300), 300 * 512, &b,
                        nullptr);
  });
  first.join();
  second.join();
  EXPECT_EQ(VEXODISK_STATUS_SUCCESS, statusA);
  EXPECT_EQ(VEXODISK_STATUS_SUCCESS, statusB);
  ASSERT_EQ(6u, Sim.IosRequests.size());
  for (size_t i = 1; i < 3; ++i) EXPECT_EQ(Sim.IosRequests[0].Dcb, Sim.IosRequests[i].Dcb) << "not interleaved";
  for (size_t i = 4; i < 6; ++i) EXPECT_EQ(Sim.IosRequests[3].Dcb, Sim.IosRequests[i].Dcb) << "not interleaved";
}

}  // namespace
