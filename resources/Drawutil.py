"""Tiny anti-aliased vector painter and PNG/ICO writer for our flat pictures.

Shapes are coverage functions sampled 4 x 4 per pixel; colours are 0xBBGGRR
COLORREF values (the product's Theme_Colors) or (r, g, b) tuples.
"""

import math
import struct
import zlib

SS = 4  # samples per pixel side


def rgb(c):
    if isinstance(c, tuple):
        return c
    return (c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF)


class Canvas:
    def __init__(self, w, h, bg=None):
        self.w, self.h = w, h
        # premultiplied float RGBA
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(w * h)]
        if bg is not None:
            self.fill(lambda x, y: True, bg)

    def fill(self, inside, colour, alpha=1.0, box=None):
        r, g, b = rgb(colour)
        x0, y0, x1, y1 = box if box else (0, 0, self.w, self.h)
        x0, y0 = max(0, int(math.floor(x0)) - 1), max(0, int(math.floor(y0)) - 1)
        x1, y1 = min(self.w, int(math.ceil(x1)) + 1), min(self.h, int(math.ceil(y1)) + 1)
        step = 1.0 / SS
        for py in range(y0, y1):
            for px in range(x0, x1):
                hits = 0
                for sy in range(SS):
                    fy = py + (sy + 0.5) * step
                    for sx in range(SS):
                        if inside(px + (sx + 0.5) * step, fy):
                            hits += 1
                if not hits:
                    continue
                a = alpha * hits / (SS * SS)
                p = self.px[py * self.w + px]
                k = 1.0 - a
                p[0] = r / 255.0 * a + p[0] * k
                p[1] = g / 255.0 * a + p[1] * k
                p[2] = b / 255.0 * a + p[2] * k
                p[3] = a + p[3] * k

    # Shapes -------------------------------------------------------------
    def disc(self, cx, cy, rad, colour):
        self.fill(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= rad * rad, colour,
                  box=(cx - rad, cy - rad, cx + rad, cy + rad))

    def ring(self, cx, cy, rad, width, colour):
        ri = rad - width
        self.fill(lambda x, y: ri * ri <= (x - cx) ** 2 + (y - cy) ** 2 <= rad * rad, colour,
                  box=(cx - rad, cy - rad, cx + rad, cy + rad))

    def rrect(self, x0, y0, x1, y1, rad, colour, alpha=1.0):
        def inside(x, y):
            if x < x0 or x > x1 or y < y0 or y > y1:
                return False
            dx = max(x0 + rad - x, 0, x - (x1 - rad))
            dy = max(y0 + rad - y, 0, y - (y1 - rad))
            return dx * dx + dy * dy <= rad * rad
        self.fill(inside, colour, alpha, box=(x0, y0, x1, y1))

    def rect(self, x0, y0, x1, y1, colour, alpha=1.0):
        self.rrect(x0, y0, x1, y1, 0, colour, alpha)

    def frame(self, x0, y0, x1, y1, rad, width, colour):
        def inside(x, y):
            def inr(ax0, ay0, ax1, ay1, r):
                if x < ax0 or x > ax1 or y < ay0 or y > ay1:
                    return False
                dx = max(ax0 + r - x, 0, x - (ax1 - r))
                dy = max(ay0 + r - y, 0, y - (ay1 - r))
                return dx * dx + dy * dy <= r * r
            return inr(x0, y0, x1, y1, rad) and not inr(
                x0 + width, y0 + width, x1 - width, y1 - width, max(0, rad - width))
        self.fill(inside, colour, box=(x0, y0, x1, y1))

    def line(self, ax, ay, bx, by, width, colour):
        """A stroke with round caps."""
        hw = width / 2.0
        dx, dy = bx - ax, by - ay
        ll = dx * dx + dy * dy or 1e-9

        def inside(x, y):
            t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / ll))
            qx, qy = ax + t * dx - x, ay + t * dy - y
            return qx * qx + qy * qy <= hw * hw
        self.fill(inside, colour, box=(min(ax, bx) - hw, min(ay, by) - hw,
                                       max(ax, bx) + hw, max(ay, by) + hw))

    def polyline(self, pts, width, colour):
        for a, b in zip(pts, pts[1:]):
            self.line(a[0], a[1], b[0], b[1], width, colour)

    def polygon(self, pts, colour):
        def inside(x, y):
            c = False
            j = len(pts) - 1
            for i in range(len(pts)):
                xi, yi = pts[i]
                xj, yj = pts[j]
                if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                    c = not c
                j = i
            return c
        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]
        self.fill(inside, colour, box=(min(xs), min(ys), max(xs), max(ys)))

    def arc(self, cx, cy, rad, a0, a1, width, colour, n=24):
        pts = [(cx + rad * math.cos(math.radians(a0 + (a1 - a0) * i / n)),
                cy + rad * math.sin(math.radians(a0 + (a1 - a0) * i / n))) for i in range(n + 1)]
        self.polyline(pts, width, colour)

    # Output -------------------------------------------------------------
    def rgba_bytes(self):
        out = bytearray()
        for p in self.px:
            a = p[3]
            if a <= 0:
                out += b"\0\0\0\0"
                continue
            out += bytes([min(255, int(round(p[0] / a * 255))), min(255, int(round(p[1] / a * 255))),
                          min(255, int(round(p[2] / a * 255))), min(255, int(round(a * 255)))])
        return bytes(out)

    def png(self):
        return encode_png(self.w, self.h, self.rgba_bytes())


def _chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def encode_png(w, h, rgba, filt=None):
    """8-bit RGBA PNG; each row takes the filter that gives the smallest sum
    (or the given one), so the pictures exercise all five filters."""
    bpp = 4
    stride = w * 4
    raw = bytearray()
    prev = bytes(stride)
    for y in range(h):
        row = rgba[y * stride:(y + 1) * stride]
        best = None
        for f in ([filt] if filt is not None else range(5)):
            enc = _filter_row(f, row, prev, bpp)
            score = sum(v if v < 128 else 256 - v for v in enc)
            if best is None or score < best[0]:
                best = (score, f, enc)
        raw.append(best[1])
        raw += best[2]
        prev = row
    ihdr = struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", ihdr) +
            _chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + _chunk(b"IEND", b""))


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def _filter_row(f, row, prev, bpp):
    out = bytearray(len(row))
    for i in range(len(row)):
        a = row[i - bpp] if i >= bpp else 0
        b = prev[i]
        c = prev[i - bpp] if i >= bpp else 0
        pred = (0, a, b, (a + b) >> 1, _paeth(a, b, c))[f]
        out[i] = (row[i] - pred) & 0xFF
    return out


def encode_ico(canvases):
    """An .ico of 32-bit DIB images (with their AND masks), one per canvas."""
    images = []
    for cv in canvases:
        w, h = cv.w, cv.h
        rgba = cv.rgba_bytes()
        xor = bytearray()
        for y in range(h - 1, -1, -1):  # bottom-up
            for x in range(w):
                r, g, b, a = rgba[(y * w + x) * 4:(y * w + x) * 4 + 4]
                xor += bytes([b, g, r, a])
        mask_stride = ((w + 31) // 32) * 4
        mask = bytearray()
        for y in range(h - 1, -1, -1):
            row = bytearray(mask_stride)
            for x in range(w):
                if rgba[(y * w + x) * 4 + 3] == 0:
                    row[x // 8] |= 0x80 >> (x % 8)
            mask += row
        header = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
        images.append((w, h, header + bytes(xor) + bytes(mask)))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for w, h, data in images:
        out += struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32, len(data), offset + len(body))
        body += data
    return out + body
