#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks one sweep file that vellox recorded (VELLOX_RECORD), read the way a
user reads it: a CSV file with Python's csv module, a sigrok session with
sigrok-cli. Used by record.sh.

usage: recordcheck.py FILE CHANNELS FULLSCALE PERIOD SINEPEAK DCVOLTS

The input is channel 1 a sine of SINEPEAK volts, triggered rising at 0 V with
the trigger at 4/8, and channel 2 a steady DCVOLTS. Prints what is wrong and
exits 1, or exits 0.
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import sweepread  # noqa: E402


def fail(msg):
    print(f"recordcheck: {sys.argv[1]}: {msg}", file=sys.stderr)
    sys.exit(1)


def sample(volts, fullscale):
    """The raw sample of a steady input, as the unit converts it (halves
    away from zero)."""
    v = volts * 128 / fullscale
    r = int(v + 0.5) if v >= 0 else -int(-v + 0.5)
    return max(0, min(255, 127 + r))


def readcsv(path):
    """The rows as the README reads them with Python's csv module: the same
    command for one and two channels, comment lines left out."""
    comments, names, rows = sweepread.readcsv(path)
    want = ["sweep", "time_s", "channel", "ch1_V", "ch1_raw", "ch2_V", "ch2_raw"]
    if names != want:
        fail(f"header {names}, wanted {want}")
    return comments, [{k: float(v) for k, v in row.items()} for row in rows]


def readsr(path):
    show, _, values = sweepread.sigrok(path, fail)
    return show, values


def main():
    path = sys.argv[1]
    channels = int(sys.argv[2])
    fullscale = float(sys.argv[3])
    period = int(sys.argv[4])
    peak = float(sys.argv[5])
    dc = float(sys.argv[6])
    step = fullscale / 128
    # The screen's last column shows no sample of the sweep: 639 rows, one
    # a sample period, for one channel and for two.
    n = 639
    dt = period * 1e-6

    if path.endswith(".csv"):
        comments, table = readcsv(path)
        if len(table) != n:
            fail(f"{len(table)} rows, wanted {n}")
        for k, row in enumerate(table):
            if abs(row["time_s"] - k * dt) > 1e-9:
                fail(f"row {k}: time {row['time_s']}, wanted {k * dt}")
            want = 2 if channels == 2 and k % 2 else 1
            if row["channel"] != want:
                fail(f"row {k}: channel {row['channel']}, wanted {want}")
            for c in (1, 2):
                volts, raw = row[f"ch{c}_V"], row[f"ch{c}_raw"]
                if c > channels:
                    if not (math.isnan(volts) and math.isnan(raw)):
                        fail(f"row {k}: ch2 {volts} {raw} in a one-channel sweep, wanted nan")
                elif abs(volts - (raw - 127) * step) > 1e-6:
                    fail(f"row {k}: ch{c} {volts} V is not raw {raw} on {fullscale} V")
        ch = [[row[f"ch{c + 1}_V"] for row in table] for c in range(channels)]
        trig = "trigger: row 318 at 0.0318 s ("
        if not any(m.startswith(trig) for m in comments):
            fail(f"no comment '{trig}...' in {comments}")
        if f"sample period: {period} us" not in comments:
            fail(f"no comment 'sample period: {period} us' in {comments}")
    else:
        show, values = readsr(path)
        rate = round(1e6 / period)
        for want in [f"Samplerate: {rate}", "- CH1: analog"] + (
                ["- CH2: analog"] if channels == 2 else []):
            if want not in show:
                fail(f"sigrok-cli --show lacks '{want}':\n{show}")
        if channels == 1 and "CH2" in show:
            fail(f"a second channel in a one-channel sweep:\n{show}")
        if len(values) != n or any(len(v) != channels for v in values):
            fail(f"sigrok-cli gave {len(values)} rows, wanted {n} of {channels}")
        ch = [[v[c] for v in values] for c in range(channels)]
    k = 318

    # Every value lies on the sample grid of the range (6 digits as
    # sigrok-cli prints them).
    for c in range(channels):
        for i, v in enumerate(ch[c]):
            q = v / step
            if abs(q - round(q)) > 1e-3:
                fail(f"ch{c + 1} sample {i}: {v} V is no whole number of {step} V steps")
    # Two channels: each value stands for two rows, channel 1 taken in the
    # even rows and channel 2 in the odd ones.
    if channels == 2:
        for i in range(1, n):
            if i % 2 and ch[0][i] != ch[0][i - 1]:
                fail(f"ch1 row {i}: {ch[0][i]}, not held from row {i - 1} ({ch[0][i - 1]})")
            if i % 2 == 0 and ch[1][i] != ch[1][i - 1]:
                fail(f"ch2 row {i}: {ch[1][i]}, not held from row {i - 1} ({ch[1][i - 1]})")
    # The sine: its peaks within a step of the peak, and rising through 0 V
    # at the trigger sample.
    top, bottom = max(ch[0]), min(ch[0])
    if abs(top - peak) > step or abs(bottom + peak) > step:
        fail(f"sine between {bottom} and {top} V, wanted +-{peak} V")
    if not (ch[0][k - 1] <= 0 < ch[0][k]):
        fail(f"no rising crossing of 0 V at row {k}: {ch[0][k - 1]}, {ch[0][k]}")
    # The steady input, exactly.
    if channels == 2:
        want = (sample(dc, fullscale) - 127) * step
        for i, v in enumerate(ch[1]):
            if abs(v - want) > 1e-5:
                fail(f"ch2 row {i}: {v} V, wanted {want} V")


main()
