#!/usr/bin/python3
"""Draws the main program's raster artwork (our own) as PNG files:

  make_images.py OUT_DIR

  tn_disc.png              a white anti-aliased disc on transparency (the
                           themes tint it: button faces, the message
                           pop-up's face, the widget's login card)
  tn_panel.png             a white panel with rounded top corners (radius
                           96), stretched by the theme: the pop-ups' panels
  T4_Default_Artwork.png   the album art shown while a track has none: a
                           dark record with a green label
"""
import math
import os
import sys

# The PNG writer and the disc are the framework's (its theme draws the
# round pop-up's face the same way).
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "ui-framework",
                                "res", "images"))
from uif_images import coverage, disc, write_png  # noqa: E402


def panel(w, h, radius):
    """A white panel with its top corners rounded by radius: the theme
    stretches its middle (border radius radius radius 0), so a pop-up's
    panel keeps its top corners within the round glass."""
    def px(x, y):
        cx = min(max(x + 0.5, radius), w - radius)
        d = math.hypot(x + 0.5 - cx, y + 0.5 - radius) if y + 0.5 < radius else 0.0
        return (255, 255, 255, int(coverage(d, radius - 0.5) * 255 + 0.5))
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
    write_png(os.path.join(out, "tn_panel.png"), 200, 120, panel(200, 120, 96))
    write_png(os.path.join(out, "T4_Default_Artwork.png"), 360, 360, artwork(360))


if __name__ == "__main__":
    main()
