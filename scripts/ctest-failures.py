#!/usr/bin/env python3
"""Prints, after a failed ctest run, each failed test's first failures.

CI keeps only the end of a run's output: the failures' own lines, long
before it among thousands of others, are repeated here, short.
Usage: ctest-failures.py BUILD_DIR
"""
import re
import sys

LINE = 240


def main():
    path = sys.argv[1] + "/Testing/Temporary/LastTest.log"
    try:
        text = open(path, errors="replace").read()
    except OSError as e:
        print("no test log: %s" % e)
        return
    block = re.compile(r"^\d+/\d+ Test: (\S+)\n(.*?)^<end of output>\nTest time[^\n]*\n-+\n([^\n]*)", re.M | re.S)
    for m in block.finditer(text):
        name, output, status = m.group(1), m.group(2), m.group(3)
        if status.startswith("Test Passed"):
            continue
        print("== %s: %s" % (name, status.strip()))
        lines = output.splitlines()
        # The first failure is the cause; the ones after it follow from it.
        shown = 0
        for i, l in enumerate(lines):
            if re.search(r":\d+: Failure$|ERROR: AddressSanitizer|runtime error:", l):
                for k in lines[i:i + 4]:
                    print("   " + k[:LINE])
                shown += 1
                break
        if not shown:
            for k in lines[-6:]:
                print("   " + k[:LINE])


if __name__ == "__main__":
    main()
