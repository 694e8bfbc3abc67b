#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The bash completion file (desktop/vellox.bash-completion): the commands,
# each command's options and the values an option takes (each command its
# own: dvm is never offered capture's, scope only its own; view its files too),
# with Debian's bash-completion loaded
# (its _filedir for -o) and without it; and the options it offers are those
# that vellox --help and the manual page name, no more and no fewer.
me=completion
skipwithout="bash"
. "$(dirname "$0")/lib/common.sh"
src=$(cd "$(dirname "$0")/../.." && pwd)
comp=$src/desktop/vellox.bash-completion
man=$src/docs/vellox.1
loaded=/usr/share/bash-completion/bash_completion
cd "$tmp" || exit 1
: >"$tmp/run.csv"
: >"$tmp/rest.sr"

# offers LOAD WORDS...: what completing the last word offers, sorted, one
# line; LOAD 1 first loads bash-completion. A last word _ is an empty one.
offers() {
    load=$1
    shift
    bash --norc --noprofile -c '
        load=$1 loaded=$2 comp=$3
        shift 3
        [ "${!#}" = _ ] && set -- "${@:1:$(($# - 1))}" ""
        [ "$load" = 1 ] && . "$loaded"
        . "$comp"
        COMP_WORDS=("$@")
        COMP_CWORD=$(($# - 1))
        COMP_LINE="$*"
        COMP_POINT=${#COMP_LINE}
        _vellox vellox "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        [ ${#COMPREPLY[@]} -eq 0 ] || printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "
    ' bash "$load" "$loaded" "$comp" "$@"
}

loads="0"
if [ -r "$loaded" ]; then
    loads="0 1"
else
    skip "bash-completion is not installed: the file is checked without it only"
fi
for load in $loads; do
    # words|offered
    while IFS='|' read -r words want; do
        [ -n "$words" ] || continue
        case_="$words (bash-completion $load)"
        # shellcheck disable=SC2086
        got=$(offers "$load" vellox $words)
        [ "$got" = "$want" ] || fail "offers '$got', wanted '$want'"
    done <<'CASES'
_|--help --version capture dvm scope view 
v|view 
view r|rest.sr run.csv 
view --p|--png 
view --png r|rest.sr run.csv 
c|capture 
s|scope 
scope --mode _|auto continuous normal single 
scope --f|--fresh 
scope --measure|
capture --mo|--mode 
capture --mode _|continuous normal single 
capture --mode n|normal 
capture --channels _|1 2 
capture --slope _|+ - 
capture --position 6|6 
capture --format _|csv jsonl sr trend trendjsonl 
dvm --format _|csv jsonl 
dvm --port _|278 378 3bc 
capture --period _|
dvm --r|--readings 
dvm --mode|
dvm --mode _|--format --help --no-wait --port --readings --seconds -o 
dvm --measure _|--format --help --no-wait --port --readings --seconds -o 
dvm -o r|rest.sr run.csv 
dvm --port 3|378 3bc 
capture -o r|rest.sr run.csv 
capture --measure _|--channels --format --help --level --measure --mode --no-wait --period --port --position --seconds --slope --spectrum --stats --sweeps --timeout -o 
CASES
done

# The options each command offers, as --help and the manual page name them.
for cmd in capture dvm scope view; do
    case_="$cmd's options"
    # vellox view offers its files for an empty word, its options after "-".
    word=_
    [ "$cmd" = view ] && word=-
    got=$(offers 0 vellox "$cmd" "$word" | tr ' ' '\n' | grep . | sort | tr '\n' ' ')
    # --help's lines under "capture:" or "dvm:", up to the next command's,
    # each option's name without the value it may take after "=".
    want=$("$bin" --help | awk -v c="$cmd:" '$1 == c { on = 1; next } /^[a-z]+:/ { on = 0 } on && $1 ~ /^-[-a-z]/ { sub(/\[=.*/, "", $1); print $1 }' | sort | tr '\n' ' ')
    want=$(printf '%s\n' $want --help | sort -u | tr '\n' ' ')
    [ "$got" = "$want" ] || fail "the completion offers '$got', --help names '$want'"
    for o in $want; do
        roff=$(printf '%s' "$o" | sed 's/-/\\\\-/g')
        grep -q -- "$roff" "$man" || fail "the manual page does not name $o"
    done
done
echo "$me: ok"
