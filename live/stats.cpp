// SPDX-License-Identifier: GPL-3.0-or-later
// What the live screen measures of the sweep shown: its values (the whole
// sweep's, or with the gate those of the span between the time cursors,
// worked out again as the cursors move), their statistics since the last r
// or change of a setting (measure's accumulators), the strip's lines (the
// values VELLOX_MEASURE chose, or with VELLOX_MEASURE_STATS their
// statistics) and the statistics' table of every value, a page at a time.
#include "display/sweep.h"
#include "live/live.h"
#include "measure/measure.h"
#include "platform/graphics/graph.h"
#include "platform/process/fresh.h"

namespace vx {

int livetablepage = 0;

namespace {

sweepmeasure gated, whole;
visitstats stats;
measurechoice chosen, every;
bool chosenread = false;
char striplines[graphstripmaxlines][measurestripwidth + 1];
char tablelines[livetablerows + 1][measurestripwidth + 1];

bool gating() { return livecur.on && livecur.gate; }

// The values of the sweep shown: measured again over the gate's span, or
// the whole sweep's as fillsweeprecord measured them.
const sweepmeasure* current() {
    if (!gating()) return &whole;
    int a = livecur.t[0] < livecur.t[1] ? livecur.t[0] : livecur.t[1];
    int b = livecur.t[0] < livecur.t[1] ? livecur.t[1] : livecur.t[0];
    // Channel 1 stays in the even columns of the span.
    if (liveshown.channels == 2) a &= ~1;
    measuresweep(liveshown.samples + a, b - a + 1, liveshown.channels, liveshown.period,
                 double(liveshown.fullscale), &gated);
    return &gated;
}

// The strip's choice, as VELLOX_MEASURE made it (checked at start).
void choose() {
    if (chosenread) return;
    if (!measurechoose(graphstripchoice(), &chosen, nullptr))
        measurechoose(nullptr, &chosen, nullptr);
    measurechoose("all", &every, nullptr);
    chosenread = true;
}

}  // namespace

void statsadd(const sweepmeasure* w) {
    whole = *w;
    choose();
    visitstatsadd(&stats, current());
}

void statsrestart() { visitstatsclear(&stats); }

void stripdraw() {
    if (!liveshown.valid) return;
    choose();
    const sweepmeasure* m = current();
    const bool table = graphstripstats();
    int n = table ? measuretablecount(&stats, &chosen) : measurestripcount(m, &chosen);
    if (n > graphstripmaxlines) n = graphstripmaxlines;
    const char* lines[graphstripmaxlines];
    for (int i = 0; i < n; ++i) {
        if (table) measuretableline(&stats, &chosen, i, striplines[i], sizeof striplines[i]);
        else measurestripline(m, &chosen, i, striplines[i], sizeof striplines[i]);
        lines[i] = striplines[i];
    }
    graphstripset(lines, n);
}

int tablepages() {
    choose();
    const int n = measuretablecount(&stats, &every) - 1;  // the header on every page
    return n > 0 ? (n + livetablerows - 1) / livetablerows : 1;
}

int tableof(int page, const char** lines) {
    choose();
    const int count = measuretablecount(&stats, &every);
    int n = 0;
    if (count == 0) {
        lines[n++] = "no sweep measured yet";
        return n;
    }
    measuretableline(&stats, &every, 0, tablelines[n], sizeof tablelines[n]);
    lines[n] = tablelines[n];
    ++n;
    for (int i = 1 + page * livetablerows; i < count && n <= livetablerows; ++i, ++n) {
        measuretableline(&stats, &every, i, tablelines[n], sizeof tablelines[n]);
        lines[n] = tablelines[n];
    }
    return n;
}

namespace {

void resetstats() {
    livetablepage = 0;
    gated = whole = sweepmeasure{};
    visitstatsclear(&stats);
    chosenread = false;
}

[[maybe_unused]] const bool fresh = onfresh(freshstage::system, "stats", resetstats);

}  // namespace

}  // namespace vx
