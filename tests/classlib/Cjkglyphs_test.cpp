// Chinese, Japanese and Korean texts drawn in the faces our windows use must
// show glyphs, not the empty boxes a face without them draws: the test prefix
// links the faces to the installed CJK font, as the trial prefix does.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

// The pixels of one character drawn black on white in face at 24 pixels.
std::vector<BYTE> DrawCharacter(const wchar_t* face, wchar_t c, BYTE charset, int weight) {
  const int size = 32;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = size;
  bi.bmiHeader.biHeight = -size;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  HFONT font = CreateFontW(-24, 0, 0, 0, weight, FALSE, FALSE, FALSE, charset, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           NONANTIALIASED_QUALITY, DEFAULT_PITCH, face);
  HGDIOBJ oldFont = SelectObject(dc, font);
  RECT all = {0, 0, size, size};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkMode(dc, TRANSPARENT);
  TextOutW(dc, 2, 2, &c, 1);
  GdiFlush();
  const BYTE* p = static_cast<const BYTE*>(bits);
  std::vector<BYTE> out(p, p + size * size * 4);
  SelectObject(dc, oldFont);
  DeleteObject(font);
  SelectObject(dc, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return out;
}

size_t InkPixels(const std::vector<BYTE>& pixels) {
  size_t n = 0;
  for (size_t i = 0; i < pixels.size(); i += 4) n += pixels[i] < 128;
  return n;
}

int LatinWidth(const wchar_t* face) {
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = CreateFontW(-16, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size = {};
  GetTextExtentPoint32W(dc, L"Backup Plan 0123", 16, &size);
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
  return size.cx;
}

}  // namespace

TEST(CjkGlyphs, LatinTextKeepsItsFace) {
  // The link to the CJK font only fills in what the face lacks: Arial's
  // Latin text keeps Arial's metrics (those of its metric twin here).
  EXPECT_EQ(LatinWidth(L"Arial"), LatinWidth(L"Liberation Sans"));
}

TEST(CjkGlyphs, FacesOfTheWindowsDrawDistinctGlyphs) {
  // A face without the glyphs draws the same box for every character; with
  // them, different characters differ and are not the unassigned character's box.
  const struct {
    const char* name;
    wchar_t first, second;
    BYTE charset;
  } scripts[] = {
      {"Chinese", 0x5907, 0x4EFD, GB2312_CHARSET},     // 备 份
      {"Japanese", 0x30D0, 0x30C3, SHIFTJIS_CHARSET},  // バ ッ
      {"Korean", 0xBC31, 0xC5C5, HANGEUL_CHARSET},     // 백 업
  };
  const struct {
    const wchar_t* face;
    const char* name;
  } faces[] = {{L"Arial", "Arial"}, {L"Tahoma", "Tahoma"}};
  // Titles and buttons are drawn bold: the bold faces need the link as much.
  for (const auto& f : faces) {
    for (int weight : {FW_NORMAL, FW_BOLD}) {
      const std::vector<BYTE> missing = DrawCharacter(f.face, 0xE000, DEFAULT_CHARSET, weight);
      for (const auto& s : scripts) {
        for (BYTE charset : {static_cast<BYTE>(DEFAULT_CHARSET), s.charset}) {
          const std::vector<BYTE> a = DrawCharacter(f.face, s.first, charset, weight);
          const std::vector<BYTE> b = DrawCharacter(f.face, s.second, charset, weight);
          const std::string where = std::string(f.name) + " weight " + std::to_string(weight) + " " + s.name +
                                    " charset " + std::to_string(charset);
          EXPECT_GT(InkPixels(a), 20u) << where;
          EXPECT_TRUE(a != b) << where;
          EXPECT_TRUE(a != missing) << where;
        }
      }
    }
  }
}
