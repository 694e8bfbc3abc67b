// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal's keys as PC keyboard BIOS values.
#include "platform/terminal/keymap.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

struct namedkey {
    const char* name;
    int pc;
};

// ncurses key codes, by name so that no test includes ncurses.
const namedkey codes[] = {
    {"F1", 0x3b00},
    {"F2", 0x3c00},
    {"F5", 0x3f00},
    {"F10", 0x4400},
    {"F11", 0x8500},
    {"F12", 0x8600},
    {"F13", 0x5400},
    {"F22", 0x5d00},
    {"F23", 0x8700},
    {"F24", 0x8800},  // Shift
    {"F25", 0x5e00},
    {"F34", 0x6700},
    {"F35", 0x8900},
    {"F36", 0x8a00},  // Ctrl
    {"F49", 0x6800},
    {"F58", 0x7100},
    {"F59", 0x8b00},
    {"F60", 0x8c00},  // Alt
    {"UP", 0x4800},
    {"DOWN", 0x5000},
    {"LEFT", 0x4b00},
    {"RIGHT", 0x4d00},
    {"HOME", 0x4700},
    {"END", 0x4f00},
    {"PPAGE", 0x4900},
    {"NPAGE", 0x5100},
    {"IC", 0x5200},
    {"DC", 0x5300},
    {"BACKSPACE", 0x0e08},
    {"ENTER", 0x1c0d},
    {"BTAB", 0x0f00},
    {"RESIZE", 0},
    {"F63", 0},
    // Shift with the cursor keys, which a PC's BIOS never told apart.
    {"SR", 0xb800},
    {"SF", 0xb900},
    {"SLEFT", 0xba00},
    {"SRIGHT", 0xbb00},
};

TEST(Keymap, CursesCodes) {
    for (const namedkey& k : codes) {
        int code = vx::cursescode(k.name);
        ASSERT_GE(code, 0) << k.name;
        EXPECT_EQ(vx::keymapcode(code), k.pc) << k.name;
    }
    EXPECT_EQ(vx::cursescode("F0"), -1);
    EXPECT_EQ(vx::cursescode("nosuchkey"), -1);
}

struct charkey {
    int ch;
    int pc;
};

const charkey chars[] = {
    {'a', 0x1e61},  {'A', 0x1e41}, {'z', 0x2c7a},  {'Q', 0x1051},  {'m', 0x326d},  {'1', 0x0231},
    {'0', 0x0b30},  {'!', 0x0221}, {')', 0x0b29},  {' ', 0x3920},  {'-', 0x0c2d},  {'_', 0x0c5f},
    {'=', 0x0d3d},  {'+', 0x0d2b}, {'.', 0x342e},  {',', 0x332c},  {'/', 0x352f},  {'?', 0x353f},
    {';', 0x273b},  {'"', 0x2822}, {'[', 0x1a5b},  {'}', 0x1b7d},  {'\\', 0x2b5c}, {'`', 0x2960},
    {'~', 0x297e},  {27, 0x011b},  {'\r', 0x1c0d}, {'\n', 0x1c0d}, {0x7f, 0x0e08}, {'\b', 0x0e08},
    {'\t', 0x0f09}, {1, 0x1e01},   {3, 0x2e03},    {26, 0x2c1a},   {0xe9, 0x00e9},
};

TEST(Keymap, TypedBytes) {
    for (const charkey& k : chars) EXPECT_EQ(vx::keymapchar(k.ch), k.pc) << "char " << k.ch;
    // A byte is also its own ncurses code.
    EXPECT_EQ(vx::keymapcode('a'), 0x1e61);
}

TEST(Keymap, EveryPrintableHasScanCode) {
    for (int ch = 0x20; ch < 0x7f; ++ch) {
        int v = vx::keymapchar(ch);
        EXPECT_EQ(v & 0xff, ch);
        EXPECT_GT(v >> 8, 0) << "char " << ch;
    }
}

struct seqkey {
    const char* seq;
    int pc;
};

const seqkey seqs[] = {
    {"\033OP", 0x3b00},
    {"\033[21~", 0x4400},
    {"\033[11~", 0x3b00},
    {"\033[[E", 0x3f00},
    {"\033[1;2P", 0x5400},
    {"\033[21;2~", 0x5d00},
    {"\033[1;5Q", 0x5f00},
    {"\033[15;5~", 0x6200},
    {"\033[1;3S", 0x6b00},
    {"\033[21;3~", 0x7100},
    {"\033[23~", 0x8500},
    {"\033[24;2~", 0x8800},
    {"\033[23;5~", 0x8900},
    {"\033[24;3~", 0x8c00},
    {"\0331", 0x3b00},
    {"\0339", 0x4300},
    {"\0330", 0x4400},
    // Alt+letter as tmux, gnome-terminal and konsole send it, Esc first: the
    // letter's scan code with no character code, never Esc.
    {"\033x", 0x2d00},
    {"\033X", 0x2d00},
    {"\033a", 0x1e00},
    {"\033z", 0x2c00},
    {"\033o", 0x1800},
    // Esc O begins the SS3 keys (F1 is Esc O P): no key of its own.
    {"\033O", 0},
    {"\033,", 0},
    {"\033[A", 0x4800},
    {"\033OD", 0x4b00},
    {"\033[1~", 0x4700},
    {"\033[8~", 0x4f00},
    {"\033[3~", 0x5300},
    {"\033[6~", 0x5100},
    {"\033[99~", 0},
    // Shift with the cursor keys: xterm's modifier 2, and rxvt's lower case.
    {"\033[1;2A", 0xb800},
    {"\033[1;2D", 0xba00},
    {"\033[b", 0xb900},
    {"\033[c", 0xbb00},
    // xterm's own Alt+1, Alt+2, Alt+9, Alt+0 in a UTF-8 locale (eightBitInput
    // on, metaSendsEscape off): the digit with its eighth bit set, as UTF-8.
    {"\xc2\xb1", 0x3b00},
    {"\xc2\xb2", 0x3c00},
    {"\xc2\xb9", 0x4300},
    {"\xc2\xb0", 0x4400},
    {"\xc2\xba", 0},
    {"\xc3\xb1", 0},
};

TEST(Keymap, EscapeSequences) {
    for (const seqkey& k : seqs) EXPECT_EQ(vx::keymapseq(k.seq), k.pc) << &k.seq[1];
}

// Every Alt+letter is the scan code of the letter's key, as the typed
// letter has it, and no character code; Shift gives the same key.
TEST(Keymap, AltLetterIsTheLettersScanCodeAlone) {
    for (char c = 'a'; c <= 'z'; ++c) {
        for (char typed : {c, static_cast<char>(c - 'a' + 'A')}) {
            if (typed == 'O') continue;
            const char seq[] = {'\033', typed, 0};
            EXPECT_EQ(vx::keymapseq(seq), vx::keymapchar(c) & 0xff00) << typed;
        }
    }
}

TEST(Keymap, SequenceTableIsSound) {
    std::set<std::string> seen;
    for (int i = 0; i < vx::keyseqcount; ++i) {
        const vx::keyseq& k = vx::keyseqtable[i];
        // An escape sequence, or one UTF-8 character above U+007F.
        bool utf8 = (k.seq[0] & 0xe0) == 0xc0 && (k.seq[1] & 0xc0) == 0x80 && k.seq[2] == 0;
        EXPECT_TRUE(k.seq[0] == '\033' || utf8) << i;
        EXPECT_TRUE(seen.insert(k.seq).second) << "twice: " << &k.seq[1];
        EXPECT_NE(k.pc, 0) << &k.seq[1];
        EXPECT_EQ(k.pc & 0xff, 0) << &k.seq[1];
        // The code a taught sequence arrives with maps back to its value.
        EXPECT_EQ(vx::keymapcode(vx::keyseqbase() + i), k.pc) << &k.seq[1];
        // ncurses ends a key at the first taught sequence its bytes match:
        // one that began another would cut that one short.
        for (int j = 0; j < vx::keyseqcount; ++j) {
            const std::string other = vx::keyseqtable[j].seq;
            EXPECT_FALSE(j != i && other.rfind(k.seq, 0) == 0)
                << &k.seq[1] << " begins " << &other[1];
        }
    }
    EXPECT_GT(vx::keyseqbase(), vx::cursescode("F63"));
}

}  // namespace
