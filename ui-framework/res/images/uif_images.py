#!/usr/bin/python3
"""Draws the framework theme's raster artwork (our own) as PNG files, and
holds the PNG writer the programs' image scripts share:

  uif_images.py OUT_DIR

  tn_round_face.png   a white anti-aliased disc as wide as the round screen
                      (360 px) on transparency: the round pop-up's face,
                      tinted by the theme
  tn_list_shade.png   a soft black band, darkest along its middle line and
                      fading towards its ends: a list's shade at an edge
                      it goes on past (edje stretches it along the edge)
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


def shade(w, h):
    def px(x, y):
        across = (y + 0.5 - h / 2.0) / (h / 2.0)
        along = (x + 0.5 - w / 2.0) / (w / 2.0)
        a = 0.5 * math.exp(-4.0 * across * across) * (1.0 - along ** 8)
        return (0, 0, 0, int(max(0.0, a) * 255 + 0.5))
    return px


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    write_png(os.path.join(out, "tn_round_face.png"), 360, 360, disc(360))
    write_png(os.path.join(out, "tn_list_shade.png"), 64, 32, shade(64, 32))


if __name__ == "__main__":
    main()
