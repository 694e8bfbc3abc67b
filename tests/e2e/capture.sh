#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# vellox capture end to end, on the simulated unit:
# - each mode with one and two channels and several periods, with every
#   output: CSV on standard output read by Python's csv module, sigrok-cli,
#   numpy and pandas with one command for both channel counts, JSON lines
#   read by Python's json, sigrok sessions read by sigrok-cli;
# - --spectrum's JSON lines read by Python's json, a sine's peak within a
#   bin and 0.1 dB;
# - two equal 500 Hz inputs at 100 us lie under 1 degree apart in a session
#   as sigrok-cli reads it;
# - the samples of a sweep equal those that F7 records on the same unit;
# - a second run with the same numbered pattern adds to the first run's
#   files and leaves them as they were;
# - each failure's status and message: a dead unit, a stalling one, no
#   trigger within --timeout, a bad argument, a bad target, options that do
#   not go together (one line each), the help where it cannot be written;
# - Ctrl+C in a terminal and SIGTERM mid-run: every file complete, status
#   130 and 143, the terminal untouched, the progress shown on it;
# - a run from cron: no terminal, standard input /dev/null, no progress.
me=capture
skipwithout="python3 sigrok-cli"
. "$(dirname "$0")/lib/common.sh"
check="$(cd "$(dirname "$0")" && pwd)/capturecheck.py"
writecfg
cd "$tmp" || exit 1

findnumpy

# vx ARGS...: vellox with the unit words in $sim, strict, standard error to
# $tmp/stderr; the status in $st.
vx() {
    VELLOX_SIM="strict=1 $sim" "$bin" "$@" 2>"$tmp/stderr"
    st=$?
}
csvcheck() {
    python3 "$check" csv "$@" || fail "the csv module or sigrok-cli"
    if [ -n "$npy" ]; then "$npy" "$check" csv "$@" numpy || fail "numpy or pandas"; fi
}

# ---- every mode, both channel counts, several periods, every output -------

# mode|channels|period|sweeps (- for none: single takes one)|more options
while IFS='|' read -r mode ch period sweeps more; do
    [ -n "$mode" ] || continue
    case_="$mode, $ch channels, $period us"
    sim="clock=virtual range=6 ch1=sine:73:4 ch2=triangle:41:3"
    n=${sweeps#-}
    n=${n:-1}
    set -- --mode "$mode" --channels "$ch" --period "$period"
    [ "$sweeps" = - ] || set -- "$@" --sweeps "$sweeps"
    # shellcheck disable=SC2086
    vx capture "$@" $more >"$tmp/out.csv"
    [ "$st" -eq 0 ] || fail "status $st"
    [ -s "$tmp/stderr" ] && fail "standard error not empty"
    csvcheck "$tmp/out.csv" "$ch" "$period" "$n"
    # shellcheck disable=SC2086
    vx capture "$@" $more --format jsonl >"$tmp/out.jsonl"
    [ "$st" -eq 0 ] || fail "jsonl: status $st"
    python3 "$check" jsonl "$tmp/out.jsonl" "$ch" "$period" "$n" || fail "jsonl"
    rm -rf "$tmp/sr" && mkdir "$tmp/sr"
    # shellcheck disable=SC2086
    vx capture "$@" $more -o "$tmp/sr/s%02d.sr"
    [ "$st" -eq 0 ] || fail "sr: status $st"
    [ "$(ls "$tmp/sr" | wc -l)" -eq "$n" ] || fail "sessions: $(ls "$tmp/sr")"
    for f in "$tmp"/sr/*.sr; do
        python3 "$check" sr "$f" "$ch" "$period" || fail "sr"
    done
done <<'RUNS'
continuous|1|100|3|
continuous|2|20|2|
continuous|2|267|1|
single|1|267|-|--level 1.5
single|2|100|-|--level -1 --slope -
normal|1|50|2|--level 0.5 --position 7
normal|2|100|3|--level 0 --position 0
RUNS

case_="two equal inputs"
sim="clock=virtual range=6 ch1=sine:500:4 ch2=sine:500:4"
vx capture --channels 2 --period 100 -o "$tmp/phase.sr"
[ "$st" -eq 0 ] || fail "status $st"
python3 "$check" phase "$tmp/phase.sr" 500 || fail "the phase"

case_="--measure"
sim="clock=virtual range=6 ch1=sine:250:3 ch2=square:125:2"
mkdir "$tmp/m"
vx capture --measure --channels 2 --sweeps 2 -o "$tmp/m/s%d.sr" >"$tmp/trend.csv"
[ "$st" -eq 0 ] || fail "status $st"
python3 "$check" sr "$tmp/m/s2.sr" 2 100 || fail "a session with measurements"
vx capture --measure --channels 2 --format jsonl >"$tmp/m.jsonl"
[ "$st" -eq 0 ] || fail "jsonl: status $st"
python3 - "$tmp/trend.csv" "$tmp/m.jsonl" <<'PY' || fail "the measurements"
import csv, json, sys
rows = list(csv.DictReader(open(sys.argv[1], newline="")))
assert len(rows) == 2 and [r["sweep"] for r in rows] == ["1", "2"], rows
for r in rows:
    assert abs(float(r["ch1_freq_Hz"]) - 250) < 2.5 and abs(float(r["ch2_freq_Hz"]) - 125) < 1.3, r
    # Periods that differ have no delay between them: not measured, empty.
    assert r["time"].endswith("Z") and r["delay_s"] == "", r
m = json.loads(open(sys.argv[2]).readline())["measurements"]
assert abs(m["ch1_vpp_V"] - 6) < 0.1 and abs(m["ch2_duty_pct"] - 50) < 1, m
PY

# --spectrum: every line's spectrum read by Python's json, each tone's peak
# within a bin and within 0.1 dB of its level.
# channels|period|window|sim's inputs|the tones (Hz and volts peak)
while IFS='|' read -r ch period window inputs tones; do
    [ -n "$ch" ] || continue
    case_="--spectrum, $ch channels, $period us, $window"
    sim="clock=virtual range=6 $inputs"
    vx capture --channels "$ch" --period "$period" --sweeps 2 --spectrum="$window" --format jsonl >"$tmp/spectrum.jsonl"
    [ "$st" -eq 0 ] || fail "status $st"
    # shellcheck disable=SC2086
    python3 "$check" spectrum "$tmp/spectrum.jsonl" "$ch" "$period" "$window" $tones || fail "the spectrum"
    python3 "$check" jsonl "$tmp/spectrum.jsonl" "$ch" "$period" 2 || fail "the sweeps beside it"
done <<'SPECTRA'
1|20|hann|ch1=sine:1000:2|1000 2
2|50|flattop|ch1=sine:1000:2 ch2=sine:2300:1.5|1000 2 2300 1.5
SPECTRA

# ---- the same samples as F7 -------------------------------------------------

case_="F7"
sim="clock=virtual range=12 ch1=sine:73:8 ch2=dc:-3"
start "VELLOX_SIM='clock=virtual range=12 ch1=sine:73:8 ch2=dc:-3' VELLOX_DISPLAY=none VELLOX_RECORD='$tmp/f7.csv'"
waitfor "F7  - ACQUIRE"
keys F2
keys F2
keys F2
waitfor "SCOPE mode : SINGLE  Channels 2"
acquire
waituntil '[ -s "$tmp/f7.csv" ]' 10 || fail "F7 recorded nothing"
keys Space
quit
vx capture --mode single --channels 2 -o "$tmp/cli.csv"
[ "$st" -eq 0 ] || fail "status $st"
python3 "$check" samples "$tmp/f7.csv" "$tmp/cli.csv" || fail "other samples than F7's"

# ---- a numbered series over two runs ------------------------------------------

case_="two runs, one pattern"
sim="clock=virtual"
mkdir "$tmp/series"
vx capture --sweeps 3 -o "$tmp/series/s%03d.csv"
[ "$st" -eq 0 ] || fail "first run: status $st"
mkdir "$tmp/first"
cp -p "$tmp"/series/* "$tmp/first/"
vx capture --sweeps 2 -o "$tmp/series/s%03d.csv"
[ "$st" -eq 0 ] || fail "second run: status $st"
for f in s001 s002 s003; do
    cmp -s "$tmp/first/$f.csv" "$tmp/series/$f.csv" || fail "$f.csv changed"
done
[ "$(ls "$tmp/series" | tr '\n' ' ')" = "s001.csv s002.csv s003.csv s004.csv s005.csv " ] ||
    fail "files: $(ls "$tmp/series")"
python3 "$check" csv "$tmp/series/s005.csv" 1 100 1 || fail "s005.csv"
grep -q '^5,0,1,' "$tmp/series/s005.csv" || fail "s005.csv does not hold sweep 5"
# A counter that outgrows its width keeps counting.
touch "$tmp/series/w9.csv"
vx capture -o "$tmp/series/w%01d.csv"
[ -s "$tmp/series/w10.csv" ] || fail "no w10.csv after w9.csv: $(ls "$tmp/series")"

# ---- failures ------------------------------------------------------------------

# unit words|options|status|message on standard error
while IFS='|' read -r words opts want says; do
    [ -n "$want" ] || continue
    case_="$words $opts"
    sim="clock=virtual $words"
    # The run's file, unless the case names its own (an option is given once).
    set -- -o "$tmp/fail.csv"
    case " $opts " in *" -o "*) set -- ;; esac
    # shellcheck disable=SC2086
    vx capture "$@" $opts
    [ "$st" -eq "$want" ] || fail "status $st, wanted $want"
    grep -qF -- "$says" "$tmp/stderr" || fail "no '$says' on standard error"
    [ -e "$tmp/fail.csv" ] && fail "a file of a failed run"
done <<'FAILS'
fault=dead||1|vellox: no answer from the unit
fault=stall:50||1|vellox: data underrun: the unit stopped answering in the sweep
fault=stall:400|--mode normal --sweeps 2|1|vellox: data underrun: the unit stopped answering in the sweep
ch1=dc:0|--mode normal --level 1 --timeout 1|1|vellox: no trigger within 1 s (level 1 V rising)
|--period 5|2|vellox: --period "5": a sample period is 20 to 267 microseconds
|--fast|2|usage: vellox
|-o missing/x.csv|2|vellox: -o: missing/x.csv: its directory missing cannot be reached
FAILS

# Options each right alone that do not go together: one line, status 2.
sim="clock=virtual"
while IFS='|' read -r opts says; do
    [ -n "$opts" ] || continue
    case_="capture $opts"
    # shellcheck disable=SC2086
    vx capture $opts
    [ "$st" -eq 2 ] || fail "status $st, wanted 2"
    [ "$(cat "$tmp/stderr")" = "$says" ] || fail "standard error: $(cat "$tmp/stderr")"
done <<'ONELINE'
--sweeps 1 --sweeps 2|vellox: --sweeps is given twice
--timeout 1|vellox: --timeout means nothing in continuous mode (only in single or normal)
--spectrum|vellox: --spectrum: csv has no place for a spectrum: -o FILE.jsonl or --format jsonl
ONELINE

# The help where it cannot be written, as a run that cannot write.
for asked in --help --version; do
    case_="$asked >&-"
    "$bin" "$asked" >&- 2>"$tmp/stderr"
    st=$?
    [ "$st" -eq 1 ] || fail "status $st, wanted 1"
    [ "$(cat "$tmp/stderr")" = "vellox: $asked: cannot write standard output: Bad file descriptor" ] ||
        fail "standard error: $(cat "$tmp/stderr")"
done

# ---- ended by a signal -------------------------------------------------------------

# The runs below are on the real clock, at the longest period, so that a
# machine busy with other work stays well within what the unit's FIFO
# forgives. Every file of an interrupted run whole, and nothing else in its
# directory.
wholefiles() {
    n=$(ls -A "$1" | wc -l)
    [ "$n" -ge 2 ] || fail "$n files"
    for f in "$1"/*; do
        case $f in *.csv) ;; *) fail "left behind: $f" ;; esac
        python3 "$check" csv "$f" 1 267 1 || fail "$f is not whole"
    done
}

case_="Ctrl+C"
mkdir "$tmp/int"
# Standard error on the terminal, where the progress shows.
cat >"$tmp/vxrun" <<RUN
#!/bin/sh
exec "$bin" capture --period 267 --sweeps 0 -o "$tmp/int/s%04d.csv" 2>/dev/tty
RUN
chmod +x "$tmp/vxrun"
realbin=$bin
bin=$tmp/vxrun
start "VELLOX_SIM='ch1=sine:50:4'"
bin=$realbin
# The progress on the terminal, once some sweeps are done.
waituntil '[ -e "$tmp/int/s0003.csv" ]' 20 || fail "no third sweep"
waitfor " sweeps, "
keys C-c
expectexit 130
expectterminal
expectclean
wholefiles "$tmp/int"

case_="SIGTERM"
mkdir "$tmp/term"
sim="ch1=sine:50:4"
VELLOX_SIM="strict=1 $sim" "$bin" capture --period 267 --sweeps 0 -o "$tmp/term/s%03d.csv" \
    </dev/null >/dev/null 2>"$tmp/stderr" &
pid=$!
waituntil '[ -e "$tmp/term/s003.csv" ]' 20 || fail "no third sweep"
kill -TERM "$pid"
wait "$pid"
st=$?
[ "$st" -eq 143 ] || fail "status $st, wanted 143"
[ -s "$tmp/stderr" ] && fail "standard error: $(cat "$tmp/stderr")"
wholefiles "$tmp/term"

case_="a closed pipe"
sim="clock=virtual"
VELLOX_SIM="strict=1 $sim" "$bin" capture --sweeps 0 2>"$tmp/stderr" | head -n 1 >"$tmp/head"
# The status of vellox in the pipeline: kept by a shell that knows
# PIPESTATUS, else asked of the pipe's writer itself.
(VELLOX_SIM="strict=1 $sim" "$bin" capture --sweeps 0 2>>"$tmp/stderr"; echo $? >"$tmp/pipest") | head -n 1 >/dev/null
[ "$(cat "$tmp/pipest")" = 141 ] || fail "status $(cat "$tmp/pipest"), wanted 141 (SIGPIPE)"
[ "$(cat "$tmp/head")" = "sweep,time_s,channel,ch1_V,ch1_raw,ch2_V,ch2_raw" ] || fail "$(cat "$tmp/head")"
[ -s "$tmp/stderr" ] && fail "standard error: $(cat "$tmp/stderr")"

# ---- from cron -------------------------------------------------------------------

case_="cron"
env -i PATH=/usr/bin:/bin HOME="$tmp" ASAN_OPTIONS="${ASAN_OPTIONS:-}" \
    UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" VELLOX_SIM="strict=1 clock=virtual" \
    setsid -w "$bin" capture --sweeps 2 --channels 2 </dev/null >"$tmp/cron.csv" 2>"$tmp/stderr"
st=$?
[ "$st" -eq 0 ] || fail "status $st: $(cat "$tmp/stderr")"
[ -s "$tmp/stderr" ] && fail "standard error not empty: $(cat "$tmp/stderr")"
csvcheck "$tmp/cron.csv" 2 100 2
echo "$me: ok"
