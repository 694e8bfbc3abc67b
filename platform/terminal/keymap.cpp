// SPDX-License-Identifier: GPL-3.0-or-later
// Terminal keys to PC keyboard BIOS values, US layout.
#include "platform/terminal/keymap.h"

#include <curses.h>

#include <cstdlib>
#include <cstring>

namespace vx {

namespace {

struct named {
    const char* name;
    int code;
};

// clang-format off
const named names[] = {
    {"UP", KEY_UP},       {"DOWN", KEY_DOWN},   {"LEFT", KEY_LEFT},
    {"RIGHT", KEY_RIGHT}, {"HOME", KEY_HOME},   {"END", KEY_END},
    {"PPAGE", KEY_PPAGE}, {"NPAGE", KEY_NPAGE}, {"IC", KEY_IC},
    {"DC", KEY_DC},       {"BACKSPACE", KEY_BACKSPACE},
    {"ENTER", KEY_ENTER}, {"BTAB", KEY_BTAB},   {"RESIZE", KEY_RESIZE},
    {"SR", KEY_SR},       {"SF", KEY_SF},       {"SLEFT", KEY_SLEFT},
    {"SRIGHT", KEY_SRIGHT},
};
// clang-format on

// Our own codes start well above ncurses' last one.
constexpr int seqbase = KEY_MAX + 1;

}  // namespace

// xterm encodes a modifier as ";m" with m = 1 + (shift 1, alt 2, ctrl 4):
// 2 shift, 3 alt, 5 ctrl. rxvt and the Linux console send the "[11~" and
// "[[A" families for F1..F5. Alt+1..Alt+0 stand for F1..F10 in terminals
// that keep those keys for themselves. ncurses takes a taught sequence only
// when its bytes come within the escape delay, so a lone Esc stays Esc.
// clang-format off
const keyseq keyseqtable[] = {
    // F1..F12 unmodified
    {"\033OP", 0x3b00}, {"\033OQ", 0x3c00}, {"\033OR", 0x3d00}, {"\033OS", 0x3e00},
    {"\033[11~", 0x3b00}, {"\033[12~", 0x3c00}, {"\033[13~", 0x3d00}, {"\033[14~", 0x3e00},
    {"\033[[A", 0x3b00}, {"\033[[B", 0x3c00}, {"\033[[C", 0x3d00}, {"\033[[D", 0x3e00},
    {"\033[[E", 0x3f00},
    {"\033[15~", 0x3f00}, {"\033[17~", 0x4000}, {"\033[18~", 0x4100}, {"\033[19~", 0x4200},
    {"\033[20~", 0x4300}, {"\033[21~", 0x4400}, {"\033[23~", 0x8500}, {"\033[24~", 0x8600},
    // Shift
    {"\033[1;2P", 0x5400}, {"\033[1;2Q", 0x5500}, {"\033[1;2R", 0x5600}, {"\033[1;2S", 0x5700},
    {"\033[15;2~", 0x5800}, {"\033[17;2~", 0x5900}, {"\033[18;2~", 0x5a00},
    {"\033[19;2~", 0x5b00}, {"\033[20;2~", 0x5c00}, {"\033[21;2~", 0x5d00},
    {"\033[23;2~", 0x8700}, {"\033[24;2~", 0x8800},
    // Ctrl
    {"\033[1;5P", 0x5e00}, {"\033[1;5Q", 0x5f00}, {"\033[1;5R", 0x6000}, {"\033[1;5S", 0x6100},
    {"\033[15;5~", 0x6200}, {"\033[17;5~", 0x6300}, {"\033[18;5~", 0x6400},
    {"\033[19;5~", 0x6500}, {"\033[20;5~", 0x6600}, {"\033[21;5~", 0x6700},
    {"\033[23;5~", 0x8900}, {"\033[24;5~", 0x8a00},
    // Alt
    {"\033[1;3P", 0x6800}, {"\033[1;3Q", 0x6900}, {"\033[1;3R", 0x6a00}, {"\033[1;3S", 0x6b00},
    {"\033[15;3~", 0x6c00}, {"\033[17;3~", 0x6d00}, {"\033[18;3~", 0x6e00},
    {"\033[19;3~", 0x6f00}, {"\033[20;3~", 0x7000}, {"\033[21;3~", 0x7100},
    {"\033[23;3~", 0x8b00}, {"\033[24;3~", 0x8c00},
    // Alt+1..Alt+9, Alt+0 for F1..F10
    {"\0331", 0x3b00}, {"\0332", 0x3c00}, {"\0333", 0x3d00}, {"\0334", 0x3e00},
    {"\0335", 0x3f00}, {"\0336", 0x4000}, {"\0337", 0x4100}, {"\0338", 0x4200},
    {"\0339", 0x4300}, {"\0330", 0x4400},
    // The same from xterm as it comes set up: Alt sets the eighth bit of the
    // digit, and in a UTF-8 locale that character is sent as UTF-8, so
    // Alt+1 types "\u00b1" (C2 B1) ... Alt+9 "\u00b9", Alt+0 "\u00b0".
    {"\302\261", 0x3b00}, {"\302\262", 0x3c00}, {"\302\263", 0x3d00}, {"\302\264", 0x3e00},
    {"\302\265", 0x3f00}, {"\302\266", 0x4000}, {"\302\267", 0x4100}, {"\302\270", 0x4200},
    {"\302\271", 0x4300}, {"\302\260", 0x4400},
    // Alt+letter from terminals whose Alt sends Esc before the key (tmux,
    // gnome-terminal, konsole): the letter's scan code with no character,
    // as a PC gives it, Shift or not. Not Alt+Shift+O: Esc O begins the
    // function and cursor keys of many terminals.
    {"\033a", 0x1e00}, {"\033b", 0x3000}, {"\033c", 0x2e00}, {"\033d", 0x2000}, {"\033e", 0x1200},
    {"\033f", 0x2100}, {"\033g", 0x2200}, {"\033h", 0x2300}, {"\033i", 0x1700}, {"\033j", 0x2400},
    {"\033k", 0x2500}, {"\033l", 0x2600}, {"\033m", 0x3200}, {"\033n", 0x3100}, {"\033o", 0x1800},
    {"\033p", 0x1900}, {"\033q", 0x1000}, {"\033r", 0x1300}, {"\033s", 0x1f00}, {"\033t", 0x1400},
    {"\033u", 0x1600}, {"\033v", 0x2f00}, {"\033w", 0x1100}, {"\033x", 0x2d00}, {"\033y", 0x1500},
    {"\033z", 0x2c00},
    {"\033A", 0x1e00}, {"\033B", 0x3000}, {"\033C", 0x2e00}, {"\033D", 0x2000}, {"\033E", 0x1200},
    {"\033F", 0x2100}, {"\033G", 0x2200}, {"\033H", 0x2300}, {"\033I", 0x1700}, {"\033J", 0x2400},
    {"\033K", 0x2500}, {"\033L", 0x2600}, {"\033M", 0x3200}, {"\033N", 0x3100}, {"\033P", 0x1900},
    {"\033Q", 0x1000}, {"\033R", 0x1300}, {"\033S", 0x1f00}, {"\033T", 0x1400}, {"\033U", 0x1600},
    {"\033V", 0x2f00}, {"\033W", 0x1100}, {"\033X", 0x2d00}, {"\033Y", 0x1500}, {"\033Z", 0x2c00},
    // cursor and editing keys, normal and application mode, vt and rxvt
    {"\033[A", kup}, {"\033[B", kdown}, {"\033[C", kright}, {"\033[D", kleft},
    {"\033OA", kup}, {"\033OB", kdown}, {"\033OC", kright}, {"\033OD", kleft},
    {"\033[H", khome}, {"\033[F", kend}, {"\033OH", khome}, {"\033OF", kend},
    {"\033[1~", khome}, {"\033[4~", kend}, {"\033[7~", khome}, {"\033[8~", kend},
    {"\033[2~", kins}, {"\033[3~", kdel}, {"\033[5~", kpgup}, {"\033[6~", kpgdn},
    // Shift with the cursor keys: xterm's modifier form, and rxvt's
    {"\033[1;2A", kshiftup}, {"\033[1;2B", kshiftdown}, {"\033[1;2C", kshiftright},
    {"\033[1;2D", kshiftleft},
    {"\033[a", kshiftup}, {"\033[b", kshiftdown}, {"\033[c", kshiftright}, {"\033[d", kshiftleft},
};
// clang-format on
const int keyseqcount = sizeof keyseqtable / sizeof keyseqtable[0];

int keyseqbase() { return seqbase; }

int keymapcode(int code) {
    if (code >= 0 && code <= 0xff) return keymapchar(code);
    if (code >= seqbase && code < seqbase + keyseqcount) return keyseqtable[code - seqbase].pc;
    if (code >= KEY_F(1) && code <= KEY_F(60)) {
        int n = code - KEY_F0;
        // xterm's terminfo numbers the modified keys on: Shift F13..F24,
        // Ctrl F25..F36, Ctrl+Shift F37..F48 (read as Ctrl), Alt F49..F60.
        if (n <= 12) return fkeyvalue(n, kplain);
        if (n <= 24) return fkeyvalue(n - 12, kshift);
        if (n <= 36) return fkeyvalue(n - 24, kctrl);
        if (n <= 48) return fkeyvalue(n - 36, kctrl);
        return fkeyvalue(n - 48, kalt);
    }
    switch (code) {
    case KEY_UP: return kup;
    case KEY_DOWN: return kdown;
    case KEY_LEFT: return kleft;
    case KEY_RIGHT: return kright;
    case KEY_HOME: return khome;
    case KEY_END: return kend;
    case KEY_PPAGE: return kpgup;
    case KEY_NPAGE: return kpgdn;
    case KEY_IC: return kins;
    case KEY_DC: return kdel;
    case KEY_BACKSPACE: return 0x0e08;
    case KEY_ENTER: return 0x1c0d;
    case KEY_BTAB: return kshifttab;
    case KEY_SR: return kshiftup;  // "scroll back", what terminfo calls Shift+Up
    case KEY_SF: return kshiftdown;
    case KEY_SLEFT: return kshiftleft;
    case KEY_SRIGHT: return kshiftright;
    default: return 0;
    }
}

int cursescode(const char* name) {
    if (name == nullptr) return -1;
    if (name[0] == 'F' && name[1] >= '0' && name[1] <= '9') {
        char* end = nullptr;
        long n = std::strtol(name + 1, &end, 10);
        if (*end != '\0' || n < 1 || n > 63) return -1;
        return KEY_F(static_cast<int>(n));
    }
    for (const named& k : names) {
        if (std::strcmp(k.name, name) == 0) return k.code;
    }
    return -1;
}

int keymapseq(const char* seq) {
    if (seq == nullptr) return 0;
    for (int i = 0; i < keyseqcount; ++i) {
        if (std::strcmp(keyseqtable[i].seq, seq) == 0) return keyseqtable[i].pc;
    }
    return 0;
}

}  // namespace vx
