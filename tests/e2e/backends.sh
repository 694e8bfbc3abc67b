#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The real unit backends where they cannot work: ppdev with no device, direct
# port I/O for a user without the permission, and direct port I/O at an
# address that is not one of the three printer ports. Each shows one line
# naming the device and the reason, then a key, and the menu works on.
me=backends
. "$(dirname "$0")/lib/common.sh"

# F1 reaches for the unit: the line, a key, then the voltmeter over a unit
# that does not answer, Esc, and the menu.
expectline() {
    waitfor "F10 - exit"
    keys F1
    waitfor "$1" 20
    grep -F "$1" "$tmp/screen" >"$tmp/line"
    waitfor "press any key"
    keys Space
    waitfor "Digital Voltmeter Mode" 20
    keys Escape
    waitfor "F10 - exit" 20
    keys F5
    waitfor "TRIGGER position : 5/8"
    quit
}

case_="ppdev with no device"
writecfg 378
start "VELLOX_UNIT=ppdev VELLOX_PARPORT=/nonexistent VELLOX_DISPLAY=none"
expectline "cannot open /nonexistent: No such file or directory"

# The address check comes before any request to the kernel, so this runs
# safely as root too.
case_="io with the address 0x3F8"
writecfg 3f8
start "VELLOX_UNIT=io VELLOX_DISPLAY=none"
expectline "cannot open I/O ports 0x3f8: not a standard printer port (0x378, 0x278 or 0x3bc)"

case_="io as a user without permission"
if ! command -v setpriv >/dev/null 2>&1; then
    skip "setpriv is not installed"
elif [ "$(id -u)" -ne 0 ]; then
    # Already unprivileged: run as is.
    writecfg 378
    start "VELLOX_UNIT=io VELLOX_DISPLAY=none"
    expectline "cannot open I/O ports 0x378: Operation not permitted"
else
    writecfg 378
    chmod 644 "$tmp/VELLOXII.CFG"
    # The build may lie where the other user cannot reach (a private
    # checkout): that user runs a copy in the test's own directory.
    cp "$bin" "$tmp/vellox-user" && chmod 755 "$tmp/vellox-user" || fail "cannot copy the program"
    rootbin=$bin
    bin=$tmp/vellox-user
    start "VELLOX_UNIT=io VELLOX_DISPLAY=none" "setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all --bounding-set=-all"
    bin=$rootbin
    # A kernel without ioperm (some sandboxes) gives its own reason; the
    # line names the ports and a reason all the same.
    expectline "cannot open I/O ports 0x378: "
    grep -qF "Operation not permitted" "$tmp/line" ||
        echo "$me: note: this kernel refuses ioperm for another reason: $(cat "$tmp/line")"
fi
echo "$me: ok"
