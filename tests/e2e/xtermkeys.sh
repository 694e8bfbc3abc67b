#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The menu in xterm as it comes set up, under Xvfb, keys typed into its
# window with xdotool: once with F1..F10, once with Alt+1..Alt+0 (which xterm
# sends as the UTF-8 characters of the digits with their eighth bit set).
# Each key shows what it does in what vellox writes (kept by script(1)); F8
# writes VELLOXII.CFG and F10 ends with status 0.
# Skipped (status 0) only when a program it needs is missing.
set -u
me=xtermkeys
bin=${1:?usage: $me path/to/vellox}
case $bin in /*) ;; *) bin=$(pwd)/$bin ;; esac
for p in Xvfb xterm xdotool script timeout; do
    command -v "$p" >/dev/null 2>&1 || { echo "$me: SKIP: $p is not installed, no xterm to type into"; exit 0; }
done
[ -x "$bin" ] || { echo "$me: no program at $bin" >&2; exit 1; }

. "$(dirname "$0")/lib/xterm.sh"

xstart || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
DISPLAY=$xdisplay
export DISPLAY

cat >"$tmp/run" <<RUN
#!/bin/sh
cd "$tmp" || exit 99
echo "\$WINDOWID" >"$tmp/winid.tmp" && mv "$tmp/winid.tmp" "$tmp/winid"
env -u DISPLAY ASAN_OPTIONS="${ASAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" \
    VELLOX_SIM=clock=virtual VELLOX_DISPLAY=none \
    script -q -e -f -c "'$bin' 2>'$tmp/stderr'" "$tmp/log"
echo \$? >"$tmp/status"
RUN
chmod +x "$tmp/run"

# How often the text occurs in what vellox wrote.
count() {
    LC_ALL=C grep -o -F -- "$1" "$tmp/log" 2>/dev/null | wc -l
}
# Waits until the text has been written at least N times (default 1).
waitlog() {
    wltext=$1
    wln=${2:-1}
    waituntil '[ "$(count "$wltext")" -ge "$wln" ]' 10 || fail "timed out waiting for \"$1\" (${2:-1} times)"
}
key() {
    timeout 10 xdotool key --clearmodifiers "$@" || fail "xdotool key $*"
}

# session NAME K1 K2 ... K10 PORTKEY C1 C2 C3 PORTLINE: the keys that stand
# for F1..F10, the port key and colours for F8 and the file's first line.
session() {
    case_=$1
    shift
    f1=$1 f2=$2 f3=$3 f4=$4 f5=$5 f6=$6 f7=$7 f8=$8 f9=$9
    shift 9
    f10=$1 port=$2 c1=$3 c2=$4 c3=$5 portline=$6
    rm -f "$tmp/log" "$tmp/status" "$tmp/winid" "$tmp/VELLOXII.CFG" "$tmp/stderr"
    printf '%s\n' 378 14 13 7 >"$tmp/VELLOXII.CFG"
    LC_ALL=C.UTF-8 xterm -geometry 80x25 -e "$tmp/run" >"$tmp/xterm.log" 2>&1 &
    xtpid=$!
    waituntil '[ -s "$tmp/winid" ]' 15 || fail "xterm did not start"
    win=$(cat "$tmp/winid")
    timeout 10 xdotool windowfocus --sync "$win" >/dev/null 2>&1 || timeout 10 xdotool windowfocus "$win" ||
        fail "cannot focus the xterm window"
    waitlog "F10 - exit"

    key "$f1"
    waitlog "Digital Voltmeter Mode"
    key Escape
    waitlog "F10 - exit" 2

    # F2, F4 and F5 change one character each; the info screen between them
    # and the menu makes the menu be written whole again.
    key "$f2" "$f4" "$f5"
    key "$f9"
    waitlog "555-0147"
    key q
    waitlog "SCOPE mode : CONTINOUS  Channels 2"
    waitlog "TRIGGER slope : -"
    waitlog "TRIGGER position : 5/8"

    key "$f3"
    waitlog "Enter trigger level in volts :"
    key 1 period 5 Return
    key "$f6"
    waitlog "enter acqusition period in uS"
    key 5 0 Return
    waitlog "configvellox ret"
    key space
    key "$f7"
    waitlog "configvellox ret" 2
    key space
    sleep 0.3
    key space
    key "$f9"
    waitlog "555-0147" 2
    key q
    waitlog "TRIGGER level :  1.50"
    waitlog "ACQUISITION period :  50 uS"

    key "$f8"
    waitlog "Select port LPT1 or LPT2 (1/2) :"
    key "$port"
    for c in $c1 $c2 $c3; do
        key "$c" Return
    done
    waitlog "complete - press any key"
    key space
    key "$f10"
    waituntil '[ -s "$tmp/status" ]' 10 || fail "vellox did not end after the key for F10"
    [ "$(cat "$tmp/status")" = 0 ] || fail "exit status $(cat "$tmp/status"), wanted 0"
    printf '%s\n' "$portline" "$c1" "$c2" "$c3" | cmp -s - "$tmp/VELLOXII.CFG" ||
        fail "VELLOXII.CFG holds $(tr '\n' ' ' <"$tmp/VELLOXII.CFG")"
    xtstop
}

session "F1..F10" F1 F2 F3 F4 F5 F6 F7 F8 F9 F10 2 1 2 3 278
session "Alt+1..Alt+0" alt+1 alt+2 alt+3 alt+4 alt+5 alt+6 alt+7 alt+8 alt+9 alt+0 1 4 5 6 378
echo "$me: ok"
