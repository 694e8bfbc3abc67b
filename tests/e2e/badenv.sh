#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# A malformed VELLOX_SIM, VELLOX_DISPLAY, VELLOX_REALTIME, VELLOX_CONSOLE or
# VELLOX_MEASURE, a window console that cannot be, or a VELLOX_SNAPSHOT,
# VELLOX_RECORD or VELLOX_TREND that names no file a picture, a sweep or a
# trend may replace (also a file of another kind, which as root nothing else
# would keep, a picture's name that is not one, and a trend file that is
# the recorder's however it is spelt), or whose name would act on the
# terminal were it printed raw:
# a message on standard
# error that names the bad word or the variable, exit status 2, and the
# terminal untouched (its settings
# as they were and what the pane showed before still on it).
me=badenv
. "$(dirname "$0")/lib/common.sh"
writecfg
# Snapshot targets a rename would destroy, or that cannot be written.
mkfifo "$tmp/fifo.png" "$tmp/fifo.sr" "$tmp/fifo.csv"
: >"$tmp/picture.png"
ln -s picture.png "$tmp/link.png"
: >"$tmp/readonly.png"
chmod 444 "$tmp/readonly.png"
# Files that are not what vellox writes there.
echo "root:x:0:0:root:/root:/bin/sh" >"$tmp/notes.png"
# A PNG file's signature alone: no picture without its header.
printf '\211PNG\r\n\032\n' >"$tmp/signature.png"
printf 'time,volts\r\n0,1.5\r\n' >"$tmp/notes.csv"
# A device of the test's own (the null device's numbers), made only where
# the test may make one (root); the case is left out elsewhere.
havedevice=0
mknod "$tmp/device.png" c 1 3 2>/dev/null && havedevice=1

ran=0
while IFS='|' read -r name env word; do
    [ -n "$name" ] || continue
    case $name in *"on a device"*) [ "$havedevice" -eq 1 ] || { ran=$((ran + 1)); continue; } ;; esac
    case_=$name
    start "$env"
    expectexit 2
    expectterminal
    grep -qF -- "$word" "$tmp/stderr" || fail "standard error does not name $word"
    [ "$(wc -l <"$tmp/stderr")" -le 2 ] || fail "more than a short message on standard error"
    grep -qF "BEFORE-VELLOX" "$tmp/screen" || fail "the screen was cleared"
    grep -qF "F10 - exit" "$tmp/screen" && fail "the menu was drawn"
    LC_ALL=C grep -q "$(printf '\033')" "$tmp/stderr" && fail "an escape character reached standard error"
    LC_ALL=C grep -q '[^[:print:]]' "$tmp/stderr" && fail "a control or non-ASCII byte reached standard error"
    expectclean
    ran=$((ran + 1))
done <<'CASES'
VELLOX_SIM with a bad value|VELLOX_SIM='clock=virtual fifo=x'|"fifo=x"
VELLOX_SIM with an unknown key|VELLOX_SIM='colour=red'|"colour=red"
VELLOX_SIM with a bad fault|VELLOX_SIM='fault=sleepy'|"fault=sleepy"
VELLOX_SIM with two signs|VELLOX_SIM='ch1=dc:+-5'|"ch1=dc:+-5"
VELLOX_DISPLAY unknown|VELLOX_SIM=clock=virtual VELLOX_DISPLAY=hologram|hologram
VELLOX_DISPLAY with control characters|VELLOX_SIM=clock=virtual VELLOX_DISPLAY="$(printf 'x\033[2Jy')"|"x\x1b[2Jy"
VELLOX_UNIT of 300 characters|VELLOX_SIM=clock=virtual VELLOX_UNIT=$(printf '%0300d' 0)|"00000000000000000000000000000000000000000000000000000000000000000000000000000000..."
VELLOX_REALTIME neither 1 nor 0|VELLOX_SIM=clock=virtual VELLOX_REALTIME=yes|VELLOX_REALTIME
snapshot on a device|VELLOX_SIM=clock=virtual VELLOX_SNAPSHOT=device.png|VELLOX_SNAPSHOT: device.png is a character device
snapshot on a FIFO|VELLOX_SIM=clock=virtual VELLOX_SNAPSHOT=fifo.png|VELLOX_SNAPSHOT: fifo.png is a FIFO
snapshot not named as a picture|VELLOX_SIM=clock=virtual VELLOX_SNAPSHOT=shot.csv|VELLOX_SNAPSHOT: "shot.csv": the file name ends in .png
snapshot on a PNG signature alone|VELLOX_SIM=clock=virtual VELLOX_SNAPSHOT=signature.png|VELLOX_SNAPSHOT: signature.png is not a PNG picture
snapshot on a symbolic link|VELLOX_SIM=clock=virtual VELLOX_SNAPSHOT=link.png|VELLOX_SNAPSHOT: link.png is a symbolic link
snapshot on a read-only file|VELLOX_SIM=clock=virtual VELLOX_SNAPSHOT=readonly.png|VELLOX_SNAPSHOT: readonly.png is a read-only file
snapshot in a missing directory|VELLOX_SIM=clock=virtual VELLOX_SNAPSHOT=nowhere/shot.png|VELLOX_SNAPSHOT: nowhere/shot.png
VELLOX_CONSOLE unknown|VELLOX_SIM=clock=virtual VELLOX_CONSOLE=teletype|teletype
VELLOX_CONSOLE=window without a display|VELLOX_SIM=clock=virtual DISPLAY= WAYLAND_DISPLAY= VELLOX_CONSOLE=window|no display server
VELLOX_DISPLAY=terminal in the window console|VELLOX_SIM=clock=virtual VELLOX_CONSOLE=window VELLOX_DISPLAY=terminal|VELLOX_CONSOLE=terminal
record in another format|VELLOX_SIM=clock=virtual VELLOX_RECORD=sweep.txt|VELLOX_RECORD: "sweep.txt": the file name ends in .csv or .sr
record with a % that is no counter|VELLOX_SIM=clock=virtual VELLOX_RECORD=sweep-%s.csv|VELLOX_RECORD: "sweep-%s.csv": the only % sequence
record on a FIFO|VELLOX_SIM=clock=virtual VELLOX_RECORD=fifo.sr|VELLOX_RECORD: fifo.sr is a FIFO
record in a missing directory|VELLOX_SIM=clock=virtual VELLOX_RECORD=nowhere/sweep-%d.csv|VELLOX_RECORD: nowhere/sweep-1.csv
snapshot on a file that is no picture|VELLOX_SIM=clock=virtual VELLOX_SNAPSHOT=notes.png|VELLOX_SNAPSHOT: notes.png is not a PNG picture
record on a CSV file of another program|VELLOX_SIM=clock=virtual VELLOX_RECORD=notes.csv|VELLOX_RECORD: notes.csv is not a CSV file of vellox sweeps
snapshot whose name would act on the terminal|VELLOX_SIM=clock=virtual VELLOX_SNAPSHOT="$(printf 'nowhere\033]2;PWNED\007/\033[2J\033[31mx.png')"|VELLOX_SNAPSHOT: nowhere\x1b]2;PWNED\x07/\x1b[2J\x1b[31mx.png: its directory
record whose name would act on the terminal|VELLOX_SIM=clock=virtual VELLOX_RECORD="$(printf 'nowhere\033]2;PWNED\007/\033[2J\033[31mx.csv')"|VELLOX_RECORD: nowhere\x1b]2;PWNED\x07/\x1b[2J\x1b[31mx.csv: its directory
VELLOX_MEASURE that names no value|VELLOX_SIM=clock=virtual VELLOX_MEASURE=bogus|VELLOX_MEASURE: no value is named "bogus" (use 1, 0, all, or names joined by commas: max, min, vpp, top, base, amp, overshoot, preshoot, mean, rms, acrms, period, freq, pwidth, nwidth, duty, rise, fall, delay, phase)
VELLOX_MEASURE naming a value twice|VELLOX_SIM=clock=virtual VELLOX_MEASURE=vpp,freq,vpp|VELLOX_MEASURE: a value named twice, "vpp"
VELLOX_MEASURE_STATS neither 1 nor 0|VELLOX_SIM=clock=virtual VELLOX_MEASURE_STATS=yes|VELLOX_MEASURE_STATS: use 1 (the statistics of the values over the sweeps) or 0 (the values), not "yes"
VELLOX_MEASURE with control characters|VELLOX_SIM=clock=virtual VELLOX_MEASURE="$(printf '1\033[2J')"|"1\x1b[2J"
trend in another format|VELLOX_SIM=clock=virtual VELLOX_TREND=trend.txt|VELLOX_TREND: "trend.txt": the file name ends in .csv
trend on a FIFO|VELLOX_SIM=clock=virtual VELLOX_TREND=fifo.csv|VELLOX_TREND: fifo.csv is a FIFO
trend on a file that is not a trend|VELLOX_SIM=clock=virtual VELLOX_TREND=notes.csv|VELLOX_TREND: notes.csv is not a trend file of vellox measurements
trend on the recorder's file|VELLOX_SIM=clock=virtual VELLOX_RECORD=same.csv VELLOX_TREND=same.csv|VELLOX_TREND: "same.csv" is a file VELLOX_RECORD writes
trend on the recorder's file spelt otherwise|VELLOX_SIM=clock=virtual VELLOX_RECORD=t.csv VELLOX_TREND=./t.csv|VELLOX_TREND: "./t.csv" is a file VELLOX_RECORD writes
trend on a file of the recorder's series|VELLOX_SIM=clock=virtual VELLOX_RECORD=rec%d.csv VELLOX_TREND=rec3.csv|VELLOX_TREND: "rec3.csv" is a file VELLOX_RECORD writes
CASES
[ "$ran" -eq 36 ] || { echo "$me: ran $ran of 36 cases" >&2; exit 1; }
printf 'time,volts\r\n0,1.5\r\n' | cmp -s - "$tmp/notes.csv" || fail "a refused target was changed"
echo "$me: ok"
