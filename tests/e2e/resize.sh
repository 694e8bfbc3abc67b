#!/bin/sh
# The terminal resized while the menu, the voltmeter and the scope (drawn in
# the terminal) run: nothing ends, the screen is drawn again, and the program
# goes on working at the old size once more.
me=resize
. "$(dirname "$0")/lib/common.sh"
writecfg

resize() {
    tmux -L "$sock" resize-window -t vx -x "$1" -y "$2" || fail "cannot resize to $1 x $2"
}

# A resize to a larger and a smaller size and back; the text must show again
# after each.
shake() {
    for size in "100 40" "60 15" "80 25"; do
        resize $size
        sleep 0.1
        kill -0 "$pid" 2>/dev/null || fail "vellox ended on a resize to $size"
        waitfor "$1"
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
echo "$me: ok"
