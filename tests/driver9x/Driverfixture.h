#pragma once
// A loaded VEXODISK over the stand-in, opened by one process, with helpers
// that build the control codes' request records.

#include <gtest/gtest.h>

#include <vector>

#include "driver9x/Vexodiskrecords.h"
#include "tests/driver9x/standin/Vxdstandin.h"

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Sim.LoadDriver();
    Handle = Sim.OpenHandle(Process);
    ASSERT_NE(0u, Handle);
  }
  void TearDown() override {
    // Completions are awaited first so that faults raised by asynchronous work are counted before
    // the check.
    Sim.WaitForCompletions();
    EXPECT_TRUE(Sim.Faults.empty()) << Sim.Faults.front();
  }

  // A disk DCB announced by the IOS.
  uint32_t ConfigureDisk(SIM_DCB_SPEC spec = {}) {
    uint32_t dcb = Sim.MakeDcb(spec);
    EXPECT_EQ(0, Sim.SendAsyncEvent(AEP_CONFIG_DCB, dcb));
    return dcb;
  }
  uint32_t Call(uint32_t code, const std::vector<uint8_t>& in, uint32_t outSize, std::vector<uint8_t>* out = nullptr,
                uint32_t* returned = nullptr) {
    return Sim.Ioctl(Handle, Process, code, in, outSize, out, returned);
  }
  static void Put(std::vector<uint8_t>* b, size_t at, uint64_t value, int bytes) {
    // Low byte first: the value 0x1234 over two bytes puts 0x34 at offset at and 0x12 at at + 1.
    for (int i = 0; i < bytes; ++i) (*b)[at + i] = static_cast<uint8_t>(value >> (8 * i));
  }
  static uint64_t Get(const std::vector<uint8_t>& b, size_t at, int bytes) {
    uint64_t value = 0;
    // Walks from the highest byte down, so the bytes 0x34, 0x12 give back 0x1234.
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | b[at + i];
    return value;
  }
  static std::vector<uint8_t> IosRequest(uint32_t dcb, uint64_t first, uint16_t count,
                                         const std::vector<uint8_t>& data = {}) {
    std::vector<uint8_t> b(IOS_REQ_DATA, 0);
    Put(&b, IOS_REQ_DCB, dcb, 4);
    Put(&b, IOS_REQ_START_LOW, first, 8);
    Put(&b, IOS_REQ_COUNT, count, 2);
    b.insert(b.end(), data.begin(), data.end());
    return b;
  }
  static std::vector<uint8_t> BiosRequest(uint8_t drive, uint64_t first, uint16_t count,
                                          const std::vector<uint8_t>& data = {}) {
    std::vector<uint8_t> b(BIOS_REQ_DATA, 0);
    b[BIOS_REQ_DRIVE] = drive;
    Put(&b, BIOS_REQ_START_LOW, first, 8);
    Put(&b, BIOS_REQ_COUNT, count, 2);
    b.insert(b.end(), data.begin(), data.end());
    return b;
  }
  // The pattern of the stand-in's unwritten sectors.
  static std::vector<uint8_t> Pattern(uint64_t first, uint32_t count) {
    std::vector<uint8_t> b;
    for (uint32_t s = 0; s < count; ++s) {
      for (uint32_t i = 0; i < SECTOR_SIZE; ++i) b.push_back(PatternByte(first + s, i));
    }
    return b;
  }

  clVxdStandIn Sim;
  const uint32_t Process = 0x7A60;
  uint32_t Handle = 0;
};
