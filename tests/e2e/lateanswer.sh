#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# A terminal that answers the attributes query at start late, or never:
# vellox goes on after its short wait, and an answer that comes later is
# not taken for keys (at the "PRESS ANY KEY" line any key would go on to the
# menu); Esc and the function keys still work; the scope is drawn in
# braille; a key typed before the answer is kept. The terminal is a
# pseudo-terminal that python3 holds. Skipped (status 0) without python3.
set -u
me=lateanswer
bin=${1:?usage: $me path/to/vellox}
case $bin in /*) ;; *) bin=$(pwd)/$bin ;; esac
command -v python3 >/dev/null 2>&1 || { echo "$me: SKIP: python3 is not installed"; exit 0; }
[ -x "$bin" ] || { echo "$me: no program at $bin" >&2; exit 1; }
tmp=$(mktemp -d "${TMPDIR:-/tmp}/vellox-$me.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
trap 'exit 1' INT TERM HUP

cat >"$tmp/term.py" <<'PY'
import fcntl, os, pty, select, signal, struct, sys, termios, time

bin, work, mode = sys.argv[1], sys.argv[2], sys.argv[3]
out = bytearray()

def fail(why):
    sys.stderr.write("lateanswer: %s: %s\n--- last output:\n%r\n" % (mode, why, bytes(out[-400:])))
    try:
        os.kill(pid, signal.SIGKILL)
    except OSError:
        pass
    sys.exit(1)

def pump(seconds):
    end = time.time() + seconds
    while time.time() < end:
        r, _, _ = select.select([fd], [], [], 0.02)
        if r:
            try:
                data = os.read(fd, 65536)
            except OSError:
                return False
            if not data:
                return False
            out.extend(data)
    return True

def waitfor(text, seconds=10, start=0):
    end = time.time() + seconds
    while time.time() < end:
        if out.find(text, start) >= 0:
            return out.find(text, start)
        if not pump(0.05):
            break
    fail("timed out waiting for %r" % text)

cfg = os.path.join(work, "VELLOXII.CFG")
if mode == "typed":
    # The menu comes first.
    with open(cfg, "w") as f:
        f.write("378\n14\n13\n7\n")
elif os.path.exists(cfg):
    os.remove(cfg)

pid, fd = pty.fork()
if pid == 0:
    os.chdir(work)
    fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "VELLOX_DISPLAY")}
    env.update(TERM="xterm", LC_ALL="C.UTF-8", VELLOX_SIM="clock=virtual")
    os.execve(bin, [bin], env)

waitfor(b"\033[c")
if mode == "typed":
    # F1 typed before the answer came is kept as the key it is: the
    # voltmeter opens from the menu with nothing more typed.
    os.write(fd, b"\033OP\033[?1;2c")
    at = waitfor(b"Digital Voltmeter Mode")
else:
    waitfor(b"PRESS ANY KEY")
    if mode == "late":
        # Well after the program stopped waiting for it.
        pump(0.3)
        os.write(fd, b"\033[4;600;800t\033[?62;4;22c")
        pump(1.0)
        if out.find(b"F10 - exit") >= 0:
            fail("the late answer was taken for a key")
    os.write(fd, b" ")
    at = waitfor(b"F10 - exit")
    os.write(fd, b"\033OP")  # F1: the voltmeter
    at = waitfor(b"Digital Voltmeter Mode", start=at)
os.write(fd, b"\033")    # Esc alone leaves it
at = waitfor(b"F10 - exit", start=at)
if mode != "typed":
    # Without an answer in time the scope is drawn in braille, even when
    # the late answer named sixel graphics.
    os.write(fd, b"\033[18~")  # F7
    at = waitfor(b"configvellox", start=at)
    os.write(fd, b" ")
    braille = lambda: any(0x2800 <= ord(c) <= 0x28ff for c in out[at:].decode("utf-8", "replace"))
    end = time.time() + 10
    while not braille() and time.time() < end:
        pump(0.1)
    if not braille():
        fail("no braille picture")
    pump(0.5)
    if out.find(b"\033P", at) >= 0:
        fail("a sixel picture without an answer in time")
    os.write(fd, b" ")
    at = waitfor(b"F10 - exit", start=at)
os.write(fd, b"\033[21~")  # F10: the end
end = time.time() + 10
while time.time() < end:
    p, status = os.waitpid(pid, os.WNOHANG)
    if p == pid:
        if os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0:
            sys.exit(0)
        fail("ended with status %r" % status)
    pump(0.05)
fail("did not end after F10")
PY

for mode in never late typed; do
    timeout 60 python3 "$tmp/term.py" "$bin" "$tmp" "$mode" || exit 1
done
echo "$me: ok"
