// SMART readers over 512-byte pages: the table, the checksum, missing
// thresholds, temperature and health rules, threshold rating, and the NVMe
// health log.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "device/Clsmart.h"
#include "device/Clsmartvendor.h"
#include "tests/device/Smartfakes.h"

namespace {

// Builds a rotating drive. Its temperature sets the raw of attribute 194 and defaults to 35, which
// is why several later cases expect 35 without naming it.
SimAtaDrive HardDisk(const std::vector<SimSmartAttribute>& attributes, uint8_t temperature = 35) {
  SimAtaDrive drive;
  drive.Model = "ACME HD 2000";
  drive.Word217 = 0;  // rotating
  drive.SmartAttributes = attributes;
  drive.Temperature = temperature;
  return drive;
}

// Every reader here is made over a fake ATA device with a null second argument and then bound; a
// null result means no reader was made.
std::unique_ptr<clSmart> Reader(const std::shared_ptr<FakeAtaPages>& pages) {
  return std::unique_ptr<clSmart>(BindNewSmart(CreateAtaSmartOver(new FakeAta(pages), nullptr)));
}

TEST(SmartReader, TableFromThresholdAndDataPages) {
  // Attributes keep the listed order, so id 5 sits in slot 1. Each entry gives id, value,
  // threshold and raw, in that order.
  auto pages = FakeAtaPages::From(HardDisk({{1, 100, 16, 0}, {5, 98, 10, 3}, {194, 65, 0, 0}}, 41));
  // When no entry on the page has the id, SetRaw only re-signs the page and leaves its bytes
  // unchanged.
  pages->SetRaw(9, {});  // no such entry: nothing changes
  auto reader = Reader(pages);
  ASSERT_NE(reader, nullptr);
  EXPECT_TRUE(reader->IsKindOf("clSmartAtaHdd"));
  // The table always has 30 slots, matching the 30 twelve-byte entries of the data page. Slots
  // past the listed attributes hold id 0.
  ASSERT_EQ(reader->Count, 30u);
  const SMART_ATTRIBUTE& a = reader->Attributes[1];
  EXPECT_EQ(a.Id, 5);
  EXPECT_EQ(a.Threshold, 10);
  EXPECT_EQ(a.Value, 98);
  EXPECT_EQ(a.Worst, 98);
  EXPECT_EQ(a.Raw, 3u);
  EXPECT_EQ(reader->Attributes[3].Id, 0);  // empty slots stay empty
  EXPECT_EQ(GetSmartTemperature(reader.get()), 41);
  // The reallocated-sector raw of 3 costs 2 points per unit: 100 - 3 * 2 = 94.
  EXPECT_EQ(GetSmartHealth(reader.get()), 94);  // 5 raw 3: 100 - 6
  // Close increments the counter in the shared pages, so this shows that making the reader closed
  // the fake device.
  EXPECT_GT(pages->Closes, 0);                  // the device is closed after making
}

TEST(SmartReader, RawIsFortyEightBitsAndOnlyItsLowByteIsTheTemperature) {
  auto pages = FakeAtaPages::From(HardDisk({{194, 65, 0, 0}}));
  // The raw is the six little-endian bytes at offset 5 of the entry. Here 0x23 lands in bits 0 to
  // 7 and 0x2A in bits 32 to 39, giving 0x2A00000023.
  pages->SetRaw(194, {0x23, 0x00, 0x00, 0x00, 0x2A, 0x00});
  auto reader = Reader(pages);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->Attributes[0].Raw, 0x2A00000023ull);
  // The temperature is read from the low byte only: 0x23 = 35. The rest of the raw is ignored.
  EXPECT_EQ(GetSmartTemperature(reader.get()), 35);
  pages->SetRaw(194, {100});
  ASSERT_TRUE(RefreshSmart(reader.get()));
  // A reading of 100 lies above the accepted 1 to 99 degrees and 0 lies below it, so both count as
  // unknown.
  EXPECT_EQ(GetSmartTemperature(reader.get()), SMART_UNKNOWN_VALUE);
  pages->SetRaw(194, {0});
  ASSERT_TRUE(RefreshSmart(reader.get()));
  EXPECT_EQ(GetSmartTemperature(reader.get()), SMART_UNKNOWN_VALUE);
}

TEST(SmartReader, CorruptDataPageIsRejectedOnEveryRefresh) {
  auto pages = FakeAtaPages::From(HardDisk({{5, 100, 10, 0}, {194, 65, 0, 0}}, 30));
  auto reader = Reader(pages);
  ASSERT_NE(reader, nullptr);
  pages->SetRaw(194, {44});
  // Flipping one bit of the check byte breaks the rule that all 512 bytes sum to 0 modulo 256.
  pages->Data[511] ^= 1;  // the byte sum is no longer 0
  // The refresh still reports success but keeps the values from when the reader was made. The new
  // 44 only appears after Sign restores the sum.
  EXPECT_TRUE(RefreshSmart(reader.get()));
  EXPECT_EQ(GetSmartTemperature(reader.get()), 30);  // the values of the making
  pages->Sign();
  EXPECT_TRUE(RefreshSmart(reader.get()));
  EXPECT_EQ(GetSmartTemperature(reader.get()), 44);
}

TEST(SmartReader, NoReaderWithoutThresholdsOrIdentify) {
  auto pages = FakeAtaPages::From(HardDisk({{194, 65, 0, 0}}));
  // No reader is made without the threshold page, nor when the identify bytes are all 0xFF.
  pages->Thresholds.clear();
  EXPECT_EQ(Reader(pages), nullptr);
  pages = FakeAtaPages::From(HardDisk({{194, 65, 0, 0}}));
  pages->Identify.assign(512, 0xFF);  // not valid IDENTIFY data
  EXPECT_EQ(Reader(pages), nullptr);
  // Null inputs give no reader, a failed refresh, an unknown temperature and a health of 0.
  EXPECT_EQ(CreateAtaSmartOver(nullptr, nullptr), nullptr);
  EXPECT_FALSE(RefreshSmart(nullptr));
  EXPECT_EQ(GetSmartTemperature(nullptr), SMART_UNKNOWN_VALUE);
  EXPECT_EQ(GetSmartHealth(nullptr), 0);
}

TEST(SmartReader, CorruptDataAtMakingKeepsThresholdsWithoutValues) {
  auto pages = FakeAtaPages::From(HardDisk({{5, 100, 10, 0}, {194, 65, 0, 0}}, 30));
  // When the check byte is bad at making, the threshold page is still used: the threshold is
  // filled, the value stays 0, and the temperature is unknown.
  pages->Data[511] ^= 1;
  auto reader = Reader(pages);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->Attributes[0].Threshold, 10);
  EXPECT_EQ(reader->Attributes[0].Value, 0);
  EXPECT_EQ(GetSmartTemperature(reader.get()), SMART_UNKNOWN_VALUE);
}

TEST(SmartReader, TemperatureAttributeChoice) {
  struct Case {
    std::vector<SimSmartAttribute> Attributes;
    int32_t Temperature;
  } cases[] = {
      {{{190, 60, 0, 40}, {194, 65, 0, 0}}, 35},  // 194 wins whatever the order
      {{{194, 65, 0, 0}, {190, 60, 0, 40}}, 35},
      {{{190, 60, 0, 40}}, 40},                // only 190
      {{{231, 60, 0, 45}}, 45},                // hard disks: 231 when nothing else
      {{{9, 99, 0, 1}}, SMART_UNKNOWN_VALUE},  // none at all
  };
  // Attribute 194 takes its raw from the drive temperature, 35, whatever its own raw field says.
  // That is why it beats 190's 40 in either order.
  for (const Case& c : cases) {
    auto reader = Reader(FakeAtaPages::From(HardDisk(c.Attributes, 35)));
    ASSERT_NE(reader, nullptr);
    // The first id of a case names it in the failure message.
    EXPECT_EQ(GetSmartTemperature(reader.get()), c.Temperature) << int(c.Attributes[0].Id);
  }
}

TEST(SmartReader, WeightedHealthAndItsAbsence) {
  struct Case {
    std::vector<SimSmartAttribute> Attributes;
    int32_t Health;
    bool Rule;
  } cases[] = {
      {{{5, 100, 10, 40}}, 30, true},                    // p = 80 capped to 70
      {{{5, 100, 10, 3}, {197, 100, 0, 1}}, 93, true},   // 94, then 94 * 99 / 100
      {{{5, 100, 10, 0}, {198, 100, 0, 0}}, 100, true},  // zero raws count nothing
      {{{201, 100, 0, 30}, {10, 100, 0, 1}}, 78, true},  // 10 first: 98; then 201 capped to 20: 98 * 80 / 100
      {{{9, 99, 0, 100}, {194, 65, 0, 0}}, 0, false},    // no life and no weighted id: no rule
  };
  // As traced in the cases, percentage steps multiply and truncate. For example, a raw of 30 on
  // 201 is capped at 20 percent, so 98 * 80 / 100 = 78.4 becomes 78.
  for (const Case& c : cases) {
    auto reader = Reader(FakeAtaPages::From(HardDisk(c.Attributes)));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(GetSmartHealth(reader.get()), c.Health) << int(c.Attributes[0].Id);
    // A reader gets a health rule only when the table has a life attribute or a weighted id.
    // Without one, the health is 0.
    EXPECT_EQ(reader->HealthRule != nullptr, c.Rule);
  }
}

TEST(SmartReader, ThresholdRating) {
  // Slots follow the listing: 1 sits at its threshold, 5 is above it, 9 has threshold 0, 7 is
  // below (5 < 10), and 194 comes last.
  auto pages =
      FakeAtaPages::From(HardDisk({{1, 100, 100, 0}, {5, 120, 10, 0}, {9, 99, 0, 1}, {7, 5, 10, 0}, {194, 40, 50, 0}}));
  auto reader = Reader(pages);
  ASSERT_NE(reader, nullptr);
  ASSERT_TRUE(RefreshSmart(reader.get()));
  EXPECT_EQ(reader->Attributes[0].Status, SMART_STATUS_AT);
  EXPECT_EQ(reader->Attributes[1].Status, SMART_STATUS_ABOVE);
  EXPECT_EQ(reader->Attributes[2].Status, SMART_STATUS_NOT_RATED);  // threshold 0
  EXPECT_EQ(reader->Attributes[3].Status, SMART_STATUS_BELOW);
  EXPECT_EQ(reader->Attributes[4].Status, SMART_STATUS_NOT_RATED);  // 194 is not a rated id
  // The overall status takes the BELOW of attribute 7 over the AT and ABOVE entries.
  EXPECT_EQ(reader->OverallStatus, SMART_STATUS_BELOW);
}

TEST(SmartReader, NvmeHealthLog) {
  struct Case {
    uint16_t Kelvin;
    uint8_t Spare;
    int32_t Temperature;
    uint32_t Overall;
  } cases[] = {
      {0x0141, 100, 48, SMART_STATUS_ABOVE},
      {300, 10, 27, SMART_STATUS_AT},
      {300, 9, 27, SMART_STATUS_BELOW},
      {0, 100, SMART_UNKNOWN_VALUE, SMART_STATUS_ABOVE},  // a zeroed temperature is no reading
  };
  // Temperatures are kelvin minus 273: 0x0141 = 321 gives 48, and 300 gives 27. The spare is
  // compared with the threshold of 10, so 10 rates AT and 9 rates BELOW.
  for (const Case& c : cases) {
    auto log = MakeHealthLog(c.Kelvin, c.Spare, 10);
    std::unique_ptr<clSmart> reader(BindNewSmart(CreateNvmeSmartOver(new FakeNvme(log), nullptr)));
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(reader->IsKindOf("clSmartNvme"));
    EXPECT_TRUE(reader->IsKindOf("clSmart"));
    ASSERT_TRUE(RefreshSmart(reader.get()));
    // The log fills 15 slots whose ids start at 1. Slot 4 is id 5, holding the byte MakeHealthLog
    // sets to 7; slot 11 is id 12, holding the 64-bit value at offset 128.
    ASSERT_EQ(reader->Count, 15u);
    EXPECT_EQ(GetSmartTemperature(reader.get()), c.Temperature) << c.Kelvin;
    EXPECT_EQ(GetSmartHealth(reader.get()), c.Spare);
    EXPECT_EQ(reader->OverallStatus, c.Overall) << int(c.Spare);
    EXPECT_EQ(reader->Attributes[4].Id, 5);
    EXPECT_EQ(reader->Attributes[4].Raw, 7u);
    EXPECT_EQ(reader->Attributes[11].Id, 12);
    EXPECT_EQ(reader->Attributes[11].Raw, 4321u);  // power-on hours
    // Slot 2 itself stays unrated, even though the overall status follows the spare.
    EXPECT_EQ(reader->Attributes[2].Status, SMART_STATUS_NOT_RATED);
  }
}

TEST(SmartReader, NvmeValuesNoWorkingDriveReportsAreUnknown) {
  // Temperatures as the ATA rules take theirs (1 to 99 degrees); the
  // available spare is a percentage.
  struct Case {
    uint16_t Kelvin;
    uint8_t Spare;
    int32_t Temperature;
    int32_t Health;
  } cases[] = {
      {274, 0, 1, 0},
      {372, 100, 99, 100},
      {373, 101, SMART_UNKNOWN_VALUE, SMART_UNKNOWN_VALUE},
      {273, 0x80, SMART_UNKNOWN_VALUE, SMART_UNKNOWN_VALUE},
      {1, 0xFF, SMART_UNKNOWN_VALUE, SMART_UNKNOWN_VALUE},
      {0xFFFF, 57, SMART_UNKNOWN_VALUE, 57},
      {0x8000, 99, SMART_UNKNOWN_VALUE, 99},
  };
  // Each case is checked right after making and again after a refresh, so both paths apply the
  // same limits. 274 K gives 1 and 372 K gives 99, while 373 K and 273 K are unknown. A spare
  // above 100 is unknown, and a bad temperature does not affect a good spare.
  for (const Case& c : cases) {
    auto log = MakeHealthLog(c.Kelvin, c.Spare, 10);
    std::unique_ptr<clSmart> reader(BindNewSmart(CreateNvmeSmartOver(new FakeNvme(log), nullptr)));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(GetSmartTemperature(reader.get()), c.Temperature) << c.Kelvin;
    EXPECT_EQ(GetSmartHealth(reader.get()), c.Health) << int(c.Spare);
    ASSERT_TRUE(RefreshSmart(reader.get()));
    EXPECT_EQ(GetSmartTemperature(reader.get()), c.Temperature) << c.Kelvin;
    EXPECT_EQ(GetSmartHealth(reader.get()), c.Health) << int(c.Spare);
  }
}

TEST(SmartReader, NvmeFailedReads) {
  auto log = std::make_shared<std::vector<uint8_t>>();
  // An empty log makes the first read fail, so no reader is made.
  EXPECT_EQ(BindNewSmart(CreateNvmeSmartOver(new FakeNvme(log), nullptr)), nullptr);  // first read fails
  log = MakeHealthLog(310, 90, 10);
  std::unique_ptr<clSmart> reader(BindNewSmart(CreateNvmeSmartOver(new FakeNvme(log), nullptr)));
  ASSERT_NE(reader, nullptr);
  // Emptying the shared log makes later reads fail. The refresh still reports success and keeps
  // 310 K - 273 = 37 degrees and a spare of 90.
  log->clear();  // a later failure keeps the last good answer
  EXPECT_TRUE(RefreshSmart(reader.get()));
  EXPECT_EQ(GetSmartTemperature(reader.get()), 37);
  EXPECT_EQ(GetSmartHealth(reader.get()), 90);
}

}  // namespace
