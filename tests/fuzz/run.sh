#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs every fuzz target built in the given build directory: first over its
# kept regression inputs (tests/fuzz/<target>/regress), then for a bounded
# time from its seeds (tests/fuzz/<target>/seeds). A crash input found is
# copied into the regression folder so it is kept, and the run fails.
set -u
build=${1:?usage: run.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
seconds=${VELLOX_FUZZ_SECONDS:-20}
status=0
found=0
# One scratch directory for the whole run, removed however the run ends.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vellox-fuzz.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
trap 'exit 130' INT TERM
# What a target makes for itself goes there too.
export TMPDIR="$scratch"
for bin in "$build"/*_fuzz; do
    [ -x "$bin" ] || continue
    found=1
    name=$(basename "$bin")
    dir="$here/$name"
    mkdir -p "$dir/seeds" "$dir/regress"
    work="$scratch/$name"
    mkdir -p "$work"
    if [ -n "$(ls -A "$dir/regress")" ]; then
        echo "== $name: regression inputs"
        if ! "$bin" "$dir"/regress/* >"$work/regress.log" 2>&1; then
            cat "$work/regress.log"
            echo "FAIL: $name crashes on a kept regression input" >&2
            status=1
            continue
        fi
    fi
    echo "== $name: ${seconds}s from $(ls "$dir/seeds" | wc -l) seeds"
    mkdir -p "$work/corpus" "$work/art"
    cp -r "$dir"/seeds/. "$work/corpus/" 2>/dev/null
    if ! "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
            -artifact_prefix="$work/art/" "$work/corpus" >"$work/fuzz.log" 2>&1; then
        tail -n 40 "$work/fuzz.log"
        for a in "$work"/art/*; do
            [ -f "$a" ] && cp "$a" "$dir/regress/" && echo "kept $(basename "$a") in $dir/regress" >&2
        done
        echo "FAIL: $name found a crash" >&2
        status=1
    else
        grep -E "^#[0-9]+.*DONE" "$work/fuzz.log" | tail -n 1
    fi
done
[ "$found" -eq 1 ] || { echo "no fuzz targets in $build" >&2; exit 1; }
exit $status
