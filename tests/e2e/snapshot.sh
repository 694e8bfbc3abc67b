#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# vellox with the simulated unit on the virtual clock, no picture shown and a
# snapshot written after every sweep. A sine triggered rising at 0 V with the
# trigger at 4/8 must cross the channel-1 0 V grid line (y = 159) at column
# 318. The PNG is read by the helper snapshotcheck (tests/e2e/snapshotcheck.cpp),
# built beside vellox.
me=snapshot
. "$(dirname "$0")/lib/common.sh"
checker="$(dirname "$bin")/snapshotcheck"
[ -x "$checker" ] || fail "no snapshot checker at $checker"

start "VELLOX_SIM='clock=virtual range=6 ch1=sine:50:2 ch2=dc:0' VELLOX_DISPLAY=none VELLOX_SNAPSHOT='$tmp/shot.png'"

# First start in an empty directory: no configuration file.
waitfor "CAN NOT OPEN CONFIG FILE"
keys Space
waitfor "F7  - ACQUIRE"

# F2 four times: continuous 1, continuous 2, single 1, single 2, normal 1.
for _ in 1 2 3 4; do keys F2; sleep 0.2; done
waitfor "SCOPE mode : NORM  Channels 1"
waitfor "TRIGGER level :  0.00"
waitfor "TRIGGER slope : +"
waitfor "TRIGGER position : 4/8"

acquire
waituntil '[ -s "$tmp/shot.png" ]' 20 || fail "no snapshot written"
# Only completed sweeps are saved. The file is renamed into place whole, so
# a copy is always a complete picture; a few tries give the sweeps time.
ok=0
for _ in 1 2 3 4 5 6 7 8 9 10; do
    cp "$tmp/shot.png" "$tmp/check.png" || fail "cannot copy the snapshot"
    if "$checker" "$tmp/check.png" >"$tmp/check.out" 2>&1; then
        ok=1
        break
    fi
    sleep 0.3
done
[ $ok = 1 ] || { cat "$tmp/check.out" >&2; fail "snapshot check failed"; }

# Leave the scope and the program.
keys Space
waitfor "F7  - ACQUIRE"
quit
[ -s "$tmp/stderr" ] && fail "standard error after snapshots that all succeeded"

# The snapshot's directory goes during the run: the scope draws on, nothing
# is said while the terminal is the program's, and after it is given back
# one line names the file and the reason, however many sweeps failed. Each
# completed sweep is also recorded to a file of its own, which counts them.
case_="directory removed"
mkdir "$tmp/pics" "$tmp/rec"
sweeps() { ls "$tmp/rec" | grep -c '\.csv$'; }
writecfg
start "VELLOX_SIM='clock=virtual' VELLOX_DISPLAY=terminal VELLOX_SNAPSHOT='$tmp/pics/shot.png' VELLOX_RECORD='$tmp/rec/s%d.csv'"
waitfor "F7  - ACQUIRE"
acquire
waituntil '[ -s "$tmp/pics/shot.png" ]' 20 || fail "no snapshot written"
# A picture being written beside it can make one removal miss a file.
waituntil 'rm -rf "$tmp/pics" 2>/dev/null' 5 || fail "cannot remove the directory"
# Three more sweeps: the snapshots of at least the first two failed.
before=$(sweeps)
waituntil '[ "$(sweeps)" -ge $((before + 3)) ]' 20 ||
    fail "the scope stopped: $(($(sweeps) - before)) sweeps completed after the directory went"
onscreen "MODE cont" || fail "the scope is not drawing"
[ -s "$tmp/stderr" ] && fail "standard error written while the scope runs"
keys Space
quit
[ "$(wc -l <"$tmp/stderr")" -eq 1 ] || fail "not one line on standard error"
grep -qF "snapshot: cannot write $tmp/pics/shot.png" "$tmp/stderr" || fail "the file is not named"
grep -qF "No such file or directory" "$tmp/stderr" || fail "the reason is not given"
echo "$me: ok"
