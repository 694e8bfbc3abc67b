# Shared by the scripts that run vellox in a real xterm under Xvfb (sixel.sh,
# xtermkeys.sh): a private $tmp, the X server helpers of base.sh, the xterm's
# pid with xtstop, a cleanup on every way out, and fail, which shows vellox's
# standard error and xterm's own output (and keeps $tmp in $KEEP when set).
# Source it after setting "me" and checking the programs the script needs.
tmp=$(mktemp -d "${TMPDIR:-/tmp}/vellox-$me.XXXXXX") || exit 1
. "$(dirname "$0")/lib/base.sh"
xtpid=""
xtstop() {
    [ -n "$xtpid" ] && kill "$xtpid" >/dev/null 2>&1 && wait "$xtpid" 2>/dev/null
    xtpid=""
}
xtermcleanup() {
    xtstop
    xstop
    rm -rf "$tmp"
}
trap xtermcleanup EXIT
trap 'exit 1' INT TERM HUP

case_=""
fail() {
    echo "$me: ${case_:+$case_: }$*" >&2
    echo "--- vellox's standard error:" >&2
    cat "$tmp/stderr" >&2 2>/dev/null
    echo "--- xterm's output:" >&2
    cat "$tmp/xterm.log" >&2 2>/dev/null
    [ -n "${KEEP:-}" ] && cp -r "$tmp" "$KEEP"
    exit 1
}
