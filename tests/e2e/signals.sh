#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Every signal whose default action ends the process (signal(7): those a
# person sends, ulimit's SIGXCPU and SIGXFSZ, the timers', I/O's, the
# faults' sent as signals, the real-time ones), while the menu, the
# voltmeter and the scope run, and SIGTERM, SIGINT and SIGHUP at a prompt
# too: the terminal is given back (echo, line mode, the settings it had,
# cursor visible, the alternate screen left, text shown afterwards) and the
# exit status is 128 + the signal, as a shell reports a process ended by it.
me=signals
. "$(dirname "$0")/lib/common.sh"
writecfg

# Brings vellox to the place named.
reach() {
    waitfor "F10 - exit"
    case $1 in
    menu) ;;
    prompt) keys F3; waitfor "Enter trigger level in volts :"; keys 1 2 ;;
    voltmeter) keys F1; waitfor "Digital Voltmeter Mode"; waitfor "Ch 2 " ;;
    scope)
        acquire
        # The scope is sweeping once its picture shows in the terminal.
        waituntil 'hascell "$braille"' 10 || fail "the scope drew nothing"
        ;;
    esac
}

# The status a shell reports for a process the signal ended: that of a
# shell that sends it to itself (no core file).
statusof() {
    sh -c 'ulimit -c 0; kill -s "$1" $$' sh "$1"
    echo $?
}
# A sanitizer's own handlers of the faults' signals would report the signal
# sent and exit 1; here the default disposition is what shows. (The signals
# are sent from outside: no fault happens.)
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0"
# 16 is SIGSTKFLT, which dash knows by its number only.
for sig in TERM INT HUP QUIT USR1 USR2 ALRM XCPU XFSZ VTALRM PROF IO PWR 16 RTMIN RTMAX \
    SEGV ABRT BUS FPE ILL TRAP SYS; do
    want=$(statusof "$sig")
    [ "$want" -gt 128 ] || fail "SIG$sig ends no shell: status $want"
    places="menu voltmeter scope"
    case $sig in TERM | INT | HUP) places="menu prompt voltmeter scope" ;; esac
    for where in $places; do
        case_="SIG$sig in the $where"
        start "VELLOX_SIM=clock=virtual VELLOX_DISPLAY=terminal"
        reach $where
        kill -s "$sig" "$(velloxpid)" || fail "cannot send SIG$sig"
        expectexit "$want"
        expectterminal
        expectclean
    done
done
# A signal ignored when vellox starts (trap '' in the shell that starts it,
# as nohup does for SIGHUP and a shell for a background job's SIGINT) stays
# ignored: with the terminal alive, the signal changes nothing, the program
# goes on taking keys and drawing, and F10 ends it with status 0.
cat >"$tmp/ignoring.sh" <<'IGNORING'
#!/bin/sh
sig=$1
shift
trap '' "$sig"
exec "$@"
IGNORING
chmod +x "$tmp/ignoring.sh"
# Whether the process ignores signal N: bit N - 1 of the mask of ignored
# signals in /proc/PID/status.
ignores() {
    m=$(sed -n 's/^SigIgn:[[:space:]]*//p' "/proc/$1/status")
    [ -n "$m" ] && [ $(((0x$m >> ($2 - 1)) & 1)) -eq 1 ]
}
for sn in HUP:1 INT:2; do
    sig=${sn%:*}
    num=${sn#*:}
    for where in menu scope; do
        case_="SIG$sig ignored at start, in the $where"
        start "VELLOX_SIM=clock=virtual VELLOX_DISPLAY=terminal" "$tmp/ignoring.sh $sig"
        reach $where
        pid=$(velloxpid)
        ignores "$pid" "$num" || fail "SIG$sig is not ignored: $(grep '^Sig' "/proc/$pid/status")"
        # An ignored signal is dropped as it is sent: nothing of it is left
        # to come later. The program goes on drawing and taking keys.
        kill -s "$sig" "$pid" || fail "cannot send SIG$sig"
        [ "$where" = scope ] && keys Space
        waitfor "F10 - exit"
        keys F2
        waitfor "CONTINOUS  Channels 2"
        keys F10
        expectexit 0
        expectterminal
        expectclean
    done
done
echo "$me: ok"
