#!/bin/sh
# The layout's rules: which room of the program may include from which. Every
# #include "..." of the program (not of tests/, tools/ or bench/) is checked
# against the table below; a forbidden edge fails, naming the file, the line
# and the include. A folder of the program with no rule line fails too, so a
# new room cannot slip in unchecked.
#
# usage: tests/layout.sh [source directory]
root=${1:-$(dirname "$0")/..}
cd "$root" || exit 2

# room          kind  rooms    ("only": nothing else but itself; "not": any
#                               but these; a trailing * takes every subfolder)
rules='
platform/process   only
platform/console   only platform/process
platform/terminal  only platform/console platform/process
platform/unit      only platform/process
platform/graphics  only platform/console platform/terminal platform/process
platform/record    only platform/process
platform/start     only platform/*
platform/unit/sim  not  link
link               not  display config
config             not  link display
measure            only
display            not
panel              not
'

# The program's files: every top-level folder but the tests, the tools, the
# benchmarks, the documents, hidden folders and build directories.
files=$(for d in */; do
    d=${d%/}
    case $d in tests|tools|bench|docs|.*) continue ;; esac
    [ -f "$d/CMakeCache.txt" ] && continue
    find "$d" -type f \( -name '*.cpp' -o -name '*.h' \)
done | sort)
[ -n "$files" ] || { echo "layout: no source files under $root" >&2; exit 2; }

# file:line:include for every quoted include.
# shellcheck disable=SC2086
grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' $files /dev/null |
awk -v rules="$rules" -v files="$files" '
function inroom(path, room) { return index(path, room "/") == 1 }
function matches(file, room) {
    # A room is a folder, or the start of a file name in one (platform/unit/sim).
    return inroom(file, room) || index(file, room) == 1 && index(substr(file, length(room) + 1), "/") == 0
}
BEGIN {
    n = split(rules, lines, "\n")
    for (i = 1; i <= n; i++) {
        k = split(lines[i], w, /[ \t]+/)
        if (k < 2) continue
        nr++
        room[nr] = w[1]; kind[nr] = w[2]; list[nr] = ""
        for (j = 3; j <= k; j++) list[nr] = list[nr] " " w[j]
    }
    bad = 0
    m = split(files, fl, "\n")
    for (i = 1; i <= m; i++) {
        found = 0
        for (r = 1; r <= nr; r++) if (inroom(fl[i], room[r])) found = 1
        if (!found) {
            print "layout: " fl[i] ": its folder has no rule line in tests/layout.sh"
            bad = 1
        }
    }
}
{
    file = $0; sub(/:.*/, "", file)
    rest = substr($0, length(file) + 2)
    line = rest; sub(/:.*/, "", line)
    inc = rest; sub(/^[^"]*"/, "", inc); sub(/".*/, "", inc)
    if (index(inc, "/") == 0) {
        # Beside the including file.
        dir = file; sub(/\/[^\/]*$/, "", dir)
        inc = dir "/" inc
    }
    where = file ":" line ": includes \"" inc "\""
    if (inroom(inc, "tests")) {
        print "layout: " where ": the program includes nothing of tests/"
        bad = 1
        next
    }
    for (r = 1; r <= nr; r++) {
        if (!matches(file, room[r])) continue
        k = split(list[r], allow, " ")
        if (kind[r] == "only") {
            ok = inroom(inc, room[r])
            for (j = 1; j <= k; j++) {
                a = allow[j]
                if (a ~ /\*$/) { if (index(inc, substr(a, 1, length(a) - 1)) == 1) ok = 1 }
                else if (inroom(inc, a)) ok = 1
            }
            if (!ok) {
                print "layout: " where ": " room[r] "/ may include only" (k ? list[r] : " itself")
                bad = 1
            }
        } else {
            for (j = 1; j <= k; j++) if (inroom(inc, allow[j])) {
                print "layout: " where ": " room[r] " may not include " allow[j] "/"
                bad = 1
            }
        }
    }
}
END { exit bad }
' || exit 1
echo "layout: ok"
