// The window presenter: the frame in an SDL2 window, in the standard 16
// colours, scaled by the largest whole factor that fits the desktop. Keys
// typed in the window go to the same key queue as the terminal's, with the
// values a PC keyboard BIOS gives.
#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "platform/graphics/graph.h"
#include "platform/console/keyboard.h"
#include "platform/terminal/keymap.h"
#include "platform/graphics/present.h"
#include "platform/graphics/snapshot.h"

namespace vx {

// ---- keys ------------------------------------------------------------------

int textbios(int ch) {
    // The terminal's table, so a key gives the same value from either.
    if (ch < 0x20 || ch > 0x7E) return 0;
    return keymapchar(ch);
}

int windowkeybios(int sym, unsigned mod) {
    bool shift = mod & KMOD_SHIFT, ctrl = mod & KMOD_CTRL, alt = mod & KMOD_ALT;
    if (sym >= SDLK_F1 && sym <= SDLK_F10) {
        int i = sym - SDLK_F1;
        int scan = alt ? 0x68 : ctrl ? 0x5E : shift ? 0x54 : 0x3B;
        return (scan + i) << 8;
    }
    if (sym == SDLK_F11 || sym == SDLK_F12) {
        int i = sym - SDLK_F11;
        int scan = alt ? 0x8B : ctrl ? 0x89 : shift ? 0x87 : 0x85;
        return (scan + i) << 8;
    }
    switch (sym) {
    case SDLK_ESCAPE: return 0x011B;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return ctrl ? 0x1C0A : 0x1C0D;
    case SDLK_BACKSPACE: return ctrl ? 0x0E7F : 0x0E08;
    case SDLK_TAB: return shift ? 0x0F00 : 0x0F09;
    default: break;
    }
    // The cursor and editing keys: plain, with Ctrl, with Alt.
    static const struct {
        int sym, plain, ctrl, alt;
    } nav[] = {
        {SDLK_HOME, 0x47, 0x77, 0x97},     {SDLK_UP, 0x48, 0x8D, 0x98},
        {SDLK_PAGEUP, 0x49, 0x84, 0x99},   {SDLK_LEFT, 0x4B, 0x73, 0x9B},
        {SDLK_RIGHT, 0x4D, 0x74, 0x9D},    {SDLK_END, 0x4F, 0x75, 0x9F},
        {SDLK_DOWN, 0x50, 0x91, 0xA0},     {SDLK_PAGEDOWN, 0x51, 0x76, 0xA1},
        {SDLK_INSERT, 0x52, 0x92, 0xA2},   {SDLK_DELETE, 0x53, 0x93, 0xA3},
    };
    for (const auto& k : nav)
        if (k.sym == sym) return (alt ? k.alt : ctrl ? k.ctrl : k.plain) << 8;
    if (sym >= 0x20 && sym <= 0x7E && (ctrl || alt)) {
        // Alt+1..Alt+9 and Alt+0 stand for F1..F10, as in the terminal,
        // for desktops that keep some function keys for themselves.
        if (alt && sym >= '1' && sym <= '9') return (0x3B + sym - '1') << 8;
        if (alt && sym == '0') return 0x4400;
        int plain = textbios(sym);
        if (plain == 0) return 0;
        if (alt) return plain & 0xFF00;
        if (sym >= 'a' && sym <= 'z') return (plain & 0xFF00) | (sym & 0x1F);
    }
    return 0;
}

// ---- the window ------------------------------------------------------------

namespace {

SDL_Window* win = nullptr;
bool videoup = false;
int scale = 1;
// The frame as the window shows it, so that only the tiles that changed
// since are converted and sent to the display server: a later sweep moves
// one trace across a grid that stays, a small part of the picture, and a
// whole scaled frame costs several milliseconds to send.
uint8_t shownframe[graphheight][graphwidth];
bool wholenext = true;  // nothing shown yet, or the window was exposed
const SDL_Surface* shownsurf = nullptr;  // a new surface starts blank
constexpr int tile = 16;
static_assert(graphwidth % tile == 0 && graphheight % tile == 0);
constexpr int tilecols = graphwidth / tile, tilerows = graphheight / tile;

bool tilechanged(const uint8_t* frame, int tx, int ty) {
    for (int y = ty * tile; y < (ty + 1) * tile; ++y)
        if (std::memcmp(&shownframe[y][tx * tile], frame + size_t(y) * graphwidth + tx * tile,
                        tile) != 0)
            return true;
    return false;
}
// After a key handled with Ctrl or Alt, the text the same key types is not
// a key of its own.
bool droptext = false;

}  // namespace

bool windowreachable() {
    const char* names[] = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    for (const char* n : names) {
        const char* v = std::getenv(n);
        if (v != nullptr && v[0] != 0) return true;
    }
    return false;
}

bool windowstart(std::string* err) {
    // The console owns SIGINT and SIGTERM; SDL must not take them over.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The picture is scaled here and sent as it is: the window surface goes
    // straight to the display server, not through an OpenGL texture, which
    // on a display without a graphics card (Xvfb, ssh -X, many virtual
    // machines) costs milliseconds of software rendering per picture, even
    // for a one-pixel change. SDL_FRAMEBUFFER_ACCELERATION in the
    // environment still decides.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    // Video stays up once it has started: the display connection is reused
    // by the next visit to the scope, and the libraries SDL loads stay
    // loaded until the process ends.
    if (!videoup) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            if (err) *err = std::string("SDL video: ") + SDL_GetError();
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return false;
        }
        videoup = true;
    }
    SDL_DisplayMode desk;
    scale = 1;
    if (SDL_GetDesktopDisplayMode(0, &desk) == 0) {
        int sx = desk.w / graphwidth, sy = desk.h / graphheight;
        scale = sx < sy ? sx : sy;
        if (scale < 1) scale = 1;
    }
    win = SDL_CreateWindow("vellox", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                           graphwidth * scale, graphheight * scale, SDL_WINDOW_SHOWN);
    if (win == nullptr) {
        if (err) *err = std::string("SDL window: ") + SDL_GetError();
        return false;
    }
    SDL_StartTextInput();
    droptext = false;
    wholenext = true;
    return true;
}

bool windowpump() {
    if (win == nullptr) return false;
    bool again = false;
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        switch (ev.type) {
        case SDL_KEYDOWN: {
            unsigned mod = ev.key.keysym.mod;
            int v = windowkeybios(ev.key.keysym.sym, mod);
            droptext = v != 0 && (mod & (KMOD_CTRL | KMOD_ALT));
            if (v != 0) keypush(v);
            break;
        }
        case SDL_TEXTINPUT:
            if (droptext) {
                droptext = false;
                break;
            }
            for (const char* p = ev.text.text; *p; ++p) {
                int v = textbios(static_cast<unsigned char>(*p));
                if (v != 0) keypush(v);
            }
            break;
        case SDL_WINDOWEVENT:
            if (ev.window.event == SDL_WINDOWEVENT_CLOSE) keypush(0x011B);
            if (ev.window.event == SDL_WINDOWEVENT_EXPOSED ||
                ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                again = true;
                wholenext = true;
            }
            break;
        default: break;
        }
    }
    return again;
}

void windowshow(const uint8_t* frame) {
    if (win == nullptr) return;
    SDL_Surface* surf = SDL_GetWindowSurface(win);
    if (surf == nullptr) return;
    if (surf->format->BytesPerPixel != 4) {
        // An unusual desktop depth: let SDL convert, one pixel per block.
        for (int y = 0; y < graphheight; ++y)
            for (int x = 0; x < graphwidth; ++x) {
                const uint8_t* c = vgapalette[frame[y * graphwidth + x] & 15];
                SDL_Rect r{x * scale, y * scale, scale, scale};
                SDL_FillRect(surf, &r, SDL_MapRGB(surf->format, c[0], c[1], c[2]));
            }
        SDL_UpdateWindowSurface(win);
        return;
    }
    if (surf != shownsurf) wholenext = true;
    shownsurf = surf;
    uint32_t pal[16];
    for (int i = 0; i < 16; ++i)
        pal[i] = SDL_MapRGB(surf->format, vgapalette[i][0], vgapalette[i][1], vgapalette[i][2]);
    if (SDL_MUSTLOCK(surf) && SDL_LockSurface(surf) != 0) return;
    // The surface may be smaller than asked for: clip to it.
    const int w = graphwidth * scale < surf->w ? graphwidth * scale : surf->w;
    const int h = graphheight * scale < surf->h ? graphheight * scale : surf->h;
    auto* base = static_cast<uint8_t*>(surf->pixels);
    SDL_Rect rects[tilecols * tilerows];
    int nrects = 0;
    for (int ty = 0; ty < tilerows; ++ty) {
        for (int tx = 0; tx < tilecols;) {
            if (!wholenext && !tilechanged(frame, tx, ty)) {
                ++tx;
                continue;
            }
            // A run of changed tiles in this row goes as one rectangle.
            int tx1 = tx + 1;
            while (tx1 < tilecols && (wholenext || tilechanged(frame, tx1, ty))) ++tx1;
            const int x0 = tx * tile, x1 = tx1 * tile;  // frame columns [x0, x1)
            const int sx0 = x0 * scale, sx1 = x1 * scale < w ? x1 * scale : w;
            for (int y = ty * tile; y < (ty + 1) * tile && y * scale < h; ++y) {
                const uint8_t* src = frame + size_t(y) * graphwidth;
                std::memcpy(&shownframe[y][x0], src + x0, size_t(x1 - x0));
                if (sx0 >= sx1) continue;
                // Each frame row is widened once and then copied to the
                // scale - 1 rows below it.
                auto* dst = reinterpret_cast<uint32_t*>(base + size_t(y * scale) * size_t(surf->pitch));
                if (scale == 1) {
                    for (int x = sx0; x < sx1; ++x) dst[x] = pal[src[x] & 15];
                } else {
                    for (int x = x0, sx = sx0; sx < sx1; ++x)
                        for (int k = 0; k < scale && sx < sx1; ++k, ++sx) dst[sx] = pal[src[x] & 15];
                }
                for (int k = 1; k < scale && y * scale + k < h; ++k)
                    std::memcpy(base + size_t(y * scale + k) * size_t(surf->pitch) + size_t(sx0) * 4,
                                dst + sx0, size_t(sx1 - sx0) * 4);
            }
            const int sy0 = ty * tile * scale;
            const int sy1 = (ty + 1) * tile * scale < h ? (ty + 1) * tile * scale : h;
            if (sx0 < sx1 && sy0 < sy1) rects[nrects++] = SDL_Rect{sx0, sy0, sx1 - sx0, sy1 - sy0};
            tx = tx1;
        }
    }
    wholenext = false;
    if (SDL_MUSTLOCK(surf)) SDL_UnlockSurface(surf);
    if (nrects > 0) SDL_UpdateWindowSurfaceRects(win, rects, nrects);
}

void windowstop() {
    if (win == nullptr) return;
    SDL_StopTextInput();
    SDL_DestroyWindow(win);
    win = nullptr;
    shownsurf = nullptr;
    // Closing the window now, not at the next wait: nothing may be left
    // on the screen once graphics is closed.
    SDL_PumpEvents();
}

}  // namespace vx

#ifdef VELLOX_SANITIZED
// The leak checker runs at exit, while the display libraries that SDL
// started still hold what they allocated for the process's lifetime.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n"
           "leak:libX11.so\n"
           "leak:libxcb.so\n"
           "leak:libXcursor.so\n"
           "leak:libXi.so\n";
}
#endif
