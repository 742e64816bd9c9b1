/*
 * Holds one PNG picture and paints it from the control's top-left corner, either at the picture's
 * own size or stretched to the whole control. Pictures come from BINRES resources by id or by
 * name. Only the load by id records the resource id in pictureId_.
 */
#include "classlib/Resstream.h"
#include "classlib/Vclcontrols.h"

TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner) {
  // A new image starts as a 105 x 105 box until the caller gives it bounds.
  SetWidth(105);
  SetHeight(105);
}

void TImage::SetPicture(const TPngImage& picture) {
  picture_.Assign(picture);
  // Any picture set directly clears the resource id, so LoadBinresImage must store its id after
  // this call, not before.
  pictureId_ = 0;
  ++changes_;
  Invalidate();
}

void TImage::SetStretch(bool value) {
  if (value == stretch_) return;
  stretch_ = value;
  Invalidate();
}

void TImage::Paint(HDC dc) {
  if (picture_.Empty()) return;
  // Without stretch the picture keeps its own size and is clipped by the control; with stretch it
  // fills the control whatever the aspect ratio.
  RECT dest = stretch_ ? RECT{0, 0, Width(), Height()} : RECT{0, 0, picture_.Width(), picture_.Height()};
  picture_.Draw(dc, dest);
}

DWORD LoadBinresImage(TImage* image, int id) {
  if (!image) return ERROR_INVALID_PARAMETER;
  TPngImage picture;
  DWORD rc = LoadBinresPng(picture, id);
  if (rc) return rc;
  image->SetPicture(picture);
  image->pictureId_ = id;
  return 0;
}

DWORD LoadBinresImage(TImage* image, const wchar_t* name) {
  if (!image) return ERROR_INVALID_PARAMETER;
  TPngImage picture;
  DWORD rc = LoadBinresPng(picture, name);
  if (rc) return rc;
  image->SetPicture(picture);
  return 0;
}

DWORD LoadBinresPicture(TImage* image, int id) { return LoadBinresImage(image, id); }
