// SPDX-License-Identifier: GPL-3.0-or-later
// The overlay a screen lays over the frame, and the frame as shown: a copy of
// the frame with the overlay's shapes drawn over it, made again only when
// the frame or the overlay changed, and never when there is no overlay.
#include <cstring>
#include <utility>

#include "platform/graphics/font.h"
#include "platform/graphics/frame.h"
#include "platform/graphics/graph.h"
#include "platform/graphics/surface.h"
#include "platform/process/fresh.h"

namespace vx {

namespace {

enum class shapekind : uint8_t { line, box, text, layer };

// A line is a box one pixel across; a text keeps its characters.
struct shape {
    shapekind kind;
    uint8_t color;
    int left, top, right, bottom;  // clipped to the frame; a text: its first character's corner
    char text[graphtextmax + 1];
    const uint8_t* pixels;  // a layer's
};
shape shapes[overlayshapemax];
int nshapes = 0;

uint8_t shown[graphheight][graphwidth];
uint8_t shownkinds[graphheight][graphwidth];
uint64_t framegen = 0;  // the generation the copy was made at (0: none)
uint64_t kindsgen = 0;
// The frame's kept texts that no box meets, then the overlay's.
graphtext texts[graphtextslots + overlayshapemax];
int ntexts = 0;
uint64_t textsgen = 0;

int clampx(int x) { return x < 0 ? 0 : x >= graphwidth ? graphwidth - 1 : x; }
int clampy(int y) { return y < 0 ? 0 : y >= graphheight ? graphheight - 1 : y; }

void addbox(shapekind kind, int left, int top, int right, int bottom, int color) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    if (right < 0 || bottom < 0 || left >= graphwidth || top >= graphheight) return;
    if (nshapes == overlayshapemax) return;
    shape& s = shapes[nshapes++];
    s.kind = kind;
    s.color = uint8_t(color & 15);
    s.left = clampx(left);
    s.top = clampy(top);
    s.right = clampx(right);
    s.bottom = clampy(bottom);
    s.text[0] = 0;
    s.pixels = nullptr;
    graphtouch();
}

// The kind a shape's pixels have in the frame as shown: a black box is the
// background a text stands on, no mark.
uint8_t kindof(const shape& s) {
    return s.kind == shapekind::box && s.color == 0 ? pixplain : pixmark;
}

// A layer's lit pixels into a picture of colour numbers or of kinds; the
// unlit ones, most of a layer, eight at a time.
void drawlayer(const uint8_t* pixels, uint8_t (*out)[graphwidth], bool colours) {
    static_assert(graphwidth % 8 == 0);
    for (int y = 0; y < graphheight; ++y) {
        const uint8_t* row = pixels + size_t(y) * graphwidth;
        for (int x = 0; x < graphwidth; x += 8) {
            uint64_t word;
            std::memcpy(&word, row + x, 8);
            if (word == 0) continue;
            for (int b = x; b < x + 8; ++b) {
                const uint8_t v = row[b];
                if ((v & overlaylit) == 0) continue;
                const uint8_t kind = (v & overlaydot) != 0 ? uint8_t(pixdot) : uint8_t(pixmark);
                out[y][b] = colours ? uint8_t(v & 15) : kind;
            }
        }
    }
}

// Draws the shapes into a picture of colour numbers (colours) or of kinds.
void drawshapes(uint8_t (*out)[graphwidth], bool colours) {
    for (int i = 0; i < nshapes; ++i) {
        const shape& s = shapes[i];
        if (s.kind == shapekind::layer) {
            drawlayer(s.pixels, out, colours);
            continue;
        }
        if (s.kind != shapekind::text) {
            const uint8_t v = colours ? s.color : kindof(s);
            for (int y = s.top; y <= s.bottom; ++y)
                std::memset(&out[y][s.left], v, size_t(s.right - s.left + 1));
            continue;
        }
        const uint8_t v = colours ? s.color : uint8_t(pixtext);
        for (int k = 0; s.text[k] != 0; ++k) {
            const uint8_t* rows = fontglyph(static_cast<unsigned char>(s.text[k]));
            const int cx = s.left + k * fontwidth;
            if (rows == nullptr) continue;
            for (int r = 0; r < fontheight; ++r) {
                const int y = s.top + r;
                if (y < 0 || y >= graphheight || rows[r] == 0) continue;
                for (int c = 0; c < fontwidth; ++c)
                    if ((rows[r] & (0x80 >> c)) && cx + c >= 0 && cx + c < graphwidth)
                        out[y][cx + c] = v;
            }
        }
    }
}

bool boxmeets(const graphtext& t) {
    const int right = t.x + int(std::strlen(t.text)) * fontwidth - 1;
    const int bottom = t.y + fontheight - 1;
    for (int i = 0; i < nshapes; ++i) {
        const shape& s = shapes[i];
        if (s.kind == shapekind::box && t.x <= s.right && right >= s.left && t.y <= s.bottom &&
            bottom >= s.top)
            return true;
    }
    return false;
}

void maketexts() {
    if (textsgen == graphgeneration()) return;
    ntexts = 0;
    for (int i = 0; i < graphtextcount(); ++i)
        if (!boxmeets(*graphtextat(i))) texts[ntexts++] = *graphtextat(i);
    for (int i = 0; i < nshapes; ++i) {
        const shape& s = shapes[i];
        if (s.kind != shapekind::text) continue;
        graphtext& t = texts[ntexts++];
        t.x = s.left;
        t.y = s.top;
        t.color = s.color;
        std::memcpy(t.text, s.text, sizeof t.text);
    }
    textsgen = graphgeneration();
}

}  // namespace

void overlayclear() {
    if (nshapes == 0) return;
    nshapes = 0;
    graphtouch();
}

void overlayhline(int x1, int x2, int y, int color) {
    addbox(shapekind::line, x1, y, x2, y, color);
}

void overlayvline(int x, int y1, int y2, int color) {
    addbox(shapekind::line, x, y1, x, y2, color);
}

void overlaybox(int left, int top, int right, int bottom, int color) {
    addbox(shapekind::box, left, top, right, bottom, color);
}

void overlaytext(int x, int y, const char* text, int color) {
    if (text == nullptr || nshapes == overlayshapemax) return;
    // The part that shows, as outtextxy keeps it: from the first character
    // not wholly left of the frame to the last that starts in it.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    int64_t cx = x;
    while (*p != 0 && cx + fontwidth <= 0) {
        ++p;
        cx += fontwidth;
    }
    int n = 0;
    while (p[n] != 0 && n < graphtextmax && cx + int64_t(n) * fontwidth < graphwidth) ++n;
    if (n == 0 || int64_t(y) + fontheight <= 0 || y >= graphheight) return;
    shape& s = shapes[nshapes++];
    s.kind = shapekind::text;
    s.color = uint8_t(color & 15);
    s.left = int(cx);
    s.top = y;
    s.right = int(cx) + n * fontwidth - 1;
    s.bottom = y + fontheight - 1;
    for (int k = 0; k < n; ++k) s.text[k] = p[k] >= 0x20 && p[k] < 0x7F ? char(p[k]) : '?';
    s.text[n] = 0;
    graphtouch();
}

void overlaylayer(const uint8_t* pixels) {
    if (pixels == nullptr || nshapes == overlayshapemax) return;
    shape& s = shapes[nshapes++];
    s = shape{};
    s.kind = shapekind::layer;
    s.right = graphwidth - 1;
    s.bottom = graphheight - 1;
    s.pixels = pixels;
    graphtouch();
}

const uint8_t* graphshownframe() {
    if (nshapes == 0) return graphframe();
    if (framegen != graphgeneration()) {
        std::memcpy(shown, graphframe(), sizeof shown);
        drawshapes(shown, true);
        framegen = graphgeneration();
    }
    return &shown[0][0];
}

const uint8_t* graphshownkinds() {
    if (nshapes == 0) return graphkinds();
    if (kindsgen != graphgeneration()) {
        std::memcpy(shownkinds, graphkinds(), sizeof shownkinds);
        drawshapes(shownkinds, false);
        kindsgen = graphgeneration();
    }
    return &shownkinds[0][0];
}

int graphshowntextcount() {
    if (nshapes == 0) return graphtextcount();
    maketexts();
    return ntexts;
}

const graphtext* graphshowntextat(int i) {
    if (nshapes == 0) return graphtextat(i);
    maketexts();
    return i >= 0 && i < ntexts ? &texts[i] : nullptr;
}

int graphshownpixel(int x, int y) {
    if (x < 0 || x >= graphwidth || y < 0 || y >= graphheight) return -1;
    return graphshownframe()[size_t(y) * graphwidth + size_t(x)];
}

void overlayblank() {
    nshapes = 0;
    framegen = kindsgen = textsgen = 0;
}

namespace {

[[maybe_unused]] const bool fresh = onfresh(freshstage::platform, "overlay", overlayblank);

}  // namespace

}  // namespace vx
