#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# What vellox capture and vellox dvm leave, run as a script, a cron job and
# a careless user would run them: nothing lost, nothing made up.
# - a table of runs, each with its status, its whole standard error and
#   what its file holds: a dead unit (no file, one line, status 1), a whole
#   run in one CSV or JSON lines file, a run that took nothing (the header),
#   a session asked to hold more than one sweep (refused), a limit of a
#   tenth of a microsecond, a level no float holds;
# - two and five runs into one numbered pattern, started together and half
#   a second apart: every run's every sweep in a file of its own;
# - a reader that stalls for 10 s: every sweep asked for, status 0;
# - a 48 KB file system that fills (under -o, and as standard output), and
#   a file size limit (ulimit -f): the run ends with status 1 and one line,
#   its file holding whole records; a run's file removed during the run;
# - SIGKILL while a session is being written leaves its temporary file,
#   which the next run into the directory takes away; SIGUSR1 ends a run
#   after the sweep in hand, every file whole, status 138;
# then every file of them read with Python's csv and json and sigrok-cli
# (filescheck.py), and no temporary file left.
me=runfiles
skipwithout="python3 sigrok-cli"
. "$(dirname "$0")/lib/common.sh"
check="$(cd "$(dirname "$0")" && pwd)/filescheck.py"
writecfg
cd "$tmp" || exit 1
out=$tmp/out
mkdir "$out"

# vx ARGS...: vellox with the unit words in $sim, strict, standard error to
# $tmp/stderr; the status in $st.
vx() {
    VELLOX_SIM="strict=1 $sim" "$bin" "$@" 2>"$tmp/stderr"
    st=$?
}
# The lines of a file, and its rows of data (neither a comment nor the
# header).
lines() { if [ -e "$1" ]; then wc -l <"$1"; else echo none; fi; }
rows() { grep -vc '^#\|^[a-z]' "$1"; }

# ---- a table of runs -----------------------------------------------------------

# unit words|command, @ for the output directory|status|standard error's
# line|a test of what it left, @ for the output directory
while IFS='|' read -r words cmd want says holds; do
    [ -n "$cmd" ] || continue
    case_="$words $cmd"
    sim="clock=virtual $words"
    # shellcheck disable=SC2086
    vx $(echo "$cmd" | sed "s|@|$out|g") >"$tmp/stdout"
    [ "$st" -eq "$want" ] || fail "status $st, wanted $want: $(cat "$tmp/stderr")"
    # The line (a bad argument's is followed by the usage).
    [ "$(head -n 1 "$tmp/stderr")" = "$(echo "$says" | sed "s|@|$out|g")" ] ||
        fail "standard error: $(cat "$tmp/stderr")"
    [ "$want" = 2 ] || [ "$(wc -l <"$tmp/stderr")" -le 1 ] || fail "more than one line: $(cat "$tmp/stderr")"
    eval "$(echo "$holds" | sed "s|@|$out|g")" || fail "left: $(ls "$out") ($holds)"
done <<'RUNS'
fault=dead|capture -o @/dead.csv|1|vellox: no answer from the unit: the sweep's ready bit never came|[ "$(lines @/dead.csv)" = none ]
fault=dead|capture --sweeps 5 -o @/dead.jsonl|1|vellox: no answer from the unit: the sweep's ready bit never came|[ "$(lines @/dead.jsonl)" = none ]
fault=dead|dvm --readings 2 -o @/dead-dvm.csv|1|vellox: no answer from the unit: a reading's handshake never came|[ "$(lines @/dead-dvm.csv)" = none ]
fault=dead|dvm -o @/dead-dvm.jsonl|1|vellox: no answer from the unit: a reading's handshake never came|[ "$(lines @/dead-dvm.jsonl)" = none ]
fault=dead|dvm --readings 2|1|vellox: no answer from the unit: a reading's handshake never came|[ ! -s "$tmp/stdout" ]
|capture --sweeps 3 -o @/run.csv|0||[ "$(rows @/run.csv)" -eq 1917 ]
|capture --sweeps 3 --channels 2 -o @/run.jsonl|0||[ "$(lines @/run.jsonl)" -eq 3 ]
|capture --sweeps 3 -o @/s%d.csv|0||[ "$(rows @/s3.csv)" -eq 639 ] && [ ! -e @/s4.csv ]
ch1=dc:0|capture --mode normal --level 1 --seconds 1 -o @/none.csv|0||[ "$(cat @/none.csv)" = sweep,time_s,channel,ch1_V,ch1_raw,ch2_V,ch2_raw ]
ch1=dc:0|capture --mode normal --level 1 --seconds 1|0||[ "$(cat "$tmp/stdout")" = sweep,time_s,channel,ch1_V,ch1_raw,ch2_V,ch2_raw ]
|capture --sweeps 2 -o @/two.sr|2|vellox: -o @/two.sr: a sigrok session holds one sweep; for more, number the files: -o @/two%d.sr|[ "$(lines @/two.sr)" = none ]
|dvm --seconds 1e-7 -o @/tick.csv|0||[ "$(rows @/tick.csv)" -eq 1 ]
|capture --level 1e39 -o @/inf.jsonl|2|vellox: --level "1e39": a number of volts, -3.4e38 to 3.4e38|[ "$(lines @/inf.jsonl)" = none ]
RUNS

# ---- runs side by side into one pattern ----------------------------------------

# runs COUNT EXT GAP: COUNT runs of 20 sweeps each into one pattern, started
# GAP seconds apart, each with status 0; every sweep a file of its own, each
# file the sweep its name numbers.
runs() {
    case_="$1 runs into x%d.$2, $3 s apart"
    dir=$out/side-$1-$2
    mkdir "$dir"
    pids=""
    k=0
    while [ "$k" -lt "$1" ]; do
        VELLOX_SIM="ch1=sine:50:4" "$bin" capture --period 20 --sweeps 20 -o "$dir/x%d.$2" \
            2>"$tmp/side-$k.err" &
        pids="$pids $!"
        k=$((k + 1))
        sleep "$3"
    done
    for p in $pids; do
        wait "$p" || fail "a run ended with status $?: $(cat "$tmp"/side-*.err)"
    done
    n=$(ls "$dir" | wc -l)
    [ "$n" -eq $(($1 * 20)) ] || fail "$n files for $(($1 * 20)) sweeps: $(ls -A "$dir" | tr '\n' ' ')"
    python3 - "$dir" "$2" <<'PY' || fail "a file holds another number's sweep"
import os, re, sys, zipfile
d, ext = sys.argv[1], sys.argv[2]
for name in os.listdir(d):
    k = int(re.fullmatch(r"x(\d+)\." + ext, name).group(1))
    path = os.path.join(d, name)
    if ext == "csv":
        first = [l for l in open(path) if l[0].isdigit()][0]
    else:
        first = zipfile.ZipFile(path).read("metadata").decode()
        first = re.search(r"# vellox sweep (\d+)", first).group(1) + ","
    assert first.startswith(f"{k},"), (name, first[:20])
PY
}
runs 2 csv 0
runs 5 csv 0
runs 2 sr 0.5
runs 5 sr 0.5

# ---- a reader that stalls -------------------------------------------------------

case_="a reader stalled for 10 s"
(
    VELLOX_SIM="ch1=sine:50:4" "$bin" capture --period 20 --sweeps 30 2>"$tmp/stalled.err"
    echo $? >"$tmp/stalled.st"
) | (sleep 10 && cat >"$out/stalled.csv")
[ "$(cat "$tmp/stalled.st")" = 0 ] || fail "status $(cat "$tmp/stalled.st"): $(cat "$tmp/stalled.err")"
[ -s "$tmp/stalled.err" ] && fail "standard error: $(cat "$tmp/stalled.err")"
[ "$(rows "$out/stalled.csv")" -eq $((30 * 639)) ] || fail "$(rows "$out/stalled.csv") rows for 30 sweeps"

# ---- a full disk, a file size limit ----------------------------------------------

# Each run fills its file system or its limit: status 1, one line naming the
# file and the reason, and what it wrote whole (filescheck.py, below).
# full NAME COMMAND...: the run in $mnt, its file copied out afterwards.
mnt=$tmp/small
mkdir "$mnt" "$out/full"
cat >"$tmp/full.sh" <<FULL
#!/bin/sh
mount -t tmpfs -o size=48k vellox-full "$mnt" || exit 77
trap 'umount "$mnt"' EXIT
full() {
    name=\$1
    shift
    if [ "\$name" = stdout ]; then exec 3>"$mnt/stdout.csv"; else exec 3>&1; fi
    VELLOX_SIM="strict=1 clock=virtual ch1=sine:50:4" "$bin" "\$@" 2>"$tmp/full-\$name.err" >&3
    echo \$? >"$tmp/full-\$name.st"
    exec 3>&-
    mkdir "$out/full/\$name"
    cp -a "$mnt/." "$out/full/\$name/"
    rm -rf "$mnt"/* "$mnt"/.[!.]* 2>/dev/null
}
full csv capture --sweeps 0 -o "$mnt/run.csv"
full jsonl capture --sweeps 0 --channels 2 -o "$mnt/run.jsonl"
full dvmcsv dvm -o "$mnt/log.csv"
full dvmjsonl dvm -o "$mnt/log.jsonl"
full sessions capture --sweeps 0 -o "$mnt/s%d.sr"
full sweeps capture --sweeps 0 -o "$mnt/s%d.csv"
full stdout capture --sweeps 0 --channels 2
FULL
# A mount of its own, in a mount namespace of its own: it goes with the
# namespace on every way out.
if [ "$(id -u)" = 0 ]; then ns="unshare -m"; else ns="unshare -rm"; fi
$ns sh "$tmp/full.sh" >"$tmp/full.log" 2>&1
rc=$?
if [ "$rc" = 77 ] || { [ "$rc" != 0 ] && grep -q "unshare" "$tmp/full.log"; }; then
    skip "cannot mount a small file system here: $(cat "$tmp/full.log")"
else
    [ "$rc" = 0 ] || fail "the full-disk runs: $(cat "$tmp/full.log")"
    while IFS='|' read -r name file; do
        case_="a full disk: $name"
        [ "$(cat "$tmp/full-$name.st")" = 1 ] || fail "status $(cat "$tmp/full-$name.st")"
        err=$(cat "$tmp/full-$name.err")
        [ "$(printf '%s\n' "$err" | wc -l)" -eq 1 ] || fail "not one line: $err"
        case $err in
        "vellox: -o: cannot write $mnt/$file"*"No space left on device"*) ;;
        # Standard output needs no option's name to say which it is.
        "vellox: cannot write standard output: No space left on device") [ "$file" = - ] ;;
        *) fail "standard error: $err" ;;
        esac
    done <<'FULLS'
csv|run.csv
jsonl|run.jsonl
dvmcsv|log.csv
dvmjsonl|log.jsonl
sessions|s
sweeps|s
stdout|-
FULLS
fi

mkdir "$out/limit"
for f in run.csv run.jsonl log.csv log.jsonl; do
    case_="a file size limit: $f"
    case $f in log.*) cmd=dvm ;; *) cmd=capture ;; esac
    sim="clock=virtual ch1=sine:50:4"
    # 40 blocks of 512 bytes: a few sweeps, or some hundreds of readings.
    if [ $cmd = dvm ]; then set -- dvm; else set -- capture --sweeps 0; fi
    (
        ulimit -f 40
        VELLOX_SIM="strict=1 $sim" "$bin" "$@" -o "$out/limit/$f" 2>"$tmp/stderr"
        echo $? >"$tmp/limit.st"
    )
    [ "$(cat "$tmp/limit.st")" = 1 ] || fail "status $(cat "$tmp/limit.st"): $(cat "$tmp/stderr")"
    [ "$(cat "$tmp/stderr")" = "vellox: -o: cannot write $out/limit/$f: File too large" ] ||
        fail "standard error: $(cat "$tmp/stderr")"
done

case_="the run's file removed during the run"
mkdir "$out/gone"
VELLOX_SIM="strict=1 ch1=sine:50:4" "$bin" capture --period 20 --sweeps 0 -o "$out/gone/run.jsonl" \
    2>"$tmp/stderr" &
pid=$!
sleep 0.7
rm -rf "$out/gone"
wait "$pid"
st=$?
[ "$st" -eq 1 ] || fail "status $st, wanted 1"
[ "$(cat "$tmp/stderr")" = "vellox: -o: cannot write $out/gone/run.jsonl: the file was removed during the run" ] ||
    fail "standard error: $(cat "$tmp/stderr")"

# ---- signals ---------------------------------------------------------------------

case_="SIGKILL while a session is written"
dir=$out/killed
mkdir "$dir"
VELLOX_SIM="ch1=sine:50:4" "$bin" capture --period 20 --sweeps 0 -o "$dir/k%d.sr" 2>/dev/null &
pid=$!
# Stopped until it is caught with a session's temporary file in the
# directory, then killed.
caught=0
tries=0
while [ "$tries" -lt 3000 ]; do
    kill -STOP "$pid" 2>/dev/null || break
    if ls -A "$dir" | grep -q "^\.k[0-9]*\.sr\.$pid\."; then
        caught=1
        kill -KILL "$pid"
        break
    fi
    kill -CONT "$pid"
    sleep 0.01
    tries=$((tries + 1))
done
kill -KILL "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
[ "$caught" = 1 ] || fail "no temporary file seen in $tries tries"
sim="clock=virtual"
vx capture -o "$dir/k%d.sr"
[ "$st" -eq 0 ] || fail "the next run: status $st: $(cat "$tmp/stderr")"
[ -z "$(ls -A "$dir" | grep '^\.')" ] || fail "left: $(ls -A "$dir" | grep '^\.')"

case_="SIGUSR1 mid-run"
mkdir "$out/usr1"
VELLOX_SIM="strict=1 ch1=sine:50:4" "$bin" capture --period 267 --sweeps 0 -o "$out/usr1/s%03d.csv" \
    </dev/null >/dev/null 2>"$tmp/stderr" &
pid=$!
waituntil '[ -e "$out/usr1/s003.csv" ]' 20 || fail "no third sweep"
kill -USR1 "$pid"
wait "$pid" 2>/dev/null
st=$?
[ "$st" -eq 138 ] || fail "status $st, wanted 138"
[ -s "$tmp/stderr" ] && fail "standard error: $(cat "$tmp/stderr")"

# ---- every file read back ---------------------------------------------------------

case_="every file read back"
n=$(python3 "$check" "$out") || fail "not every file reads whole"
[ "$n" -gt 250 ] || fail "only $n files read"
echo "$me: ok ($n files read back)"
