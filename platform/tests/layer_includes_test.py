#!/usr/bin/env python3
"""Checks that the layers point down only: the host layer (platform/)
includes no header of the tree above it, and the common library (common/)
none of the programs.

    layer_includes_test.py SOURCE_DIR

An include names a header of a layer above when no folder of the
including layer (or below it) holds a file of that name but a folder above
does; headers found in neither are the system's. Test code (tests/ folders)
is left out: it may use the tree's test helpers. Each finding is printed;
the exit code is 1 when there is any.
"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]', re.M)
SOURCES = (".c", ".cc", ".cpp", ".h", ".hh", ".hpp")
# Each layer with the top folders it may include from, its own first.
LAYERS = {
    "platform": ["platform"],
    "common": ["common", "platform"],
}
# Everything else of the tree: the libraries and programs above, tests, benchmarks.
ABOVE = ["server", "app", "ui-framework", "volume", "popup", "widget", "voxla", "account", "tests", "bench"]


def files_of(root, top, skip_tests):
    out = []
    for d, dirs, names in os.walk(os.path.join(root, top)):
        if skip_tests:
            dirs[:] = [x for x in dirs if x != "tests"]
        out += [os.path.join(d, n) for n in names]
    return out


def holds(files, name):
    suffix = "/" + name
    return any(f.endswith(suffix) for f in files)


def main():
    root = os.path.abspath(sys.argv[1])
    tops = {t: files_of(root, t, False) for t in ["platform", "common"] + ABOVE}
    findings = []
    for layer, allowed in LAYERS.items():
        below = [f for t in allowed for f in tops[t]]
        above = [f for t in tops if t not in allowed for f in tops[t]]
        for path in files_of(root, layer, True):
            if not path.endswith(SOURCES):
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for name in INCLUDE.findall(text):
                here = os.path.normpath(os.path.join(os.path.dirname(path), name))
                if os.path.exists(here) and os.path.relpath(here, root).split(os.sep)[0] in allowed:
                    continue
                if holds(below, name) or not holds(above, name):
                    continue
                findings.append("%s includes %s from a layer above %s/" % (os.path.relpath(path, root), name, layer))
    for line in findings:
        print(line)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
