#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The verdicts of make bench's table (bench/lib/table.sh) on small results
# directories written here, in a temporary directory of this test's own: a
# figure with no run, or whose program run.sh found missing, is a miss with
# the reason and the table exits 1; a failed run is a miss that says what
# ended it; a figure that meets its goal passes and one that does not
# misses; nothing is ever skipped.
set -u
src=${1:-$(dirname "$0")/..}
table=$(cd "$src" && pwd)/bench/lib/table.sh
tmp=$(mktemp -d "${TMPDIR:-/tmp}/benchtable.XXXXXX") || exit 2
trap 'rm -rf "$tmp"' EXIT INT TERM
failures=0
fail() {
    echo "FAIL $1"
    [ -s "$tmp/out" ] && sed 's/^/    /' "$tmp/out" | head -n 20
    failures=$((failures + 1))
}

# run DIR: the table of DIR; its status in $status, its Markdown in $md.
run() {
    sh "$table" "$1" >"$tmp/out" 2>&1
    status=$?
    md=$1/table.md
}

# result FIGURE: the result cell of the row whose figure is FIGURE.
result() {
    awk -F' [|] ' -v f="$1" '$1 == "| " f { sub(/ [|]$/, "", $NF); print $NF }' "$md"
}

# expect NAME FIGURE PATTERN: the row's result must match PATTERN (grep -E).
expect() {
    r=$(result "$2")
    if [ -z "$r" ]; then
        fail "$1: no row \"$2\""
    elif ! printf '%s\n' "$r" | grep -Eq -- "$3"; then
        fail "$1: \"$2\" is \"$r\", want /$3/"
    else
        echo "ok   $1"
    fi
}

# An empty directory: every row a miss, none skipped, and exit 1.
mkdir "$tmp/empty"
run "$tmp/empty"
[ "$status" = 1 ] || fail "empty directory: exit status $status, want 1"
rows=$(grep -c '^| [0-9]' "$md")
notmiss=$(grep '^| [0-9]' "$md" | grep -vc '| miss: [^|]* |$')
if [ "$rows" -lt 100 ] || [ "$notmiss" != 0 ]; then
    fail "empty directory: $rows rows, $notmiss of them not a miss"
else
    echo "ok   empty directory: $rows rows, every one a miss"
fi
grep -qi skip "$md" && fail "empty directory: a row says skipped"

# One directory of results: the floor met and missed, a cell whose only run
# ended in a data underrun, a program run.sh found missing, long runs and
# runs of the real box's rule with and without an underrun.
d=$tmp/results
mkdir "$d"
{
    echo 'name,iterations,real_time,cpu_time,time_unit,bytes_per_second,items_per_second,label,error_occurred,error_message,"limit","measured","sweeps"'
    echo '"floor/20/1ch/iterations:1/manual_time",1,1,1,ms,,,,,,213.811,213.811,12'
    echo '"floor/20/2ch/iterations:1/manual_time",1,1,1,ms,,,,,,213.811,213.92,12'
} >"$d/sweep.0.0.csv"
{
    echo 'name,iterations,real_time,cpu_time,time_unit,bytes_per_second,items_per_second,label,error_occurred,error_message'
    echo '"sweeprate/20/1ch/none/strip/iterations:1/manual_time",,,,,,,,true,"data underrun after 3 sweeps"'
} >"$d/sweep.0.1.csv"
echo "bench/capture_bench is missing (build the target benches)" >"$d/capture.why"
{
    echo 'name,iterations,real_time,cpu_time,time_unit,bytes_per_second,items_per_second,label,error_occurred,error_message,"cpu","limit","measured","priority","spanmax","spanmedian","spanmin","spans","underrun","underruns"'
    echo '"longrun/period:20/two:0/loaded:0/realtime:0/iterations:1/manual_time",1,60,1,s,,,,,,0,4.6769,4.675,0,4.676,4.675,4.674,9,0,0'
    echo '"longrun/period:20/two:0/loaded:1/realtime:0/iterations:1/manual_time",1,60,1,s,,,"3 data underruns; the first after 2 sweeps",,,0,4.6769,0,0,0,0,0,0,0,3'
    for i in 1 2 3; do
        echo '"realrule/steps:7/iterations:1/repeats:20/manual_time",1,4,1,s,,,,,,13,0,0,10,0,0,0,0,0,0'
        echo "\"realrule/steps:0/iterations:1/repeats:20/manual_time\",1,4,1,s,,,,,,-1,0,0,0,0,0,0,0,$((i % 2)),0"
    done
    echo '"realrule/steps:5/iterations:1/repeats:20/manual_time",1,4,1,s,,,,,,-1,0,0,10,0,0,0,0,0,0'
    echo '"realrule/steps:5/iterations:1/repeats:20/manual_time",1,4,1,s,,,,,,-1,0,0,10,0,0,0,0,1,0'
} >"$d/unit.csv"
run "$d"
[ "$status" = 1 ] || fail "results: exit status $status, want 1"
expect "the floor met" "1 the floor, 20 us, 1 ch: a later sweep on the virtual clock, ms" '^pass$'
expect "the floor off by 0.05 %" "1 the floor, 20 us, 2 ch: a later sweep on the virtual clock, ms" '^miss$'
expect "a run that ended in a data underrun" "1 sweeps/s, 20 us, 1 ch, none, strip on" \
    '^miss: 1 of 1 runs: data underrun after 3 sweeps$'
expect "a cell with no run" "1 sweeps/s, 50 us, 1 ch, none, strip on" '^miss: not measured'
expect "a program run.sh found missing" "6 capture datain vs a plain loop, timed" \
    'miss: not measured.*bench/capture_bench is missing'
expect "a long run without an underrun" "10 sweeps/s over a 60 s run at 20 us, one channel, idle" '^pass$'
expect "a long run with underruns" "10 data underruns in a 60 s run at 20 us, one channel, every core busy" '^miss$'
expect "... and no rate for it" "10 sweeps/s over a 60 s run at 20 us, one channel, every core busy" \
    '^miss: no rate: 3 data underruns'
expect "every step, no underrun" \
    "10 runs of 20 sweeps at 20 us ending in a data underrun, every step (VELLOX_REALTIME=1)" '^pass$'
expect "the normal priority's underruns, told" \
    "10 runs of 20 sweeps at 20 us ending in a data underrun, at the normal priority" '^info$'
grep -qF '| 10 runs of 20 sweeps at 20 us ending in a data underrun, at the normal priority | 3 | 2 |' "$md" ||
    fail "the normal priority's row does not count 2 underruns in 3 runs"

# Every step with one underrun in its runs misses.
sed 's|\(realrule/steps:7/iterations:1/repeats:20/manual_time",1,4,1,s,,,,,,13,0,0,10,0,0,0,0,\)0|\11|' \
    "$d/unit.csv" >"$tmp/unit.csv" && mv "$tmp/unit.csv" "$d/unit.csv"
run "$d"
expect "every step, with underruns" \
    "10 runs of 20 sweeps at 20 us ending in a data underrun, every step (VELLOX_REALTIME=1)" '^miss$'

if [ "$failures" -gt 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "every verdict as it should be"
