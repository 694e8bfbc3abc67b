#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks a trend file that vellox wrote (VELLOX_TREND) the way a user reads
it, with Python's csv module, against the sweep files the recorder wrote in
the same run (VELLOX_RECORD, one CSV file a sweep) and against the strip's
line that the screen showed. Used by strip.sh.

usage: trendcheck.py TREND RECORDPATTERN STRIPLINE

RECORDPATTERN names the recorder's files with {} for the counter
("dir/r-{}.csv"). The trend must have the header of every measurement of two
channels, one row for each recorded sweep (the same sweeps: row k's fields
are the values in the comments of file k), times that go forward, and
channel 1's values as STRIPLINE shows them ("CH1  Vpp 7.97 V  mean ...")
within the precision the strip shows in at least one row (the sweep that
was on the screen: the sweeps' phases differ, and so do their last digits).
Prints what is wrong and exits 1, or exits 0.
"""
import csv
import datetime
import math
import os
import re
import sys

VALUES = [("max", "V"), ("min", "V"), ("vpp", "V"), ("top", "V"), ("base", "V"), ("amp", "V"),
          ("overshoot", "pct"), ("preshoot", "pct"), ("mean", "V"), ("rms", "V"), ("acrms", "V"),
          ("period", "s"), ("freq", "Hz"), ("pwidth", "s"), ("nwidth", "s"), ("duty", "pct"),
          ("rise", "s"), ("fall", "s")]
HEADER = ["time", "elapsed_s"]
for ch in ("ch1", "ch2"):
    HEADER += [f"{ch}_{n}_{u}" for n, u in VALUES] + [f"{ch}_overrange", f"{ch}_cycles"]
HEADER += ["delay_s", "phase_deg", "ch1_rise_bound", "ch1_fall_bound", "ch2_rise_bound",
           "ch2_fall_bound", "delay_resolution_s"]
PREFIX = {"u": 1e-6, "m": 1e-3, "": 1.0, "k": 1e3, "M": 1e6}


def fail(msg):
    print(f"trendcheck: {sys.argv[1]}: {msg}", file=sys.stderr)
    sys.exit(1)


def shown(text):
    """A value as the strip shows it ("7.97 V", "50.0 Hz", "--"): its value in
    base units and half a step of its last digit, or None for "--"."""
    if text == "--":
        return None
    m = re.fullmatch(r"(-?[0-9]+(?:\.([0-9]+))?) ([umkM]?)(V|s|Hz|%)", text)
    if not m:
        fail(f"the strip's value {text!r} is not a number with its unit")
    decimals = len(m.group(2) or "")
    scale = PREFIX[m.group(3)]
    return float(m.group(1)) * scale, 0.5 * 10 ** -decimals * scale


def striplabels(line):
    """The strip's channel line as {label: text}."""
    m = re.fullmatch(r"CH1  Vpp (.+)  mean (.+)  RMS (.+)  f (.+)  duty (.+)", line)
    if not m:
        fail(f"the strip's line {line!r} is not a channel's line")
    return dict(zip(("vpp", "mean", "rms", "freq", "duty"), m.groups()))


def recorded(path):
    """The measurements in the comments of one recorder file: {name: text}."""
    out = {}
    with open(path, newline="") as f:
        for line in f:
            m = re.fullmatch(r"# measured ([A-Za-z0-9_]+): (\S*)(?: \(over range\))?\r?\n", line)
            if m and (m.group(1).startswith(("ch1_", "ch2_")) or
                      m.group(1) in ("delay_s", "phase_deg", "delay_resolution_s")):
                out[m.group(1)] = "" if m.group(2) == "--" else m.group(2)
    return out


def main():
    trend, pattern, stripline = sys.argv[1], sys.argv[2], sys.argv[3]
    with open(trend, newline="") as f:
        first = f.readline()
        if not first.endswith("\n") or first.endswith("\r\n"):
            fail("the header does not end in LF")
        f.seek(0)
        rows = list(csv.reader(f))
    if not rows or rows[0] != HEADER:
        fail(f"the header is {rows[0] if rows else None}, not {HEADER}")
    body = rows[1:]
    files = 0
    while os.path.exists(pattern.format(files + 1)):
        files += 1
    if files < 2:
        fail(f"only {files} recorder files to compare with")
    if len(body) != files:
        fail(f"{len(body)} rows for {files} recorded sweeps")
    labels = {k: shown(v) for k, v in striplabels(stripline).items()}
    last = None
    unlike = []  # for each row that is not the strip's, why
    for k, row in enumerate(body, 1):
        if len(row) != len(HEADER):
            fail(f"row {k} has {len(row)} fields, not {len(HEADER)}")
        when = datetime.datetime.fromisoformat(row[0].replace("Z", "+00:00"))
        elapsed = float(row[1])
        if last is not None and (when < last[0] or elapsed <= last[1]):
            fail(f"row {k} goes back in time: {row[0]} {row[1]}")
        if k == 1 and elapsed != 0:
            fail(f"the first row is {elapsed} s after itself")
        last = (when, elapsed)
        values = dict(zip(HEADER, row))
        rec = recorded(pattern.format(k))
        for name in HEADER[2:]:
            want = rec.get(name, "")
            if values[name] != want:
                fail(f"row {k}: {name} is {values[name]!r}, file {k} says {want!r}")
        # One channel: channel 2's values and those between are empty.
        for name in HEADER[2 + len(VALUES) + 2:]:
            if name.startswith("ch1_"):
                continue
            if values[name] != "":
                fail(f"row {k}: {name} is {values[name]!r} with one channel")
        if values["ch1_overrange"] != "0" or int(values["ch1_cycles"]) < 1:
            fail(f"row {k}: over range {values['ch1_overrange']}, {values['ch1_cycles']} cycles")
        why = None
        for label, column in (("vpp", "ch1_vpp_V"), ("mean", "ch1_mean_V"), ("rms", "ch1_rms_V"),
                              ("freq", "ch1_freq_Hz"), ("duty", "ch1_duty_pct")):
            got = values[column]
            if labels[label] is None:
                if got != "":
                    why = why or f"row {k}: {column} is {got} where the strip shows --"
                continue
            v, half = labels[label]
            # A mean under half a step of the range shows as 0.00 V.
            tol = max(half, 6.0 / 256) if label == "mean" else half
            if got == "" or not math.isclose(float(got), v, abs_tol=tol * (1 + 1e-9)):
                why = why or f"row {k}: {column} is {got}, the strip shows {v} (+- {tol})"
        if why:
            unlike.append(why)
    if len(unlike) == len(body):
        fail("no row is the sweep the strip showed: " + "; ".join(unlike[:3]))


main()
