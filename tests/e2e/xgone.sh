#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The display server that goes away (Xvfb killed) while vellox uses it. With
# the terminal console, under the scope's window: SIGPIPE (a request written
# to the closed connection) does not end the program, the scope ends with
# the graphics error, the menu goes on in the terminal, the next F7 draws
# the picture in the terminal, and F10 ends with status 0. With the window
# console, whose screen is gone: the program ends through its way out with
# a hang-up's status, 129, the terminal it was started from as it was.
# Skipped (status 0) only when a program it needs is missing.
me=xgone
skipwithout="Xvfb xdotool tmux timeout"
. "$(dirname "$0")/lib/common.sh"

findwin() {
    for w in $(xdotool search --classname vellox 2>/dev/null); do
        [ "$(xdotool getwindowname "$w" 2>/dev/null)" = vellox ] && { echo "$w"; return 0; }
    done
    return 1
}
writecfg

case_="the scope's window"
xstart || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
DISPLAY=$xdisplay
export DISPLAY
start "LC_ALL=C.UTF-8 DISPLAY=$DISPLAY VELLOX_SIM=clock=virtual"
pid=$(velloxpid)
waitfor "F10 - exit"
acquire
waituntil 'findwin >/dev/null' 15 || fail "no vellox window appeared"
# A request written to a connection the server has already closed raises
# SIGPIPE before Xlib can see the connection broken; it must not end the
# program (past its way out, the terminal left raw).
kill -PIPE "$pid" || fail "cannot send SIGPIPE"
sleep 0.5
kill -0 "$pid" 2>/dev/null || fail "vellox ended on SIGPIPE"
xstop
waitfor "graphics error: window: the display server went away (DISPLAY=$DISPLAY)"
waitfor "press any key"
kill -0 "$pid" 2>/dev/null || fail "vellox ended with its display server"
keys Space
waitfor "F10 - exit"
# The next visit to the scope: the window cannot come back, the picture is
# drawn in the terminal.
acquire
waituntil 'hascell "$braille"' 10 || fail "no picture in the terminal after the window went"
keys Space
quit
expectterminal
grep -q "X connection\|XIO" "$tmp/stderr" && fail "Xlib's own words on standard error"

case_="the window console"
xstart || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
DISPLAY=$xdisplay
start "DISPLAY=$DISPLAY VELLOX_SIM=clock=virtual VELLOX_CONSOLE=window"
waituntil 'findwin >/dev/null' 15 || fail "no vellox window appeared"
win=$(findwin)
timeout 10 xdotool windowfocus --sync "$win" || fail "cannot focus the window"
timeout 10 xdotool key F7 && sleep 0.5 && timeout 10 xdotool key space || fail "xdotool key"
sleep 1
xstop
expectexit 129
expectterminal
grep -qF "vellox: the display server went away (DISPLAY=$DISPLAY)" "$tmp/stderr" ||
    fail "no word on standard error that the display server went away"
echo "$me: ok"
