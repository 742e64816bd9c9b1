/*
 * Sets the bounds, font and look of setup controls. PlaceSetupButton builds on PlaceColourLabel
 * and PlaceSetupText, putting a caption label one pixel inside a coloured frame label.
 */
#include "setup/core/Setuplayoututil.h"

namespace setup {

void PlaceSetupText(TLabel* label, int left, int top, int width, int height, int fontHeight, BYTE charset) {
  label->SetBounds(left, top, width, height);
  label->SetTransparent(true);
  label->Font().SetName(L"Arial");
  label->Font().SetHeight(fontHeight);
  label->Font().SetColor(clBlack);
  label->Font().SetCharset(charset);
}

void PlaceSetupPicture(TImage* image, int left, int top, int width, int height, int id) {
  image->SetBounds(left, top, width, height);
  LoadBinresPicture(image, id);
}

void PlaceSetupButton(TLabel* frame, TLabel* label, int left, int top, TColor frameColour, BYTE charset) {
  PlaceColourLabel(frame, left, top, 97, 20, frameColour);
  PlaceSetupText(label, left + 1, top + 1, 95, 18, 15, charset);
  // PlaceSetupText made the label transparent. The caption needs an opaque white face so that only
  // the frame's one-pixel rim shows its colour, 97 x 20 around 95 x 18.
  label->SetTransparent(false);
  label->SetColor(clWhite);
  label->SetAlignment(taCenter);
  label->SetLayout(tlCenter);
  label->SetCursor(crHandPoint);
  label->BringToFront();
}

}  // namespace setup
