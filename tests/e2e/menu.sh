#!/bin/sh
# The menu in a real terminal: tmux runs vellox at 80 x 25 in a fresh
# directory, keys go in with send-keys and the screen comes back with
# capture-pane. First start (no VELLOXII.CFG, so the message and a key), F9
# and a key, F2, then F10 with exit status 0.
set -u
bin=${1:?usage: menu.sh path/to/vellox}
case $bin in /*) ;; *) bin=$(pwd)/$bin ;; esac
command -v tmux >/dev/null 2>&1 || { echo "menu.sh: tmux is not installed" >&2; exit 1; }

sock=vellox-menu-e2e-$$
tmp=$(mktemp -d "${TMPDIR:-/tmp}/vellox-menu-e2e.XXXXXX") || exit 1
cleanup() {
    tmux -L "$sock" kill-server >/dev/null 2>&1
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

fail() {
    echo "menu.sh: $*" >&2
    echo "--- last screen:" >&2
    cat "$tmp/screen" >&2 2>/dev/null
    exit 1
}

# Waits up to 10 seconds for the text to show on the screen.
waitfor() {
    i=0
    while [ "$i" -lt 100 ]; do
        if tmux -L "$sock" capture-pane -p -t vx >"$tmp/screen" 2>/dev/null &&
            grep -qF -- "$1" "$tmp/screen"; then
            return 0
        fi
        sleep 0.1
        i=$((i + 1))
    done
    fail "timed out waiting for \"$1\""
}

keys() {
    tmux -L "$sock" send-keys -t vx "$@" || fail "send-keys $*"
}

cat >"$tmp/run" <<RUN
#!/bin/sh
cd "$tmp" || exit 99
VELLOX_SIM=clock=virtual VELLOX_DISPLAY=none "$bin"
echo "EXIT=\$?" >"$tmp/status"
RUN
chmod +x "$tmp/run"

tmux -L "$sock" -f /dev/null new-session -d -s vx -x 80 -y 25 "$tmp/run" ||
    fail "tmux could not start"
tmux -L "$sock" set-option -t vx remain-on-exit on >/dev/null 2>&1

waitfor "CAN NOT OPEN CONFIG FILE - USING DEFAULTS - PRESS ANY KEY"
keys Space
waitfor "F10 - exit"
grep -qF "F2  - SCOPE mode : CONTINOUS  Channels 1" "$tmp/screen" || fail "menu without its defaults"
grep -qF "TARVONIC VELLOX II Rev 1.0" "$tmp/screen" || fail "menu without its title"

keys F9
waitfor "555-0147"
grep -qF "TARVONIC" "$tmp/screen" || fail "info screen without the maker"
keys q
waitfor "F10 - exit"

keys F2
waitfor "CONTINOUS  Channels 2"

keys F10
i=0
while [ ! -s "$tmp/status" ] && [ "$i" -lt 100 ]; do
    sleep 0.1
    i=$((i + 1))
done
[ -s "$tmp/status" ] || fail "vellox did not end after F10"
grep -qx "EXIT=0" "$tmp/status" || fail "exit status: $(cat "$tmp/status")"
[ ! -e "$tmp/VELLOXII.CFG" ] || fail "a configuration file was written without F8"
echo "menu.sh: ok"
