#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads what vellox capture and vellox dvm wrote the way the README tells a
user to read it, and checks it. Used by capture.sh and dvm.sh.

usage:
  capturecheck.py csv FILE CHANNELS PERIOD SWEEPS [numpy]
      CSV (a stream or one sweep's file) through Python's csv module and
      sigrok-cli -I csv, and with "numpy" also through numpy.genfromtxt and
      pandas.read_csv: the same command for one and two channels, the same
      table from each.
  capturecheck.py jsonl FILE CHANNELS PERIOD SWEEPS
  capturecheck.py spectrum FILE CHANNELS PERIOD WINDOW HZ VPEAK [HZ VPEAK]
      JSON lines with --spectrum: every line's spectrum whole and each
      channel's peak within a bin of its sine's HZ and within 0.1 dB of the
      level of a sine of VPEAK volts peak.
  capturecheck.py sr FILE CHANNELS PERIOD
  capturecheck.py phase FILE HZ       two equal inputs in a two-channel .sr
  capturecheck.py samples FILE FILE   the same samples in two CSV files
  capturecheck.py dvm FILE MIN MAX VOLTS RANGE [numpy]
Prints what is wrong and exits 1, or exits 0.
"""
import json
import math
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import sweepread  # noqa: E402

HEADER = ["sweep", "time_s", "channel", "ch1_V", "ch1_raw", "ch2_V", "ch2_raw"]
SIGROK_CSV = "csv:comment_leader=#:column_formats=-,t,-,a,-,a,-"
ROWS = 639  # a sweep's samples: the screen's last column holds none of it


def fail(msg):
    print(f"capturecheck: {sys.argv[2]}: {msg}", file=sys.stderr)
    sys.exit(1)


def readcsv(path):
    """The README's recipe for Python's csv module."""
    comments, _, rows = sweepread.readcsv(path)
    return comments, rows


def lineends(path):
    """Every line ends in LF alone, the last one too: bash's read and awk's
    fields get no CR."""
    with open(path, "rb") as f:
        data = f.read()
    if b"\r" in data:
        fail("a line ends in CR LF")
    if data and not data.endswith(b"\n"):
        fail("the last line has no LF")


def fullscales(comments):
    """Each sweep's full scale, from its "range:" comment."""
    return [float(c.split()[1]) for c in comments if c.startswith("range: ")]


def checktable(rows, comments, channels, period, sweeps):
    if len(rows) != ROWS * sweeps:
        fail(f"{len(rows)} rows, wanted {ROWS * sweeps}")
    scales = fullscales(comments)
    if len(scales) != sweeps:
        fail(f"{len(scales)} range comments for {sweeps} sweeps")
    # A stream numbers its sweeps from 1; a file of a numbered series holds
    # its own number.
    first = int(rows[0]["sweep"])
    for i, row in enumerate(rows):
        s, k = divmod(i, ROWS)
        if int(row["sweep"]) != first + s:
            fail(f"row {i}: sweep {row['sweep']}, wanted {first + s}")
        if abs(float(row["time_s"]) - k * period * 1e-6) > 1e-9:
            fail(f"row {i}: time {row['time_s']}, wanted {k * period * 1e-6}")
        want = 2 if channels == 2 and k % 2 else 1
        if int(row["channel"]) != want:
            fail(f"row {i}: channel {row['channel']}, wanted {want}")
        for c in (1, 2):
            volts, raw = float(row[f"ch{c}_V"]), float(row[f"ch{c}_raw"])
            if c > channels:
                if not (math.isnan(volts) and math.isnan(raw)):
                    fail(f"row {i}: ch2 {volts} {raw}, wanted nan with one channel")
            elif abs(volts - (raw - 127) * scales[s] / 128) > 1e-6:
                fail(f"row {i}: ch{c} {volts} V is not raw {raw} on {scales[s]} V")


def checkcsv(path, channels, period, sweeps, withnumpy):
    lineends(path)
    comments, rows = readcsv(path)
    if not rows or list(rows[0].keys()) != HEADER:
        fail(f"header {list(rows[0].keys()) if rows else None}, wanted {HEADER}")
    checktable(rows, comments, channels, period, sweeps)
    table = [[float(row[h]) for h in HEADER] for row in rows]

    # sigrok-cli, one command for both channel counts.
    show = subprocess.run(["sigrok-cli", "-i", path, "-I", SIGROK_CSV, "--show"],
                          capture_output=True, text=True)
    if show.returncode != 0:
        fail(f"sigrok-cli -I {SIGROK_CSV}: {show.stderr.strip()}")
    for want in [f"Samplerate: {round(1e6 / period)}", "- ch1_V: analog", "- ch2_V: analog",
                 f"Analog sample count: {ROWS * sweeps}"]:
        if want not in show.stdout:
            fail(f"sigrok-cli --show lacks '{want}':\n{show.stdout}")

    if not withnumpy:
        return
    import numpy
    import pandas

    a = numpy.genfromtxt(path, delimiter=",", names=True)
    if list(a.dtype.names) != HEADER:
        fail(f"numpy names {a.dtype.names}, wanted {HEADER}")
    frame = pandas.read_csv(path, comment="#")
    if list(frame.columns) != HEADER:
        fail(f"pandas columns {list(frame.columns)}, wanted {HEADER}")
    for name, got in (("numpy", [[a[h][i] for h in HEADER] for i in range(len(a))]),
                      ("pandas", frame[HEADER].values.tolist())):
        if len(got) != len(table):
            fail(f"{name} reads {len(got)} rows, the csv module {len(table)}")
        for i, (x, y) in enumerate(zip(got, table)):
            for u, v in zip(x, y):
                if not (u == v or (math.isnan(u) and math.isnan(v))):
                    fail(f"{name} row {i}: {x}, the csv module {y}")


def checkjsonl(path, channels, period, sweeps):
    with open(path) as f:
        lines = f.read().splitlines()
    if len(lines) != sweeps:
        fail(f"{len(lines)} lines, wanted {sweeps}")
    for s, line in enumerate(lines):
        j = json.loads(line)
        if j["sweep"] != s + 1:
            fail(f"line {s}: sweep {j['sweep']}")
        st = j["settings"]
        if st["period_us"] != period or st["channels"] != channels:
            fail(f"line {s}: settings {st}")
        if not j["time"].endswith("Z"):
            fail(f"line {s}: time {j['time']}")
        fs = j["range_V"]
        counts = [320, 319] if channels == 2 else [ROWS]
        for c in range(channels):
            ch = j[f"ch{c + 1}"]
            if (abs(ch["time_s"] - c * period * 1e-6) > 1e-12
                    or abs(ch["step_s"] - channels * period * 1e-6) > 1e-12):
                fail(f"line {s}: ch{c + 1} at {ch['time_s']} every {ch['step_s']} s")
            if len(ch["raw"]) != counts[c] or len(ch["V"]) != counts[c]:
                fail(f"line {s}: ch{c + 1} has {len(ch['raw'])} samples, wanted {counts[c]}")
            for raw, volts in zip(ch["raw"], ch["V"]):
                if abs(volts - (raw - 127) * fs / 128) > 1e-6:
                    fail(f"line {s}: ch{c + 1} {volts} V is not raw {raw}")
        if ("ch2" in j) != (channels == 2):
            fail(f"line {s}: ch2 {'present' if 'ch2' in j else 'missing'}")
        trig = j["trigger"]
        if st["mode"] == "continuous" and trig is not None:
            fail(f"line {s}: a trigger in continuous mode: {trig}")
        if trig is not None and abs(trig["time_s"] - trig["row"] * period * 1e-6) > 1e-9:
            fail(f"line {s}: trigger {trig}")


def sigrok(path):
    """The rate and the rows of a session as sigrok-cli gives them."""
    return sweepread.sigrok(path, fail)


def checksr(path, channels, period):
    show, rate, values = sigrok(path)
    if rate != round(1e6 / period):
        fail(f"sample rate {rate}, wanted {round(1e6 / period)}:\n{show}")
    if len(values) != ROWS or any(len(v) != channels for v in values):
        fail(f"{len(values)} rows of {set(len(v) for v in values)}, wanted {ROWS} of {channels}")


def phase(path, hz):
    """The phase between the two channels of a session, as sigrok-cli reads
    it: each channel's sine at hz fitted over whole periods."""
    show, rate, values = sigrok(path)
    n = int(int(len(values) * hz / rate) * rate / hz)  # whole periods
    if n < rate / hz:
        fail(f"{len(values)} samples at {rate} Hz hold no whole period of {hz} Hz")
    angles = []
    for c in range(2):
        x = [v[c] for v in values[:n]]
        mean = sum(x) / n
        si = sum((x[k] - mean) * math.sin(2 * math.pi * hz * k / rate) for k in range(n))
        co = sum((x[k] - mean) * math.cos(2 * math.pi * hz * k / rate) for k in range(n))
        angles.append(math.degrees(math.atan2(co, si)))
    d = (angles[1] - angles[0] + 180) % 360 - 180
    print(f"capturecheck: CH2 - CH1 = {d:.3f} degrees at {hz} Hz")
    if abs(d) >= 1:
        fail(f"CH2 lies {d:.2f} degrees from CH1, wanted under 1")


def samples(a, b):
    def rows(path):
        _, r = readcsv(path)
        return [[row[h] for h in HEADER[1:]] for row in r]
    ra, rb = rows(a), rows(b)
    if len(ra) != ROWS or ra != rb:
        for i, (x, y) in enumerate(zip(ra, rb)):
            if x != y:
                fail(f"row {i}: {x} in {a}, {y} in {b}")
        fail(f"{len(ra)} rows in {a}, {len(rb)} in {b}")


def checkdvm(path, least, most, volts, fullscale, withnumpy):
    lineends(path)
    comments, rows = readcsv(path)
    want = ["time_s", "ch1_V", "ch1_raw", "ch2_raw", "range_V"]
    if not rows or list(rows[0].keys()) != want:
        fail(f"header {list(rows[0].keys()) if rows else None}, wanted {want}")
    if not least <= len(rows) <= most:
        fail(f"{len(rows)} readings, wanted {least} to {most}")
    if not any(c.startswith("time: ") for c in comments):
        fail(f"no time comment in {comments}")
    last = -1.0
    for i, row in enumerate(rows):
        t = float(row["time_s"])
        if i and not 0.29 < t - last < 0.5:
            fail(f"reading {i} {t - last:.3f} s after the one before, wanted about 0.303")
        last = t
        if float(row["ch1_V"]) != volts or float(row["range_V"]) != fullscale:
            fail(f"reading {i}: {row}, wanted {volts} V on {fullscale} V")
    if withnumpy:
        import numpy
        import pandas

        a = numpy.genfromtxt(path, delimiter=",", names=True)
        f = pandas.read_csv(path, comment="#")
        if list(a.dtype.names) != want or list(f.columns) != want or len(f) != len(rows):
            fail(f"numpy {a.dtype.names} / pandas {list(f.columns)} {len(f)} rows")
        if list(f["ch1_V"]) != [volts] * len(rows) or list(a["ch1_V"]) != [volts] * len(rows):
            fail("numpy or pandas read other volts")


def checkspectrum(path, channels, period, window, tones):
    with open(path) as f:
        lines = f.read().splitlines()
    if not lines:
        fail("no lines")
    length = 640 // channels
    step = 1e6 / (length * period * channels)
    for s, line in enumerate(lines):
        sp = json.loads(line)["spectrum"]
        if sp["window"] != window or abs(sp["bin_Hz"] - step) > 1e-6:
            fail(f"line {s}: window {sp['window']}, bins {sp['bin_Hz']} Hz apart, wanted {step}")
        hz = sp["Hz"]
        if len(hz) != length // 2 + 1 or any(abs(f - k * step) > 6e-4 for k, f in enumerate(hz)):
            fail(f"line {s}: {len(hz)} bins from {hz[:3]}")
        if ("ch2" in sp) != (channels == 2):
            fail(f"line {s}: ch2 {'present' if 'ch2' in sp else 'missing'}")
        for c, (tone, peak) in enumerate(tones):
            ch = sp[f"ch{c + 1}"]
            dbv = ch["dBV"]
            if len(dbv) != len(hz) or not all(isinstance(v, (int, float)) for v in dbv):
                fail(f"line {s}: ch{c + 1} has {len(dbv)} levels for {len(hz)} bins")
            want = 20 * math.log10(peak / math.sqrt(2))
            if abs(ch["peak_Hz"] - tone) > step or abs(ch["peak_dBV"] - want) > 0.1:
                fail(f"line {s}: ch{c + 1} peak {ch['peak_Hz']} Hz {ch['peak_dBV']} dBV, "
                     f"wanted {tone} Hz {want:.3f} dBV")


def main():
    what, args = sys.argv[1], sys.argv[2:]
    if what == "csv":
        checkcsv(args[0], int(args[1]), int(args[2]), int(args[3]), args[4:] == ["numpy"])
    elif what == "jsonl":
        checkjsonl(args[0], int(args[1]), int(args[2]), int(args[3]))
    elif what == "spectrum":
        tones = [(float(args[i]), float(args[i + 1])) for i in range(4, len(args), 2)]
        checkspectrum(args[0], int(args[1]), int(args[2]), args[3], tones)
    elif what == "sr":
        checksr(args[0], int(args[1]), int(args[2]))
    elif what == "phase":
        phase(args[0], float(args[1]))
    elif what == "samples":
        samples(args[0], args[1])
    elif what == "dvm":
        checkdvm(args[0], int(args[1]), int(args[2]), float(args[3]), float(args[4]),
                 args[5:] == ["numpy"])
    else:
        fail(f"unknown check {what}")


main()
