#!/usr/bin/env python3
"""The round-screen check over small dumps: each case a screen of a few
nodes, run through the checker as CI runs it, with the findings it must
print (by kind) and its exit code."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "check-round.py")


def text(part, string, glyphs, clip=None, cut=False, ellipsis=False, slide=False, shown=True,
         group="tunelox/test", natural=None, lines=None, covered=False):
    """A layout node with one text part drawn at glyphs."""
    return {
        "type": "edje", "name": "layout", "x": 0, "y": 0, "w": 360, "h": 360, "visible": True,
        "texts": {part: string},
        "text_boxes": {part: {
            "group": group, "box": glyphs, "glyphs": glyphs, "lines": lines or [glyphs], "covered": covered, "clip": clip or [0, 0, 360, 360],
            "natural": [natural or glyphs[2] * (2 if cut else 1), glyphs[3]], "shown": shown, "cut": cut,
            "ellipsis": ellipsis, "slide": slide}},
        "children": []}


def node(kind, rect, children=(), visible=True, clip="same", covered=None):
    n = {"type": kind, "name": None, "x": rect[0], "y": rect[1], "w": rect[2], "h": rect[3],
         "visible": visible, "texts": {}, "text_boxes": {}, "clip": rect if clip == "same" else clip,
         "children": list(children)}
    if covered is not None:
        n["covered"] = covered
    return n


def win(*children):
    return {"tree": node("elm_win", [0, 0, 360, 360], children)}


CASES = [
    # name, dump, expected finding kinds
    ("centred text", win(text("elm.text", "Home", [140, 160, 80, 30])), []),
    ("text in the corner", win(text("elm.text", "Home", [10, 10, 100, 30])), ["outside"]),
    # The circle's radius is 180: a box reaching 183 px is within the
    # 4 px margin, one reaching 198 px is not.
    ("text 3 px past the circle", win(text("elm.text", "Wide", [58, 297, 244, 20])), []),
    ("text 18 px past the circle", win(text("elm.text", "Wide", [50, 300, 260, 30])), ["outside"]),
    ("overlapping texts", win(text("elm.text", "Title", [100, 150, 160, 30]),
                              text("elm.text.sub", "Artist", [100, 170, 160, 30])), ["overlap"]),
    ("lines sharing their spacing", win(text("elm.text", "Title", [100, 150, 160, 30]),
                                        text("elm.text.sub", "Artist", [100, 175, 160, 30])), []),
    # A centred text of three lines: the box around them reaches past the
    # circle, its short first line does not; its long last one does.
    ("centred lines inside", win(text("elm.text", "Go to the page", [30, 40, 300, 90],
                                      lines=[[150, 40, 60, 30], [70, 70, 220, 30], [40, 100, 280, 30]])), []),
    ("centred lines, one past the circle", win(text("elm.text", "Go to the page", [20, 30, 320, 90],
                                                    lines=[[150, 30, 60, 30], [20, 60, 320, 30]])), ["outside"]),
    # Texts under an opaque panel drawn above them are not seen.
    ("text under the panel", win(text("elm.text", "Demo Album", [10, 320, 200, 30], covered=True),
                                 text("elm.text", "Morning Mix", [10, 320, 200, 30], covered=True)), []),
    ("cut, neither ellipsized nor sliding", win(text("elm.text", "A long title", [100, 170, 160, 30],
                                                     cut=True)), ["cut"]),
    ("ellipsis where none is asked", win(text("elm.text", "A long title", [100, 170, 160, 30], cut=True,
                                              ellipsis=True)), ["ellipsis"]),
    # A text no line of the circle could hold at its height may be
    # shortened; near the bottom the lines are shorter.
    ("ellipsis on a text no layout fits", win(text("elm.text", "A very long track name", [100, 170, 160, 30],
                                                   cut=True, ellipsis=True, natural=400)), []),
    ("ellipsis near the bottom", win(text("elm.text", "A long title", [110, 290, 140, 30], cut=True,
                                          ellipsis=True, natural=260)), []),
    ("sliding title label", win(text("elm.text", "A long title", [100, 170, 160, 30], cut=True, slide=True,
                                     group="elm/label/base/tunelox/slide_roll_title")), []),
    # A line far smaller than the watch's texts (a typed word the entry's
    # own style draws at 13 px) is a fault; the smallest texts the screens
    # use (a sub line, a key) are not, nor is a line a list's edge clips.
    ("text too small to read", win(text("elm.text", "night", [42, 166, 24, 13])), ["small"]),
    ("small screen texts", win(text("elm.text.1", "Not connected", [103, 200, 154, 23]),
                               text("text", "Q", [34, 228, 12, 26])), []),
    ("line clipped by the list's edge", win(text("elm.text", "Row 7", [80, 280, 200, 33], clip=[0, 60, 360, 230])),
     []),
    ("text that fits, ellipsis in its style", win(text("elm.text", "Short", [100, 170, 160, 30],
                                                       ellipsis=True)), []),
    # A list row scrolled above the viewport (its glyphs in the corner,
    # clipped out), one half under the viewport's edge (clipped to what lies
    # inside), one not drawn and one under a hidden parent: none is seen
    # outside the circle.
    ("scrolled-away row", win(text("elm.text", "Row 1", [10, 10, 200, 30], clip=[0, 60, 360, 240])), []),
    ("row half under the viewport", win(text("elm.text", "Row 7", [80, 290, 200, 40], clip=[0, 60, 360, 240])),
     []),
    ("row not drawn", win(text("elm.text", "Row 2", [10, 10, 200, 30], shown=False)), []),
    ("row under a hidden parent", win(node("elm_layout", [0, 0, 360, 360], [
        text("elm.text", "Row 3", [10, 10, 200, 30])], visible=False)), []),
    # The row's full-width background may be cut by the glass; its icon
    # and a button may not.
    ("full-width row background", win(node("elm_genlist", [0, 0, 360, 360], [
        node("edje", [0, 20, 360, 80])])), []),
    ("row icon past the circle", win(node("elm_genlist", [0, 0, 360, 360], [
        node("edje", [0, 20, 360, 80], [node("elm_image", [10, 30, 40, 40])])])), ["outside"]),
    # A tile's picture whose last strip the mini player covers is not seen
    # there; one the dump finds drawn in the open is, as is a button.
    ("row picture under the mini player", win(node("elm_genlist", [0, 0, 360, 360], [
        node("edje", [0, 322, 360, 250], [node("elm_image", [103, 350, 153, 153], clip=[103, 350, 153, 10],
                                               covered=True)], clip=[0, 322, 360, 38])])), []),
    ("row picture in the open below", win(node("elm_genlist", [0, 0, 360, 360], [
        node("edje", [0, 322, 360, 250], [node("elm_image", [103, 350, 153, 153], clip=[103, 350, 153, 10],
                                               covered=False)], clip=[0, 322, 360, 38])])), ["outside"]),
    ("button under a panel", win(node("elm_button", [40, 280, 280, 60], covered=True)), []),
    ("button in the lower corners", win(node("elm_button", [40, 280, 280, 60])), ["outside"]),
    ("button clipped to the circle", win(node("elm_button", [40, 280, 280, 60], clip=[100, 280, 160, 60]))
     , []),
]


def run_check(dir_, dumps):
    paths = []
    for step, dump in dumps:
        path = os.path.join(dir_, step + ".json")
        with open(path, "w", encoding="utf-8") as f:
            if isinstance(dump, str):
                f.write(dump)
            else:
                json.dump(dump, f)
        paths.append(path)
    return subprocess.run([sys.executable, CHECK] + paths, capture_output=True, text=True)


class CheckRound(unittest.TestCase):
    def test_cases(self):
        with tempfile.TemporaryDirectory() as d:
            for name, dump, kinds in CASES:
                with self.subTest(name):
                    step = name.replace(" ", "-").replace(",", "")
                    r = run_check(d, [(step, dump)])
                    lines = [l for l in r.stdout.splitlines() if l.startswith(step + ": ")]
                    self.assertEqual(sorted(l.split(": ")[1] for l in lines), sorted(kinds), r.stdout)
                    self.assertEqual(r.returncode, 1 if kinds else 0, r.stdout + r.stderr)

    def test_finding_names_screen_text_and_geometry(self):
        with tempfile.TemporaryDirectory() as d:
            r = run_check(d, [("home", win(text("elm.text", "Made for you", [10, 10, 100, 30])))])
            self.assertIn('home: outside: layout part elm.text "Made for you": glyphs seen at 10,10 100x30',
                          r.stdout)

    def test_every_screen_is_checked(self):
        # A clean screen before a faulty one does not hide it, and a
        # damaged dump is said, not passed over.
        with tempfile.TemporaryDirectory() as d:
            r = run_check(d, [("a", win()), ("b", win(node("elm_button", [0, 0, 100, 40])))])
            self.assertEqual(r.returncode, 1)
            self.assertIn("b: outside: elm_button", r.stdout)
            # A finding listed as known is said, and fails nothing.
            known = os.path.join(d, "known.txt")
            with open(known, "w", encoding="utf-8") as f:
                f.write("# not mended yet\nb: outside\n")
            r = subprocess.run([sys.executable, CHECK, "--known", known, os.path.join(d, "a.json"),
                                os.path.join(d, "b.json")], capture_output=True, text=True)
            self.assertEqual(r.returncode, 0, r.stdout)
            self.assertIn("known, not mended yet: b: outside: elm_button", r.stdout)
            r = run_check(d, [("a", win()), ("c", '{"tree": ')])
            self.assertEqual(r.returncode, 2)
            self.assertIn("c.json: unreadable dump", r.stderr)


if __name__ == "__main__":
    unittest.main()
