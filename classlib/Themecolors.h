// The application's theme: the table every window takes its colours from (the
// main window copies it into its Theme_Colors and hands it to the dialogs).
// Plain black, white, grey and silver are the class library's clBlack,
// clWhite, clGray and clSilver.
#pragma once

#include "classlib/Vcl.h"

const int THEME_COLOR_COUNT = 13;
inline constexpr TColor kThemeColors[THEME_COLOR_COUNT] = {
    0xC58332, 0xDEB685, 0xC0C0C0, 0xF5F1DE, 0x1EC390, 0x01C5F5, 0x808080,
    0xE6E6E6, 0xD3961E, 0xEFDAC5, 0x00F0FF, 0xFFECDF, 0xFFF9F4,
};

const TColor SELECTED_BUTTON_COLOR = kThemeColors[3];
