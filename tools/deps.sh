#!/bin/sh
# Installs the Debian packages that the build, the tests and the benchmarks
# need (dpkg-dev: make package's dpkg-shlibdeps), and only those that are
# missing. Exits 1 with a message when it cannot. The readers that some
# tests use besides (numpy and pandas for the recordings, bash-completion
# for the completion file) are installed when they can be; without them
# those tests say so and skip that part.
set -u
pkgs="cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
      libncurses-dev libsdl2-dev libpng-dev libzip-dev
      libgtest-dev libgmock-dev libbenchmark-dev
      libsixel-dev
      dpkg-dev
      tmux xvfb xdotool python3 xterm sigrok-cli"
optional="python3-numpy python3-pandas bash-completion"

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
if [ -n "$missing" ]; then
    echo "vellox: installing missing packages:$missing"
    if ! $SUDO apt-get update -q >/dev/null || ! $SUDO apt-get install -y -q --no-install-recommends $missing >/dev/null; then
        echo "vellox: apt-get could not install:$missing" >&2
        exit 1
    fi
fi
if [ -n "$extra" ]; then
    echo "vellox: installing missing packages:$extra"
    [ -n "$missing" ] || $SUDO apt-get update -q >/dev/null 2>&1
    # shellcheck disable=SC2086
    $SUDO apt-get install -y -q --no-install-recommends $extra >/dev/null 2>&1 ||
        echo "vellox: apt-get could not install (the tests that use them skip those parts):$extra"
fi
exit 0
