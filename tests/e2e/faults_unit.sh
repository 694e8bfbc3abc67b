#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# A unit that fails, in a real terminal with the simulated unit on the
# virtual clock: dead at F1, F6 and F7, stalled and never ready in the scope,
# a trigger that never comes, and a rate the PC cannot keep up with. Each
# screen must come back to a working menu.
me=faults_unit
. "$(dirname "$0")/lib/common.sh"
writecfg

underrun="Data Underrun Error reduce acquistion rate - press any key"
display="VELLOX_DISPLAY=none"

# The scope's data-underrun message, and the key that ends it.
underruns() {
    waitfor "F10 - exit"
    acquire
    waitfor "$underrun" 20
    keys Space
}

# F6 with the period typed, and the key after the set-up's report.
period() {
    keys F6
    waitfor "enter acqusition period"
    keys "$1" Enter
    waitfor "configvellox ret"
    keys Space
}

case_="fault=dead at F1"
start "VELLOX_SIM='clock=virtual fault=dead' $display"
waitfor "F10 - exit"
keys F1
waitfor "Digital Voltmeter Mode"
waitfor "Ch 2 "
keys Escape
waitfor "F10 - exit" 20
keys F2
waitfor "CONTINOUS  Channels 2"
quit

case_="fault=dead at F6"
start "VELLOX_SIM='clock=virtual fault=dead' $display"
period 50
waitfor " 50 uS  Frequency 20.00 KHz" 20
quit

case_="fault=dead at F7"
start "VELLOX_SIM='clock=virtual fault=dead' $display"
underruns
quit

for f in stall:100 noready; do
    case_="fault=$f at F7"
    start "VELLOX_SIM='clock=virtual fault=$f' $display"
    underruns
    waitfor "F10 - exit"
    keys F4
    waitfor "TRIGGER slope : -"
    quit
done

# A dc input of 0 V never crosses a level of 1 V: the sweep waits for its
# trigger until a key ends it, and the screen with it.
case_="a trigger that never comes, normal mode"
start "VELLOX_SIM='clock=virtual ch1=dc:0 range=6' $display"
waitfor "F10 - exit"
for k in F2 F2 F2 F2; do keys "$k"; done
waitfor "NORM  Channels 1"
keys F3
waitfor "Enter trigger level"
keys 1 Enter
waitfor "TRIGGER level :  1.00"
acquire
sleep 0.3
keys x
waitfor "F10 - exit" 20
grep -qF "NORM  Channels 1" "$tmp/screen" || fail "menu lost its settings"
quit

# Period 20 with two channels and slow port access: the PC falls behind the
# unit. A slower period then works again: three sweeps completed (each
# recorded to a file of its own) and no underrun.
case_="period 20, two channels, iocost=3"
mkdir "$tmp/rec"
sweeps() { ls "$tmp/rec" | grep -c '\.csv$'; }
start "VELLOX_SIM='clock=virtual iocost=3' $display VELLOX_RECORD='$tmp/rec/s%d.csv'"
keys F2
waitfor "CONTINOUS  Channels 2"
period 20
waitfor " 20 uS  Frequency 50.00 KHz"
underruns
waitfor "F10 - exit"
period 200
waitfor "200 uS  Frequency  5.00 KHz"
before=$(sweeps)
acquire
waituntil '[ "$(sweeps)" -ge $((before + 3)) ] || onscreen "$underrun"' 20 ||
    fail "period 200: $(($(sweeps) - before)) sweeps completed in 20 s, and no underrun shown"
onscreen "$underrun" && fail "period 200 still under-runs"
keys x
waitfor "F10 - exit" 20
quit

echo "$me: ok"
