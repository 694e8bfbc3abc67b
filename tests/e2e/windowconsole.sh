#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The whole program in one window: vellox started without a terminal
# (standard input from /dev/null) under Xvfb opens one window that shows the
# text screen, pixel for pixel as the screen model drawn with the 8 x 16
# font; the model is the same program's screen in a tmux pane, given the
# same keys; its cursor blinks. F2 typed in the window changes the menu
# line, F7 turns the same window to the scope, a key brings the menu back,
# F8 writes the configuration file, and closing the window ends with status
# 0 from the menu and from the scope; SIGTERM, and Ctrl+C typed in the
# window as in a terminal, end it through the way out, the window gone and
# the signal's status.
# Skipped (status 0) only when a program it needs is missing.
me=windowconsole
skipwithout="Xvfb xdotool tmux timeout python3"
. "$(dirname "$0")/lib/common.sh"
xwin="$(dirname "$0")/lib/xwin.py"
font="$(cd "$(dirname "$0")/../.." && pwd)/platform/graphics/font.cpp"
[ -r "$font" ] || fail "no font source at $font"

xstart || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
DISPLAY=$xdisplay
export DISPLAY
mkdir "$tmp/win" "$tmp/term"

# vellox without a terminal, in the background; its status goes to a file.
vpid=""
e2eextra='[ -n "$vpid" ] && kill "$vpid" 2>/dev/null'
windowrun() {
    rm -f "$tmp/winstatus"
    (
        cd "$tmp/win" || exit 99
        env VELLOX_SIM=clock=virtual "$bin" </dev/null >"$tmp/winout" 2>"$tmp/winerr" &
        echo "$!" >"$tmp/winpid"
        # The shell's own word on a child ended by a signal ("Terminated"
        # for the SIGTERM case) kept off the script's output: its status is
        # what the case checks.
        wait "$!" 2>/dev/null
        echo "$?" >"$tmp/winstatus"
    ) &
    vpid=$!
    waituntil '[ "$(wins | wc -l)" -ge 1 ]' 15 || fail "no vellox window appeared: $(cat "$tmp/winerr")"
    win=$(wins | head -n 1)
    # Once the window shows the menu, start-up is over: one window it is.
    # shellcheck disable=SC2086
    waituntil 'timeout 20 python3 "$xwin" text "$win" "$tmp/menu.screen" $menucursor "$font" "$pictureh" >"$tmp/match"' 15 ||
        fail "the window does not show the menu: $(cat "$tmp/match")"
    [ "$(wins)" = "$win" ] || fail "more than one window: $(wins)"
}
# The vellox windows (searched by class, then checked by title).
wins() {
    for w in $(xdotool search --classname vellox 2>/dev/null); do
        [ "$(xdotool getwindowname "$w" 2>/dev/null)" = vellox ] && echo "$w"
    done
}
winstatus() {
    waituntil '[ -s "$tmp/winstatus" ]' 20 || fail "vellox in the window did not end"
    vpid=""
    [ "$(cat "$tmp/winstatus")" = "$1" ] || fail "window vellox ended with $(cat "$tmp/winstatus"), not $1"
}
winkeys() {
    for k in "$@"; do
        timeout 10 xdotool key --window "$win" "$k" >/dev/null 2>&1 ||
            timeout 10 xdotool key "$k" || fail "xdotool key $k"
        sleep 0.1
    done
}
# The window shows what the tmux pane shows (the same screen model).
sameastmux() {
    screen
    cur=$(tmux -S "$sock" display-message -p -t vx '#{cursor_y} #{cursor_x}')
    # shellcheck disable=SC2086
    waituntil 'timeout 20 python3 "$xwin" text "$win" "$tmp/screen" $cur "$font" "$pictureh" >"$tmp/match"' 10 ||
        fail "$1: the window does not show the screen model: $(cat "$tmp/match")"
}
# The cursor blinks: the window shows the screen model with the cursor on
# and, a blink later, with it off (a blink draws its cell alone).
blinks() {
    screen
    cur=$(tmux -S "$sock" display-message -p -t vx '#{cursor_y} #{cursor_x}')
    seen=""
    for _ in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do
        # shellcheck disable=SC2086
        if timeout 20 python3 "$xwin" text "$win" "$tmp/screen" $cur "$font" "$pictureh" >"$tmp/match"; then
            case $(cat "$tmp/match") in
            *"cursor on"*) seen="$seen on" ;;
            *"cursor off"*) seen="$seen off" ;;
            esac
        fi
        case $seen in *on*off* | *off*on*) return 0 ;; esac
        sleep 0.1
    done
    fail "$1: the cursor does not blink (seen:${seen:- no match}): $(cat "$tmp/match")"
}
# The colour at a frame pixel of the window, whatever its scale (the
# strip's rows, when shown, below the frame).
framepixel() {
    eval "$(timeout 10 xdotool getwindowgeometry --shell "$win")" || fail "no window geometry"
    s=$((WIDTH / 640)) && [ $((HEIGHT / pictureh)) -lt "$s" ] && s=$((HEIGHT / pictureh))
    timeout 10 python3 "$xwin" pixel "$win" \
        "$(( (WIDTH - 640 * s) / 2 + $1 * s )),$(( (HEIGHT - pictureh * s) / 2 + $2 * s ))"
}

writecfg
cp "$tmp/VELLOXII.CFG" "$tmp/win/"
cp "$tmp/VELLOXII.CFG" "$tmp/term/"
work=$tmp/term
start "VELLOX_SIM=clock=virtual VELLOX_DISPLAY=none"
waitfor "F10 - exit"
# The menu at start, as every window's start shows it.
cp "$tmp/screen" "$tmp/menu.screen"
menucursor=$(tmux -S "$sock" display-message -p -t vx '#{cursor_y} #{cursor_x}')

case_="start"
windowrun
timeout 10 xdotool windowfocus --sync "$win" >/dev/null 2>&1
sameastmux "the menu"
blinks "the menu"

case_="F2"
keys F2
waitfor "CONTINOUS  Channels 2"
winkeys F2
sameastmux "after F2"

case_="F7"
winkeys F7
waituntil '[ "$(framepixel 0 0)" = 000000 ]' 10 || fail "the set-up's report did not show"
winkeys space
waituntil '[ "$(framepixel 40 300)" = aaaaaa ] && [ "$(framepixel 320 447)" = aaaaaa ]' 15 ||
    fail "the scope's grid is not in the window"
[ "$(wins)" = "$win" ] || fail "the scope is not in the same window: $(wins), was $win"
winkeys space
sameastmux "the menu after the scope"

case_="F8"
keys F8 1 1 2 Enter 1 1 Enter 9 Enter
waitfor "complete - press any key"
winkeys F8 1 1 2 Return 1 1 Return 9 Return
sameastmux "the dialog's end"
printf '378\n12\n11\n9\n' | cmp -s - "$tmp/win/VELLOXII.CFG" ||
    fail "VELLOXII.CFG holds $(tr '\n' ' ' <"$tmp/win/VELLOXII.CFG" 2>/dev/null)"
winkeys space
keys Space
waitfor "F10 - exit"
sleep 0.3

case_="closing from the menu"
timeout 10 python3 "$xwin" close "$win" || fail "cannot send the close request"
winstatus 0
[ -z "$(wins)" ] || fail "a window is left: $(wins)"

case_="closing from the scope"
cp "$tmp/VELLOXII.CFG" "$tmp/win/"
windowrun
winkeys F7 space
waituntil '[ "$(framepixel 40 300)" = aaaaaa ]' 15 || fail "the scope's grid is not in the window"
timeout 10 python3 "$xwin" close "$win" || fail "cannot send the close request"
winstatus 0
[ -z "$(wins)" ] || fail "a window is left: $(wins)"
case_="SIGTERM"
windowrun
kill -TERM "$(cat "$tmp/winpid")" 2>/dev/null || fail "no vellox to signal"
winstatus 143
[ -z "$(wins)" ] || fail "a window is left: $(wins)"
case_="Ctrl+C"
windowrun
winkeys ctrl+c
winstatus 130
[ -z "$(wins)" ] || fail "a window is left: $(wins)"
grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$tmp/winerr" &&
    fail "sanitizer report: $(cat "$tmp/winerr")"

case_=""
quit
echo "$me: ok"
