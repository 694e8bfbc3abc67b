// SPDX-License-Identifier: GPL-3.0-or-later
// The scope's sweeps: set-up of a visit, capture into buf, the sweep's record
// and its measurements.
#include "display/sweep.h"

#include <cstdio>
#include <cstring>

#include "display/scope.h"
#include "link/capture.h"
#include "link/setup.h"
#include "measure/measure.h"
#include "platform/graphics/graph.h"
#include "platform/process/fresh.h"
#include "settings/settings.h"

namespace vx {

int16_t trigad = -1;
int16_t pre = 0, post = 0;
int sweeprange = 0;

namespace {

// The measurements of the last sweep recorded: the strip's lines (the
// values of the visit's choice, or their statistics since the visit began),
// and for the files a named value for every column: measure's columns, with
// each channel's over range (1 or 0) and whole cycles (0: mean and RMS over
// the whole sweep) after its values, where they always were.
constexpr int extras = 2;  // overrange, cycles
constexpr int percolumns = mchannelvalues + extras;
constexpr int allcolumns = measurecolumns + 2 * extras;
constexpr int textmax = 40;

sweepmeasure measured;
measurechoice choice;
bool withstats = false;
visitstats stats;
char lines[graphstripmaxlines][measurestripwidth + 1];
const char* linep[graphstripmaxlines];
int nlines = 0;
char names[allcolumns][textmax];
recordvalue values[allcolumns];
int nkept = allcolumns;
// The values whose columns the files keep (sweepfilechoice); all when
// keepall.
bool keepall = true;
bool kept[mvalues];

// Column c of the files as measure's column, or -1 and, for an extra, the
// channel (0, 1) and which extra (0 over range, 1 cycles).
int filecolumnof(int c, int* ch, int* extra) {
    *ch = c < 2 * percolumns ? c / percolumns : -1;
    *extra = -1;
    if (*ch < 0) return 2 * mchannelvalues + (c - 2 * percolumns);
    int k = c % percolumns;
    if (k < mchannelvalues) return *ch * mchannelvalues + k;
    *extra = k - mchannelvalues;
    return -1;
}

void namecolumns() {
    if (names[0][0] != 0) return;
    for (int c = 0; c < allcolumns; ++c) {
        int ch = 0, extra = 0;
        const int i = filecolumnof(c, &ch, &extra);
        if (i >= 0) measurecolumnname(i, names[c], textmax);
        else
            std::snprintf(names[c], textmax, "ch%d_%s", ch + 1,
                          extra == 0 ? "overrange" : "cycles");
    }
}

void measurebuf() {
    const int two = channels != 0 ? 2 : 1;
    measuresweep(buf, 639, two, period, fullscale(sweeprange), &measured);
    visitstatsadd(&stats, &measured);
    nlines = withstats ? measuretablecount(&stats, &choice) : measurestripcount(&measured, &choice);
    if (nlines > graphstripmaxlines) nlines = graphstripmaxlines;
    for (int i = 0; i < nlines; ++i) {
        if (withstats) measuretableline(&stats, &choice, i, lines[i], sizeof lines[i]);
        else measurestripline(&measured, &choice, i, lines[i], sizeof lines[i]);
        linep[i] = lines[i];
    }
    namecolumns();
    nkept = 0;
    for (int c = 0; c < allcolumns; ++c) {
        int ch = 0, extra = 0;
        const int i = filecolumnof(c, &ch, &extra);
        // A choice keeps its values' columns (with their bounds and the
        // delay's resolution), and the extras only with every value.
        if (!keepall && (i < 0 || !kept[measurecolumnwhich(i)])) continue;
        recordvalue& v = values[nkept++];
        v = recordvalue{names[c], 0, false, false};
        if (i >= 0) {
            const measurevalue m = measurecolumnvalue(&measured, i);
            v.v = m.v;
            v.ok = m.ok;
            v.over = m.over;
        } else if (ch < measured.channels) {
            v.v = extra == 0 ? (measured.ch[ch].over ? 1 : 0) : measured.ch[ch].wholecycles;
            v.ok = true;
        }
    }
}

}  // namespace

namespace {

// After the control word: the range read, and the trigger of the settings.
void sweeprangeandtrigger() {
    sweeprange = getconfig() & 0x30;
    voltrange = (float)fullscale(sweeprange);
    sweeptrigger();
}

}  // namespace

void sweepbegin() {
    // The strip's values as VELLOX_MEASURE chose them (checked at start),
    // and their statistics afresh for the visit.
    if (!measurechoose(graphstripchoice(), &choice, nullptr))
        measurechoose(nullptr, &choice, nullptr);
    withstats = graphstripstats();
    visitstatsclear(&stats);
    configvellox(267 - period);
    sweeprangeandtrigger();
}

int sweepsetup() {
    const int status = configunit(267 - period);
    sweeprangeandtrigger();
    return status;
}

void sweeptrigger() {
    trigad = trigthreshold(smode, triglevel, voltrange);
    trigcounts(trigpos, &pre, &post);
}

int16_t sweep(int pass) {
    // A unit that never raises the ready bit would hold the screen for
    // ever with no key looked at; the wait gives up after one second and
    // the visit ends as after a link timeout.
    if (startsweep() < 0) return -2;

    int16_t j;
    if (channels != 0) j = datain2(data, pre, post, trigad, trigslope);
    else j = datain(data, pre, post, trigad, trigslope);
    if (j == -1) return -1;

    // Column 639 takes the position after the newest sample; with the
    // counts above that position is odd, which keeps channel 1 (even
    // ring positions) in the even columns.
    for (int i = 639; i >= 0; i--) {
        buf[i] = data[j & 0x3FF];
        j = (int16_t)(j - 1);
        if (j == -1) j = 1023;
    }

    if (pass == 0) return 0;
    int con = getconfig() & 0x30;
    if (con == sweeprange) return 0;
    sweeprange = con;
    voltrange = (float)fullscale(sweeprange);
    return 1;
}

int16_t sweepretrying(int pass, long* retried) {
    int16_t got = sweep(pass);
    // A key or a signal ends the search without an underrun; a unit that
    // does not answer at all (-2) is no better for a second try.
    for (int n = 0; got == -1 && n < sweepretries; ++n) {
        ++*retried;
        got = sweep(pass);
    }
    return got;
}

void fillsweeprecord(sweeprecord* r) {
    *r = sweeprecord{};
    r->samples = buf;
    r->n = 639;
    r->period = period;
    r->channels = channels != 0 ? 2 : 1;
    r->rangecode = sweeprange;
    r->fullscale = fullscale(sweeprange);
    r->mode = smode;
    r->triglevel = triglevel;
    r->slope = trigslope;
    r->trigpos = trigpos;
    r->triggered = trigad != -1;
    // The trigger sample lies post samples before the newest one, which
    // is in column 638.
    r->trigcolumn = 638 - post;
    const uint32_t first = captured > 639 ? captured - 639 : 0;
    r->startus = sweepat + uint64_t(first) * uint64_t(period);
    measurebuf();
    r->values = values;
    r->nvalues = measured.channels > 0 ? nkept : 0;
    r->allvalues = nkept;
}

void sweepfilechoice(const measurechoice* c) {
    keepall = c == nullptr;
    for (bool& k : kept) k = false;
    if (c != nullptr)
        for (int i = 0; i < c->n; ++i) kept[c->which[i]] = true;
}

const sweepmeasure* sweepmeasurements() { return &measured; }

const visitstats* sweepstats() { return &stats; }

void sweepstatsclear() { visitstatsclear(&stats); }

int sweepstriplines() { return nlines; }

const char* const* sweepstrip() { return linep; }

void resetsweep() {
    trigad = -1;
    pre = post = 0;
    sweeprange = 0;
    measured = sweepmeasure{};
    measurechoose(nullptr, &choice, nullptr);
    withstats = false;
    visitstatsclear(&stats);
    sweepfilechoice(nullptr);
    nkept = allcolumns;
    nlines = 0;
}

namespace {

[[maybe_unused]] const bool fresh = onfresh(freshstage::system, "sweep", resetsweep);

}  // namespace

}  // namespace vx
