#!/usr/bin/env python3
"""Writes resources/desktop/holvik.ico, the Windows icon of holvik.exe and of its backup
archives, from the same drawing as holvik.svg (64 x 64 units): one PNG image per size the
shell asks for. Pure Python, so it runs on any build machine.

    tools/make_icon.py [output]
"""
import struct
import sys
import zlib
from pathlib import Path

SIZES = (16, 24, 32, 48, 64, 256)
SAMPLES = 4  # per side of a pixel


def rgb(hexcolor):
    return tuple(int(hexcolor[i:i + 2], 16) for i in (1, 3, 5))


SKY_TOP, SKY_BOTTOM = rgb("#004080"), rgb("#c8dcf0")
FIELD, SUN_ROW, PAPER, INK = rgb("#5a8f29"), rgb("#e0c050"), rgb("#ffffff"), rgb("#003060")


def quad_y(x, x0, x1, y0, yc):
    """The y of a quadratic curve from (x0, y0) over a control point halfway across at yc to
    (x1, y0): its x runs evenly with t."""
    t = (x - x0) / (x1 - x0)
    return (1 - t) ** 2 * y0 + 2 * t * (1 - t) * yc + t * t * y0


def in_rounded(x, y, left, top, right, bottom, r):
    if not (left <= x <= right and top <= y <= bottom):
        return False
    cx = min(max(x, left + r), right - r)
    cy = min(max(y, top + r), bottom - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def colour_at(x, y):
    """The drawing's colour at (x, y) in its 64-unit square; None outside it."""
    if not in_rounded(x, y, 2, 2, 62, 62, 8):
        return None
    k = (y - 2) / 60
    c = tuple(round(a + (b - a) * k) for a, b in zip(SKY_TOP, SKY_BOTTOM))
    if 6 <= x <= 58 and quad_y(x, 6, 58, 46, 34) <= y <= 58:
        c = FIELD
    if 6 <= x <= 58 and abs(y - quad_y(x, 6, 58, 52, 42)) <= 1.5:
        c = SUN_ROW
    if in_rounded(x, y, 17, 9, 47, 35, 3):
        c = INK
        if in_rounded(x, y, 19, 11, 45, 33, 1):
            c = PAPER
            for row_y, end in ((16, 42), (21, 42), (26, 36)):
                if abs(y - row_y) <= 1 and 22 <= x <= end:
                    c = INK
    return c


def render(size):
    rows = []
    scale = 64 / size
    for py in range(size):
        row = bytearray([0])  # PNG filter: none
        for px in range(size):
            acc = [0, 0, 0]
            covered = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = colour_at((px + (sx + 0.5) / SAMPLES) * scale, (py + (sy + 0.5) / SAMPLES) * scale)
                    if c:
                        covered += 1
                        for i in range(3):
                            acc[i] += c[i]
            if covered:
                row += bytes(round(a / covered) for a in acc)
                row.append(round(255 * covered / SAMPLES ** 2))
            else:
                row += b"\0\0\0\0"
        rows.append(bytes(row))
    return png(size, b"".join(rows))


def png(size, raw):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "resources/desktop/holvik.ico"
    images = [render(s) for s in SIZES]
    data = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, img in zip(SIZES, images):
        data += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    out.write_bytes(data + b"".join(images))


if __name__ == "__main__":
    main()
