#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the benchmarks of a build directory and prints one table: each figure
# next to its limit, measured in the same runs, with the lowest, median and
# highest of its runs, the ratio of the worst run to the limit, the goal and
# whether the worst run meets it. Usage: bench/run.sh BUILD
#
# Three parts: this driver runs the Google Benchmark programs in BUILD/bench,
# each writing CSV; bench/lib/drive.sh drives BUILD/vellox itself in tmux and
# under Xvfb for the idle figures and the peak memory (CPU time from
# /proc/PID/schedstat, wake-ups from the context switches and the peak
# resident size from /proc/PID/status); bench/lib/table.sh makes the table
# of both, and writes it as Markdown too; the table and what it was made of
# are kept in BUILD/bench/results (table.md, the CSV files). The window
# is measured under an Xvfb started here on a free display.
#
# The sweep rate's grid (sweep_bench: 4 periods x 2 channel counts x 8
# presenters and recorders x the strip on and off, 128 cells, 12 of the
# writers on a stalled disk, all under the real box's rule, and 8 of the
# default unit, each run at least 9 s of later sweeps) is run 5 times, in
# rounds; within a round the cells are shared among VELLOX_BENCH_LANES (12)
# processes at once, each taking its cells one after the other, and the
# command line's runs as processes (cli_bench) go beside them. A run mostly
# waits on the unit's pulses: a lane takes about 3 % of a core.
#
# A benchmark program that is missing or fails is told in NAME.why and the
# run goes on; the table makes every row of it a miss with that reason, and
# this script exits 1 (as it does for any miss).
set -u
build=${1:?usage: bench/run.sh BUILD}
case $build in /*) ;; *) build=$(pwd)/$build ;; esac
benches=$build/bench
here=$(cd "$(dirname "$0")" && pwd)
lanes=${VELLOX_BENCH_LANES:-12}
rounds=${VELLOX_BENCH_ROUNDS:-5}  # fewer only to try the script out
began=$(date +%s)

# The e2e library: a private $tmp, removed at the end with the tmux server,
# the Xvfb (xstart, xstop) and whatever else was started; start, velloxpid,
# onscreen, keys and waituntil for vellox in a tmux pane.
me=bench
e2elib=$here/../tests/e2e/lib
set -- "$build/vellox"
. "$e2elib/common.sh"

notes=""
note() { notes="$notes$1
"; }
# have NAME: the program BUILD/bench/NAME is there; else its .why says so.
have() {
    [ -x "$benches/$1" ] && return 0
    echo "bench/$1 is missing (build the target benches)" >"$tmp/${1%_bench}.why"
    echo "run.sh: $benches/$1 is missing: its rows are misses" >&2
    return 1
}
# failed WHYFILE STATUS ERRFILE: a program that ended with STATUS, its
# standard error's last line kept as the reason.
failed() {
    printf 'ended with status %s: %s\n' "$2" "$(grep -v '^[[:space:]]*$' "$3" 2>/dev/null | tail -n 1)" >"$1"
}
. "$here/lib/drive.sh"

# The machine, and its load average every 10 s while the benchmarks run.
{
    printf 'machine: %s, %s cores, %s\n' \
        "$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo 2>/dev/null | head -n1)" \
        "$(getconf _NPROCESSORS_ONLN)" "$(uname -sr)"
} >"$tmp/machine.txt"
(
    while :; do
        cut -d' ' -f1 /proc/loadavg
        sleep 10
    done
) >"$tmp/load.txt" 2>/dev/null &
loadpid=$!

# bench NAME [ENV=VALUE...] [-- ARG...]: runs BUILD/bench/NAME with the
# environment and arguments given, its CSV in $tmp/NAME.csv (the name
# without _bench); a program that is missing or fails leaves NAME.why, and
# its standard error is shown.
bench() {
    b=$1 out=$tmp/${1%_bench}
    shift
    have "$b" || return 0
    (
        while [ $# -gt 0 ] && [ "$1" != -- ]; do
            export "$1"
            shift
        done
        [ $# -gt 0 ] && shift
        exec "$benches/$b" --benchmark_format=csv "$@"
    ) >"$out.csv" 2>"$out.err"
    st=$?
    if [ $st -ne 0 ]; then
        cat "$out.err" >&2
        failed "$out.why" $st "$out.err"
        note "$b ended with status $st: its rows are misses"
    fi
}

echo "run.sh: capture cost, 11 interleaved timed runs (about 15 s)" >&2
bench capture_bench -- --benchmark_filter=-counted
# The capture's instructions under callgrind, 5 runs: each run counts only
# inside one function (its callees included), 100 calls of it.
if ! [ -x "$benches/capture_bench" ]; then
    echo "bench/capture_bench is missing (build the target benches)" >"$tmp/instr.why"
elif command -v valgrind >/dev/null 2>&1; then
    echo "run.sh: capture cost in instructions under callgrind, 5 runs (about 15 s)" >&2
    for run in 1 2 3 4 5; do
        for f in datain:'vx::datain(*' datain2:'vx::datain2(*' fairloop:'*fairloop*' bareloop:'*bareloop*'; do
            n=$(valgrind --tool=callgrind --callgrind-out-file="$tmp/callgrind.out" \
                "--toggle-collect=${f#*:}" "$benches/capture_bench" --benchmark_filter='^counted' 2>&1 |
                sed -n 's/.*Collected : *\([0-9]*\).*/\1/p')
            [ -n "$n" ] && echo "$run ${f%%:*} $n"
        done
    done >"$tmp/instr.txt"
    rm -f "$tmp/callgrind.out"
else
    echo "valgrind is not installed" >"$tmp/instr.why"
fi

display=""
if command -v Xvfb >/dev/null 2>&1; then
    if xstart; then
        display=$xdisplay
    else
        note "window: Xvfb did not start, presenting in a window not measured"
    fi
else
    note "window: Xvfb is not installed, presenting in a window not measured"
fi
echo "run.sh: the sweep rate, 148 cells x $rounds rounds in $lanes lanes, and vellox capture and dvm as processes (about $((148 * rounds * 10 / lanes / 60 + 1)) min)" >&2
have sweep_bench && sweep=1 || sweep=0
have cli_bench && cli=1 || cli=0
round=0
while [ $round -lt $rounds ]; do
    jobs=""
    lane=0
    while [ $sweep = 1 ] && [ $lane -lt "$lanes" ]; do
        env DISPLAY="$display" VELLOX_BENCH_LANE="$lane/$lanes" VELLOX_BENCH_ROUND=$round \
            "$benches/sweep_bench" --benchmark_format=csv >"$tmp/sweep.$round.$lane.csv" 2>"$tmp/sweep.$round.$lane.err" &
        jobs="$jobs $!:sweep.$round.$lane"
        lane=$((lane + 1))
    done
    if [ $cli = 1 ]; then
        env VELLOX_BIN="$build/vellox" "$benches/cli_bench" --benchmark_format=csv >"$tmp/cli.$round.csv" 2>"$tmp/cli.$round.err" &
        jobs="$jobs $!:cli.$round"
    fi
    for j in $jobs; do
        wait "${j%%:*}"
        st=$?
        if [ $st -ne 0 ]; then
            failed "$tmp/${j#*:}.why" $st "$tmp/${j#*:}.err"
            note "${j#*:} ended with status $st: its rows are misses"
        fi
    done
    round=$((round + 1))
    echo "run.sh: round $round of $rounds done" >&2
done

# The live scope's cells (live_bench: its rate in every presenter, with the
# unit forgiving the process's pauses and not, and at 20 us with real-time
# captures; a key to its picture, its idle wake-ups, its own work after a
# sweep), in rounds of lanes as the sweep rate's grid.
livelanes=${VELLOX_BENCH_LIVELANES:-8}
echo "run.sh: the live scope, 38 cells x $rounds rounds in $livelanes lanes (about $((38 * rounds * 10 / livelanes / 60 + 1)) min)" >&2
round=0
while [ $round -lt $rounds ]; do
    pids=""
    lane=0
    while [ $lane -lt "$livelanes" ]; do
        env DISPLAY="$display" VELLOX_BENCH_LANE="$lane/$livelanes" VELLOX_BENCH_ROUND=$round \
            "$benches/live_bench" --benchmark_format=csv >"$tmp/live.$round.$lane.csv" 2>"$tmp/live.$round.$lane.err" &
        pids="$pids $!"
        lane=$((lane + 1))
    done
    for p in $pids; do
        wait "$p" || note "live scope: a lane of round $round failed (status $?)"
    done
    round=$((round + 1))
done

echo "run.sh: the longest capture while every core is loaded, 5 runs (about 45 s)" >&2
bench jitter_bench

echo "run.sh: the real box's rule over runs of 20 sweeps and long runs, the unit's CPU with the braille picture (about 12 min)" >&2
bench unit_bench

echo "run.sh: a sweep's timed waits, 5 runs (about 40 s)" >&2
bench wait_bench -- --benchmark_repetitions=5

echo "run.sh: drawing and presenting a sweep, 5 runs (about 40 s)" >&2
bench draw_bench DISPLAY="$display" -- --benchmark_repetitions=5

echo "run.sh: measuring a sweep, 5 runs (about 15 s)" >&2
bench measure_bench -- --benchmark_repetitions=5

echo "run.sh: the spectrum and the views' analyses, 5 runs (about 10 s)" >&2
bench analyse_bench -- --benchmark_repetitions=5

echo "run.sh: a 10,000-sweep series opened again and stepped through, 5 runs (about 10 s)" >&2
# Its series in run.sh's own directory, taken away with it whatever ends the
# program.
bench recording_bench TMPDIR="$tmp" -- --benchmark_repetitions=5

driveterminal
# Then from a key event to the changed screen presented, measured inside
# window_bench.
drivewindowconsole
if [ -n "$display" ] && [ -r /proc/self/stat ]; then
    bench window_bench DISPLAY="$display"
else
    echo "no display server for the window (Xvfb did not start or is missing)" >"$tmp/window.why"
fi
drivewindowmemory

kill "$loadpid" 2>/dev/null
wait "$loadpid" 2>/dev/null
echo $(($(date +%s) - began)) >"$tmp/seconds.txt"
save "$tmp/vellox.txt"
printf '%s' "$notes" >"$tmp/notes.txt"
"$here/lib/table.sh" "$tmp"
status=$?
# What the table was made of, kept beside it for a closer look.
rm -rf "$benches/results"
mkdir -p "$benches/results"
cp "$tmp"/*.csv "$tmp"/*.txt "$tmp"/*.md "$tmp"/*.why "$tmp/rows" "$benches/results/" 2>/dev/null
[ -n "$notes" ] && printf '%s' "$notes"
exit $status
