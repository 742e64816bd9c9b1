// Packed backup file: layout checked byte by byte, round trips over the
// block boundaries, damaged files refused, encrypted blocks, cancel.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/Blockcipherutil.h"
#include "engine/Enginehost.h"
#include "engine/Filecopyutil.h"
#include "tests/engine/Enginetestfiles.h"
#include "tests/support/Faultyfilesystem.h"

using namespace enginetest;

namespace {

// Reads n bytes at offset at as a little-endian unsigned number, folding from the highest byte
// down. For example, the bytes 00 00 01 00 give 65536. The caller must keep at + n inside b.
ULONGLONG Le(const Bytes& b, size_t at, int n) {
  ULONGLONG v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | b[at + i];
  return v;
}

// Writes the low n bytes of v at offset at, low byte first, and drops any higher bytes of v;
// PutLe(b, 9, 25, 2) stores 19 00.
void PutLe(Bytes& b, size_t at, ULONGLONG v, int n) {
  for (int i = 0; i < n; ++i) b[at + i] = static_cast<BYTE>(v >> (8 * i));
}

// A fixed 32-byte key made of the bytes 0 to 31 in order, so the cipher bytes checked in the
// encryption test are the same on every run.
Bytes FipsKey() {
  Bytes k(32);
  for (int i = 0; i < 32; ++i) k[i] = static_cast<BYTE>(i);
  return k;
}

// A packed file read back whole, together with the block count the helper expects from the source
// length.
struct Packed {
  Bytes file;
  size_t n;
  // The block size table fills the last 2 * n bytes of the file, one two-byte little-endian entry
  // per block. With n = 3, entry 0 starts six bytes before the end and entry 2 starts two bytes
  // before it.
  WORD Entry(size_t i) const { return static_cast<WORD>(Le(file, file.size() - 2 * n + 2 * i, 2)); }
};

// Writes data to "plain", packs it to "packed" and returns the packed bytes. It uses EXPECT
// because ASSERT cannot be used in a function that returns a value, so a failure is recorded and
// the test goes on with whatever was read.
Packed PackBytes(const TempFolder& dir, const Bytes& data, const BYTE* key = nullptr, int keyType = 3) {
  Packed p;
  // One block per started 65536 bytes: 65536 gives (65535 / 65536) + 1 = 1, 65537 gives 2, and an
  // empty source gives 0 blocks.
  p.n = data.empty() ? 0 : (data.size() - 1) / 65536 + 1;
  EXPECT_TRUE(InitPackCodec());
  EXPECT_TRUE(WriteTestFile(dir.Sub(L"plain"), data));
  EXPECT_EQ(PackFile(dir.Sub(L"plain"), dir.Sub(L"packed"), key, keyType, nullptr), 0u);
  EXPECT_TRUE(ReadTestFile(dir.Sub(L"packed"), p.file));
  return p;
}

}  // namespace

TEST(PackedFile, HeaderBytesFollowTheFormat) {
  TempFolder dir;
  const Packed p = PackBytes(dir, NoiseBytes(65536));
  // A 24-byte header, the one block stored as it is, and a two-byte table.
  ASSERT_EQ(p.file.size(), 24u + 65536 + 2);
  // The damage test below places the fields: the two-byte header size at offset 9, the key type at
  // 11, the four-byte block size at 12 and the eight-byte source size at 16.
  const BYTE expect[24] = {'K',  'O',  'R',  'V',  'E',  'L',  'A',  '2', 0x1A, 24, 0, 0,
                           0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0,   0,    0,  0, 0};
  EXPECT_EQ(0, memcmp(p.file.data(), expect, 24));
  EXPECT_EQ(p.Entry(0), 0);                                                   // 65536 raw bytes are written as 0
  EXPECT_EQ(0, memcmp(p.file.data() + 24, NoiseBytes(65536).data(), 65536));  // stored raw
  ULONGLONG size = 0;
  int keyType = -1;
  // The probe reports the source size from the header and the key type, which is 0 here because no
  // key was given.
  EXPECT_EQ(ProbePackedFile(dir.Sub(L"packed"), &size, &keyType), 0u);
  EXPECT_EQ(size, 65536u);
  EXPECT_EQ(keyType, 0);
}

TEST(PackedFile, SecondBlockOfOneByteIsStoredRaw) {
  TempFolder dir;
  const Packed p = PackBytes(dir, NoiseBytes(65537));
  ASSERT_EQ(p.n, 2u);
  // 24 header bytes, a full raw block, the one leftover byte and two table entries of two bytes
  // each.
  EXPECT_EQ(p.file.size(), 24u + 65536 + 1 + 4);
  // Offset 16 holds the source size in eight bytes, so it is not limited by the 16-bit table
  // entries.
  EXPECT_EQ(Le(p.file, 16, 8), 65537u);
  EXPECT_EQ(p.Entry(0), 0);
  EXPECT_EQ(p.Entry(1), 1);
}

TEST(PackedFile, CompressibleBlocksAreStoredCompressed) {
  TempFolder dir;
  const Bytes data = TextBytes(200000);
  const Packed p = PackBytes(dir, data);
  ASSERT_EQ(p.n, 4u);
  size_t sum = 0;
  for (size_t i = 0; i < p.n; ++i) {
    // Three full blocks of 65536 and a last block of 200000 - 196608 = 3392 bytes. An entry
    // strictly between 0 and the raw size marks a compressed block.
    const size_t raw = i < 3 ? 65536 : 200000 - 3 * 65536;
    EXPECT_GT(p.Entry(i), 0);
    EXPECT_LT(p.Entry(i), raw) << i;
    sum += p.Entry(i);
  }
  // Without a key no padding is added, so the header, the stored lengths and the table add up
  // exactly to the file size.
  EXPECT_EQ(p.file.size(), 24 + sum + 2 * p.n);
  EXPECT_LT(p.file.size(), data.size() / 4);
}

TEST(PackedFile, RoundTripsOverSizesAndData) {
  // Sizes chosen around the 16-byte and 65536-byte boundaries, plus 1000001, which spans sixteen
  // blocks with a short last one.
  const size_t sizes[] = {1, 15, 16, 17, 65535, 65536, 65537, 131072, 131073, 1000001};
  for (int kind = 0; kind < 3; ++kind) {
    for (size_t size : sizes) {
      // Each case gets a fresh folder, so no file from an earlier case is read back.
      TempFolder dir;
      // Noise with seed 7, text, and all-zero data, so every size is tried with different stored
      // forms of its blocks.
      const Bytes data = kind == 0 ? NoiseBytes(size, 7) : kind == 1 ? TextBytes(size) : Bytes(size, 0);
      PackBytes(dir, data);
      ASSERT_EQ(UnpackFile(dir.Sub(L"packed"), dir.Sub(L"back"), nullptr, nullptr), 0u) << kind << " " << size;
      Bytes back;
      ASSERT_TRUE(ReadTestFile(dir.Sub(L"back"), back));
      EXPECT_TRUE(back == data) << kind << " " << size;
    }
  }
}

TEST(PackedFile, EmptySourceGivesEmptyTargetThatIsNoPackedFile) {
  TempFolder dir;
  const Packed p = PackBytes(dir, Bytes());
  // An empty source gives an empty target rather than a bare header, and a zero-length file is not
  // recognised as packed.
  EXPECT_TRUE(p.file.empty());
  EXPECT_EQ(ProbePackedFile(dir.Sub(L"packed"), nullptr, nullptr), PACK_ERROR_NOT_PACKED);
}

TEST(PackedFile, DamagedFilesAreRefusedAndLeaveNoTarget) {
  TempFolder dir;
  // 150000 bytes make three blocks, the last of 150000 - 131072 = 18928 bytes.
  const Packed good = PackBytes(dir, TextBytes(150000));
  ASSERT_EQ(good.n, 3u);
  struct Damage {
    const char* what;
    void (*apply)(Bytes&, size_t n);
  } damages[] = {
      {"magic", [](Bytes& b, size_t) { b[3] = 'X'; }},
      {"marker", [](Bytes& b, size_t) { b[8] = 0x1B; }},
      {"header size", [](Bytes& b, size_t) { PutLe(b, 9, 25, 2); }},
      {"block size", [](Bytes& b, size_t) { PutLe(b, 12, 32768, 4); }},
      {"zero size", [](Bytes& b, size_t) { PutLe(b, 16, 0, 8); }},
      {"size one block more", [](Bytes& b, size_t) { PutLe(b, 16, 150000 + 65536, 8); }},
      {"huge size", [](Bytes& b, size_t) { PutLe(b, 16, 1ULL << 62, 8); }},
      {"table entry", [](Bytes& b, size_t n) { b[b.size() - 2 * n] ^= 1; }},
      {"truncated", [](Bytes& b, size_t) { b.resize(b.size() - 1); }},
      {"too short", [](Bytes& b, size_t) { b.resize(20); }},
      {"extra byte", [](Bytes& b, size_t) { b.push_back(0); }},
  };
  // Each damage starts from an intact copy, so only one field is wrong at a time.
  for (const Damage& d : damages) {
    Bytes bad = good.file;
    // Raising the size by 65536 asks for four blocks against a three-entry table. Flipping the low
    // bit of entry 0 changes the stored total by one. In both cases the lengths no longer match
    // the file.
    d.apply(bad, good.n);
    ASSERT_TRUE(WriteTestFile(dir.Sub(L"bad"), bad));
    EXPECT_NE(ProbePackedFile(dir.Sub(L"bad"), nullptr, nullptr), 0u) << d.what;
    // An existing target is not destroyed by a file that is no packed file.
    ASSERT_TRUE(WriteTestFile(dir.Sub(L"out"), TextBytes(10)));
    // The old target of ten text bytes must remain unchanged, so a refused file never truncates or
    // replaces the target.
    EXPECT_EQ(UnpackFile(dir.Sub(L"bad"), dir.Sub(L"out"), nullptr, nullptr), PACK_ERROR_NOT_PACKED) << d.what;
    Bytes out;
    ASSERT_TRUE(ReadTestFile(dir.Sub(L"out"), out)) << d.what;
    EXPECT_TRUE(out == TextBytes(10)) << d.what;
  }
}

TEST(PackedFile, CorruptBlockBytesFailWith11AndLeaveNoTarget) {
  TempFolder dir;
  const Packed good = PackBytes(dir, TextBytes(150000));
  // Entries swapped between two compressed blocks of different sizes keep
  // the total, so only the block check can catch them; garbage in a
  // compressed block likewise.
  struct Damage {
    const char* what;
    void (*apply)(Bytes&, size_t n);
  } damages[] = {
      {"garbage in block", [](Bytes& b, size_t) { memset(b.data() + 30, 0xFF, 200); }},
      {"entries swapped",
       [](Bytes& b, size_t n) {
         // t is the start of the table. Swapping bytes t..t+1 with t+4..t+5 exchanges the entries
         // of blocks 0 and 2, which hold different compressed lengths, while their sum stays the
         // same.
         const size_t t = b.size() - 2 * n;
         std::swap(b[t], b[t + 4]);
         std::swap(b[t + 1], b[t + 5]);
       }},
  };
  for (const Damage& d : damages) {
    Bytes bad = good.file;
    d.apply(bad, good.n);
    ASSERT_TRUE(WriteTestFile(dir.Sub(L"bad"), bad));
    ASSERT_EQ(ProbePackedFile(dir.Sub(L"bad"), nullptr, nullptr), 0u) << d.what;  // lengths still add up
    // Removes the target left by the previous case, so the Exists check below sees only what this
    // unpack leaves.
    DeleteFileW(Lp(dir.Sub(L"out")).c_str());
    EXPECT_EQ(UnpackFile(dir.Sub(L"bad"), dir.Sub(L"out"), nullptr, nullptr), PACK_ERROR_NOT_PACKED) << d.what;
    EXPECT_FALSE(Exists(dir.Sub(L"out"))) << d.what;
  }
}

TEST(PackedFile, EncryptedBlocksWithFipsKey) {
  TempFolder dir;
  const Bytes key = FipsKey();
  // The FIPS-197 plaintext at the start of an incompressible block: the
  // block is stored raw, so its first 16 stored bytes are the known cipher.
  Bytes data = NoiseBytes(65536 + 70000, 3);
  const BYTE plain[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                          0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
  // The known plaintext goes at offset 0 of block 0. That block stays raw because the rest of it
  // is noise.
  memcpy(data.data(), plain, 16);
  const Bytes text = TextBytes(50001);
  // The total is 185537 bytes in three blocks. Blocks 0 and 1 are all noise. Block 2 holds 4464
  // noise bytes and then the 50001 text bytes, 54465 bytes in all.
  data.insert(data.end(), text.begin(), text.end());
  const Packed p = PackBytes(dir, data, key.data(), 3);
  ASSERT_EQ(p.n, 3u);
  // The key type passed in is recorded in the header byte at offset 11.
  EXPECT_EQ(p.file[11], 3);
  const BYTE cipher[16] = {0x8e, 0xa2, 0xb7, 0xca, 0x51, 0x67, 0x45, 0xbf,
                           0xea, 0xfc, 0x49, 0x90, 0x4b, 0x49, 0x60, 0x89};
  EXPECT_EQ(0, memcmp(p.file.data() + 24, cipher, 16));
  size_t space = 0;
  for (size_t i = 0; i < p.n; ++i) {
    // Entry 0 stands for a full raw block of 65536 bytes. In the file each stored block is padded
    // up to a multiple of 16, so a block of 100 stored bytes takes 112.
    const size_t stored = p.Entry(i) == 0 ? 65536 : p.Entry(i);
    space += (stored + 15) / 16 * 16;
  }
  EXPECT_NE(p.Entry(2) % 16, 0);  // the table keeps unpadded sizes
  EXPECT_EQ(p.file.size(), 24 + space + 2 * p.n);
  ULONGLONG size = 0;
  int keyType = 0;
  ASSERT_EQ(ProbePackedFile(dir.Sub(L"packed"), &size, &keyType), 0u);
  EXPECT_EQ(size, data.size());
  EXPECT_EQ(keyType, 3);

  // Decrypting with the same key and then decompressing gives back every byte.
  ASSERT_EQ(UnpackFile(dir.Sub(L"packed"), dir.Sub(L"back"), key.data(), nullptr), 0u);
  Bytes back;
  ASSERT_TRUE(ReadTestFile(dir.Sub(L"back"), back));
  EXPECT_TRUE(back == data);

  // Without the key the file must fail, never give its ciphertext.
  EXPECT_EQ(UnpackFile(dir.Sub(L"packed"), dir.Sub(L"nokey"), nullptr, nullptr), PACK_ERROR_NO_KEY);
  EXPECT_FALSE(Exists(dir.Sub(L"nokey")));
  // A wrong key decrypts to garbage that does not decompress.
  Bytes wrong = key;
  // Flipping one bit of the first key byte is enough for the unpack to be refused as not packed,
  // and no target is left.
  wrong[0] ^= 1;
  EXPECT_EQ(UnpackFile(dir.Sub(L"packed"), dir.Sub(L"wrong"), wrong.data(), nullptr), PACK_ERROR_NOT_PACKED);
  EXPECT_FALSE(Exists(dir.Sub(L"wrong")));
}

TEST(PackedFile, KeyTypeWithoutKeyWritesAPlainReadableFile) {
  TempFolder dir;
  // A key type without a key is ignored: the header records key type 0 and the file unpacks
  // without a key.
  const Packed p = PackBytes(dir, TextBytes(70000), nullptr, 3);
  EXPECT_EQ(p.file[11], 0);
  ASSERT_EQ(UnpackFile(dir.Sub(L"packed"), dir.Sub(L"back"), nullptr, nullptr), 0u);
  Bytes back;
  ASSERT_TRUE(ReadTestFile(dir.Sub(L"back"), back));
  EXPECT_TRUE(back == TextBytes(70000));
}

TEST(PackedFile, CancelThroughProgressRecordGives1235AndNoTarget) {
  TempFolder dir;
  ASSERT_TRUE(WriteTestFile(dir.Sub(L"plain"), NoiseBytes(5 * 65536)));
  clHeadlessEngineHost host;
  // The run total is set far above the five blocks of this file.
  host.Run.Run_Total_Bytes = 1 << 30;
  host.OnProgress = [&] {
    // The callback runs after each block. Once two blocks are counted it raises the stop flag, and
    // the pack sees the flag before the third block.
    if (host.Run.File_Done_Bytes >= 2 * 65536) host.Run.Stop_Flag = 1;
  };
  PACK_PROGRESS progress;
  progress.Host = &host;
  ASSERT_TRUE(InitPackCodec());
  EXPECT_EQ(PackFile(dir.Sub(L"plain"), dir.Sub(L"packed"), nullptr, 0, &progress),
            static_cast<DWORD>(ERROR_REQUEST_ABORTED));
  EXPECT_FALSE(Exists(dir.Sub(L"packed")));
  // The cancel is recorded in the progress record as well as in the returned error.
  EXPECT_EQ(progress.Cancel_Flag, 1);
  EXPECT_EQ(host.Run.Run_Done_Bytes, 2u * 65536);

  // Unpack honours the record the same way; the counters follow each block.
  ASSERT_EQ(PackFile(dir.Sub(L"plain"), dir.Sub(L"packed"), nullptr, 0, nullptr), 0u);
  // Resetting the run state clears the stop flag and the counters. OnProgress is still set, so it
  // stops the unpack after two blocks in the same way.
  host.Run = ENGINE_RUN_STATE();
  host.Run.Run_Total_Bytes = 1 << 30;
  PACK_PROGRESS again;
  again.Host = &host;
  EXPECT_EQ(UnpackFile(dir.Sub(L"packed"), dir.Sub(L"back"), nullptr, &again),
            static_cast<DWORD>(ERROR_REQUEST_ABORTED));
  EXPECT_FALSE(Exists(dir.Sub(L"back")));
  // With the stop flag cleared and no callback, the third unpack runs to the end and counts all
  // five blocks in the run's done bytes.
  host.Run.Stop_Flag = 0;
  host.OnProgress = nullptr;
  PACK_PROGRESS third;
  third.Host = &host;
  host.Run.Run_Done_Bytes = 0;
  ASSERT_EQ(UnpackFile(dir.Sub(L"packed"), dir.Sub(L"back"), nullptr, &third), 0u);
  EXPECT_EQ(host.Run.Run_Done_Bytes, 5u * 65536);
}

TEST(PackedFile, MissingSourceAndTargetFolder) {
  TempFolder dir;
  ASSERT_TRUE(InitPackCodec());
  EXPECT_EQ(PackFile(dir.Sub(L"none"), dir.Sub(L"p"), nullptr, 0, nullptr), 2u);
  ASSERT_TRUE(WriteTestFile(dir.Sub(L"plain"), TextBytes(10)));
  // Error codes are compared as raw Windows numbers: 2 for a source that was not found, and a
  // different code for a target whose folder does not exist.
  EXPECT_EQ(PackFile(dir.Sub(L"plain"), dir.Sub(L"no\\p"), nullptr, 0, nullptr), 82u);
  EXPECT_EQ(UnpackFile(dir.Sub(L"none"), dir.Sub(L"p"), nullptr, nullptr), 2u);
  EXPECT_EQ(ProbePackedFile(dir.Sub(L"none"), nullptr, nullptr), 2u);
}

TEST(PackedFile, CodecBlockFunctions) {
  ASSERT_TRUE(InitPackCodec());
  const Bytes text = TextBytes(65536);
  // CompressBlock reads the block buffer, writes its result to the work buffer and returns the
  // stored length.
  memcpy(PackBlockBuffer(), text.data(), text.size());
  const DWORD stored = CompressBlock(65536);
  ASSERT_LT(stored, 65536u);
  // The compressed bytes are copied back into the block buffer because DecompressBlock also reads
  // there and writes the work buffer.
  memcpy(PackBlockBuffer(), PackWorkBuffer(), stored);
  EXPECT_TRUE(DecompressBlock(stored, 65536));
  EXPECT_EQ(0, memcmp(PackWorkBuffer(), text.data(), 65536));
  // The length must come out exactly: one byte more or less is refused.
  EXPECT_FALSE(DecompressBlock(stored, 65535));
  EXPECT_FALSE(DecompressBlock(stored - 1, 65536));
  ULONGLONG n = 0;
  // The table is allocated with new[], so the caller frees it with delete[]. n receives the block
  // count: 2 for 65537 bytes and 1 for 65536.
  WORD* table = AllocBlockSizeTable(65537, &n);
  EXPECT_EQ(n, 2u);
  delete[] table;
  table = AllocBlockSizeTable(65536, &n);
  EXPECT_EQ(n, 1u);
  delete[] table;
}

TEST(CopyOneFile, PackThenUnpackThroughTheCopyModes) {
  TempFolder dir;
  const Bytes data = TextBytes(400000);
  ASSERT_TRUE(WriteTestFile(dir.Sub(L"src"), data));
  // A fixed write time in FILETIME units, so the test can check that the copy carries it.
  ASSERT_TRUE(SetWriteTime(dir.Sub(L"src"), 131000000000000000ULL));
  ASSERT_TRUE(SetFileAttributesW(dir.Sub(L"src").c_str(), FILE_ATTRIBUTE_READONLY));
  COPY_FILE_REQUEST pack;
  pack.Source = dir.Sub(L"src");
  pack.Target = dir.Sub(L"packed");
  pack.Mode = COPY_MODE_PACK;
  ASSERT_TRUE(CopyOneFile(pack)) << pack.Error;
  // The packed target carries the source's write time, and packing leaves the source's read-only
  // attribute as it was.
  EXPECT_EQ(WriteTime(dir.Sub(L"packed")), 131000000000000000ULL);
  EXPECT_EQ(Attributes(dir.Sub(L"src")) & FILE_ATTRIBUTE_READONLY, static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));

  // Unpacking over an existing hidden file keeps it hidden.
  ASSERT_TRUE(WriteTestFile(dir.Sub(L"back"), TextBytes(3)));
  ASSERT_TRUE(SetFileAttributesW(dir.Sub(L"back").c_str(), FILE_ATTRIBUTE_HIDDEN));
  clHeadlessEngineHost host;
  COPY_FILE_REQUEST unpack;
  unpack.Source = dir.Sub(L"packed");
  unpack.Target = dir.Sub(L"back");
  unpack.Mode = COPY_MODE_UNPACK;
  unpack.Host = &host;
  // Unpacking through a host with progress on must still give the same bytes.
  unpack.Use_Progress = true;
  ASSERT_TRUE(CopyOneFile(unpack)) << unpack.Error;
  Bytes back;
  ASSERT_TRUE(ReadTestFile(dir.Sub(L"back"), back));
  EXPECT_TRUE(back == data);
  EXPECT_EQ(WriteTime(dir.Sub(L"back")), 131000000000000000ULL);
  EXPECT_EQ(Attributes(dir.Sub(L"back")) & FILE_ATTRIBUTE_HIDDEN, static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
  // Clears read-only so the temporary folder can delete the source.
  SetFileAttributesW(dir.Sub(L"src").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(CopyOneFile, UnpackModeCopiesFilesThatAreNotPackedPlainly) {
  TempFolder dir;
  // Begins like a packed file but its length does not add up.
  Bytes fake(100, 0x41);
  // Ten bytes of the packed header are copied without the string's terminating zero. The other 90
  // bytes stay 0x41, so the header cannot match the file length.
  const char magic[] = "KORVELA2\x1a\x18";
  memcpy(fake.data(), magic, 10);
  // Both plain text and the fake header fall back to a byte-for-byte copy in unpack mode.
  for (const Bytes& data : {TextBytes(5000), fake}) {
    ASSERT_TRUE(WriteTestFile(dir.Sub(L"src"), data));
    COPY_FILE_REQUEST r;
    r.Source = dir.Sub(L"src");
    r.Target = dir.Sub(L"dst");
    r.Mode = COPY_MODE_UNPACK;
    ASSERT_TRUE(CopyOneFile(r)) << r.Error;
    Bytes back;
    ASSERT_TRUE(ReadTestFile(dir.Sub(L"dst"), back));
    EXPECT_TRUE(back == data);
  }
}

TEST(CopyOneFile, UnpackModeWithoutKeyFailsAndReplaceKeepsOldFile) {
  TempFolder dir;
  const Bytes key = FipsKey();
  ASSERT_TRUE(WriteTestFile(dir.Sub(L"src"), TextBytes(80000)));
  ASSERT_TRUE(InitPackCodec());
  ASSERT_EQ(PackFile(dir.Sub(L"src"), dir.Sub(L"packed"), key.data(), 3, nullptr), 0u);
  ASSERT_TRUE(WriteTestFile(dir.Sub(L"dst"), TextBytes(7)));
  COPY_FILE_REQUEST r;
  r.Source = dir.Sub(L"packed");
  r.Target = dir.Sub(L"dst");
  r.Mode = COPY_MODE_UNPACK;
  // With replace via a temporary file, a failed unpack must leave the old target and no leftover
  // temporary file.
  r.Replace_Via_Temp = true;
  EXPECT_FALSE(CopyOneFile(r));
  EXPECT_EQ(r.Error, PACK_ERROR_NO_KEY);
  Bytes back;
  ASSERT_TRUE(ReadTestFile(dir.Sub(L"dst"), back));
  EXPECT_TRUE(back == TextBytes(7));
  // Three entries remain, src, packed and dst, so no temporary file survived the failure.
  EXPECT_EQ(ListTestFolder(dir.Path()).size(), 3u);

  // With the key the same request succeeds and still leaves exactly three entries in the folder.
  r.Key = key.data();
  ASSERT_TRUE(CopyOneFile(r)) << r.Error;
  ASSERT_TRUE(ReadTestFile(dir.Sub(L"dst"), back));
  EXPECT_TRUE(back == TextBytes(80000));
  EXPECT_EQ(ListTestFolder(dir.Path()).size(), 3u);
}

TEST(CopyOneFile, PackAndUnpackOpenEachFileOnceAndCarryTheTime) {
  TempFolder dir;
  const Bytes data = TextBytes(300000);
  ASSERT_TRUE(WriteTestFile(dir.Sub(L"src"), data));
  ASSERT_TRUE(SetWriteTime(dir.Sub(L"src"), 132000000000000000ULL));
  ASSERT_TRUE(InitPackCodec());
  // The reference is packed before any counting starts, so its opens are not counted.
  ASSERT_EQ(PackFile(dir.Sub(L"src"), dir.Sub(L"reference"), nullptr, 0, nullptr), 0u);
  struct Case {
    int mode;
    const wchar_t* source;
    const wchar_t* target;
    const wchar_t* sameAs;  // the file whose bytes the target must hold
  };
  const Case cases[] = {
      {COPY_MODE_PACK, L"src", L"packed", L"reference"},
      {COPY_MODE_UNPACK, L"packed", L"back", L"src"},
      {COPY_MODE_UNPACK, L"src", L"plain", L"src"},  // no packed header: copied as it is
  };
  for (const Case& c : cases) {
    // The faulty file system counts calls only while it exists, so each case starts from zero.
    clFaultyFileSystem fs;
    COPY_FILE_REQUEST r;
    r.Source = dir.Sub(c.source);
    r.Target = dir.Sub(c.target);
    r.Mode = c.mode;
    ASSERT_TRUE(CopyOneFile(r)) << c.target << " error " << r.Error;
    // One open of the source (probe, copy and time) and one of the target.
    EXPECT_EQ(fs.CallsOf("CreateFileW"), 2u) << c.target;
    // The write time reaches the target without any SetFileTime call.
    EXPECT_EQ(fs.CallsOf("SetFileTime"), 0u) << c.target;
    Bytes got, want;
    ASSERT_TRUE(ReadTestFile(dir.Sub(c.target), got));
    ASSERT_TRUE(ReadTestFile(dir.Sub(c.sameAs), want));
    EXPECT_TRUE(got == want) << c.target;
    EXPECT_EQ(WriteTime(dir.Sub(c.target)), 132000000000000000ULL) << c.target;
  }
}

TEST(CopyOneFile, UnpackModeUnpacksOnlyWithTheRecordedSize) {
  TempFolder dir;
  const Bytes data = TextBytes(150000);
  ASSERT_TRUE(WriteTestFile(dir.Sub(L"src"), data));
  ASSERT_TRUE(InitPackCodec());
  ASSERT_EQ(PackFile(dir.Sub(L"src"), dir.Sub(L"packed"), nullptr, 0, nullptr), 0u);
  Bytes packed;
  ASSERT_TRUE(ReadTestFile(dir.Sub(L"packed"), packed));
  struct Case {
    bool known;
    ULONGLONG size;
    bool unpacks;
  };
  // Only a size that is unknown or equal to the recorded 150000 unpacks. A size of 0 or 149999
  // makes the packed bytes be copied as they are.
  const Case cases[] = {{false, 0, true}, {true, 150000, true}, {true, 0, false}, {true, 149999, false}};
  for (const Case& c : cases) {
    COPY_FILE_REQUEST r;
    r.Source = dir.Sub(L"packed");
    r.Target = dir.Sub(L"out");
    r.Mode = COPY_MODE_UNPACK;
    r.Unpack_Size_Known = c.known;
    r.Unpack_Size = c.size;
    ASSERT_TRUE(CopyOneFile(r)) << c.size << " error " << r.Error;
    Bytes got;
    ASSERT_TRUE(ReadTestFile(dir.Sub(L"out"), got));
    EXPECT_TRUE(got == (c.unpacks ? data : packed)) << c.known << " " << c.size;
  }
}

TEST(PackedFile, PumpsOnTheRunClockAndReadsTheSwitchesEveryBlock) {
  TempFolder dir;
  // Eight blocks of noise, each stored raw.
  const int blocks = 8;
  ASSERT_TRUE(WriteTestFile(dir.Sub(L"plain"), NoiseBytes(blocks * 65536)));
  ASSERT_TRUE(InitPackCodec());
  // The tick counter moves by step milliseconds per block.
  struct Case {
    DWORD step;
    unsigned pumps;
  };
  // Pump counts per tick step: a still clock gives one pump, 10 ms per block gives 2, and 25 ms
  // gives 4. From 50 ms per block on, each of the eight blocks pumps once, so 400 ms still gives
  // 8.
  const Case cases[] = {{0, 1}, {10, 2}, {25, 4}, {50, 8}, {400, 8}};
  for (const Case& c : cases) {
    clHeadlessEngineHost host;
    host.Run.Run_Total_Bytes = 1 << 30;
    host.Run.Report_Interval_Ms = 50;  // the program's clock
    // The host's clock is fixed and moves only when the progress callback adds the step.
    host.Fixed_Tick = 1000;
    host.OnProgress = [&] { host.Fixed_Tick += c.step; };
    PACK_PROGRESS progress;
    progress.Host = &host;
    ASSERT_EQ(PackFile(dir.Sub(L"plain"), dir.Sub(L"packed"), nullptr, 0, &progress), 0u) << c.step;
    // Progress is reported once per block, whatever the clock does.
    EXPECT_EQ(host.Progress_Count, static_cast<unsigned>(blocks)) << c.step;
    EXPECT_EQ(host.Pump_Count, c.pumps) << c.step;
  }

  // A pause set by a pump holds the next block, whose pumps release it; a
  // stop set by a pump ends the pack at the next block.
  clHeadlessEngineHost host;
  host.Run.Run_Total_Bytes = 1 << 30;
  host.Run.Report_Interval_Ms = 50;
  host.Fixed_Tick = 1000;
  // At 100 ms per block, every block pumps.
  host.OnProgress = [&] { host.Fixed_Tick += 100; };
  unsigned pausedPumps = 0;
  host.OnPump = [&] {
    // The pause set at the second pump is released by the third pump seen while paused. The pack
    // still completes, and its output round-trips.
    if (host.Run.Pause_Flag && ++pausedPumps == 3) host.Run.Pause_Flag = 0;
    if (host.Pump_Count == 2) host.Run.Pause_Flag = 1;
  };
  PACK_PROGRESS paused;
  paused.Host = &host;
  ASSERT_EQ(PackFile(dir.Sub(L"plain"), dir.Sub(L"packed"), nullptr, 0, &paused), 0u);
  EXPECT_EQ(pausedPumps, 3u);
  ASSERT_EQ(UnpackFile(dir.Sub(L"packed"), dir.Sub(L"back"), nullptr, nullptr), 0u);
  Bytes back;
  ASSERT_TRUE(ReadTestFile(dir.Sub(L"back"), back));
  EXPECT_TRUE(back == NoiseBytes(blocks * 65536));

  // A fresh run state with the pump counter reset. The clock keeps its value and still advances
  // 100 ms per block.
  host.Run = ENGINE_RUN_STATE();
  host.Run.Run_Total_Bytes = 1 << 30;
  host.Pump_Count = 0;
  host.OnPump = [&] {
    // With the stop set at the third pump, 4 * 65536 bytes are counted before the pack ends, and
    // no target remains.
    if (host.Pump_Count == 3) host.Run.Stop_Flag = 1;
  };
  PACK_PROGRESS stopped;
  stopped.Host = &host;
  EXPECT_EQ(PackFile(dir.Sub(L"plain"), dir.Sub(L"stopped"), nullptr, 0, &stopped),
            static_cast<DWORD>(ERROR_REQUEST_ABORTED));
  EXPECT_FALSE(Exists(dir.Sub(L"stopped")));
  EXPECT_EQ(host.Run.Run_Done_Bytes, 4u * 65536);
}
