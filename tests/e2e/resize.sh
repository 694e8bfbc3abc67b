#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The terminal resized while the menu, the voltmeter and the scope (drawn in
# the terminal) run: nothing ends, the screen is drawn again, and the program
# goes on working at the old size once more; no resize that comes while the
# scope's picture is being sent is lost.
me=resize
. "$(dirname "$0")/lib/common.sh"
writecfg

resize() {
    tmux -S "$sock" resize-window -t vx -x "$1" -y "$2" || fail "cannot resize to $1 x $2"
}

# A resize to a larger and a smaller size and back; the text must show again
# after each, and at 60 x 15 the word that the terminal is too small (the
# text itself does not fit there once it is drawn again).
shake() {
    for size in "100 40" "60 15" "80 25"; do
        resize $size
        sleep 0.1
        kill -0 "$pid" 2>/dev/null || fail "vellox ended on a resize to $size"
        if [ "$size" = "60 15" ]; then waitfor "vellox needs an 80 x 25 terminal"; else waitfor "$1"; fi
    done
}

case_="resize in the menu"
start "VELLOX_SIM=clock=virtual VELLOX_DISPLAY=none"
pid=$(velloxpid)
waitfor "F10 - exit"
shake "F10 - exit"
keys F2
waitfor "CONTINOUS  Channels 2"
quit

case_="resize in the voltmeter"
start "VELLOX_SIM=clock=virtual VELLOX_DISPLAY=none"
pid=$(velloxpid)
keys F1
waitfor "Digital Voltmeter Mode"
shake "Digital Voltmeter Mode"
waitfor "Ch 2 "
keys Escape
quit

# The scope's picture in the terminal is braille cells (U+2800 block); the
# pane must hold them again after each resize.
case_="resize in the scope"
start "LC_ALL=C.UTF-8 VELLOX_SIM=clock=virtual VELLOX_DISPLAY=terminal"
pid=$(velloxpid)
acquire
for size in "100 40" "60 15" "80 25"; do
    resize $size
    sleep 0.2
    kill -0 "$pid" 2>/dev/null || fail "vellox ended on a resize to $size"
    waituntil 'hascell "$braille"' 5 || fail "no picture after a resize to $size"
done
keys x
quit

# Resizes that come while the picture is being sent must each reach the
# program. The pane's terminal is resized to 60 x 15 and back to 80 x 25
# straight through its device (tmux would hold back resizes that come
# close together), at varying moments of the sweeps: after each the picture
# is 80 cells wide again, and after the scope the menu has its whole width
# (its F6 line reaches column 78) with no word that the terminal is too
# small. A lost resize showed in about one of eight; the test makes eighty.
widest() {
    tmux -S "$sock" capture-pane -p -t vx 2>/dev/null |
        LC_ALL=C sed "s/$braille./B/g; s/[^B]//g" | awk '{ if (length > m) m = length } END { print m + 0 }'
}
start "LC_ALL=C.UTF-8 VELLOX_SIM=clock=virtual VELLOX_DISPLAY=terminal"
tty=$(tmux -S "$sock" display-message -p -t vx '#{pane_tty}')
round=1
while [ "$round" -le 10 ]; do
    case_="resizes while the picture is sent, round $round"
    waitfor "F10 - exit"
    acquire
    waituntil 'hascell "$braille"' 10 || fail "the scope drew nothing"
    for pause in 0 0.01 0.02 0.03 0.04 0.05 0.06 0.07; do
        stty -F "$tty" rows 15 cols 60 || fail "cannot resize the pane's terminal"
        sleep $pause
        stty -F "$tty" rows 25 cols 80 || fail "cannot resize the pane's terminal"
        waituntil '[ "$(widest)" = 80 ]' 3 ||
            fail "the picture is $(widest) cells wide in 80 columns (after $pause s at 60 x 15)"
    done
    keys x
    waitfor "F7  - ACQUIRE"
    onscreen "vellox needs an 80 x 25 terminal" && fail "told the terminal is too small after the scope"
    waituntil 'onscreen "Frequency 10.00 KHz" && onscreen "F10 - exit"' 5 ||
        fail "the menu is cut short after the scope"
    round=$((round + 1))
done
quit
echo "$me: ok"
