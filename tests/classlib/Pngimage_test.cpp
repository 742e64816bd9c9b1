/*
 * Tests TPngImage's decoder on PNG files assembled in memory. Put32, AddChunk, Header, Deflate and
 * MakePng build the signature, chunks of length, type, data and CRC, and a zlib-compressed IDAT
 * made from raw scanlines in which each row starts with its filter-type byte. The decode tests
 * compare Pixel values, packed as 0xAARRGGBB, with results worked out by hand for every colour
 * type and bit depth. The refusal tests expect a specific Win32 error code and an Empty image
 * afterwards. A truncation loop and a random-scanline loop check that bad input is refused with an
 * error code, and the last tests cover blending in Draw and loading from a file.
 */
#include "classlib/Pngimage.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/support/Tempfolder.h"

namespace {

using Bytes = std::vector<unsigned char>;

// 3 x 5 RGBA picture whose row y is stored with filter type y (None, Sub, Up,
// Average, Paeth), written by an independent encoder.
const unsigned char kFiveFilters[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x03, 0x00, 0x00, 0x00, 0x05, 0x08, 0x06, 0x00, 0x00, 0x00, 0x80, 0x71, 0x56, 0xA2, 0x00, 0x00, 0x00, 0x47, 0x49,
    0x44, 0x41, 0x54, 0x78, 0xDA, 0x63, 0x60, 0x38, 0xC1, 0xDD, 0xA0, 0xB1, 0x8A, 0xFB, 0x7F, 0x40, 0x0F, 0xF7, 0x7F,
    0x46, 0xA3, 0x2D, 0xDC, 0xFF, 0x35, 0x1E, 0xA9, 0x32, 0x00, 0x71, 0x23, 0x93, 0xD1, 0x1B, 0x06, 0x06, 0xA3, 0x37,
    0xAA, 0x8D, 0x46, 0x6F, 0xBC, 0xEA, 0x99, 0x53, 0x6C, 0xD8, 0x18, 0x75, 0x9F, 0x7B, 0xD5, 0xEB, 0x3E, 0x8F, 0x65,
    0x60, 0x01, 0xCA, 0xD4, 0x6B, 0xBC, 0x01, 0x2A, 0x7B, 0xE3, 0xD5, 0x08, 0x00, 0x03, 0xAE, 0x17, 0x62, 0xD2, 0x30,
    0xAA, 0x25, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
// Expected Pixel values for kFiveFilters in row-major order: index i is column i % 3 of row i / 3,
// which is how the first test walks them.
const uint32_t kFiveFiltersPixels[15] = {0x8000C80B, 0xFF28AA0B, 0xFF508C0B, 0xFF32B40B, 0xFF5A9630,
                                         0x80827855, 0xFF64A00B, 0x808C8255, 0xFFB4649F, 0x80968C0B,
                                         0xFFBE6E7A, 0xFFE650E9, 0xFFC8780B, 0xFFF05A9F, 0x80183C33};

// Appends v as four bytes, most significant first, the byte order PNG uses for lengths, sizes and
// CRCs; 13 becomes 00 00 00 0D.
void Put32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<unsigned char>(v >> s));
}

// The length field counts only the data, and the CRC-32 covers the type plus the data but not the
// length. Cases that need a bad CRC or length edit the bytes afterwards or write them by hand.
void AddChunk(Bytes& png, const char* type, const Bytes& data) {
  Put32(png, static_cast<uint32_t>(data.size()));
  // Type and data are joined first so a single crc32 call, seeded with 0, covers exactly the bytes
  // PNG checksums.
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  png.insert(png.end(), body.begin(), body.end());
  Put32(png, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

// Builds the 13-byte IHDR body: width, height, depth, colour type, then compression and filter
// method fixed at 0, then the interlace flag.
Bytes Header(uint32_t w, uint32_t h, int depth, int colorType, int interlace = 0) {
  Bytes d;
  Put32(d, w);
  Put32(d, h);
  d.push_back(static_cast<unsigned char>(depth));
  d.push_back(static_cast<unsigned char>(colorType));
  d.push_back(0);
  d.push_back(0);
  d.push_back(static_cast<unsigned char>(interlace));
  return d;
}

Bytes Deflate(const Bytes& raw) {
  // compressBound gives a buffer big enough for any input; compress then writes the real length
  // back into n, and the buffer is shrunk to it.
  uLongf n = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(n);
  compress(out.data(), &n, raw.data(), static_cast<uLong>(raw.size()));
  out.resize(n);
  return out;
}

// A PNG from an IHDR, optional PLTE/tRNS and raw (already filtered) scanlines.
Bytes MakePng(const Bytes& ihdr, const Bytes& raw, const Bytes* plte = nullptr, const Bytes* trns = nullptr) {
  // The fixed eight-byte PNG signature.
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  AddChunk(png, "IHDR", ihdr);
  if (plte) AddChunk(png, "PLTE", *plte);
  if (trns) AddChunk(png, "tRNS", *trns);
  // All scanlines go into one IDAT, so the chunk order is always IHDR, optional PLTE, optional
  // tRNS, IDAT, IEND.
  AddChunk(png, "IDAT", Deflate(raw));
  AddChunk(png, "IEND", {});
  return png;
}

TEST(Pngimage, DecodesAllFiveFiltersToKnownPixels) {
  TPngImage p;
  // The table was written by a separate encoder, so a match here checks the Sub, Up, Average and
  // Paeth reconstruction against independent output rather than against this file's own helpers.
  ASSERT_EQ(0u, p.LoadFromMemory(kFiveFilters, sizeof kFiveFilters));
  ASSERT_EQ(3, p.Width());
  ASSERT_EQ(5, p.Height());
  for (int i = 0; i < 15; ++i) EXPECT_EQ(kFiveFiltersPixels[i], p.Pixel(i % 3, i / 3)) << "pixel " << i;
}

// One synthetic image. raw holds unfiltered-or-filtered scanlines before compression, each with
// its filter byte first. An empty plte or trns means that chunk is not written at all.
struct FormatCase {
  const char* name;
  Bytes ihdr;
  Bytes raw;
  Bytes plte;
  Bytes trns;
  std::vector<uint32_t> expect;  // 0xAARRGGBB, row by row
};

// Every legal colour type and depth pairing except grey and palette 16-bit / palette combinations
// PNG forbids, each as a tiny image whose expected pixels can be worked out by hand.
TEST(Pngimage, DecodesEveryColourTypeAndDepth) {
  // Worked cases: in grey 1-bit, 0xA0 is bits 1010 0000, so three pixels 1, 0, 1 scale to white,
  // black, white. In grey 2-bit, 0x1B splits into 0, 1, 2, 3, scaled to 00, 55, AA, FF. 16-bit
  // samples keep their high byte, so 0x1234 gives 0x12. In palette 2-bit, 0x24 gives indices 0, 2,
  // 1; tRNS gives index 0 alpha 0 and index 1 alpha 0x7F, while index 2, past the end of tRNS,
  // stays opaque.
  const std::vector<FormatCase> cases = {
      {"grey 1-bit", Header(3, 1, 1, 0), {0, 0xA0}, {}, {}, {0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF}},
      {"grey 2-bit", Header(4, 1, 2, 0), {0, 0x1B}, {}, {}, {0xFF000000, 0xFF555555, 0xFFAAAAAA, 0xFFFFFFFF}},
      {"grey 4-bit", Header(2, 1, 4, 0), {0, 0x3F}, {}, {}, {0xFF333333, 0xFFFFFFFF}},
      {"grey 8-bit with key", Header(2, 1, 8, 0), {0, 0x10, 0x80}, {}, {0, 0x80}, {0xFF101010, 0x00808080}},
      {"grey 16-bit", Header(2, 1, 16, 0), {0, 0x12, 0x34, 0xFE, 0xDC}, {}, {}, {0xFF121212, 0xFFFEFEFE}},
      {"grey alpha 8-bit", Header(2, 1, 8, 4), {0, 0x40, 0x80, 0xC0, 0xFF}, {}, {}, {0x80404040, 0xFFC0C0C0}},
      {"grey alpha 16-bit", Header(1, 1, 16, 4), {0, 0x40, 0x00, 0x20, 0x00}, {}, {}, {0x20404040}},
      {"rgb 8-bit with key",
       Header(2, 1, 8, 2),
       {0, 1, 2, 3, 4, 5, 6},
       {},
       {0, 4, 0, 5, 0, 6},
       {0xFF010203, 0x00040506}},
      {"rgb 16-bit", Header(1, 1, 16, 2), {0, 0xAA, 0, 0xBB, 0, 0xCC, 0}, {}, {}, {0xFFAABBCC}},
      {"rgba 8-bit", Header(1, 1, 8, 6), {0, 10, 20, 30, 40}, {}, {}, {0x280A141E}},
      {"rgba 16-bit", Header(1, 1, 16, 6), {0, 10, 0, 20, 0, 30, 0, 40, 0}, {}, {}, {0x280A141E}},
      {"palette 1-bit", Header(2, 1, 1, 3), {0, 0x40}, {1, 2, 3, 4, 5, 6}, {}, {0xFF010203, 0xFF040506}},
      {"palette 2-bit with alpha",
       Header(3, 1, 2, 3),
       {0, 0x24},
       {1, 1, 1, 2, 2, 2, 3, 3, 3},
       {0, 0x7F},
       {0x00010101, 0xFF030303, 0x7F020202}},
      {"palette 4-bit", Header(1, 1, 4, 3), {0, 0x10}, {9, 9, 9, 7, 8, 9}, {}, {0xFF070809}},
      {"palette 8-bit with alpha",
       Header(2, 2, 8, 3),
       {0, 0, 1, 2, 0, 0},
       {0xFF, 0, 0, 0, 0xFF, 0},
       {0x80},
       {0x80FF0000, 0xFF00FF00, 0x80FF0000, 0xFF00FF00}},  // row 2 uses Up
  };
  for (const FormatCase& c : cases) {
    // An empty vector becomes nullptr, so MakePng omits that chunk instead of writing an empty
    // one.
    Bytes png = MakePng(c.ihdr, c.raw, c.plte.empty() ? nullptr : &c.plte, c.trns.empty() ? nullptr : &c.trns);
    TPngImage p;
    ASSERT_EQ(0u, p.LoadFromMemory(png.data(), png.size())) << c.name;
    // ASSERT inside the loop returns from the whole test, so a size mismatch stops all later cases
    // too, before any Pixel call can go outside the image.
    ASSERT_EQ(c.expect.size(), size_t(p.Width()) * size_t(p.Height())) << c.name;
    for (size_t i = 0; i < c.expect.size(); ++i)
      EXPECT_EQ(c.expect[i], p.Pixel(int(i) % p.Width(), int(i) / p.Width())) << c.name << " pixel " << i;
  }
}

// A 2 x 2 RGBA image with rows of 1 + 2 * 4 = 9 bytes; row 0 uses filter 1 (Sub) and row 1 filter
// 2 (Up). The signature and CRC cases start from this file.
Bytes ValidSmall() { return MakePng(Header(2, 2, 8, 6), {1, 1, 2, 3, 4, 5, 6, 7, 8, 2, 1, 1, 1, 1, 1, 1, 1, 1}); }

TEST(Pngimage, RefusesCorruptFiles) {
  Bytes good = ValidSmall();
  struct Corrupt {
    const char* name;
    Bytes data;
    DWORD expect;
  };
  std::vector<Corrupt> cases;
  Bytes b = good;
  // Byte 1 is the 'P' of the signature.
  b[1] = 'Q';
  cases.push_back({"signature", b, ERROR_INVALID_DATA});
  b = good;
  // IHDR data starts at byte 16 (8 signature, 4 length, 4 type bytes), so byte 20 is the top byte
  // of the height and the stored CRC no longer fits.
  b[20] ^= 1;  // inside IHDR data: CRC no longer matches
  cases.push_back({"header crc", b, ERROR_INVALID_DATA});
  cases.push_back({"zero width", MakePng(Header(0, 2, 8, 6), {0}), ERROR_INVALID_DATA});
  // 100000 x 100000 RGBA would need 40 billion bytes; this case expects an out-of-memory code,
  // unlike the invalid-data code for other bad sizes.
  cases.push_back({"huge", MakePng(Header(100000, 100000, 8, 6), {0}), ERROR_NOT_ENOUGH_MEMORY});
  // PNG allows RGB only at depths 8 and 16, and defines no colour type 5.
  cases.push_back({"depth for rgb", MakePng(Header(1, 1, 4, 2), {0, 0}), ERROR_INVALID_DATA});
  cases.push_back({"colour type 5", MakePng(Header(1, 1, 8, 5), {0, 0}), ERROR_INVALID_DATA});
  cases.push_back({"palette missing", MakePng(Header(1, 1, 8, 3), {0, 0}), ERROR_INVALID_DATA});
  Bytes pal = {1, 2, 3};
  // The palette has one entry, so index 1 refers past its end.
  cases.push_back({"index beyond palette", MakePng(Header(1, 1, 8, 3), {0, 1}, &pal), ERROR_INVALID_DATA});
  Bytes longTrns = {1, 2};
  // Two alpha entries for a one-entry palette.
  cases.push_back(
      {"tRNS longer than palette", MakePng(Header(1, 1, 8, 3), {0, 0}, &pal, &longTrns), ERROR_INVALID_DATA});
  // Filter types run from 0 to 4 only.
  cases.push_back({"filter type 5", MakePng(Header(1, 1, 8, 0), {5, 0}), ERROR_INVALID_DATA});
  // A 1 x 3 grey image needs three rows of 2 bytes, 6 in all; only 4 are given.
  cases.push_back({"too few scanlines", MakePng(Header(1, 3, 8, 0), {0, 1, 0, 2}), ERROR_INVALID_DATA});
  // A tiny file claiming 4000 x 2000 RGBA: its data cannot fill that.
  cases.push_back({"size beyond its data", MakePng(Header(4000, 2000, 8, 6), {0, 1, 2, 3, 4}), ERROR_INVALID_DATA});
  // The only case expected to give ERROR_NOT_SUPPORTED: a well-formed header with the interlace
  // flag set.
  cases.push_back({"interlaced", MakePng(Header(1, 1, 8, 0, 1), {0, 0}), ERROR_NOT_SUPPORTED});
  {
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    AddChunk(png, "IHDR", Header(1, 1, 8, 0));
    // A zlib header followed by bytes that do not form a valid stream.
    AddChunk(png, "IDAT", {0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF});
    AddChunk(png, "IEND", {});
    cases.push_back({"broken deflate data", png, ERROR_INVALID_DATA});
  }
  {
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // IDAT comes before IHDR.
    AddChunk(png, "IDAT", Deflate({0, 0}));
    AddChunk(png, "IHDR", Header(1, 1, 8, 0));
    AddChunk(png, "IEND", {});
    cases.push_back({"header not first", png, ERROR_INVALID_DATA});
  }
  {
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    AddChunk(png, "IHDR", Header(1, 1, 8, 0));
    // A type starting with an upper-case letter is critical under PNG naming, so an unknown one
    // must be refused, whereas the lower-case tEXt in the next test is skipped.
    AddChunk(png, "ZZZZ", {1});
    AddChunk(png, "IDAT", Deflate({0, 0}));
    AddChunk(png, "IEND", {});
    cases.push_back({"unknown critical chunk", png, ERROR_INVALID_DATA});
  }
  {
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    AddChunk(png, "IHDR", Header(1, 1, 8, 0));
    // Far beyond the file and large enough that adding it to an offset in 32 bits would wrap
    // around.
    Put32(png, 0xFFFFFFF0u);  // a length far beyond the file
    // The type and four bytes where data would begin, with no CRC after them.
    png.insert(png.end(), {'I', 'D', 'A', 'T', 0, 0, 0, 0});
    cases.push_back({"chunk length overflow", png, ERROR_INVALID_DATA});
  }
  for (const Corrupt& c : cases) {
    TPngImage p;
    EXPECT_EQ(c.expect, p.LoadFromMemory(c.data.data(), c.data.size())) << c.name;
    // A failed load must leave nothing decoded behind.
    EXPECT_TRUE(p.Empty()) << c.name;
  }
}

TEST(Pngimage, AncillaryChunksAreSkipped) {
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  AddChunk(png, "IHDR", Header(1, 1, 8, 0));
  AddChunk(png, "tEXt", {'a', 0, 'b'});
  // One grey pixel of 0x42 with filter None, expected as opaque 0xFF424242 once the tEXt chunk is
  // passed over.
  AddChunk(png, "IDAT", Deflate({0, 0x42}));
  AddChunk(png, "IEND", {});
  TPngImage p;
  ASSERT_EQ(0u, p.LoadFromMemory(png.data(), png.size()));
  EXPECT_EQ(0xFF424242u, p.Pixel(0, 0));
}

TEST(Pngimage, EveryTruncationIsRefused) {
  Bytes good(kFiveFilters, kFiveFilters + sizeof kFiveFilters);
  // Every prefix from 0 bytes up to one byte short of the full file, so cuts inside the signature,
  // chunk headers, compressed data and the final IEND CRC are all covered.
  for (size_t n = 0; n < good.size(); ++n) {
    TPngImage p;
    EXPECT_NE(0u, p.LoadFromMemory(good.data(), n)) << "length " << n;
    EXPECT_TRUE(p.Empty());
  }
}

TEST(Pngimage, RandomScanlinesNeverCrash) {
  std::mt19937 rng(12345);
  int decoded = 0;
  for (int i = 0; i < 300; ++i) {
    // Colour types 0, 2, 3, 4 and 6, chosen evenly.
    int type = std::vector<int>{0, 2, 3, 4, 6}[rng() % 5];
    // Grey and palette get depth 1, 2, 4 or 8 and the rest get 8, so every header is legal and
    // only the scanline data can be wrong.
    int depth = (type == 0 || type == 3) ? (1 << (rng() % 4)) : 8;
    uint32_t w = 1 + rng() % 9, h = 1 + rng() % 9;
    // A random 0 to 119 bytes, which seldom matches the size the header implies.
    Bytes raw(rng() % 120);
    // About one byte in seven is 0 to 5, so filter bytes land both on valid types and on the
    // invalid type 5.
    for (auto& c : raw) c = static_cast<unsigned char>(rng() % 7 == 0 ? rng() % 6 : rng());
    // One to four entries, all value 7; larger indices in the random data point past the palette.
    Bytes pal(3 * (1 + rng() % 4), 7);
    Bytes png = MakePng(Header(w, h, depth, type), raw, type == 3 ? &pal : nullptr);
    TPngImage p;
    DWORD rc = p.LoadFromMemory(png.data(), png.size());
    // Only success or invalid data is accepted; any other code, such as out of memory, fails the
    // case.
    EXPECT_TRUE(rc == 0 || rc == ERROR_INVALID_DATA) << rc;
    if (rc == 0) {
      ++decoded;
      EXPECT_EQ(int(w), p.Width());
    }
  }
  EXPECT_GT(decoded, 0);  // some inputs are valid, so the good path ran too
}

TEST(Pngimage, DrawBlendsOverTheBackground) {
  // Left pixel opaque blue, right pixel half-transparent red.
  Bytes png = MakePng(Header(2, 1, 8, 6), {0, 0, 0, 255, 255, 255, 0, 0, 128});
  TPngImage p;
  ASSERT_EQ(0u, p.LoadFromMemory(png.data(), png.size()));
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = 4;
  // A negative height makes the DIB top-down, so px[0] is the top-left pixel and px[4] starts the
  // second row.
  bi.bmiHeader.biHeight = -2;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(nullptr, bmp);
  HGDIOBJ old = SelectObject(dc, bmp);
  RECT all = {0, 0, 4, 2};
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  FillRect(dc, &all, white);
  RECT dest = {0, 0, 4, 2};  // stretched twice as wide and high
  ASSERT_TRUE(p.Draw(dc, dest));
  // Makes queued GDI drawing finish before the pixels are read straight from memory.
  GdiFlush();
  const uint32_t* px = static_cast<const uint32_t*>(bits);
  // DIB pixels read as 0x00RRGGBB, so pure blue is 0xFF; the top byte is masked out because the
  // test does not check it.
  EXPECT_EQ(0x0000FFu, px[0] & 0xFFFFFF);
  EXPECT_EQ(0x0000FFu, px[4] & 0xFFFFFF);  // second row too
  uint32_t right = px[3] & 0xFFFFFF;
  EXPECT_EQ(0xFFu, right >> 16);                  // red stays full
  // 255 * (255 - 128) / 255 is about 127 for green and blue, with a tolerance of 2 for rounding.
  EXPECT_NEAR(127, int((right >> 8) & 0xFF), 2);  // white half shows through
  EXPECT_NEAR(127, int(right & 0xFF), 2);
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteObject(white);
  DeleteDC(dc);
}

TEST(Pngimage, LoadFromFileReadsAndRefusesMissing) {
  TempFolder dir;
  const std::wstring path = dir.Sub(L"five.png");
  ASSERT_TRUE(WriteTestFile(path, std::vector<BYTE>(kFiveFilters, kFiveFilters + sizeof kFiveFilters)));
  TPngImage p;
  EXPECT_EQ(0u, p.LoadFromFile(path.c_str()));
  // Pixel (2, 4) is index 14 of the row-major table.
  EXPECT_EQ(kFiveFiltersPixels[14], p.Pixel(2, 4));
  DeleteFileW(path.c_str());
  // Loading a file that no longer exists gives ERROR_FILE_NOT_FOUND and also discards the image
  // loaded just before.
  EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND), p.LoadFromFile(path.c_str()));
  EXPECT_TRUE(p.Empty());
}

}  // namespace
