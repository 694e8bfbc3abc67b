#!/bin/sh
# The table of make bench: each figure next to its limit, measured in the
# same run, the ratio of the two, the goal and whether the ratio meets it
# (pass, miss, info for a figure without a goal, or skipped and why).
# Usage: bench/lib/table.sh DIR, where DIR holds what bench/run.sh gathered:
# the CSV output of each benchmark program (capture.csv, sweep.csv,
# jitter.csv, draw.csv, unit.csv, measure.csv and, with an X server,
# window.csv) and vellox.txt, the
# figures of vellox driven in tmux and Xvfb (bench/lib/drive.sh) as
# NAME=VALUE lines. Exits 1 when a figure misses its goal.
set -u
dir=${1:?usage: bench/lib/table.sh DIR}
# The figures of vellox itself.
display="" idlemenu="" idleinfo="" hwm="" idlewin="" winnote=""
winhwm2="" winhwm4="" winscale2="" winscale4=""
while IFS='=' read -r k v; do
    case $k in
    display | idlemenu | idleinfo | hwm | idlewin | winnote | winhwm2 | winhwm4 | winscale2 | winscale4)
        eval "$k=\$v"
        ;;
    esac
done <"$dir/vellox.txt"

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
rows="$dir/rows"
: >"$rows"
row() { printf '%s|%s|%s|%s|%s|%s\n' "$1" "$2" "$3" "$4" "$5" "$6" >>"$rows"; }
skiprow() { printf '%s|-|-|-|skip|%s\n' "$1" "$2" >>"$rows"; }

# 1. Sweeps a second against the protocol's limit.
for period in 20 100 267; do
    for p in 0:none 1:terminal 2:window 3:png 4:csv 5:sr; do
        n=${p%%:*} name=${p#*:}
        r=sweeprate/$period/$n/iterations:1/manual_time
        f="1 sweeps/s at $period us, $name"
        if failed "$dir/sweep.csv" "$r"; then
            skiprow "$f" "$(csv "$dir/sweep.csv" "$r" error_message | tr -d '"')"
        else
            row "$f" "$(csv "$dir/sweep.csv" "$r" measured)" "$(csv "$dir/sweep.csv" "$r" limit)" "" ge 0.99
        fi
    done
done

# 2. Drawing and presenting (or writing) one sweep against the sweep's time
# at 20 us: 641 x 20 us of capture and 100 + 101 ms of start pulses.
sweepus=213820
draw=$(csv "$dir/draw.csv" draw real_time)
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
    if failed "$dir/draw.csv" $b; then
        skiprow "$f" "$(csv "$dir/draw.csv" $b error_message | tr -d '"')"
    else
        t=$(csv "$dir/draw.csv" $b real_time)
        row "$f" "$(awk -v a="$draw" -v b="$t" 'BEGIN { print a + b }')" $sweepus "" lt 0.01
    fi
done
if ! failed "$dir/draw.csv" terminal; then
    row "2 terminal bytes/sweep (limit: whole picture)" "$(csv "$dir/draw.csv" terminal bytes)" \
        "$(csv "$dir/draw.csv" terminal fullbytes)" "" info -
fi
if ! failed "$dir/draw.csv" terminal; then
    row "2 terminal writes/picture" "$(csv "$dir/draw.csv" terminal writes)" 1 "" le 1
fi
if ! failed "$dir/draw.csv" sixel; then
    # 10 Mbit/s for one sweep's time at 100 us (265.1 ms): 331375 bytes.
    row "2 sixel bytes/sweep (limit: 10 Mbit/s for a sweep)" "$(csv "$dir/draw.csv" sixel bytes)" \
        331375 "" le 1
fi

# 3. CPU of the scope on the simulated unit at 100 us, of one core.
r=sweeprate/100/0/iterations:1/manual_time
failed "$dir/sweep.csv" "$r" || row "3 CPU of the scope at 100 us, core s/s" "$(csv "$dir/sweep.csv" "$r" cpu)" 1 "" le 0.08

# 4. The longest capture against its nominal 64.1 ms, every core loaded.
for j in 1/200:realtime 0/50:normal; do
    r=longest/${j%%:*}/iterations:1/manual_time
    f="4 longest capture, $(csv "$dir/jitter.csv" "$r" label | tr -d '"'), ms"
    case $j in *realtime) rule=le goal=1.01 ;; *) rule=info goal=- ;; esac
    if failed "$dir/jitter.csv" "$r"; then
        skiprow "4 longest capture" "$(csv "$dir/jitter.csv" "$r" error_message | tr -d '"')"
    else
        row "$f" "$(csv "$dir/jitter.csv" "$r" measured)" "$(csv "$dir/jitter.csv" "$r" limit)" "" $rule $goal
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
if [ -s "$dir/window.csv" ] && ! failed "$dir/window.csv" "$k"; then
    # One frame at 60 Hz.
    row "5 key event to screen presented, window console, median ms" "$(csv "$dir/window.csv" "$k" medianms)" 16.7 "" lt 1
    row "5 key event to screen presented, window console, longest ms" "$(csv "$dir/window.csv" "$k" maxms)" 16.7 "" info -
else
    skiprow "5 key event to screen presented, window console" "${display:+$(csv "$dir/window.csv" "$k" error_message 2>/dev/null | tr -d '"')}${display:-no Xvfb}"
fi

# 6. Capture CPU per sample against the bare port loop: each of 11 runs takes
# the two in turn and gives the ratio of their times; the median of the runs,
# with their spread.
for c in datain datain2; do
    ratios=$(awk -F, -v c="$c" '
        NR == 1 { for (i = 1; i <= NF; i++) { h = $i; gsub(/"/, "", h); col[h] = i } next }
        { n = $1; gsub(/"/, "", n) }
        index(n, c "/") == 1 && n !~ /_(mean|median|stddev|cv)$/ { print $(col["ratio"]) }' \
        "$dir/capture.csv" | sort -n)
    count=$(printf '%s\n' "$ratios" | grep -c .)
    med=$(printf '%s\n' "$ratios" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
    lo=$(printf '%s\n' "$ratios" | head -n1) hi=$(printf '%s\n' "$ratios" | tail -n1)
    row "6 capture $c vs bare loop, median of $count runs (spread $lo..$hi)" "$med" 1 "" le 1.10
done

d=dvmpass/12/iterations:1/manual_time
row "7 voltmeter pass, ms" "$(csv "$dir/sweep.csv" $d measured)" \
    "$(csv "$dir/sweep.csv" $d limit)" "" le 1.01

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
    failed "$dir/draw.csv" $b && continue
    rule=le goal=0 whose=""
    case $b in
    recordsr) rule=info goal=- whose=" (libzip's)" ;;
    window) rule=info goal=- whose=" (libX11's)" ;;
    esac
    row "9 heap allocations per sweep: $b$whose" "$(csv "$dir/draw.csv" $b allocs)" 1 "" $rule $goal
done
for s in 0:default 1:40-cycles 2:noise; do
    row "9 heap allocations per sweep: measure ${s#*:}" \
        "$(csv "$dir/measure.csv" "measure/sweep:${s%%:*}" allocs)" 1 "" le 0
done

# 10. Long runs of the default unit at 20 us: no data underrun, and the
# sweeps a second of a run without one against the protocol's limit.
for two in 0 1; do
    for loaded in 0 1; do
        r=longrun/period:20/two:$two/loaded:$loaded/iterations:1/manual_time
        f="at 20 us, $([ "$two" = 1 ] && echo "two channels" || echo "one channel")"
        f="$f, $([ "$loaded" = 1 ] && echo "every core busy" || echo idle)"
        if failed "$dir/unit.csv" "$r"; then
            skiprow "10 long run $f" "$(csv "$dir/unit.csv" "$r" error_message | tr -d '"')"
            continue
        fi
        n=$(csv "$dir/unit.csv" "$r" underruns)
        row "10 data underruns in a long run $f" "$n" 1 "" le 0
        if [ "$n" = 0 ]; then
            row "10 sweeps/s over a long run $f" "$(csv "$dir/unit.csv" "$r" measured)" \
                "$(csv "$dir/unit.csv" "$r" limit)" "" ge 0.997
        else
            skiprow "10 sweeps/s over a long run $f" "no rate: $(csv "$dir/unit.csv" "$r" label | tr -d '"')"
        fi
    done
done

# 11. The unit light: CPU of the process at 100 us with the braille picture,
# the worst of 5 runs (min / median / max beside it), and its wake-ups.
u=unitlight/period:100/iterations:1/repeats:5/manual_time
if failed "$dir/unit.csv" "$u"; then
    skiprow "11 CPU at 100 us with the braille picture" "$(csv "$dir/unit.csv" "$u" error_message | tr -d '"')"
else
    spread() {  # min median max of column $1 over the runs
        awk -F, -v row="$u" -v col="$1" '
            NR == 1 { for (i = 1; i <= NF; i++) { h = $i; gsub(/"/, "", h); c[h] = i } next }
            { n = $1; gsub(/"/, "", n); if (n == row) print $(c[col]) }' "$dir/unit.csv" | sort -g |
            awk '{ v[NR] = $1 } END { printf "%.4g %.4g %.4g", v[1], v[int((NR + 1) / 2)], v[NR] }'
    }
    set -- $(spread underruns)
    row "11 data underruns at 100 us with braille, the most in one run" "$3" 1 "" le 0
    if [ "$3" = 0 ]; then
        set -- $(spread cpu)
        row "11 CPU at 100 us with braille, core s/s, worst of 5 (min $1, median $2)" "$3" 1 "" le 0.03
        set -- $(spread wakeups)
        row "11 wake-ups/s at 100 us with braille, worst of 5 (min $1, median $2)" "$3" 1 "" info -
    else
        skiprow "11 CPU at 100 us with braille" "no figure: a run ended in a data underrun"
    fi
fi

# 12. Measuring a two-channel sweep: under 1 % of the shortest sweep, and
# the aim, 0.05 ms.
for s in 0:default 1:40-cycles 2:noise; do
    t=$(csv "$dir/measure.csv" "measure/sweep:${s%%:*}" real_time)
    row "12 measure a two-channel sweep, ${s#*:} inputs, us" "$t" $sweepus "" lt 0.01
    row "12 measure a two-channel sweep, ${s#*:} inputs, us (aim)" "$t" 50 "" le 1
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
