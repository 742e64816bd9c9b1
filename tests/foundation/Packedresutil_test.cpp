/*
 * Builds packed resource containers with a test-side Shannon-Fano packer and checks that
 * UnpackResourceItem, ShannonFanoDecode and the resource loaders read them back or refuse them.
 * Pack writes the code tree in the decoder's bit format, followed by each byte's code.
 * MakeContainer places the packed items after a three-byte header, then a table of 16-byte
 * little-endian entries (id, offset, unpacked size, packed size), and ends with the entry count.
 * Unpack wraps the decoder call and turns a null result into "<null>" after checking that the size
 * was cleared. The corruption tests change single bytes of that layout to push one field at a time
 * out of range.
 */
#include "foundation/Packedresutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/foundation/Freeptr.h"

namespace {

// Test packer: the two-way split the decoder's format was made for. Symbols
// sorted by count (largest first, ties by value), each range split where the
// running count first reaches half of its total (rounded up).
class BitWriter {
 public:
  // Bits are packed most significant first. A fresh zero byte is appended whenever used_ is a
  // multiple of 8, and bit k within it is set with 0x80 >> k. After 10 bits there are two bytes,
  // and the last 6 bits of the second stay zero as padding.
  void Put(int bit) {
    if (used_ % 8 == 0) bytes_.push_back(0);
    if (bit) bytes_.back() |= static_cast<unsigned char>(0x80 >> (used_ % 8));
    ++used_;
  }
  // Writes the eight bits of b from the top down, so a symbol straddles two bytes whenever used_
  // is not a multiple of 8.
  void PutByte(unsigned char b) {
    for (int i = 7; i >= 0; --i) Put((b >> i) & 1);
  }
  const std::vector<unsigned char>& Bytes() const { return bytes_; }

 private:
  std::vector<unsigned char> bytes_;
  // Number of bits written so far. The last byte holds used_ % 8 of them, or all 8 when that
  // remainder is 0.
  size_t used_ = 0;
};

struct Symbol {
  unsigned char value;
  size_t count;
};

// Writes the subtree for symbols [lo, hi) and records each leaf's code. A leaf is bit 1 followed
// by its 8-bit value. An inner node is bit 0, then bit 1 and the left subtree, then bit 1 and the
// right subtree. prefix is the path so far, with 0 for left and 1 for right. Needs hi - lo >= 1,
// and Pack supplies at least two symbols at the root.
void WriteTree(const std::vector<Symbol>& s, size_t lo, size_t hi, const std::string& prefix, BitWriter* out,
               std::map<unsigned char, std::string>* codes) {
  if (hi - lo == 1) {
    out->Put(1);
    out->PutByte(s[lo].value);
    (*codes)[s[lo].value] = prefix;
    return;
  }
  size_t total = 0;
  for (size_t i = lo; i < hi; ++i) total += s[i].count;
  // Half of the range's count, rounded up. Counts 5, 3, 2 give a total of 10 and a half of 5; the
  // first symbol alone reaches 5, so the split is {5} | {3, 2}.
  const size_t half = (total + 1) / 2;
  size_t running = 0, split = lo;
  // When every count is zero, as with padding symbols only, the first step already reaches half 0
  // and split stays at lo.
  for (; split < hi; ++split) {
    running += s[split].count;
    if (running >= half) break;
  }
  split = std::min(split, hi - 2);  // both halves keep at least one symbol
  out->Put(0);
  out->Put(1);
  WriteTree(s, lo, split + 1, prefix + "0", out, codes);
  out->Put(1);
  WriteTree(s, split + 1, hi, prefix + "1", out, codes);
}

// Counts every byte value, sorts by count, and writes the tree followed by the codes of data with
// no length field, so the decoder must be told the unpacked size.
std::vector<unsigned char> Pack(const std::string& data) {
  std::vector<Symbol> symbols;
  for (int v = 0; v < 256; ++v) {
    const size_t n = static_cast<size_t>(std::count(data.begin(), data.end(), char(v)));
    if (n) symbols.push_back({static_cast<unsigned char>(v), n});
  }
  // The tree needs an inner root, so padding symbols with count 0 are added. Empty data gets
  // values 0 and 1, and "AAAA" gets 'A' plus the next value. Padding symbols get codes but never
  // appear in the output.
  while (symbols.size() < 2)
    symbols.push_back({static_cast<unsigned char>(symbols.empty() ? 0 : symbols[0].value + 1), 0});
  // stable_sort keeps the ascending value order of the counting loop among equal counts, which
  // gives the tie rule described above.
  std::stable_sort(symbols.begin(), symbols.end(), [](const Symbol& a, const Symbol& b) { return a.count > b.count; });
  BitWriter out;
  std::map<unsigned char, std::string> codes;
  WriteTree(symbols, 0, symbols.size(), "", &out, &codes);
  // Code bits follow straight after the tree with no byte alignment.
  for (char c : data)
    for (char bit : codes[static_cast<unsigned char>(c)]) out.Put(bit == '1');
  return out.Bytes();
}

struct Item {
  uint32_t id;
  std::string data;
};

// Appends x in little-endian order: 0x00000103 becomes 03 01 00 00.
void PutLe32(std::vector<unsigned char>* v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v->push_back(static_cast<unsigned char>(x >> (8 * i)));
}

std::vector<unsigned char> MakeContainer(const std::vector<Item>& items) {
  std::vector<unsigned char> c = {'h', 'd', 'r'};  // items need not start at 0
  std::vector<unsigned char> table;
  for (const auto& item : items) {
    const auto packed = Pack(item.data);
    PutLe32(&table, item.id);
    // Offsets count from the container's start, so the first item's offset is 3, just past the
    // header.
    PutLe32(&table, static_cast<uint32_t>(c.size()));
    PutLe32(&table, static_cast<uint32_t>(item.data.size()));
    PutLe32(&table, static_cast<uint32_t>(packed.size()));
    c.insert(c.end(), packed.begin(), packed.end());
  }
  // The table follows all packed data and the count closes the container, so the table starts 4 +
  // 16 × count bytes before the end.
  c.insert(c.end(), table.begin(), table.end());
  PutLe32(&c, static_cast<uint32_t>(items.size()));
  return c;
}

std::string Unpack(const std::vector<unsigned char>& c, uint32_t id) {
  // Sentinel value: a null result must also have set the size to 0.
  uint32_t size = 12345;
  FreePtr<unsigned char> out(static_cast<unsigned char*>(UnpackResourceItem(c.data(), c.size(), id, &size)));
  if (!out) {
    EXPECT_EQ(size, 0u);
    return "<null>";
  }
  return std::string(reinterpret_cast<char*>(out.get()), size);
}

TEST(PackedResource, ContainerMadeByThePackerUnpacksBack) {
  std::string table = "[Attributes]\r\n";
  for (int i = 1; i < 255; ++i) table += std::to_string(i) + "=Attribute name " + std::to_string(i * 7) + "\r\n";
  std::string binary;
  for (int i = 0; i < 3000; ++i) binary += static_cast<char>((i * i + 17) % 256);
  // Items are out of id order. They include a 254-line text, 3000 varied bytes, a single repeated
  // byte whose tree is 'A' plus one padding symbol, and an empty item. Id 9999 is in no entry.
  const std::vector<Item> items = {{2057, table}, {1033, "short"}, {7, binary}, {9, "AAAAAAAAAAAAAAAAAAAA"}, {11, ""}};
  const auto c = MakeContainer(items);
  for (const auto& item : items) EXPECT_EQ(Unpack(c, item.id), item.data) << item.id;
  EXPECT_EQ(Unpack(c, 9999), "<null>");
}

TEST(PackedResource, FirstEntryWithTheIdWinsAndEmptyTableFindsNothing) {
  // Both entries share id 5, so the lookup must stop at the first table entry that matches.
  const auto c = MakeContainer({{5, "first"}, {5, "second"}});
  EXPECT_EQ(Unpack(c, 5), "first");
  // With no items, the container is the header, an empty table and a count of 0.
  const auto empty = MakeContainer({});
  EXPECT_EQ(Unpack(empty, 5), "<null>");
}

TEST(ShannonFanoDecode, SingleLeafTreeReadsNoCodeBits) {
  // Bit 1, then 0x41: the byte pair 1010 0000 | 1xxx xxxx.
  const unsigned char packed[] = {0xA0, 0x80};
  unsigned char out[5] = {};
  ASSERT_TRUE(ShannonFanoDecode(packed, out, sizeof(packed), 5));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 5), "AAAAA");
}

TEST(ShannonFanoDecode, ThreeLeafExampleFromTheFormat) {
  // Tree: 0 | 1 1 'A' | 1 0 | 1 1 'B' | 1 1 'C', then codes 0 10 11 0.
  BitWriter w;
  for (int b : {0, 1, 1}) w.Put(b);
  w.PutByte('A');
  for (int b : {1, 0, 1, 1}) w.Put(b);
  w.PutByte('B');
  for (int b : {1, 1}) w.Put(b);
  w.PutByte('C');
  for (int b : {0, 1, 0, 1, 1, 0}) w.Put(b);
  unsigned char out[4] = {};
  ASSERT_TRUE(ShannonFanoDecode(w.Bytes().data(), out, w.Bytes().size(), 4));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), "ABCA");
}

TEST(ShannonFanoDecode, PackedSizeZeroDoesNothing) {
  unsigned char out[3] = {7, 7, 7};
  // A packed size of 0 is accepted even with a null source, and out keeps its 7s.
  EXPECT_TRUE(ShannonFanoDecode(nullptr, out, 0, 3));
  EXPECT_EQ(out[0], 7);
}

TEST(ShannonFanoDecode, MalformedStreamsAreRefused) {
  unsigned char out[16];
  // Inner root whose only child is the first; a code 1 leads nowhere.
  BitWriter missing;
  for (int b : {0, 1, 1}) missing.Put(b);
  missing.PutByte('A');
  // Bit 0 where the second child's marker would be, so the root has only its left child.
  missing.Put(0);
  missing.Put(1);  // the code bit: second child
  EXPECT_FALSE(ShannonFanoDecode(missing.Bytes().data(), out, missing.Bytes().size(), 1));

  // Codes that run past the packed bytes.
  const auto good = Pack("ABABABAB");
  // "ABABABAB" packs to codes A=0 and B=1. The tree takes 22 bits and the codes take 8, giving 30
  // bits in 4 bytes. Eight symbols fit, but sixteen need 16 code bits where only 2 padding bits
  // remain.
  EXPECT_TRUE(ShannonFanoDecode(good.data(), out, good.size(), 8));
  EXPECT_FALSE(ShannonFanoDecode(good.data(), out, good.size(), 16));

  // A tree cut off inside a leaf's symbol.
  const unsigned char cut[] = {0x7F};
  // 0x7F is the bits 0 1 1 followed by five 1s: an inner root, a child marker, a leaf bit, and
  // only 5 of the leaf's 8 symbol bits.
  EXPECT_FALSE(ShannonFanoDecode(cut, out, sizeof(cut), 1));

  // A chain of inner nodes longer than the node pool allows.
  BitWriter deep;
  // Each 0 1 pair opens another inner node and its first child, nesting 600 deep in 150 bytes
  // without a single leaf.
  for (int i = 0; i < 600; ++i) {
    deep.Put(0);
    deep.Put(1);
  }
  EXPECT_FALSE(ShannonFanoDecode(deep.Bytes().data(), out, deep.Bytes().size(), 1));
}

TEST(PackedResource, CorruptContainersAreRefused) {
  const auto good = MakeContainer({{1, "hello, packed world"}, {2, "second item"}});
  ASSERT_EQ(Unpack(good, 1), "hello, packed world");

  auto badCount = good;
  // The count's low byte becomes 0xFF, which claims 255 entries, or 4080 table bytes.
  badCount[badCount.size() - 4] = 0xFF;  // count far beyond the container
  EXPECT_EQ(Unpack(badCount, 1), "<null>");

  auto badOffset = good;
  // Two 16-byte entries sit before the 4-byte count. Within each entry, id is at +0, offset at +4,
  // unpacked size at +8 and packed size at +12.
  const size_t table = good.size() - 4 - 32;
  // The low byte of the first offset turns 3 into 0xF0, which is 240.
  badOffset[table + 4] = 0xF0;  // first entry's offset past the data
  EXPECT_EQ(Unpack(badOffset, 1), "<null>");

  auto badPackedSize = good;
  // Setting byte 2 of the first packed size adds 0x10000 to it.
  badPackedSize[table + 12 + 2] = 0x01;  // packed size reaching into the table
  EXPECT_EQ(Unpack(badPackedSize, 1), "<null>");

  auto badUnpackedSize = good;
  // Setting byte 1 of the first unpacked size turns 19 (0x13) into 0x1013, which is 4115 bytes.
  badUnpackedSize[table + 8 + 1] = 0x10;  // more bytes than the codes hold
  EXPECT_EQ(Unpack(badUnpackedSize, 1), "<null>");

  // Two bytes cannot even hold the 4-byte count, and a null container is refused whatever length
  // is given.
  const unsigned char tiny[] = {0, 0};
  uint32_t size = 9;
  EXPECT_EQ(UnpackResourceItem(tiny, sizeof(tiny), 0, &size), nullptr);
  EXPECT_EQ(UnpackResourceItem(nullptr, 100, 0, &size), nullptr);
}

// A hand-made container with no header: one entry at offset 0 whose packed size of 0 means nothing
// is decoded, so the six requested bytes come back as zeros.
TEST(PackedResource, EntryWithPackedSizeZeroGivesZeroBytes) {
  std::vector<unsigned char> c;
  PutLe32(&c, 3);  // id
  PutLe32(&c, 0);  // offset
  PutLe32(&c, 6);  // unpacked size
  PutLe32(&c, 0);  // packed size: not decoded
  PutLe32(&c, 1);  // count
  EXPECT_EQ(Unpack(c, 3), std::string(6, '\0'));
}

// With no container resource present, the loader returns null, clears size, and also accepts a
// null size pointer.
TEST(LoadBinaryResource, AbsentContainerGivesNull) {
  DWORD size = 77;
  EXPECT_EQ(LoadBinaryResource(BINRES_SMART_NAMES_ID, &size), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(LoadBinaryResource(BINRES_SMART_NAMES_ID, nullptr), nullptr);
}

// Type 16 with id 1 is kernel32's version resource, which must come back with a non-zero size and
// error 0. A type and id pair it lacks gives null, size 0 and a non-zero error code.
TEST(LoadResourceData, ReadsAModulesResourceAndReportsAMissingOne) {
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  ASSERT_NE(kernel, nullptr);
  DWORD size = 0, error = 99;
  const void* version = LoadResourceData(kernel, MAKEINTRESOURCEA(16), MAKEINTRESOURCEA(1), &size, &error);
  ASSERT_NE(version, nullptr);
  EXPECT_GT(size, 0u);
  EXPECT_EQ(error, 0u);
  // A version resource starts with its length and the key "VS_VERSION_INFO".
  EXPECT_EQ(*static_cast<const WORD*>(version), size);

  EXPECT_EQ(LoadResourceData(kernel, "BINRES", MAKEINTRESOURCEA(21400), &size, &error), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_NE(error, 0u);
}

}  // namespace
