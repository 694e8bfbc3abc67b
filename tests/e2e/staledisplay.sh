#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# A DISPLAY with no server behind it (a stale one after ssh -X): SDL's
# offscreen fallback is refused. With VELLOX_DISPLAY unset the scope's
# picture goes to the terminal as braille; with VELLOX_DISPLAY=window the
# scope says "graphics error: ..." naming the display and waits for a key,
# on one row, the rest of a longer reason told at exit; nothing is written
# to standard error over the terminal's screen.
# Without a terminal either, there is no console: status 2 and a message.
me=staledisplay
skipwithout=tmux
. "$(dirname "$0")/lib/common.sh"

# A display number with no server: no socket, no lock file.
n=99
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
writecfg

case_="VELLOX_DISPLAY unset"
start "LC_ALL=C.UTF-8 DISPLAY=:$n VELLOX_SIM=clock=virtual"
waitfor "F10 - exit"
acquire
waituntil 'hascell "$braille"' 10 || fail "no braille picture in the terminal"
keys Space
waitfor "F10 - exit"
quit
# Nothing was written over the terminal's screen on the way (SDL trying
# other display systems complains on standard error).
# (The leak checker's list of suppressions used, under ASan, is no such
# complaint: it comes at exit, after the terminal is given back.)
grep -v -e '^-*$' -e '^Suppressions used:' -e '^ *count  *bytes template' -e '^ *[0-9][0-9]*  *[0-9][0-9]* ' \
    "$tmp/stderr" >"$tmp/complaints"
[ -s "$tmp/complaints" ] && fail "standard error: $(cat "$tmp/complaints")"

case_="VELLOX_DISPLAY=window"
start "LC_ALL=C.UTF-8 DISPLAY=:$n VELLOX_SIM=clock=virtual VELLOX_DISPLAY=window"
waitfor "F10 - exit"
acquire
waitfor "graphics error: window: no display server answers (DISPLAY=:$n)"
waitfor "press any key"
keys Space
waitfor "F10 - exit"
quit

case_="a reason longer than the row"
# The x11 driver named, with no server: SDL's own reason is added, and the
# line would run past column 80. The screen shows it shortened on one row,
# "press any key" on the next; the whole is told at exit.
start "LC_ALL=C.UTF-8 DISPLAY=:$n SDL_VIDEODRIVER=x11 VELLOX_SIM=clock=virtual VELLOX_DISPLAY=window"
waitfor "F10 - exit"
acquire
waitfor "press any key"
shown="graphics error: window: no display server answers (DISPLAY=:$n) ..."
sed 's/ *$//' "$tmp/screen" | grep -A1 -x -F -- "$shown" | tail -n 1 | grep -qx "press any key" ||
    fail "not on one row: \"$shown\" then \"press any key\""
keys Space
waitfor "F10 - exit"
quit
grep -q "^vellox: graphics error: window: no display server answers (DISPLAY=:$n): ." "$tmp/stderr" ||
    fail "the whole reason was not told at exit"

case_="SDL_VIDEODRIVER=offscreen asked for"
# Named by the user, the offscreen driver is taken: the scope runs with no
# picture and no error.
start "LC_ALL=C.UTF-8 DISPLAY=:$n SDL_VIDEODRIVER=offscreen VELLOX_SIM=clock=virtual VELLOX_DISPLAY=window VELLOX_SNAPSHOT=$tmp/shot.png"
waitfor "F10 - exit"
acquire
waituntil '[ -s "$tmp/shot.png" ]' 10 || fail "the scope did not run"
onscreen "graphics error" && fail "the offscreen driver was refused though named"
keys Space
waitfor "F10 - exit"
quit

case_="no terminal"
(cd "$tmp" && DISPLAY=:$n VELLOX_SIM=clock=virtual timeout 20 "$bin" </dev/null >"$tmp/out" 2>"$tmp/err")
st=$?
[ "$st" -eq 2 ] || fail "status $st, not 2: $(cat "$tmp/err")"
grep -qx "vellox: standard input and output must be a terminal" "$tmp/err" ||
    fail "standard error: $(cat "$tmp/err")"
echo "$me: ok"
