#!/bin/sh
# A malformed VELLOX_SIM, VELLOX_DISPLAY or VELLOX_REALTIME: a message on standard error that
# names the bad word, exit status 2, and the terminal untouched (its settings
# as they were and what the pane showed before still on it).
me=badenv
. "$(dirname "$0")/lib/common.sh"
writecfg

ran=0
while IFS='|' read -r name env word; do
    [ -n "$name" ] || continue
    case_=$name
    start "$env"
    expectexit 2
    expectterminal
    grep -qF -- "$word" "$tmp/stderr" || fail "standard error does not name $word"
    [ "$(wc -l <"$tmp/stderr")" -le 2 ] || fail "more than a short message on standard error"
    grep -qF "BEFORE-VELLOX" "$tmp/screen" || fail "the screen was cleared"
    grep -qF "F10 - exit" "$tmp/screen" && fail "the menu was drawn"
    expectclean
    ran=$((ran + 1))
done <<'CASES'
VELLOX_SIM with a bad value|VELLOX_SIM='clock=virtual fifo=x'|"fifo=x"
VELLOX_SIM with an unknown key|VELLOX_SIM='colour=red'|"colour=red"
VELLOX_SIM with a bad fault|VELLOX_SIM='fault=sleepy'|"fault=sleepy"
VELLOX_DISPLAY unknown|VELLOX_SIM=clock=virtual VELLOX_DISPLAY=hologram|hologram
VELLOX_REALTIME neither 1 nor 0|VELLOX_SIM=clock=virtual VELLOX_REALTIME=yes|VELLOX_REALTIME
CASES
[ "$ran" -eq 5 ] || { echo "$me: ran $ran of 5 cases" >&2; exit 1; }
echo "$me: ok"
