#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# vellox scope, the live scope, as a user sees it, on the simulated unit:
# - braille in a 100 x 45 terminal: each key of the table changes what the
#   status bar says (the time per division, the trigger's level, slope and
#   position, the mode, RUN and STOP, the channels, the help over the
#   picture, a typed period), the trigger level's marker moves up its rows
#   at the right edge, AUTO with a DC input keeps sweeping;
# - the cursors' readouts of a stopped sweep against the same values worked
#   out from the recorder's file of that sweep (livecheck.py);
# - the settings kept in scope.conf and restored at the next run; a corrupt
#   file gives the defaults, one line at the end, and is left as it was;
# - autoset on square, sine and triangle inputs at three frequencies each
#   gives 2 to 5 cycles (by the file's period, and counted in its samples);
# - 80 x 25 holds the bar, the picture and the hints;
# - the window under Xvfb, pixels read back: the cursors' and the marker's
#   colours where they stand, the mouse moving a cursor (press, drag, wheel)
#   and the readouts below the frame drawn with the program's font as
#   livecheck.py says they should read; the window console, closed, keeps
#   the settings too.
# Skipped (status 0) only when a program it needs is missing.
me=live
skipwithout="Xvfb xdotool tmux timeout python3"
. "$(dirname "$0")/lib/common.sh"
xwin="$(dirname "$0")/lib/xwin.py"
check="$(dirname "$0")/livecheck.py"
font="$(cd "$(dirname "$0")/../.." && pwd)/platform/graphics/font.cpp"
[ -r "$font" ] || fail "no font source at $font"
writecfg
conf=$tmp/config/vellox/scope.conf
home="XDG_CONFIG_HOME=$tmp/config HOME=$tmp"

# Line $1 of the pane, its trailing blanks taken off.
row() { sed -n "$1p" "$tmp/screen" | sed 's/ *$//'; }
# The sweeps taken so far, from the bar's second line.
sweeps() { screen && row 2 | sed -n 's/^sweeps \([0-9]*\).*/\1/p'; }
# The first line whose last cell is yellow (the trigger channel's 14, which
# tmux gives as its bright yellow, or yellow and bold): the trigger level's
# marker stands above the trace there.
markrow() {
    tmux -S "$sock" capture-pane -e -p -t vx >"$tmp/colours" 2>/dev/null
    python3 "$check" lastcolumn "$tmp/colours" 3,11 | head -n 1
}
ends() {
    keys q
    expectexit 0
    expectterminal
    expectclean
}

# ---- the keys, braille in 100 x 45 ---------------------------------------------

case_="the keys"
panecols=100 panerows=45 velloxargs=scope
start "LC_ALL=C.UTF-8 VELLOX_DISPLAY=terminal VELLOX_SIM=ch1=dc:-3 $home"
waitfor "RUN    AUTO   AUTO   4.00 ms/div  1.50 V/div  0.00 V rise 4/8  6 V range"
# AUTO with a DC input, which never crosses the level: it keeps sweeping.
a=$(sweeps)
sleep 1.5
b=$(sweeps)
[ -n "$a" ] && [ -n "$b" ] && [ "$b" -ge $((a + 2)) ] || fail "AUTO stopped sweeping: $a then $b sweeps"
# The level's marker: 0 V at frame rows 155 to 163, cell rows 12 and 13 of
# the 39 the picture has below the bar's two lines, so line 15; at +3 V
# (two divisions up) rows 92 to 100, line 10.
waituntil '[ "$(markrow)" = 15 ]' 5 || fail "the level's marker is on line $(markrow), not 15"
keys PageUp PageUp
waitfor "+3.00 V rise 4/8"
waituntil '[ "$(markrow)" = 10 ]' 5 || fail "the level's marker is on line $(markrow), not 10"
while read -r k want; do
    keys "$k"
    waitfor "$want" 5
done <<'KEYS'
Right 5.00 ms/div
Left 4.00 ms/div
Left 2.00 ms/div
Right 4.00 ms/div
Down +2.85 V rise
S-Down +1.35 V rise
0 0.00 V rise
e 0.00 V fall 4/8
> 0.00 V fall 5/8
< 0.00 V fall 4/8
m NORMAL AUTO
m SINGLE SINGLE
m RUN    AUTO
Space STOP   AUTO
Space RUN    AUTO
2 CH2  Vpp
1 RUN    AUTO
KEYS
waituntil 'screen && ! grep -q "CH2  Vpp" "$tmp/screen"' 5 || fail "channel 2 stayed on 1"
# The help's two pages, then none.
keys '?'
waitfor "Keys of the live scope, page 1/2"
waitfor "Left Right    time per division"
keys '?'
waitfor "Keys of the live scope, page 2/2"
waitfor "q Esc F10     quit"
keys '?'
waituntil 'screen && ! grep -q "Keys of the live scope" "$tmp/screen"' 5 || fail "the help stayed"
# The statistics' table of every value over the picture, its two pages, then
# none; r starts the statistics again.
keys i
waitfor "CH1 Vpp"
keys i
waitfor "CH1 fall"
keys i
waituntil 'screen && ! grep -q "CH1 fall" "$tmp/screen"' 5 || fail "the table stayed"
keys r
waitfor "statistics started again"
keys t 2 0 0
waitfor "period in us (20 to 267): 200_"
keys Enter
waitfor "RUN    AUTO   AUTO   8.00 ms/div"
ends

# ---- the cursors' readouts of a stopped sweep ---------------------------------------

case_="the cursors' readouts"
velloxargs="scope --fresh --channels 2"
start "LC_ALL=C.UTF-8 VELLOX_DISPLAY=terminal VELLOX_RECORD=$tmp/last.csv $home"
waitfor "TRIG'D"
keys Space
waitfor "STOP   AUTO"
# t1 three samples right, t2 a division left: columns 163 and 440.
keys c l l l Tab H
waitfor "t2 +12.2 ms"
# The sweep shown is the last the recorder wrote, once it stopped.
waituntil 'python3 "$check" readouts "$tmp/last.csv" 163 440 191 63 >"$tmp/want" 2>&1 && screen &&
    [ "$(row 43)" = "$(sed -n 1p "$tmp/want")" ] && [ "$(row 44)" = "$(sed -n 2p "$tmp/want")" ]' 5 ||
    fail "the readouts are \"$(row 43)\" and \"$(row 44)\", the sweep's file says \"$(cat "$tmp/want")\""
# The rest of the cursors' keys: the level cursors on channel 2, the gate,
# Home (t1 then, after Tab Tab Tab, back on t1), a PNG of the screen.
while read -r k want; do
    keys "$k"
    waitfor "$want" 5
done <<'KEYS'
v dV -6.00 V (CH2)
g (CH2)  gated
Tab (CH2)  gated
Tab (CH2)  gated
Tab (CH2)  gated
Home t1 -31.8 ms
p saved vellox-0001.png
KEYS
[ -s "$tmp/vellox-0001.png" ] || fail "no picture of the screen in the working directory"
ends
grep -qx "t1=0" "$conf" && grep -qx "t2=440" "$conf" && grep -qx "channels=2" "$conf" &&
    grep -qx "cursors=on" "$conf" && grep -qx "gate=on" "$conf" && grep -qx "levelchannel=2" "$conf" ||
    fail "scope.conf: $(cat "$conf")"

case_="the settings restored"
velloxargs=scope
start "LC_ALL=C.UTF-8 VELLOX_DISPLAY=terminal $home"
waitfor "t1 -31.8 ms  t2 +12.2 ms"
waitfor "CH2  Vpp"
ends

case_="a corrupt scope.conf"
printf 'period=125\n[scope]\n' >"$conf"
cp "$conf" "$tmp/conf.orig"
start "LC_ALL=C.UTF-8 VELLOX_DISPLAY=terminal $home"
waitfor "RUN    AUTO   TRIG'D 4.00 ms/div"
onscreen "t1 " && fail "the cursors of the file before came back"
ends
grep -qF "scope.conf: not a state file of vellox's live scope; the live scope started from its defaults and left the file as it is" "$tmp/stderr" ||
    fail "no line at the end: $(cat "$tmp/stderr")"
cmp -s "$conf" "$tmp/conf.orig" || fail "the corrupt file was changed: $(cat "$conf")"
rm -f "$conf"

case_="Ctrl+C"
velloxargs="scope --fresh --period 125"
start "LC_ALL=C.UTF-8 VELLOX_DISPLAY=terminal $home"
waitfor "RUN    AUTO   TRIG'D 5.00 ms/div"
keys s
waitfor "STOP   SINGLE TRIG'D"
keys C-c
expectexit 130
expectterminal
expectclean
grep -qx "period=125" "$conf" && grep -qx "mode=single" "$conf" || fail "scope.conf after Ctrl+C: $(cat "$conf")"
rm -f "$conf"

# ---- autoset ---------------------------------------------------------------------------

for wave in square:30 square:120 square:300 sine:20 sine:150 sine:350 triangle:25 triangle:90 triangle:260; do
    case_="autoset, $wave Hz"
    hz=${wave#*:}
    rm -f "$tmp/auto.csv"
    velloxargs="scope --fresh --period 50"
    start "LC_ALL=C.UTF-8 VELLOX_DISPLAY=terminal VELLOX_SIM=ch1=$wave:3 VELLOX_RECORD=$tmp/auto.csv $home"
    waitfor "sweeps "
    keys a
    waitfor "autoset: CH1"
    chosen=$(row 2 | sed -n 's/.* \([0-9]*\) us (.*/\1/p')
    [ -n "$chosen" ] || fail "no period in \"$(row 2)\""
    waitfor "RUN    AUTO   TRIG'D"
    keys Space
    waitfor "STOP"
    waituntil 'grep -q "^# sample period: $chosen us" "$tmp/auto.csv" 2>/dev/null &&
        python3 "$check" cycles "$tmp/auto.csv" "$hz" >"$tmp/cycles" 2>&1' 5 ||
        fail "$(cat "$tmp/cycles" 2>/dev/null), autoset said \"$(row 2)\""
    ends
done

# ---- 80 x 25 -------------------------------------------------------------------------------

case_="80 x 25"
panecols=80 panerows=25 velloxargs="scope --fresh"
start "LC_ALL=C.UTF-8 VELLOX_DISPLAY=terminal $home"
waitfor "RUN    AUTO   TRIG'D"
waituntil 'screen && row 25 | grep -q "^? help  Space run/stop"' 5 || fail "no hints on the last line: $(row 25)"
# The picture from line 3 (its first row holds the title as text) to 24.
last=$(LC_ALL=C grep -n "$braille" "$tmp/screen" | tail -n 1 | cut -d: -f1)
[ "$last" = 24 ] || fail "the picture ends on line $last, not 24"
row 3 | grep -q "TARVONIC VELLOX" || fail "line 3 is \"$(row 3)\", not the picture's title"
ends

# ---- the window ---------------------------------------------------------------------

xstart || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
DISPLAY=$xdisplay
export DISPLAY
wins() {
    for w in $(xdotool search --classname vellox 2>/dev/null); do
        [ "$(xdotool getwindowname "$w" 2>/dev/null)" = vellox ] && echo "$w"
    done
}
# pixel X Y: the colour of frame pixel (X, Y) in the window, below the bar.
pixel() { timeout 10 python3 "$xwin" pixel "$win" "$((X0 + $1 * S)),$((Y0 + (32 + $2) * S))"; }
# The readouts below the frame: the two lines livecheck.py makes of the
# sweep's file for the cursors given, in the font, at picture row 560.
readoutsshown() {
    python3 "$check" readouts "$tmp/w.csv" "$@" >"$tmp/want" 2>&1 &&
        timeout 20 python3 "$xwin" rows "$win" "$tmp/want" "$font" 608 560 >"$tmp/match" 2>&1
}

case_="the window"
panecols=80 panerows=25 velloxargs="scope --fresh --channels 2"
start "DISPLAY=$DISPLAY VELLOX_DISPLAY=window VELLOX_RECORD=$tmp/w.csv $home"
waituntil '[ -n "$(wins)" ]' 15 || fail "no vellox window appeared"
win=$(wins)
eval "$(timeout 10 xdotool getwindowgeometry --shell "$win")" || fail "no window geometry"
S=$((WIDTH / 640))
[ "$S" -ge 1 ] && [ "$HEIGHT" -eq $((608 * S)) ] || fail "the window is ${WIDTH}x${HEIGHT}, not a whole 640 x 608"
X0=0 Y0=0
timeout 10 xdotool windowfocus --sync "$win" || fail "cannot focus the window"
# The level's marker at the right edge, channel 1's yellow, at 0 V's row.
waituntil '[ "$(pixel 639 159)" = ffff55 ]' 10 || fail "no marker at 0 V: $(pixel 639 159)"
timeout 10 xdotool key Prior
waituntil '[ "$(pixel 639 128)" = ffff55 ]' 10 || fail "no marker at +1.5 V: $(pixel 639 128)"
timeout 10 xdotool key c
waituntil '[ "$(pixel 160 250)" = 55ff55 ]' 10 || fail "no cursor t1 at column 160: $(pixel 160 250)"
timeout 10 xdotool key space
# Stopped, the sweep shown is the last the recorder wrote.
waituntil 'readoutsshown 160 480 191 63' 10 || fail "before the mouse: $(cat "$tmp/match") / $(cat "$tmp/want")"
# A press nearest t2 (80 columns off; V2 is 177 rows off) puts it there,
# a drag takes it on, a step of the wheel one sample more.
timeout 10 xdotool mousemove --window "$win" $((400 * S)) $(((32 + 400) * S)) click 1
waituntil 'readoutsshown 160 400 191 63' 10 || fail "after the press: $(cat "$tmp/match") / $(cat "$tmp/want")"
[ "$(pixel 400 250)" = 55ff55 ] || fail "no cursor at column 400: $(pixel 400 250)"
timeout 10 xdotool mousedown 1 mousemove --window "$win" $((410 * S)) $(((32 + 400) * S)) \
    mousemove --window "$win" $((420 * S)) $(((32 + 400) * S)) mouseup 1
waituntil 'readoutsshown 160 420 191 63' 10 || fail "after the drag: $(cat "$tmp/match") / $(cat "$tmp/want")"
timeout 10 xdotool click 4
waituntil 'readoutsshown 160 421 191 63' 10 || fail "after the wheel: $(cat "$tmp/match") / $(cat "$tmp/want")"
timeout 10 xdotool key q
waituntil '[ -z "$(wins)" ]' 10 || fail "the window stayed open after q"
expectexit 0
expectclean
grep -qx "t2=421" "$conf" || fail "scope.conf: $(cat "$conf")"

case_="the window console"
(
    cd "$tmp" || exit 99
    env XDG_CONFIG_HOME="$tmp/config" HOME="$tmp" VELLOX_SIM=strict=1 "$bin" scope --period 50 \
        </dev/null >"$tmp/winout" 2>"$tmp/winerr"
    echo "$?" >"$tmp/winstatus"
) &
e2eextra='[ -n "$(wins)" ] && for w in $(wins); do timeout 5 python3 "$xwin" close "$w"; done'
waituntil '[ -n "$(wins)" ]' 15 || fail "no vellox window appeared: $(cat "$tmp/winerr")"
win=$(wins)
# The console's window takes the rows of the live screen beside the frame.
waituntil 'eval "$(timeout 10 xdotool getwindowgeometry --shell "$win")" && [ $((HEIGHT % 608)) = 0 ]' 10 ||
    fail "the window console is ${WIDTH}x${HEIGHT}, not a whole 640 x 608"
S=$((WIDTH / 640))
X0=$(((WIDTH - 640 * S) / 2)) Y0=$(((HEIGHT - 608 * S) / 2))
waituntil '[ "$(pixel 160 250)" = 55ff55 ]' 10 || fail "the cursors of the last run are not there"
timeout 5 python3 "$xwin" close "$win"
waituntil '[ -s "$tmp/winstatus" ]' 10 || fail "the window console did not end"
[ "$(cat "$tmp/winstatus")" = 0 ] || fail "status $(cat "$tmp/winstatus"): $(cat "$tmp/winerr")"
grep -qx "period=50" "$conf" || fail "scope.conf: $(cat "$conf")"

echo "$me: ok"
