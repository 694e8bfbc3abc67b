# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the scripts that run vellox in a real xterm under Xvfb (sixel.sh,
# xtermkeys.sh): a private $tmp, the X server helpers of base.sh, the xterm's
# pid with xtstop, a cleanup on every way out that also ends what runs in the
# xterm (script(1) and vellox keep their own terminal when the xterm goes),
# and fail, which shows vellox's standard error and xterm's own output (and
# keeps $tmp in $KEEP when set). Source it after setting "me" and checking
# the programs the script needs; a script outside tests/e2e sets "e2elib" to
# this folder.
tmp=$(mktemp -d "${TMPDIR:-/tmp}/vellox-$me.XXXXXX") || exit 1
. "${e2elib:-$(dirname "$0")/lib}/base.sh"
xtpid=""
xtstop() {
    [ -n "$xtpid" ] && kill "$xtpid" >/dev/null 2>&1 && wait "$xtpid" 2>/dev/null
    xtpid=""
}
xtermcleanup() {
    xtstop
    xstop
    e2ereap
    rm -rf "$tmp"
}
trap xtermcleanup EXIT
trap 'exit 1' INT TERM HUP PIPE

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
