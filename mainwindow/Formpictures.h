// Ids of the pictures the main window's form carries (resource type
// "BINRES"): logo, title-bar buttons, schedule picture, corner picture and
// the no-device picture.
#pragma once

const int FORM_PICTURE_LOGO = 29001;   // 265 x 59
const int FORM_PICTURE_CLOSE = 29002;  // 31 x 31 each
const int FORM_PICTURE_MINIMIZE = 29003;
const int FORM_PICTURE_OPTIONS = 29004;
const int FORM_PICTURE_HELP = 29005;
const int FORM_PICTURE_SCHEDULE = 29006;   // 33 x 41
const int FORM_PICTURE_RESIZE = 29007;     // 26 x 26
const int FORM_PICTURE_NO_DEVICE = 29008;  // 280 x 201
