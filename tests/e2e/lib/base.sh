# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the end-to-end scripts (through common.sh and xterm.sh) and
# bench/run.sh: what needs neither vellox nor tmux. The caller sets "tmp", a
# private directory.

# waituntil CONDITION [SECONDS]: evaluates the shell condition every 50 ms
# for up to SECONDS (default 10); status 1 if it never held.
waituntil() {
    e2en=$(( ${2:-10} * 20 ))
    e2ei=0
    while [ "$e2ei" -lt "$e2en" ]; do
        eval "$1" && return 0
        sleep 0.05
        e2ei=$((e2ei + 1))
    done
    return 1
}

# Every process a script starts inherits this word in its environment, however
# deep it lies and whatever session or process group it makes for itself
# (tmux's server, xterm's and script(1)'s terminals and what runs in them):
# e2ereap, which the cleanups call on every way out, ends each that is left.
VELLOX_E2E_RUN=$$.$(date +%s%N)
export VELLOX_E2E_RUN
# The processes that carry the word, this shell left out, in e2epids. No
# subshell or pipeline: its own processes would carry the word too.
e2etagged() {
    grep -lszxF "VELLOX_E2E_RUN=$VELLOX_E2E_RUN" /proc/[0-9]*/environ >"$tmp/.tagged"
    e2epids=""
    while IFS=/ read -r _ _ e2ep _; do
        [ "$e2ep" = "$$" ] || e2epids="$e2epids $e2ep"
    done <"$tmp/.tagged"
}
# Ends them: SIGTERM (vellox gives its terminal back), then SIGKILL for any
# still there after two seconds.
e2ereap() {
    e2etagged
    [ -n "$e2epids" ] || return 0
    # shellcheck disable=SC2086
    kill -TERM $e2epids 2>/dev/null
    waituntil 'e2etagged; [ -z "$e2epids" ]' 2 && return 0
    # shellcheck disable=SC2086
    kill -KILL $e2epids 2>/dev/null
    return 0
}

# xstart [WxH]: an X server (Xvfb) of its own, its screen 1280x1024 unless
# given, on a free display number that Xvfb picks itself and writes to
# descriptor 3; sets xdisplay (":N"). Status 1
# when it has not started within 10 s, the reason in $tmp/xvfb.log. xstop
# ends it; a cleanup calls it whether or not one was started. -noreset: by
# default an X server resets when its last client leaves, and hangs up on a
# client that connects during the reset (vellox's window console then finds
# no display and wants a terminal, an xterm cannot open its display); a
# script's clients come and go (vellox, xterm, each xdotool), so one could
# connect just as the one before it had left.
xpid=""
xstart() {
    # A number left by an earlier server must not be taken for this one's.
    rm -f "$tmp/displayno"
    Xvfb -displayfd 3 -screen 0 "${1:-1280x1024}x24" -nolisten tcp -noreset 3>"$tmp/displayno" \
        >"$tmp/xvfb.log" 2>&1 &
    xpid=$!
    waituntil '[ -s "$tmp/displayno" ]' 10 || return 1
    xdisplay=:$(head -n1 "$tmp/displayno")
}
xstop() {
    [ -n "$xpid" ] && kill "$xpid" >/dev/null 2>&1 && wait "$xpid" 2>/dev/null
    xpid=""
}
