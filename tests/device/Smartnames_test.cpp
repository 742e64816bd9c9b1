// SMART attribute names: the tables of a packed container, the lookup per
// section with the English fallback, the default name, and the readers'
// section order with the fallback to the default name.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "device/Clsmart.h"
#include "device/Clsmartvendor.h"
#include "device/Clvendorsmartfuns.h"
#include "device/Lebytesutil.h"
#include "tests/device/Smartfakes.h"

namespace {

// Packs with a complete tree of depth 8, so each byte's code is its own bits.
class BitWriter {
 public:
  // Bits fill each byte from its high end. A new zero byte is appended whenever the count reaches
  // a multiple of 8, so a partial last byte ends in zero bits.
  void Put(int bit) {
    if (count_ % 8 == 0) bytes_.push_back(0);
    if (bit) bytes_.back() |= static_cast<uint8_t>(0x80 >> (count_ % 8));
    ++count_;
  }
  void PutByte(uint8_t value) {
    for (int i = 7; i >= 0; --i) Put((value >> i) & 1);
  }
  // Writes the tree in preorder. An inner node is a 0, and each of its two children is preceded by
  // a 1. At depth 8 a leaf is a 1 followed by the 8-bit path taken to reach it, so leaf values run
  // 0 to 255 from left to right.
  void Tree(int depth, int prefix) {
    if (depth == 8) {
      Put(1);
      PutByte(static_cast<uint8_t>(prefix));
      return;
    }
    Put(0);
    for (int side = 0; side < 2; ++side) {
      Put(1);
      Tree(depth + 1, prefix * 2 + side);
    }
  }
  std::vector<uint8_t> bytes_;

 private:
  size_t count_ = 0;
};

// Produces UTF-16 little-endian bytes with the byte-order mark first, so the item begins FF FE.
// Only the low 16 bits of each wchar_t are kept.
std::vector<uint8_t> TableBytes(const std::wstring& text) {
  std::wstring units = L"\xFEFF" + text;
  std::vector<uint8_t> bytes;
  for (wchar_t u : units) {
    bytes.push_back(static_cast<uint8_t>(u));
    bytes.push_back(static_cast<uint8_t>(u >> 8));
  }
  return bytes;
}

// Lays out the packed streams back to back. They are followed by one 16-byte entry per item
// (language id, offset of its stream, unpacked size, packed size, all little-endian), and the item
// count sits in the last 4 bytes.
std::vector<uint8_t> Container(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& items) {
  std::vector<uint8_t> data, table;
  for (const auto& item : items) {
    BitWriter w;
    w.Tree(0, 0);
    for (uint8_t b : item.second) w.PutByte(b);
    uint8_t entry[16];
    PutLe32(entry, item.first);
    PutLe32(entry + 4, static_cast<uint32_t>(data.size()));
    PutLe32(entry + 8, static_cast<uint32_t>(item.second.size()));
    PutLe32(entry + 12, static_cast<uint32_t>(w.bytes_.size()));
    table.insert(table.end(), entry, entry + 16);
    data.insert(data.end(), w.bytes_.begin(), w.bytes_.end());
  }
  data.insert(data.end(), table.begin(), table.end());
  uint8_t count[4];
  PutLe32(count, static_cast<uint32_t>(items.size()));
  data.insert(data.end(), count, count + 4);
  return data;
}

const wchar_t kEnglish[] =
    L"[Smart]\r\nC2=Temperature\r\n05=Reallocated Sectors\r\nVENDOR_SPECIFIC=Vendor Specific\r\n"
    L"[SmartSsd]\r\n09=Power-On Hours (SSD)\r\nE7=Life Left\r\n"
    L"[SmartIntel]\r\nE8=Reserve Space\r\n"
    L"[SmartNVMe]\r\n02=Composite Temperature\r\n";
const wchar_t kGerman[] = L"[Smart]\r\nC2=Temperatur\r\n";

class SmartNames : public ::testing::Test {
 protected:
  // Starts each test with no tables loaded, so one test's languages cannot answer another test's
  // lookups.
  void SetUp() override { FreeSmartNameTables(); }
  void TearDown() override {
    // Clears the global name object before freeing the tables. One test points it at a local
    // clVendorSmartFuns, and an assertion that ends that test early would otherwise leave it
    // pointing at a destroyed object.
    Smart_Name_Funs = nullptr;
    FreeSmartNameTables();
  }
  void Load(int lcid) {
    // English goes under 2057, and German, which holds only C2, goes under 1031. The lcid decides
    // which of the two is the current language.
    container_ = Container({{2057, TableBytes(kEnglish)}, {1031, TableBytes(kGerman)}});
    ASSERT_TRUE(LoadSmartNameTablesFrom(container_.data(), container_.size(), lcid));
  }
  std::vector<uint8_t> container_;
};

std::wstring Text(const wchar_t* name) { return name ? name : L"(null)"; }

TEST_F(SmartNames, LookupPerSectionAndIdFormat) {
  Load(2057);
  clCustomSmartFuns base;
  EXPECT_EQ(base.GetDefaultName(), nullptr);
  // The base name class answers null both for the default name and for any lookup, even with
  // tables loaded.
  EXPECT_EQ(base.FindName(SMART_NAMES_HDD, 0xC2), nullptr);
  clVendorSmartFuns names;  // finds no resource in this program; the loaded tables stay
  // Keys are two hexadecimal digits, so id 9 matches "09" and 0xC2 matches "C2". Since 09 exists
  // only in [SmartSsd], the HDD section answers null.
  EXPECT_EQ(Text(names.FindName(SMART_NAMES_SSD, 9)), L"Power-On Hours (SSD)");
  EXPECT_EQ(names.FindName(SMART_NAMES_HDD, 9), nullptr);
  EXPECT_EQ(Text(names.FindName(SMART_NAMES_HDD, 0xC2)), L"Temperature");
  EXPECT_EQ(Text(names.FindName(SMART_NAMES_HDD, 5)), L"Reallocated Sectors");
  EXPECT_EQ(Text(names.FindName(SMART_NAMES_NVME, 2)), L"Composite Temperature");
  EXPECT_EQ(names.FindName(SMART_NAMES_CORSAIR, 0xC2), nullptr);  // a section the table lacks
  EXPECT_EQ(Text(names.GetDefaultName()), L"Vendor Specific");
  EXPECT_EQ(Text(FindSmartAttributeName(L"smartssd", 0xE7)), L"Life Left");  // sections match without case
}

TEST_F(SmartNames, CurrentLanguageFirstThenEnglish) {
  Load(1031);
  // C2 comes from the German table; 05 is missing there and falls back to English.
  EXPECT_EQ(Text(FindSmartAttributeName(L"Smart", 0xC2)), L"Temperatur");
  EXPECT_EQ(Text(FindSmartAttributeName(L"Smart", 0x05)), L"Reallocated Sectors");
  // A language without an item leaves the English table alone.
  ASSERT_TRUE(LoadSmartNameTablesFrom(container_.data(), container_.size(), 1036));
  EXPECT_EQ(Text(FindSmartAttributeName(L"Smart", 0xC2)), L"Temperature");
}

TEST_F(SmartNames, NothingLoadedAnswersNull) {
  EXPECT_EQ(FindSmartAttributeName(L"Smart", 0xC2), nullptr);
  EXPECT_EQ(GetDefaultSmartAttributeName(), nullptr);
  EXPECT_FALSE(LoadSmartNameTables(2057));  // this test program carries no name resource
  // Null data of size 0 fails rather than yielding an empty table.
  EXPECT_FALSE(LoadSmartNameTablesFrom(nullptr, 0, 2057));
  // An item without the byte-order mark is no table.
  std::vector<uint8_t> bare = TableBytes(L"[Smart]\r\nC2=Temperature\r\n");
  // Removing the first two bytes drops the byte-order mark and leaves bare UTF-16 text.
  bare.erase(bare.begin(), bare.begin() + 2);
  std::vector<uint8_t> container = Container({{2057, bare}});
  EXPECT_EQ(LoadNameTable(container.data(), container.size(), 2057), nullptr);
  // This container has no item at all for 1031, so that language also gives null.
  EXPECT_EQ(LoadNameTable(container.data(), container.size(), 1031), nullptr);
}

TEST_F(SmartNames, ReadersAskTheirSectionsThenTheDefaultName) {
  Load(2057);
  clVendorSmartFuns names;
  // The readers look up names through this global object; once it is cleared, they return null.
  Smart_Name_Funs = &names;
  SimAtaDrive intel;
  intel.Model = "INTEL SSDSC2BW240A4";
  intel.SmartAttributes = {{9, 99, 0, 1}, {0xE8, 99, 0, 0}, {0xE7, 99, 0, 0}, {0xC2, 60, 0, 0}, {0xAA, 1, 0, 0}};
  // The Intel model makes a reader that asks [SmartIntel] and then [SmartSsd]. C2 exists only in
  // [Smart], so it gets the default name, just like the unlisted 0xAA.
  std::unique_ptr<clSmart> reader(BindNewSmart(CreateAtaSmartOver(new FakeAta(FakeAtaPages::From(intel)), nullptr)));
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(Text(reader->GetAttributeName(0xE8)), L"Reserve Space");    // SmartIntel
  EXPECT_EQ(Text(reader->GetAttributeName(0xE7)), L"Life Left");        // SmartSsd
  EXPECT_EQ(Text(reader->GetAttributeName(0xC2)), L"Vendor Specific");  // not in its sections
  EXPECT_EQ(Text(reader->GetAttributeName(0xAA)), L"Vendor Specific");
  SimAtaDrive disk;
  disk.Model = "WDC WD20EARS";
  disk.Word217 = 0;
  reader.reset(BindNewSmart(CreateAtaSmartOver(new FakeAta(FakeAtaPages::From(disk)), nullptr)));
  ASSERT_NE(reader, nullptr);
  // A Word217 of 0 makes the WDC drive a rotating disk, and its reader asks [Smart].
  EXPECT_EQ(Text(reader->GetAttributeName(0xC2)), L"Temperature");  // "Smart"
  reader.reset(BindNewSmart(CreateNvmeSmartOver(new FakeNvme(MakeHealthLog(300, 100, 10)), nullptr)));
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(Text(reader->GetAttributeName(2)), L"Composite Temperature");
  // The NVMe reader asks [SmartNVMe]; id 3 is not there, so it gets the default name.
  EXPECT_EQ(Text(reader->GetAttributeName(3)), L"Vendor Specific");
  Smart_Name_Funs = nullptr;
  EXPECT_EQ(reader->GetAttributeName(2), nullptr);  // without a name object every name is null
}

}  // namespace
