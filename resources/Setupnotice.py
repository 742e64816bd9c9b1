"""The installer's user notice: one HTML page per language (RCDATA 12061 to
12074) and its four pictures (12075 to 12078), and the placeholders that
stand where the maker's proxy driver builds go (11001, 11002)."""

import html
import struct

import Drawutil
import Pictures
import Setuptexts

# LCID -> (page resource id, three-letter code), as the installer maps them.
NOTICE_PAGES = {
    1025: (12061, "ARA"), 2052: (12062, "CHS"), 1028: (12063, "CHT"), 1031: (12064, "DEU"),
    1033: (12065, "ENG"), 3082: (12066, "ESN"), 1036: (12067, "FRA"), 1040: (12068, "ITA"),
    1041: (12069, "JPN"), 1042: (12070, "KOR"), 1043: (12071, "NLD"), 1046: (12072, "PTG"),
    1049: (12073, "RUS"), 1053: (12074, "SVE"),
}

_BODY_ENGLISH = [
    "Backup Brelt copies your files to external USB drives, on a schedule or in real time, "
    "and restores any version of them.",
    "The setup installs a disk driver of the maker that the program uses to read the identity "
    "and health of your drives. It is removed again by the uninstaller when no other product uses it.",
    "Keep the backup drive connected while a backup runs, and keep a further copy of data you "
    "cannot afford to lose.",
]

_BODY_GERMAN = [
    "Backup Brelt kopiert Ihre Dateien nach Zeitplan oder in Echtzeit auf externe USB-Laufwerke "
    "und stellt jede ihrer Versionen wieder her.",
    "Das Setup installiert einen Datenträgertreiber des Herstellers, mit dem das Programm Kennung "
    "und Zustand Ihrer Laufwerke liest. Die Deinstallation entfernt ihn wieder, wenn kein anderes "
    "Produkt ihn verwendet.",
    "Lassen Sie das Sicherungslaufwerk angeschlossen, solange eine Sicherung läuft, und bewahren "
    "Sie von wichtigen Daten eine weitere Kopie auf.",
]


def page(lcid):
    texts = Setuptexts.install_texts(lcid) or Setuptexts.INSTALL_ENGLISH
    title = texts.get(20051, Setuptexts.INSTALL_ENGLISH[20051])
    body = _BODY_GERMAN if lcid == 1031 else _BODY_ENGLISH
    figure = "Resources\\Hybrid_fig_jpn.png" if lcid == 1041 else "Resources\\Hybrid_fig.bmp"
    direction = ' dir="rtl"' if lcid == 1025 else ""
    paragraphs = "\n".join("<p>%s</p>" % html.escape(p) for p in body)
    text = """<!DOCTYPE html>
<html%s>
<head><meta charset="utf-8"><title>%s</title></head>
<body>
<p><img src="Resources\\Tavrix_Logo.png" alt=""></p>
<h1>%s</h1>
%s
<p><img src="%s" alt=""></p>
<p><img src="Resources\\Warning.png" alt=""> %s</p>
</body>
</html>
""" % (direction, html.escape(title), html.escape(title), paragraphs, figure, html.escape(body[-1]))
    return text.encode("utf-8")


def encode_bmp(cv):
    """24-bit bottom-up BMP of a canvas over white."""
    rgba = cv.rgba_bytes()
    row = (cv.w * 3 + 3) & ~3
    pixels = bytearray()
    for y in range(cv.h - 1, -1, -1):
        line = bytearray()
        for x in range(cv.w):
            r, g, b, a = rgba[(y * cv.w + x) * 4:(y * cv.w + x) * 4 + 4]
            mix = lambda c: (c * a + 255 * (255 - a)) // 255  # noqa: E731
            line += bytes([mix(b), mix(g), mix(r)])
        pixels += line + b"\0" * (row - len(line))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, cv.w, cv.h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + bytes(pixels)


def pictures():
    figure = Pictures.banner(240, 60)
    return {
        12075: Pictures.logo(64).png(),
        12076: encode_bmp(figure),
        12077: figure.png(),
        12078: Pictures.warning_triangle(24).png(),
    }


def driver_placeholder(build):
    # The maker's driver is not part of this source tree: the installer
    # carries this marker in its place (the service it registers cannot start).
    return ("VEXOURPX %s driver placeholder: the maker's driver is not included in this build.\r\n" % build).encode(
        "ascii")
