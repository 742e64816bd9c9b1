"""The product's pictures, drawn flat in the Theme_Colors."""

import math

from Drawutil import Canvas

# Theme_Colors (COLORREF, red in the low byte)
BLUE = 0xC58332
LIGHT_BLUE = 0xDEB685
GREY = 0xC0C0C0
DARK_GREY = 0x808080
PALE_GREY = 0xE6E6E6
GREEN = 0x1EC390
YELLOW = 0x01C5F5
HIGHLIGHT = 0xD3961E
PALE_BLUE = 0xFFECDF
WHITE = 0xFFFFFF
RED = (0xE0, 0x3C, 0x31)
SETUP_BLUE = 0xC38031  # the setup programs' title colour


def _ellipse(cx, cy, rx, ry, a0, a1, n=28):
    return [(cx + rx * math.cos(math.radians(a0 + (a1 - a0) * i / n)),
             cy + ry * math.sin(math.radians(a0 + (a1 - a0) * i / n))) for i in range(n + 1)]


# Digits as strokes in a box 0.6 wide and 1.0 high (y down).
def _digit_strokes(d):
    if d == 0:
        return [_ellipse(0.3, 0.5, 0.3, 0.5, 0, 360, 40)]
    if d == 1:
        return [[(0.08, 0.22), (0.34, 0.0), (0.34, 1.0)]]
    if d == 2:
        return [_ellipse(0.3, 0.28, 0.28, 0.28, 195, 360) + [(0.0, 1.0), (0.62, 1.0)]]
    if d == 3:
        return [_ellipse(0.3, 0.26, 0.26, 0.26, 200, 450),
                _ellipse(0.3, 0.73, 0.3, 0.27, 270, 520)]
    if d == 4:
        return [[(0.46, 1.0), (0.46, 0.0), (0.0, 0.7), (0.64, 0.7)]]
    if d == 5:
        return [[(0.56, 0.0), (0.1, 0.0), (0.05, 0.44)] + _ellipse(0.3, 0.68, 0.3, 0.32, 225, 505)]
    if d == 6:
        return [_ellipse(0.3, 0.68, 0.3, 0.32, 0, 360, 36),
                [(0.02, 0.68)] + _ellipse(0.62, 0.68, 0.6, 0.68, 180, 250)]
    if d == 7:
        return [[(0.0, 0.0), (0.62, 0.0), (0.2, 1.0)]]
    if d == 8:
        return [_ellipse(0.3, 0.25, 0.25, 0.25, 0, 360, 32), _ellipse(0.3, 0.73, 0.3, 0.27, 0, 360, 36)]
    return [_ellipse(0.3, 0.32, 0.3, 0.32, 0, 360, 36),
            [(0.58, 0.32)] + _ellipse(-0.02, 0.32, 0.6, 0.68, 0, 70)]


def draw_digit(cv, d, cx, cy, height, width, colour):
    """Digit d centred at (cx, cy), height in pixels, stroke width in pixels."""
    s = height
    ox, oy = cx - 0.3 * s, cy - 0.5 * s
    for stroke in _digit_strokes(d):
        cv.polyline([(ox + x * s, oy + y * s) for x, y in stroke], width, colour)


def tick(cv, x0, y0, size, width, colour):
    cv.polyline([(x0 + 0.18 * size, y0 + 0.52 * size), (x0 + 0.42 * size, y0 + 0.74 * size),
                 (x0 + 0.82 * size, y0 + 0.28 * size)], width, colour)


def cross(cv, cx, cy, half, width, colour):
    cv.line(cx - half, cy - half, cx + half, cy + half, width, colour)
    cv.line(cx - half, cy + half, cx + half, cy - half, width, colour)


# Pictures ---------------------------------------------------------------
def check_box(size, ticked, colour=BLUE):
    cv = Canvas(size, size)
    m = size * 0.12
    r = size * 0.14
    if ticked:
        cv.rrect(m, m, size - m, size - m, r, colour)
        tick(cv, m, m, size - 2 * m, max(1.6, size * 0.1), WHITE)
    else:
        cv.rrect(m, m, size - m, size - m, r, WHITE)
        cv.frame(m, m, size - m, size - m, r, max(1.2, size * 0.07), colour)
    return cv


def step_picture(size, digit, state, colour=BLUE):
    """state: 'current' (white digit on a filled disc), 'passed' (white tick on
    a filled disc), 'idle' (coloured digit in a ring)."""
    cv = Canvas(size, size)
    c = size / 2.0
    r = size / 2.0 - 0.5
    if state == 'idle':
        cv.disc(c, c, r, WHITE)
        cv.ring(c, c, r, max(1.5, size * 0.07), colour)
        draw_digit(cv, digit, c, c, size * 0.45, max(1.6, size * 0.08), colour)
    elif state == 'passed':
        cv.disc(c, c, r, GREEN)
        tick(cv, c - r * 0.75, c - r * 0.75, r * 1.5, max(1.8, size * 0.09), WHITE)
    else:
        cv.disc(c, c, r, colour)
        draw_digit(cv, digit, c, c, size * 0.45, max(1.6, size * 0.08), WHITE)
    return cv


def drive(size=61):
    cv = Canvas(size, size)
    s = size / 61.0
    cv.rrect(8 * s, 14 * s, 53 * s, 50 * s, 6 * s, DARK_GREY)
    cv.rrect(10 * s, 16 * s, 51 * s, 48 * s, 5 * s, GREY)
    cv.rect(10 * s, 36 * s, 51 * s, 38 * s, DARK_GREY)
    cv.disc(44 * s, 43 * s, 2.2 * s, GREEN)
    cv.rrect(15 * s, 41.5 * s, 34 * s, 44.5 * s, 1.5 * s, DARK_GREY)
    # USB plug on top
    cv.rect(25 * s, 7 * s, 36 * s, 14 * s, DARK_GREY)
    cv.rect(27.5 * s, 9 * s, 29.5 * s, 11 * s, WHITE)
    cv.rect(31.5 * s, 9 * s, 33.5 * s, 11 * s, WHITE)
    return cv


def phone(size=61, colour=BLUE):
    cv = Canvas(size, size)
    s = size / 61.0
    cv.rrect(17 * s, 5 * s, 44 * s, 56 * s, 5 * s, colour)
    cv.rect(19.5 * s, 11 * s, 41.5 * s, 47 * s, WHITE)
    cv.rrect(26 * s, 7.2 * s, 35 * s, 8.8 * s, 0.8 * s, LIGHT_BLUE)
    cv.disc(30.5 * s, 51.5 * s, 2.5 * s, WHITE)
    return cv


def phone_item(size=61):
    cv = phone(size, DARK_GREY)
    s = size / 61.0
    # signal arcs: a phone found on the network
    cv.arc(47 * s, 14 * s, 5 * s, -90, 0, 2 * s, BLUE)
    cv.arc(47 * s, 14 * s, 10 * s, -90, 0, 2 * s, BLUE)
    return cv


def code_digit(d, size=61):
    cv = Canvas(size, size)
    cv.rrect(1, 1, size - 1, size - 1, size * 0.12, PALE_BLUE)
    cv.frame(1, 1, size - 1, size - 1, size * 0.12, 1.5, LIGHT_BLUE)
    draw_digit(cv, d, size / 2.0, size / 2.0, size * 0.55, size * 0.075, BLUE)
    return cv


def delete_picture(size=31):
    cv = Canvas(size, size)
    s = size / 31.0
    cv.rrect(7 * s, 4 * s, 24 * s, 7 * s, 1 * s, DARK_GREY)
    cv.rect(13 * s, 2 * s, 18 * s, 4 * s, DARK_GREY)
    cv.polygon([(8 * s, 9 * s), (23 * s, 9 * s), (21.5 * s, 28 * s), (9.5 * s, 28 * s)], DARK_GREY)
    for x in (12.5, 15.5, 18.5):
        cv.line(x * s, 12 * s, x * s, 25 * s, 1.4 * s, WHITE)
    return cv


def dropbox(size=31):
    cv = Canvas(size, size)
    s = size / 31.0
    col = (0x00, 0x61, 0xFE)

    def rhomb(cx, cy):
        cv.polygon([(cx, cy - 4.5 * s), (cx + 6.5 * s, cy), (cx, cy + 4.5 * s), (cx - 6.5 * s, cy)], col)
    rhomb(9 * s, 8 * s)
    rhomb(22 * s, 8 * s)
    rhomb(9 * s, 17 * s)
    rhomb(22 * s, 17 * s)
    cv.polygon([(15.5 * s, 20 * s), (22 * s, 24 * s), (15.5 * s, 28.5 * s), (9 * s, 24 * s)], col)
    return cv


def google_drive(size=31):
    cv = Canvas(size, size)
    s = size / 31.0
    cv.polygon([(11 * s, 4 * s), (20 * s, 4 * s), (29 * s, 20 * s), (24.5 * s, 20 * s)], (0xFF, 0xC1, 0x07))
    cv.polygon([(11 * s, 4 * s), (15.5 * s, 12 * s), (6.5 * s, 28 * s), (2 * s, 20 * s)], (0x1E, 0xA3, 0x62))
    cv.polygon([(8.5 * s, 24 * s), (29 * s, 20 * s), (24.5 * s, 28 * s), (6.5 * s, 28 * s)], (0x42, 0x85, 0xF4))
    cv.polygon([(11 * s, 20 * s), (29 * s, 20 * s), (24.5 * s, 28 * s), (6.5 * s, 28 * s)], (0x42, 0x85, 0xF4))
    return cv


def globe(size=31, colour=BLUE):
    """The options dialog's language picture."""
    cv = Canvas(size, size)
    c = size / 2.0
    r = c - 2
    cv.ring(c, c, r, 2, colour)
    cv.line(c - r, c, c + r, c, 1.6, colour)
    cv.line(c, c - r, c, c + r, 1.6, colour)
    cv.polyline(_ellipse(c, c, r * 0.45, r, 0, 360), 1.6, colour)
    cv.line(c - r * 0.85, c - r * 0.5, c + r * 0.85, c - r * 0.5, 1.4, colour)
    cv.line(c - r * 0.85, c + r * 0.5, c + r * 0.85, c + r * 0.5, 1.4, colour)
    return cv


def cloud(size=31, colour=BLUE):
    """The options dialog's cloud-account picture."""
    cv = Canvas(size, size)
    s = size / 31.0
    cv.disc(10 * s, 18 * s, 6 * s, colour)
    cv.disc(17 * s, 13 * s, 8 * s, colour)
    cv.disc(23.5 * s, 18.5 * s, 5.5 * s, colour)
    cv.rect(10 * s, 18 * s, 23.5 * s, 24 * s, colour)
    return cv


def round_mark(size, colour, kind):
    cv = Canvas(size, size)
    c = size / 2.0
    cv.disc(c, c, c - 1, colour)
    w = max(2.0, size * 0.09)
    if kind == 'tick':
        tick(cv, c - c * 0.62, c - c * 0.62, c * 1.24, w, WHITE)
    elif kind == 'cross':
        cross(cv, c, c, c * 0.38, w, WHITE)
    elif kind == 'info':
        cv.disc(c, c * 0.55, w * 0.65, WHITE)
        cv.line(c, c * 0.85, c, c * 1.45, w, WHITE)
    elif kind == 'question':
        cv.arc(c, c * 0.72, c * 0.3, 180, 405, w, WHITE)
        cv.line(c + c * 0.21, c * 0.93, c, c * 1.1, w, WHITE)
        cv.disc(c, c * 1.45, w * 0.65, WHITE)
    return cv


def warning_triangle(size):
    cv = Canvas(size, size)
    s = size / 48.0
    pts = [(24 * s, 4 * s), (45 * s, 42 * s), (3 * s, 42 * s)]
    cv.polygon(pts, YELLOW)
    cv.polyline(pts + [pts[0]], 2.5 * s, YELLOW)
    cv.line(24 * s, 16 * s, 24 * s, 30 * s, 4 * s, (0x33, 0x33, 0x33))
    cv.disc(24 * s, 36 * s, 2.4 * s, (0x33, 0x33, 0x33))
    return cv


def logo(size, colour=BLUE):
    """The product mark: a white drive with a circular backup arrow on a blue tile."""
    cv = Canvas(size, size)
    s = size / 48.0
    cv.rrect(1 * s, 1 * s, 47 * s, 47 * s, 10 * s, colour)
    cv.arc(24 * s, 24 * s, 15 * s, -60, 220, 3.6 * s, WHITE)
    # arrow head at the start of the arc
    a = math.radians(-60)
    hx, hy = 24 * s + 15 * s * math.cos(a), 24 * s + 15 * s * math.sin(a)
    cv.polygon([(hx - 5.5 * s, hy - 3.5 * s), (hx + 5 * s, hy - 4.5 * s), (hx + 1.5 * s, hy + 6 * s)], WHITE)
    cv.rrect(16 * s, 19 * s, 32 * s, 30 * s, 2.5 * s, WHITE)
    cv.disc(28.5 * s, 26.5 * s, 1.4 * s, colour)
    return cv


def banner(w, h, colour=SETUP_BLUE):
    """Banner of the setup pages: the mark, and a row of drives and arrows."""
    cv = Canvas(w, h)
    cv.rrect(0, 0, w, h, 10, PALE_BLUE)
    mark = logo(h - 16, colour)
    _blit(cv, mark, 12, 8)
    x = h + 20
    gap = (w - x - 20) / 3.0
    for i in range(3):
        cx = x + gap * i + gap / 2
        cv.rrect(cx - 22, h / 2 - 14, cx + 22, h / 2 + 14, 5, DARK_GREY if i else colour)
        cv.rrect(cx - 20, h / 2 - 12, cx + 20, h / 2 + 12, 4, GREY if i else LIGHT_BLUE)
        cv.disc(cx + 13, h / 2 + 6, 2.2, GREEN)
        if i < 2:
            ax = cx + gap / 2
            cv.line(ax - 12, h / 2, ax + 8, h / 2, 3.5, colour)
            cv.polygon([(ax + 4, h / 2 - 7), (ax + 14, h / 2), (ax + 4, h / 2 + 7)], colour)
    return cv


def arrow(w, h, right=True, colour=SETUP_BLUE):
    cv = Canvas(w, h)
    if right:
        pts = [(w * 0.2, h * 0.15), (w * 0.85, h * 0.5), (w * 0.2, h * 0.85)]
    else:
        pts = [(w * 0.8, h * 0.15), (w * 0.15, h * 0.5), (w * 0.8, h * 0.85)]
    cv.polyline(pts, max(1.6, min(w, h) * 0.17), colour)
    return cv


def _blit(dst, src, ox, oy):
    for y in range(src.h):
        for x in range(src.w):
            p = src.px[y * src.w + x]
            a = p[3]
            if a <= 0:
                continue
            X, Y = ox + x, oy + y
            if 0 <= X < dst.w and 0 <= Y < dst.h:
                q = dst.px[Y * dst.w + X]
                k = 1 - a
                for i in range(4):
                    q[i] = p[i] + q[i] * k


def app_pictures():
    pics = {
        22001: phone(61),
        22002: drive(61),
        23001: phone_item(61),
        24004: check_box(31, True),
        24005: check_box(31, False),
        24021: step_picture(31, 1, 'current'),
        24022: step_picture(31, 1, 'passed'),
        24023: step_picture(31, 2, 'current'),
        24024: step_picture(31, 2, 'idle'),
        24025: step_picture(31, 3, 'current'),
        24026: step_picture(31, 3, 'idle'),
        24042: delete_picture(31),
        24043: dropbox(31),
        24044: google_drive(31),
        28021: round_mark(48, GREEN, 'tick'),
        28022: round_mark(48, RED, 'cross'),
        28023: warning_triangle(48),
    }
    for d in range(10):
        pics[24009 + d] = code_digit(d)
    return pics


def setup_pictures():
    return {
        21002: check_box(18, False, SETUP_BLUE),
        21004: check_box(18, True, SETUP_BLUE),
        21010: logo(47, SETUP_BLUE),
        21011: banner(397, 86),
        21012: banner(392, 85),
        21024: step_picture(31, 1, 'passed', SETUP_BLUE),
        21025: step_picture(31, 1, 'current', SETUP_BLUE),
        21026: step_picture(31, 2, 'idle', SETUP_BLUE),
        21027: step_picture(31, 2, 'current', SETUP_BLUE),
        21028: step_picture(31, 3, 'idle', SETUP_BLUE),
        21029: step_picture(31, 3, 'current', SETUP_BLUE),
        21030: arrow(21, 21, True),
        21031: arrow(13, 11, False),
        22001: round_mark(32, RED, 'cross'),
        22002: round_mark(32, SETUP_BLUE, 'info'),
        22003: round_mark(32, SETUP_BLUE, 'question'),
        22004: warning_triangle(32),
    }


def icon_images(colour=BLUE):
    return [logo(s, colour) for s in (16, 32, 48)]


# Letters of the product name as strokes in a box 0.62 wide, 1.0 high.
_LETTERS = {
    'B': [[(0, 0), (0, 1)], [(0, 0), (0.38, 0)] + _ellipse(0.38, 0.24, 0.22, 0.24, -90, 90) + [(0, 0.48)],
          [(0, 0.48), (0.4, 0.48)] + _ellipse(0.4, 0.74, 0.24, 0.26, -90, 90) + [(0, 1)]],
    'A': [[(0, 1), (0.31, 0), (0.62, 1)], [(0.12, 0.62), (0.5, 0.62)]],
    'C': [_ellipse(0.34, 0.5, 0.34, 0.5, 320, 40 + 360 - 0, 30)[::-1]],
    'K': [[(0, 0), (0, 1)], [(0.58, 0), (0, 0.58)], [(0.2, 0.42), (0.62, 1)]],
    'U': [[(0, 0), (0, 0.66)] + _ellipse(0.3, 0.66, 0.3, 0.34, 180, 0, 16)[::-1][::-1] + [(0.6, 0)]],
    'P': [[(0, 1), (0, 0), (0.36, 0)] + _ellipse(0.36, 0.26, 0.24, 0.26, -90, 90) + [(0, 0.52)]],
    'R': [[(0, 1), (0, 0), (0.36, 0)] + _ellipse(0.36, 0.26, 0.24, 0.26, -90, 90) + [(0, 0.52)],
          [(0.3, 0.52), (0.62, 1)]],
    'E': [[(0.56, 0), (0, 0), (0, 1), (0.56, 1)], [(0, 0.5), (0.46, 0.5)]],
    'L': [[(0, 0), (0, 1), (0.52, 1)]],
    'T': [[(0, 0), (0.62, 0)], [(0.31, 0), (0.31, 1)]],
}


def _fix_letters():
    # C: an open arc from upper right round the left to lower right.
    _LETTERS['C'] = [_ellipse(0.36, 0.5, 0.36, 0.5, -40, -320, 30)]
    # U: two stems joined by a bowl.
    _LETTERS['U'] = [[(0, 0)] + _ellipse(0.3, 0.68, 0.3, 0.32, 180, 0, 16) + [(0.6, 0)]]


_fix_letters()


def draw_text(cv, text, x, y, height, width, colour, spacing=0.22):
    """Upper-case product letters; returns the x after the text."""
    for ch in text:
        if ch == ' ':
            x += height * 0.4
            continue
        for stroke in _LETTERS[ch]:
            cv.polyline([(x + px * height, y + py * height) for px, py in stroke], width, colour)
        x += (0.62 + spacing) * height
    return x


def product_logo(w=265, h=59):
    cv = Canvas(w, h)
    mark = logo(h - 8, BLUE)
    _blit(cv, mark, 4, 4)
    # White frame round the mark so it reads on the blue title bar.
    cv.frame(3, 3, h - 3, h - 3, 10, 1.5, WHITE)
    draw_text(cv, "BACKUP", h + 8, 9, 17, 2.6, WHITE)
    draw_text(cv, "BRELT", h + 8, 32, 13, 2.0, LIGHT_BLUE)
    return cv


def title_button(kind, size=31, colour=WHITE):
    cv = Canvas(size, size)
    c = size / 2.0
    cv.ring(c, c, c - 0.5, 1.8, colour)
    w = 2.2
    if kind == 'close':
        cross(cv, c, c, size * 0.18, w, colour)
    elif kind == 'minimize':
        cv.line(c - size * 0.22, c, c + size * 0.22, c, w, colour)
    elif kind == 'plus':
        cv.line(c - size * 0.22, c, c + size * 0.22, c, w, colour)
        cv.line(c, c - size * 0.22, c, c + size * 0.22, w, colour)
    elif kind == 'options':
        for i in range(8):
            a = math.radians(i * 45)
            cv.line(c + 5 * math.cos(a), c + 5 * math.sin(a), c + 8.5 * math.cos(a), c + 8.5 * math.sin(a),
                    3, colour)
        cv.ring(c, c, 6.5, 2.4, colour)
    elif kind == 'help':
        cv.arc(c, c * 0.78, size * 0.14, 180, 405, w, colour)
        cv.line(c + size * 0.1, c * 0.98, c, c * 1.12, w, colour)
        cv.disc(c, c * 1.42, 1.6, colour)
    return cv


def filled_title(kind, size=31):
    """White plus (or other glyph) on a blue disc: the wizard's title picture."""
    cv = Canvas(size, size)
    c = size / 2.0
    cv.disc(c, c, c - 0.5, BLUE)
    if kind == 'plus':
        cv.line(c - size * 0.24, c, c + size * 0.24, c, 3, WHITE)
        cv.line(c, c - size * 0.24, c, c + size * 0.24, 3, WHITE)
    return cv


def resize_corner(size=26):
    cv = Canvas(size, size)
    for k in (0.3, 0.55, 0.8):
        cv.line(size * (1 - k) + 2, size - 3, size - 3, size * (1 - k) + 2, 1.6, WHITE)
    return cv


def calendar(w, h, colour=BLUE):
    cv = Canvas(w, h)
    s = min(w, h) / 33.0
    top = (h - 33 * s) / 2
    cv.rrect(2 * s, top + 5 * s, w - 2 * s, top + 31 * s, 3 * s, colour)
    cv.rect(4 * s, top + 11 * s, w - 4 * s, top + 29 * s, WHITE)
    for i in range(3):
        for j in range(3):
            cv.rect((7 + i * 7) * s, top + (14 + j * 5) * s, (11 + i * 7) * s, top + (17 + j * 5) * s,
                    LIGHT_BLUE if (i, j) != (1, 1) else colour)
    cv.rect(8 * s, top + 2 * s, 10 * s, top + 8 * s, DARK_GREY)
    cv.rect(w - 10 * s, top + 2 * s, w - 8 * s, top + 8 * s, DARK_GREY)
    return cv


def plan_picture(size=31, colour=BLUE):
    cv = Canvas(size, size)
    s = size / 31.0
    cv.rrect(5 * s, 3 * s, 26 * s, 28 * s, 3 * s, colour)
    cv.rect(8 * s, 7 * s, 23 * s, 25 * s, WHITE)
    for k in range(3):
        tick(cv, 8.5 * s, (7.5 + k * 5.6) * s, 5 * s, 1.4 * s, GREEN)
        cv.line(15 * s, (10.5 + k * 5.6) * s, 21 * s, (10.5 + k * 5.6) * s, 1.4 * s, DARK_GREY)
    return cv


def restore_picture(size=31, colour=BLUE):
    cv = Canvas(size, size)
    s = size / 31.0
    cv.arc(15.5 * s, 16 * s, 10.5 * s, -200, 90, 3 * s, colour)
    a = math.radians(-200)
    hx, hy = 15.5 * s + 10.5 * s * math.cos(a), 16 * s + 10.5 * s * math.sin(a)
    cv.polygon([(hx - 5 * s, hy + 1 * s), (hx + 4.5 * s, hy - 2 * s), (hx + 1 * s, hy + 6 * s)], colour)
    cv.line(15.5 * s, 16 * s, 15.5 * s, 10 * s, 2.2 * s, colour)
    cv.line(15.5 * s, 16 * s, 20 * s, 19 * s, 2.2 * s, colour)
    return cv


def arrow_right_plain(size=21, colour=BLUE):
    return arrow(size, size, True, colour)


def function_button(kind, w=260, h=140):
    cv = Canvas(w, h)
    cv.rrect(1, 1, w - 1, h - 1, 10, PALE_BLUE)
    cv.frame(1, 1, w - 1, h - 1, 10, 1.5, LIGHT_BLUE)
    icon = {'backup': plan_picture(64), 'view': phone(64), 'clipboard': delete_picture(64),
            'browse': restore_picture(64)}[kind]
    if kind == 'clipboard':
        icon = Canvas(64, 64)
        icon.rrect(14, 8, 50, 58, 5, BLUE)
        icon.rect(18, 14, 46, 54, WHITE)
        icon.rrect(24, 4, 40, 12, 3, DARK_GREY)
        for k in range(4):
            icon.line(22, 22 + k * 8, 42, 22 + k * 8, 2, LIGHT_BLUE)
    _blit(cv, icon, w - 64 - 18, h - 64 - 14)
    return cv


def design_pictures():
    """Pictures the forms show from the start (named BINRES resources)."""
    return {
        "PRODUCT_LOGO": product_logo(),
        "TITLE_CLOSE": title_button('close'),
        "TITLE_MINIMIZE": title_button('minimize'),
        "TITLE_OPTIONS": title_button('options'),
        "TITLE_HELP": title_button('help'),
        "SETTINGS_LANGUAGE": globe(),
        "SETTINGS_CLOUD": cloud(),
        "RESIZE_CORNER": resize_corner(),
        "SCHEDULE_INFO": calendar(33, 41, WHITE),
        "SCHEDULE_TITLE": calendar(33, 41),
        "PLANS_TITLE": plan_picture(),
        "RESTORE_TITLE": restore_picture(),
        "ACTION_PLAN": plan_picture(),
        "ACTION_RESTORE": restore_picture(),
        "WIZARD_TITLE": filled_title('plus'),
        "WIZARD_CLOSE": title_button('close'),
        "WIZARD_MINIMIZE": title_button('minimize'),
        "WIZARD_ARROW": arrow_right_plain(),
        "PHONE_STATUS": phone(101),
        "MOBILE_SETTINGS": phone_item(81),
        "PHONE_FUNC_BACKUP": function_button('backup'),
        "PHONE_FUNC_VIEW": function_button('view'),
        "PHONE_FUNC_CLIPBOARD": function_button('clipboard'),
        "PHONE_FUNC_BROWSE": function_button('browse'),
    }
