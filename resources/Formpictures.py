"""Pictures the main window's form carries: the logo with the product name,
the title-bar buttons, the schedule picture, the corner grip, the no-device
picture, and the pictures of the device items' two action rows."""

import math

from Drawutil import Canvas
import Pictures
from Pictures import BLUE, DARK_GREY, GREY, LIGHT_BLUE, WHITE

# 5 x 7 capitals for the product name on the logo.
_GLYPHS = {
    'A': ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    'B': ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    'C': ["01111", "10000", "10000", "10000", "10000", "10000", "01111"],
    'E': ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    'K': ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    'L': ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    'P': ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    'R': ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    'T': ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    'U': ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    ' ': ["00000"] * 7,
}


def _text(cv, x, y, cell, text, colour):
    for ch in text:
        rows = _GLYPHS[ch]
        for r, row in enumerate(rows):
            for c, bit in enumerate(row):
                if bit == "1":
                    cv.rect(x + c * cell, y + r * cell, x + (c + 1) * cell, y + (r + 1) * cell, colour)
        x += 6 * cell


def logo(w=265, h=59):
    cv = Canvas(w, h)
    # The product mark on a lighter tile, so it stands out on the blue window.
    mark = Pictures.logo(44, LIGHT_BLUE)
    for y in range(mark.h):
        for x in range(mark.w):
            cv.px[(y + 7) * w + x + 2] = list(mark.px[y * mark.w + x])
    _text(cv, 54, 14, 2.9, "BACKUP BRELT", WHITE)
    return cv


def close_button(size=31):
    cv = Canvas(size, size)
    s = size / 31.0
    cv.line(9 * s, 9 * s, 22 * s, 22 * s, 2.4 * s, WHITE)
    cv.line(22 * s, 9 * s, 9 * s, 22 * s, 2.4 * s, WHITE)
    return cv


def minimize_button(size=31):
    cv = Canvas(size, size)
    s = size / 31.0
    cv.rect(8 * s, 19 * s, 23 * s, 21.4 * s, WHITE)
    return cv


def options_button(size=31):
    cv = Canvas(size, size)
    s = size / 31.0
    c = size / 2.0
    for k in range(8):
        a = math.radians(k * 45)
        cv.line(c + 7 * s * math.cos(a), c + 7 * s * math.sin(a), c + 11.5 * s * math.cos(a),
                c + 11.5 * s * math.sin(a), 3.4 * s, WHITE)
    cv.ring(c, c, 8.5 * s, 4 * s, WHITE)
    return cv


def help_button(size=31):
    cv = Canvas(size, size)
    s = size / 31.0
    c = size / 2.0
    cv.ring(c, c, 12 * s, 2.2 * s, WHITE)
    cv.arc(c, 12.5 * s, 3.6 * s, 180, 400, 2.2 * s, WHITE)
    cv.line(c + 2.6 * s, 15 * s, c, 17.5 * s, 2.2 * s, WHITE)
    cv.line(c, 17.5 * s, c, 19 * s, 2.2 * s, WHITE)
    cv.disc(c, 22.5 * s, 1.4 * s, WHITE)
    return cv


def schedule_picture(w=33, h=41):
    """A calendar sheet with a clock: the schedule list."""
    cv = Canvas(w, h)
    cv.rrect(2, 6, 31, 36, 3, BLUE)
    cv.rect(4, 13, 29, 34, WHITE)
    cv.rect(8, 3, 11, 9, DARK_GREY)
    cv.rect(22, 3, 25, 9, DARK_GREY)
    for row in range(3):
        for col in range(4):
            cv.rect(6 + col * 6, 16 + row * 6, 10 + col * 6, 19 + row * 6, LIGHT_BLUE)
    cv.disc(25, 33, 7, WHITE)
    cv.ring(25, 33, 7, 1.6, BLUE)
    cv.line(25, 33, 25, 28.5, 1.4, BLUE)
    cv.line(25, 33, 28, 34.5, 1.4, BLUE)
    return cv


def resize_grip(size=26):
    cv = Canvas(size, size)
    for i in range(3):
        for j in range(i + 1):
            cv.disc(size - 5 - j * 6, size - 5 - (i - j) * 6, 1.5, WHITE)
    return cv


def no_device(w=280, h=201):
    """An external drive with its cable unplugged."""
    cv = Canvas(w, h)
    cv.rrect(60, 40, 200, 170, 14, GREY)
    cv.rrect(66, 46, 194, 164, 11, (0xE6, 0xE6, 0xE6))
    cv.rect(66, 118, 194, 122, GREY)
    cv.disc(172, 142, 6, GREY)
    cv.rrect(84, 138, 140, 146, 3, GREY)
    # the cable's plug, apart from the drive
    cv.rect(118, 20, 142, 36, GREY)
    cv.rect(124, 24, 128, 28, WHITE)
    cv.rect(132, 24, 136, 28, WHITE)
    cv.line(230, 40, 230, 150, 5, GREY)
    cv.rrect(220, 150, 240, 178, 3, GREY)
    return cv


def plans_action(size=31):
    """A clipboard with lines: the drive's backup plans."""
    cv = Canvas(size, size)
    cv.rrect(5, 4, 26, 29, 3, BLUE)
    cv.rect(8, 9, 23, 26, WHITE)
    cv.rrect(11, 2, 20, 7, 2, DARK_GREY)
    for k in range(3):
        cv.rect(10, 12 + k * 4.5, 21, 14 + k * 4.5, LIGHT_BLUE)
    return cv


def restore_action(size=31):
    """A circular arrow turning back: restore."""
    cv = Canvas(size, size)
    c = size / 2.0
    cv.arc(c, c, 10, -200, 80, 3.2, BLUE)
    a = math.radians(-200)
    hx, hy = c + 10 * math.cos(a), c + 10 * math.sin(a)
    cv.polygon([(hx - 5, hy + 1), (hx + 5, hy + 1), (hx, hy - 6)], BLUE)
    return cv


def wizard_title(size=31):
    """The plan wizard's title picture: a white plus on a blue disc."""
    cv = Canvas(size, size)
    s = size / 31.0
    c = size / 2.0
    cv.disc(c, c, 14.5 * s, BLUE)
    cv.rect(c - 1.5 * s, 8 * s, c + 1.5 * s, 23 * s, WHITE)
    cv.rect(8 * s, c - 1.5 * s, 23 * s, c + 1.5 * s, WHITE)
    return cv


def double_chevron(size=21):
    """Two light-blue chevrons pointing right: the arrows between wizard steps."""
    cv = Canvas(size, size)
    s = size / 21.0
    for x0 in (4 * s, 11 * s):
        cv.polyline([(x0, 4 * s), (x0 + 6 * s, 10.5 * s), (x0, 17 * s)], 2.2 * s, LIGHT_BLUE)
    return cv


def main_form_pictures():
    return {
        22004: plans_action(),
        22005: restore_action(),
        29001: logo(),
        29002: close_button(),
        29003: minimize_button(),
        29004: options_button(),
        29005: help_button(),
        29006: schedule_picture(),
        29007: resize_grip(),
        29008: no_device(),
        29020: wizard_title(),
        29021: double_chevron(),
    }
