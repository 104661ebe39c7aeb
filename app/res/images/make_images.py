#!/usr/bin/python3
"""Draws the main program's raster artwork (our own) as PNG files:

  make_images.py OUT_DIR

  tn_disc.png              a white anti-aliased disc on transparency (the
                           themes tint it: button faces)
  T4_Default_Artwork.png   the album art shown while a track has none: a
                           dark record with a green label
"""
import math
import os
import struct
import sys
import zlib


def write_png(path, w, h, pixel):
    """pixel(x, y) -> (r, g, b, a), 0-255 each."""
    rows = bytearray()
    for y in range(h):
        rows.append(0)
        for x in range(w):
            rows.extend(bytes(pixel(x, y)))
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(png)
    os.replace(tmp, path)


def coverage(d, radius):
    """How much of a pixel at distance d from the centre a disc covers."""
    return max(0.0, min(1.0, radius - d + 0.5))


def disc(size):
    c = size / 2.0
    def px(x, y):
        a = coverage(math.hypot(x + 0.5 - c, y + 0.5 - c), c - 1)
        return (255, 255, 255, int(a * 255 + 0.5))
    return px


def artwork(size):
    c = size / 2.0
    def px(x, y):
        d = math.hypot(x + 0.5 - c, y + 0.5 - c)
        # The ground: a dark grey that brightens a little towards the top.
        g = 24 + int(16 * (1 - y / size))
        r, gg, b = g, g + 2, g + 4
        # The record and its grooves.
        rec = coverage(d, size * 0.42)
        if rec > 0:
            groove = 14 + (6 if int(d / 5) % 2 else 0)
            r = int(r * (1 - rec) + groove * rec)
            gg = int(gg * (1 - rec) + groove * rec)
            b = int(b * (1 - rec) + groove * rec)
        # The green label and its hole.
        lab = coverage(d, size * 0.14) - coverage(d, size * 0.02)
        if lab > 0:
            r = int(r * (1 - lab) + 30 * lab)
            gg = int(gg * (1 - lab) + 215 * lab)
            b = int(b * (1 - lab) + 96 * lab)
        return (r, gg, b, 255)
    return px


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    write_png(os.path.join(out, "tn_disc.png"), 128, 128, disc(128))
    write_png(os.path.join(out, "T4_Default_Artwork.png"), 360, 360, artwork(360))


if __name__ == "__main__":
    main()
