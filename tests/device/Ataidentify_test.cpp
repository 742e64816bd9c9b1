// IDENTIFY DEVICE data: texts, validity and checksum, ATA major version and
// the non-rotating test.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "device/Ataidentifyutil.h"
#include "device/Lebytesutil.h"
#include "device/Simdrivemodels.h"

namespace {

// Only the model text and the checksum style vary between calls. The serial and firmware are fixed
// so that their padded texts can be compared exactly.
std::vector<uint8_t> Identify(const char* model, bool signedSum = true) {
  SimAtaDrive drive;
  drive.Model = model;
  drive.Serial = "SN-42";
  drive.Firmware = "FW01";
  drive.ChecksumSigned = signedSum;
  return drive.IdentifyBytes();
}

// The model, serial and firmware fields hold 40, 20 and 8 characters, padded with spaces. Each
// buffer has one extra byte for the terminating NUL.
TEST(IdentifyText, SwapsEachWordAndKeepsThePadding) {
  std::vector<uint8_t> d = Identify("Samsung SSD 860 EVO 500GB");
  char model[41], serial[21], firmware[9];
  GetIdentifyModel(d.data(), model);
  GetIdentifySerial(d.data(), serial);
  GetIdentifyFirmware(d.data(), firmware);
  EXPECT_STREQ("Samsung SSD 860 EVO 500GB               ", model);
  EXPECT_STREQ("SN-42               ", serial);
  EXPECT_STREQ("FW01    ", firmware);
  // High byte first: word 27 = 'S' << 8 | 'a'.
  EXPECT_EQ(0x5361, GetLe16(&d[54]));
}

// Model bytes start at 54, serial bytes at 20 and firmware bytes at 46, so each change below hits
// one text. Byte 200 lies outside all of them. '{' is 0x7B, one past the highest accepted
// character 'z'.
TEST(IdentifyValid, TextCharactersAndTheSignedChecksum) {
  struct Case {
    const char* Name;
    bool Signed;
    void (*Change)(std::vector<uint8_t>&);
    bool Valid;
  } cases[] = {
      {"as made, signed", true, [](std::vector<uint8_t>&) {}, true},
      {"as made, unsigned", false, [](std::vector<uint8_t>&) {}, true},
      {"brace in model", false, [](std::vector<uint8_t>& d) { d[54] = '{'; }, false},
      {"'z' in model", false, [](std::vector<uint8_t>& d) { d[54] = 'z'; }, true},
      {"control char in serial", false, [](std::vector<uint8_t>& d) { d[21] = 0x1F; }, false},
      {"0xFF in firmware", false, [](std::vector<uint8_t>& d) { d[46] = 0xFF; }, false},
      {"0x80 outside the texts", false, [](std::vector<uint8_t>& d) { d[200] = 0x80; }, true},
      {"signed, sum off", true, [](std::vector<uint8_t>& d) { d[511] ^= 1; }, false},
      {"byte 510 zero, any sum", false, [](std::vector<uint8_t>& d) { d[511] = 0x37; }, true},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> d = Identify("MODEL", c.Signed);
    c.Change(d);
    // For unsigned data byte 510 stays zero, so the checksum is not checked and even a changed
    // byte 511 keeps the data valid.
    EXPECT_EQ(c.Valid, IsIdentifyValid(d.data())) << c.Name;
  }
}

// Zeroes the model's last 24 bytes (70..93), because a NUL counts as an accepted text character.
TEST(IdentifyValid, NulPaddingKeepsDataValidWhenTheSumIsRight) {
  std::vector<uint8_t> d = Identify("MODEL", false);
  memset(&d[70], 0, 24);
  EXPECT_TRUE(IsIdentifyValid(d.data()));
}

// The sum is checked only once byte 510 is 0xA5. Adding 0x5B brings 0xA5 + 0x5B = 0x100, which is
// 0 in the low byte, so the sum passes.
TEST(IdentifyChecksum, ByteSumAndTheA5Rule) {
  std::vector<uint8_t> d(512, 0);
  EXPECT_TRUE(IsIdentifyChecksumOk(d.data()));
  d[510] = 0xA5;
  EXPECT_EQ(0xA5, ByteSum512(d.data()));
  EXPECT_FALSE(IsIdentifyChecksumOk(d.data()));
  d[511] = 0x5B;
  EXPECT_EQ(0, ByteSum512(d.data()));
  EXPECT_TRUE(IsIdentifyChecksumOk(d.data()));
}

// Accepted characters are 0 and the range 0x20..0x7A. Every other control character and every byte
// above 'z' is refused.
TEST(IdentifyTextChar, Bounds) {
  EXPECT_TRUE(IsIdentifyTextChar(0));
  EXPECT_FALSE(IsIdentifyTextChar(1));
  EXPECT_FALSE(IsIdentifyTextChar(0x1F));
  EXPECT_TRUE(IsIdentifyTextChar(0x20));
  EXPECT_TRUE(IsIdentifyTextChar(0x7A));
  EXPECT_FALSE(IsIdentifyTextChar(0x7B));
  EXPECT_FALSE(IsIdentifyTextChar(0xFF));
}

// The version is the highest set bit among bits 2..14. Words with bit 15 set, all-zero words, and
// bit 1 alone give 0. For example, 0x01FE has bit 8 as its highest bit, which gives 8. Only some
// versions have a name.
TEST(AtaMajorVersion, HighestBitAmongTwoToFourteen) {
  struct Case {
    uint16_t Word80;
    int Version;
    const char* Name;
  } cases[] = {
      {0x0000, 0, nullptr},       {0xFFFF, 0, nullptr},       {0x0002, 0, nullptr},       {0x0004, 2, nullptr},
      {0x0008, 3, "ATA/ATAPI-3"}, {0x007E, 6, "ATA/ATAPI-6"}, {0x00FE, 7, "ATA/ATAPI-7"}, {0x01FE, 8, "ATA8-ACS"},
      {0x03F0, 9, "ACS-2"},       {0x07F0, 10, "ACS-3"},      {0x0FF0, 11, nullptr},      {0x8000, 0, nullptr},
      {0x7FFE, 14, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.Version, GetAtaMajorVersion(c.Word80)) << std::hex << c.Word80;
    const char* name = GetAtaMajorVersionName(c.Version);
    if (c.Name)
      EXPECT_STREQ(c.Name, name);
    else
      EXPECT_EQ(nullptr, name) << c.Version;
  }
}

// Non-rotating needs a major version of at least 8 and word 217 equal to 1. 0xFFFF gives version
// 0, so it fails even with a rate of 1.
TEST(IdentifyNonRotating, NeedsAta8AndRateOne) {
  struct Case {
    uint16_t Word80, Word217;
    bool NonRotating;
  } cases[] = {{0x01FE, 1, true}, {0x01FE, 0x1C20, false}, {0x00FE, 1, false}, {0x03F0, 1, true}, {0xFFFF, 1, false}};
  for (const Case& c : cases) {
    SimAtaDrive drive;
    drive.Word80 = c.Word80;
    drive.Word217 = c.Word217;
    EXPECT_EQ(c.NonRotating, IsIdentifyNonRotating(drive.IdentifyBytes().data())) << c.Word80 << "/" << c.Word217;
  }
}

}  // namespace
