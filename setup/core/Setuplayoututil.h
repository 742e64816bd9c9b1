// Placing the controls of the setup windows: Arial text labels, pictures from
// the programs' resources and the flat buttons drawn as two labels.
#pragma once

#include "classlib/Formlayoututil.h"
#include "classlib/Vcl.h"
#include "classlib/Vclcontrols.h"

namespace setup {

// A transparent text label in black Arial of the height and character set.
void PlaceSetupText(TLabel* label, int left, int top, int width, int height, int fontHeight, BYTE charset);
// A picture of the BINRES resources at its place.
void PlaceSetupPicture(TImage* image, int left, int top, int width, int height, int id);
// A flat button: the frame label (97 x 20, its colour is the button's border)
// and the white caption label 1 pixel inside it, brought to the front.
void PlaceSetupButton(TLabel* frame, TLabel* label, int left, int top, TColor frameColour, BYTE charset);

}  // namespace setup
