#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The menu in a real terminal: first start (no VELLOXII.CFG, so the message
# and a key), F9 and a key, F2, then F10 with exit status 0, and no
# configuration file written.
me=menu
. "$(dirname "$0")/lib/common.sh"

start "VELLOX_SIM=clock=virtual VELLOX_DISPLAY=none"
waitfor "CAN NOT OPEN CONFIG FILE - USING DEFAULTS - PRESS ANY KEY"
keys Space
waitfor "F10 - exit"
grep -qF "F2  - SCOPE mode : CONTINOUS  Channels 1" "$tmp/screen" || fail "menu without its defaults"
grep -qF "TARVONIC VELLOX II Rev 1.0" "$tmp/screen" || fail "menu without its title"

keys F9
waitfor "555-0147"
grep -qF "TARVONIC" "$tmp/screen" || fail "info screen without the maker"
keys q
waitfor "F10 - exit"

keys F2
waitfor "CONTINOUS  Channels 2"

quit
[ ! -e "$tmp/VELLOXII.CFG" ] || fail "a configuration file was written without F8"
echo "$me: ok"
