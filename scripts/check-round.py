#!/usr/bin/env python3
"""Checks screens as a person sees them on the round watch.

    check-round.py [--margin PX] [--known FILE] DUMP.json...

Each DUMP is what `hostctl ui <app> dump` prints (its "tree", or the tree
itself); the screen's name is the file's name without ".json". What is
judged is what is drawn and seen: a text's lines of glyphs within the clip
it is drawn under, a button or a list row's icon within its own clip (a
text, button or icon under an opaque object drawn above it is not seen).
Findings:

  outside    a visible text, button or list row icon reaches past the
             circle inscribed in the 360x360 frame by more than the margin
             (a full-width row background that the glass cuts is fine);
  overlap    two visible texts cover each other;
  small      a visible text drawn in lines under 20 px high: far smaller
             than every other text on the watch, too small to read there;
  cut        a text longer than its box that the theme neither ellipsizes
             nor slides: a person sees part of it;
  ellipsis   a text cut short by an ellipsis or a slide where the screen
             does not ask for one (see SANCTIONED below) and whose whole
             text would fit the circle's width at its height: its layout
             must give it room instead. A text longer than any line the
             round screen has there (a long track name) may be shortened.

Each finding is printed with the screen, the node, the part, the text and
the geometry; the exit code is 1 when there is any, 2 for unreadable input.
"""

import argparse
import json
import math
import os
import sys

SIZE = 360
# Two texts side by side may share a pixel or two of their boxes; one
# above the other may share the spacing a line's height holds beyond its
# glyphs (a fifth of it): anything more is an overlap a person sees.
OVERLAP_SLACK = 2
OVERLAP_LINE = 0.2
# The smallest line a person reads on the watch: the screens' smallest texts
# (a sub line, a key of the keyboard) draw lines of 23-26 px.
MIN_LINE = 20

# Where the screens ask for a long text to slide, by theme group (a name
# ending in "_" covers the groups it starts): the sliding title and artist
# labels of the now-playing view, the mini player, the widget and the
# lists' titles.
SANCTIONED = [
    "elm/label/base/slide_roll",
    "elm/label/base/tunelox/slide_roll_",
]


def sanctioned(group):
    return any(group == g or (g.endswith("_") and group.startswith(g)) for g in SANCTIONED)


def room(box):
    """The widest line the circle has at a box's middle height, inside a
    padding of 8 px on each side."""
    dy = abs(box[1] + box[3] / 2.0 - SIZE / 2.0)
    half = math.sqrt(max(0.0, (SIZE / 2.0) ** 2 - dy * dy))
    return 2 * half - 16


def intersect(a, b):
    if a is None or b is None:
        return None
    x1, y1 = max(a[0], b[0]), max(a[1], b[1])
    x2, y2 = min(a[0] + a[2], b[0] + b[2]), min(a[1] + a[3], b[1] + b[3])
    if x2 <= x1 or y2 <= y1:
        return None
    return [x1, y1, x2 - x1, y2 - y1]


def overlap(a, b):
    """Whether two lines' boxes cover each other by more than the spacing a
    line's height holds above and below its glyphs."""
    both = intersect(a, b)
    return both is not None and both[2] > OVERLAP_SLACK and \
        both[3] > max(OVERLAP_SLACK, OVERLAP_LINE * min(a[3], b[3]))


def farthest(r):
    """The distance from the frame's centre of a rectangle's farthest point."""
    c = SIZE / 2.0
    dx = max(abs(r[0] - c), abs(r[0] + r[2] - c))
    dy = max(abs(r[1] - c), abs(r[1] + r[3] - c))
    return math.hypot(dx, dy)


def fmt(r):
    return "%d,%d %dx%d" % tuple(r)


class Screen:
    def __init__(self, step):
        self.step = step
        self.texts = []  # (label, seen rect)
        self.findings = []

    def find(self, kind, what, detail):
        self.findings.append("%s: %s: %s: %s" % (self.step, kind, what, detail))

    def walk(self, node, in_list=False, shown=True):
        shown = shown and bool(node.get("visible"))
        if not shown:
            return
        name = node.get("name") or node.get("type") or "?"
        clip = node.get("clip")
        frame = [0, 0, SIZE, SIZE]
        kind = node.get("type")
        # A button, or an icon or image of a list row: its seen area, unless
        # an opaque object drawn above it hides it.
        if (kind == "elm_button" or (in_list and kind in ("elm_image", "elm_icon", "image"))) and \
                not node.get("covered"):
            seen = intersect(clip, frame)
            if seen and farthest(seen) > SIZE / 2.0 + self.margin:
                self.find("outside", "%s %s" % (kind, name),
                          "seen at %s, %.0f px from the centre" % (fmt(seen), farthest(seen)))
        texts = node.get("texts") or {}
        for part, box in sorted((node.get("text_boxes") or {}).items()):
            text = texts.get(part, "")
            if not box.get("shown") or not text.strip():
                continue
            if box.get("covered"):
                continue  # under an opaque object drawn above it
            # Judged line by line: the lines of a centred text are narrower
            # than the box around them all.
            lines = [intersect(intersect(l, box["clip"]), frame) for l in box.get("lines") or [box["glyphs"]]]
            lines = [l for l in lines if l]
            if not lines:
                continue  # scrolled away or clipped out
            label = '%s part %s "%s"' % (name, part, text)
            self.texts.append((label, lines))
            far = max(lines, key=farthest)
            if farthest(far) > SIZE / 2.0 + self.margin:
                self.find("outside", label, "glyphs seen at %s, %.0f px from the centre" %
                          (fmt(far), farthest(far)))
            # Its size is the whole line's, not the part a clip leaves.
            drawn = [l for l in box.get("lines") or [box["glyphs"]]
                     if intersect(intersect(l, box["clip"]), frame)]
            low = min(drawn, key=lambda l: l[3])
            if low[3] < MIN_LINE:
                self.find("small", label, "a line %d px high at %s" % (low[3], fmt(low)))
            if box.get("cut"):
                natural = "natural %dx%d in a box of %s" % (box["natural"][0], box["natural"][1],
                                                            fmt(box["box"]))
                if not (box.get("ellipsis") or box.get("slide")):
                    self.find("cut", label, natural + ", neither ellipsized nor sliding")
                elif not sanctioned(box.get("group", "")) and box["natural"][0] <= room(box["box"]):
                    how = "slides" if box.get("slide") else "is ellipsized"
                    self.find("ellipsis", label, "%s (group %s): %s where the screen asks for neither" %
                              (how, box.get("group") or "-", natural))
        for child in node.get("children") or []:
            self.walk(child, in_list or kind == "elm_genlist", shown)

    def overlaps(self):
        for i, (a, la) in enumerate(self.texts):
            for b, lb in self.texts[i + 1:]:
                for ra in la:
                    hit = [rb for rb in lb if overlap(ra, rb)]
                    if hit:
                        self.find("overlap", a, "%s over %s at %s" % (fmt(ra), b, fmt(hit[0])))
                        break


def check(path, margin):
    step = os.path.splitext(os.path.basename(path))[0]
    with open(path, encoding="utf-8") as f:
        dump = json.load(f)
    tree = dump.get("tree", dump) if isinstance(dump, dict) else None
    if not isinstance(tree, dict):
        raise ValueError("no tree")
    screen = Screen(step)
    screen.margin = margin
    screen.walk(tree)
    screen.overlaps()
    return screen.findings


def main():
    ap = argparse.ArgumentParser(description="Checks dumped screens against the round display.")
    ap.add_argument("--margin", type=float, default=4, help="px a box may reach past the circle")
    ap.add_argument("--known", help="a file of findings not mended yet, one \"<screen>: <kind>\" a line: "
                    "printed as known, not failed on")
    ap.add_argument("dumps", nargs="+")
    args = ap.parse_args()
    known = set()
    if args.known:
        with open(args.known, encoding="utf-8") as f:
            known = {l.strip() for l in f if l.strip() and not l.startswith("#")}
    findings, bad = [], False
    for path in args.dumps:
        try:
            findings += check(path, args.margin)
        except (OSError, ValueError, KeyError, TypeError, IndexError) as e:
            print("%s: unreadable dump: %s" % (path, e), file=sys.stderr)
            bad = True
    open_faults = [l for l in findings if ": ".join(l.split(": ")[:2]) in known]
    findings = [l for l in findings if l not in open_faults]
    for line in open_faults:
        print("known, not mended yet: " + line)
    for line in findings:
        print(line)
    print("%d screen(s) checked, %d finding(s), %d known" % (len(args.dumps), len(findings), len(open_faults)))
    if bad:
        return 2
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
