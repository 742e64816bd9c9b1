/*
 * Keeps a 32-bit top-down DIB section selected into its own memory DC, so GDI drawing through Dc()
 * and direct reads of bits_ share one pixel buffer. The constructor paints the whole bitmap with
 * the fill colour. Pixel and CountColor read colours back, CaptureScreen copies screen pixels into
 * the buffer, and SaveBmp writes the buffer behind file and info headers. If construction fails,
 * bits_ stays null: Pixel then returns CLR_INVALID, and CaptureScreen and SaveBmp return false.
 */
#include "tests/support/Bitmapprobe.h"

BitmapProbe::BitmapProbe(int width, int height, COLORREF fill) : width_(width), height_(height) {
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = width;
  // Row 0 is the top row in memory, so Pixel can index a point as y * width + x with no flipping.
  bi.bmiHeader.biHeight = -height;  // top-down rows
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  bitmap_ = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  dc_ = CreateCompatibleDC(nullptr);
  // On failure bits_ stays null, so Valid() is false; the destructor frees whichever of the two
  // objects was made.
  if (!bitmap_ || !dc_) return;
  // old_ is kept so the destructor can select the DC's original bitmap back before deleting the DC
  // and the section.
  old_ = SelectObject(dc_, bitmap_);
  bits_ = static_cast<DWORD*>(bits);
  RECT r = {0, 0, width, height};
  HBRUSH brush = CreateSolidBrush(fill);
  FillRect(dc_, &r, brush);
  DeleteObject(brush);
}

BitmapProbe::~BitmapProbe() {
  if (dc_) {
    if (old_) SelectObject(dc_, old_);
    DeleteDC(dc_);
  }
  if (bitmap_) DeleteObject(bitmap_);
}

COLORREF BitmapProbe::Pixel(int x, int y) const {
  if (!bits_ || x < 0 || y < 0 || x >= width_ || y >= height_) return CLR_INVALID;
  // GDI may batch drawing calls; flushing makes them land in the buffer before it is read.
  GdiFlush();
  // 32-bit rows need no padding, so with width 10 the point (3, 2) is element 2 * 10 + 3 = 23.
  DWORD v = bits_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
  return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);  // DIB pixels are 0x00RRGGBB
}

int BitmapProbe::CountColor(const RECT& area, COLORREF color) const {
  int n = 0;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) n += Pixel(x, y) == color ? 1 : 0;
  }
  return n;
}

bool BitmapProbe::CaptureScreen(HWND hwnd) {
  RECT r;
  if (!bits_ || !GetWindowRect(hwnd, &r)) return false;
  HDC screen = GetDC(nullptr);
  // Copies width_ by height_ pixels starting at the window's top-left screen corner, whatever size
  // the window has.
  BOOL ok = BitBlt(dc_, 0, 0, width_, height_, screen, r.left, r.top, SRCCOPY);
  ReleaseDC(nullptr, screen);
  return ok != FALSE;
}

bool BitmapProbe::SaveBmp(const std::wstring& path) const {
  if (!bits_) return false;
  GdiFlush();
  // Four bytes per pixel, so a 100 by 50 probe writes 20000 bytes after the two headers.
  DWORD imageBytes = static_cast<DWORD>(width_) * static_cast<DWORD>(height_) * 4;
  BITMAPFILEHEADER fh = {};
  BITMAPINFOHEADER ih = {};
  fh.bfType = 0x4D42;  // "BM"
  fh.bfOffBits = sizeof(fh) + sizeof(ih);
  fh.bfSize = fh.bfOffBits + imageBytes;
  ih.biSize = sizeof(ih);
  ih.biWidth = width_;
  ih.biHeight = -height_;
  ih.biPlanes = 1;
  ih.biBitCount = 32;
  ih.biCompression = BI_RGB;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(file, &fh, sizeof(fh), &written, nullptr) && written == sizeof(fh) &&
            WriteFile(file, &ih, sizeof(ih), &written, nullptr) && written == sizeof(ih) &&
            WriteFile(file, bits_, imageBytes, &written, nullptr) && written == imageBytes;
  CloseHandle(file);
  return ok;
}
