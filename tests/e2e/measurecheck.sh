#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The measurements checked from outside the program: measurecheck.py takes
# one sweep of each of its signals from vellox capture, computes every value
# again with numpy from the sweep's own samples, and holds the program's
# values to numpy's and to each signal's analytic truth, and the table of
# them in docs/HACKING.md to what they are. Without numpy the program's
# values are held to the truth alone, and that is said.
me=measurecheck
. "$(dirname "$0")/lib/common.sh"
here=$(cd "$(dirname "$0")" && pwd)
writecfg
cd "$tmp" || exit 1
py=python3
for p in python3 /usr/bin/python3; do
    if "$p" -c 'import numpy' >/dev/null 2>&1; then
        py=$p
        break
    fi
done
"$py" "$here/measurecheck.py" "$bin" "$here/../../docs/HACKING.md" || fail "the measurements"
echo "$me: ok"
