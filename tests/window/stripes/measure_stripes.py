#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Measures one line across a picture of one-pixel stripes (white first, on black): the
width each source line is drawn at, a blended pixel counted by its share, and the longest
run of blended pixels at an edge.

Usage: measure_stripes.py GRAY_RAW WIDTH HEIGHT columns|rows PICTURE_SIZE LINES
GRAY_RAW holds 8-bit grey pixels, row by row (convert shot.png -depth 8 gray:FILE);
PICTURE_SIZE is the picture's width (columns) or height (rows) in pixels, LINES its lines.
Prints the figures; exits 1 when a line is off by more than 0.1 or an edge blends over
more than one pixel."""
import sys


def main():
    path, width, height, axis, size, lines = sys.argv[1:7]
    width, height, lines = int(width), int(height), int(lines)
    expected = float(size) / lines
    data = open(path, "rb").read()
    if len(data) != width * height:
        sys.exit("%s: %d bytes, not %d x %d" % (path, len(data), width, height))
    if axis == "columns":
        values = data[(height // 2) * width:(height // 2 + 1) * width]
    else:
        values = bytes(data[y * width + width // 2] for y in range(height))
    shares = [v / 255 for v in values]
    shares = [1.0 if s >= 254 / 255 else 0.0 if s <= 1 / 255 else s for s in shares]
    # Walk from the black border: each edge closes one line and opens the next.
    widths, current, white, blended_run, longest_run = [], 0.0, False, 0, 0
    for s in shares:
        blended = 0 < s < 1
        blended_run = blended_run + 1 if blended else 0
        longest_run = max(longest_run, blended_run)
        mine = s if white else 1 - s
        if mine == 1:
            current += 1
            continue
        current += mine
        widths.append(current)
        current = 1 - mine
        white = not white
    # The border before the first line is no line; the last measured line is the last white one
    # (the black line after it runs into the border).
    widths = widths[1:]
    if len(widths) < lines - 1:
        sys.exit("found %d lines, expected %d" % (len(widths), lines))
    widths = widths[:lines - 1]
    worst = max(abs(w - expected) for w in widths)
    print("%s: %d lines, width %.4f expected, drawn %.4f to %.4f (worst off by %.4f), "
          "longest blended run %d px" % (axis, len(widths), expected, min(widths), max(widths), worst,
                                          longest_run))
    if worst > 0.1 or longest_run > 1:
        sys.exit(1)


if __name__ == "__main__":
    main()
