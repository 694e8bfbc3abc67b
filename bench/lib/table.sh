#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The table of make bench: each figure beside its limit, measured in the
# same runs, over every run of it: how many runs, the lowest, the median and
# the highest figure, the ratio of the worst run to the limit, the goal, and
# whether the worst run meets it (pass, miss, info for a figure without a
# goal, or skipped and why). A run that failed (a data underrun, a process
# that ended badly) is never a figure: the row is a miss and says what
# ended how many of its runs.
#
# Usage: bench/lib/table.sh DIR, where DIR holds what bench/run.sh gathered:
# the CSV output of each benchmark program (NAME.csv; the sweep rate's and
# the command line's one a lane and round, sweep.R.L.csv and cli.R.csv),
# instr.txt (callgrind's instructions: "RUN FUNCTION COUNT" lines),
# vellox.txt (the figures of vellox driven in tmux and Xvfb,
# bench/lib/drive.sh, as NAME=VALUE lines), machine.txt, load.txt (the load
# average sampled during the run) and seconds.txt (the run's time so far).
# Prints the table and writes it as Markdown to DIR/table.md. Exits 1 when a
# figure misses its goal.
set -u
dir=${1:?usage: bench/lib/table.sh DIR}
# The figures of vellox itself.
display="" idlemenu="" idleinfo="" hwm="" idlewin="" winnote=""
winhwm2="" winhwm4="" winscale2="" winscale4="" pictureh=480
if [ -r "$dir/vellox.txt" ]; then
    while IFS='=' read -r k v; do
        case $k in
        display | idlemenu | idleinfo | hwm | idlewin | winnote | winhwm2 | winhwm4 | winscale2 | winscale4 | pictureh)
            eval "$k=\$v"
            ;;
        esac
    done <"$dir/vellox.txt"
fi

# Every benchmark program's CSV flattened into one file of
# "SOURCE<TAB>RUN<TAB>NAME<TAB>COLUMN<TAB>VALUE" lines, SOURCE being the
# file's name up to its first dot (sweep, cli, draw, ...) and RUN the row's
# place in the file; the fields are read as CSV, quotes and all.
flat=$dir/flat.tsv
for f in "$dir"/*.csv; do
    [ -s "$f" ] || continue
    src=$(basename "$f")
    src=${src%%.*}
    awk -v src="$src" -v file="$f" '
        function split_csv(line, out,    n, i, c, q, field) {
            n = 0; q = 0; field = ""
            for (i = 1; i <= length(line); i++) {
                c = substr(line, i, 1)
                if (q) {
                    if (c == "\"" && substr(line, i + 1, 1) == "\"") { field = field "\""; i++ }
                    else if (c == "\"") q = 0
                    else field = field c
                } else if (c == "\"") q = 1
                else if (c == ",") { out[++n] = field; field = "" }
                else field = field c
            }
            out[++n] = field
            return n
        }
        # The CSV begins at its header line (name,iterations,...).
        !started { if ($0 ~ /^name,/) { started = 1; nh = split_csv($0, head) } next }
        {
            n = split_csv($0, v)
            row++
            for (i = 1; i <= n && i <= nh; i++)
                if (i > 1 && v[i] != "") printf "%s\t%s:%d\t%s\t%s\t%s\n", src, file, row, v[1], head[i], v[i]
        }' "$f"
done >"$flat"

# vals SOURCE NAME COLUMN: the column's value in every run of NAME that did
# not fail, space-separated, in the order of the runs.
vals() {
    awk -F'\t' -v s="$1" -v n="$2" -v c="$3" '
        $1 == s && $3 == n { if ($4 == c) v[$2] = $5; if ($4 == "error_occurred" && $5 == "true") bad[$2] = 1
            if (!($2 in seen)) { seen[$2] = 1; order[++k] = $2 } }
        END { for (i = 1; i <= k; i++) if (!(order[i] in bad) && (order[i] in v)) printf "%s%s", (j++ ? " " : ""), v[order[i]] }' "$flat"
}
# fails SOURCE NAME: "K of N runs: MESSAGE[; MESSAGE...]" for the runs of
# NAME that failed, or nothing.
fails() {
    awk -F'\t' -v s="$1" -v n="$2" '
        $1 == s && $3 == n { if (!($2 in seen)) { seen[$2] = 1; runs++ }
            if ($4 == "error_occurred" && $5 == "true") bad[$2] = 1; if ($4 == "error_message") msg[$2] = $5 }
        END { for (r in bad) { k++; m = msg[r]; if (!(m in told)) { told[m] = 1; all = all (all == "" ? "" : "; ") m } }
              if (k) printf "%d of %d runs: %s", k, runs, all }' "$flat"
}
# first SOURCE NAME COLUMN: the column in the first run of NAME, failed or not.
first() {
    awk -F'\t' -v s="$1" -v n="$2" -v c="$3" '$1 == s && $3 == n && $4 == c { print $5; exit }' "$flat"
}
# add "A..." "B...": the runs' sums, run by run.
add() {
    awk -v a="$1" -v b="$2" 'BEGIN { n = split(a, x, " "); split(b, y, " ")
        for (i = 1; i <= n; i++) printf "%s%.6g", (i > 1 ? " " : ""), x[i] + y[i] }'
}

# row FIGURE VALUES LIMIT RULE GOAL [FAILURES]: VALUES are the runs'
# figures, space-separated, or "=MIN MEDIAN MAX COUNT" where the runs are
# the parts of one measurement (the key presses of a run, the spans of a
# long run); RULE is "le", "lt" or "ge" (the worst run's figure / limit at
# most, under or at least GOAL), "near" (within GOAL of 1 either way), or
# "info". LIMIT "-" for a figure with none.
rows="$dir/rows"
: >"$rows"
row() { printf '%s|%s|%s|%s|%s|%s\n' "$1" "$2" "$3" "$4" "$5" "${6:-}" >>"$rows"; }
skiprow() { printf '%s|-|-|skip|-|%s\n' "$1" "$2" >>"$rows"; }
# figure SOURCE NAME COLUMN FIGURE LIMIT RULE GOAL: a row from the runs of a
# benchmark, its failures told; skipped when no run of it is there.
figure() {
    v=$(vals "$1" "$2" "$3") bad=$(fails "$1" "$2")
    if [ -z "$v" ] && [ -z "$bad" ]; then
        skiprow "$4" "not measured (no run of $1 $2)"
    else
        row "$4" "$v" "$5" "$6" "$7" "$bad"
    fi
}

sweepus=213820  # a sweep at 20 us: 641 x 20 us and 100 + 101 ms of pulses

# 1. Sweeps a second against the protocol's limit, every cell of the grid
# over its rounds, then the window's opening and closing apart.
for period in 20 50 100 267; do
    for ch in 1 2; do
        for p in none braille sixel window wincon png csv sr; do
            for strip in strip nostrip; do
                n=sweeprate/$period/${ch}ch/$p/$strip/iterations:1/manual_time
                s=$([ $strip = strip ] && echo "strip on" || echo "strip off")
                figure sweep "$n" measured "1 sweeps/s, $period us, $ch ch, $p, $s" \
                    "$(first sweep "$n" limit)" ge 0.997
            done
        done
    done
done
# The writers on a stalled disk (the writer's thread held at its first
# write for the whole run): the sweeps go on at their pace, and the sweeps
# the writer could not take are counted.
for period in 20 100; do
    for ch in 1 2; do
        for p in pngstall:"the PNG snapshot" csvstall:"CSV, a file a sweep" srstall:"sigrok .sr, a file a sweep"; do
            n=sweeprate/$period/${ch}ch/${p%%:*}/strip/iterations:1/manual_time
            figure sweep "$n" measured "1 sweeps/s, $period us, $ch ch, ${p#*:}, the disk stalled" \
                "$(first sweep "$n" limit)" ge 0.997
            case $p in pngstall:*) continue ;; esac
            figure sweep "$n" missed "1 ... sweeps not written (the writer's 16 slots full)" - info -
        done
    done
done
# Where the later sweeps' time went, over every run of each presenter:
# the capture beyond the 640 periods after which its last sample is due
# (the first is taken as the start pulse ends) and the rest of the sweep beyond its
# 201 ms of waits (each the mean of a run's sweeps), and the run's slowest
# sweep beyond its limit.
# runsof FIELD VALUE COLUMN: the column of the grid's runs that did not fail
# and whose name has VALUE as its FIELD-th part (sweeprate/PERIOD/CH/
# PRESENTER/STRIP: 2 the period, 4 the presenter).
runsof() {
    awk -F'\t' -v f="$1" -v p="$2" -v c="$3" '
        $1 == "sweep" && $4 == c && split($3, n, "/") >= 5 && n[f] == p { v[$2] = $5 }
        $1 == "sweep" && $4 == "error_occurred" && $5 == "true" { bad[$2] = 1 }
        END { for (r in v) if (!(r in bad)) printf "%s ", v[r] }' "$flat"
}
perpresenter() { runsof 4 "$1" "$2"; }
for p in none braille sixel window wincon png csv sr; do
    v=$(perpresenter $p captureover)
    [ -n "$v" ] || continue
    row "1 $p: a later sweep's capture beyond its 640 periods, ms" "$v" - info -
    row "1 $p: a later sweep's rest beyond its 201 ms of waits, ms" "$(perpresenter $p restover)" - info -
    row "1 $p: the slowest later sweep of a run beyond its limit, ms" "$(perpresenter $p slowms)" - info -
done
# What of it was the machine's, over every run of each period: the pauses
# of the process (late wake-ups, the processor taken away) that the unit
# forgave during a run's later sweeps, each lengthening its sweep, and the
# time the hypervisor took from each processor during a run (steal).
perperiod() { runsof 2 "$1" "$2"; }
for period in 20 50 100 267; do
    v=$(perperiod $period forgivenms)
    [ -n "$v" ] || continue
    row "1 $period us: pauses of the process the unit forgave in a run, ms" "$v" - info -
    row "1 $period us: steal time of a processor during a run, ms" "$(perperiod $period stealms)" - info -
done
# opened WHICH FIRST: the openings or closings of the window's runs.
opened() {
    awk -F'\t' -v p="$1" -v c="$2" -v f="$3" '
        $1 == "sweep" && split($3, n, "/") >= 5 && n[4] == p {
            if ($4 == c) v[$2] = $5; if ($4 == "firstopen") first[$2] = $5
            if ($4 == "error_occurred" && $5 == "true") bad[$2] = 1 }
        END { for (r in v) if (!(r in bad) && (f == "" || first[r] == f)) printf "%s ", v[r] }' "$flat"
}
for o in "window openms 1:the window opened, the first in its process (SDL's video started), ms" \
    "window openms 0:the window opened, a later visit, ms" \
    "window closems :the window closed (from the last key seen), ms" \
    "wincon openms :window console: the scope's frame shown (opening), ms" \
    "wincon closems :window console: the text screen back (closing), ms"; do
    set -- ${o%%:*}
    v=$(opened "$1" "$2" "${3:-}")
    if [ -n "$v" ]; then
        row "1 ${o#*:}" "$v" $sweepus info -
    else
        skiprow "1 ${o#*:}" "no run of the $1 presenter completed"
    fi
done
# vellox capture as a process, to standard output and to a file a sweep.
for f in 0:"standard output (a pipe)" 1:"a CSV file a sweep"; do
    n=capture/files:${f%%:*}/iterations:1/manual_time
    figure cli "$n" measured "1 vellox capture --sweeps 20 --period 20 to ${f#*:}, sweeps/s" \
        "$(first cli "$n" limit)" ge 0.997
    figure cli "$n" elapsedms "1 vellox capture ... to ${f#*:}: the whole process, ms" \
        "$(first cli "$n" elapsedlimit)" info -
done
# The timed waits of a sweep, 5 runs of 20 rounds (wait_bench).
w=waits/20/iterations:1/manual_time
figure wait $w median "1 lateness of a sweep's three timed waits (100+1+100 ms), median of 20, us" $sweepus lt 0.001
figure wait $w max "1 ... the latest of 20, us" $sweepus info -
figure wait $w sleepmedian "1 ... the same spans in plain sleeps, median of 20, us" $sweepus info -
figure wait $w early "1 timed waits that ended early" 1 le 0
figure wait $w cpu "1 CPU of a sweep's three waits, us" - info -

# 2. Drawing and presenting (or writing) one sweep against the sweep's time
# at 20 us, 5 runs each: the drawing's time added to each.
draw=$(vals draw draw real_time)
figure draw draw real_time "2 draw a later sweep, us" $sweepus lt 0.01
for b in terminal window snapshot sixel sixelscale/2 sixelscale/3 sixelscale/4 recordcsv recordsr trend; do
    case $b in
    terminal) f="2 draw + present: terminal braille, us" ;;
    window) f="2 draw + present: window (Xvfb), us" ;;
    snapshot) f="2 draw + present: PNG snapshot, us" ;;
    sixel) f="2 draw + present: sixel encoding at scale 1, us" ;;
    sixelscale/*) f="2 draw + present: sixel encoding at scale ${b#*/}, us" ;;
    recordcsv) f="2 draw + record: CSV, us" ;;
    recordsr) f="2 draw + record: sigrok .sr, us" ;;
    trend) f="2 draw + record: a trend row, us" ;;
    esac
    t=$(vals draw $b real_time) bad=$(fails draw $b)
    if [ -n "$bad" ] || [ -z "$t" ]; then
        skiprow "$f" "${bad:-not measured}"
    else
        row "$f" "$(add "$draw" "$t")" $sweepus lt 0.01
    fi
done
if [ -n "$(vals draw terminal bytes)" ]; then
    row "2 terminal bytes/sweep (limit: whole picture)" "$(vals draw terminal bytes)" \
        "$(first draw terminal fullbytes)" info -
    figure draw terminal writes "2 terminal writes/picture" 1 le 1
fi
# 10 Mbit/s for one sweep's time at 100 us (265.1 ms): 331375 bytes.
figure draw sixel bytes "2 sixel bytes/sweep at scale 1 (limit: 10 Mbit/s for a sweep)" 331375 le 1
for s in 2 3 4; do
    figure draw sixelscale/$s bytes "2 sixel bytes/sweep at scale $s" 331375 le 1
done

# 4. The longest capture against its nominal 64.1 ms, every core loaded.
j=longest/1/40/1/iterations:1/repeats:5/manual_time
lab=$(first jitter $j label)
case $lab in realtime) lab="" ;; *) lab=" ($lab)" ;; esac
figure jitter $j measured "4 longest capture of 40, realtime$lab, every core busy, ms" 64.1 le 1.01
figure jitter longest/0/10/1/iterations:1/repeats:5/manual_time measured \
    "4 longest capture of 10, normal, every core busy, ms" 64.1 info -
figure jitter longest/1/40/0/iterations:1/repeats:5/manual_time measured \
    "4 longest capture of 40, realtime, no load of the benchmark's, ms" 64.1 info -

# 5. Idle: five runs of 4 s each ("CPU wake-ups;CPU wake-ups;...").
# idlerow RUNS FIELD: the runs' CPU (1) or wake-ups (2).
idlerow() { printf '%s\n' "$1" | tr ';' '\n' | awk -v f="$2" 'NF { printf "%s ", $f }'; }
if [ -n "$idlemenu" ]; then
    row "5 wake-ups/s in the menu, nothing happening" "$(idlerow "$idlemenu" 2)" 1 le 0
    row "5 idle CPU in the menu, core s/s" "$(idlerow "$idlemenu" 1)" 1 lt 0.001
else
    skiprow "5 idle in the menu" "not measured"
fi
if [ -n "$idleinfo" ]; then
    row "5 wake-ups/s in the info screen" "$(idlerow "$idleinfo" 2)" 1 le 0
    row "5 idle CPU in the info screen, core s/s" "$(idlerow "$idleinfo" 1)" 1 lt 0.001
else
    skiprow "5 idle in the info screen" "not measured"
fi
if [ -n "$idlewin" ]; then
    row "5 wake-ups/s in the menu, window console (cursor blink)" "$(idlerow "$idlewin" 2)" 1 info -
    row "5 idle CPU in the menu, window console, core s/s" "$(idlerow "$idlewin" 1)" 1 lt 0.002
else
    skiprow "5 idle in the menu, window console" "not measured"
fi
k=keytoscreen/iterations:40/manual_time
if [ -n "$(vals window $k medianms)" ]; then
    # One frame at 60 Hz; the 40 key presses of the run.
    row "5 key event to screen presented, window console, of 40 presses, ms" \
        "=$(vals window $k minms) $(vals window $k medianms) $(vals window $k maxms) 40" 16.7 info -
    row "5 key event to screen presented, window console, median of 40, ms" \
        "$(vals window $k medianms)" 16.7 lt 1
else
    skiprow "5 key event to screen presented, window console" \
        "${display:+$(fails window $k)}${display:-no Xvfb}"
fi

# 6. Capture cost per sample against the bare port loop: instructions under
# callgrind (each run counts 100 calls of each), and the timed ratio of the
# runs that take the two in turn, for information.
if [ -s "$dir/instr.txt" ]; then
    for c in datain datain2; do
        v=$(awk -v c="$c" '{ n[$1 " " $2] = $3; run[$1] = 1 }
            END { for (r in run) if (n[r " bareloop"] > 0) printf "%.6g ", n[r " " c] / n[r " bareloop"] }' "$dir/instr.txt")
        per=$(awk -v c="$c" '$2 == c { s += $3; k++ } $2 == "bareloop" { b += $3; j++ }
            END { if (k && j) printf "%.1f against %.1f", s / k / 64100, b / j / 64100 }' "$dir/instr.txt")
        row "6 capture $c vs bare loop, instructions a sample ($per, callgrind)" "$v" 1 le 1.05
    done
else
    skiprow "6 capture vs bare loop, instructions a sample" "$(cat "$dir/instr.why" 2>/dev/null || echo "not measured")"
fi
for c in datain datain2; do
    v=$(awk -F'\t' -v c="$c" '$1 == "capture" && index($3, c "/") == 1 && $3 !~ /_(mean|median|stddev|cv)$/ && $4 == "ratio" { printf "%s ", $5 }' "$flat")
    row "6 capture $c vs bare loop, timed (for information)" "$v" 1 info -
done

# 7. The voltmeter as a process: a pass, the readings' times.
figure cli dvm/iterations:1/manual_time measured "7 vellox dvm --readings 12: a pass, ms" 303 near 0.01
figure cli dvm/iterations:1/manual_time maxms "7 vellox dvm --readings 12: the longest pass, ms" 303 info -

# 8. Peak memory, one run each.
if [ -n "$hwm" ]; then
    row "8 peak resident size, terminal (VmHWM), KiB" "$hwm" 16384 lt 1
else
    skiprow "8 peak resident size, terminal" "not measured"
fi
for sc in 2 4; do
    eval "w=\${winhwm$sc:-} got=\${winscale$sc:-0}"
    if [ -n "$w" ]; then
        # The window's surface: the picture and the strip's rows below it.
        surface=$((got * got * 640 * pictureh * 4 / 1024))
        row "8 peak resident size, window at scale $got, apart from its surface ($surface KiB), KiB" \
            "$((w - surface))" 16384 lt 1
        row "8 peak resident size, window at scale $got with its surface, KiB" "$w" 16384 info -
    else
        skiprow "8 peak resident size, window at scale $sc" "${winnote:-not measured}"
    fi
done

# 9. Heap allocations in the timed part of each presenter and writer (the
# sigrok session's zip is the program's own writer, from fixed storage).
# One is the library's own, counted with no goal: the window's picture ends
# with a round trip to the X server, for whose reply libX11 and libxcb
# allocate a buffer (freed before the sweep is done). The program's own code
# allocates nothing there.
for b in draw terminal window snapshot sixel sixelscale/2 sixelscale/3 sixelscale/4 recordcsv recordsr trend; do
    [ -n "$(vals draw $b allocs)" ] || continue
    rule=le goal=0 whose=""
    case $b in
    window) rule=info goal=- whose=" (libX11's)" ;;
    esac
    figure draw $b allocs "9 heap allocations per sweep: $b$whose" 1 $rule $goal
done
for s in 0:default 1:40-cycles 2:noise; do
    figure measure "measure/sweep:${s%%:*}" allocs "9 heap allocations per sweep: measure ${s#*:}" 1 le 0
done

# 10. Long runs of the default unit at 20 us, one run each: no data
# underrun, the sweeps a second of the run against the protocol's limit,
# and of its spans of 6 s; beside them the pauses of the process that the
# unit forgave, a later sweep (each lengthens its sweep: the processor
# taken away in the middle of a capture). The last run is one channel with
# every core busy and VELLOX_REALTIME's real-time captures.
for run in 0:0:0 0:1:0 1:0:0 1:1:0 0:1:1; do
    two=${run%%:*} rest=${run#*:}
    loaded=${rest%%:*} rt=${rest#*:}
    r=longrun/period:20/two:$two/loaded:$loaded/realtime:$rt/iterations:1/manual_time
    f="at 20 us, $([ "$two" = 1 ] && echo "two channels" || echo "one channel")"
    f="$f, $([ "$loaded" = 1 ] && echo "every core busy" || echo idle)"
    [ "$rt" = 1 ] && f="$f, realtime"
    n=$(vals unit "$r" underruns)
    if [ -z "$n" ]; then
        skiprow "10 long run $f" "$(fails unit "$r")"
        continue
    fi
    row "10 data underruns in a 60 s run $f" "$n" 1 le 0
    if [ "$n" = 0 ]; then
        lim=$(first unit "$r" limit)
        row "10 sweeps/s over a 60 s run $f" "$(vals unit "$r" measured)" "$lim" ge 0.997
        if [ "$(vals unit "$r" spans)" != 0 ]; then
            row "10 sweeps/s in 6 s spans of that run" "=$(vals unit "$r" spanmin) $(vals unit "$r" spanmedian) $(vals unit "$r" spanmax) $(vals unit "$r" spans)" "$lim" ge 0.997
        else
            skiprow "10 sweeps/s in 6 s spans of that run" "a run shorter than two spans"
        fi
        row "10 pauses of the process the unit forgave, a later sweep, ms" "$(vals unit "$r" forgivenms)" - info -
    else
        skiprow "10 sweeps/s over a 60 s run $f" "no rate: $(first unit "$r" label)"
    fi
done

# 11. The unit light: CPU of the process at 100 us with the braille picture,
# 5 runs, and its wake-ups.
u=unitlight/period:100/iterations:1/repeats:5/manual_time
n=$(vals unit $u underruns)
if [ -z "$n" ]; then
    skiprow "11 CPU at 100 us with the braille picture" "$(fails unit $u)"
else
    row "11 data underruns at 100 us with braille" "$n" 1 le 0
    figure unit $u cpu "11 CPU of the process at 100 us with braille, core s/s" 1 le 0.03
    figure unit $u wakeups "11 wake-ups/s at 100 us with braille" - info -
fi

# 12. Measuring a two-channel sweep, 5 runs: under 1 % of the shortest
# sweep, and the aim, 0.05 ms.
for s in 0:default 1:40-cycles 2:noise; do
    figure measure "measure/sweep:${s%%:*}" real_time "12 measure a two-channel sweep, ${s#*:} inputs, us" $sweepus lt 0.01
    figure measure "measure/sweep:${s%%:*}" real_time "12 ... ${s#*:} inputs against the aim, us" 50 le 1
done

# 13. The live scope (vellox scope, live_bench): its sweeps a second while
# nothing is pressed in every presenter, with the unit forgiving the
# process's pauses and with a real unit's rule (pauses=overrun), at 20 us
# also with the captures at a real-time priority, and the sweeps lost; a key to the changed picture: a setting against one sweep's
# time and 20 ms (the slowest of 20 presses), a cursor on a stopped sweep
# against 16 ms in a window and 50 ms in a terminal (the median of 40, and
# the slowest); stopped and idle, its wake-ups a second; its own work after
# a sweep (readouts, rows, overlay, the frame as shown) against 0.05 ms, and
# its heap allocations.
for period in 20 100; do
    for p in none braille sixel window wincon; do
        for pauses in forgive overrun realtime; do
            [ $pauses = realtime ] && [ $period != 20 ] && continue
            n=liverate/$period/$p/$pauses/iterations:1/manual_time
            case $pauses in realtime) rule="pauses=overrun, VELLOX_REALTIME=1" ;; *) rule="pauses=$pauses" ;; esac
            figure live "$n" measured "13 live scope sweeps/s, $period us, $p, $rule" \
                "$(first live "$n" limit)" ge 0.997
            figure live "$n" lost "13 ... sweeps lost to an underrun and taken again" - info -
        done
    done
done
for p in braille sixel window wincon; do
    n=keysetting/$p/iterations:1/manual_time
    figure live "$n" maxms "13 live scope: a setting's key to its picture, $p, the slowest of 20, ms" \
        "$(first live "$n" limit)" le 1
    figure live "$n" medianms "13 ... the median of 20, ms" "$(first live "$n" limit)" info -
    case $p in window | wincon) lim=16 ;; *) lim=50 ;; esac
    n=keycursor/$p/iterations:1/manual_time
    figure live "$n" medianms "13 live scope: a cursor's key on a stopped sweep to its picture, $p, median of 40, ms" $lim lt 1
    figure live "$n" maxms "13 ... the slowest of 40, ms" $lim info -
    n=idle/$p/iterations:1/manual_time
    case $p in
    window | wincon) figure live "$n" wakeups "13 live scope stopped: wake-ups/s, $p (the window's own)" 1 info - ;;
    *) figure live "$n" wakeups "13 live scope stopped: wake-ups/s, $p" 1 le 0 ;;
    esac
done
for g in 0:"" 1:", gated"; do
    n=refresh/${g%%:*}/repeats:1
    figure live "$n" real_time "13 live scope's own work after a sweep${g#*:}, us" 50 lt 1
    figure live "$n" allocs "13 ... its heap allocations${g#*:}" 1 le 0
done

# The machine, the load during the run, the run's time.
{
    [ -r "$dir/machine.txt" ] && cat "$dir/machine.txt"
    if [ -s "$dir/load.txt" ]; then
        sort -g "$dir/load.txt" | awk '{ v[NR] = $1 } END { printf "load average (1 min) during the run: %s to %s, median %s (%d samples)\n", v[1], v[NR], v[int((NR + 1) / 2)], NR }'
    fi
    [ -s "$dir/seconds.txt" ] && awk '{ printf "bench/run.sh took %d min %02d s\n", $1 / 60, $1 % 60 }' "$dir/seconds.txt"
} >"$dir/header.txt"

awk -F'|' -v md="$dir/table.md" -v header="$dir/header.txt" '
    function fmt(x) { return x == "-" ? "-" : sprintf("%.4g", x) }
    BEGIN {
        while ((getline l <header) > 0) { print l; print l "  " >md }
        print "" >md
        printf "%-86s %5s %10s %10s %10s %10s %8s %8s %s\n", "figure", "runs", "min", "median", "max", "limit", "ratio", "goal", "result"
        print "| Figure | Runs | Min | Median | Max | Limit | Ratio | Goal | Result |" >md
        print "|---|---|---|---|---|---|---|---|---|" >md
        miss = 0
    }
    $4 == "skip" {
        printf "%-86s %5s %10s %10s %10s %10s %8s %8s skipped: %s\n", $1, "-", "-", "-", "-", "-", "-", "-", $6
        printf "| %s | - | - | - | - | - | - | - | skipped: %s |\n", $1, $6 >md
        next
    }
    {
        n = 0
        if (substr($2, 1, 1) == "=") {
            split(substr($2, 2), t, " "); lo = t[1]; med = t[2]; hi = t[3]; n = t[4]
        } else {
            k = split($2, v, " ")
            for (i = 1; i <= k; i++) for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; j--) { x = v[j]; v[j] = v[j - 1]; v[j - 1] = x }
            n = k
            if (n) { lo = v[1]; hi = v[n]; med = v[int((n + 1) / 2)] }
        }
        lim = $3; rule = $4; goal = $5; bad = $6
        if (n == 0) { lo = med = hi = "-" }
        worst = rule == "ge" ? lo : (rule == "le" || rule == "lt") ? hi : med
        if (rule == "near" && n) worst = (hi - lim > lim - lo) ? hi : lo
        r = (n && lim != "-" && lim + 0 != 0) ? worst / lim : "-"
        if (rule == "le") { g = "<= " goal; ok = r != "-" && r <= goal + 1e-12 }
        else if (rule == "ge") { g = ">= " goal; ok = r != "-" && r >= goal + 0 }
        else if (rule == "lt") { g = "< " goal; ok = r != "-" && r < goal + 0 }
        else if (rule == "near") { g = "1 +- " goal; ok = r != "-" && r >= 1 - goal - 1e-12 && r <= 1 + goal + 1e-12 }
        else { g = "-"; ok = -1 }
        res = ok < 0 ? "info" : ok ? "pass" : "miss"
        if (bad != "") { res = (ok < 0 ? "failed: " : "miss: ") bad; ok = 0 }
        if (ok == 0) miss++
        runs = n (bad != "" ? "+" substr(bad, 1, index(bad, " ") - 1) : "")
        rs = r == "-" ? "-" : sprintf("%.4f", r)
        printf "%-86s %5s %10s %10s %10s %10s %8s %8s %s\n", $1, runs, fmt(lo), fmt(med), fmt(hi), fmt(lim), rs, g, res
        printf "| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", $1, runs, fmt(lo), fmt(med), fmt(hi), fmt(lim), rs, g, res >md
    }
    END { exit miss > 0 }' "$rows"
