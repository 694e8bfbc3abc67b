#!/bin/sh
# Runs the benchmarks of a build directory and prints one table: each figure
# next to its limit, measured in the same run, the ratio of the two, the
# goal and whether the ratio meets it. Usage: bench/run.sh BUILD
#
# Most figures come from the Google Benchmark programs in BUILD/bench; the
# idle figures and the peak memory from BUILD/vellox itself, run in tmux
# (CPU time from /proc/PID/schedstat, wake-ups from the context switches in
# /proc/PID/status, peak resident size from /proc/PID/status). The window
# is measured under an Xvfb started here on a free display.
set -u
build=${1:?usage: bench/run.sh BUILD}
case $build in /*) ;; *) build=$(pwd)/$build ;; esac
benches=$build/bench
for b in capture_bench sweep_bench draw_bench jitter_bench window_bench measure_bench; do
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

echo "run.sh: capture cost, 11 interleaved runs (about 15 s)" >&2
"$benches/capture_bench" --benchmark_format=csv >"$tmp/capture.csv" 2>"$tmp/capture.err" ||
    { cat "$tmp/capture.err" >&2; exit 1; }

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
DISPLAY=$display "$benches/sweep_bench" --benchmark_format=csv >"$tmp/sweep.csv" 2>"$tmp/sweep.err" ||
    { cat "$tmp/sweep.err" >&2; exit 1; }

echo "run.sh: the longest capture while every core is loaded (about 45 s)" >&2
"$benches/jitter_bench" --benchmark_format=csv >"$tmp/jitter.csv" 2>"$tmp/jitter.err" ||
    { cat "$tmp/jitter.err" >&2; exit 1; }

echo "run.sh: drawing and presenting a sweep (about 8 s)" >&2
DISPLAY=$display "$benches/draw_bench" --benchmark_format=csv >"$tmp/draw.csv" 2>"$tmp/draw.err" ||
    { cat "$tmp/draw.err" >&2; exit 1; }

echo "run.sh: measuring a sweep (about 3 s)" >&2
"$benches/measure_bench" --benchmark_format=csv >"$tmp/measure.csv" 2>"$tmp/measure.err" ||
    { cat "$tmp/measure.err" >&2; exit 1; }

# ---- vellox itself in tmux ----------------------------------------------------

idlemenu="" idleinfo="" hwm=""
if [ -r /proc/self/stat ]; then
    echo "run.sh: idle CPU in the menu and the info screen, peak memory (about 25 s)" >&2
    mkdir "$tmp/home"
    # Unlike waitfor, a screen that does not come leaves the figure out
    # rather than ending the run.
    shows() { e2etext=$1; waituntil 'onscreen "$e2etext"' 10; }
    # Nanoseconds on a CPU (the first field of schedstat, counted by the
    # scheduler itself rather than sampled at clock ticks) and context
    # switches, voluntary and not: every wake-up of a sleeping process is
    # one.
    cpuns() { awk '{ print $1 }' "/proc/$1/schedstat"; }
    switches() { awk '/ctxt_switches/ { n += $2 } END { print n }' "/proc/$1/status"; }
    idle() {  # seconds of CPU per second of waiting over 10 s, then wake-ups a second
        a=$(cpuns "$pid") w=$(switches "$pid")
        sleep 10
        b=$(cpuns "$pid") x=$(switches "$pid")
        awk -v a="$a" -v b="$b" -v w="$w" -v x="$x" 'BEGIN { printf "%.6f %.2f", (b - a) / 1e9 / 10, (x - w) / 10 }'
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

# ---- the window console ------------------------------------------------------

# vellox started without a terminal on the Xvfb: the whole program in one
# window. Idle in the menu as above (the cursor blinks, so it wakes a few
# times a second); then from a key event to the changed screen presented,
# measured inside window_bench.
idlewin=""
if [ -n "$display" ] && [ -r /proc/self/stat ]; then
    echo "run.sh: idle CPU of the window console, key to screen (about 20 s)" >&2
    mkdir "$tmp/winhome"
    printf '378\n14\n13\n7\n' >"$tmp/winhome/VELLOXII.CFG"
    (cd "$tmp/winhome" && DISPLAY=$display exec "$build/vellox" </dev/null >/dev/null 2>"$tmp/winerr") &
    wpid=$!
    if waituntil 'DISPLAY=$display xdotool search --classname vellox >/dev/null 2>&1' 15; then
        sleep 2
        pid=$wpid
        idlewin=$(idle)
    fi
    kill "$wpid" 2>/dev/null
    wait "$wpid" 2>/dev/null
    [ -n "$idlewin" ] || note "window console: no window appeared: $(cat "$tmp/winerr")"
    DISPLAY=$display "$benches/window_bench" --benchmark_format=csv >"$tmp/window.csv" 2>"$tmp/window.err" ||
        { cat "$tmp/window.err" >&2; exit 1; }
fi

# ---- the window's memory at scale 2 and 4 ---------------------------------------

# The scope in a window on an X server just large enough for the scale (the
# window chooses the largest whole scale that fits the desktop), then the
# peak resident size of the process after the visit.
winnote=""
if command -v Xvfb >/dev/null 2>&1 && [ -r /proc/self/status ]; then
    echo "run.sh: peak memory with the window at scale 2 and 4 (about 15 s)" >&2
    for sc in 2 4; do
        xstop
        if ! xstart "$((sc * 640 + 100))x$((sc * 480 + 120))"; then
            winnote="Xvfb did not start"
            continue
        fi
        start "LC_ALL=C.UTF-8 DISPLAY=$xdisplay VELLOX_CONSOLE=terminal VELLOX_DISPLAY=window"
        if shows "PRESS ANY KEY"; then
            pid=$(velloxpid)
            keys Space
            if shows "F10 - exit"; then
                keys F7
                shows "configvellox" && keys Space
                sleep 2
                # The window's own size tells the scale it chose.
                geo=$(for w in $(DISPLAY=$xdisplay xdotool search --classname vellox 2>/dev/null); do
                    DISPLAY=$xdisplay xdotool getwindowgeometry --shell "$w" 2>/dev/null; break
                done)
                ww=$(printf '%s\n' "$geo" | sed -n 's/^WIDTH=//p')
                keys Space
                if shows "F10 - exit" && [ -n "$ww" ]; then
                    eval "winhwm$sc=\$(awk '/^VmHWM:/ { print \$2 }' /proc/$pid/status)"
                    eval "winscale$sc=$((ww / 640))"
                fi
                keys F10
            fi
        fi
    done
    xstop
else
    winnote="Xvfb or /proc is missing"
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

# row FIGURE MEASURED LIMIT UNIT RATIO-RULE GOAL: RATIO-RULE is "le", "lt" or
# "ge" (measured / limit at most, under or at least GOAL), or "info".
rows="$tmp/rows"
: >"$rows"
row() { printf '%s|%s|%s|%s|%s|%s\n' "$1" "$2" "$3" "$4" "$5" "$6" >>"$rows"; }
skiprow() { printf '%s|-|-|-|skip|%s\n' "$1" "$2" >>"$rows"; }

# 1. Sweeps a second against the protocol's limit.
for period in 20 100 267; do
    for p in 0:none 1:terminal 2:window 3:png 4:csv 5:sr; do
        n=${p%%:*} name=${p#*:}
        r=sweeprate/$period/$n/iterations:1/manual_time
        f="1 sweeps/s at $period us, $name"
        if failed "$tmp/sweep.csv" "$r"; then
            skiprow "$f" "$(csv "$tmp/sweep.csv" "$r" error_message | tr -d '"')"
        else
            row "$f" "$(csv "$tmp/sweep.csv" "$r" measured)" "$(csv "$tmp/sweep.csv" "$r" limit)" "" ge 0.99
        fi
    done
done

# 2. Drawing and presenting (or writing) one sweep against the sweep's time
# at 20 us: 641 x 20 us of capture and 100 + 101 ms of start pulses.
sweepus=213820
draw=$(csv "$tmp/draw.csv" draw real_time)
row "2 draw a later sweep, us" "$draw" $sweepus "" lt 0.01
for b in terminal window snapshot sixel recordcsv recordsr trend; do
    case $b in
    terminal) f="2 draw + present: terminal braille, us" ;;
    window) f="2 draw + present: window (Xvfb), us" ;;
    snapshot) f="2 draw + present: PNG snapshot, us" ;;
    sixel) f="2 draw + present: sixel encoding, us" ;;
    recordcsv) f="2 draw + record: CSV, us" ;;
    recordsr) f="2 draw + record: sigrok .sr, us" ;;
    trend) f="2 draw + record: a trend row, us" ;;
    esac
    if failed "$tmp/draw.csv" $b; then
        skiprow "$f" "$(csv "$tmp/draw.csv" $b error_message | tr -d '"')"
    else
        t=$(csv "$tmp/draw.csv" $b real_time)
        row "$f" "$(awk -v a="$draw" -v b="$t" 'BEGIN { print a + b }')" $sweepus "" lt 0.01
    fi
done
if ! failed "$tmp/draw.csv" terminal; then
    row "2 terminal bytes/sweep (limit: whole picture)" "$(csv "$tmp/draw.csv" terminal bytes)" \
        "$(csv "$tmp/draw.csv" terminal fullbytes)" "" info -
fi
if ! failed "$tmp/draw.csv" terminal; then
    row "2 terminal writes/picture" "$(csv "$tmp/draw.csv" terminal writes)" 1 "" le 1
fi
if ! failed "$tmp/draw.csv" sixel; then
    # 10 Mbit/s for one sweep's time at 100 us (265.1 ms): 331375 bytes.
    row "2 sixel bytes/sweep (limit: 10 Mbit/s for a sweep)" "$(csv "$tmp/draw.csv" sixel bytes)" \
        331375 "" le 1
fi

# 3. CPU of the scope on the simulated unit at 100 us, of one core.
r=sweeprate/100/0/iterations:1/manual_time
failed "$tmp/sweep.csv" "$r" || row "3 CPU of the scope at 100 us, core s/s" "$(csv "$tmp/sweep.csv" "$r" cpu)" 1 "" le 0.08

# 4. The longest capture against its nominal 64.1 ms, every core loaded.
for j in 1/200:realtime 0/50:normal; do
    r=longest/${j%%:*}/iterations:1/manual_time
    f="4 longest capture, $(csv "$tmp/jitter.csv" "$r" label | tr -d '"'), ms"
    case $j in *realtime) rule=le goal=1.01 ;; *) rule=info goal=- ;; esac
    if failed "$tmp/jitter.csv" "$r"; then
        skiprow "4 longest capture" "$(csv "$tmp/jitter.csv" "$r" error_message | tr -d '"')"
    else
        row "$f" "$(csv "$tmp/jitter.csv" "$r" measured)" "$(csv "$tmp/jitter.csv" "$r" limit)" "" $rule $goal
    fi
done

# 5. Wake-ups and idle CPU of the text screens.
if [ -n "$idlemenu" ]; then
    row "5 wake-ups/s in the menu, nothing happening" "${idlemenu#* }" 1 "" le 0
    row "5 idle CPU in the menu, core s/s" "${idlemenu% *}" 1 "" lt 0.001
else
    skiprow "5 idle in the menu" "not measured"
fi
if [ -n "$idleinfo" ]; then
    row "5 wake-ups/s in the info screen" "${idleinfo#* }" 1 "" le 0
    row "5 idle CPU in the info screen, core s/s" "${idleinfo% *}" 1 "" lt 0.001
else
    skiprow "5 idle in the info screen" "not measured"
fi

if [ -n "$idlewin" ]; then
    row "5 wake-ups/s in the menu, window console (cursor blink)" "${idlewin#* }" 1 "" info -
    row "5 idle CPU in the menu, window console, core s/s" "${idlewin% *}" 1 "" lt 0.01
else
    skiprow "5 idle in the menu, window console" "not measured"
fi
k=keytoscreen/iterations:40/manual_time
if [ -s "$tmp/window.csv" ] && ! failed "$tmp/window.csv" "$k"; then
    # One frame at 60 Hz.
    row "5 key event to screen presented, window console, median ms" "$(csv "$tmp/window.csv" "$k" medianms)" 16.7 "" lt 1
    row "5 key event to screen presented, window console, longest ms" "$(csv "$tmp/window.csv" "$k" maxms)" 16.7 "" info -
else
    skiprow "5 key event to screen presented, window console" "${display:+$(csv "$tmp/window.csv" "$k" error_message 2>/dev/null | tr -d '"')}${display:-no Xvfb}"
fi

# 6. Capture CPU per sample against the bare port loop: each of 11 runs takes
# the two in turn and gives the ratio of their times; the median of the runs,
# with their spread.
for c in datain datain2; do
    ratios=$(awk -F, -v c="$c" '
        NR == 1 { for (i = 1; i <= NF; i++) { h = $i; gsub(/"/, "", h); col[h] = i } next }
        { n = $1; gsub(/"/, "", n) }
        index(n, c "/") == 1 && n !~ /_(mean|median|stddev|cv)$/ { print $(col["ratio"]) }' \
        "$tmp/capture.csv" | sort -n)
    count=$(printf '%s\n' "$ratios" | grep -c .)
    med=$(printf '%s\n' "$ratios" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
    lo=$(printf '%s\n' "$ratios" | head -n1) hi=$(printf '%s\n' "$ratios" | tail -n1)
    row "6 capture $c vs bare loop, median of $count runs (spread $lo..$hi)" "$med" 1 "" le 1.10
done

d=dvmpass/12/iterations:1/manual_time
row "7 voltmeter pass, ms" "$(csv "$tmp/sweep.csv" $d measured)" \
    "$(csv "$tmp/sweep.csv" $d limit)" "" le 1.01

# 8. Peak memory.
if [ -n "$hwm" ]; then
    row "8 peak resident size, terminal (VmHWM), KiB" "$hwm" 16384 "" lt 1
else
    skiprow "8 peak resident size, terminal" "not measured"
fi
for sc in 2 4; do
    eval "w=\${winhwm$sc:-} got=\${winscale$sc:-0}"
    if [ -n "$w" ]; then
        surface=$((got * got * 640 * 480 * 4 / 1024))
        row "8 peak resident size, window at scale $got, apart from its surface ($surface KiB), KiB" \
            "$((w - surface))" 16384 "" lt 1
        row "8 peak resident size, window at scale $got with its surface, KiB" "$w" 16384 "" info -
    else
        skiprow "8 peak resident size, window at scale $sc" "${winnote:-not measured}"
    fi
done

# 9. Heap allocations in the timed part of each presenter and writer. Two
# are the libraries' own, counted with no goal: a sigrok session is made by
# libzip, which allocates its archive, sources and entries for every file it
# writes, and the window's picture ends with a round trip to the X server,
# for whose reply libX11 and libxcb allocate a buffer (both freed before the
# sweep is done). The program's own code allocates nothing in either.
for b in draw terminal window snapshot sixel recordcsv recordsr trend; do
    failed "$tmp/draw.csv" $b && continue
    rule=le goal=0 whose=""
    case $b in
    recordsr) rule=info goal=- whose=" (libzip's)" ;;
    window) rule=info goal=- whose=" (libX11's)" ;;
    esac
    row "9 heap allocations per sweep: $b$whose" "$(csv "$tmp/draw.csv" $b allocs)" 1 "" $rule $goal
done
for s in 0:default 1:40-cycles 2:noise; do
    row "9 heap allocations per sweep: measure ${s#*:}" \
        "$(csv "$tmp/measure.csv" "measure/sweep:${s%%:*}" allocs)" 1 "" le 0
done

# 10. Measuring a two-channel sweep: under 1 % of the shortest sweep, and
# the aim, 0.05 ms.
for s in 0:default 1:40-cycles 2:noise; do
    t=$(csv "$tmp/measure.csv" "measure/sweep:${s%%:*}" real_time)
    row "10 measure a two-channel sweep, ${s#*:} inputs, us" "$t" $sweepus "" lt 0.01
    row "10 measure a two-channel sweep, ${s#*:} inputs, us (aim)" "$t" 50 "" le 1
done

awk -F'|' '
    BEGIN {
        printf "%-72s %12s %12s %8s %8s %s\n", "figure", "measured", "limit", "ratio", "goal", "result"
        miss = 0
    }
    $5 == "skip" { printf "%-72s %12s %12s %8s %8s skipped: %s\n", $1, "-", "-", "-", "-", $6; next }
    {
        r = ($3 + 0 != 0) ? $2 / $3 : 0
        if ($5 == "le") { g = "<= " $6; ok = r <= $6 + 0 + 1e-12 }
        else if ($5 == "ge") { g = ">= " $6; ok = r >= $6 + 0 }
        else if ($5 == "lt") { g = "< " $6; ok = r < $6 + 0 }
        else { g = "-"; ok = -1 }
        res = ok < 0 ? "info" : ok ? "pass" : "miss"
        if (ok == 0) miss++
        printf "%-72s %12.4g %12.4g %8.4f %8s %s\n", $1, $2, $3, r, g, res
    }
    END { exit miss > 0 }' "$rows"
status=$?
[ -n "$notes" ] && printf '%s' "$notes"
exit $status
