#pragma once
// PNG pictures: our own decoder on zlib. Every picture of the programs is a
// PNG, and images draw it alpha-blended onto their parent's back buffer.

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class TPngImage {
 public:
  TPngImage();
  ~TPngImage();
  TPngImage(const TPngImage&) = delete;
  TPngImage& operator=(const TPngImage&) = delete;

  // Decodes a whole PNG file held in memory. 0 on success; ERROR_INVALID_DATA
  // for a corrupt or truncated file, ERROR_NOT_SUPPORTED for an interlaced one,
  // ERROR_NOT_ENOUGH_MEMORY for a picture too large. On failure the picture
  // becomes empty.
  DWORD LoadFromMemory(const void* data, size_t size);
  DWORD LoadFromFile(const wchar_t* path);
  void Clear();
  // Copies another picture's pixels (TImage keeps its own copy).
  void Assign(const TPngImage& other);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }
  // Straight (not premultiplied) 0xAARRGGBB, rows top to bottom.
  uint32_t Pixel(int x, int y) const;
  const std::vector<uint32_t>& Pixels() const { return pixels_; }

  // Blends the picture onto dc, scaled to dest. False when empty or GDI failed.
  bool Draw(HDC dc, const RECT& dest) const;

 private:
  bool MakeBitmap() const;
  void FreeBitmap() const;

  int width_ = 0;
  int height_ = 0;
  std::vector<uint32_t> pixels_;
  // Premultiplied copy for AlphaBlend, made on first draw; owned.
  mutable HBITMAP bitmap_ = nullptr;
};

// The older generation's name for the same class (setup programs).
using TPNGObject = TPngImage;
