#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Keys as a terminal sends them, in tmux: a paste at the F6 prompt arrives
# whole (typed with send-keys -l, and as a paste buffer that holds its
# Enter), beyond the 15 keys the queue holds while vellox is busy; and Alt+x,
# which tmux sends as Esc then x, is a key of its own in the voltmeter,
# which only Esc ends; while an Esc typed 100 ms before a letter ends it.
me=keys
. "$(dirname "$0")/lib/common.sh"

writecfg

# The period in the menu's F6 line, e.g. "150 uS".
periodshown() {
    waitfor "F10 - exit"
    grep -qF "F6  - ACQUISITION period : $1" "$tmp/screen" ||
        fail "the menu does not show the period $1"
}

case_="send-keys -l at the F6 prompt"
start "VELLOX_SIM=clock=virtual VELLOX_DISPLAY=none"
waitfor "F10 - exit"
keys F6
waitfor "enter acqusition period"
# 19 characters in one write, as a terminal pastes them.
keys -l 0000000000000000150
keys Enter
waitfor "configvellox ret"
keys Space
periodshown "150 uS"
quit

case_="a paste buffer with its Enter at the F6 prompt"
start "VELLOX_SIM=clock=virtual VELLOX_DISPLAY=none"
waitfor "F10 - exit"
keys F6
waitfor "enter acqusition period"
# 40 zeros, the number and the line's end: paste-buffer sends the newline
# as Enter, in the same write.
tmux -S "$sock" set-buffer -b vx "0000000000000000000000000000000000000000267
" || fail "set-buffer"
tmux -S "$sock" paste-buffer -b vx -t vx || fail "paste-buffer"
waitfor "configvellox ret"
keys Space
periodshown "267 uS"
quit

case_="Alt+x in the voltmeter"
start "VELLOX_SIM=clock=virtual VELLOX_DISPLAY=none"
waitfor "F10 - exit"
keys F1
waitfor "Digital Voltmeter Mode"
# Alt+x (Esc x) and F6 are keys the voltmeter takes and goes on; Esc ends
# it, and F9 then opens the info screen. Had Alt+x ended the voltmeter,
# F6 would have opened the period prompt, which takes neither Esc nor F9.
keys M-x
keys F6
keys Escape
keys F9
waitfor "555-0147"
keys Space
quit

case_="Esc, then a letter 100 ms later, in the voltmeter"
# On the real clock a pass takes about 303 ms: the terminal is read as the
# bytes arrive, not once a pass, so the Esc is a key of its own and ends the
# voltmeter; read together with the letter it would be Alt+x, and the
# voltmeter would go on. Four tries: a program that read the terminal once
# a pass would take the two together in about two tries of three.
start "VELLOX_DISPLAY=none"
for try in 1 2 3 4; do
    waitfor "F10 - exit"
    keys F1
    waitfor "Digital Voltmeter Mode"
    keys Escape
    sleep 0.1
    keys x
    waitfor "F10 - exit" 5
done
quit

echo "$me: ok"
