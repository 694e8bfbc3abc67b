#!/bin/sh
# Runs the benchmarks of a build directory and prints one table: each figure
# next to its limit, measured in the same run, the ratio of the two, the
# goal and whether the ratio meets it. Usage: bench/run.sh BUILD
#
# Three parts: this driver runs the Google Benchmark programs in BUILD/bench,
# each writing CSV; bench/lib/drive.sh drives BUILD/vellox itself in tmux and
# under Xvfb for the idle figures and the peak memory (CPU time from
# /proc/PID/schedstat, wake-ups from the context switches and the peak
# resident size from /proc/PID/status); bench/lib/table.sh makes the table
# of both. The window is measured under an Xvfb started here on a free
# display.
set -u
build=${1:?usage: bench/run.sh BUILD}
case $build in /*) ;; *) build=$(pwd)/$build ;; esac
benches=$build/bench
here=$(cd "$(dirname "$0")" && pwd)
for b in capture_bench sweep_bench draw_bench jitter_bench window_bench unit_bench measure_bench; do
    [ -x "$benches/$b" ] || { echo "run.sh: $benches/$b is missing (build the target benches)" >&2; exit 1; }
done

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
. "$here/lib/drive.sh"

# bench NAME [ENV=VALUE...]: runs BUILD/bench/NAME with the environment
# given, its CSV in $tmp/NAME.csv (the name without _bench); ends the run
# with the program's standard error when it fails.
bench() {
    b=$1 out=$tmp/${1%_bench}
    shift
    env "$@" "$benches/$b" --benchmark_format=csv >"$out.csv" 2>"$out.err" ||
        { cat "$out.err" >&2; exit 1; }
}

echo "run.sh: capture cost, 11 interleaved runs (about 15 s)" >&2
bench capture_bench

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
echo "run.sh: sweep rate at 20, 100 and 267 us with every presenter, voltmeter pass (about 90 s)" >&2
bench sweep_bench DISPLAY="$display"

echo "run.sh: the longest capture while every core is loaded (about 45 s)" >&2
bench jitter_bench

echo "run.sh: the default unit over long runs, its CPU with the braille picture (about 5 min)" >&2
bench unit_bench

echo "run.sh: drawing and presenting a sweep (about 8 s)" >&2
bench draw_bench DISPLAY="$display"

echo "run.sh: measuring a sweep (about 3 s)" >&2
bench measure_bench

driveterminal
# Then from a key event to the changed screen presented, measured inside
# window_bench.
drivewindowconsole
[ -n "$display" ] && [ -r /proc/self/stat ] && bench window_bench DISPLAY="$display"
drivewindowmemory

save "$tmp/vellox.txt"
"$here/lib/table.sh" "$tmp"
status=$?
[ -n "$notes" ] && printf '%s' "$notes"
exit $status
