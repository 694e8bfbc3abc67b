#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# VELLOX_RECORD end to end, on the simulated unit with the virtual clock:
# - on every range, a single sweep of one channel and one of two, each to its
#   own numbered file, read back by sigrok-cli (.sr) and by Python's csv
#   module (.csv) with the right volts, channel names, sample rate and
#   trigger sample (recordcheck.py);
# - a write that fails while the scope runs (its directory removed) is told
#   once on standard error after the terminal is given back, and the scope
#   goes on drawing and recording meanwhile.
me=record
skipwithout="python3 sigrok-cli"
. "$(dirname "$0")/lib/common.sh"
check="$(dirname "$0")/recordcheck.py"
writecfg

# range word|full scale|sine peak|steady volts on channel 2
while IFS='|' read -r range fs peak dc; do
    [ -n "$range" ] || continue
    for ext in csv sr; do
        case_="range $range, .$ext"
        out=$tmp/out-$range-$ext
        mkdir "$out"
        start "VELLOX_SIM='clock=virtual range=$range ch1=sine:50:$peak ch2=dc:$dc' VELLOX_DISPLAY=none VELLOX_RECORD='$out/sweep-%02d.$ext'"
        waitfor "F7  - ACQUIRE"
        # Continuous 1, continuous 2, single 1: one sweep a visit.
        keys F2
        keys F2
        waitfor "SCOPE mode : SINGLE  Channels 1"
        acquire
        waituntil '[ -s "$out/sweep-01.$ext" ]' 10 || fail "no file for the first sweep"
        keys Space
        waitfor "F7  - ACQUIRE"
        keys F2
        waitfor "SCOPE mode : SINGLE  Channels 2"
        acquire
        waituntil '[ -s "$out/sweep-02.$ext" ]' 10 || fail "no file for the second sweep"
        keys Space
        quit
        [ "$(ls "$out" | wc -l)" -eq 2 ] || fail "files: $(ls "$out")"
        python3 "$check" "$out/sweep-01.$ext" 1 "$fs" 100 "$peak" "$dc" 2>>"$tmp/stderr" ||
            fail "one channel"
        python3 "$check" "$out/sweep-02.$ext" 2 "$fs" 100 "$peak" "$dc" 2>>"$tmp/stderr" ||
            fail "two channels"
    done
done <<'RANGES'
12|12|8|-5
6|6|4|2.5
2.4|2.4|2|-1
0|2.4|1.5|1.2
RANGES

# ---- a failed write --------------------------------------------------------

case_="failed write"
mkdir "$tmp/gone"
start "VELLOX_SIM='clock=virtual range=6 ch1=sine:50:4' VELLOX_DISPLAY=none VELLOX_SNAPSHOT='$tmp/shot.png' VELLOX_RECORD='$tmp/gone/last.csv'"
waitfor "F7  - ACQUIRE"
acquire
waituntil '[ -s "$tmp/gone/last.csv" ]' 10 || fail "no file for the running scope"
# Moved away in one step: a sweep being written as it goes may still land in
# the moved directory, every later one finds no directory.
mv "$tmp/gone" "$tmp/moved"
# The scope goes on: the picture of later sweeps still changes (a free-running
# sine moves from sweep to sweep).
sleep 0.5
cp "$tmp/shot.png" "$tmp/shot1.png" 2>/dev/null || fail "no snapshot"
waituntil '! cmp -s "$tmp/shot.png" "$tmp/shot1.png"' 10 || fail "drawing stopped after the failed write"
# And records again once the directory is back.
mkdir "$tmp/gone"
waituntil '[ -s "$tmp/gone/last.csv" ]' 10 || fail "no file once the directory was back"
grep -q VELLOX_RECORD "$tmp/stderr" && fail "told before the terminal was given back"
keys Space
quit
expectterminal
n=$(grep -c VELLOX_RECORD "$tmp/stderr")
[ "$n" -eq 1 ] || fail "told $n times, wanted once"
grep "^vellox: VELLOX_RECORD: cannot write $tmp/gone/last.csv: .*(No such file or directory)" "$tmp/stderr" >/dev/null ||
    fail "the message does not name the file and the reason"
echo "$me: ok"
