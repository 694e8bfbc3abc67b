#!/bin/sh
# Runs the benchmarks of a build directory and prints one table: each figure
# next to its limit, measured in the same run, the ratio of the two, the
# goal and whether the ratio meets it. Usage: bench/run.sh BUILD
#
# Figures 1 to 4 come from the Google Benchmark programs in BUILD/bench;
# 5 and 6 from BUILD/vellox itself, run in tmux (idle CPU time from
# /proc/PID/stat, peak resident size from /proc/PID/status). The window
# presenter is measured under an Xvfb started here on a free display.
set -u
build=${1:?usage: bench/run.sh BUILD}
case $build in /*) ;; *) build=$(pwd)/$build ;; esac
benches=$build/bench
for b in capture_bench sweep_bench draw_bench; do
    [ -x "$benches/$b" ] || { echo "run.sh: $benches/$b is missing (build the target benches)" >&2; exit 1; }
done

# The e2e library: a private $tmp, removed at the end with the tmux server
# and the Xvfb (xstart, xstop); start, velloxpid, onscreen, keys and
# waituntil for vellox in a tmux pane.
me=bench
e2elib=$(dirname "$0")/../tests/e2e/lib
set -- "$build/vellox"
. "$e2elib/common.sh"

notes=""
note() { notes="$notes$1
"; }

# ---- the benchmark programs -------------------------------------------------

echo "run.sh: capture cost (about 10 s)" >&2
"$benches/capture_bench" --benchmark_enable_random_interleaving=true \
    --benchmark_format=csv >"$tmp/capture.csv" 2>"$tmp/capture.err" ||
    { cat "$tmp/capture.err" >&2; exit 1; }

echo "run.sh: sweep rate and voltmeter pass on the real clock (about 8 s)" >&2
"$benches/sweep_bench" --benchmark_format=csv >"$tmp/sweep.csv" 2>"$tmp/sweep.err" ||
    { cat "$tmp/sweep.err" >&2; exit 1; }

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
echo "run.sh: drawing and presenting a sweep (about 5 s)" >&2
DISPLAY=$display "$benches/draw_bench" --benchmark_format=csv >"$tmp/draw.csv" 2>"$tmp/draw.err" ||
    { cat "$tmp/draw.err" >&2; exit 1; }

# ---- vellox itself in tmux ----------------------------------------------------

idlemenu="" idleinfo="" hwm=""
if [ -r /proc/self/stat ]; then
    echo "run.sh: idle CPU in the menu and the info screen, peak memory (about 25 s)" >&2
    mkdir "$tmp/home"
    # Unlike waitfor, a screen that does not come leaves the figure out
    # rather than ending the run.
    shows() { e2etext=$1; waituntil 'onscreen "$e2etext"' 10; }
    # utime + stime in clock ticks: fields 14 and 15, counted after the
    # command name, which ends with the last ')'.
    cputicks() { sed 's/.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }
    hz=$(getconf CLK_TCK)
    idle() {  # seconds of CPU per second of waiting, over 10 s
        a=$(cputicks "$pid")
        sleep 10
        b=$(cputicks "$pid")
        awk -v a="$a" -v b="$b" -v hz="$hz" 'BEGIN { printf "%.5f", (b - a) / hz / 10 }'
    }
    work=$tmp/home
    start "LC_ALL=C.UTF-8 VELLOX_DISPLAY=terminal"
    if shows "PRESS ANY KEY"; then
        pid=$(velloxpid)
        keys Space
        if shows "F10 - exit"; then
            sleep 1
            idlemenu=$(idle)
            keys F9
            if shows "TARVONIC" && ! onscreen "F10 - exit"; then
                sleep 1
                idleinfo=$(idle)
            fi
            keys Space
            shows "F10 - exit"
            keys F1
            shows "A/D reading" && sleep 1
            keys Escape
            shows "F10 - exit"
            keys F7
            shows "configvellox" && keys Space
            sleep 2  # several sweeps drawn in the terminal
            keys Space
            shows "F10 - exit" &&
                hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
            keys F10
        fi
    fi
    [ -n "$idlemenu" ] || note "idle: vellox did not show its menu in tmux"
else
    note "idle and memory: /proc is missing, not measured"
fi

# ---- the table --------------------------------------------------------------------

# Field of a CSV row by column name: csv FILE ROWNAME COLUMN (rows are
# named by their first field, without the quotes).
csv() {
    awk -F, -v row="$2" -v col="$3" '
        NR == 1 { for (i = 1; i <= NF; i++) { h = $i; gsub(/"/, "", h); c[h] = i } next }
        { n = $1; gsub(/"/, "", n); if (n == row && (col in c)) { print $(c[col]); exit } }' "$1"
}
failed() { [ "$(csv "$1" "$2" error_occurred)" = "true" ]; }

# row FIGURE MEASURED LIMIT UNIT RATIO-RULE GOAL: RATIO-RULE is "le" or "ge"
# (measured / limit at most or at least GOAL), or "info" for no goal.
rows="$tmp/rows"
: >"$rows"
row() { printf '%s|%s|%s|%s|%s|%s\n' "$1" "$2" "$3" "$4" "$5" "$6" >>"$rows"; }
skiprow() { printf '%s|-|-|-|skip|%s\n' "$1" "$2" >>"$rows"; }

bare=$(csv "$tmp/capture.csv" "bare/repeats:9_median" real_time)
for c in datain datain2; do
    m=$(csv "$tmp/capture.csv" "$c/repeats:9_median" real_time)
    row "1 capture $c, ns/sample" "$(awk -v v="$m" 'BEGIN { print v / 641 }')" \
        "$(awk -v v="$bare" 'BEGIN { print v / 641 }')" "" le 1.10
done

s=sweeprate/16/iterations:1/manual_time
row "2 sweep rate, sweeps/s" "$(csv "$tmp/sweep.csv" $s measured)" \
    "$(csv "$tmp/sweep.csv" $s limit)" "" ge 0.98

sweepus=265100  # 641 x 100 us of capture, 100 + 101 ms of start pulses
for b in draw terminal window snapshot; do
    case $b in
    draw) f="3 draw a later sweep, us" ;;
    terminal) f="3 present: terminal braille, us" ;;
    window) f="3 present: window (Xvfb), us" ;;
    snapshot) f="3 present: PNG snapshot, us" ;;
    esac
    if failed "$tmp/draw.csv" $b; then
        skiprow "$f" "$(csv "$tmp/draw.csv" $b error_message | tr -d '"')"
    else
        row "$f" "$(csv "$tmp/draw.csv" $b real_time)" $sweepus "" lt 0.01
    fi
done
if ! failed "$tmp/draw.csv" terminal; then
    row "3 terminal bytes/sweep (limit: whole picture)" "$(csv "$tmp/draw.csv" terminal bytes)" \
        "$(csv "$tmp/draw.csv" terminal fullbytes)" "" info -
fi

d=dvmpass/12/iterations:1/manual_time
row "4 voltmeter pass, ms" "$(csv "$tmp/sweep.csv" $d measured)" \
    "$(csv "$tmp/sweep.csv" $d limit)" "" le 1.01

if [ -n "$idlemenu" ]; then
    row "5 idle CPU in the menu, core s/s" "$idlemenu" 1 "" lt 0.01
else
    skiprow "5 idle CPU in the menu" "not measured"
fi
if [ -n "$idleinfo" ]; then
    row "5 idle CPU in the info screen, core s/s" "$idleinfo" 1 "" lt 0.01
else
    skiprow "5 idle CPU in the info screen" "not measured"
fi
if [ -n "$hwm" ]; then
    row "6 peak resident size (VmHWM), KiB" "$hwm" 16384 "" lt 1
else
    skiprow "6 peak resident size" "not measured"
fi

awk -F'|' '
    BEGIN {
        printf "%-46s %12s %12s %8s %8s %s\n", "figure", "measured", "limit", "ratio", "goal", "result"
        miss = 0
    }
    $5 == "skip" { printf "%-46s %12s %12s %8s %8s skipped: %s\n", $1, "-", "-", "-", "-", $6; next }
    {
        r = ($3 + 0 != 0) ? $2 / $3 : 0
        if ($5 == "le") { g = "<= " $6; ok = r <= $6 + 0 }
        else if ($5 == "ge") { g = ">= " $6; ok = r >= $6 + 0 }
        else if ($5 == "lt") { g = "< " $6; ok = r < $6 + 0 }
        else { g = "-"; ok = -1 }
        res = ok < 0 ? "info" : ok ? "pass" : "miss"
        if (ok == 0) miss++
        printf "%-46s %12.4g %12.4g %8.4f %8s %s\n", $1, $2, $3, r, g, res
    }
    END { exit miss > 0 }' "$rows"
status=$?
[ -n "$notes" ] && printf '%s' "$notes"
exit $status
