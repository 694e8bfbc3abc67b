#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The views' checks from outside the program (tests/e2e/views.sh):

  viewscheck.py peak LINE HZ BIN    status 0 when the spectrum's readout
                                    LINE gives channel 1's peak within BIN
                                    Hz of HZ
  viewscheck.py xyline RGB W H S    status 0 when the window's picture (W x
                                    H bare rrggbb bytes, S pixels a frame
                                    pixel) shows XY as a line: channel 1's
                                    yellow in the square lit along its
                                    rising diagonal, and nowhere off it
  viewscheck.py mean CSV            the mean and RMS of channel 1 as the
                                    file's measurement comments give them,
                                    as the strip shows them ("mean 1.04 V
                                    RMS 1.53 V")
  viewscheck.py png FILE W H        status 0 when FILE is a PNG picture of
                                    W x H pixels
"""
import math
import re
import struct
import sys

# The XY square: 448 pixels a side from frame column 96, row 31.
LEFT, TOP, SIDE = 96, 31, 448
YELLOW = (0xFF, 0xFF, 0x55)


def peak(line, hz, width):
    m = re.search(r"peak CH1 ([0-9.]+) (k?)Hz", line)
    if not m:
        print(f"no peak of CH1 in: {line}")
        return 1
    got = float(m.group(1)) * (1000 if m.group(2) else 1)
    if abs(got - hz) > width:
        print(f"the peak at {got} Hz, not within {width} Hz of {hz}")
        return 1
    return 0


def xyline(path, w, h, s):
    data = open(path, "rb").read()
    # The frame below the bar's two rows of 16 pixels.
    lit = off = 0
    worst = 0
    for y in range(TOP, TOP + SIDE):
        for x in range(LEFT, LEFT + SIDE):
            px, py = x * s, (32 + y) * s
            i = (py * w + px) * 3
            if tuple(data[i:i + 3]) != YELLOW:
                continue
            lit += 1
            d = abs((x - LEFT) - (TOP + SIDE - 1 - y))
            worst = max(worst, d)
            if d > 6:
                off += 1
    if lit < 150 or off > 0:
        print(f"{lit} pixels of the figure, {off} off the diagonal (the worst {worst} away)")
        return 1
    return 0


def shown(v, unit):
    """A value as the strip shows it: three significant digits, an SI prefix."""
    if v == 0:
        return f"0.00 {unit}"
    for scale, prefix in ((1, ""), (1e-3, "m"), (1e-6, "u")):
        if abs(v) >= scale * 0.9995 or prefix == "u":
            x = v / scale
            # The digits after the point that leave three significant ones,
            # of the value as rounded to them (99.96 is 100).
            rounded = float(f"{x:.3g}")
            digits = max(0, 2 - int(math.floor(math.log10(abs(rounded)))))
            return f"{x:.{digits}f} {prefix}{unit}"
    return ""


def mean(path):
    got = {}
    for line in open(path):
        for name in ("mean", "rms"):
            if line.startswith(f"# measured ch1_{name}_V: "):
                got[name] = float(line.split(": ")[1])
    if len(got) != 2:
        print(f"{path}: no measured mean and RMS")
        return 1
    print(f"mean {shown(got['mean'], 'V')}  RMS {shown(got['rms'], 'V')}")
    return 0


def png(path, w, h):
    head = open(path, "rb").read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        print(f"{path} is no PNG picture")
        return 1
    gw, gh = struct.unpack(">II", head[16:24])
    if (gw, gh) != (w, h):
        print(f"{path} is {gw} x {gh}, not {w} x {h}")
        return 1
    return 0


def main(argv):
    if len(argv) >= 5 and argv[1] == "peak":
        return peak(argv[2], float(argv[3]), float(argv[4]))
    if len(argv) == 6 and argv[1] == "xyline":
        return xyline(argv[2], int(argv[3]), int(argv[4]), int(argv[5]))
    if len(argv) == 3 and argv[1] == "mean":
        return mean(argv[2])
    if len(argv) == 5 and argv[1] == "png":
        return png(argv[2], int(argv[3]), int(argv[4]))
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
