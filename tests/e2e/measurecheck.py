#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The measurements checked from outside the program.

For each signal below, vellox capture (the simulated unit on the virtual
clock) writes one sweep as CSV with its measurements; this script reads the
samples back from the file's rows and computes the values again with numpy
from the definitions in measure/measure.h, written anew here, and sets
beside them the signal's analytic truth. It fails when numpy's value is not
the program's, or when the program's is further from the truth than the
sampling allows (a sample interval, an 8-bit step), or is a number where
there is none to give.

usage: measurecheck.py VELLOX [--table | HACKING.md]
  --table       print the table of every value (program, numpy, truth and
                the errors), as docs/HACKING.md holds it
  HACKING.md    also fail when the file's table is not the one printed
Without numpy only the program's values are checked against the truth.
"""
import csv
import math
import os
import subprocess
import sys

try:
    import numpy as np
except ImportError:
    np = None

PI = math.pi
COLUMNS = 639  # the columns of a sweep the files hold


def fail(msg):
    print(f"measurecheck: {msg}", file=sys.stderr)
    sys.exit(1)


# ---- the signals --------------------------------------------------------------------

# Each row: what it is, the period (us), the channels, the simulated unit's
# words, and the truth of every value checked: {name: value}, a value of
# None where there is none to measure (the program must give none), and
# ("<", v) where all the program can give is a bound (an edge faster than
# the sampling: v is the edge's true time, which the bound must hold). A
# value the program gives as a bound must hold the truth.
def sine_rise(hz):
    return math.asin(0.8) / PI / hz  # 10 % to 90 % of a sine


def rms(offset, acrms):
    return math.hypot(offset, acrms)


SIGNALS = [
    ("sine 50 Hz, 4 V", 100, 1, "range=6 ch1=sine:50:4",
     {"ch1_vpp_V": 8, "ch1_top_V": 4, "ch1_overshoot_pct": 0, "ch1_rms_V": 4 / math.sqrt(2),
      "ch1_freq_Hz": 50, "ch1_duty_pct": 50, "ch1_rise_s": sine_rise(50)}),
    ("sine 2 kHz, 4 V: 5 samples a cycle, locked", 100, 1, "range=6 ch1=sine:2000:4",
     {"ch1_vpp_V": 8, "ch1_top_V": 4, "ch1_overshoot_pct": 0, "ch1_freq_Hz": 2000,
      "ch1_duty_pct": 50, "ch1_rise_s": sine_rise(2000)}),
    ("sine of 4 steps (187.5 mV), 57.9 Hz", 100, 1, "range=6 ch1=sine:57.9:0.1875",
     {"ch1_vpp_V": 0.375, "ch1_overshoot_pct": 0, "ch1_freq_Hz": 57.9, "ch1_duty_pct": 50}),
    ("square 500 Hz, 2 V", 100, 1, "range=6 ch1=square:500:2",
     {"ch1_vpp_V": 4, "ch1_top_V": 2, "ch1_rms_V": 2, "ch1_freq_Hz": 500, "ch1_duty_pct": 50,
      "ch1_rise_s": ("<", 0)}),
    ("pulse 25 %, 250 Hz, 2 V on 1 V", 100, 1, "range=6 ch1=square:250:2:1:25%",
     {"ch1_top_V": 3, "ch1_base_V": -1, "ch1_mean_V": 0, "ch1_rms_V": rms(0, 2 * 2 * math.sqrt(0.25 * 0.75)),
      "ch1_freq_Hz": 250, "ch1_duty_pct": 25}),
    ("triangle 120 Hz, 3 V", 100, 1, "range=6 ch1=triangle:120:3",
     {"ch1_vpp_V": 6, "ch1_rms_V": 3 / math.sqrt(3), "ch1_freq_Hz": 120, "ch1_duty_pct": 50,
      "ch1_rise_s": 0.4 / 120}),
    ("saw 90 Hz, 3 V", 100, 1, "range=6 ch1=saw:90:3",
     {"ch1_vpp_V": 6, "ch1_rms_V": 3 / math.sqrt(3), "ch1_freq_Hz": 90, "ch1_rise_s": 0.8 / 90,
      "ch1_fall_s": ("<", 0)}),
    ("two equal sines 1 kHz: 5 samples a cycle of a channel", 100, 2,
     "range=6 ch1=sine:1000:4 ch2=sine:1000:4",
     {"ch2_overshoot_pct": 0, "ch2_duty_pct": 50, "phase_deg": 0}),
    ("two equal sines 250 Hz: 20 samples a cycle", 100, 2,
     "range=6 ch1=sine:250:4 ch2=sine:250:4",
     {"ch1_freq_Hz": 250, "phase_deg": 0}),
    ("sine, and a square a quarter cycle behind, 100 Hz", 100, 2,
     "range=6 ch1=sine:100:4 ch2=square:100:2:0:-90deg",
     {"ch2_duty_pct": 50, "delay_s": 2.5e-3, "phase_deg": 90}),
    ("500 Hz against 510 Hz: drifting", 100, 2, "range=6 ch1=sine:500:4 ch2=sine:510:4",
     {"ch1_freq_Hz": 500, "ch2_freq_Hz": 510, "phase_deg": None}),
    ("two equal squares 1 kHz at 20 us", 20, 2, "range=6 ch1=square:1000:2 ch2=square:1000:2",
     {"ch1_rise_s": ("<", 0), "delay_s": 0}),
    ("sine 3.3 samples a cycle at 267 us", 267, 1, "range=6 ch1=sine:1134.9:4",
     {"ch1_freq_Hz": 1134.9, "ch1_rise_s": ("<", sine_rise(1134.9))}),
    # Above half the sample rate (10 kHz at 100 us) the samples are those of
    # the alias, 10 - 9 kHz: what any instrument sampling so reads.
    ("sine 9 kHz at 100 us, aliased to 1 kHz", 100, 1, "range=6 ch1=sine:9000:4",
     {"ch1_freq_Hz": 1000}),
]


# ---- a sweep as the program wrote it --------------------------------------------------

def capture(vellox, period, channels, words):
    """One sweep of the simulated unit: (samples of each channel as counts,
    full scale, the program's values {name: float or None})."""
    env = dict(os.environ, VELLOX_SIM=f"clock=virtual strict=1 {words}")
    run = subprocess.run([vellox, "capture", "--measure", "--period", str(period), "--channels",
                          str(channels)], env=env, capture_output=True, text=True, timeout=60)
    if run.returncode != 0:
        fail(f"{words}: vellox capture ended {run.returncode}: {run.stderr.strip()}")
    values, rows = {}, []
    for line in run.stdout.splitlines():
        if line.startswith("# measured "):
            name, _, v = line[len("# measured "):].partition(": ")
            v = v.replace(" (over range)", "")
            values[name] = None if v == "--" else float(v)
        elif not line.startswith("#"):
            rows.append(line)
    table = list(csv.DictReader(rows))
    if len(table) != COLUMNS:
        fail(f"{words}: {len(table)} rows, not {COLUMNS}")
    samples = [[int(r[f"ch{c}_raw"]) for r in table if r["channel"] == str(c)]
               for c in range(1, channels + 1)]
    # The full scale from a sample's volts: (raw - 127) * fullscale / 128.
    r = next(r for r in table if r["ch1_raw"] != "127")
    fullscale = round(float(r["ch1_V"]) * 128 / (int(r["ch1_raw"]) - 127), 3)
    return samples, fullscale, values


# ---- the definitions, again, with numpy ---------------------------------------------

def level(x, lo, hi, upper):
    """Top (upper) or base: the band of the most common value of the third
    and a 40th of the span around it, a level when its samples in runs of
    three or more hold half the third's samples; their mean, or the extreme."""
    span = hi - lo
    v = np.arange(256)
    third = (v >= lo) & (v <= hi) & ((3 * (v - lo) >= 2 * span) if upper else (3 * (v - lo) <= span))
    hist = np.bincount(x, minlength=256)
    total = hist[third].sum()
    # The mode, ties going to the value nearer the extreme.
    cand = np.where(third)[0]
    counts = hist[cand]
    order = cand[::-1] if upper else cand
    mode = order[np.argmax(counts[::-1] if upper else counts)]
    w = span // 40
    inband = (x >= mode - w) & (x <= mode + w) & third[x]
    edges = np.diff(np.concatenate(([0], inband.astype(int), [0])))
    starts, ends = np.where(edges == 1)[0], np.where(edges == -1)[0]
    keep = np.zeros(len(x), bool)
    for a, b in zip(starts, ends):
        if b - a >= 3:
            keep[a:b] = True
    dwell = keep.sum()
    if dwell > 0 and 2 * dwell >= total:
        return x[keep].mean()
    return float(hi if upper else lo)


def cubic_at(x, j, mid):
    """Where between samples j and j + 1 the signal passes mid: on the cubic
    through j - 1 .. j + 2 (the straight line at the ends of the sweep, and
    across a jump between flat levels)."""
    a, b = float(x[j]), float(x[j + 1])
    line = (mid - a) / (b - a)
    if j < 1 or j + 2 >= len(x) or (x[j - 1] == x[j] and x[j + 2] == x[j + 1]):
        return line
    coef = np.polyfit([-1, 0, 1, 2], [x[j - 1], a, b, x[j + 2]] , 3)
    coef[-1] -= mid
    roots = [r.real for r in np.roots(coef) if abs(r.imag) < 1e-9 and -1e-9 <= r.real <= 1 + 1e-9]
    # The root nearest the straight line's, should the cubic bend back.
    return min(roots, key=lambda r: abs(r - line)) if roots else line


def crossings(x, mid, h):
    """(position, sample before, rising) for each passing of mid with
    hysteresis h: a new side once beyond mid +- h, placed at the last
    passing of mid before it."""
    out, state, last = [], 0, 0
    for i, s in enumerate(x):
        side = 1 if s > mid + h else -1 if s < mid - h else 0
        if side == 0:
            continue
        if state != 0 and side != state:
            j = i - 1
            while j > last and ((x[j] > mid) if side > 0 else (x[j] < mid)):
                j -= 1
            out.append((j + cubic_at(x, j, mid), j, side > 0))
        state, last = side, i
    return out


def edgetime(x, xs, k, base, amp):
    """The 10 % to 90 % time of edge k and whether it is a bound (the levels'
    samples one or two apart: its span); None when it leaves the sweep."""
    at, j, up = xs[k]
    lo_, hi_ = base + 0.1 * amp, base + 0.9 * amp
    near, far = (lo_, hi_) if up else (hi_, lo_)
    sign = 1 if up else -1
    first = xs[k - 1][1] + 1 if k > 0 else 0
    last = xs[k + 1][1] if k + 1 < len(xs) else len(x) - 1
    a = j
    while a >= first and sign * (x[a] - near) > 0:
        a -= 1
    b = j + 1
    while b <= last and sign * (x[b] - far) < 0:
        b += 1
    if a < first or b > last:
        return None
    ta = a + (near - x[a]) / (x[a + 1] - x[a])
    tb = b - 1 + (far - x[b - 1]) / (x[b] - x[b - 1])
    return tb - ta, b - a


def channel(counts, fullscale, dt):
    """Every value of one channel the table holds, by its name without the
    channel: V, s, Hz, %; None where not measured. Also what the delay
    needs: the crossings, the period in samples, the rising edges' bound."""
    x = np.asarray(counts)
    mv = round(fullscale * 1000)
    volts = lambda c: c * mv / 128000
    lo, hi = int(x.min()), int(x.max())
    top, base = level(x, lo, hi, True), level(x, lo, hi, False)
    amp, mid = top - base, (top + base) / 2
    v = {"vpp_V": volts(hi - lo), "top_V": volts(top - 127), "base_V": volts(base - 127),
         "overshoot_pct": (hi - top) / amp * 100 if amp > 0 else None}
    xs = crossings(x, mid, max(2.0, 0.1 * amp))
    period, last = None, 0
    if len(xs) >= 3:
        last = len(xs) - 1 if xs[-1][2] == xs[0][2] else len(xs) - 2
        p = (xs[last][0] - xs[0][0]) / (last // 2)
        steps = [xs[i][0] - xs[i - 2][0] for i in range(2, len(xs))]
        if all(abs(s - p) <= max(0.1 * p, 1.5) for s in steps):
            period = p
    win = slice(math.ceil(xs[0][0]), math.ceil(xs[last][0])) if period else slice(0, len(x))
    mean = x[win].mean()
    sd = x[win].std()
    v["mean_V"] = volts(mean - 127)
    v["rms_V"] = math.hypot(volts(mean - 127), volts(sd))
    v["freq_Hz"] = 1 / (period * dt) if period else None
    v["duty_pct"] = None
    v["rise_s"] = v["fall_s"] = None
    bound = {True: False, False: False}
    if period:
        widths = [xs[k + 1][0] - xs[k][0] for k in range(len(xs) - 1) if xs[k][2]]
        v["duty_pct"] = np.mean(widths) / period * 100 if widths else None
        for up, name in ((True, "rise_s"), (False, "fall_s")):
            edges = [e for k in range(len(xs)) if xs[k][2] == up
                     for e in [edgetime(x, xs, k, base, amp)] if e is not None]
            if not edges:
                continue
            if any(span <= 2 for _, span in edges):
                bound[up] = True
                v[name] = ("<", max(span for _, span in edges) * dt)
            else:
                v[name] = np.mean([t for t, _ in edges]) * dt
    return v, xs, period, bound[True]


def wander(xs):
    ups = [c[0] for c in xs if c[2]]
    if len(ups) < 3:
        return 0.0
    line = np.linspace(ups[0], ups[-1], len(ups))
    r = np.asarray(ups) - line
    return float(r.max() - r.min())


def edgedelay(xa, xb, up, pa):
    """The mean delay in columns from channel 1's crossings in one direction
    to channel 2's nearest (shifted by the first pair's), and its spread."""
    ta = [2 * c[0] for c in xa if c[2] == up]
    tb = np.asarray([2 * c[0] + 1 for c in xb if c[2] == up])
    if not ta or tb.size == 0:
        return None
    first, ds = None, []
    for t in ta:
        want = t + (first if first is not None else 0)
        d = tb[np.argmin(np.abs(tb - want))] - t
        if first is None:
            first = d
        elif abs(d - first) > pa / 2:
            continue
        ds.append(d)
    return float(np.mean(ds)), float(max(ds) - min(ds))


def between(a, b, period):
    """Delay (s), phase (degrees) and the delay's resolution (s) from the two
    channels' (crossings, period in samples, rising bound), or Nones."""
    (xa, pa_, ba), (xb, pb_, bb) = a, b
    if not pa_ or not pb_:
        return None, None, None
    pa, pb = 2 * pa_, 2 * pb_
    if abs(pa - pb) > 0.03 * pa:
        return None, None, None
    rise = edgedelay(xa, xb, True, pa)
    if rise is None:
        return None, None, None
    d, spread = rise
    wa, wb = max(wander(xa), 1.0 if ba else 0.0), max(wander(xb), 1.0 if bb else 0.0)
    if spread > 5 / 360 * pa + 2 * (wa + wb):
        return None, None, None
    fall = edgedelay(xa, xb, False, pa)
    if fall is not None:
        e = fall[0] - d
        e -= pa * math.floor(e / pa + 0.5)
        if abs(e) <= 2 * (1 + 1e-9):
            d += e / 2
    d -= pa * math.ceil(d / pa - 0.5)
    return d * period, d / pa * 360, (int(ba) + int(bb)) * period


def computed(samples, fullscale, period):
    chans = len(samples)
    dt = period * chans
    out, keep = {}, []
    for c, counts in enumerate(samples):
        v, xs, p, rb = channel(counts, fullscale, dt)
        out.update({f"ch{c + 1}_{k}": val for k, val in v.items()})
        keep.append((xs, p, rb))
    if chans == 2:
        out["delay_s"], out["phase_deg"], out["delay_resolution_s"] = between(keep[0], keep[1],
                                                                               period)
    return out


# ---- the comparisons ----------------------------------------------------------------

def unit(name):
    return name.rsplit("_", 1)[1]


def agree(name, got, want, dt):
    """numpy's value and the program's, to the rounding of two computations."""
    if isinstance(want, tuple) != isinstance(got, tuple):
        return False
    if isinstance(want, tuple):
        got, want = got[1], want[1]
    if got is None or want is None:
        return got is None and want is None
    tol = {"V": 1e-9, "s": 1e-6 * dt, "Hz": 1e-6 * abs(want), "pct": 1e-6, "deg": 1e-4}[unit(name)]
    return abs(got - want) <= tol


def allowed(name, truth, fullscale, dt, hz, cycles):
    """How far the program's value may be from the truth: what one sample
    interval or one 8-bit step of the range leaves."""
    step = fullscale / 128
    u = unit(name)
    if u == "V":
        # Two steps, and a sine's crest between two samples (its sag over
        # half a sample interval).
        return 2 * step + (truth / 2 if name.endswith("vpp_V") else truth) * (1 - math.cos(PI * hz * dt)) * 2
    if u == "pct":
        # A crossing off by a sample interval; an overshoot by two steps.
        return dt * hz * 100 if "duty" in name else 2 * step / max(truth, 1) * 100 + 1e-9
    if u == "Hz":
        return hz * dt * hz / max(cycles, 1)
    if u == "deg":
        return max(dt * hz * 360 / 2, 1.0)
    return dt  # s


def shown(v, truth=False):
    """A value in the table: "--" for none, "< v" for a bound (the truth's
    own time where the program must give a bound)."""
    if isinstance(v, str):
        return v
    if v is None:
        return "none" if truth else "--"
    if isinstance(v, tuple):
        return f"{v[1]:.4g}" if truth else f"< {v[1]:.4g}"
    return f"{v:.4g}"


def error(v, truth):
    """A value's error against the truth: the difference, "holds" for a bound
    over it, "" where either is none."""
    if isinstance(v, str) or v is None or truth is None:
        return ""
    t = truth[1] if isinstance(truth, tuple) else truth
    if isinstance(v, tuple):
        return "bound holds" if t <= v[1] + 1e-12 else "bound fails"
    return f"{v - t:+.3g}"


def main():
    if len(sys.argv) < 2:
        fail("usage: measurecheck.py VELLOX [--table | HACKING.md]")
    vellox, extra = sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else None
    if np is None:
        print("measurecheck: SKIP numpy's values: python3-numpy is not installed; the program's "
              "values checked against the truth alone")
    lines = ["| signal | value | vellox | numpy | truth | vellox - truth | numpy - truth |",
             "|---|---|---|---|---|---|---|"]
    bad = []
    for signal, period_us, chans, words, truths in SIGNALS:
        what = signal
        samples, fullscale, values = capture(vellox, period_us, chans, words)
        period = period_us / 1e6
        dt = period * chans
        ours = computed(samples, fullscale, period) if np is not None else {}
        for name, truth in truths.items():
            got = values.get(name, "missing")
            if got == "missing":
                fail(f"{signal}: no {name} in the file")
            # The program's bound flags say which values are bounds.
            isbound = values.get(name.replace("_s", "_bound")) == 1 if name.endswith(("rise_s", "fall_s")) else False
            prog = ("<", got) if isbound and got is not None else got
            hz = values.get(f"{name[:3]}_freq_Hz") or values.get("ch1_freq_Hz") or 0
            cycles = values.get(f"{name[:3]}_cycles") or values.get("ch1_cycles") or 1
            if np is not None and name in ours and not agree(name, ours[name], prog, dt):
                bad.append(f"{signal}: {name}: vellox {prog}, numpy {ours[name]}")
            mine = ours.get(name, "n/a")
            if truth is None:
                if prog is not None:
                    bad.append(f"{signal}: {name}: {prog} where there is none to give")
            elif isinstance(truth, tuple):
                if not isinstance(prog, tuple) or not truth[1] <= prog[1] + 1e-12:
                    bad.append(f"{signal}: {name}: {prog}, not a bound over the true {truth[1]:.4g}")
            elif isinstance(prog, tuple):
                # An edge the sampling leaves a bound of: a true one.
                if not truth <= prog[1] + 1e-12:
                    bad.append(f"{signal}: {name}: {prog}, not a bound over the true {truth:.4g}")
            elif prog is None:
                bad.append(f"{signal}: {name}: not measured where the truth is {truth:.4g}")
            else:
                err = prog - truth
                if abs(err) > allowed(name, truth, fullscale, dt, hz, cycles) * (1 + 1e-9):
                    bad.append(f"{signal}: {name}: {prog:.6g} against the true {truth:.6g}")
            lines.append(f"| {what} | {name} | {shown(prog)} | {shown(mine)} | {shown(truth, True)} | "
                         f"{error(prog, truth)} | {error(mine, truth)} |")
            what = ""  # the signal named on its first line only
    if bad:
        fail("\n  ".join(["the values:"] + bad))
    table = "\n".join(lines) + "\n"
    if extra == "--table":
        sys.stdout.write(table)
        return
    if extra is not None and np is not None:
        text = open(extra, encoding="utf-8").read()
        begin, end = "<!-- measurecheck table -->\n", "<!-- end of measurecheck table -->"
        if begin not in text or end not in text:
            fail(f"{extra} has no measurecheck table")
        held = text[text.index(begin) + len(begin):text.index(end)]
        if held != table:
            fail(f"{extra}'s table is not the one the values give: run "
                 f"tests/e2e/measurecheck.py build/vellox --table and put it there\n{table}")
    print("measurecheck: ok")


main()
