#!/bin/bash
# End to end: build/vellox in tmux with the simulated unit on the virtual
# clock, no picture shown and a snapshot written after every sweep. A sine
# triggered rising at 0 V with the trigger at 4/8 must cross the channel-1
# 0 V grid line (y = 159) at column 318. The PNG is read by the gtest binary
# snapshotcheck_test, built beside vellox.
set -u
bin=${1:?usage: snapshot.sh path/to/vellox}
# vellox runs in a directory of its own: the path must not be relative.
case $bin in /*) ;; *) bin="$PWD/$bin" ;; esac
checker="$(dirname "$bin")/snapshotcheck_test"
sock="vellox-snapshot-$$"
tmp=$(mktemp -d) || exit 1

cleanup() {
    tmux -L "$sock" kill-server >/dev/null 2>&1
    # vellox may still be writing its last snapshot as it goes down.
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        rm -rf "$tmp" 2>/dev/null && break
        sleep 0.2
    done
}
trap cleanup EXIT
trap "exit 1" INT TERM HUP

fail() {
    echo "FAIL: $*" >&2
    echo "--- pane:" >&2
    tmux -L "$sock" capture-pane -p -t vx 2>/dev/null >&2
    exit 1
}

command -v tmux >/dev/null || fail "tmux is not installed"
[ -x "$bin" ] || fail "no vellox at $bin"
[ -x "$checker" ] || fail "no snapshot checker at $checker"

# Waits up to $2 seconds (default 10) for the pane to show text $1.
waitfor() {
    local n=$(( ${2:-10} * 10 ))
    while [ $n -gt 0 ]; do
        tmux -L "$sock" capture-pane -p -t vx 2>/dev/null | grep -qF -- "$1" && return 0
        sleep 0.1
        n=$((n - 1))
    done
    fail "timed out waiting for: $1"
}

sim="clock=virtual range=6 ch1=sine:50:2 ch2=dc:0"
tmux -L "$sock" new-session -d -s vx -x 80 -y 25 -c "$tmp" \
    "env VELLOX_SIM='$sim' VELLOX_DISPLAY=none VELLOX_SNAPSHOT='$tmp/shot.png' '$bin'; echo \$? > '$tmp/status'; sleep 30" \
    || fail "tmux could not start"

# First start in an empty directory: no configuration file.
waitfor "CAN NOT OPEN CONFIG FILE"
tmux -L "$sock" send-keys -t vx Space
waitfor "F7  - ACQUIRE"

# F2 four times: continuous 1, continuous 2, single 1, single 2, normal 1.
for _ in 1 2 3 4; do tmux -L "$sock" send-keys -t vx F2; sleep 0.2; done
waitfor "SCOPE mode : NORM  Channels 1"
waitfor "TRIGGER level :  0.00"
waitfor "TRIGGER slope : +"
waitfor "TRIGGER position : 4/8"

tmux -L "$sock" send-keys -t vx F7
waitfor "configvellox ret"
tmux -L "$sock" send-keys -t vx Space

n=200
while [ ! -s "$tmp/shot.png" ] && [ $n -gt 0 ]; do sleep 0.1; n=$((n - 1)); done
[ -s "$tmp/shot.png" ] || fail "no snapshot written"
# The first picture of a visit (title, status line and grid) is saved before
# any trace; later ones replace it. The file is renamed into place whole, so
# a copy is always a complete picture; a few tries give the sweeps time.
ok=0
for _ in 1 2 3 4 5 6 7 8 9 10; do
    cp "$tmp/shot.png" "$tmp/check.png" || fail "cannot copy the snapshot"
    if VELLOX_CHECK_PNG="$tmp/check.png" "$checker" --gtest_brief=1 >"$tmp/check.out" 2>&1; then
        ok=1
        break
    fi
    sleep 0.3
done
[ $ok = 1 ] || { cat "$tmp/check.out" >&2; fail "snapshot check failed"; }

# Leave the scope and the program.
tmux -L "$sock" send-keys -t vx Space
waitfor "F7  - ACQUIRE"
tmux -L "$sock" send-keys -t vx F10
n=100
while [ ! -s "$tmp/status" ] && [ $n -gt 0 ]; do sleep 0.1; n=$((n - 1)); done
[ -s "$tmp/status" ] || fail "vellox did not end after F10"
[ "$(cat "$tmp/status")" = 0 ] || fail "exit status $(cat "$tmp/status")"
echo "PASS"
