#!/usr/bin/env python3
"""Draws the program's two icons: a small mass spectrum, bars in the report's
colours. Run it again after changing the drawing; it needs only the
standard library."""
import struct
import zlib

SIZE = 64


def png(path, pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + bytes(c for px in row for c in px) for row in pixels)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        out.write(chunk(b"IEND", b""))


def icon(background, bars):
    pixels = [[(0, 0, 0, 0)] * SIZE for _ in range(SIZE)]
    for y in range(4, SIZE - 4):
        for x in range(4, SIZE - 4):
            corner = min(x - 4, SIZE - 5 - x) < 6 and min(y - 4, SIZE - 5 - y) < 6
            dx = min(x - 4, SIZE - 5 - x) - 6
            dy = min(y - 4, SIZE - 5 - y) - 6
            if corner and dx * dx + dy * dy > 36:
                continue
            pixels[y][x] = background
    base = SIZE - 12
    for x in range(9, SIZE - 9):  # the mass axis
        for y in (base, base + 1):
            pixels[y][x] = (40, 40, 40, 255)
    for left, height, colour in bars:
        for x in range(left, left + 6):
            for y in range(base - height, base):
                pixels[y][x] = colour
    return pixels


blue = (0, 0, 255, 255)
red = (255, 0, 0, 255)
grey = (128, 128, 128, 255)
png("molvane.png", icon((255, 255, 255, 255), [(12, 14, grey), (21, 40, blue), (30, 22, red), (39, 9, grey), (48, 4, grey)]))
png("document.png", icon((235, 240, 255, 255), [(12, 30, red), (21, 12, grey), (30, 36, blue), (39, 6, grey), (48, 18, red)]))
