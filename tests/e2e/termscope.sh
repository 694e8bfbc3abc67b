#!/bin/sh
# The scope drawn into the terminal: tmux runs vellox at 80 x 25 with
# VELLOX_DISPLAY=terminal in a UTF-8 locale. After F7 the pane holds braille
# cells in the trace colour (14, bright yellow) and in the grid colour (7,
# light grey); a key brings the menu back whole; F10 ends with status 0.
set -u
bin=${1:?usage: termscope.sh path/to/vellox}
case $bin in /*) ;; *) bin=$(pwd)/$bin ;; esac
for p in tmux; do
    command -v "$p" >/dev/null 2>&1 || { echo "termscope.sh: SKIP: $p is not installed"; exit 0; }
done

sock=vellox-termscope-e2e-$$
tmp=$(mktemp -d "${TMPDIR:-/tmp}/vellox-termscope-e2e.XXXXXX") || exit 1
cleanup() {
    tmux -L "$sock" kill-server >/dev/null 2>&1
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

fail() {
    echo "termscope.sh: $*" >&2
    echo "--- last screen:" >&2
    cat "$tmp/screen" >&2 2>/dev/null
    exit 1
}

# Polls a condition (a shell command) ten times a second, for up to $2 s.
waituntil() {
    i=0
    while [ "$i" -lt $(($2 * 10)) ]; do
        eval "$1" && return 0
        sleep 0.1
        i=$((i + 1))
    done
    return 1
}

# The pane with its colours as escape sequences.
pane() { tmux -L "$sock" capture-pane -e -p -t vx >"$tmp/screen" 2>/dev/null; }
onscreen() { pane && grep -qF -- "$1" "$tmp/screen"; }
hascell() { pane && LC_ALL=C grep -q -- "$1" "$tmp/screen"; }
waitfor() { waituntil "onscreen '$1'" 10 || fail "timed out waiting for \"$1\""; }
keys() { tmux -L "$sock" send-keys -t vx "$@" || fail "send-keys $*"; }

# A colour escape followed by a braille character (U+2800..U+28FF, which
# UTF-8 writes as E2 A0..A3 xx).
trace=$(printf '\033\\[93m\342[\240\241\242\243]')
grid=$(printf '\033\\[37m\342[\240\241\242\243]')
anybraille=$(printf '\342[\240\241\242\243]')

cat >"$tmp/run" <<RUN
#!/bin/sh
cd "$tmp" || exit 99
LC_ALL=C.UTF-8 VELLOX_SIM=clock=virtual VELLOX_DISPLAY=terminal "$bin"
echo "EXIT=\$?" >"$tmp/status"
RUN
chmod +x "$tmp/run"

tmux -u -L "$sock" -f /dev/null new-session -d -s vx -x 80 -y 25 "$tmp/run" ||
    fail "tmux could not start"
tmux -L "$sock" set-option -t vx remain-on-exit on >/dev/null 2>&1

waitfor "CAN NOT OPEN CONFIG FILE - USING DEFAULTS - PRESS ANY KEY"
keys Space
waitfor "F10 - exit"
keys F7
waitfor "configvellox"
keys Space
waituntil 'hascell "$trace"' 10 || fail "no trace cells in the trace colour"
hascell "$grid" || fail "no grid cells in the grid colour"
onscreen "F10 - exit" && fail "the menu shows through the picture"

keys Space
waituntil '! hascell "$anybraille"' 10 || fail "the picture stayed after a key"
waitfor "F10 - exit"
onscreen "F7  - ACQUIRE" || fail "the menu did not come back whole"
keys F10
waituntil '[ -s "$tmp/status" ]' 10 || fail "vellox did not end after F10"
grep -qx "EXIT=0" "$tmp/status" || fail "exit status $(cat "$tmp/status")"
echo "termscope.sh: ok"
exit 0
