#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The scope drawn into the terminal: vellox with VELLOX_DISPLAY=terminal in a
# UTF-8 locale. After F7 the pane holds braille cells in the trace colour
# (14, bright yellow) and in the grid colour (7, light grey), the title and
# the status line as text, on a black background set by the program itself
# rather than left to the terminal's theme; a key brings the menu back
# whole; F10 ends with status 0. LC_CTYPE=UTF-8, which the system lacks,
# gets the braille picture too.
me=termscope
skipwithout=tmux
. "$(dirname "$0")/lib/common.sh"

# A colour escape followed by a braille character.
trace=$(printf '\033\\[93m')$braille
grid=$(printf '\033\\[37m')$braille

start "LC_ALL=C.UTF-8 VELLOX_SIM=clock=virtual VELLOX_DISPLAY=terminal"
waitfor "CAN NOT OPEN CONFIG FILE - USING DEFAULTS - PRESS ANY KEY"
keys Space
waitfor "F10 - exit"
acquire
waituntil 'hascell "$trace"' 10 || fail "no trace cells in the trace colour"
hascell "$grid" || fail "no grid cells in the grid colour"
waitfor "TARVONIC VELLOX"
# The defaults: continuous, 100 us, and the simulated unit's 6 V range.
waitfor "MODE cont  X:  4.000 ms/div  Y:  1.50 V/div"
screen
[ "$(grep -c 'MODE cont' "$tmp/screen")" = 1 ] || fail "the status line is not on one row"
# Every cell of the 80 x 25 picture on black.
tmux -S "$sock" capture-pane -e -N -p -t vx >"$tmp/cells" || fail "capture-pane -e"
python3 "$(dirname "$0")/lib/cellbg.py" <"$tmp/cells" >"$tmp/bg" || fail "cannot read the cells"
awk 'NR <= 25 && ($2 != 80 || $3 != 0) { bad = 1; print } END { exit bad }' "$tmp/bg" >&2 ||
    fail "cells without the black background"
onscreen "F10 - exit" && fail "the menu shows through the picture"

keys Space
waituntil '! hascell "$braille"' 10 || fail "the picture stayed after a key"
waitfor "F10 - exit"
onscreen "F7  - ACQUIRE" || fail "the menu did not come back whole"
quit

# A locale this system does not have that asks for UTF-8 (a Mac's
# LC_CTYPE=UTF-8 over ssh): the picture is braille all the same, in C.UTF-8.
case_="LC_CTYPE=UTF-8"
writecfg
start "LC_ALL= LANG= LC_CTYPE=UTF-8 VELLOX_SIM=clock=virtual VELLOX_DISPLAY=terminal"
waitfor "F10 - exit"
acquire
waituntil 'hascell "$trace"' 10 || fail "no braille picture in the trace colour"
keys Space
quit
[ -s "$tmp/stderr" ] && fail "a message at exit: $(cat "$tmp/stderr")"
echo "$me: ok"
