#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The layout check's own test: each way round its rules, written into a
# copy of the program's sources, must fail it, naming the file and the line;
# the copy as it is passes. The copy is made in a temporary directory of
# this test's own.
set -u
src=${1:-$(dirname "$0")/..}
layout=$(cd "$src" && pwd)/tests/layout.sh
tmp=$(mktemp -d "${TMPDIR:-/tmp}/layoutrules.XXXXXX") || exit 2
trap 'rm -rf "$tmp"' EXIT INT TERM
failures=0

# A fresh copy of the program's folders (what layout.sh reads).
copy() {
    rm -rf "$tmp/tree"
    mkdir "$tmp/tree"
    (cd "$src" && for d in */; do
        d=${d%/}
        case $d in tests | tools | bench | docs | desktop | build*) continue ;; esac
        [ -f "$d/CMakeCache.txt" ] && continue
        cp -R "$d" "$tmp/tree/"
    done)
}

# case NAME FILE TEXT EXPECTED: TEXT appended to FILE of the copy must make
# the check fail with a line holding EXPECTED.
case_() {
    name=$1 file=$2 text=$3 expected=$4
    copy
    printf '%s\n' "$text" >>"$tmp/tree/$file"
    if sh "$layout" "$tmp/tree" >"$tmp/out" 2>&1; then
        echo "FAIL $name: the layout check passed"
        failures=$((failures + 1))
    elif ! grep -qF -- "$expected" "$tmp/out"; then
        echo "FAIL $name: no line with \"$expected\" in:"
        sed 's/^/    /' "$tmp/out"
        failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
}

copy
if sh "$layout" "$tmp/tree" >"$tmp/out" 2>&1; then
    echo "ok   the sources as they are"
else
    echo "FAIL the sources as they are:"
    sed 's/^/    /' "$tmp/out"
    failures=$((failures + 1))
fi

case_ "a .. back out of an allowed room" measure/measure.cpp \
    '#include "measure/../platform/process/clock.h"' \
    'includes "measure/../platform/process/clock.h": an include path is written from the source root'
case_ "a .. from a room into a forbidden one" platform/files/writer.cpp \
    '#include "platform/process/../record/record.h"' \
    'includes "platform/process/../record/record.h": an include path is written from the source root'
case_ "an include of a macro" measure/show.cpp \
    '#define H "platform/process/clock.h"
#include H' \
    'an #include that is not a literal'
case_ "a . part" measure/show.cpp \
    '#include "./platform/process/clock.h"' \
    'without "." or ".." parts'
case_ "a continued line" measure/show.cpp \
    '#include \
"platform/process/clock.h"' \
    'measure may include only'
case_ "the digraph of #" measure/show.cpp \
    '%:include "platform/process/clock.h"' \
    'measure may include only'
case_ "an angle-bracket .." platform/process/clock.cpp \
    '#include <sys/../../platform/record/record.h>' \
    'without "." or ".." parts'
case_ "a forbidden room, plainly" measure/show.cpp \
    '#include "platform/process/clock.h"' \
    'measure may include only <std>'

[ "$failures" -eq 0 ] || { echo "layoutrules: $failures case(s) failed"; exit 1; }
echo "layoutrules: ok"
