#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The window over a forwarded display, as after ssh -X: a private sshd on a
# free port of this machine (its own configuration, host key and authorized
# key in the test's directory) forwards X11 to Xvfb, and vellox draws on the
# display it forwards, where the X server refuses shared memory (MIT-SHM's
# attach is a bad request there). The scope's window opens from the
# terminal's menu and shows a sweep, the window console starts and shows
# its menu and the scope, F10 ends each with status 0, and no shared-memory
# segment of vellox's is left behind.
# Skipped (status 0) when a program it needs is missing or no sshd can be
# run here.
me=sshx
skipwithout="Xvfb xdotool tmux timeout python3 ssh ssh-keygen xauth ipcs"
. "$(dirname "$0")/lib/common.sh"
xwin="$(dirname "$0")/lib/xwin.py"

sshd=""
for s in /usr/sbin/sshd $(command -v sshd 2>/dev/null); do
    [ -x "$s" ] && { sshd=$s; break; }
done
[ -n "$sshd" ] || { echo "$me: SKIP: no sshd (openssh-server is not installed)"; exit 0; }

xstart || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"

# ---- the private sshd ---------------------------------------------------------
ssh-keygen -q -t ed25519 -N '' -f "$tmp/hostkey" || fail "cannot make a host key"
ssh-keygen -q -t ed25519 -N '' -f "$tmp/userkey" || fail "cannot make a user key"
cp "$tmp/userkey.pub" "$tmp/authorized_keys"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])') ||
    fail "no free port"
# The forwarded display's cookie goes to a file of the test's (SetEnv), not
# to the user's ~/.Xauthority.
cat >"$tmp/sshd_config" <<CONF
Port $port
ListenAddress 127.0.0.1
HostKey $tmp/hostkey
AuthorizedKeysFile $tmp/authorized_keys
PidFile $tmp/sshd.pid
StrictModes no
UsePAM no
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
X11Forwarding yes
X11UseLocalhost yes
XAuthLocation $(command -v xauth)
SetEnv XAUTHORITY=$tmp/forwarded.xauth
PrintMotd no
PrintLastLog no
CONF
# As root sshd wants its privilege separation directory, /run/sshd, which
# only its own service makes: when it is missing, sshd runs in a mount
# namespace of its own whose /run is a directory of the test's.
spid=""
e2eextra='[ -n "$spid" ] && kill "$spid" 2>/dev/null; [ -n "${cpid:-}" ] && kill "$cpid" 2>/dev/null'
if [ "$(id -u)" = 0 ] && [ ! -d /run/sshd ]; then
    mkdir -p "$tmp/sshdrun/sshd" && chmod 755 "$tmp/sshdrun/sshd"
    unshare -m --propagation private true 2>/dev/null ||
        { echo "$me: SKIP: sshd needs /run/sshd and no mount namespace can be made for it"; exit 0; }
    unshare -m --propagation private sh -c \
        'mount --bind "$1" /run && exec "$2" -D -e -f "$3"' sh "$tmp/sshdrun" "$sshd" "$tmp/sshd_config" \
        >"$tmp/sshd.log" 2>&1 &
else
    "$sshd" -D -e -f "$tmp/sshd_config" >"$tmp/sshd.log" 2>&1 &
fi
spid=$!
waituntil 'grep -q "Server listening" "$tmp/sshd.log"' 10 ||
    { echo "$me: SKIP: the private sshd did not start: $(cat "$tmp/sshd.log")"; exit 0; }

# ---- the forwarded display ----------------------------------------------------
# ssh -X from the desktop (the Xvfb) to this machine; the session only holds
# the forwarding open and says which display it forwards.
DISPLAY=$xdisplay TMPDIR=$tmp ssh -F /dev/null -o BatchMode=yes -o IdentitiesOnly=yes \
    -o IdentityFile="$tmp/userkey" -o UserKnownHostsFile="$tmp/known_hosts" \
    -o StrictHostKeyChecking=accept-new -o XAuthLocation="$(command -v xauth)" \
    -X -p "$port" "$(id -un)@127.0.0.1" \
    "echo \"\$DISPLAY\" >'$tmp/forwarded.tmp' && mv '$tmp/forwarded.tmp' '$tmp/forwarded' && exec sleep 600" \
    </dev/null >"$tmp/ssh.log" 2>&1 &
cpid=$!
waituntil '[ -s "$tmp/forwarded" ]' 15 || fail "no forwarded display: $(cat "$tmp/ssh.log" "$tmp/sshd.log")"
fwd=$(cat "$tmp/forwarded")
case $fwd in localhost:*) ;; *) fail "the forwarded display is \"$fwd\", not localhost:N" ;; esac

# The X server's own view (xdotool, the pixels) is the Xvfb itself.
DISPLAY=$xdisplay
export DISPLAY
findwin() {
    for w in $(xdotool search --classname vellox 2>/dev/null); do
        [ "$(xdotool getwindowname "$w" 2>/dev/null)" = vellox ] && { echo "$w"; return 0; }
    done
    return 1
}
# The colour at a frame pixel of the window, whatever its scale (the
# strip's rows, when shown, below the frame).
framepixel() {
    eval "$(timeout 10 xdotool getwindowgeometry --shell "$win")" || fail "no window geometry"
    s=$((WIDTH / 640)) && [ $((HEIGHT / pictureh)) -lt "$s" ] && s=$((HEIGHT / pictureh))
    timeout 10 python3 "$xwin" pixel "$win" \
        "$(( (WIDTH - 640 * s) / 2 + $1 * s + s / 2 )),$(( (HEIGHT - pictureh * s) / 2 + $2 * s + s / 2 ))"
}
# No segment that vellox (pid $1) made is left once it ended (one that is
# is removed, then the case fails).
noshm() {
    left=$(ipcs -m -p 2>/dev/null | awk -v p="$1" '$3 == p { print $1 }')
    [ -z "$left" ] && return 0
    for id in $left; do ipcrm -m "$id" 2>/dev/null; done
    fail "shared-memory segments left behind: $left"
}
fwdenv="DISPLAY=$fwd XAUTHORITY=$tmp/forwarded.xauth VELLOX_SIM=clock=virtual"
writecfg

case_="the scope's window from the terminal"
start "$fwdenv VELLOX_DISPLAY=window"
pid=$(velloxpid)
waitfor "F10 - exit"
acquire
waituntil 'findwin >/dev/null' 15 || { noshm "$pid"; fail "no vellox window appeared"; }
win=$(findwin)
# A sweep drawn: a vertical grid line (frame x = 40) in the grid colour.
waituntil '[ "$(framepixel 40 300)" = aaaaaa ]' 15 || fail "no grid in the window: $(framepixel 40 300)"
keys Space
waituntil '! findwin >/dev/null' 10 || fail "the window stayed open after a key"
quit
noshm "$pid"

case_="the window console"
start "$fwdenv VELLOX_CONSOLE=window"
pid=$(velloxpid)
waituntil 'findwin >/dev/null' 15 || fail "no vellox window appeared"
win=$(findwin)
# The menu's text (light grey) in the window: the F1 line's F at column 24.
waituntil 'python3 "$xwin" grab "$win" "$tmp/win.rgb" >/dev/null && [ -s "$tmp/win.rgb" ] &&
    LC_ALL=C grep -qa "$(printf "\252\252\252")" "$tmp/win.rgb"' 15 || fail "no text in the window"
timeout 10 xdotool windowfocus --sync "$win" || fail "cannot focus the window"
timeout 10 xdotool key F7 && sleep 0.5 && timeout 10 xdotool key space || fail "xdotool key"
waituntil '[ "$(framepixel 40 300)" = aaaaaa ]' 15 || fail "no scope in the window: $(framepixel 40 300)"
timeout 10 xdotool key space && sleep 0.5 && timeout 10 xdotool key F10 || fail "xdotool key"
expectexit 0
expectclean
noshm "$pid"
echo "$me: ok"
