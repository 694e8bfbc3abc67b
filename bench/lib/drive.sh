# SPDX-License-Identifier: GPL-3.0-or-later
# vellox itself driven as a user would, for the figures no benchmark program
# can give: idle CPU and wake-ups in the menu and the info screen, peak
# memory in the terminal (vellox in a tmux pane), the same for the window
# console and for the scope's window at two scales (under Xvfb). Sourced by
# bench/run.sh after the e2e library (start, velloxpid, keys, onscreen,
# waituntil, xstart, xstop) with $build, $tmp and $display set. Each
# function leaves its figures in variables and adds a note when it could
# not measure; save writes them all for bench/lib/table.sh.

# Unlike waitfor, a screen that does not come leaves the figure out rather
# than ending the run.
shows() {
    e2etext=$1
    waituntil 'onscreen "$e2etext"' 10
}
# Nanoseconds on a CPU (the first field of schedstat, counted by the
# scheduler itself rather than sampled at clock ticks) and context switches,
# voluntary and not: every wake-up of a sleeping process is one.
cpuns() { awk '{ print $1 }' "/proc/$1/schedstat"; }
switches() { awk '/ctxt_switches/ { n += $2 } END { print n }' "/proc/$1/status"; }
# Seconds of CPU per second of waiting over 4 s of process $pid, then its
# wake-ups a second; idle5 gives five such runs one after the other, as
# "CPU wake-ups" pairs separated by ";".
idle() {
    a=$(cpuns "$pid") w=$(switches "$pid")
    sleep 4
    b=$(cpuns "$pid") x=$(switches "$pid")
    awk -v a="$a" -v b="$b" -v w="$w" -v x="$x" 'BEGIN { printf "%.6f %.2f", (b - a) / 1e9 / 4, (x - w) / 4 }'
}
idle5() {
    runs=""
    for i in 1 2 3 4 5; do
        runs="$runs${runs:+;}$(idle)"
    done
    printf '%s' "$runs"
}

# The menu and the info screen left alone, then the voltmeter and a few
# sweeps in the terminal, and the peak resident size after them: sets
# idlemenu and idleinfo (five runs of "CPU wake-ups") and hwm (KiB).
idlemenu="" idleinfo="" hwm=""
driveterminal() {
    if [ ! -r /proc/self/stat ]; then
        note "idle and memory: /proc is missing, not measured"
        return
    fi
    echo "run.sh: idle CPU in the menu and the info screen, 5 runs each, peak memory (about 50 s)" >&2
    mkdir "$tmp/home"
    work=$tmp/home
    start "LC_ALL=C.UTF-8 VELLOX_DISPLAY=terminal"
    if shows "PRESS ANY KEY"; then
        pid=$(velloxpid)
        keys Space
        if shows "F10 - exit"; then
            sleep 1
            idlemenu=$(idle5)
            keys F9
            if shows "TARVONIC" && ! onscreen "F10 - exit"; then
                sleep 1
                idleinfo=$(idle5)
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
}

# vellox started without a terminal on the Xvfb: the whole program in one
# window. Idle in the menu as above, five runs (the cursor blinks, so it
# wakes a few times a second): sets idlewin.
idlewin=""
drivewindowconsole() {
    [ -n "$display" ] && [ -r /proc/self/stat ] || return
    echo "run.sh: idle CPU of the window console, 5 runs, key to screen (about 30 s)" >&2
    mkdir "$tmp/winhome"
    printf '378\n14\n13\n7\n' >"$tmp/winhome/VELLOXII.CFG"
    (cd "$tmp/winhome" && DISPLAY=$display exec "$build/vellox" </dev/null >/dev/null 2>"$tmp/winerr") &
    wpid=$!
    if waituntil 'DISPLAY=$display xdotool search --classname vellox >/dev/null 2>&1' 15; then
        sleep 2
        pid=$wpid
        idlewin=$(idle5)
    fi
    kill "$wpid" 2>/dev/null
    wait "$wpid" 2>/dev/null
    [ -n "$idlewin" ] || note "window console: no window appeared: $(cat "$tmp/winerr")"
}

# The scope in a window on an X server just large enough for the scale (the
# picture and the strip below it, $pictureh rows, from the e2e library; the
# window chooses the largest whole scale that fits the desktop), then the
# peak resident size of the process after the visit: sets winhwm2, winhwm4
# (KiB) and winscale2, winscale4 (the scale the window chose), or winnote.
winnote="" winhwm2="" winhwm4="" winscale2="" winscale4=""
drivewindowmemory() {
    if ! command -v Xvfb >/dev/null 2>&1 || [ ! -r /proc/self/status ]; then
        winnote="Xvfb or /proc is missing"
        return
    fi
    echo "run.sh: peak memory with the window at scale 2 and 4 (about 15 s)" >&2
    for sc in 2 4; do
        xstop
        if ! xstart "$((sc * 640 + 100))x$((sc * pictureh + 120))"; then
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
                    DISPLAY=$xdisplay xdotool getwindowgeometry --shell "$w" 2>/dev/null
                    break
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
}

# save FILE: the figures above as NAME=VALUE lines, for bench/lib/table.sh.
save() {
    for v in display idlemenu idleinfo hwm idlewin winnote winhwm2 winhwm4 winscale2 winscale4 pictureh; do
        eval "printf '%s=%s\n' $v \"\${$v}\""
    done >"$1"
}
