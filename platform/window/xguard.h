// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The X server's failures, which Xlib's own handlers turn into the end of
// the process (status 1, past every exit step, a shared-memory segment left
// behind): guarded here for the SDL window, on X11 only.

namespace vx {

// Installs the process's Xlib handlers, once, after SDL's video has started
// on X11: a request the server refuses is ignored and told once on standard
// error; a broken connection marks the display gone (xserverlost) and returns to
// the program. A connection that breaks before the window's display is
// guarded (while SDL's video starts) still ends the process, through its
// exit steps.
void xguardstart();
// Guards the window's display (an Xlib Display*): its broken connection
// returns to the program instead of ending it, and a shared-memory attach
// that the server refuses as a bad request (a forwarded or remote display:
// ssh -X) is handed to SDL as the refusal SDL expects, so that SDL sends the
// pictures over the connection instead.
void xguarddisplay(void* display);
// True once the connection to the display server broke: nothing may call
// SDL's video again.
bool xserverlost();

}  // namespace vx
