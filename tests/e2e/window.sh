#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The scope in a desktop window: Xvfb is the display server, tmux gives
# vellox its terminal. F7 opens the window; its pixels, read back from the X
# server, show the grid in the grid colour (7, light grey) on black, and
# after a resize to 60 x 20 more than the picture (the frame, and the
# strip's rows below it unless VELLOX_MEASURE=0) the whole picture at scale
# 1 centred on black; a key sent to the window closes the scope and the
# window, and so does the desktop's close request; F10 ends with status 0.
# Skipped (status 0) only when a program it needs is missing.
me=window
skipwithout="Xvfb xdotool tmux timeout"
. "$(dirname "$0")/lib/common.sh"

xstart || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
DISPLAY=$xdisplay
export DISPLAY

start "DISPLAY=$DISPLAY VELLOX_SIM=clock=virtual VELLOX_DISPLAY=window VELLOX_SNAPSHOT='$tmp/shot.png'"
waitfor "CAN NOT OPEN CONFIG FILE - USING DEFAULTS - PRESS ANY KEY"
keys Space
waitfor "F10 - exit"
acquire

# Searched by class (name searches miss a UTF-8 title in the C locale),
# then checked by its title.
findwin() {
    for w in $(xdotool search --classname vellox 2>/dev/null); do
        [ "$(xdotool getwindowname "$w" 2>/dev/null)" = vellox ] && { echo "$w"; return 0; }
    done
    return 1
}
waituntil 'findwin >/dev/null' 15 || fail "no vellox window appeared"
win=$(findwin)
[ -n "$win" ] || fail "no vellox window appeared"
waituntil '[ -s "$tmp/shot.png" ]' 10 || fail "the scope drew nothing"

# The window's own pixels, read from the X server: a vertical and a
# horizontal grid line (frame x = 40, y = 447) and the background beside them.
# The spots are frame pixels, scaled (the middle of each block).
eval "$(timeout 10 xdotool getwindowgeometry --shell "$win")" || fail "no window geometry"
scale=$((WIDTH / 640))
[ "$scale" -ge 1 ] && [ "$HEIGHT" -eq $((pictureh * scale)) ] ||
    fail "window is ${WIDTH}x${HEIGHT}, not a whole multiple of 640x$pictureh"
if command -v python3 >/dev/null 2>&1; then
    # The colours at frame pixels, each the middle of its block at the scale.
    pixels() {
        pxs=$1
        shift
        pxspots=""
        for pxs_ in "$@"; do
            pxspots="$pxspots $(( ${pxs_%,*} * pxs + pxs / 2 )),$(( ${pxs_#*,} * pxs + pxs / 2 ))"
        done
        timeout 10 python3 "$(dirname "$0")/lib/xwin.py" pixel "$win" $pxspots
    }
    got=$(pixels "$scale" 40,300 320,447 20,300 20,470) ||
        fail "could not read the window's pixels"
    [ "$got" = "aaaaaa aaaaaa 000000 000000" ] ||
        fail "grid pixels are $got, not light grey on black"

    # Resized to 700 x (picture + 20) the window holds the whole picture at
    # scale 1, centred on black: the corners of the grid at (30 + x, 10 + y).
    rh=$((pictureh + 20))
    timeout 10 xdotool windowsize --sync "$win" 700 "$rh" >/dev/null 2>&1 ||
        timeout 10 xdotool windowsize "$win" 700 "$rh" || fail "cannot resize the window"
    spots="30,489 669,489 669,40 30,40 70,300 10,300 690,300 350,5 350,$((rh - 5))"
    want="aaaaaa aaaaaa aaaaaa aaaaaa aaaaaa 000000 000000 000000 000000"
    waituntil 'got=$(pixels 1 $spots) && [ "$got" = "$want" ]' 10 ||
        fail "after a resize to 700 x $rh the pixels are $got, not $want"
else
    echo "$me: python3 missing, the window's pixels are not checked"
fi

timeout 10 xdotool windowfocus --sync "$win" || fail "cannot focus the window"
timeout 10 xdotool key space || fail "xdotool key failed"
waituntil '! findwin >/dev/null' 10 ||
    fail "the window stayed open after a key"
waituntil '! onscreen configvellox' 10 || fail "the menu did not come back"

# Closing the scope's window (WM_DELETE_WINDOW, as a desktop's close button
# sends it) ends the scope as a key does.
if command -v python3 >/dev/null 2>&1; then
    waitfor "F10 - exit"
    acquire
    waituntil 'findwin >/dev/null' 15 || fail "no vellox window appeared the second time"
    timeout 10 python3 "$(dirname "$0")/lib/xwin.py" close "$(findwin)" || fail "cannot send the close request"
    waituntil '! findwin >/dev/null' 10 || fail "the window stayed open after the close request"
    waituntil '! onscreen configvellox' 10 || fail "the menu did not come back after closing the window"
fi
quit
echo "$me: ok"
