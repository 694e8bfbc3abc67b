#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The views of the live scope and vellox view, as a user sees them, on the
# simulated unit:
# - f on a 1 kHz sine at 20 us (braille, 100 x 45): the spectrum's readout
#   puts its peak at 1.00 kHz, within one bin (78.125 Hz);
# - x on two equal sines in the window under Xvfb, X joining the pairs: the
#   pixels read back lie along the square's diagonal, a line;
# - vellox view of a numbered series that vellox capture recorded (noise
#   about 1 V, each sweep its own mean and RMS): End steps to its last
#   sweep, the bar says so and the strip shows that sweep's mean and RMS as
#   the file's own measurements give them; PgUp the one before;
# - a file that is no recording is refused in one line, status 2;
# - --png writes the picture, 640 x 608, without a screen.
# Skipped (status 0) only when a program it needs is missing.
me=views
skipwithout="Xvfb xdotool tmux timeout python3"
. "$(dirname "$0")/lib/common.sh"
xwin="$(dirname "$0")/lib/xwin.py"
check="$(dirname "$0")/viewscheck.py"
writecfg
home="XDG_CONFIG_HOME=$tmp/config HOME=$tmp"

ends() {
    keys q
    expectexit 0
    expectterminal
    expectclean
}

# ---- the spectrum, braille in 100 x 45 -------------------------------------------

case_="the spectrum"
panecols=100 panerows=45 velloxargs="scope --fresh --period 20"
start "LC_ALL=C.UTF-8 VELLOX_DISPLAY=terminal VELLOX_SIM=ch1=sine:1000:2 $home"
waitfor "800 us/div"
keys f
waitfor "peak CH1"
line=$(grep -F "peak CH1" "$tmp/screen")
python3 "$check" peak "$line" 1000 78.125 || fail "the spectrum's readout: $line"
ends

# ---- XY in the window ---------------------------------------------------------------

xstart || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
DISPLAY=$xdisplay
export DISPLAY
wins() {
    for w in $(xdotool search --classname vellox 2>/dev/null); do
        [ "$(xdotool getwindowname "$w" 2>/dev/null)" = vellox ] && echo "$w"
    done
}
xyshown() {
    timeout 10 python3 "$xwin" grab "$win" "$tmp/xy.rgb" >/dev/null 2>&1 &&
        python3 "$check" xyline "$tmp/xy.rgb" "$WIDTH" "$HEIGHT" "$S" >"$tmp/xy.why"
}

case_="XY"
panecols=80 panerows=25 velloxargs="scope --fresh --channels 2"
start "DISPLAY=$DISPLAY VELLOX_DISPLAY=window VELLOX_SIM='ch1=sine:500:2 ch2=sine:500:2' $home"
waituntil '[ -n "$(wins)" ]' 15 || fail "no vellox window appeared"
win=$(wins)
eval "$(timeout 10 xdotool getwindowgeometry --shell "$win")" || fail "no window geometry"
S=$((WIDTH / 640))
[ "$S" -ge 1 ] && [ "$HEIGHT" -eq $((608 * S)) ] || fail "the window is ${WIDTH}x${HEIGHT}, not a whole 640 x 608"
timeout 10 xdotool windowfocus --sync "$win" || fail "cannot focus the window"
# XY, its pairs joined (the dots of a sine at a tenth of the pairs' rate
# are ten points).
timeout 10 xdotool key x X
waituntil xyshown 10 || fail "XY of two equal sines: $(cat "$tmp/xy.why")"
timeout 10 xdotool key q
waituntil '[ -z "$(wins)" ]' 10 || fail "the window stayed open after q"
expectexit 0
expectclean

# ---- vellox view ---------------------------------------------------------------------

case_="vellox view"
mkdir "$tmp/rec" || fail "no folder for the recording"
(cd "$tmp" && VELLOX_SIM="strict=1 clock=virtual ch1=noise:1000:2:1" "$bin" capture --period 50 \
    --sweeps 5 --measure -o "$tmp/rec/n-%02d.csv" >/dev/null 2>"$tmp/capture.err") ||
    fail "vellox capture: $(cat "$tmp/capture.err")"
last=$(python3 "$check" mean "$tmp/rec/n-05.csv") || fail "$last"
before=$(python3 "$check" mean "$tmp/rec/n-04.csv") || fail "$before"
first=$(python3 "$check" mean "$tmp/rec/n-01.csv") || fail "$first"
[ "$last" != "$first" ] || fail "the series' first and last sweeps have the same mean: $last"
# The live scope's state, as the cases above left it: vellox view leaves it.
cp "$tmp/config/vellox/scope.conf" "$tmp/scope.conf.before" || fail "no state of the live scope"
panecols=100 panerows=45 velloxargs="view $tmp/rec/n-%02d.csv"
start "LC_ALL=C.UTF-8 VELLOX_DISPLAY=terminal $home"
waitfor "file 1/5  sweep 1/1  50 us 1 ch 6 V"
waitfor "$first"
keys End
waitfor "file 5/5  sweep 1/1"
waitfor "$last"
keys PageUp
waitfor "file 4/5"
waitfor "$before"
ends
cmp -s "$tmp/config/vellox/scope.conf" "$tmp/scope.conf.before" || fail "vellox view wrote the live scope's state"

case_="a foreign file"
if "$bin" view "$tmp/VELLOXII.CFG" >"$tmp/out" 2>"$tmp/err"; then st=0; else st=$?; fi
[ "$st" = 2 ] || fail "status $st, not 2"
[ "$(wc -l <"$tmp/err")" = 1 ] && grep -q "not a recording" "$tmp/err" || fail "said: $(cat "$tmp/err")"
[ ! -s "$tmp/out" ] || fail "wrote to standard output: $(cat "$tmp/out")"

case_="--png"
(cd "$tmp" && "$bin" view "$tmp/rec/n-%02d.csv" --png "$tmp/view.png" 2>"$tmp/err") ||
    fail "vellox view --png: $(cat "$tmp/err")"
python3 "$check" png "$tmp/view.png" 640 608 || fail "the picture"
echo "$me: ok"
