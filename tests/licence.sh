#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The licence: LICENSE at the root is the GNU GPL version 3, and every
# source file and script of the tree names GPL-3.0-or-later on its first
# line (after a #! line), so that a new file cannot come in without it.
set -u
root=${1:-$(dirname "$0")/..}
cd "$root" || exit 2
tag='SPDX-License-Identifier: GPL-3.0-or-later'
bad=0
grep -q 'GNU GENERAL PUBLIC LICENSE' LICENSE 2>/dev/null && grep -q 'Version 3, 29 June 2007' LICENSE ||
    { echo "licence: LICENSE is not the GNU GPL version 3"; bad=1; }
for f in $(find . \( -path './build*' -o -path './.git' \) -prune -o -type f \
    \( -name '*.cpp' -o -name '*.h' -o -name '*.sh' -o -name '*.py' -o -name CMakeLists.txt \) -print |
    sort) Makefile .ci/run desktop/vellox.bash-completion; do
    [ -d "$(dirname "$f")/CMakeFiles" ] && continue
    case $(head -c 2 "$f") in '#!') line=2 ;; *) line=1 ;; esac
    if ! sed -n "${line}p" "$f" | grep -qF "$tag"; then
        echo "licence: $f: line $line is not the SPDX line ($tag)"
        bad=1
    fi
done
[ "$bad" -eq 0 ] && echo "licence: ok"
exit "$bad"
