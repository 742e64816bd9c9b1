/*
 * TImageList wraps a system image list that is either created on the first Handle() call at width_
 * x height_ with 32-bit colour, or adopted through SetHandle. share_ marks an adopted list that
 * Release must not destroy. PNG pictures are rendered into a top-down 32-bit DIB of the cell size
 * and then added, while icons are added directly. Count and Draw never create the list, so before
 * the first Add the list reports no images.
 */
#include <cstring>

#include "classlib/Vclcontrols.h"

TImageList::TImageList(TComponent* AOwner) : TComponent(AOwner) {}

TImageList::~TImageList() { Release(); }

void TImageList::Release() {
  // A shared list belongs to its giver and is only forgotten here; an owned one is destroyed.
  if (list_ && !share_) ImageList_Destroy(list_);
  list_ = nullptr;
  share_ = false;
}

HIMAGELIST TImageList::Handle() const {
  // Created lazily so that SetSize can still change the cell size until the first image is added.
  if (!list_) list_ = ImageList_Create(width_, height_, ILC_COLOR32, 4, 4);
  return list_;
}

void TImageList::SetHandle(HIMAGELIST list, bool share) {
  Release();
  list_ = list;
  share_ = list && share;
  // The cell size is read back from the adopted list, so Add renders pictures at that list's size.
  if (list) ImageList_GetIconSize(list, &width_, &height_);
}

void TImageList::SetSize(int width, int height) {
  // Drops the current list and its images; the next Handle() builds a new one at the new size. A
  // size of zero or less becomes 16.
  Release();
  width_ = width > 0 ? width : 16;
  height_ = height > 0 ? height : 16;
}

int TImageList::Count() const { return list_ ? ImageList_GetImageCount(list_) : 0; }

void TImageList::Clear() {
  if (list_) ImageList_RemoveAll(list_);
}

int TImageList::Add(const TPngImage& picture) {
  if (picture.Empty() || !Handle()) return -1;
  BITMAPINFO bi;
  std::memset(&bi, 0, sizeof bi);
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = width_;
  // A negative height makes the DIB top-down, so its rows run in the same order as the picture is
  // drawn.
  bi.bmiHeader.biHeight = -height_;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bmp || !bits) {
    if (bmp) DeleteObject(bmp);
    DeleteDC(dc);
    return -1;
  }
  // Transparent ground, then the picture blended in: premultiplied BGRA,
  // which a 32-bit image list draws with its alpha.
  std::memset(bits, 0, size_t(width_) * size_t(height_) * 4);
  HGDIOBJ old = SelectObject(dc, bmp);
  picture.Draw(dc, RECT{0, 0, width_, height_});
  // Flushes GDI so the drawing has reached bits before the bitmap is deselected and copied into
  // the list.
  GdiFlush();
  SelectObject(dc, old);
  DeleteDC(dc);
  int index = ImageList_Add(list_, bmp, nullptr);
  // The image list keeps its own copy, so the bitmap is deleted whether or not the add succeeded
  // (index -1 on failure).
  DeleteObject(bmp);
  return index;
}

int TImageList::AddIcon(HICON icon) {
  if (!icon || !Handle()) return -1;
  return ImageList_AddIcon(list_, icon);
}

bool TImageList::Draw(HDC dc, int x, int y, int index) const {
  // An index outside 0..Count()-1, or no list yet, draws nothing and returns false.
  if (!list_ || index < 0 || index >= Count()) return false;
  return ImageList_Draw(list_, index, dc, x, y, ILD_TRANSPARENT) != FALSE;
}
