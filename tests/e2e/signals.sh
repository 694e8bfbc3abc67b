#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# SIGTERM, SIGINT and SIGHUP while the menu, a prompt, the voltmeter and the
# scope run: the terminal is given back (echo, line mode, the settings it had,
# cursor visible, text shown afterwards) and the exit status is 128 + the
# signal, as a shell reports a process ended by it.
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

for sn in TERM:15 INT:2 HUP:1; do
    sig=${sn%:*}
    num=${sn#*:}
    for where in menu prompt voltmeter scope; do
        case_="SIG$sig in the $where"
        start "VELLOX_SIM=clock=virtual VELLOX_DISPLAY=terminal"
        reach $where
        kill -s "$sig" "$(velloxpid)" || fail "cannot send SIG$sig"
        expectexit $((128 + num))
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
