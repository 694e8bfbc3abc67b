#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The README's pictures of the window console, from real runs under Xvfb:
# tools/windowpictures.sh BUILD makes docs/window-menu.png (the menu as the
# window shows it), docs/window-scope.png (F7 in the same window, the strip
# of measurements below the frame) and docs/window-strip.png (two channels,
# channel 2 a 50 Hz pulse a quarter cycle ahead of the sine, so that delay
# and phase are measured too), and docs/window-live.png (vellox scope, the
# live scope, two channels, stopped, with its cursors). Xvfb's screen is
# small enough that the window comes at scale 1, 640 x 528 (640 x 608 for
# the live scope's rows).
set -u
build=${1:?usage: tools/windowpictures.sh BUILD}
case $build in /*) ;; *) build=$(pwd)/$build ;; esac
here=$(cd "$(dirname "$0")/.." && pwd)
for p in Xvfb xdotool python3; do
    command -v "$p" >/dev/null 2>&1 || { echo "windowpictures: $p is missing, no window pictures"; exit 0; }
done
tmp=$(mktemp -d "${TMPDIR:-/tmp}/vellox-windowpictures.XXXXXX") || exit 1
. "$here/tests/e2e/lib/base.sh"
vpid=""
cleanup() {
    [ -n "$vpid" ] && kill "$vpid" 2>/dev/null
    xstop
    rm -rf "$tmp"
}
trap cleanup EXIT
xwin=$here/tests/e2e/lib/xwin.py

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$tmp/displayno" >"$tmp/xvfb.log" 2>&1 &
xpid=$!
waituntil '[ -s "$tmp/displayno" ]' 10 || { echo "windowpictures: Xvfb did not start" >&2; exit 1; }
DISPLAY=:$(head -n1 "$tmp/displayno")
export DISPLAY
printf '378\n14\n13\n7\n' >"$tmp/VELLOXII.CFG"

# run SIMWORDS [ARGS]: vellox in the window console on the simulated unit;
# the live scope's settings in a directory of the run's own.
win=""
run() {
    (cd "$tmp" && XDG_CONFIG_HOME="$tmp/config" VELLOX_SIM="clock=virtual $1" exec "$build/vellox" ${2:-} \
        </dev/null >/dev/null 2>"$tmp/err") &
    vpid=$!
    win=""
    waituntil 'win=$(xdotool search --classname vellox 2>/dev/null | head -n 1); [ -n "$win" ]' 15 ||
        { echo "windowpictures: no window: $(cat "$tmp/err")" >&2; exit 1; }
    sleep 1
}
# The scope, from the menu, grabbed into docs/$1 after a few sweeps.
scope() {
    xdotool key --window "$win" F7
    sleep 0.5
    xdotool key --window "$win" space
    sleep 2
    python3 "$xwin" grab "$win" "$here/docs/$1" || exit 1
    xdotool key --window "$win" space
    sleep 0.5
}
closewin() {
    python3 "$xwin" close "$win"
    wait "$vpid"
    vpid=""
}

run ""
python3 "$xwin" grab "$win" "$here/docs/window-menu.png" || exit 1
scope window-scope.png
closewin
run "ch2=square:50:2.5:0:25%:90deg"
xdotool key --window "$win" F2
sleep 0.3
scope window-strip.png
closewin
run "" "scope --fresh --channels 2"
xdotool key --window "$win" c
sleep 0.5
xdotool key --window "$win" space
sleep 1
xdotool key --window "$win" l l l l l l l l l l Tab H H H
sleep 0.5
python3 "$xwin" grab "$win" "$here/docs/window-live.png" || exit 1
closewin
echo "windowpictures: docs/window-menu.png docs/window-scope.png docs/window-strip.png docs/window-live.png"
