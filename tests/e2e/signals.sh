#!/bin/sh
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
        # The scope is sweeping once the unit has seen its second sweep.
        sleep 0.2
        ;;
    esac
}

for sn in TERM:15 INT:2 HUP:1; do
    sig=${sn%:*}
    num=${sn#*:}
    for where in menu prompt voltmeter scope; do
        case_="SIG$sig in the $where"
        start "VELLOX_SIM=clock=virtual VELLOX_DISPLAY=none"
        reach $where
        kill -s "$sig" "$(velloxpid)" || fail "cannot send SIG$sig"
        expectexit $((128 + num))
        expectterminal
        expectclean
    done
done
echo "$me: ok"
