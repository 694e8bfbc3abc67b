#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The scope in a terminal that shows sixel graphics: xterm as a VT340 under
# Xvfb, vellox inside it (no display server in its environment, so the
# terminal's answer decides). After F7 the xterm window's pixels are the
# snapshot of the same sweep at the scale that fits, pixel for pixel, and
# the text row below the picture holds the strip's line (not with
# VELLOX_MEASURE=0); a resize redraws at the new scale; leaving the scope
# brings the text back whole. A VT340 too small for the picture gets braille
# unless sixel is asked for by name; the README's xterm command holds the
# picture. The same xterm without the VT340 id gets the braille picture.
# Skipped (status 0) only when a program it needs is missing.
set -u
me=sixel
bin=${1:?usage: $me path/to/vellox}
case $bin in /*) ;; *) bin=$(pwd)/$bin ;; esac
for p in Xvfb xterm xdotool python3 script timeout; do
    command -v "$p" >/dev/null 2>&1 || { echo "$me: SKIP: $p is not installed, no terminal with sixel graphics to try"; exit 0; }
done
checker=$(dirname "$bin")/sixelcheck
[ -x "$bin" ] || { echo "$me: no program at $bin" >&2; exit 1; }
[ -x "$checker" ] || { echo "$me: no checker at $checker" >&2; exit 1; }

. "$(dirname "$0")/lib/xterm.sh"

xstart 1400x1100 || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
DISPLAY=$xdisplay
export DISPLAY

# The configuration (LPT1, channel 1 yellow, channel 2 magenta, grid light
# grey) so that the menu comes first; a steady input, so that every sweep
# draws the same picture and the snapshot is the sweep on the screen.
printf '%s\n' 378 14 13 7 >"$tmp/VELLOXII.CFG"
cat >"$tmp/run" <<RUN
#!/bin/sh
cd "$tmp" || exit 99
echo "\$WINDOWID" >"$tmp/winid.tmp" && mv "$tmp/winid.tmp" "$tmp/winid"
# script(1) keeps what vellox writes to the terminal in a log.
env -u DISPLAY ASAN_OPTIONS="${ASAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" \
    VELLOX_SIM=ch1=dc:2 VELLOX_SNAPSHOT="$tmp/shot.png" \$(cat "$tmp/env") \
    script -q -e -f -c "'$bin' 2>'$tmp/stderr'" "$tmp/log"
echo \$? >"$tmp/status"
RUN
chmod +x "$tmp/run"

# The window's pixels as RGB bytes (prints its width and height).
grab() { timeout 20 python3 "$(dirname "$0")/lib/xwin.py" grab "$win" "$tmp/screen.rgb"; }

# term [XTERM OPTIONS]: xterm of 110 x 40 cells (unless the options say
# otherwise) with vellox in it, and $velloxenv in its environment; no inner
# border, so that the picture starts at the window's corner; images up to
# twice the frame.
rows=40
velloxenv=""
term() {
    rm -f "$tmp/winid" "$tmp/log" "$tmp/shot.png" "$tmp/status" "$tmp/stderr"
    echo "$velloxenv" >"$tmp/env"
    xterm -b 0 -geometry 110x$rows "$@" -bg black -fg grey \
        -xrm 'XTerm*maxGraphicSize: 2000x2000' -e "$tmp/run" >"$tmp/xterm.log" 2>&1 &
    xtpid=$!
    waituntil '[ -s "$tmp/winid" ]' 15 || fail "xterm did not start"
    win=$(cat "$tmp/winid")
    waitlog "F10 - exit" 1
    timeout 10 xdotool windowfocus --sync "$win" || fail "cannot focus the xterm window"
}
key() { timeout 10 xdotool key "$@" || fail "xdotool key $*"; }
# waitlog TEXT N: until the log holds TEXT at least N times.
waitlog() {
    waituntil "[ \$(grep -aoF -- '$1' '$tmp/log' 2>/dev/null | wc -l) -ge $2 ]" 15 ||
        fail "timed out waiting for \"$1\" (${2}x) in what vellox wrote"
}
# Opens the scope (F7, then a key past the configuration line) and waits
# for the first sweep's snapshot and a few more sweeps.
scope() {
    key F7
    waitlog configvellox 1
    key space
    waituntil '[ -s "$tmp/shot.png" ]' 15 || fail "the scope drew nothing"
    sleep 1.5
}
# The scale that fits the window now, one text row left below the picture.
scalefor() {
    awk -v w="$1" -v h="$2" -v r=$rows 'BEGIN {
        sx = int(w / 640); sy = int((h - int(h / r)) / 480); s = sx < sy ? sx : sy
        print s < 1 ? 1 : s }'
}
# Whether the window shows the snapshot at the scale that fits it.
matches() {
    size=$(grab) || fail "cannot read the window"
    set -- $size
    scale=$(scalefor "$1" "$2")
    "$checker" "$tmp/shot.png" "$tmp/screen.rgb" "$1" "$2" "$scale" >"$tmp/check" 2>&1
}
leave() {
    key F10
    waituntil '[ -s "$tmp/status" ]' 10 || fail "vellox did not end after F10"
    [ "$(cat "$tmp/status")" = 0 ] || fail "vellox ended with status $(cat "$tmp/status")"
    wait "$xtpid" 2>/dev/null
    xtpid=""
}

case_="xterm as a VT340"
term -ti vt340
scope
waituntil matches 15 || fail "$(cat "$tmp/check")"
[ "$scale" = 1 ] || fail "a 110 x $rows xterm should show scale 1, not $scale"
grep -aq "$(printf '\033P')" "$tmp/log" || fail "no sixel picture in what vellox wrote"

case_="the strip below the picture"
# 2 V on the 6 V range is sample 127 + 43, 2.02 V; a steady input has no
# frequency. The line goes to the first text row below the picture (rows
# of the window's height / $rows pixels), and it shows there: that row has
# pixels of the text's colour.
line="CH1  Vpp 0.00 V  mean 2.02 V  RMS 2.02 V  f --  duty --"
set -- $(grab) || fail "cannot read the window"
cellh=$(($2 / rows))
first=$(( (480 * scale + cellh - 1) / cellh ))
at=$(printf '\033[%d;1H\033[0m' $((first + 1)))
if [ "${VELLOX_MEASURE:-1}" = 0 ]; then
    grep -aqF "CH1  Vpp" "$tmp/log" && fail "the strip went to the terminal with VELLOX_MEASURE=0"
else
    grep -aqF "$at$line" "$tmp/log" || fail "no \"$line\" at row $((first + 1)) in what vellox wrote"
    python3 -c '
import sys
b = open(sys.argv[1], "rb").read()
w, y0, y1 = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
lit = sum(1 for i in range(3 * w * y0, 3 * w * y1, 3) if b[i] > 0x80 and b[i + 1] > 0x80)
sys.exit(0 if lit > 100 else 1)' "$tmp/screen.rgb" "$1" $((first * cellh)) $(((first + 1) * cellh)) ||
        fail "row $((first + 1)) of the window shows no text"
fi

case_="resized to fit twice the frame"
timeout 10 xdotool windowsize "$win" 1300 1000 || fail "cannot resize the xterm window"
waituntil 'matches && [ "$scale" = 2 ]' 15 || fail "not redrawn at scale 2: $(cat "$tmp/check")"

case_="back in the menu"
key space
waitlog "F10 - exit" 2
# No pixel of the trace's yellow is left of the picture, once the terminal
# has drawn what it was sent.
noyellow() {
    grab >/dev/null || fail "cannot read the window"
    python3 -c '
import sys
b = open(sys.argv[1], "rb").read()
n = sum(1 for i in range(0, len(b), 3) if b[i] > 0xF0 and b[i+1] > 0xF0 and b[i+2] < 0x70)
sys.exit(1 if n else 0)' "$tmp/screen.rgb"
}
waituntil noyellow 10 || fail "the picture stays on the screen after the scope"
leave

# A terminal whose pixels cannot hold the picture (80 x 25 cells of xterm's
# default 6 x 13 font): the automatic choice takes braille; sixel asked for
# by name is drawn all the same, and a line after the end says it did not
# fit.
sixelin() { grep -aq "$(printf '\033P')" "$tmp/log"; }
braillein() { LC_ALL=C grep -aq "$(printf '\342[\240\241\242\243]')" "$tmp/log"; }
case_="xterm as a VT340 too small for the picture"
velloxenv="LC_ALL=C.UTF-8"
term -ti vt340 -geometry 80x25
scope
braillein || fail "no braille picture"
sixelin && fail "a sixel picture in a terminal too small for it"
key space
waitlog "F10 - exit" 2
leave
[ -s "$tmp/stderr" ] && fail "a message at exit: $(cat "$tmp/stderr")"

case_="sixel asked for in a terminal too small for it"
velloxenv="LC_ALL=C.UTF-8 VELLOX_DISPLAY=sixel"
term -ti vt340 -geometry 80x25
scope
sixelin || fail "no sixel picture although VELLOX_DISPLAY=sixel"
key space
waitlog "F10 - exit" 2
leave
grep -q "vellox: the sixel picture (640 x 480) was larger than the terminal" "$tmp/stderr" ||
    fail "no word at exit that the picture did not fit"
[ "$(grep -c 'larger than the terminal' "$tmp/stderr")" = 1 ] || fail "said more than once"

# The README's command: a terminal of 80 x 25 cells that holds the picture.
case_="the README's xterm"
readme=$(dirname "$0")/../../README.md
cmd=$(grep -m1 '^xterm -ti vt340' "$readme") || fail "no xterm command in the README"
velloxenv="LC_ALL=C.UTF-8"
eval "set -- ${cmd#xterm}"
term "$@"
scope
sixelin || fail "no sixel picture in the README's xterm ($cmd)"
key space
waitlog "F10 - exit" 2
leave
[ -s "$tmp/stderr" ] && fail "a message at exit: $(cat "$tmp/stderr")"
velloxenv=""

case_="xterm with its own id"
term
scope
LC_ALL=C grep -aq "$(printf '\342[\240\241\242\243]')" "$tmp/log" || fail "no braille picture"
grep -aq "$(printf '\033P')" "$tmp/log" && fail "a sixel picture went to a terminal that did not ask for it"
key space
waitlog "F10 - exit" 2
leave
echo "$me: ok"
