#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the ctest suite of a build directory once, then the tests that failed
# once more: a test that fails both times fails the suite. One that passes
# only on its second run is a fault of the test or of the program, which a
# machine loaded by other work brought out: it is named on the way out and
# in BUILD/secondrun.txt (one name a line; empty when none), and fails the
# suite too when STRICT=1 (as .ci/run sets it).
# Usage: tests/run.sh BUILD TIMEOUT [CTEST OPTIONS...]
set -u
build=${1:?usage: tests/run.sh BUILD TIMEOUT [CTEST OPTIONS...]}
timeout=${2:?usage: tests/run.sh BUILD TIMEOUT [CTEST OPTIONS...]}
shift 2
cd "$build" || exit 1
list=$(pwd)/secondrun.txt
: >"$list"
failedlog=Testing/Temporary/LastTestsFailed.log
rm -f "$failedlog"

if ctest --output-on-failure -j4 --timeout "$timeout" "$@"; then
    exit 0
fi
# ctest failed with no test failed: no tests, or ctest itself could not run.
[ -s "$failedlog" ] || exit 1
# The log's lines are NUMBER:NAME; the second run writes its own.
cp "$failedlog" firstrun-failed.log
n=$(grep -c . firstrun-failed.log)
echo "tests/run.sh: $n test(s) failed; each is run once more" >&2
ctest --rerun-failed --output-on-failure -j4 --timeout "$timeout" "$@"
second=$?
[ "$second" -eq 0 ] || [ -s "$failedlog" ] || exit 1
# Passed on the second run: failed first, and not in the second run's log.
: >secondrun-failed.log
[ "$second" -eq 0 ] || cp "$failedlog" secondrun-failed.log
sed 's/^[0-9]*://' firstrun-failed.log | sort >firstrun.names
sed 's/^[0-9]*://' secondrun-failed.log | sort >secondrun.names
comm -23 firstrun.names secondrun.names >"$list"
rm -f firstrun.names secondrun.names
if [ -s "$list" ]; then
    {
        echo "tests/run.sh: passed only on their second run (a fault of the test or of the program):"
        sed 's/^/    /' "$list"
        echo "tests/run.sh: the list is in $list"
    } >&2
fi
[ "$second" -eq 0 ] || exit 1
if [ -s "$list" ] && [ "${STRICT:-0}" = 1 ]; then
    echo "tests/run.sh: STRICT=1: a test that needed a second run fails the suite" >&2
    exit 1
fi
exit 0
