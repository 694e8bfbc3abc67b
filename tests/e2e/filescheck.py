#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Every file vellox left in the directories given, read as a user reads it:
a CSV file with Python's csv module (and, a file of sweeps, with sigrok-cli's
CSV input), a JSON lines file with Python's json, a sigrok session with
sigrok-cli. Each must read whole: every line ended by LF, none by CR LF,
every row as wide as its header, every JSON line an object. A temporary
file of vellox's (".NAME.PID.XXXXXX") left behind fails too. Used by
runfiles.sh.

usage: filescheck.py DIR...   prints what is wrong and exits 1, or the count
"""
import csv
import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
import sweepread  # noqa: E402

SWEEPS = "sweep,time_s,channel,ch1_V,ch1_raw,ch2_V,ch2_raw"
SIGROK_CSV = "csv:comment_leader=#:column_formats=-,t,-,a,-,a,-"
TEMPORARY = re.compile(r"^\..+\.[0-9]+\.[A-Za-z0-9]{6}$")
bad = []


def wrong(path, why):
    bad.append(f"{path}: {why}")


def lines(path):
    with open(path, "rb") as f:
        data = f.read()
    if b"\r" in data:
        wrong(path, "a line ends in CR LF")
    if data and not data.endswith(b"\n"):
        wrong(path, f"the last line is cut: {data[-40:]!r}")
    return data


def checkcsv(path):
    data = lines(path)
    if not data:
        wrong(path, "empty: not even a header")
        return
    _, names, rows = sweepread.readcsv(path)
    if not names:
        wrong(path, "no header")
        return
    with open(path, newline="") as f:
        body = [r for r in csv.reader(line for line in f if not line.startswith("#"))]
    for i, r in enumerate(body[1:], 2):
        if len(r) != len(names):
            wrong(path, f"row {i} has {len(r)} fields for {len(names)} names: {r}")
            return
    if data.decode().splitlines()[0] == SWEEPS and rows:
        out = subprocess.run(["sigrok-cli", "-i", path, "-I", SIGROK_CSV, "-O", "csv"],
                             capture_output=True, text=True)
        if out.returncode != 0:
            wrong(path, f"sigrok-cli: {out.stderr.strip()}")


def checkjsonl(path):
    for i, line in enumerate(lines(path).decode().splitlines(), 1):
        try:
            if not isinstance(json.loads(line), dict):
                wrong(path, f"line {i} is no object")
        except json.JSONDecodeError as e:
            wrong(path, f"line {i}: {e}")
            return


def checksr(path):
    sweepread.sigrok(path, lambda why: wrong(path, why))


def main():
    n = 0
    for top in sys.argv[1:]:
        for d, _, files in os.walk(top):
            for name in files:
                path = os.path.join(d, name)
                n += 1
                if TEMPORARY.match(name):
                    wrong(path, "a temporary file left behind")
                elif name.lower().endswith(".csv"):
                    checkcsv(path)
                elif name.lower().endswith(".jsonl"):
                    checkjsonl(path)
                elif name.lower().endswith(".sr"):
                    checksr(path)
                else:
                    n -= 1
    if bad:
        print("\n".join(bad), file=sys.stderr)
        sys.exit(1)
    print(n)


main()
