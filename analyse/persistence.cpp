// SPDX-License-Identifier: GPL-3.0-or-later
// The persistence of the sweeps drawn: each pixel keeps when it was lit
// last and in which colour, and shows by its age, older ones dimmer.
#include <cstring>

#include "analyse/analyse.h"

namespace vx {

void persistclear(persistence* p) { std::memset(p, 0, sizeof *p); }

void persistdot(persistence* p, int x, int y, uint32_t at, int color) {
    if (x < 0 || y < 0 || x >= persistwidth || y >= persistheight) return;
    p->at[y][x] = at;
    p->color[y][x] = uint8_t(color & 15);
}

void persistline(persistence* p, int x0, int y0, int x1, int y1, uint32_t at, int color) {
    // Bresenham's walk, one pixel a step along the longer axis.
    const int dx = x1 > x0 ? x1 - x0 : x0 - x1, dy = y1 > y0 ? y0 - y1 : y1 - y0;
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        persistdot(p, x0, y0, at, color);
        if (x0 == x1 && y0 == y1) return;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

int persistgrade(uint32_t at, uint32_t newest, uint32_t now, uint32_t spanms) {
    if (at == 0) return persistnone;
    if (at == newest) return persistnewest;
    const uint32_t age = now - at;
    if (spanms == 0) return age <= 500 ? persistrecent : persistolder;
    if (age <= spanms / 2) return persistrecent;
    return age <= spanms ? persistolder : persistnone;
}

void persistshade(const persistence* p, uint32_t newest, uint32_t now, uint32_t spanms,
                  const uint8_t (*look)[16], uint8_t* out) {
    for (int y = 0; y < persistheight; ++y) {
        const uint32_t* at = p->at[y];
        const uint8_t* color = p->color[y];
        uint8_t* row = out + size_t(y) * persistwidth;
        for (int x = 0; x < persistwidth; ++x) {
            if (at[x] == 0) continue;
            const int grade = persistgrade(at[x], newest, now, spanms);
            if (grade != persistnone) row[x] = look[grade][color[x]];
        }
    }
}

}  // namespace vx
