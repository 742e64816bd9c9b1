// A 32-bit bitmap in memory for tests that look at pixels: render a window
// into it (or copy what the screen shows of one), probe colours, save a .bmp
// to look at.
#pragma once

#include <windows.h>

#include <string>

class BitmapProbe {
 public:
  BitmapProbe(int width, int height, COLORREF fill = RGB(255, 0, 255));
  ~BitmapProbe();
  BitmapProbe(const BitmapProbe&) = delete;
  BitmapProbe& operator=(const BitmapProbe&) = delete;

  bool Valid() const { return bits_ != nullptr; }
  HDC Dc() const { return dc_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // The colour at a point (COLORREF: red in the low byte); CLR_INVALID outside.
  COLORREF Pixel(int x, int y) const;
  // How many pixels of a rectangle have exactly this colour.
  int CountColor(const RECT& area, COLORREF color) const;
  // Copies the screen area of a window (what a person sees, under Xvfb too).
  bool CaptureScreen(HWND hwnd);
  bool SaveBmp(const std::wstring& path) const;

 private:
  int width_;
  int height_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  DWORD* bits_ = nullptr;
};
