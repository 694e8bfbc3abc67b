// SPDX-License-Identifier: GPL-3.0-or-later
// The process's one SDL2 window: the 640 x 480 picture in the standard 16
// colours, with the strip's text rows below it while the strip is on, at
// the largest whole scale that fits the desktop's usable area, centred on
// black when the window is resized. The window console and the
// scope's presenter both show their pictures through it.
#include "platform/window/window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/console/keyboard.h"
#include "platform/console/keys.h"
#include "platform/files/quote.h"
#include "platform/graphics/frame.h"
#include "platform/graphics/textscreen.h"
#include "platform/process/fresh.h"
#include "platform/process/signals.h"
#include "platform/window/windowkeys.h"
#include "platform/window/xguard.h"

namespace vx {

namespace {

SDL_Window* win = nullptr;
SDL_Window* lostwin = nullptr;  // the window of a display server that went away
bool videoup = false;
windowfit fit{1, 0, 0};
int fitw = 0, fith = 0;  // the surface size fit was worked out for
// The picture's rows: a screen's bar, the frame's, and below them the
// strip's and a screen's foot, set when the window opens, so that the window
// keeps its size from screen to screen, and again when a screen keeps other
// rows; the frame's first row in the picture.
int pich = graphheight;
int pictop = 0;
// The frame as the window shows it, so that only the tiles that changed
// since are converted and sent to the display server: a later sweep moves
// one trace across a grid that stays, a small part of the picture, and a
// whole scaled frame costs several milliseconds to send.
constexpr int maxrows = barmaxheight + graphheight + belowmaxheight;
uint8_t shownframe[maxrows][graphwidth];
bool wholenext = true;                   // nothing shown yet, or the window was exposed
const SDL_Surface* shownsurf = nullptr;  // a new surface starts blank
constexpr int tile = 16;
static_assert(graphwidth % tile == 0 && graphheight % tile == 0 && textfontheight % tile == 0);
// The left button held since a press on the frame: the mouse drags.
bool dragging = false;
constexpr int tilecols = graphwidth / tile, maxtilerows = maxrows / tile;
// The rows below the frame when nothing is given for them.
const uint8_t blackrow[graphwidth] = {};
// After a key handled with Ctrl or Alt, the text the same key types is not
// a key of its own.
bool droptext = false;
void (*closeaction)() = nullptr;
bool ctrlcsignals = false;

// What a picture is made of: the rows above the frame, the frame, the rows
// below it (black where nullptr).
struct picture {
    const uint8_t* above;
    const uint8_t* frame;
    const uint8_t* below;
};

// Row y of the picture.
const uint8_t* rowof(const picture& p, int y) {
    if (y < pictop) return p.above != nullptr ? p.above + size_t(y) * graphwidth : blackrow;
    y -= pictop;
    if (y < graphheight) return p.frame + size_t(y) * graphwidth;
    return p.below != nullptr ? p.below + size_t(y - graphheight) * graphwidth : blackrow;
}

bool tilechanged(const picture& p, int tx, int ty) {
    for (int y = ty * tile; y < (ty + 1) * tile; ++y)
        if (std::memcmp(&shownframe[y][tx * tile], rowof(p, y) + tx * tile, tile) != 0) return true;
    return false;
}

// The picture's rows as the places beside the frame keep them now.
int wantedheight() { return barheight() + graphheight + belowheight(); }

// Whether SDL_VIDEODRIVER names the driver (it may hold a list).
bool drivernamed(const char* driver) {
    const char* v = std::getenv("SDL_VIDEODRIVER");
    if (v == nullptr) return false;
    const size_t n = std::strlen(driver);
    for (const char* p = v; *p != 0;) {
        const char* end = std::strchr(p, ',');
        size_t len = end != nullptr ? size_t(end - p) : std::strlen(p);
        if (len == n && SDL_strncasecmp(p, driver, n) == 0) return true;
        if (end == nullptr) break;
        p = end + 1;
    }
    return false;
}

// The display the environment names, for messages.
std::string displayname() {
    for (const char* n : {"WAYLAND_DISPLAY", "DISPLAY"}) {
        const char* v = std::getenv(n);
        if (v != nullptr && v[0] != 0) return std::string(n) + "=" + shownword(v);
    }
    return "no DISPLAY";
}

// The scale the desktop's usable area (without panels and docks) allows.
int desktopscale() {
    SDL_Rect r;
    if (SDL_GetDisplayUsableBounds(0, &r) != 0) {
        SDL_DisplayMode desk;
        if (SDL_GetDesktopDisplayMode(0, &desk) != 0) return 1;
        r.w = desk.w;
        r.h = desk.h;
    }
    return fitframe(r.w, r.h, pich).scale;
}

}  // namespace

windowfit fitframe(int w, int h, int height) {
    int sx = w / graphwidth, sy = h / height;
    int s = sx < sy ? sx : sy;
    if (s < 1) s = 1;
    int x = (w - graphwidth * s) / 2, y = (h - height * s) / 2;
    return {s, x > 0 ? x : 0, y > 0 ? y : 0};
}

bool windowreachable() {
    const char* names[] = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    for (const char* n : names) {
        const char* v = std::getenv(n);
        if (v != nullptr && v[0] != 0) return true;
    }
    return false;
}

bool windowvideo(std::string* err) {
    if (xserverlost()) {
        if (err) *err = windowlostwhy();
        return false;
    }
    if (videoup) return true;
    // The program owns SIGINT and SIGTERM; SDL must not take them over.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The picture is scaled here and sent as it is: the window surface goes
    // straight to the display server, not through an OpenGL texture, which
    // on a display without a graphics card (Xvfb, ssh -X, many virtual
    // machines) costs milliseconds of software rendering per picture, even
    // for a one-pixel change. SDL_FRAMEBUFFER_ACCELERATION in the
    // environment still decides.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    // Only the display system the environment names is tried: when an X
    // server named by DISPLAY does not answer, SDL would go on to Wayland
    // and others, which write their own complaints to standard error, over
    // the terminal's screen. SDL_VIDEODRIVER still decides.
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    const bool hasx = x != nullptr && x[0] != 0, haswl = wl != nullptr && wl[0] != 0;
    if (hasx != haswl)
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, hasx ? "x11" : "wayland", SDL_HINT_DEFAULT);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (err) *err = "no display server answers (" + displayname() + "): " + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    // When the display named does not answer, SDL falls back to drivers
    // that draw into memory only: the scope would sweep with no picture
    // anywhere and no word said.
    const char* driver = SDL_GetCurrentVideoDriver();
    for (const char* blind : {"offscreen", "dummy"}) {
        if (driver != nullptr && std::strcmp(driver, blind) == 0 && !drivernamed(blind)) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            if (err) *err = "no display server answers (" + displayname() + ")";
            return false;
        }
    }
    // Video stays up once it has started: the display connection is reused
    // by the next visit to the scope, and the libraries SDL loads stay
    // loaded until the process ends.
    videoup = true;
    // From here a failure of the X server no longer ends the process.
    xguardstart();
    return true;
}

bool windowopen(std::string* err) {
    if (win != nullptr) return true;
    if (!windowvideo(err)) return false;
    pich = wantedheight();
    pictop = barheight();
    const int s = desktopscale();
    win = SDL_CreateWindow("vellox", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, graphwidth * s,
                           pich * s, SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    if (win == nullptr) {
        if (err) *err = std::string("SDL window: ") + SDL_GetError();
        return false;
    }
    // The window's display connection guarded before the first picture,
    // whose shared-memory attach a forwarded display refuses.
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(win, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11)
        xguarddisplay(info.info.x11.display);
#endif
    // Smaller than one picture would clip it.
    SDL_SetWindowMinimumSize(win, graphwidth, pich);
    SDL_StartTextInput();
    droptext = false;
    wholenext = true;
    fitw = fith = 0;
    return true;
}

bool windowisopen() { return win != nullptr; }

bool windowserverlost() { return xserverlost(); }

std::string windowlostwhy() { return "the display server went away (" + displayname() + ")"; }

void windowclose() {
    if (win == nullptr) return;
    if (xserverlost()) {
        // Nothing of SDL's video is touched once its server is gone; the
        // window stays where it was, reachable, until the process ends.
        lostwin = win;
        win = nullptr;
        shownsurf = nullptr;
        return;
    }
    SDL_StopTextInput();
    SDL_DestroyWindow(win);
    win = nullptr;
    shownsurf = nullptr;
    // Closing the window now, not at the next wait: nothing may be left
    // on the screen once it is closed.
    SDL_PumpEvents();
}

unsigned long windowxid() {
    if (win == nullptr || xserverlost()) return 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(win, &info) != SDL_TRUE) return 0;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) return static_cast<unsigned long>(info.info.x11.window);
#endif
    return 0;
}

namespace {

// A mouse event at window pixel (wx, wy), in the frame's coordinates, for
// the screen that takes the mouse: a press only on the frame, which starts
// a drag; a drag and a release clamped to the frame.
void mouseat(int what, int wx, int wy, int steps) {
    if (!graphmousewanted()) {
        dragging = false;
        return;
    }
    const int s = fit.scale > 0 ? fit.scale : 1;
    auto down = [s](int v) { return v >= 0 ? v / s : -((-v + s - 1) / s); };
    int x = down(wx - fit.x), y = down(wy - fit.y) - pictop;
    const bool on = x >= 0 && x < graphwidth && y >= 0 && y < graphheight;
    if (what == mousepress || what == mousewheel) {
        if (!on) return;
        if (what == mousepress) dragging = true;
    } else {
        if (!dragging) return;
        if (what == mouserelease) dragging = false;
        x = x < 0 ? 0 : x >= graphwidth ? graphwidth - 1 : x;
        y = y < 0 ? 0 : y >= graphheight ? graphheight - 1 : y;
    }
    graphmousepush(graphmouse{what, x, y, steps});
}

}  // namespace

int windowconnection() {
    if (win == nullptr || xserverlost()) return -1;
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(win, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11)
        return ConnectionNumber(info.info.x11.display);
#endif
    return -1;
}

void windowonclose(void (*action)()) { closeaction = action; }
void windowctrlc(bool signal) { ctrlcsignals = signal; }

void windowevents() {
    if (win == nullptr || xserverlost()) return;
    SDL_Event ev;
    while (!xserverlost() && SDL_PollEvent(&ev)) {
        switch (ev.type) {
        case SDL_KEYDOWN: {
            unsigned mod = ev.key.keysym.mod;
            int v = windowkeybios(ev.key.keysym.sym, mod);
            droptext = v != 0 && (mod & (KMOD_CTRL | KMOD_ALT));
            // As in the terminal, where Ctrl+C stays a signal: the way out
            // that always works.
            if (v == kctrlc && ctrlcsignals) recordsignal(SIGINT);
            else if (v != 0) keypush(v);
            break;
        }
        case SDL_TEXTINPUT:
            if (droptext) {
                droptext = false;
                break;
            }
            for (const char* p = ev.text.text; *p; ++p) {
                int v = windowtextbios(static_cast<unsigned char>(*p));
                if (v != 0) keypush(v);
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (ev.button.button == SDL_BUTTON_LEFT)
                mouseat(mousepress, ev.button.x, ev.button.y, 0);
            break;
        case SDL_MOUSEMOTION: mouseat(mousedrag, ev.motion.x, ev.motion.y, 0); break;
        case SDL_MOUSEBUTTONUP:
            if (ev.button.button == SDL_BUTTON_LEFT)
                mouseat(mouserelease, ev.button.x, ev.button.y, 0);
            break;
        case SDL_MOUSEWHEEL: {
            int steps = ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -ev.wheel.y : ev.wheel.y;
            int mx = 0, my = 0;
            SDL_GetMouseState(&mx, &my);
            if (steps != 0) mouseat(mousewheel, mx, my, steps);
            break;
        }
        case SDL_WINDOWEVENT:
            if (ev.window.event == SDL_WINDOWEVENT_CLOSE) {
                if (closeaction != nullptr) closeaction();
                else keypush(kesc);
            }
            if (ev.window.event == SDL_WINDOWEVENT_EXPOSED ||
                ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                wholenext = true;
            break;
        default: break;
        }
    }
}

void windowwait(int ms) {
    if (win == nullptr || xserverlost() || ms <= 0) return;
    // Only looks: the event stays queued for windowevents.
    SDL_WaitEventTimeout(nullptr, ms);
}

void windowrepaint() { wholenext = true; }
bool windowstale() { return win != nullptr && !xserverlost() && wholenext; }

void windowpaint(const uint8_t* frame, const uint8_t* above, const uint8_t* below) {
    windowpaintpart(frame, above, below, 0, -pictop, graphwidth, pich);
}

namespace {

// Works the picture's place on the window's surface out again when the
// surface is new or has another size; the whole picture goes then.
// A screen that keeps other rows beside the frame than the window opened
// with: the picture takes them, and the window its size at the scale it had.
void fitrows() {
    const int want = wantedheight();
    if (want == pich) return;
    pich = want;
    pictop = barheight();
    SDL_SetWindowMinimumSize(win, graphwidth, pich);
    SDL_SetWindowSize(win, graphwidth * fit.scale, pich * fit.scale);
    fitw = fith = 0;
}

void fitsurface(SDL_Surface* surf) {
    if (surf != shownsurf || surf->w != fitw || surf->h != fith) {
        wholenext = true;
        fit = fitframe(surf->w, surf->h, pich);
        fitw = surf->w;
        fith = surf->h;
        // A desktop without a window manager does not keep the minimum
        // size; ask again rather than show a clipped picture for long.
        if (surf->w < graphwidth || surf->h < pich)
            SDL_SetWindowSize(win, surf->w < graphwidth ? graphwidth : surf->w,
                              surf->h < pich ? pich : surf->h);
    }
    shownsurf = surf;
}

// The slow path, for an unusual desktop depth (not 4 bytes a pixel): SDL
// converts each colour, one filled block a picture pixel, and the whole
// picture goes every time.
void paintconverted(SDL_Surface* surf, const picture& p) {
    const int scale = fit.scale;
    SDL_FillRect(surf, nullptr, SDL_MapRGB(surf->format, 0, 0, 0));
    for (int y = 0; y < pich; ++y)
        for (int x = 0; x < graphwidth; ++x) {
            const uint8_t* c = vgapalette[rowof(p, y)[x] & 15];
            SDL_Rect r{fit.x + x * scale, fit.y + y * scale, scale, scale};
            SDL_FillRect(surf, &r, SDL_MapRGB(surf->format, c[0], c[1], c[2]));
        }
    SDL_UpdateWindowSurface(win);
    wholenext = false;
}

// The tiles a paint looks at, columns [x0, x1) and rows [y0, y1): all of
// them when the whole picture goes, else those the part (px, py, pw x ph)
// touches.
struct tilerange {
    int x0, y0, x1, y1;
};
tilerange tilesof(bool whole, int px, int py, int pw, int ph) {
    const int tilerows = pich / tile;
    if (whole) return {0, 0, tilecols, tilerows};
    return {px < 0 ? 0 : px / tile, py < 0 ? 0 : py / tile,
            px + pw >= graphwidth ? tilecols : (px + pw + tile - 1) / tile,
            py + ph >= pich ? tilerows : (py + ph + tile - 1) / tile};
}

// A 32-bit surface as the tile copy writes it: its pixels (locked), the 16
// colours in its format, and the picture's right and bottom edges on it,
// clipped to it while a window too small for the picture waits to be made
// larger.
struct tiletarget {
    uint8_t* base;
    int pitch;
    uint32_t pal[16];
    int w, h;
};

// The tile copy: tiles [tx0, tx1) of tile row ty, from the picture into
// shownframe and onto the surface at the scale. Returns the rectangle of
// the surface they cover, empty when it is clipped away.
SDL_Rect copytiles(const tiletarget& t, const picture& p, int ty, int tx0, int tx1) {
    const int scale = fit.scale;
    const int x0 = tx0 * tile, x1 = tx1 * tile;  // picture columns [x0, x1)
    const int sx0 = fit.x + x0 * scale;
    const int sx1 = fit.x + x1 * scale < t.w ? fit.x + x1 * scale : t.w;
    for (int y = ty * tile; y < (ty + 1) * tile; ++y) {
        const uint8_t* src = rowof(p, y);
        std::memcpy(&shownframe[y][x0], src + x0, size_t(x1 - x0));
        const int sy = fit.y + y * scale;
        if (sx0 >= sx1 || sy >= t.h) continue;
        // Each picture row is widened once and then copied to the
        // scale - 1 rows below it.
        auto* dst = reinterpret_cast<uint32_t*>(t.base + size_t(sy) * size_t(t.pitch));
        for (int x = x0, sx = sx0; sx < sx1; ++x)
            for (int k = 0; k < scale && sx < sx1; ++k, ++sx) dst[sx] = t.pal[src[x] & 15];
        for (int k = 1; k < scale && sy + k < t.h; ++k)
            std::memcpy(t.base + size_t(sy + k) * size_t(t.pitch) + size_t(sx0) * 4, dst + sx0,
                        size_t(sx1 - sx0) * 4);
    }
    const int sy0 = fit.y + ty * tile * scale;
    const int sy1 = fit.y + (ty + 1) * tile * scale < t.h ? fit.y + (ty + 1) * tile * scale : t.h;
    if (sx0 >= sx1 || sy0 >= sy1) return SDL_Rect{0, 0, 0, 0};
    return SDL_Rect{sx0, sy0, sx1 - sx0, sy1 - sy0};
}

// One tile row ty of a paint, columns [tx0, tx1): every run of tiles that
// changed since they were shown (all of them for the whole picture) goes as
// one rectangle, added to rects.
void paintrow(const tiletarget& t, const picture& p, bool whole, int ty, int tx0, int tx1,
              SDL_Rect* rects, int* nrects) {
    for (int tx = tx0; tx < tx1;) {
        if (!whole && !tilechanged(p, tx, ty)) {
            ++tx;
            continue;
        }
        int txend = tx + 1;
        while (txend < tx1 && (whole || tilechanged(p, txend, ty))) ++txend;
        const SDL_Rect r = copytiles(t, p, ty, tx, txend);
        if (r.w > 0) rects[(*nrects)++] = r;
        tx = txend;
    }
}

}  // namespace

void windowpaintpart(const uint8_t* frame, const uint8_t* above, const uint8_t* below, int px,
                     int py, int pw, int ph) {
    if (win == nullptr || xserverlost()) return;
    fitrows();
    SDL_Surface* surf = SDL_GetWindowSurface(win);
    if (surf == nullptr) return;
    fitsurface(surf);
    const picture p{above, frame, below};
    if (surf->format->BytesPerPixel != 4) {
        paintconverted(surf, p);
        return;
    }
    tiletarget t{};
    for (int i = 0; i < 16; ++i)
        t.pal[i] = SDL_MapRGB(surf->format, vgapalette[i][0], vgapalette[i][1], vgapalette[i][2]);
    const bool whole = wholenext;
    if (whole) SDL_FillRect(surf, nullptr, t.pal[0]);  // the margins of a resized window
    // The part in the picture's rows, which begin with those above the frame.
    const tilerange tiles = tilesof(whole, px, py + pictop, pw, ph);
    if (SDL_MUSTLOCK(surf) && SDL_LockSurface(surf) != 0) return;
    t.base = static_cast<uint8_t*>(surf->pixels);
    t.pitch = surf->pitch;
    t.w = fit.x + graphwidth * fit.scale < surf->w ? fit.x + graphwidth * fit.scale : surf->w;
    t.h = fit.y + pich * fit.scale < surf->h ? fit.y + pich * fit.scale : surf->h;
    SDL_Rect rects[tilecols * maxtilerows];
    int nrects = 0;
    for (int ty = tiles.y0; ty < tiles.y1; ++ty)
        paintrow(t, p, whole, ty, tiles.x0, tiles.x1, rects, &nrects);
    wholenext = false;
    if (SDL_MUSTLOCK(surf)) SDL_UnlockSurface(surf);
    if (whole) SDL_UpdateWindowSurface(win);
    else if (nrects > 0) SDL_UpdateWindowSurfaceRects(win, rects, nrects);
}

namespace {

// A fresh start has no window and no close action; SDL's video, once up,
// stays up for the process (see windowvideo).
void resetwindow() {
    windowclose();
    dragging = false;
    closeaction = nullptr;
    ctrlcsignals = false;
}

[[maybe_unused]] const bool fresh = onfresh(freshstage::platform, "window", resetwindow);

}  // namespace

}  // namespace vx

#ifdef VELLOX_SANITIZED
// The leak checker runs at exit, while the display libraries that SDL
// started still hold what they allocated for the process's lifetime. The
// checker calls this hook of ours by its name.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n"
           "leak:libX11.so\n"
           "leak:libxcb.so\n"
           "leak:libXcursor.so\n"
           "leak:libXi.so\n";
}
#endif
