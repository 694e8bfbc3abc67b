#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The strip of measurements beside the picture, and the trend file, as a
# user sees them, on the simulated unit with the virtual clock:
# - braille in an 80 x 28 terminal: the picture in the 25 rows an 80 x 25
#   terminal has, the strip's lines in the three rows below it (one channel,
#   then two with delay and phase); an 80 x 25 terminal keeps the whole
#   picture and shows no strip; with VELLOX_MEASURE=0 the picture takes every
#   row and no strip shows;
# - the window, of the terminal console and of the window console: the
#   strip's rows below the frame, read back from X11, are the known line
#   drawn with the program's 8 x 16 font, pixel for pixel, and the window is
#   a whole multiple of 640 x 528;
# - VELLOX_TREND beside VELLOX_RECORD: read with Python's csv module, one
#   row for each recorded sweep, its fields those of the same sweep's file,
#   channel 1's values as the strip showed them (trendcheck.py);
# (A bad VELLOX_MEASURE or VELLOX_TREND is refused at start: badenv.sh.)
# Skipped (status 0) only when a program it needs is missing.
me=strip
skipwithout="Xvfb xdotool tmux timeout python3"
. "$(dirname "$0")/lib/common.sh"
xwin="$(dirname "$0")/lib/xwin.py"
font="$(cd "$(dirname "$0")/../.." && pwd)/platform/graphics/font.cpp"
[ -r "$font" ] || fail "no font source at $font"
writecfg

# The unit's default channel 1, a 4 V, 50 Hz sine on the 6 V range at the
# menu's 100 us, as the strip shows it: its extremes 127 +- 85 counts of
# 6/128 V, 7.97 V apart; the mean of its whole cycles 0; its RMS 4 / sqrt 2
# = 2.83 V; 50 Hz; duty 50 %.
sine="CH1  Vpp 7.97 V  mean 0.00 V  RMS 2.83 V  f 50.0 Hz  duty 50.0 %"

# Line $1 of the pane, its trailing blanks taken off.
row() { sed -n "$1p" "$tmp/screen" | sed 's/ *$//'; }
# The last row of the pane that holds braille: the picture's bottom row.
braillerows() { LC_ALL=C grep -n "$braille" "$tmp/screen" | tail -n 1 | cut -d: -f1; }

case_="braille, 80 x 28, one channel"
panerows=28
start "LC_ALL=C.UTF-8 VELLOX_SIM=clock=virtual VELLOX_DISPLAY=terminal"
waitfor "F10 - exit"
acquire
# Sampled at 100 us, about one sweep in nine has an RMS that rounds to
# 2.82 V: the rows are read from one capture that shows the line, not from
# a capture after the one the wait saw, which a later sweep may have
# redrawn.
waituntil 'screen && [ "$(row 26)" = "$sine" ]' 10 || fail "row 26 is \"$(row 26)\", not \"$sine\""
[ -z "$(row 27)$(row 28)" ] || fail "rows 27 and 28 are not blank: $(row 27) / $(row 28)"
[ "$(braillerows)" = 25 ] || fail "the picture has $(braillerows) rows, not 25"
keys Space
waitfor "F10 - exit"
quit

case_="braille, 80 x 28, two channels"
# Channel 2 the same sine a quarter cycle ahead: 5 ms and 90 degrees
# before channel 1 (within the strip's digits and the sampling).
start "LC_ALL=C.UTF-8 VELLOX_SIM='clock=virtual ch2=sine:50:4:0:90deg' VELLOX_DISPLAY=terminal"
waitfor "F10 - exit"
keys F2
waitfor "CONTINOUS  Channels 2"
acquire
waitfor "CH1->CH2"
screen
row 26 | grep -q "^CH1  Vpp 7.97 V  mean .* f 50.0 Hz  duty 50.0 %$" || fail "row 26 is \"$(row 26)\""
row 27 | grep -q "^CH2  Vpp 7.97 V  mean .* f 50.0 Hz  duty 50.0 %$" || fail "row 27 is \"$(row 27)\""
row 28 | grep -qE "^CH1->CH2  delay -(4\.9[5-9]|5\.0[0-5]) ms  phase -(89\.[5-9]|90\.[0-5]) deg$" ||
    fail "row 28 is \"$(row 28)\""
[ "$(braillerows)" = 25 ] || fail "the picture has $(braillerows) rows, not 25"
keys Space
quit

case_="braille, 80 x 25"
panerows=25
start "LC_ALL=C.UTF-8 VELLOX_SIM=clock=virtual VELLOX_DISPLAY=terminal"
waitfor "F10 - exit"
acquire
waitfor "TARVONIC VELLOX"
sleep 0.5
onscreen "Vpp" && fail "an 80 x 25 terminal shows the strip"
[ "$(braillerows)" = 25 ] || fail "the picture has $(braillerows) rows, not 25"
keys Space
quit

case_="braille, 80 x 28, VELLOX_MEASURE=0"
panerows=28
start "LC_ALL=C.UTF-8 VELLOX_SIM=clock=virtual VELLOX_DISPLAY=terminal VELLOX_MEASURE=0"
waitfor "F10 - exit"
acquire
waitfor "TARVONIC VELLOX"
sleep 0.5
onscreen "Vpp" && fail "the strip shows with VELLOX_MEASURE=0"
[ "$(braillerows)" = 28 ] || fail "the picture has $(braillerows) rows, not 28"
keys Space
quit

case_="trend file"
mkdir "$tmp/rec"
start "LC_ALL=C.UTF-8 VELLOX_SIM=clock=virtual VELLOX_DISPLAY=terminal VELLOX_TREND='$tmp/trend.csv' VELLOX_RECORD='$tmp/rec/r-%d.csv'"
waitfor "F10 - exit"
acquire
waitfor "$sine"
waituntil '[ -s "$tmp/rec/r-3.csv" ]' 10 || fail "fewer than three sweeps recorded"
keys Space
quit
python3 "$(dirname "$0")/trendcheck.py" "$tmp/trend.csv" "$tmp/rec/r-{}.csv" "$sine" 2>"$tmp/check" ||
    fail "$(cat "$tmp/check")"

# ---- the window ------------------------------------------------------------------

xstart || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
DISPLAY=$xdisplay
export DISPLAY
printf '%s\n' "$sine" >"$tmp/lines"
wins() {
    for w in $(xdotool search --classname vellox 2>/dev/null); do
        [ "$(xdotool getwindowname "$w" 2>/dev/null)" = vellox ] && echo "$w"
    done
}
# The window is 640 x 528 at a whole scale, and its strip shows the line.
stripshown() {
    stripwin=$1
    eval "$(timeout 10 xdotool getwindowgeometry --shell "$stripwin")" || fail "no window geometry"
    s=$((WIDTH / 640))
    [ "$s" -ge 1 ] && [ "$HEIGHT" -eq $((528 * s)) ] || fail "the window is ${WIDTH}x${HEIGHT}"
    waituntil 'timeout 20 python3 "$xwin" strip "$stripwin" "$tmp/lines" "$font" 528 >"$tmp/match" 2>&1' 10 ||
        fail "the strip is not the line drawn with the font: $(cat "$tmp/match")"
}

case_="the scope's window"
panerows=25
start "DISPLAY=$DISPLAY VELLOX_SIM=clock=virtual VELLOX_DISPLAY=window"
waitfor "F10 - exit"
acquire
waituntil '[ -n "$(wins)" ]' 15 || fail "no vellox window appeared"
stripshown "$(wins)"
timeout 10 xdotool windowfocus --sync "$(wins)" || fail "cannot focus the window"
timeout 10 xdotool key space || fail "xdotool key failed"
waituntil '[ -z "$(wins)" ]' 10 || fail "the window stayed open after a key"
quit

case_="the window console"
(
    cd "$tmp" || exit 99
    env VELLOX_SIM=clock=virtual "$bin" </dev/null >"$tmp/winout" 2>"$tmp/winerr"
    echo "$?" >"$tmp/winstatus"
) &
e2eextra='[ -n "$(wins)" ] && for w in $(wins); do timeout 5 python3 "$xwin" close "$w"; done'
waituntil '[ -n "$(wins)" ]' 15 || fail "no vellox window appeared: $(cat "$tmp/winerr")"
win=$(wins)
sleep 0.3
timeout 10 xdotool key --window "$win" F7 || fail "xdotool key F7"
sleep 0.3
timeout 10 xdotool key --window "$win" space || fail "xdotool key space"
stripshown "$win"
timeout 10 python3 "$xwin" close "$win" || fail "cannot send the close request"
waituntil '[ -s "$tmp/winstatus" ]' 20 || fail "vellox in the window did not end"
[ "$(cat "$tmp/winstatus")" = 0 ] || fail "the window console ended with $(cat "$tmp/winstatus")"
grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$tmp/winerr" &&
    fail "sanitizer report: $(cat "$tmp/winerr")"

case_=""
echo "$me: ok"
