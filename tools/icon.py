#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the program's icon: a small scope screen with its grid, a yellow
sine and a magenta square wave, the colours of the scope's traces. Writes
desktop/vellox.svg and the same drawing as a 48 x 48 PNG (each pixel the
average of 8 x 8 samples), desktop/vellox.png. Run from the source tree;
both files are kept in it."""
import math
import struct
import zlib

W = 48
CASE = (0x33, 0x33, 0x3b)
SCREEN = (0, 0, 0)
GRID = (0x55, 0x55, 0x55)
CH1 = (0xff, 0xff, 0x55)
CH2 = (0xff, 0x55, 0xff)
KNOB = (0xaa, 0xaa, 0xaa)

case = (2, 4, 46, 44, 5)  # x0, y0, x1, y1, corner radius
screen = (6, 8, 42, 34)
gridx = [15, 24, 33]
gridy = [14.5, 21, 27.5]
knobs = [(11, 39.5, 2), (17, 39.5, 2)]


def sine(x):
    return 17 - 6 * math.sin((x - 6) / 36 * 2 * math.pi * 1.5)


def square(x):
    return 24 if int((x - 6) // 6) % 2 == 0 else 31


def hex_(c):
    return "#%02x%02x%02x" % c


def svg():
    pts = " ".join("%.2f,%.2f" % (x, sine(x)) for x in [6 + i * 0.5 for i in range(73)])
    sq = []
    for k in range(6):
        x0, x1 = 6 + 6 * k, 6 + 6 * (k + 1)
        y = square(x0 + 0.1)
        sq += ["%d,%g" % (x0, y), "%d,%g" % (x1, y)]
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48" viewBox="0 0 48 48">',
           '  <title>vellox</title>',
           '  <rect x="%d" y="%d" width="%d" height="%d" rx="%d" fill="%s"/>' %
           (case[0], case[1], case[2] - case[0], case[3] - case[1], case[4], hex_(CASE)),
           '  <rect x="%d" y="%d" width="%d" height="%d" fill="%s"/>' %
           (screen[0], screen[1], screen[2] - screen[0], screen[3] - screen[1], hex_(SCREEN)),
           '  <g stroke="%s" stroke-width="0.75">' % hex_(GRID)]
    out += ['    <line x1="%g" y1="%d" x2="%g" y2="%d"/>' % (x, screen[1], x, screen[3]) for x in gridx]
    out += ['    <line x1="%d" y1="%g" x2="%d" y2="%g"/>' % (screen[0], y, screen[2], y) for y in gridy]
    out += ['  </g>',
            '  <polyline points="%s" fill="none" stroke="%s" stroke-width="1.5"/>' % (pts, hex_(CH1)),
            '  <polyline points="%s" fill="none" stroke="%s" stroke-width="1.5"/>' % (" ".join(sq), hex_(CH2))]
    out += ['  <circle cx="%g" cy="%g" r="%g" fill="%s"/>' % (x, y, r, hex_(KNOB)) for x, y, r in knobs]
    out.append('</svg>')
    return "\n".join(out) + "\n"


def sample(x, y):
    """The colour of the drawing at (x, y), None outside it."""
    x0, y0, x1, y1, r = case
    if not (x0 <= x < x1 and y0 <= y < y1):
        return None
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    if (x - cx) ** 2 + (y - cy) ** 2 > r * r:
        return None
    for kx, ky, kr in knobs:
        if (x - kx) ** 2 + (y - ky) ** 2 <= kr * kr:
            return KNOB
    if not (screen[0] <= x < screen[2] and screen[1] <= y < screen[3]):
        return CASE
    if abs(y - sine(x)) <= 0.75 * math.hypot(1, (sine(x + 0.01) - sine(x - 0.01)) / 0.02):
        return CH1
    sq = square(x)
    edge = abs((x - 6) / 6 - round((x - 6) / 6)) * 6 <= 0.75 and 24 - 0.75 <= y <= 31 + 0.75
    if abs(y - sq) <= 0.75 or (edge and 6.5 < x < 41.5):
        return CH2
    if any(abs(x - g) <= 0.375 for g in gridx) or any(abs(y - g) <= 0.375 for g in gridy):
        return GRID
    return SCREEN


def png():
    n = 8
    raw = bytearray()
    for py in range(W):
        raw.append(0)
        for px in range(W):
            acc = [0, 0, 0, 0]
            for sy in range(n):
                for sx in range(n):
                    c = sample(px + (sx + 0.5) / n, py + (sy + 0.5) / n)
                    if c is not None:
                        acc[0] += c[0]
                        acc[1] += c[1]
                        acc[2] += c[2]
                        acc[3] += 1
            a = acc[3]
            raw += bytes([acc[0] // a, acc[1] // a, acc[2] // a, 255 * a // (n * n)] if a else [0, 0, 0, 0])

    def chunk(t, b):
        return struct.pack(">I", len(b)) + t + b + struct.pack(">I", zlib.crc32(t + b) & 0xffffffff)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, W, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


open("desktop/vellox.svg", "w").write(svg())
open("desktop/vellox.png", "wb").write(png())
