#!/bin/sh
# The scope in a desktop window: Xvfb is the display server, tmux gives
# vellox its terminal. F7 opens the window; its pixels, read back from the X
# server, show the grid in the grid colour (7, light grey) on black; a key
# sent to the window closes the scope and the window; F10 ends with status 0.
# Skips (status 0) only when a program it needs is missing.
set -u
bin=${1:?usage: window.sh path/to/vellox}
case $bin in /*) ;; *) bin=$(pwd)/$bin ;; esac
for p in Xvfb xdotool tmux timeout; do
    command -v "$p" >/dev/null 2>&1 || { echo "window.sh: SKIP: $p is not installed"; exit 0; }
done

sock=vellox-window-e2e-$$
tmp=$(mktemp -d "${TMPDIR:-/tmp}/vellox-window-e2e.XXXXXX") || exit 1
xpid=""
cleanup() {
    tmux -L "$sock" kill-server >/dev/null 2>&1
    [ -n "$xpid" ] && kill "$xpid" >/dev/null 2>&1 && wait "$xpid" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

fail() {
    echo "window.sh: $*" >&2
    echo "--- last screen:" >&2
    cat "$tmp/screen" >&2 2>/dev/null
    echo "--- standard error:" >&2
    head -c 4000 "$tmp/stderr" >&2 2>/dev/null
    exit 1
}

# Polls a condition (a shell command) ten times a second, for up to $2 s.
waituntil() {
    i=0
    while [ "$i" -lt $(($2 * 10)) ]; do
        eval "$1" && return 0
        sleep 0.1
        i=$((i + 1))
    done
    return 1
}

pane() { tmux -L "$sock" capture-pane -p -t vx >"$tmp/screen" 2>/dev/null; }
onscreen() { pane && grep -qF -- "$1" "$tmp/screen"; }
waitfor() { waituntil "onscreen '$1'" 10 || fail "timed out waiting for \"$1\""; }
keys() { tmux -L "$sock" send-keys -t vx "$@" || fail "send-keys $*"; }

# Xvfb picks a free display number itself and writes it to descriptor 3.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/displayno" \
    >"$tmp/xvfb.log" 2>&1 &
xpid=$!
waituntil '[ -s "$tmp/displayno" ]' 10 || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
DISPLAY=:$(head -n1 "$tmp/displayno")
export DISPLAY

cat >"$tmp/run" <<RUN
#!/bin/sh
cd "$tmp" || exit 99
DISPLAY=$DISPLAY VELLOX_SIM=clock=virtual VELLOX_DISPLAY=window VELLOX_SNAPSHOT="$tmp/shot.png" "$bin" 2>"$tmp/stderr"
echo "EXIT=\$?" >"$tmp/status"
RUN
chmod +x "$tmp/run"

tmux -L "$sock" -f /dev/null new-session -d -s vx -x 80 -y 25 "$tmp/run" ||
    fail "tmux could not start"
tmux -L "$sock" set-option -t vx remain-on-exit on >/dev/null 2>&1

waitfor "CAN NOT OPEN CONFIG FILE - USING DEFAULTS - PRESS ANY KEY"
keys Space
waitfor "F10 - exit"
keys F7
waitfor "configvellox"
keys Space

# Searched by class (name searches miss a UTF-8 title in the C locale),
# then checked by its title.
findwin() {
    for w in $(xdotool search --classname vellox 2>/dev/null); do
        [ "$(xdotool getwindowname "$w" 2>/dev/null)" = vellox ] && { echo "$w"; return 0; }
    done
    return 1
}
waituntil 'findwin >/dev/null' 15 || fail "no vellox window appeared"
win=$(findwin)
[ -n "$win" ] || fail "no vellox window appeared"
waituntil '[ -s "$tmp/shot.png" ]' 10 || fail "the scope drew nothing"

# The window's own pixels, read from the X server: a vertical and a
# horizontal grid line (frame x = 40, y = 447) and the background beside them.
eval "$(timeout 10 xdotool getwindowgeometry --shell "$win")" || fail "no window geometry"
scale=$((WIDTH / 640))
[ "$scale" -ge 1 ] && [ "$HEIGHT" -eq $((480 * scale)) ] ||
    fail "window is ${WIDTH}x${HEIGHT}, not a whole multiple of 640x480"
if command -v python3 >/dev/null 2>&1; then
    cat >"$tmp/pixels.py" <<'PY'
import ctypes, sys
x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                          ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XGetPixel.restype = ctypes.c_ulong
x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
x11.XDestroyImage.argtypes = [ctypes.c_void_p]
d = x11.XOpenDisplay(None)
if not d:
    sys.exit("cannot open the display")
win, scale = int(sys.argv[1]), int(sys.argv[2])
out = []
for spot in sys.argv[3:]:
    x, y = (int(v) * scale + scale // 2 for v in spot.split(","))
    img = x11.XGetImage(d, win, x, y, 1, 1, 0xFFFFFFFF, 2)  # ZPixmap
    if not img:
        sys.exit("cannot read the window's pixels")
    out.append("%06x" % (x11.XGetPixel(img, 0, 0) & 0xFFFFFF))
    x11.XDestroyImage(img)
print(" ".join(out))
PY
    got=$(timeout 10 python3 "$tmp/pixels.py" "$win" "$scale" 40,300 320,447 20,300 20,470) ||
        fail "could not read the window's pixels"
    [ "$got" = "aaaaaa aaaaaa 000000 000000" ] ||
        fail "grid pixels are $got, not light grey on black"
else
    echo "window.sh: python3 missing, the window's pixels are not checked"
fi

timeout 10 xdotool windowfocus --sync "$win" || fail "cannot focus the window"
timeout 10 xdotool key space || fail "xdotool key failed"
waituntil '! findwin >/dev/null' 10 ||
    fail "the window stayed open after a key"
waituntil '! onscreen configvellox' 10 || fail "the menu did not come back"
waitfor "F10 - exit"
keys F10
waituntil '[ -s "$tmp/status" ]' 10 || fail "vellox did not end after F10"
grep -qx "EXIT=0" "$tmp/status" || fail "exit status $(cat "$tmp/status")"
echo "window.sh: ok"
exit 0
