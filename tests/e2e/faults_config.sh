#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# F8 where the configuration file cannot be written: a read-only file system
# and a full one (small tmpfs mounts; root could write anywhere else). The
# write-failure message shows, the old VELLOXII.CFG stays byte for byte, and
# the new port is in force: the ppdev backend, with no device here, names the device of
# the port chosen in the dialog (LPT2, /dev/parport1) when F1 first reaches
# for the unit.
me=faults_config
. "$(dirname "$0")/lib/common.sh"

if [ -e /dev/parport1 ]; then
    case_="F8, unwritable and full disk"
    skip "/dev/parport1 exists here, and the case must not reach a real port"
    exit 0
fi
mnt="$tmp/mnt"
mkdir -p "$mnt"
e2eextra='umount -l "$mnt" 2>/dev/null'
if ! mount -t tmpfs -o size=64k,nr_inodes=64 tmpfs "$mnt" 2>/dev/null; then
    case_="F8, unwritable and full disk"
    skip "cannot mount a tmpfs here (not root, or no mount permission); the textfile seam tests cover it"
    exit 0
fi

dialog() {
    keys F8
    waitfor "Select port LPT1 or LPT2 (1/2) :"
    keys 2
    waitfor "Select channel 1 color"
    keys 9 Enter
    waitfor "Select channel 2 color"
    keys 10 Enter
    waitfor "Select grid color"
    keys 11 Enter
}

newport() {
    keys F1
    waitfor "cannot open /dev/parport1"
    keys Space
    waitfor "Digital Voltmeter Mode" 20
    keys Escape
    waitfor "F10 - exit" 20
}

for how in readonly full; do
    case_="F8 on a $how disk"
    printf '378\n14\n13\n7\n' >"$mnt/VELLOXII.CFG"
    cp "$mnt/VELLOXII.CFG" "$tmp/old.cfg"
    if [ $how = readonly ]; then
        mount -o remount,ro "$mnt" || fail "cannot make the mount read-only"
        want="CAN NOT OPEN CONFIG FILE - PRESS ANY KEY"
    else
        # Fill every block; the new version cannot be written.
        dd if=/dev/zero of="$mnt/filler" bs=1k count=1000 2>/dev/null
        : >"$mnt/filler2" 2>/dev/null
        want="CAN NOT WRITE CONFIG FILE - PRESS ANY KEY"
    fi
    work=$mnt
    start "VELLOX_UNIT=ppdev VELLOX_DISPLAY=none"
    waitfor "F10 - exit"
    dialog
    waitfor "$want"
    keys Space
    waitfor "F10 - exit"
    cmp -s "$mnt/VELLOXII.CFG" "$tmp/old.cfg" || fail "the old VELLOXII.CFG changed"
    [ "$(ls "$mnt" | grep -v -e '^VELLOXII.CFG$' -e '^filler')" = "" ] ||
        fail "files left behind: $(ls "$mnt")"
    newport
    quit
    tmux -S "$sock" kill-server >/dev/null 2>&1
    umount -l "$mnt" || fail "cannot unmount"
    mount -t tmpfs -o size=64k,nr_inodes=64 tmpfs "$mnt" || fail "cannot mount again"
done
umount -l "$mnt"
echo "$me: ok"
