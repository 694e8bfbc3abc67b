#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The table of make bench: each figure beside its limit, measured in the
# same runs, over every run of it: how many runs, the lowest, the median and
# the highest figure, the ratio of the worst run to the limit, the goal, and
# whether the worst run meets it (pass, miss, or info for a figure without a
# goal). A run that failed (a data underrun, a process that ended badly) is
# never a figure: the row is a miss and says what ended how many of its
# runs. A figure with no run at all (its benchmark missing, failed or not
# run) is a miss too, with the reason run.sh left (NAME.why); nothing is
# ever skipped.
#
# Usage: bench/lib/table.sh DIR, where DIR holds what bench/run.sh gathered:
# the CSV output of each benchmark program (NAME.csv; the sweep rate's and
# the command line's one a lane and round, sweep.R.L.csv and cli.R.csv),
# instr.txt (callgrind's instructions: "RUN FUNCTION COUNT" lines),
# vellox.txt (the figures of vellox driven in tmux and Xvfb,
# bench/lib/drive.sh, as NAME=VALUE lines), machine.txt, load.txt (the load
# average sampled during the run), seconds.txt (the run's time so far) and
# NAME.why for each benchmark program that is missing or failed (what
# run.sh saw). Prints the table and writes it as Markdown to DIR/table.md.
# Exits 1 when a row is a miss.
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
# why SOURCE: what run.sh said of the benchmark program, "; " and its words
# joined, or nothing.
why() {
    for w in "$dir/$1".why "$dir/$1".*.why; do
        [ -s "$w" ] && printf '; %s' "$(tr '\n' ' ' <"$w" | sed 's/ *$//')"
    done
}
# missrow FIGURE REASON [SOURCE]: a figure not measured, a miss, with what
# run.sh said of SOURCE's program.
missrow() { printf '%s|-|-|miss|-|%s%s\n' "$1" "$2" "$(why "${3:-}")" >>"$rows"; }
# figure SOURCE NAME COLUMN FIGURE LIMIT RULE GOAL: a row from the runs of a
# benchmark, its failures told; a miss when no run of it is there.
figure() {
    v=$(vals "$1" "$2" "$3") bad=$(fails "$1" "$2")
    if [ -z "$v" ] && [ -z "$bad" ]; then
        missrow "$4" "not measured (no run of $1 $2)" "$1"
    else
        row "$4" "$v" "$5" "$6" "$7" "$bad"
    fi
}
# limit SOURCE NAME: the limit a benchmark set its figure against (the floor
# of bench/floor.h), from its first run.
limit() { first "$1" "$2" limit; }

# 1. The floor of a later sweep (bench/floor.h) against the scope's sweeps
# on the virtual clock, within 0.01 %: every limit below comes from it.
for period in 20 50 100 267; do
    for ch in 1 2; do
        n=floor/$period/${ch}ch/iterations:1/manual_time
        figure sweep "$n" measured "1 the floor, $period us, $ch ch: a later sweep on the virtual clock, ms" \
            "$(limit sweep "$n")" near 0.0001
    done
done
# Sweeps a second against the floor's, under the real box's rule (a pause
# the unit's FIFO cannot hold is a data underrun, and that run a failed
# one), every cell of the grid over its rounds, then the window's opening
# and closing apart.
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
            # Every sweep beyond the lane's 16 slots is counted, none lost
            # unsaid: the limit is the run's sweeps less 16.
            sw=$(first sweep "$n" sweeps)
            figure sweep "$n" missed "1 ... sweeps not written (those beyond the writer's 16 slots)" \
                "$([ -n "$sw" ] && echo $((${sw%.*} - 16)) || echo -)" near 0
        done
    done
done
# Where the later sweeps' time went, over every run of each presenter:
# the capture beyond the 640 periods after which its last sample is due
# (the first is taken as the start pulse ends) and the rest of the sweep beyond its
# 201 ms of waits (each the mean of a run's sweeps), and the run's slowest
# sweep beyond its limit.
# runsof KIND FIELD VALUE COLUMN: the column of the runs that did not fail
# whose name begins with KIND (sweeprate, the grid; defaultunit; "" for
# both) and has VALUE as its FIELD-th part (KIND/PERIOD/CH/PRESENTER/STRIP:
# 2 the period, 4 the presenter).
runsof() {
    awk -F'\t' -v k="$1" -v f="$2" -v p="$3" -v c="$4" '
        $1 == "sweep" && $4 == c && split($3, n, "/") >= 5 && (k == "" || n[1] == k) && n[f] == p { v[$2] = $5 }
        $1 == "sweep" && $4 == "error_occurred" && $5 == "true" { bad[$2] = 1 }
        END { for (r in v) if (!(r in bad)) printf "%s ", v[r] }' "$flat"
}
perpresenter() { runsof sweeprate 4 "$1" "$2"; }
for p in none braille sixel window wincon png csv sr; do
    for c in "captureover:a later sweep's capture beyond its floor" \
        "restover:a later sweep's rest beyond its 201 ms of waits and accesses" \
        "slowms:the slowest later sweep of a run beyond the floor"; do
        v=$(perpresenter $p ${c%%:*})
        if [ -n "$v" ]; then
            row "1 $p: ${c#*:}, ms" "$v" - info -
        else
            missrow "1 $p: ${c#*:}, ms" "no run of the $p presenter completed" sweep
        fi
    done
done
# The default simulated unit beside the grid, for what it is: it forgives
# every pause of the process as far as its FIFO needs (a real unit forgives
# none), so its rate is not a real unit's; the pauses it forgave in a run,
# each lengthening its sweep; and over every run of each period the time
# the hypervisor took from each processor (steal).
for period in 20 50 100 267; do
    for ch in 1 2; do
        n=defaultunit/$period/${ch}ch/none/strip/iterations:1/manual_time
        figure sweep "$n" measured "1 the default unit (it forgives pauses), sweeps/s, $period us, $ch ch" \
            "$(limit sweep "$n")" info -
        figure sweep "$n" forgivenms "1 ... the pauses of the process it forgave in a run, ms" - info -
    done
    v=$(runsof "" 2 $period stealms)
    if [ -n "$v" ]; then
        row "1 $period us: steal time of a processor during a run, ms" "$v" - info -
    else
        missrow "1 $period us: steal time of a processor during a run, ms" "no run at $period us completed" sweep
    fi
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
        row "1 ${o#*:}" "$v" - info -
    else
        missrow "1 ${o#*:}" "no run of the $1 presenter completed" sweep
    fi
done
# vellox capture as a process, to standard output and to a file a sweep,
# under the real box's rule too.
for f in 0:"standard output (a pipe)" 1:"a CSV file a sweep"; do
    n=capture/files:${f%%:*}/iterations:1/manual_time
    figure cli "$n" measured "1 vellox capture --sweeps 20 --period 20 to ${f#*:}, sweeps/s" \
        "$(first cli "$n" limit)" ge 0.997
    figure cli "$n" elapsedms "1 vellox capture ... to ${f#*:}: the whole process, ms" \
        "$(first cli "$n" elapsedlimit)" info -
done
# The timed waits of a sweep, 5 runs of 20 rounds (wait_bench).
w=waits/20/iterations:1/manual_time
figure wait $w median "1 lateness of a sweep's three timed waits (100+1+100 ms), median of 20, us" "$(limit wait $w)" lt 0.001
figure wait $w max "1 ... the latest of 20, us" - info -
figure wait $w sleepmedian "1 ... the same spans in plain sleeps, median of 20, us" - info -
figure wait $w early "1 timed waits that ended early" 1 le 0
figure wait $w cpu "1 CPU of a sweep's three waits, us" - info -

# 2. Drawing and presenting (or writing) one sweep against the floor at
# 20 us, 5 runs each: the drawing's time added to each.
draw=$(vals draw draw real_time)
sweepus=$(limit draw draw)
figure draw draw real_time "2 draw a later sweep, us" "$sweepus" lt 0.01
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
    if [ -n "$bad" ]; then
        row "$f" "" "$sweepus" lt 0.01 "$bad"
    elif [ -z "$t" ] || [ -z "$draw" ]; then
        missrow "$f" "not measured (no run of draw $b, or of draw draw)" draw
    else
        row "$f" "$(add "$draw" "$t")" "$sweepus" lt 0.01
    fi
done
figure draw terminal bytes "2 terminal bytes/sweep (limit: whole picture)" \
    "$(first draw terminal fullbytes)" info -
figure draw terminal writes "2 terminal writes/picture" 1 le 1
# 10 Mbit/s for one sweep's time at 100 us (265.1 ms): 331375 bytes.
figure draw sixel bytes "2 sixel bytes/sweep at scale 1 (limit: 10 Mbit/s for a sweep)" 331375 le 1
for s in 2 3 4; do
    figure draw sixelscale/$s bytes "2 sixel bytes/sweep at scale $s" 331375 le 1
done

# 4. The longest capture against its floor at 100 us, every core loaded.
j=longest/1/40/1/iterations:1/repeats:5/manual_time
lab=$(first jitter $j label)
case $lab in realtime) lab="" ;; *) lab=" ($lab)" ;; esac
figure jitter $j measured "4 longest capture of 40, realtime$lab, every core busy, ms" "$(limit jitter $j)" le 1.01
j=longest/0/10/1/iterations:1/repeats:5/manual_time
figure jitter $j measured "4 longest capture of 10, normal, every core busy, ms" "$(limit jitter $j)" info -
j=longest/1/40/0/iterations:1/repeats:5/manual_time
figure jitter $j measured "4 longest capture of 40, realtime, no load of the benchmark's, ms" "$(limit jitter $j)" info -

# 5. Idle: five runs of 4 s each ("CPU wake-ups;CPU wake-ups;...").
# idlerow RUNS FIELD: the runs' CPU (1) or wake-ups (2).
idlerow() { printf '%s\n' "$1" | tr ';' '\n' | awk -v f="$2" 'NF { printf "%s ", $f }'; }
# drive.sh's notes (notes.txt), the reason for a figure it could not take.
drivewhy=$(tr '\n' ' ' <"$dir/notes.txt" 2>/dev/null | sed 's/ *$//')
drivewhy=${drivewhy:-vellox was not driven (bench/lib/drive.sh)}
if [ -n "$idlemenu" ]; then
    row "5 wake-ups/s in the menu, nothing happening" "$(idlerow "$idlemenu" 2)" 1 le 0
    row "5 idle CPU in the menu, core s/s" "$(idlerow "$idlemenu" 1)" 1 lt 0.001
else
    missrow "5 idle in the menu" "not measured: $drivewhy"
fi
if [ -n "$idleinfo" ]; then
    row "5 wake-ups/s in the info screen" "$(idlerow "$idleinfo" 2)" 1 le 0
    row "5 idle CPU in the info screen, core s/s" "$(idlerow "$idleinfo" 1)" 1 lt 0.001
else
    missrow "5 idle in the info screen" "not measured: $drivewhy"
fi
if [ -n "$idlewin" ]; then
    row "5 wake-ups/s in the menu, window console (cursor blink)" "$(idlerow "$idlewin" 2)" - info -
    row "5 idle CPU in the menu, window console, core s/s" "$(idlerow "$idlewin" 1)" 1 lt 0.002
else
    missrow "5 idle in the menu, window console" "not measured: $drivewhy"
fi
k=keytoscreen/iterations:40/manual_time
if [ -n "$(vals window $k medianms)" ]; then
    # One frame at 60 Hz; the 40 key presses of the run.
    row "5 key event to screen presented, window console, of 40 presses, ms" \
        "=$(vals window $k minms) $(vals window $k medianms) $(vals window $k maxms) 40" - info -
    row "5 key event to screen presented, window console, median of 40, ms" \
        "$(vals window $k medianms)" 16.7 lt 1
else
    bad=$(fails window $k)
    missrow "5 key event to screen presented, window console" \
        "not measured${bad:+: $bad}${display:-: no Xvfb}" window
fi

# 6. Capture cost per sample against the plain loop (the same port calls
# and tests, the sample decoded, stored and counted): instructions under
# callgrind (each run counts 100 calls of each), the port calls alone (the
# bare loop) beside it, and the timed ratio of the runs that take the
# capture and the plain loop in turn, for information.
for c in datain datain2; do
    v=$(awk -v c="$c" '{ n[$1 " " $2] = $3; run[$1] = 1 }
        END { for (r in run) if (n[r " fairloop"] > 0 && n[r " " c] > 0) printf "%.6g ", n[r " " c] / n[r " fairloop"] }' "$dir/instr.txt" 2>/dev/null)
    if [ -n "$v" ]; then
        per=$(awk -v c="$c" '$2 == c { s += $3; k++ } $2 == "fairloop" { f += $3; j++ } $2 == "bareloop" { b += $3; i++ }
            END { if (k && j && i) printf "%.1f against %.1f, the port calls alone %.1f", s / k / 64100, f / j / 64100, b / i / 64100 }' "$dir/instr.txt")
        row "6 capture $c vs a plain loop, instructions a sample ($per, callgrind)" "$v" 1 le 1.05
    else
        missrow "6 capture $c vs a plain loop, instructions a sample" \
            "not measured: $(cat "$dir/instr.why" 2>/dev/null || echo "no callgrind count of $c and the plain loop")" capture
    fi
    v=$(awk -F'\t' -v c="$c" '$1 == "capture" && index($3, c "/") == 1 && $3 !~ /_(mean|median|stddev|cv)$/ && $4 == "ratio" { printf "%s ", $5 }' "$flat")
    if [ -n "$v" ]; then
        row "6 capture $c vs a plain loop, timed (for information)" "$v" - info -
    else
        missrow "6 capture $c vs a plain loop, timed" "not measured (no run of capture $c)" capture
    fi
done

# 7. The voltmeter as a process: a pass, the readings' times.
figure cli dvm/iterations:1/manual_time measured "7 vellox dvm --readings 12: a pass, ms" 303 near 0.01
figure cli dvm/iterations:1/manual_time maxms "7 vellox dvm --readings 12: the longest pass, ms" 303 info -

# 8. Peak memory, one run each.
if [ -n "$hwm" ]; then
    row "8 peak resident size, terminal (VmHWM), KiB" "$hwm" 16384 lt 1
else
    missrow "8 peak resident size, terminal" "not measured: $drivewhy"
fi
for sc in 2 4; do
    eval "w=\${winhwm$sc:-} got=\${winscale$sc:-0}"
    if [ -n "$w" ]; then
        # The window's surface: the picture and the strip's rows below it.
        surface=$((got * got * 640 * pictureh * 4 / 1024))
        row "8 peak resident size, window at scale $got, apart from its surface ($surface KiB), KiB" \
            "$((w - surface))" 16384 lt 1
        row "8 peak resident size, window at scale $got with its surface, KiB" "$w" - info -
    else
        missrow "8 peak resident size, window at scale $sc" "not measured: ${winnote:-$drivewhy}"
    fi
done

# 9. Heap allocations in the timed part of each presenter and writer (the
# sigrok session's zip is the program's own writer, from fixed storage).
# One is the library's own, counted with no goal: the window's picture ends
# with a round trip to the X server, for whose reply libX11 and libxcb
# allocate a buffer (freed before the sweep is done). The program's own code
# allocates nothing there.
for b in draw terminal window snapshot sixel sixelscale/2 sixelscale/3 sixelscale/4 recordcsv recordsr trend; do
    lim=1 rule=le goal=0 whose=""
    case $b in
    window) lim=- rule=info goal=- whose=" (libX11's)" ;;
    esac
    figure draw $b allocs "9 heap allocations per sweep: $b$whose" $lim $rule $goal
done
for s in 0:default 1:40-cycles 2:noise; do
    figure measure "measure/sweep:${s%%:*}" allocs "9 heap allocations per sweep: measure ${s#*:}" 1 le 0
done

# 10. The real box's rule at 20 us, one channel, no presenter: runs of 20
# sweeps, 20 runs a row, each ending at its twentieth sweep or in a data
# underrun, with real-time captures' steps taken one by one; every step
# (VELLOX_REALTIME=1) must lose no run, the others are for comparison.
for s in "0:at the normal priority" "1:the memory locked, the stack touched" \
    "3:that, and a processor of the capture's own" \
    "5:the memory locked and SCHED_FIFO (real-time captures before)" \
    "7:every step (VELLOX_REALTIME=1)"; do
    r=realrule/steps:${s%%:*}/iterations:1/repeats:20/manual_time
    f="10 runs of 20 sweeps at 20 us ending in a data underrun, ${s#*:}"
    v=$(vals unit "$r" underrun) bad=$(fails unit "$r")
    if [ -n "$bad" ]; then
        row "$f" "" 1 le 0 "$bad"
    elif [ -z "$v" ]; then
        missrow "$f" "not measured (no run of unit $r)" unit
    else
        n=$(printf '%s\n' $v | awk '{ k += $1 } END { print k + 0 }')
        m=$(printf '%s\n' $v | wc -l)
        if [ "${s%%:*}" = 7 ]; then
            row "$f" "=$n $n $n $m" 1 le 0
        else
            row "$f" "=$n $n $n $m" - info -
        fi
    fi
done

# The machine alone on the capture's processor, as every step takes it:
# a loop that only reads the clock, 10 s a run; its pauses longer than the
# FIFO holds at 20 us, and the runs of 20 sweeps above that they alone
# would end. They measure the machine, not the program: no goal.
r=machinestall/iterations:1/repeats:3/manual_time
figure unit "$r" stalls "10 the machine alone: pauses over 80 us a second of a real-time loop reading the clock" - info -
figure unit "$r" stallmaxus "10 ... the longest pause, us" - info -
figure unit "$r" stallruns "10 ... runs of 20 sweeps at 20 us such pauses alone would end, of 20" - info -

# Long runs at 20 us under the real box's rule, one run each: no data
# underrun, the sweeps a second of the run against the floor's, and of its
# spans of 6 s. The last run is one channel with every core busy and
# real-time captures (VELLOX_REALTIME=1).
for run in 0:0:0 0:1:0 1:0:0 1:1:0 0:1:1; do
    two=${run%%:*} rest=${run#*:}
    loaded=${rest%%:*} rt=${rest#*:}
    r=longrun/period:20/two:$two/loaded:$loaded/realtime:$rt/iterations:1/manual_time
    f="at 20 us, $([ "$two" = 1 ] && echo "two channels" || echo "one channel")"
    f="$f, $([ "$loaded" = 1 ] && echo "every core busy" || echo idle)"
    [ "$rt" = 1 ] && f="$f, realtime"
    n=$(vals unit "$r" underruns)
    if [ -z "$n" ]; then
        bad=$(fails unit "$r")
        missrow "10 long run $f" "${bad:-not measured (no run of unit $r)}" unit
        continue
    fi
    row "10 data underruns in a 60 s run $f" "$n" 1 le 0
    lim=$(limit unit "$r")
    if [ "$n" = 0 ]; then
        row "10 sweeps/s over a 60 s run $f" "$(vals unit "$r" measured)" "$lim" ge 0.997
        if [ "$(vals unit "$r" spans)" != 0 ]; then
            row "10 sweeps/s in 6 s spans of that run" "=$(vals unit "$r" spanmin) $(vals unit "$r" spanmedian) $(vals unit "$r" spanmax) $(vals unit "$r" spans)" "$lim" ge 0.997
        else
            missrow "10 sweeps/s in 6 s spans of that run" "a run shorter than two spans"
        fi
    else
        missrow "10 sweeps/s over a 60 s run $f" "no rate: $(first unit "$r" label)"
    fi
done

# 11. The unit light: CPU of the process at 100 us with the braille picture
# on the default unit, 5 runs (a run with a data underrun fails), and its
# wake-ups.
u=unitlight/period:100/iterations:1/repeats:5/manual_time
figure unit $u cpu "11 CPU of the process at 100 us with braille, core s/s" 1 le 0.03
figure unit $u wakeups "11 wake-ups/s at 100 us with braille" - info -

# 12. Measuring a two-channel sweep, 5 runs, against the aim, 0.05 ms (a
# fortieth of 1 % of the shortest sweep).
for s in 0:default 1:40-cycles 2:noise; do
    figure measure "measure/sweep:${s%%:*}" real_time "12 measure a two-channel sweep, ${s#*:} inputs, us" 50 le 1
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
    if [ $p = window ]; then
        n=keycursor/windowkeys/iterations:1/manual_time
        figure live "$n" medianms "13 ... keys typed into the window beside the terminal console, median of 40, ms" 16 lt 1
        figure live "$n" maxms "13 ... the slowest of 40, ms" 16 info -
    fi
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

# 14. The spectrum of one channel's 640 samples (the Hann window, the
# bins' levels, the peak between them) against 0.1 ms, and each view's
# analyses after a two-channel sweep at 20 us against 1 % of that sweep
# (bench/floor.h), 5 runs each, with their heap allocations.
figure analyse spectrum real_time "14 spectrum of one channel's 640 samples (window, levels, peak), us" 100 lt 1
figure analyse spectrum allocs "14 ... its heap allocations" 1 le 0
for v in 0:"spectrum (both channels, the mean of 16)" 1:"XY (the pairs, their pixels into the persistence, shaded)" \
    2:"persistence (both traces drawn, the picture shaded)" 3:"math (the pairs, CH1-CH2's values and counts)"; do
    n=view/view:${v%%:*}
    figure analyse "$n" real_time "14 the ${v#*:} view's analyses after a sweep at 20 us, us" \
        "$(limit analyse "$n")" lt 0.01
    figure analyse "$n" allocs "14 ... their heap allocations per sweep" 1 le 0
done

# 15. vellox view's reader (platform/record) on a numbered series of 10,000
# sweeps, a file a sweep, 5 runs: the series opened against 1 s, and one
# step to the next sweep (the next file reached: its sweeps found, the sweep
# read) against one frame of a 60 Hz screen, 1/60 s, the slowest of 400.
for f in 0:csv 1:sr; do
    n=open/format:${f%%:*}/iterations:1/manual_time
    figure recording "$n" real_time "15 a 10,000-sweep numbered series of .${f#*:} files opened, ms" \
        "$(limit recording "$n")" lt 1
    n=step/format:${f%%:*}/iterations:1/manual_time
    figure recording "$n" maxms "15 ... one step to the next sweep, the slowest of 400 (a frame, 1/60 s), ms" \
        "$(limit recording "$n")" lt 1
    figure recording "$n" medianms "15 ... the median of 400, ms" "$(limit recording "$n")" info -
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
    $4 == "miss" {
        miss++
        printf "%-86s %5s %10s %10s %10s %10s %8s %8s miss: %s\n", $1, "0", "-", "-", "-", "-", "-", "-", $6
        printf "| %s | 0 | - | - | - | - | - | - | miss: %s |\n", $1, $6 >md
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
        # A row with no figure and no failed run to tell: not measured.
        if (n == 0 && bad == "") bad = "not measured (no figure)"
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
