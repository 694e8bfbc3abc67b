#!/usr/bin/env python3
"""Redraws the program's 8 x 8 font at 8 x 16 and prints the art of
platform/graphics/font16.cpp. Run once when the 8 x 8 font changes; the
art it prints is then the source, free to be touched up by hand.

Each 8 x 8 row becomes two rows, as a double-scanning display shows the
8 x 8 font: strokes keep their one-pixel width, which reads better in an
8 pixel wide cell than diagonals smoothed to two pixels. A blank row on top
keeps capitals of one text row apart from descenders of the row above; the
descender row (the last) keeps one of its two rows.
"""
import re
import sys

src = open(sys.argv[1]).read()
blocks = re.findall(r'\{  // (0x[0-9A-F]{2}) (.*?)\n((?:\s*"[.#]{8}",\n){8})', src)
assert len(blocks) == 95, len(blocks)


def redraw(g):
    rows = ["." * 8]
    for r in range(7):
        rows += [g[r], g[r]]
    rows.append(g[7])
    return rows



out = []
for code, name, body in blocks:
    g = re.findall(r'"([.#]{8})"', body)
    out.append("    {  // %s %s" % (code, name))
    for row in redraw(g):
        out.append('        "%s",' % row)
    out.append("    },")
print("\n".join(out))
