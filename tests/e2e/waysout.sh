#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The ways out and what the terminal is left with: F10 leaves the menu above
# the shell's prompt; Ctrl+\ (SIGQUIT) and the fault signals give the
# terminal back and end with 128 + the signal; a terminal that goes away
# with SIGHUP ignored still ends the program as a hang-up; Ctrl+S does not
# freeze it and flow control comes back at exit; a terminal that cannot move
# its cursor is refused; the text keeps the terminal's own colours before
# and after the scope's picture; what is written on standard error while the
# terminal is in use is printed after it.
me=waysout
. "$(dirname "$0")/lib/common.sh"
writecfg
sim="VELLOX_SIM=clock=virtual"

# ---- F10 ----------------------------------------------------------------------
case_="F10 leaves the menu"
start "$sim VELLOX_DISPLAY=none"
quit
expectterminal
screen
menuat=$(grep -n "F10 - exit" "$tmp/screen" | head -n 1 | cut -d: -f1)
afterat=$(grep -n "AFTER-VELLOX" "$tmp/screen" | head -n 1 | cut -d: -f1)
[ -n "$menuat" ] || fail "the menu is gone from the terminal"
grep -qF "TARVONIC VELLOX II Rev 1.0" "$tmp/screen" || fail "the menu's title is gone"
[ "$afterat" -gt "$menuat" ] || fail "the shell's text is not below the menu"

# ---- SIGQUIT and the fault signals ------------------------------------------
# A sanitizer's own SIGSEGV handler would report the signal sent and exit 1;
# here the default disposition is what shows.
asanbefore=${ASAN_OPTIONS:-}
for sn in QUIT:3:key QUIT:3 SEGV:11 BUS:7 FPE:8 ILL:4 ABRT:6; do
    sig=$(echo "$sn" | cut -d: -f1)
    num=$(echo "$sn" | cut -d: -f2)
    how=$(echo "$sn" | cut -d: -f3)
    # In the scope too: a signal that lands while a picture's refresh is
    # caught in a file (standard output pointing there) still gives the
    # terminal back, through the crash step's own descriptor of it.
    for where in menu scope; do
        case_="SIG$sig${how:+ by Ctrl+\\} in the $where"
        ASAN_OPTIONS="${asanbefore:+$asanbefore:}handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0"
        start "$sim VELLOX_DISPLAY=terminal"
        waitfor "F10 - exit"
        if [ "$where" = scope ]; then
            acquire
            waituntil 'hascell "$braille"' 10 || fail "the scope drew nothing"
        fi
        if [ -n "$how" ]; then keys 'C-\'; else kill -s "$sig" "$(velloxpid)" || fail "cannot send SIG$sig"; fi
        expectexit $((128 + num))
        expectterminal
        [ "$sig" = QUIT ] && expectclean
    done
done
ASAN_OPTIONS=$asanbefore

# ---- the terminal goes away ---------------------------------------------------
# vellox with SIGHUP ignored, as under nohup; its status is recorded by a
# wrapper that ignores SIGHUP too and outlives the terminal.
cat >"$tmp/nohup.sh" <<EOF
#!/bin/sh
trap '' HUP
"\$@"
echo "EXIT=\$?" >"$tmp/hupstatus"
EOF
chmod +x "$tmp/nohup.sh"
for where in menu voltmeter scope; do
    case_="terminal closed in the $where"
    rm -f "$tmp/hupstatus"
    start "$sim VELLOX_DISPLAY=terminal" "$tmp/nohup.sh"
    waitfor "F10 - exit"
    case $where in
    voltmeter) keys F1; waitfor "Ch 2 " ;;
    scope) acquire; waituntil 'hascell "$braille"' 10 || fail "the scope drew nothing" ;;
    esac
    pid=$(velloxpid)
    tmux -S "$sock" kill-server >/dev/null 2>&1
    waituntil '[ -s "$tmp/hupstatus" ]' 10 || { kill -9 "$pid" 2>/dev/null; fail "vellox ran on after its terminal went"; }
    grep -qx "EXIT=129" "$tmp/hupstatus" || fail "exit status $(cat "$tmp/hupstatus"), wanted 129"
    # Nothing is said about a terminal that is no longer there.
    [ -s "$tmp/stderr" ] && fail "messages after the terminal went: $(cat "$tmp/stderr")"
done

# ---- flow control -------------------------------------------------------------
case_="Ctrl+S"
start "$sim VELLOX_DISPLAY=none"
waitfor "F10 - exit"
tty=$(tmux -S "$sock" display-message -p -t vx '#{pane_tty}')
stty -F "$tty" -a 2>/dev/null | grep -qE '(^| )-ixon( |$)' || fail "flow control is on while vellox runs"
keys C-s
keys F2
waitfor "CONTINOUS  Channels 2" 5
keys C-s F10
expectexit 0
expectterminal
grep -qE '(^| )ixon( |$)' "$tmp/stty" || fail "flow control not given back"

# ---- a terminal without cursor addressing -------------------------------------
for t in dumb; do
    case_="TERM=$t"
    start "$sim VELLOX_DISPLAY=none TERM=$t"
    expectexit 2
    grep -qF "cannot start the terminal (TERM=$t)" "$tmp/stderr" || fail "no message naming TERM"
    grep -qF "BEFORE-VELLOX" "$tmp/screen" || fail "the screen was cleared"
    grep -qF "F10 - exit" "$tmp/screen" && fail "the menu was drawn"
    tail -n 1 "$tmp/stty" | cmp -s - "$tmp/sttybefore" || fail "terminal settings changed"
done

# ---- colours ------------------------------------------------------------------
# A colour of its own anywhere on the text screen shows as an SGR colour
# sequence in the captured screen (30..49, 90..107, or 38/48 with a number);
# tmux gives it once where it starts, not on every row.
sgrcolour=$(printf '\033\\[[0-9;]*\\(3[0-9]\\|4[0-9]\\|9[0-7]\\|10[0-7]\\)[;m]')
menucolours() {
    tmux -S "$sock" capture-pane -e -p -t vx >"$tmp/screen" 2>/dev/null
    LC_ALL=C grep -q -- "$sgrcolour" "$tmp/screen"
}
case_="the text in the terminal's colours"
start "$sim VELLOX_DISPLAY=terminal"
waitfor "F10 - exit"
menucolours && fail "the menu has colours of its own before the scope"
acquire
waituntil 'hascell "$braille"' 10 || fail "the scope drew nothing"
keys Space
waituntil '! onscreen configvellox' 10 || fail "the menu did not come back"
waitfor "F10 - exit"
menucolours && fail "the menu has colours of its own after the scope"
quit

# ---- standard error -----------------------------------------------------------
# Standard error on the terminal itself, and a library that writes on it
# while vellox runs (a shim before ncurses' wgetch, as SDL's warnings come):
# nothing lands on the text screen; the message is printed after it.
if command -v c++ >/dev/null 2>&1; then
    case_="a library's message on standard error"
    cat >"$tmp/shim.c" <<'SHIM'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <unistd.h>
typedef struct _win_st WINDOW;
int wgetch(WINDOW* w) {
    static int told;
    static int (*real)(WINDOW*);
    if (!told) {
        static const char line[] = "LIBRARY-MESSAGE is invalid or not set\n";
        told = 1;
        (void)!write(2, line, sizeof line - 1);
    }
    if (!real) real = (int (*)(WINDOW*))dlsym(RTLD_NEXT, "wgetch");
    return real(w);
}
SHIM
    c++ -x c -shared -fPIC -o "$tmp/shim.so" "$tmp/shim.c" -ldl 2>"$tmp/cc.log" ||
        fail "cannot build the shim: $(cat "$tmp/cc.log")"
    cat >"$tmp/onterminal.sh" <<WRAP
#!/bin/sh
exec 2>/dev/tty
exec env LD_PRELOAD="$tmp/shim.so" "\$@"
WRAP
    chmod +x "$tmp/onterminal.sh"
    asanbefore=${ASAN_OPTIONS:-}
    ASAN_OPTIONS="${asanbefore:+$asanbefore:}verify_asan_link_order=0"
    start "$sim VELLOX_DISPLAY=none" "$tmp/onterminal.sh"
    waitfor "F10 - exit"
    keys F2
    waitfor "CONTINOUS  Channels 2"
    onscreen "LIBRARY-MESSAGE" && fail "the library's message is on the text screen"
    keys F10
    expectexit 0
    expectterminal
    waitfor "LIBRARY-MESSAGE is invalid or not set"
    msgat=$(grep -n "LIBRARY-MESSAGE" "$tmp/screen" | head -n 1 | cut -d: -f1)
    menuat=$(grep -n "F10 - exit" "$tmp/screen" | head -n 1 | cut -d: -f1)
    [ -n "$menuat" ] && [ "$msgat" -gt "$menuat" ] || fail "the message is not below the last text screen"
    ASAN_OPTIONS=$asanbefore
else
    skip "no C compiler for the library shim"
fi
echo "$me: ok"
