#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# vellox dvm end to end, on the simulated unit:
# - 3 s of a steady 3 V on the 12 V range: about ten readings (a pass about
#   every 303 ms), each 3.00 V, read by Python's csv module, numpy and pandas;
# - JSON lines read by Python's json;
# - Ctrl+C in a terminal ends the log after the reading in hand: the file
#   whole, status 130, the terminal untouched;
# - the readings and the progress on one terminal: each on a line of its
#   own, never one line shared.
me=dvm
skipwithout="python3"
. "$(dirname "$0")/lib/common.sh"
check="$(cd "$(dirname "$0")" && pwd)/capturecheck.py"
writecfg
cd "$tmp" || exit 1
findnumpy

case_="3 s"
VELLOX_SIM="strict=1 range=12 ch1=dc:3" "$bin" dvm --seconds 3 >"$tmp/dvm.csv" 2>"$tmp/stderr"
st=$?
[ "$st" -eq 0 ] || fail "status $st"
[ -s "$tmp/stderr" ] && fail "standard error not empty"
python3 "$check" dvm "$tmp/dvm.csv" 9 11 3 12 || fail "the csv module"
if [ -n "$npy" ]; then "$npy" "$check" dvm "$tmp/dvm.csv" 9 11 3 12 numpy || fail "numpy or pandas"; fi

case_="jsonl"
VELLOX_SIM="strict=1 clock=virtual range=6 ch1=dc:-2 ch2=dc:1" "$bin" dvm --readings 4 \
    -o "$tmp/dvm.jsonl" 2>"$tmp/stderr"
st=$?
[ "$st" -eq 0 ] || fail "status $st"
python3 - "$tmp/dvm.jsonl" <<'PY' || fail "the JSON lines"
import json, sys
lines = open(sys.argv[1]).read().splitlines()
assert len(lines) == 4, lines
for i, line in enumerate(lines):
    j = json.loads(line)
    # -2 V on 6 V is 127 - 43, 1 V is 127 + 21.
    assert (j["ch1_V"], j["ch1_raw"], j["ch2_raw"], j["range_V"]) == (-2.015625, 84, 148, 6), j
    assert abs(j["time_s"] - 0.303 * i) < 0.002 and j["time"].endswith("Z"), j
PY

case_="Ctrl+C"
cat >"$tmp/vxrun" <<RUN
#!/bin/sh
exec "$bin" dvm -o "$tmp/log.csv"
RUN
chmod +x "$tmp/vxrun"
realbin=$bin
bin=$tmp/vxrun
start "VELLOX_SIM='range=12 ch1=dc:3'"
bin=$realbin
waituntil '[ "$(grep -c "^[0-9]" "$tmp/log.csv" 2>/dev/null)" -ge 3 ]' 10 || fail "no third reading"
keys C-c
expectexit 130
expectterminal
expectclean
n=$(grep -c "^[0-9]" "$tmp/log.csv")
python3 "$check" dvm "$tmp/log.csv" "$n" "$n" 3 12 || fail "the log is not whole"
case_="the readings and the progress on one terminal"
cat >"$tmp/vxrun" <<RUN
#!/bin/sh
exec "$bin" dvm --readings 6 2>/dev/tty
RUN
chmod +x "$tmp/vxrun"
realbin=$bin
bin=$tmp/vxrun
start "VELLOX_SIM='range=12 ch1=dc:3'"
bin=$realbin
expectexit 0
waitfor "AFTER-VELLOX"
# The lines the run left: the header, the comments, six readings; the
# progress blanked before each of them.
rows=$(grep -c '^[0-9][0-9.]*,3,159,' "$tmp/screen")
[ "$rows" -eq 6 ] || fail "$rows readings on lines of their own"
grep -q 'reading [0-9]* of 6.*[0-9],' "$tmp/screen" && fail "the progress and a reading share a line"
grep -q '^time_s,ch1_V,ch1_raw,ch2_raw,range_V *$' "$tmp/screen" || fail "no header line of its own"
echo "$me: ok"
