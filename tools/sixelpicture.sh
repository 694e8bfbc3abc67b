#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The README's sixel picture, from a real run: tools/sixelpicture.sh BUILD
# makes docs/sixel.png, the scope in an xterm started as a VT340 under Xvfb
# (a 50 Hz sine of 2 V on the 6 V range, the strip of measurements in the
# text rows below the picture). The simulated unit runs on the virtual
# clock, so no pause of a loaded machine shows in the trace.
set -u
build=${1:?usage: tools/sixelpicture.sh BUILD}
case $build in /*) ;; *) build=$(pwd)/$build ;; esac
here=$(cd "$(dirname "$0")/.." && pwd)
for p in Xvfb xterm xdotool python3 script; do
    command -v "$p" >/dev/null 2>&1 || { echo "sixelpicture: $p is missing, no sixel picture"; exit 0; }
done
tmp=$(mktemp -d "${TMPDIR:-/tmp}/vellox-sixelpicture.XXXXXX") || exit 1
. "$here/tests/e2e/lib/base.sh"
xtpid=""
cleanup() {
    [ -n "$xtpid" ] && kill "$xtpid" 2>/dev/null
    xstop
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$tmp/displayno" >"$tmp/xvfb.log" 2>&1 &
xpid=$!
waituntil '[ -s "$tmp/displayno" ]' 10 || { echo "sixelpicture: Xvfb did not start" >&2; exit 1; }
DISPLAY=:$(head -n1 "$tmp/displayno")
export DISPLAY
printf '378\n14\n13\n7\n' >"$tmp/VELLOXII.CFG"
cat >"$tmp/run" <<RUN
#!/bin/sh
printf '%s' "\$WINDOWID" >"$tmp/winid"
cd "$tmp" && VELLOX_SIM="clock=virtual range=6 ch1=sine:50:2" VELLOX_DISPLAY=sixel \
    script -q -e -f -c "'$build/vellox' 2>'$tmp/stderr'" "$tmp/log"
RUN
chmod +x "$tmp/run"
# No inner border, so that the picture starts at the window's corner.
xterm -ti vt340 -b 0 -geometry 110x42 -bg black -fg grey \
    -xrm 'XTerm*maxGraphicSize: 2000x2000' -e "$tmp/run" >"$tmp/xterm.log" 2>&1 &
xtpid=$!
waituntil '[ -s "$tmp/winid" ]' 15 || { echo "sixelpicture: xterm did not start" >&2; exit 1; }
win=$(cat "$tmp/winid")
waituntil 'grep -aq "F10 - exit" "$tmp/log" 2>/dev/null' 15 || { echo "sixelpicture: no menu" >&2; exit 1; }
xdotool windowfocus --sync "$win" >/dev/null 2>&1
xdotool key F7
waituntil 'grep -aq configvellox "$tmp/log" 2>/dev/null' 15 || { echo "sixelpicture: no scope" >&2; exit 1; }
xdotool key space
sleep 2
python3 "$here/tests/e2e/lib/xwin.py" grab "$win" "$here/docs/sixel.png" || exit 1
xdotool key space
sleep 0.5
xdotool key F10
sleep 0.5
echo "sixelpicture: docs/sixel.png"
