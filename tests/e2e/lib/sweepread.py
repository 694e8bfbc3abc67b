# SPDX-License-Identifier: GPL-3.0-or-later
"""What vellox wrote, read the way the README tells a user to read it: a CSV
file with Python's csv module, a sigrok session with sigrok-cli. Shared by
the checkers of the end-to-end scripts (capturecheck.py, recordcheck.py)."""
import csv
import subprocess


def readcsv(path):
    """The README's recipe for Python's csv module: the comment lines (without
    their "#"), and the rows as dictionaries of the header's names, comment
    lines left out."""
    with open(path, newline="") as f:
        lines = f.readlines()
    comments = [line[1:].strip() for line in lines if line.startswith("#")]
    reader = csv.DictReader(line for line in lines if not line.startswith("#"))
    return comments, reader.fieldnames, list(reader)


def sigrok(path, fail):
    """A session as sigrok-cli gives it: what --show prints, the sample rate,
    and the rows of its values (one list a sample). fail(message) is called
    when sigrok-cli refuses the file."""
    show = subprocess.run(["sigrok-cli", "-i", path, "--show"], capture_output=True, text=True)
    if show.returncode != 0:
        fail(f"sigrok-cli --show: {show.stderr.strip()}")
    rate = None
    for line in show.stdout.splitlines():
        if line.startswith("Samplerate: "):
            rate = float(line.split()[1])
    out = subprocess.run(["sigrok-cli", "-i", path, "-O", "csv"], capture_output=True, text=True)
    if out.returncode != 0:
        fail(f"sigrok-cli -O csv: {out.stderr.strip()}")
    values = []
    for line in out.stdout.splitlines():
        # Comments, the unit header ("V DC,V DC") and, from libsigrok 0.5
        # with more than one channel, a few "CH1: ... V DC" lines of its
        # analog output before the table.
        if not line or line.startswith(";") or line.startswith("V") or ": " in line:
            continue
        values.append([float(x) for x in line.split(",")])
    return show.stdout, rate, values
