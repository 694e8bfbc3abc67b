#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads a pane captured with `tmux capture-pane -e -p` on standard input and
prints, for each row, the number of cells written with a black background
(SGR 40) and the number with any other: "row black other". Wide characters
are taken as one cell each, as braille and ASCII are."""
import re
import sys

sgr = re.compile(r"\x1b\[([0-9;:]*)m")


def background(params, bg):
    codes = [int(p) if p else 0 for p in re.split(r"[;:]", params)] if params else [0]
    i = 0
    while i < len(codes):
        c = codes[i]
        if c == 0 or c == 49:
            bg = None
        elif 40 <= c <= 47 or 100 <= c <= 107:
            bg = c
        elif c in (38, 48) and i + 1 < len(codes):
            if c == 48:
                bg = ("ext", tuple(codes[i + 1:i + 5]))
            i += 4 if codes[i + 1] == 2 else 2
        i += 1
    return bg


bg = None
for n, line in enumerate(sys.stdin.read().split("\n")):
    black = other = 0
    pos = 0
    for m in sgr.finditer(line):
        text = line[pos:m.start()]
        if bg == 40:
            black += len(text)
        else:
            other += len(text)
        bg = background(m.group(1), bg)
        pos = m.end()
    text = line[pos:]
    if bg == 40:
        black += len(text)
    else:
        other += len(text)
    print(n, black, other)
