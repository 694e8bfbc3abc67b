#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages that the build, the tests and the benchmarks
# need (dpkg-dev: make package's dpkg-shlibdeps; clang-format: .ci/run's
# check of the layout; openssh-server: the sshd that e2e_sshx runs privately
# on a port of its own, never the system's service), and only those that
# are missing. Exits 1 with a message when it cannot. The readers that some
# tests use besides (numpy and pandas for the recordings, bash-completion
# for the completion file; valgrind for make bench) are installed when they
# can be; without them those tests say so and skip that part.
set -u
pkgs="cmake ninja-build g++ clang clang-format libclang-rt-14-dev pkg-config
      libncurses-dev libsdl2-dev libpng-dev libzip-dev
      libgtest-dev libgmock-dev libbenchmark-dev
      libsixel-dev
      dpkg-dev
      tmux xvfb xdotool python3 xterm sigrok-cli openssh-server"
optional="python3-numpy python3-pandas bash-completion"
# make bench counts the capture's instructions under callgrind.
[ "${1:-}" = bench ] && optional="$optional valgrind"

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
# The packages are for the tests: no service they bring (the system's sshd)
# is started by their installation. Debian's policy-rc.d says so to every
# package's scripts, and is put back as it was afterwards.
policy=/usr/sbin/policy-rc.d
ownpolicy=0
if [ ! -e "$policy" ]; then
    if printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$policy" >/dev/null && $SUDO chmod 755 "$policy"; then
        ownpolicy=1
    fi
fi
status=0
updated=0
if [ -n "$missing" ]; then
    echo "vellox: installing missing packages:$missing"
    updated=1
    # shellcheck disable=SC2086
    if ! $SUDO apt-get update -q >/dev/null || ! $SUDO apt-get install -y -q --no-install-recommends $missing >/dev/null; then
        echo "vellox: apt-get could not install:$missing" >&2
        status=1
    fi
fi
if [ -n "$extra" ] && [ "$status" -eq 0 ]; then
    echo "vellox: installing missing packages:$extra"
    [ "$updated" -eq 1 ] || $SUDO apt-get update -q >/dev/null 2>&1
    # shellcheck disable=SC2086
    $SUDO apt-get install -y -q --no-install-recommends $extra >/dev/null 2>&1 ||
        echo "vellox: apt-get could not install (the tests that use them skip those parts):$extra"
fi
[ "$ownpolicy" -eq 1 ] && $SUDO rm -f "$policy"
exit $status
