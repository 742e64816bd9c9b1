// SMART vendor choice by model text and attribute set, the classes' claims
// (always and when unset), their temperature rules, rating and health.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "device/Clsmart.h"
#include "device/Clsmartvendor.h"
#include "tests/device/Smartfakes.h"

namespace {

// Builds only the identify bytes. A Word217 of 1 marks non-rotating media, as in ATA identify
// data; 0 leaves the rotation rate unreported.
std::vector<uint8_t> Identify(const std::string& model, bool ssd, const std::string& firmware = "1.0") {
  SimAtaDrive drive;
  drive.Model = model;
  drive.Firmware = firmware;
  drive.Word80 = ssd ? 0x01FE : 0x007E;  // ATA8-ACS, or ATA/ATAPI-6
  drive.Word217 = ssd ? 1 : 0;
  return drive.IdentifyBytes();
}

// Fills only the ids of a 30-slot table, leaving values and thresholds at zero, because the choice
// here is fed ids alone.
std::vector<SMART_ATTRIBUTE> Table(const std::vector<uint8_t>& ids) {
  std::vector<SMART_ATTRIBUTE> table(30, SMART_ATTRIBUTE{});
  for (size_t i = 0; i < ids.size(); ++i) table[i].Id = ids[i];
  return table;
}

// The default ids 1, 9 and 12 match no attribute set (the last set case gives 4 for them). With
// them, only the model text and the rotation decide the code.
uint32_t Choose(const std::string& model, bool ssd, const std::vector<uint8_t>& ids = {1, 9, 12}) {
  std::vector<uint8_t> identify = Identify(model, ssd);
  std::vector<SMART_ATTRIBUTE> table = Table(ids);
  // Passes SMART_VENDOR_ATA as the hint and a count of 30 slots.
  return ChooseSmartVendorCode(identify.data(), table.data(), 30, SMART_VENDOR_ATA);
}

TEST(SmartVendorChoice, ByModelName) {
  struct Case {
    const char* Model;
    bool Ssd;
    uint32_t Code;
  } cases[] = {
      {"KINGSTON SV300S37A120G", true, 11},
      {"kingston sv300", false, 3},  // rule 1 is exact case; a rotating disk is a hard disk
      {"MTRON MSP-SATA7035", true, 13},
      {"INTEL SSDSC2BW240A4", true, 10},
      {"SAMSUNG SSD 850 EVO 250GB", true, 12},
      {"MZ-7TE256", true, 12},
      {"Samsung SSD 850", false, 3},  // mixed case fails rule 4 and the others
      {"CT500MX500SSD1", true, 4},    // Crucial's part number matches nothing; no known id set
      {"Crucial_CT500MX", true, 18},
      {"crucial m4", false, 18},
      {"M500 SSD", true, 18},
      {"XM500 SSD", false, 3},  // M500 only at the beginning
      {"Micron P400e", true, 18},
      {"Corsair SandForce Force", true, 15},
      {"OCZ-TRION150", true, 21},
      {"OCZ-VERTEX4", true, 20},
      {"PANASONIC RP-SSB240GAK", true, 20},
      {"PLEXTOR PX-256M5S", true, 22},
      {"CSSD-S6T128NM3PQ", true, 22},
      {"SanDisk SDSSDP064G", true, 23},
      {"TOSHIBA MQ01ABD100", false, 50},
      {"TOSHIBA THNSNJ256GCSU", true, 25},
      {"Corsair Force LS SSD", true, 26},
      {"ADATA SSD S510 120GB", true, 27},
      {"SPCC Solid State Disk", true, 4},
      {"SSD 120GB", false, 4},
      {"ssd 120GB", false, 3},  // rule 14 is exact case
      {"WDC WD20EARS-00MVWB0", false, 3},
  };
  // The cases show that some model rules compare exact case and match only at the start of the
  // text. A rotating disk whose text matches no rule gets 3, while a solid-state one gets 4.
  for (const Case& c : cases) EXPECT_EQ(Choose(c.Model, c.Ssd), c.Code) << c.Model;
}

TEST(SmartVendorChoice, ByAttributeSetForUnknownSolidStateDisks) {
  struct Case {
    std::vector<uint8_t> Ids;
    uint32_t Code;
  } cases[] = {
      {{187}, 13},
      {{12, 9, 194, 229, 232, 233}, 16},
      {{1, 2, 3, 5, 7, 8, 9, 10, 12, 168, 175, 192, 194}, 17},
      {{1, 9, 12, 184, 195, 196}, 14},
      {{3, 4, 5, 9, 12, 192, 225}, 10},
      {{3, 4, 5, 9, 12, 192, 232, 233}, 10},
      {{3, 4, 5, 9, 12, 170, 171, 172}, 10},
      {{9, 12, 178, 179, 180}, 12},
      {{9, 12, 177, 178, 179, 180, 183}, 12},
      {{9, 12, 175, 176, 177, 178, 179, 180}, 12},
      {{5, 9, 12, 177, 179, 181, 182}, 12},
      {{5, 9, 12, 170, 171, 172, 173, 174, 178, 180}, 12},
      {{1, 5, 9, 12, 160, 161, 163, 164, 165, 166, 167}, 19},
      {{1, 5, 9, 12, 160, 161, 163, 148, 149, 150, 151}, 19},
      {{1, 5, 9, 12, 170, 171, 172, 173, 174, 181, 183}, 18},
      {{1, 5, 9, 12, 13, 101, 170}, 15},
      {{1, 5, 9, 12, 171, 172}, 15},
      {{1, 2, 3, 5, 7, 8, 9, 10, 12, 167, 168, 169, 170, 173, 175, 177}, 15},
      {{1, 2, 3, 5, 7, 8, 9, 10, 12, 168, 170}, 11},  // not test 3 (175) nor test 18 (167)
      {{5, 9, 12, 171, 174, 195, 196, 197, 198}, 20},
      {{1, 5, 9, 12, 177, 178, 181, 182}, 22},
      {{187, 9}, 4},  // 187 alone only
      {{1, 9, 12}, 4},
  };
  // Each set is tried on a solid-state "GENERIC FLASH DISK", whose text matches no model rule, and
  // also on a rotating "GENERIC DISK", which always gets 3. Ids placed before a set's own ids,
  // such as 9 before 187, change the result.
  for (const Case& c : cases) {
    // The message prints the first id and the list length of the failing set.
    EXPECT_EQ(Choose("GENERIC FLASH DISK", true, c.Ids), c.Code) << int(c.Ids[0]) << " x" << c.Ids.size();
    EXPECT_EQ(Choose("GENERIC DISK", false, c.Ids), 3u);  // rotating: never the attribute matcher
  }
  // Extra identifiers after a list do not matter.
  EXPECT_EQ(Choose("GENERIC FLASH DISK", true, {9, 12, 178, 179, 180, 1, 2}), 12u);
}

TEST(SmartVendorChoice, SecondLooksAndHints) {
  // The model name picks the family, and a second look at the ids refines it. OCZ-AGILITY3 gives
  // 21 with 233 and 20 without it; SanDisk SD8SB8U gives 24 with 233 and 23 without it.
  EXPECT_EQ(Choose("OCZ-AGILITY3", true, {1, 3, 4, 5, 9, 12, 232, 233}), 21u);
  EXPECT_EQ(Choose("OCZ-AGILITY3", true, {1, 3, 4, 5, 9, 12, 232}), 20u);
  EXPECT_EQ(Choose("SanDisk SD8SB8U", true, {1, 9, 12, 165, 233}), 24u);
  EXPECT_EQ(Choose("SanDisk SD8SB8U", true, {1, 9, 12, 165}), 23u);
  std::vector<uint8_t> identify = Identify("WDC WD20EARS", false);
  std::vector<SMART_ATTRIBUTE> table = Table({1});
  // A hint of 17 comes back unchanged even for a rotating disk whose text points elsewhere. A hint
  // of 4 is replaced by the disk's own choice, 3.
  EXPECT_EQ(ChooseSmartVendorCode(identify.data(), table.data(), 30, 17), 17u);  // a hint of 5 or more stands
  EXPECT_EQ(ChooseSmartVendorCode(identify.data(), table.data(), 30, 4), 3u);
}

// A reader of the class the disk chooses, over its pages.
std::unique_ptr<clSmart> MakeReader(const std::string& model, bool ssd,
                                    const std::vector<SimSmartAttribute>& attributes,
                                    const std::string& firmware = "1.0") {
  // Uses the same identify settings as Identify and adds the attributes, so the reader's class
  // follows the same choice that ChooseSmartVendorCode makes.
  SimAtaDrive drive;
  drive.Model = model;
  drive.Firmware = firmware;
  drive.Word80 = ssd ? 0x01FE : 0x007E;
  drive.Word217 = ssd ? 1 : 0;
  drive.SmartAttributes = attributes;
  return std::unique_ptr<clSmart>(BindNewSmart(CreateAtaSmartOver(new FakeAta(FakeAtaPages::From(drive)), nullptr)));
}

TEST(SmartVendorClasses, ClassNamesAndTheirBases) {
  struct Case {
    const char* Model;
    bool Ssd;
    std::vector<const char*> Kinds;
  } cases[] = {
      {"WDC WD20EARS", false, {"clSmartAtaHdd", "clSmartAta", "clSmart"}},
      {"TOSHIBA MQ01ABD100", false, {"clSmartAtaHddToshiba", "clSmartAtaHdd", "clSmartAta"}},
      {"INTEL SSDSC2BW240A4", true, {"clSmartAtaSsdIntel", "clSmartAtaSsd", "clSmartAta"}},
      {"OCZ-TRION150", true, {"clSmartAtaSsdOczTrion", "clSmartAtaSsdOcz", "clSmartAtaSsd"}},
      {"SanDisk X", true, {"clSmartAtaSsdSanDisk", "clSmartAtaSsd"}},
      {"P400 SSD", true, {"clSmartAtaSsdMicron", "clSmartAtaSsd"}},
  };
  for (const Case& c : cases) {
    // The only attribute, 9, matches no attribute set, so the model and rotation alone pick each
    // class.
    auto reader = MakeReader(c.Model, c.Ssd, {{9, 99, 0, 1}});
    ASSERT_NE(reader, nullptr) << c.Model;
    // Every listed name must hold, walking from the chosen class up through its bases.
    for (const char* kind : c.Kinds) EXPECT_TRUE(reader->IsKindOf(kind)) << c.Model << " " << kind;
    EXPECT_FALSE(reader->IsKindOf("clSmartNvme"));
    // No ATA reader is also an NVMe reader, and a null name matches no class.
    EXPECT_FALSE(reader->IsKindOf(nullptr));
  }
  // These six ids form the set that gives code 16 in the attribute-set test. The reader takes that
  // code and the Jm60x class, which is a kind of Jmicron but not of Jm61x.
  auto jm =
      MakeReader("GENERIC FLASH", true,
                 {{12, 99, 0, 1}, {9, 99, 0, 1}, {194, 60, 0, 1}, {229, 1, 0, 0}, {232, 1, 0, 0}, {233, 1, 0, 0}});
  ASSERT_NE(jm, nullptr);
  EXPECT_EQ(jm->VendorCode, 16u);
  EXPECT_TRUE(jm->IsKindOf("clSmartAtaSsdJm60x"));
  EXPECT_TRUE(jm->IsKindOf("clSmartAtaSsdJmicron"));
  EXPECT_FALSE(jm->IsKindOf("clSmartAtaSsdJm61x"));
}

TEST(SmartVendorClasses, TemperatureRulesPerVendor) {
  struct Case {
    const char* Model;
    const char* Firmware;
    std::vector<SimSmartAttribute> Attributes;
    uint8_t Temperature;  // the raw of 194
    int32_t Expected;
  } cases[] = {
      {"INTEL SSDSC2BW240A4", "1.0", {{194, 60, 0, 0}, {190, 60, 0, 33}}, 40, 33},  // Intel: 190 always
      {"INTEL SSDSC2BW240A4", "1.0", {{190, 60, 0, 33}, {194, 60, 0, 0}}, 40, 33},  // 194 only when unset
      {"GENERIC FLASH", "1.0", {{190, 60, 0, 33}, {194, 60, 0, 0}}, 40, 40},        // generic: 194
      {"ADATA SSD S510", "3.4.6", {{194, 60, 0, 0}}, 90, 45},                       // half the raw byte
      {"ADATA SSD S510", "5.0.1", {{194, 60, 0, 0}}, 90, 90},                       // other firmware: generic
      {"WDC WD20EARS", "1.0", {{231, 60, 0, 38}, {190, 60, 0, 33}}, 0, 38},         // HDD 231 when unset
      {"WDC WD20EARS", "1.0", {{194, 60, 0, 0}, {231, 60, 0, 38}}, 36, 36},
      {"GENERIC FLASH", "1.0", {{231, 80, 0, 38}}, 0, SMART_UNKNOWN_VALUE},  // SSDs: 231 is life
  };
  // An "always" rule takes its attribute wherever that attribute stands in the table. A "when
  // unset" rule only fills a temperature that no earlier entry gave. An SSD reader ignores 231 for
  // temperature, so the last case stays unknown.
  for (const Case& c : cases) {
    std::vector<SimSmartAttribute> attributes = c.Attributes;
    SimAtaDrive drive;
    drive.Model = c.Model;
    drive.Firmware = c.Firmware;
    // Every model except the WDC one is built as solid-state.
    const bool ssd = std::string(c.Model) != "WDC WD20EARS";
    drive.Word80 = ssd ? 0x01FE : 0x007E;
    drive.Word217 = ssd ? 1 : 0;
    drive.SmartAttributes = attributes;
    // The temperature is written into the raw of 194 wherever the drive lists that attribute.
    drive.Temperature = c.Temperature;
    std::unique_ptr<clSmart> reader(BindNewSmart(CreateAtaSmartOver(new FakeAta(FakeAtaPages::From(drive)), nullptr)));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(GetSmartTemperature(reader.get()), c.Expected) << c.Model << " " << c.Firmware;
  }
  // Samsung SV models: tenths in the low 16 bits of 194's raw.
  SimAtaDrive samsung;
  samsung.Model = "SAMSUNG SV2001H";
  samsung.Word217 = 0;
  samsung.SmartAttributes = {{194, 60, 0, 0}};
  auto pages = FakeAtaPages::From(samsung);
  // The little-endian bytes C2 01 form 0x01C2 = 450 tenths, which reads as 45 degrees.
  pages->SetRaw(194, {0xC2, 0x01});  // 450
  std::unique_ptr<clSmart> reader(BindNewSmart(CreateAtaSmartOver(new FakeAta(pages), nullptr)));
  ASSERT_NE(reader, nullptr);
  // The model text picks the Samsung SSD class even though Word217 is 0.
  EXPECT_TRUE(reader->IsKindOf("clSmartAtaSsdSamsung"));
  EXPECT_EQ(GetSmartTemperature(reader.get()), 45);
}

TEST(SmartVendorClasses, LifeClaimsAlwaysAndWhenUnset) {
  struct Case {
    const char* Model;
    std::vector<SimSmartAttribute> Attributes;
    int32_t Health;
  } cases[] = {
      {"P400 SSD", {{242, 70, 0, 0}, {202, 90, 0, 0}}, 90},  // 242 first, then 202 always
      {"P400 SSD", {{202, 90, 0, 0}, {242, 70, 0, 0}}, 90},  // 242 only when unset
      {"P400 SSD", {{242, 70, 0, 0}}, 70},
      {"INTEL SSDSC2BW240A4", {{232, 95, 0, 0}, {231, 50, 0, 0}}, 50},  // 231 (SSD base) always
      {"INTEL SSDSC2BW240A4", {{231, 50, 0, 0}, {232, 95, 0, 0}}, 50},
      {"SAMSUNG SSD 850", {{179, 88, 0, 0}, {180, 77, 0, 0}}, 88},
      {"GENERIC FLASH", {{231, 101, 0, 0}}, SMART_UNKNOWN_VALUE},  // a life value above 100
      {"OCZ-VERTEX4", {{233, 97, 0, 0}}, 0},                       // OCZ: no health rule
      {"OCZ-TRION150", {{233, 97, 0, 0}}, 0},
      {"GENERIC FLASH",
       {{1, 100, 0, 0}, {9, 12, 0, 0}, {12, 1, 0, 0}, {184, 1, 0, 0}, {195, 1, 0, 0}, {196, 1, 0, 0}, {209, 80, 0, 0}},
       0},  // Indilinx: none either
  };
  // Life follows the same two kinds of claims. For P400, 242 alone gives 70, but 202's 90 wins in
  // either order. A life value above 100 is unknown, and OCZ, OCZ Trion and the Indilinx set have
  // no health rule, so their health is 0.
  for (const Case& c : cases) {
    auto reader = MakeReader(c.Model, true, c.Attributes);
    ASSERT_NE(reader, nullptr) << c.Model;
    // Failure messages print the model and the first id.
    EXPECT_EQ(GetSmartHealth(reader.get()), c.Health) << c.Model << " " << int(c.Attributes[0].Id);
  }
}

TEST(SmartVendorClasses, RepeatedIdentifierReadsTheEntryHoldingTheValue) {
  // The drive's values of an id fill its first entry; a later entry of the
  // same id stays empty and must not become the drive's life or temperature.
  struct Case {
    const char* Model;
    bool Ssd;
    std::vector<SimSmartAttribute> Attributes;
    int32_t Health;
    int32_t Temperature;
  } cases[] = {
      {"P400 SSD", true, {{202, 95, 0, 0}, {202, 95, 0, 0}}, 95, SMART_UNKNOWN_VALUE},  // Micron: 202 always
      {"P400 SSD", true, {{202, 90, 0, 0}, {242, 70, 0, 0}, {202, 90, 0, 0}}, 90, SMART_UNKNOWN_VALUE},
      {"GENERIC FLASH", true, {{231, 95, 0, 0}, {194, 65, 0, 0}, {231, 95, 0, 0}}, 95, 35},  // SSD: 231 always
      {"INTEL SSDSC2BW240A4", true, {{190, 60, 0, 33}, {232, 88, 0, 0}, {190, 60, 0, 33}}, 88, 33},
      {"SAMSUNG SSD 850", true, {{179, 88, 0, 0}, {179, 88, 0, 0}}, 88, SMART_UNKNOWN_VALUE},  // when unset
      {"WDC WD20EARS", false, {{194, 65, 0, 0}, {5, 100, 10, 0}, {194, 65, 0, 0}}, 100, 35},
  };
  // The WDC case repeats 194 around attribute 5 with raw 0, so health stays 100 and temperature
  // 35.
  for (const Case& c : cases) {
    auto reader = MakeReader(c.Model, c.Ssd, c.Attributes);
    ASSERT_NE(reader, nullptr) << c.Model;
    EXPECT_EQ(GetSmartHealth(reader.get()), c.Health) << c.Model << " x" << c.Attributes.size();
    EXPECT_EQ(GetSmartTemperature(reader.get()), c.Temperature) << c.Model << " x" << c.Attributes.size();
    // The check after RefreshSmart shows that the refreshed table resolves repeated ids the same
    // way as the first reading.
    ASSERT_TRUE(RefreshSmart(reader.get()));
    EXPECT_EQ(GetSmartHealth(reader.get()), c.Health) << c.Model << " x" << c.Attributes.size();
  }
  // The thresholds list 231 twice, the data page once.
  SimAtaDrive drive;
  drive.Model = "GENERIC FLASH";
  drive.SmartAttributes = {{231, 95, 0, 0}, {231, 95, 0, 0}};
  auto pages = FakeAtaPages::From(drive);
  // Data entry 1 starts at byte 2 + 12. Zeroing its id byte leaves 231 only in entry 0 of the data
  // page while the thresholds still list it twice, and Sign restores the checksum.
  pages->Data[2 + 12] = 0;
  pages->Sign();
  std::unique_ptr<clSmart> reader(BindNewSmart(CreateAtaSmartOver(new FakeAta(pages), nullptr)));
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(GetSmartHealth(reader.get()), 95);
}

TEST(SmartVendorClasses, ExtraRatedIdentifiers) {
  struct Case {
    const char* Model;
    uint8_t Id;
    bool Rated;
  } cases[] = {
      {"INTEL SSDSC2BW240A4", 232, true}, {"GENERIC FLASH", 232, false},
      {"SAMSUNG SSD 850", 179, true},     {"P400 SSD", 202, true},
      {"OCZ-VERTEX4", 233, true},         {"SanDisk X", 232, true},
      {"PLEXTOR PX-256M5S", 232, true},   {"KINGSTON SV300S37A", 232, false},
      {"WDC WD20EARS", 5, true},          {"WDC WD20EARS", 194, false},
  };
  for (const Case& c : cases) {
    // Each drive gets its single id with value 5 under threshold 10, so a rated id must read BELOW
    // and an unrated one NOT_RATED. Every model except WDC is built solid-state.
    auto reader = MakeReader(c.Model, std::string(c.Model) != "WDC WD20EARS", {{c.Id, 5, 10, 0}});
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(RefreshSmart(reader.get()));
    EXPECT_EQ(reader->Attributes[0].Status, c.Rated ? SMART_STATUS_BELOW : SMART_STATUS_NOT_RATED)
        << c.Model << " " << int(c.Id);
  }
}

}  // namespace
