#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The live scope's readouts worked out again from a sweep's own file, the
recorder's CSV of the sweep the screen shows, with nothing of vellox's code:

  livecheck.py readouts FILE T1 T2 V1 V2
      the two lines of the cursors' readouts for time cursors at columns T1
      and T2 and level cursors at raw counts V1 and V2 (on channel 1): the
      times from the trigger position's column, each channel's value at a
      cursor (its latest sample then, as the file's row holds it), the
      levels in volts, three significant digits with an SI prefix
  livecheck.py cycles FILE HZ
      status 0 when the sweep shows 2 to 5 cycles of a signal of HZ: by the
      period the file gives, and by the rising crossings of its samples
  livecheck.py lastcolumn FILE COLOUR[,COLOUR...]
      the lines (from 1) of a terminal's screen captured with its colours
      (tmux capture-pane -e) whose last cell is drawn in one of the colours
      (0 to 7, 8 to 15 for their bright halves, or 256-colour indices), one
      a line
"""
import math
import re
import sys


def sweep(path):
    """The sweep's period (s), full scale (V), trigger position (eighths)
    and its rows (dicts of the CSV's columns)."""
    text = open(path, newline="").read().splitlines()
    header = text[0].split(",")
    period = scale = position = None
    rows = []
    for line in text[1:]:
        if line.startswith("#"):
            m = re.match(r"# sample period: (\d+) us", line)
            if m:
                period = int(m.group(1)) * 1e-6
            m = re.match(r"# range: ([\d.]+) V full scale", line)
            if m:
                scale = float(m.group(1))
            m = re.match(r"# trigger position: (\d)/8", line)
            if m:
                position = int(m.group(1))
            continue
        rows.append(dict(zip(header, line.split(","))))
    if period is None or scale is None or position is None:
        sys.exit("%s: no period, range or trigger position" % path)
    return period, scale, position, rows


PREFIXES = {"V": [("u", -6), ("m", -3), ("", 0), ("k", 3)],
            "s": [("n", -9), ("u", -6), ("m", -3), ("", 0)],
            "Hz": [("m", -3), ("", 0), ("k", 3), ("M", 6)]}


def shown(v, unit, plus):
    """A value as a bench scope shows it: three significant digits, the
    prefix that leaves one to three digits before the point."""
    a = abs(v)
    prefixes = PREFIXES[unit]
    i = 0
    while i + 1 < len(prefixes) and a >= 10.0 ** prefixes[i + 1][1]:
        i += 1
    x = a / 10.0 ** prefixes[i][1]
    if x >= 999.5 and i + 1 < len(prefixes):
        i += 1
        x = a / 10.0 ** prefixes[i][1]
    for decimals in (2, 1, 0):
        r = math.floor(x * 10 ** decimals + 0.5)
        if r < 1000:
            break
    if r == 0:
        return "0.00 " + unit
    whole, part = divmod(r, 10 ** decimals)
    digits = "%d" % whole if decimals == 0 else "%d.%0*d" % (whole, decimals, part)
    sign = "-" if v < 0 else "+" if plus else ""
    return "%s%s %s%s" % (sign, digits, prefixes[i][0], unit)


def readouts(path, t1, t2, v1, v2):
    period, scale, position, rows = sweep(path)
    # The trigger sample's column: the capture keeps 80 * position + 1
    # samples before the search and 641 less that after it, and the newest
    # sample stands in column 638.
    trig = 638 - (641 - (80 * position + 1))
    tt1, tt2 = (t1 - trig) * period, (t2 - trig) * period
    dt = tt2 - tt1
    inv = shown(1 / abs(dt), "Hz", False) if dt != 0 else "--"
    volts = lambda raw: (raw - 127) * scale / 128
    line0 = "t1 %s  t2 %s  dt %s  1/dt %s  V1 %s  V2 %s" % (
        shown(tt1, "s", True), shown(tt2, "s", True), shown(dt, "s", True), inv,
        shown(volts(v1), "V", True), shown(volts(v2), "V", True))
    two = rows[0]["ch2_V"] != "nan"
    at = ""
    for ch in (1, 2) if two else (1,):
        a, b = float(rows[t1]["ch%d_V" % ch]), float(rows[t2]["ch%d_V" % ch])
        at += "  CH%d %s / %s" % (ch, shown(a, "V", True), shown(b, "V", True))
    line1 = "at t1/t2:%s  dV %s (CH1)" % (at, shown(volts(v2) - volts(v1), "V", True))
    print(line0)
    print(line1)


def cycles(path, hz):
    period, scale, position, rows = sweep(path)
    n = hz * len(rows) * period
    v = [int(r["ch1_raw"]) for r in rows if r["channel"] == "1"]
    lo, hi = min(v), max(v)
    mid, h = (lo + hi) / 2, (hi - lo) / 10
    rising, below = 0, False
    for s in v:
        if s < mid - h:
            below = True
        elif below and s > mid + h:
            rising += 1
            below = False
    print("%.2f cycles at %g us, %d rising crossings" % (n, period * 1e6, rising))
    sys.exit(0 if 2 <= n <= 5 and 1 <= rising <= 5 else 1)


def lastcolumn(path, colours):
    for n, line in enumerate(open(path, encoding="utf-8", errors="replace").read().split("\n"), 1):
        fg, last = None, None
        for part in re.split(r"(\x1b\[[0-9;]*m)", line):
            if part.startswith("\x1b["):
                codes = [int(c) if c else 0 for c in part[2:-1].split(";")]
                i = 0
                while i < len(codes):
                    c = codes[i]
                    if c in (0, 39):
                        fg = None
                    elif 30 <= c <= 37:
                        fg = c - 30
                    elif 90 <= c <= 97:
                        fg = c - 90 + 8
                    elif c == 38 and i + 2 < len(codes) and codes[i + 1] == 5:
                        fg = codes[i + 2]
                        i += 2
                    i += 1
            elif part.rstrip(" ") != "":
                last = fg
        if last in colours:
            print(n)


if sys.argv[1] == "lastcolumn":
    lastcolumn(sys.argv[2], [int(c) for c in sys.argv[3].split(",")])
elif sys.argv[1] == "readouts":
    readouts(sys.argv[2], *(int(a) for a in sys.argv[3:7]))
elif sys.argv[1] == "cycles":
    cycles(sys.argv[2], float(sys.argv[3]))
else:
    sys.exit("unknown command " + sys.argv[1])
