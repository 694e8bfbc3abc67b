# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the end-to-end scripts: vellox in a tmux pane of its own (a tmux
# server per script on a socket of its own, 80 x 25), in a private directory,
# keys in with send-keys, the screen back with capture-pane. Every wait polls
# with a timeout. Source it after setting "me" to the script's name, and
# "skipwithout" to the programs without which the script is skipped (status
# 0) rather than failed; tmux is needed in any case. $1 of the script is the
# vellox binary. A script outside tests/e2e sets "e2elib" to this folder.
set -u
bin=${1:?usage: $me path/to/vellox}
case $bin in /*) ;; *) bin=$(pwd)/$bin ;; esac
for e2ep in ${skipwithout:-}; do
    command -v "$e2ep" >/dev/null 2>&1 || { echo "$me: SKIP: $e2ep is not installed"; exit 0; }
done
command -v tmux >/dev/null 2>&1 || { echo "$me: tmux is not installed" >&2; exit 1; }
[ -x "$bin" ] || { echo "$me: no program at $bin" >&2; exit 1; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/vellox-$me.XXXXXX") || exit 1
chmod 755 "$tmp"
# tmux's sockets lie in the test's own directory, and go with it.
sock=$tmp/tmux-0
. "${e2elib:-$(dirname "$0")/lib}/base.sh"
e2ecleanup() {
    tmux -S "$sock" kill-server >/dev/null 2>&1
    xstop
    [ -n "${e2eextra:-}" ] && eval "$e2eextra"
    e2ereap
    # vellox may still be writing a last snapshot as it goes down.
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        rm -rf "$tmp" 2>/dev/null && break
        sleep 0.2
    done
}
trap e2ecleanup EXIT
trap 'exit 1' INT TERM HUP PIPE

# The case being run, for the messages.
case_=""

# npy: a python3 that has numpy and pandas (python3-numpy and python3-pandas
# as Debian packages them), or "" after saying that their readers are not
# run.
findnumpy() {
    npy=""
    for e2ep in python3 /usr/bin/python3; do
        if "$e2ep" -c 'import numpy, pandas' >/dev/null 2>&1; then
            npy=$e2ep
            return
        fi
    done
    skip "numpy and pandas: python3-numpy and python3-pandas cannot be had, their readers not run"
}

# The rows of a window's picture: the frame's 480, and below them the
# strip's three text rows of 16 pixels, unless VELLOX_MEASURE=0 in the
# scripts' environment (it reaches every vellox they start) hides the strip.
if [ "${VELLOX_MEASURE:-1}" = 0 ]; then pictureh=480; else pictureh=528; fi

fail() {
    echo "$me: ${case_:+$case_: }$*" >&2
    # The pane as it is now: $tmp/screen holds only what the last wait for
    # text captured, which a wait for anything else (a window, a file)
    # leaves behind the program by however much it did since. When the
    # pane is gone, the last capture is all there is.
    if tmux -S "$sock" capture-pane -p -t vx >"$tmp/screen.now" 2>/dev/null; then
        echo "--- screen:" >&2
        cat "$tmp/screen.now" >&2
    else
        echo "--- last screen captured:" >&2
        cat "$tmp/screen" >&2 2>/dev/null
    fi
    echo "--- vellox's standard error:" >&2
    cat "$tmp/stderr" >&2 2>/dev/null
    exit 1
}

skip() {
    echo "$me: SKIP ${case_:+$case_: }$*"
}

screen() {
    tmux -S "$sock" capture-pane -p -t vx >"$tmp/screen" 2>/dev/null
}

# Whether the text shows on the screen now.
onscreen() {
    screen && grep -qF -- "$1" "$tmp/screen"
}

# Waits up to $2 seconds (default 10) for the text to show on the screen.
waitfor() {
    e2etext=$1
    waituntil 'onscreen "$e2etext"' "${2:-10}" || fail "timed out waiting for \"$1\""
}

# Whether a cell matches the pattern (bytes, a basic regular expression) in
# the screen captured with its colours as escape sequences.
hascell() {
    tmux -S "$sock" capture-pane -e -p -t vx >"$tmp/screen" 2>/dev/null &&
        LC_ALL=C grep -q -- "$1" "$tmp/screen"
}

# A braille character, as the scope's picture in the terminal is made of
# (U+2800..U+28FF, which UTF-8 writes as E2 A0..A3 xx).
braille=$(printf '\342[\240\241\242\243]')

keys() {
    tmux -S "$sock" send-keys -t vx "$@" || fail "send-keys $*"
}

# Writes the configuration file the program reads at start (LPT1 and the
# default colours unless given), so that no start-up message comes first.
# The program runs in $work, $tmp unless a script says otherwise.
writecfg() {
    printf '%s\n' "${1:-378}" 14 13 7 >"${work:-$tmp}/VELLOXII.CFG"
}

# start "ENV=... ENV=..." [PREFIX]: runs vellox in a fresh pane with the
# environment given (and the sanitizers' options and VELLOX_MEASURE passed
# on explicitly, as the tmux server does not hand its client's environment
# to the pane), PREFIX
# before it (e.g. setpriv ...). The simulated unit runs strict (strict=1
# before the words given, so a script may still say strict=0), and
# expectclean fails on a departure it reports. Standard error goes to
# $tmp/stderr. The pane is 80 x 25, or $panecols x $panerows when a script
# sets them; $velloxargs, when a script sets it, are vellox's arguments. When it ends, the pane records the exit status, the terminal settings and the
# cursor state, then shows a line to prove the terminal still takes text.
start() {
    tmux -S "$sock" kill-server >/dev/null 2>&1
    # A fresh socket for every pane: a server that is still going down on
    # the old socket would make the new one exit at once.
    nstart=$((${nstart:-0} + 1))
    sock=$tmp/tmux-$nstart
    rm -f "$tmp/status" "$tmp/stty" "$tmp/stderr" "$tmp/pid" "$tmp/sttybefore"
    cat >"$tmp/run" <<RUN
#!/bin/sh
# Ctrl+\\ and Ctrl+C reach the whole foreground group: the pane's shell must
# live on to record the status (a handler, not ignoring it, which vellox
# would inherit).
trap : QUIT INT
# A signal that dumps core leaves no core file.
ulimit -c 0
cd "${work:-$tmp}" || exit 99
stty -g >"$tmp/sttybefore"
echo \$\$ >"$tmp/pid"
echo "BEFORE-VELLOX"
env ASAN_OPTIONS="${ASAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" VELLOX_MEASURE="${VELLOX_MEASURE:-}" $1 ${2:-} sh -c 'VELLOX_SIM="strict=1 \${VELLOX_SIM:-}" exec "\$0" "\$@"' "$bin" ${velloxargs:-} 2>"$tmp/stderr"
st=\$?
stty -a >"$tmp/stty.tmp" 2>&1
stty -g >>"$tmp/stty.tmp" 2>&1
mv "$tmp/stty.tmp" "$tmp/stty"
echo "EXIT=\$st" >"$tmp/status"
echo "AFTER-VELLOX \$st"
exec sleep 600
RUN
    chmod +x "$tmp/run"
    tries=0
    until tmux -S "$sock" -f /dev/null new-session -d -s vx -x "${panecols:-80}" -y "${panerows:-25}" "$tmp/run"; do
        tries=$((tries + 1))
        [ "$tries" -lt 3 ] || fail "tmux could not start"
        sleep 0.2
    done
    i=0
    while [ ! -s "$tmp/pid" ] && [ "$i" -lt 100 ]; do sleep 0.05; i=$((i + 1)); done
    [ -s "$tmp/pid" ] || fail "the pane did not start"
}

# The pid of vellox: the child of the pane's shell.
velloxpid() {
    sh=$(cat "$tmp/pid")
    i=0
    while [ "$i" -lt 100 ]; do
        c=$(cat "/proc/$sh/task/$sh/children" 2>/dev/null | tr -s ' ' '\n' | head -n 1)
        [ -n "$c" ] && { echo "$c"; return 0; }
        sleep 0.05
        i=$((i + 1))
    done
    fail "vellox is not running"
}

# Waits up to 20 seconds for vellox to end and checks its exit status.
expectexit() {
    i=0
    while [ ! -s "$tmp/status" ] && [ "$i" -lt 400 ]; do sleep 0.05; i=$((i + 1)); done
    screen
    [ -s "$tmp/status" ] || fail "vellox did not end"
    grep -qx "EXIT=$1" "$tmp/status" || fail "exit status $(cat "$tmp/status"), wanted $1"
}

# After vellox ended: echo and line mode back, the cursor visible, the
# normal screen (not the alternate one) shown, the terminal settings those it
# started with, and text shown in the pane.
expectterminal() {
    [ -s "$tmp/stty" ] || fail "no terminal settings recorded"
    grep -qE '(^| )-echo( |$)' "$tmp/stty" && fail "echo left off: $(cat "$tmp/stty")"
    grep -qE '(^| )-icanon( |$)' "$tmp/stty" && fail "line mode left off: $(cat "$tmp/stty")"
    tail -n 1 "$tmp/stty" | cmp -s - "$tmp/sttybefore" || fail "terminal settings differ from those at start"
    waitfor "AFTER-VELLOX"
    c=$(tmux -S "$sock" display-message -p -t vx '#{cursor_flag}')
    [ "$c" = 1 ] || fail "cursor left hidden"
    a=$(tmux -S "$sock" display-message -p -t vx '#{alternate_on}')
    [ "$a" = 0 ] || fail "the terminal left on the alternate screen"
}

# A sanitizer report on standard error fails the case.
expectclean() {
    if grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$tmp/stderr" 2>/dev/null; then
        fail "sanitizer report"
    fi
    if grep -qF 'departure from the protocol' "$tmp/stderr" 2>/dev/null; then
        fail "the simulated unit saw the protocol departed from"
    fi
}

# F7 and a key after the set-up's report: the scope starts.
acquire() {
    keys F7
    waitfor "configvellox ret"
    keys Space
}

# Leaves the menu with F10 and checks the status 0.
quit() {
    waitfor "F10 - exit"
    keys F10
    expectexit 0
    expectclean
}
