// The application's colours: the theme table every window takes its colours
// from (the main window copies it into its Theme_Colors and hands it to the
// dialogs), and the plain colours the layouts use beside it.
#pragma once

#include "classlib/Vcl.h"

const int THEME_COLOR_COUNT = 13;
inline constexpr TColor kThemeColors[THEME_COLOR_COUNT] = {
    0xC58332, 0xDEB685, 0xC0C0C0, 0xF5F1DE, 0x1EC390, 0x01C5F5, 0x808080,
    0xE6E6E6, 0xD3961E, 0xEFDAC5, 0x00F0FF, 0xFFECDF, 0xFFF9F4,
};

const TColor WHITE_COLOR = 0xFFFFFF;
const TColor BLACK_COLOR = 0x000000;
const TColor GREY_COLOR = kThemeColors[6];       // secondary texts, disabled buttons
const TColor BAR_TRACK_COLOR = kThemeColors[2];  // the empty part of a capacity bar
const TColor SELECTED_BUTTON_COLOR = kThemeColors[3];
