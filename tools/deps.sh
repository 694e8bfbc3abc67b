#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages that one purpose needs, and only those that
# are missing:
#   run    building and running the program: the compiler, CMake, Ninja and
#          the libraries it links (make run, make build-program): ncurses,
#          SDL2, libpng, FFTW3 (the spectrum) and libzip (sigrok sessions
#          read back by vellox view);
#   test   the above and what the tests use (make test): GoogleTest, clang
#          and its sanitizer runtime (the fuzz targets), clang-format
#          (.ci/run), libsixel (reading back the sixel pictures the program
#          writes), dpkg-dev (make package), tmux, Xvfb, xdotool, xterm,
#          sigrok-cli and openssh-server (e2e_sshx runs a private sshd on a
#          port of its own; the system's service is never wanted);
#   bench  the above and Google Benchmark (make bench).
# Exits 1 with a message when it cannot. The readers that some tests use
# besides (numpy and pandas for the recordings, bash-completion for the
# completion file; valgrind for make bench) are installed when they can be;
# without them those tests say so and skip that part.
#
# A package installed here for the tests may enable a service of its own
# (openssh-server enables the system's sshd at the next boot): every
# service that a package installed by this run enabled is disabled again,
# and said so on one line. A service that was there before is left alone.
set -u
purpose=${1:-test}
run="cmake ninja-build g++ pkg-config libncurses-dev libsdl2-dev libpng-dev libfftw3-dev
     libzip-dev"
test="clang clang-format libclang-rt-14-dev libgtest-dev libgmock-dev
      libsixel-dev dpkg-dev
      tmux xvfb xdotool python3 xterm sigrok-cli openssh-server"
case $purpose in
run) pkgs=$run optional="" ;;
test) pkgs="$run $test" optional="python3-numpy python3-pandas bash-completion" ;;
bench) pkgs="$run $test libbenchmark-dev" optional="python3-numpy python3-pandas bash-completion valgrind" ;;
*)
    echo "usage: tools/deps.sh run|test|bench" >&2
    exit 2
    ;;
esac

missingof() {
    m=""
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            m="$m $p"
        fi
    done
    echo "$m"
}
# shellcheck disable=SC2086
missing=$(missingof $pkgs)
# shellcheck disable=SC2086
extra=$(missingof $optional)
[ -z "$missing" ] && [ -z "$extra" ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then SUDO="sudo"; else
        if [ -n "$missing" ]; then
            echo "vellox: these packages are missing and this user cannot install them:$missing" >&2
            echo "vellox: run 'make' as root, or install them with apt-get" >&2
            exit 1
        fi
        echo "vellox: not installed (the tests that use them skip those parts):$extra"
        exit 0
    fi
else
    SUDO=""
fi
export DEBIAN_FRONTEND=noninteractive

# The services that the packages about to be installed ship (systemd units
# and init scripts), listed once they are installed.
unitsof() {
    for p in "$@"; do
        dpkg-query -L "$p" 2>/dev/null
    done | sed -n 's#^/\(usr/\)\{0,1\}lib/systemd/system/\([^/@]*\.\(service\|socket\|timer\)\)$#\2#p' | sort -u
}
initsof() {
    for p in "$@"; do
        dpkg-query -L "$p" 2>/dev/null
    done | sed -n 's#^/etc/init\.d/\([^/]*\)$#\1#p' | sort -u
}
enabledunit() { [ "$(systemctl is-enabled "$1" 2>/dev/null)" = enabled ]; }
enabledinit() { ls /etc/rc[2-5].d/S[0-9][0-9]"$1" >/dev/null 2>&1; }

# No service the packages bring is started by their installation: Debian's
# policy-rc.d says so to every package's scripts, and is put back as it was
# afterwards.
policy=/usr/sbin/policy-rc.d
ownpolicy=0
if [ ! -e "$policy" ]; then
    if printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$policy" >/dev/null && $SUDO chmod 755 "$policy"; then
        ownpolicy=1
    fi
fi
status=0
updated=0
installed=""
if [ -n "$missing" ]; then
    echo "vellox: installing missing packages ($purpose):$missing"
    updated=1
    # shellcheck disable=SC2086
    if ! $SUDO apt-get update -q >/dev/null || ! $SUDO apt-get install -y -q --no-install-recommends $missing >/dev/null; then
        echo "vellox: apt-get could not install:$missing" >&2
        status=1
    fi
    installed=$missing
fi
if [ -n "$extra" ] && [ "$status" -eq 0 ]; then
    echo "vellox: installing missing packages:$extra"
    [ "$updated" -eq 1 ] || $SUDO apt-get update -q >/dev/null 2>&1
    # shellcheck disable=SC2086
    if $SUDO apt-get install -y -q --no-install-recommends $extra >/dev/null 2>&1; then
        installed="$installed $extra"
    else
        echo "vellox: apt-get could not install (the tests that use them skip those parts):$extra"
    fi
fi
[ "$ownpolicy" -eq 1 ] && $SUDO rm -f "$policy"

# Every service that the packages installed just now enabled, disabled again.
disabled=""
if [ -n "$installed" ]; then
    # shellcheck disable=SC2086
    for u in $(unitsof $installed); do
        if command -v systemctl >/dev/null 2>&1 && enabledunit "$u"; then
            $SUDO systemctl disable "$u" >/dev/null 2>&1
            disabled="$disabled $u"
        fi
    done
    # shellcheck disable=SC2086
    for s in $(initsof $installed); do
        if command -v update-rc.d >/dev/null 2>&1 && enabledinit "$s"; then
            $SUDO update-rc.d "$s" disable >/dev/null 2>&1
            case " $disabled " in *" $s.service "*) ;; *) disabled="$disabled $s" ;; esac
        fi
    done
fi
[ -n "$disabled" ] &&
    echo "vellox: disabled again what the packages just installed had enabled, so that nothing starts at the next boot:$disabled"
exit $status
