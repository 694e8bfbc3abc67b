// SPDX-License-Identifier: GPL-3.0-or-later
// Xlib's handlers for the window's display server. The functions come from
// the libX11 that SDL loaded, through SDL's own loader, so that nothing is
// linked beyond SDL itself.
#include "platform/window/xguard.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdio>

#include "platform/process/exit.h"
#include "platform/process/fresh.h"

namespace vx {

#if defined(SDL_VIDEO_DRIVER_X11)

namespace {

using errorhandler = int (*)(Display*, XErrorEvent*);
using ioerrorhandler = int (*)(Display*);
using ioexithandler = void (*)(Display*, void*);
using wiretoerror = Bool (*)(Display*, XErrorEvent*, void*);

errorhandler (*setxerrorhandler)(errorhandler) = nullptr;
ioerrorhandler (*setxioerrorhandler)(ioerrorhandler) = nullptr;
void (*setxioexithandler)(Display*, ioexithandler, void*) = nullptr;  // libX11 1.7 on
wiretoerror (*setxwiretoerror)(Display*, int, wiretoerror) = nullptr;
Bool (*queryxextension)(Display*, const char*, int*, int*, int*) = nullptr;

bool started = false;
bool gone = false;
bool told = false;
bool ending = false;
Display* guarded = nullptr;
int shmopcode = -1;
wiretoerror oldbadrequest = nullptr;

template <typename F>
bool find(void* lib, const char* name, F* f) {
    *f = reinterpret_cast<F>(SDL_LoadFunction(lib, name));
    return *f != nullptr;
}

// A refused request: the window may show less, the program goes on.
int onerror(Display*, XErrorEvent* e) {
    if (!told) {
        told = true;
        std::fprintf(stderr,
                     "vellox: the display server refused a request (X error %d, request %d.%d); "
                     "the window goes on\n",
                     int(e->error_code), int(e->request_code), int(e->minor_code));
    }
    return 0;
}

// The connection broke. On the guarded display Xlib returns to the caller
// afterwards, and the window's code sees xserverlost; on any other, Xlib would
// end the process as this returns, so the way out runs first.
int onioerror(Display* d) {
    gone = true;
    if (d == guarded && setxioexithandler != nullptr) return 0;
    if (ending) return 0;
    ending = true;
    std::fprintf(stderr, "vellox: the connection to the display server broke\n");
    exit(1);
}

void onioexit(Display*, void*) {}

// MIT-SHM refused as a bad request (a client the server does not take for
// local, as over ssh -X): SDL's shared-memory attach falls back only on
// BadAccess, and ends the process on any other error. The error is the
// refusal SDL expects; the segment is then detached and removed by SDL.
Bool onbadrequest(Display* d, XErrorEvent* he, void* we) {
    if (shmopcode > 0 && he->request_code == shmopcode) he->error_code = BadAccess;
    return oldbadrequest != nullptr ? oldbadrequest(d, he, we) : True;
}

}  // namespace

void xguardstart() {
    if (started) return;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || SDL_strcmp(driver, "x11") != 0) return;
    void* lib = SDL_LoadObject("libX11.so.6");
    if (lib == nullptr) return;
    if (!find(lib, "XSetErrorHandler", &setxerrorhandler) ||
        !find(lib, "XSetIOErrorHandler", &setxioerrorhandler) ||
        !find(lib, "XESetWireToError", &setxwiretoerror) ||
        !find(lib, "XQueryExtension", &queryxextension))
        return;
    find(lib, "XSetIOErrorExitHandler", &setxioexithandler);
    started = true;
    setxerrorhandler(onerror);
    setxioerrorhandler(onioerror);
}

void xguarddisplay(void* display) {
    if (!started || display == nullptr || display == guarded) return;
    auto* d = static_cast<Display*>(display);
    guarded = d;
    if (setxioexithandler != nullptr) setxioexithandler(d, onioexit, nullptr);
    int opcode = 0, event = 0, error = 0;
    shmopcode = queryxextension(d, "MIT-SHM", &opcode, &event, &error) ? opcode : -1;
    oldbadrequest = setxwiretoerror(d, BadRequest, onbadrequest);
}

bool xserverlost() { return gone; }

#else

void xguardstart() {}
void xguarddisplay(void*) {}
bool xserverlost() { return false; }

#endif

namespace {

// A broken connection stays broken for the process (SDL's video is not
// started again); only the refusal is told again after a fresh start.
void resetxguard() {
#if defined(SDL_VIDEO_DRIVER_X11)
    told = false;
#endif
}

[[maybe_unused]] const bool fresh = onfresh(freshstage::platform, "xguard", resetxguard);

}  // namespace

}  // namespace vx
