#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# A script that fails, or is ended by a signal, leaves nothing running: each
# case runs a small script on the e2e library that starts vellox and then
# fails on purpose, and afterwards no process of its is left, found both by
# its command line (every one names this test's directory) and by a word in
# its environment. The cases: vellox in tmux with a process that left its
# parent behind; vellox under script(1) in an xterm, which keeps its own
# terminal when the xterm is gone; SIGTERM while the script waits; the
# reader of its output gone (SIGPIPE, as when ctest goes).
me=leftovers
skipwithout="pgrep"
. "$(dirname "$0")/lib/common.sh"
lib=$(cd "$(dirname "$0")/lib" && pwd)

# The program under a name in this test's directory, so that the command
# line of whatever runs it names the directory.
mkdir "$tmp/bin" "$tmp/inner"
ln -s "$bin" "$tmp/bin/vellox"
mark=leftovers.$$

# left: the processes of the case just run, as "PID command line" lines.
left() {
    {
        pgrep -f -- "$tmp/" || :
        grep -lszxF "VELLOX_LEFTOVERS=$mark" /proc/[0-9]*/environ |
            sed -n 's|^/proc/\([0-9]*\)/environ$|\1|p'
    } | sort -u | while read -r p; do
        [ "$p" = "$$" ] && continue
        c=$(tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null) || continue
        [ -n "$c" ] && echo "$p $c"
    done
}
# End what a failed case left, so the next case starts clean.
e2eextra='for p in $(left | cut -d" " -f1); do kill -9 "$p" 2>/dev/null; done'

# runinner NAME [pipe]: runs $tmp/NAME.sh on the library, in the background;
# sets ipid and the files of its output and its status. With "pipe" its
# output goes through a pipe whose reader ends after the first line.
runinner() {
    iout=$tmp/$1.out istatus=$tmp/$1.status
    rm -f "$istatus"
    (
        if [ "${2:-}" = pipe ]; then
            {
                VELLOX_LEFTOVERS=$mark TMPDIR=$tmp/inner e2elib=$lib outer=$tmp \
                    sh "$tmp/$1.sh" "$tmp/bin/vellox" 2>&1
                echo $? >"$istatus"
            } | head -n 1 >"$iout"
        else
            VELLOX_LEFTOVERS=$mark TMPDIR=$tmp/inner e2elib=$lib outer=$tmp \
                sh "$tmp/$1.sh" "$tmp/bin/vellox" >"$iout" 2>&1
            echo $? >"$istatus"
        fi
    ) &
    ipid=$!
}
# expectnothingleft: the script ended with status 1, and nothing of it is
# left within 10 s of its end.
expectnothingleft() {
    waituntil '[ -s "$istatus" ]' 60 || fail "the script did not end: $(cat "$iout")"
    wait "$ipid" 2>/dev/null
    [ "$(cat "$istatus")" = 1 ] || fail "the script ended with status $(cat "$istatus"), not 1: $(cat "$iout")"
    waituntil '[ -z "$(left)" ]' 10 || fail "left running after the script ended:
$(left)
--- the script's output:
$(cat "$iout")"
}

case_="vellox in tmux, a process left by its parent"
cat >"$tmp/tmuxfail.sh" <<'EOF'
me=tmuxfail
. "$e2elib/common.sh"
writecfg
start "VELLOX_SIM=clock=virtual VELLOX_DISPLAY=none"
waitfor "F10 - exit"
# Its parent gone at once, it is nobody's child of this script.
( sleep 300 & )
fail "on purpose"
EOF
runinner tmuxfail
expectnothingleft
grep -qF "tmuxfail: on purpose" "$tmp/tmuxfail.out" || fail "the script did not get as far: $(cat "$tmp/tmuxfail.out")"

case_="SIGTERM while the script waits"
cat >"$tmp/tmuxterm.sh" <<'EOF'
me=tmuxterm
. "$e2elib/common.sh"
writecfg
start "VELLOX_SIM=clock=virtual VELLOX_DISPLAY=none"
waitfor "F10 - exit"
echo waiting >"$outer/tmuxterm.waiting"
waitfor "never on the screen" 60
EOF
runinner tmuxterm
waituntil '[ -s "$tmp/tmuxterm.waiting" ]' 20 || fail "the script did not reach its wait: $(cat "$tmp/tmuxterm.out")"
# The script's shell is the only child of the subshell that runs it.
ishell=$(cat "/proc/$ipid/task/$ipid/children" 2>/dev/null | tr -s ' ' '\n' | head -n 1)
[ -n "$ishell" ] || fail "cannot find the script's shell"
kill -TERM "$ishell" || fail "cannot send SIGTERM"
expectnothingleft

case_="the reader of its output gone"
cat >"$tmp/tmuxpipe.sh" <<'EOF'
me=tmuxpipe
. "$e2elib/common.sh"
writecfg
start "VELLOX_SIM=clock=virtual VELLOX_DISPLAY=none"
waitfor "F10 - exit"
while :; do
    echo "$me: waiting"
    sleep 0.05
done
EOF
runinner tmuxpipe pipe
expectnothingleft

case_="vellox under script(1) in an xterm"
missing=""
for p in Xvfb xterm script; do command -v "$p" >/dev/null 2>&1 || missing="$missing $p"; done
if [ -n "$missing" ]; then
    skip "not installed:$missing"
else
    cat >"$tmp/xtermfail.sh" <<'EOF'
me=xtermfail
bin=$1
. "$e2elib/xterm.sh"
xstart || fail "Xvfb did not start"
printf '%s\n' 378 14 13 7 >"$tmp/VELLOXII.CFG"
cat >"$tmp/run" <<RUN
#!/bin/sh
cd "$tmp" || exit 99
env -u DISPLAY VELLOX_SIM=clock=virtual VELLOX_DISPLAY=none \
    script -q -e -f -c "'$bin' 2>'$tmp/stderr'" "$tmp/log"
RUN
chmod +x "$tmp/run"
DISPLAY=$xdisplay xterm -geometry 80x25 -e "$tmp/run" >"$tmp/xterm.log" 2>&1 &
xtpid=$!
waituntil 'grep -qaF "F10 - exit" "$tmp/log" 2>/dev/null' 20 || fail "vellox did not show its menu"
fail "on purpose"
EOF
    runinner xtermfail
    expectnothingleft
    grep -qF "xtermfail: on purpose" "$tmp/xtermfail.out" ||
        fail "the script did not get as far: $(cat "$tmp/xtermfail.out")"
fi
echo "$me: ok"
