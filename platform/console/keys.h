// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Key values as a PC keyboard BIOS reports them: scan code * 256 + character.

namespace vx {

// clang-format off
enum : int {
    kf1 = 0x3B00, kf2 = 0x3C00, kf3 = 0x3D00, kf4 = 0x3E00, kf5 = 0x3F00,
    kf6 = 0x4000, kf7 = 0x4100, kf8 = 0x4200, kf9 = 0x4300, kf10 = 0x4400,
    kesc = 0x011B, kenter = 0x1C0D, kbackspace = 0x0E08, ktab = 0x0F09,
    kspace = 0x3920, kctrlc = 0x2E03, kshifttab = 0x0F00,
    kup = 0x4800, kdown = 0x5000, kleft = 0x4B00, kright = 0x4D00,
    khome = 0x4700, kend = 0x4F00, kpgup = 0x4900, kpgdn = 0x5100,
    kins = 0x5200, kdel = 0x5300,
};
// clang-format on

// Shift with a cursor key. A PC's BIOS gives the plain key for it (or the
// keypad's digit), so these take scan codes the BIOS never reports, with no
// character: a screen that steers by the cursor keys tells them apart, and
// to getch they are a key without a character, as the plain ones are.
// clang-format off
enum : int {
    kshiftup = 0xB800, kshiftdown = 0xB900, kshiftleft = 0xBA00, kshiftright = 0xBB00,
};
// clang-format on

// A value no keyboard sends, queued as a key by the platform so that a key
// wait wakes for it: the mouse did something over a picture whose screen
// asked for it (graph.h, graphmousenext tells what).
enum : int { kmouse = 0xFE00 };

// The modifier held with a function key.
enum : int { kplain, kshift, kctrl, kalt };
// The BIOS value of function key n (1..12) with a modifier: F1..F10 of each
// modifier run on from their own scan code (0x3B plain, 0x54 Shift, 0x5E
// Ctrl, 0x68 Alt), F11 and F12 from theirs (0x85, 0x87, 0x89, 0x8B). 0 for
// n or mod outside.
int fkeyvalue(int n, int mod);

// A byte typed on the keyboard (US layout): 'a' 0x1E61, 'A' 0x1E41, Enter
// 0x1C0D, Ctrl+C 0x2E03. Bytes above 0x7F keep their value with scan code 0.
int keymapchar(int ch);

}  // namespace vx
