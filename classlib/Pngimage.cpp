/*
 * Decodes PNG bytes into a row-major array of 32-bit ARGB pixels and draws them with per-pixel
 * alpha through a cached premultiplied DIB section. Decoder::Run walks the chunks, checking each
 * CRC and their order, and gathers header, palette, transparency and the joined IDAT data. It then
 * inflates with zlib, undoes the row filters and converts each pixel to ARGB. Interlaced pictures
 * are refused, and 16-bit samples keep only their high byte. TPngImage holds the pixels and builds
 * its bitmap lazily on the first Draw; Clear frees both, and every load starts with Clear.
 */
#include "classlib/Pngimage.h"

#include <zlib.h>

#include <cstring>

namespace {

// Upper bounds that keep a hostile header from asking for more memory than a
// 32-bit process can spare (our pictures are a few hundred pixels wide).
const uint32_t kMaxSide = 16384;
// 8 Mi pixels at 4 bytes each is 32 MiB of output.
const uint64_t kMaxPixels = 8u * 1024 * 1024;
// Deflate expands at most about 1032 to 1: a file whose data cannot fill the
// picture is refused before its buffers are allocated.
const uint64_t kMaxInflateRatio = 1032;

const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

uint32_t ReadBe32(const unsigned char* p) {
  // PNG stores its integers big-endian.
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

struct Header {
  uint32_t width = 0;
  uint32_t height = 0;
  int depth = 0;
  int colorType = 0;
  int channels = 0;
  bool interlaced = false;
};

// Allowed depths per PNG colour type: 0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGBA.
bool ValidDepth(int colorType, int depth) {
  switch (colorType) {
    case 0:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6:
      return depth == 8 || depth == 16;
    default:
      return false;
  }
}

int ChannelsOf(int colorType) {
  switch (colorType) {
    case 0:
    case 3:
      return 1;
    case 4:
      return 2;
    case 2:
      return 3;
    default:
      // Covers type 6; other types never get here because ValidDepth rejected them.
      return 4;
  }
}

// Picks whichever of left, above and upper-left is nearest a + b - c, preferring a, then b on
// ties. With a=10, b=20, c=15: p=15, pa=5, pb=5, pc=0, so c is returned.
int Paeth(int a, int b, int c) {
  int p = a + b - c;
  int pa = p > a ? p - a : a - p;
  int pb = p > b ? p - b : b - p;
  int pc = p > c ? p - c : c - p;
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// Undoes the filter of each row in place; raw holds height rows of
// (1 + rowBytes) bytes. False on an unknown filter type.
bool Unfilter(unsigned char* raw, size_t rowBytes, uint32_t height, size_t bpp) {
  const unsigned char* prev = nullptr;
  for (uint32_t y = 0; y < height; ++y) {
    // Each row starts with its filter-type byte, hence the stride of rowBytes + 1.
    unsigned char* row = raw + size_t(y) * (rowBytes + 1);
    int type = row[0];
    unsigned char* cur = row + 1;
    for (size_t i = 0; i < rowBytes; ++i) {
      // a is the byte bpp places left in the already decoded part of this row, 0 for the first
      // pixel; b and c come from the decoded previous row, 0 for the first row.
      int a = i >= bpp ? cur[i - bpp] : 0;
      int b = prev ? prev[i] : 0;
      int c = (prev && i >= bpp) ? prev[i - bpp] : 0;
      int add;
      switch (type) {
        case 0:
          add = 0;
          break;
        case 1:
          add = a;
          break;
        case 2:
          add = b;
          break;
        case 3:
          // Computed in int, so a + b up to 510 does not wrap before halving.
          add = (a + b) >> 1;
          break;
        case 4:
          add = Paeth(a, b, c);
          break;
        default:
          return false;
      }
      // The cast wraps the sum modulo 256, as the filters require.
      cur[i] = static_cast<unsigned char>(cur[i] + add);
    }
    prev = cur;
  }
  return true;
}

// Sample k of a row at the given bit depth (16-bit samples are reduced to 8).
unsigned SampleAt(const unsigned char* row, size_t k, int depth) {
  switch (depth) {
    case 8:
      return row[k];
    case 16:
      return row[2 * k];
    default: {
      // Sub-byte samples pack from the top bit: depth 2, k=5 gives bit 10, byte 1, shift 8 - 2 - 2
      // = 4 and mask 3.
      size_t bit = k * size_t(depth);
      unsigned byte = row[bit / 8];
      unsigned shift = unsigned(8 - depth) - unsigned(bit % 8);
      return (byte >> shift) & ((1u << depth) - 1);
    }
  }
}

unsigned Sample16(const unsigned char* row, size_t k) { return (unsigned(row[2 * k]) << 8) | row[2 * k + 1]; }

unsigned ScaleGrey(unsigned v, int depth) {
  switch (depth) {
    case 1:
      return v ? 255 : 0;
    case 2:
      // Stretches the range to 0..255: a 2-bit 3 becomes 255, and a 4-bit 15 becomes 255.
      return v * 85;
    case 4:
      return v * 17;
    default:
      return v;
  }
}

uint32_t Argb(unsigned a, unsigned r, unsigned g, unsigned b) {
  return (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
}

struct Decoder {
  Header h;
  std::vector<uint32_t> palette;  // ARGB
  bool havePalette = false;
  // Colour key of tRNS for grey and RGB pictures, in sample units.
  bool haveKey = false;
  unsigned keyR = 0, keyG = 0, keyB = 0;
  // Payloads of all IDAT chunks, joined in file order.
  std::vector<unsigned char> idat;

  DWORD ParseHeader(const unsigned char* d, uint32_t len) {
    if (len != 13) return ERROR_INVALID_DATA;
    h.width = ReadBe32(d);
    h.height = ReadBe32(d + 4);
    h.depth = d[8];
    h.colorType = d[9];
    // Compression and filter method must be 0, and interlace 0 or 1.
    if (d[10] != 0 || d[11] != 0 || d[12] > 1) return ERROR_INVALID_DATA;
    h.interlaced = d[12] == 1;
    if (h.width == 0 || h.height == 0 || !ValidDepth(h.colorType, h.depth)) return ERROR_INVALID_DATA;
    // An oversized picture is reported as a memory error rather than as bad data.
    if (h.width > kMaxSide || h.height > kMaxSide || uint64_t(h.width) * h.height > kMaxPixels)
      return ERROR_NOT_ENOUGH_MEMORY;
    h.channels = ChannelsOf(h.colorType);
    return 0;
  }

  DWORD ParsePalette(const unsigned char* d, uint32_t len) {
    if (h.colorType == 0 || h.colorType == 4) return 0;  // allowed but meaningless
    // One palette of 1 to 256 entries; a second PLTE is refused.
    if (len == 0 || len % 3 != 0 || len / 3 > 256 || havePalette) return ERROR_INVALID_DATA;
    palette.clear();
    for (uint32_t i = 0; i < len; i += 3) palette.push_back(Argb(255, d[i], d[i + 1], d[i + 2]));
    havePalette = true;
    return 0;
  }

  DWORD ParseTransparency(const unsigned char* d, uint32_t len) {
    switch (h.colorType) {
      case 3:
        if (!havePalette || len > palette.size()) return ERROR_INVALID_DATA;
        // Alpha for the first len palette entries; the rest keep 255.
        for (uint32_t i = 0; i < len; ++i) palette[i] = (palette[i] & 0x00FFFFFFu) | (uint32_t(d[i]) << 24);
        return 0;
      case 0:
        if (len != 2) return ERROR_INVALID_DATA;
        haveKey = true;
        // The grey key is copied into all three so Convert can compare keyR alone.
        keyR = keyG = keyB = (unsigned(d[0]) << 8) | d[1];
        return 0;
      case 2:
        if (len != 6) return ERROR_INVALID_DATA;
        haveKey = true;
        keyR = (unsigned(d[0]) << 8) | d[1];
        keyG = (unsigned(d[2]) << 8) | d[3];
        keyB = (unsigned(d[4]) << 8) | d[5];
        return 0;
      default:
        return ERROR_INVALID_DATA;  // pictures with alpha carry no tRNS
    }
  }

  DWORD Inflate(std::vector<unsigned char>& raw) const {
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    if (inflateInit(&zs) != Z_OK) return ERROR_NOT_ENOUGH_MEMORY;
    zs.next_in = const_cast<Bytef*>(idat.data());
    zs.avail_in = static_cast<uInt>(idat.size());
    zs.next_out = raw.data();
    zs.avail_out = static_cast<uInt>(raw.size());
    // Input and output are both whole, so a single Z_FINISH call is enough.
    int rc = inflate(&zs, Z_FINISH);
    // Full means exactly raw.size() bytes were produced; fewer means the data cannot fill the
    // picture.
    bool full = zs.avail_out == 0;
    inflateEnd(&zs);
    // Z_BUF_ERROR with a full output means trailing data we do not need.
    if (!full || (rc != Z_STREAM_END && rc != Z_BUF_ERROR)) return ERROR_INVALID_DATA;
    return 0;
  }

  DWORD Convert(const std::vector<unsigned char>& raw, size_t rowBytes, std::vector<uint32_t>& out) const {
    out.resize(size_t(h.width) * h.height);
    for (uint32_t y = 0; y < h.height; ++y) {
      // Skips the filter-type byte of each row.
      const unsigned char* row = raw.data() + size_t(y) * (rowBytes + 1) + 1;
      uint32_t* dst = out.data() + size_t(y) * h.width;
      for (uint32_t x = 0; x < h.width; ++x) {
        // Index of the first sample of pixel x.
        size_t k = size_t(x) * h.channels;
        switch (h.colorType) {
          case 3: {
            unsigned i = SampleAt(row, x, h.depth);
            if (i >= palette.size()) return ERROR_INVALID_DATA;
            dst[x] = palette[i];
            break;
          }
          case 0: {
            unsigned raw16 = h.depth == 16 ? Sample16(row, x) : SampleAt(row, x, h.depth);
            unsigned v = h.depth == 16 ? (raw16 >> 8) : ScaleGrey(raw16, h.depth);
            // The key is compared with the unscaled sample, so a 2-bit sample of 1 matches key 1
            // while being shown as grey 85.
            unsigned a = (haveKey && raw16 == keyR) ? 0 : 255;
            dst[x] = Argb(a, v, v, v);
            break;
          }
          case 4: {
            unsigned v = SampleAt(row, k, h.depth), a = SampleAt(row, k + 1, h.depth);
            dst[x] = Argb(a, v, v, v);
            break;
          }
          case 2: {
            unsigned r = SampleAt(row, k, h.depth), g = SampleAt(row, k + 1, h.depth),
                     b = SampleAt(row, k + 2, h.depth);
            unsigned a = 255;
            if (haveKey) {
              // 16-bit pixels are compared on their full values because the keys are 16-bit;
              // SampleAt only gives the high bytes.
              bool match = h.depth == 16 ? (Sample16(row, k) == keyR && Sample16(row, k + 1) == keyG &&
                                            Sample16(row, k + 2) == keyB)
                                         : (r == keyR && g == keyG && b == keyB);
              if (match) a = 0;
            }
            dst[x] = Argb(a, r, g, b);
            break;
          }
          default:
            // Colour type 6 stores R, G, B, A, so the fourth sample becomes the top byte.
            dst[x] = Argb(SampleAt(row, k + 3, h.depth), SampleAt(row, k, h.depth), SampleAt(row, k + 1, h.depth),
                          SampleAt(row, k + 2, h.depth));
            break;
        }
      }
    }
    return 0;
  }

  DWORD Run(const unsigned char* p, size_t size, std::vector<uint32_t>& out) {
    if (size < 8 || std::memcmp(p, kSignature, 8) != 0) return ERROR_INVALID_DATA;
    size_t pos = 8;
    // first forces IHDR to lead; idatDone is raised by the first chunk after the IDAT run.
    bool first = true, ended = false, idatDone = false;
    while (!ended) {
      // Length, type and CRC take 12 bytes, so fewer left means a cut-off file.
      if (size - pos < 12) return ERROR_INVALID_DATA;  // truncated
      uint32_t len = ReadBe32(p + pos);
      // Comparing against the remaining space instead of pos + len keeps the check from
      // overflowing.
      if (len > 0x7FFFFFFFu || size - pos - 12 < len) return ERROR_INVALID_DATA;
      const unsigned char* type = p + pos + 4;
      const unsigned char* data = p + pos + 8;
      // The CRC covers type and data, not the length field.
      uint32_t crc = static_cast<uint32_t>(crc32(0, type, len + 4));
      if (crc != ReadBe32(data + len)) return ERROR_INVALID_DATA;
      pos += 12 + size_t(len);
      bool isHeader = std::memcmp(type, "IHDR", 4) == 0;
      if (first != isHeader) return ERROR_INVALID_DATA;
      DWORD rc = 0;
      if (isHeader) {
        rc = ParseHeader(data, len);
        first = false;
      } else if (std::memcmp(type, "PLTE", 4) == 0) {
        if (!idat.empty()) return ERROR_INVALID_DATA;
        rc = ParsePalette(data, len);
      } else if (std::memcmp(type, "tRNS", 4) == 0) {
        if (!idat.empty()) return ERROR_INVALID_DATA;
        rc = ParseTransparency(data, len);
      } else if (std::memcmp(type, "IDAT", 4) == 0) {
        if (idatDone) return ERROR_INVALID_DATA;  // IDAT chunks must be consecutive
        if (idat.size() + len > 0x7FFFFFFFu) return ERROR_NOT_ENOUGH_MEMORY;
        idat.insert(idat.end(), data, data + len);
      } else if (std::memcmp(type, "IEND", 4) == 0) {
        ended = true;
      } else if (!(type[0] & 0x20)) {
        return ERROR_INVALID_DATA;  // unknown critical chunk
      }
      if (rc) return rc;
      if (!idat.empty() && std::memcmp(type, "IDAT", 4) != 0) idatDone = true;
    }
    if (idat.empty()) return ERROR_INVALID_DATA;
    if (h.colorType == 3 && !havePalette) return ERROR_INVALID_DATA;
    if (h.interlaced) return ERROR_NOT_SUPPORTED;

    size_t bitsPerPixel = size_t(h.channels) * size_t(h.depth);
    // Width 100 RGB at depth 8 gives 24 bits per pixel, rowBytes 300 and bpp 3; width 10 grey at
    // depth 1 gives rowBytes (10 + 7) / 8 = 2 and bpp 1.
    size_t rowBytes = (size_t(h.width) * bitsPerPixel + 7) / 8;
    size_t bpp = bitsPerPixel < 8 ? 1 : bitsPerPixel / 8;
    uint64_t rawSize = uint64_t(rowBytes + 1) * h.height;
    // The size check runs before the buffer is allocated, with 64 bytes of slack for very small
    // streams.
    if (rawSize > uint64_t(idat.size()) * kMaxInflateRatio + 64) return ERROR_INVALID_DATA;
    std::vector<unsigned char> raw;
    raw.resize(static_cast<size_t>(rawSize));
    DWORD rc = Inflate(raw);
    if (rc) return rc;
    if (!Unfilter(raw.data(), rowBytes, h.height, bpp)) return ERROR_INVALID_DATA;
    return Convert(raw, rowBytes, out);
  }
};

}  // namespace

TPngImage::TPngImage() = default;

TPngImage::~TPngImage() { FreeBitmap(); }

void TPngImage::FreeBitmap() const {
  if (bitmap_) DeleteObject(bitmap_);
  bitmap_ = nullptr;
}

void TPngImage::Clear() {
  FreeBitmap();
  pixels_.clear();
  width_ = height_ = 0;
}

// The bitmap is not copied; the next Draw rebuilds it from the pixels.
void TPngImage::Assign(const TPngImage& other) {
  if (&other == this) return;
  Clear();
  pixels_ = other.pixels_;
  width_ = other.width_;
  height_ = other.height_;
}

DWORD TPngImage::LoadFromMemory(const void* data, size_t size) {
  // Clearing first means any failure leaves an empty image.
  Clear();
  if (!data) return ERROR_INVALID_DATA;
  Decoder dec;
  std::vector<uint32_t> out;
  DWORD rc = dec.Run(static_cast<const unsigned char*>(data), size, out);
  if (rc) return rc;
  // The decoded pixels are taken over only on success.
  pixels_.swap(out);
  width_ = static_cast<int>(dec.h.width);
  height_ = static_cast<int>(dec.h.height);
  return 0;
}

DWORD TPngImage::LoadFromFile(const wchar_t* path) {
  Clear();
  HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return GetLastError();
  LARGE_INTEGER size;
  DWORD rc = 0;
  std::vector<unsigned char> buf;
  if (!GetFileSizeEx(f, &size)) {
    rc = GetLastError();
  } else if (size.QuadPart > 64 * 1024 * 1024) {
    rc = ERROR_NOT_ENOUGH_MEMORY;
  } else {
    buf.resize(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    size_t done = 0;
    while (done < buf.size()) {
      // ReadFile may return fewer bytes than asked for, so reading loops; zero bytes before the
      // end is reported as end of file.
      if (!ReadFile(f, buf.data() + done, static_cast<DWORD>(buf.size() - done), &got, nullptr)) {
        rc = GetLastError();
        break;
      }
      if (got == 0) {
        rc = ERROR_HANDLE_EOF;
        break;
      }
      done += got;
    }
  }
  CloseHandle(f);
  if (rc) return rc;
  return LoadFromMemory(buf.data(), buf.size());
}

uint32_t TPngImage::Pixel(int x, int y) const {
  // Outside the picture the result is 0, transparent black.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return pixels_[size_t(y) * size_t(width_) + size_t(x)];
}

bool TPngImage::MakeBitmap() const {
  if (bitmap_) return true;
  BITMAPINFO bi;
  std::memset(&bi, 0, sizeof bi);
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = width_;
  // A negative height makes the first row the top one, matching the order of pixels_.
  bi.bmiHeader.biHeight = -height_;  // top-down
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bmp || !bits) return false;
  // AlphaBlend wants premultiplied BGRA.
  uint32_t* dst = static_cast<uint32_t*>(bits);
  for (size_t i = 0; i < pixels_.size(); ++i) {
    uint32_t p = pixels_[i];
    uint32_t a = p >> 24;
    // Premultiplying red 200 at alpha 128 gives 200 * 128 / 255 = 100.
    uint32_t r = ((p >> 16) & 0xFF) * a / 255, g = ((p >> 8) & 0xFF) * a / 255, b = (p & 0xFF) * a / 255;
    // Stored little-endian, the ARGB word has the B, G, R, A byte order a 32-bit DIB uses.
    dst[i] = (a << 24) | (r << 16) | (g << 8) | b;
  }
  bitmap_ = bmp;
  return true;
}

bool TPngImage::Draw(HDC dc, const RECT& dest) const {
  if (Empty() || !MakeBitmap()) return false;
  HDC mem = CreateCompatibleDC(dc);
  if (!mem) return false;
  HGDIOBJ old = SelectObject(mem, bitmap_);
  // Constant alpha 255 with AC_SRC_ALPHA blends by each pixel's own alpha alone.
  BLENDFUNCTION bf = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  // GDI's own entry: the blending library is not one the system always
  // takes from its own folder, so the programs do not link it.
  BOOL ok = GdiAlphaBlend(dc, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, mem, 0, 0, width_,
                          height_, bf);
  SelectObject(mem, old);
  DeleteDC(mem);
  return ok != FALSE;
}
