// SPDX-License-Identifier: GPL-3.0-or-later
// The window's key table: SDL key codes and modifiers to BIOS values.
#include "platform/window/windowkeys.h"

#include <SDL.h>

#include "platform/console/keys.h"

namespace vx {

int windowtextbios(int ch) {
    // The terminal's table, so a key gives the same value from either.
    if (ch < 0x20 || ch > 0x7E) return 0;
    return keymapchar(ch);
}

int windowkeybios(int sym, unsigned mod) {
    bool shift = mod & KMOD_SHIFT, ctrl = mod & KMOD_CTRL, alt = mod & KMOD_ALT;
    const int held = alt ? kalt : ctrl ? kctrl : shift ? kshift : kplain;
    if (sym >= SDLK_F1 && sym <= SDLK_F10) return fkeyvalue(sym - SDLK_F1 + 1, held);
    if (sym == SDLK_F11 || sym == SDLK_F12) return fkeyvalue(sym - SDLK_F11 + 11, held);
    switch (sym) {
    case SDLK_ESCAPE: return kesc;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return ctrl ? 0x1C0A : 0x1C0D;
    case SDLK_BACKSPACE: return ctrl ? 0x0E7F : 0x0E08;
    case SDLK_TAB: return shift ? kshifttab : ktab;
    default: break;
    }
    if (shift && !ctrl && !alt) {
        switch (sym) {
        case SDLK_UP: return kshiftup;
        case SDLK_DOWN: return kshiftdown;
        case SDLK_LEFT: return kshiftleft;
        case SDLK_RIGHT: return kshiftright;
        default: break;
        }
    }
    // The cursor and editing keys: plain, with Ctrl, with Alt.
    static const struct {
        int sym, plain, ctrl, alt;
    } nav[] = {
        {SDLK_HOME, 0x47, 0x77, 0x97},   {SDLK_UP, 0x48, 0x8D, 0x98},
        {SDLK_PAGEUP, 0x49, 0x84, 0x99}, {SDLK_LEFT, 0x4B, 0x73, 0x9B},
        {SDLK_RIGHT, 0x4D, 0x74, 0x9D},  {SDLK_END, 0x4F, 0x75, 0x9F},
        {SDLK_DOWN, 0x50, 0x91, 0xA0},   {SDLK_PAGEDOWN, 0x51, 0x76, 0xA1},
        {SDLK_INSERT, 0x52, 0x92, 0xA2}, {SDLK_DELETE, 0x53, 0x93, 0xA3},
    };
    for (const auto& k : nav)
        if (k.sym == sym) return (alt ? k.alt : ctrl ? k.ctrl : k.plain) << 8;
    if (sym >= 0x20 && sym <= 0x7E && (ctrl || alt)) {
        // Alt+1..Alt+9 and Alt+0 stand for F1..F10, as in the terminal,
        // for desktops that keep some function keys for themselves.
        if (alt && sym >= '1' && sym <= '9') return fkeyvalue(sym - '1' + 1, kplain);
        if (alt && sym == '0') return kf10;
        int plain = windowtextbios(sym);
        if (plain == 0) return 0;
        if (alt) return plain & 0xFF00;
        if (sym >= 'a' && sym <= 'z') return (plain & 0xFF00) | (sym & 0x1F);
    }
    return 0;
}

}  // namespace vx
