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

// The measurements of the last sweep recorded: the strip's lines, and for
// the files a named value for every column of a two-channel sweep: each
// channel's values (named by measurecolumnname), its over range (1 or 0) and
// its whole cycles (0: mean and RMS over the whole sweep), then delay and phase.
constexpr int extras = 2;  // overrange, cycles
constexpr int percolumns = mchannelvalues + extras;
constexpr int allcolumns = 2 * percolumns + (mvalues - mchannelvalues);
constexpr int textmax = 40;

sweepmeasure measured;
char lines[graphstripmaxlines][measurestripwidth + 1];
const char* linep[graphstripmaxlines];
int nlines = 0;
char names[allcolumns][textmax];
recordvalue values[allcolumns];

// Column c of the files as measure's column (or -1) and, for an extra, the
// channel and which extra.
int measurecolumnof(int c, int* ch, int* extra) {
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
        const int i = measurecolumnof(c, &ch, &extra);
        if (i >= 0) measurecolumnname(i, names[c], textmax);
        else
            std::snprintf(names[c], textmax, "ch%d_%s", ch + 1,
                          extra == 0 ? "overrange" : "cycles");
    }
}

void measurebuf() {
    const int two = channels != 0 ? 2 : 1;
    measuresweep(buf, 639, two, period, voltrange, &measured);
    nlines = measurestripcount(&measured);
    if (nlines > graphstripmaxlines) nlines = graphstripmaxlines;
    for (int i = 0; i < nlines; ++i) {
        measurestripline(&measured, i, lines[i], sizeof lines[i]);
        linep[i] = lines[i];
    }
    namecolumns();
    for (int c = 0; c < allcolumns; ++c) {
        int ch = 0, extra = 0;
        const int i = measurecolumnof(c, &ch, &extra);
        recordvalue& v = values[c];
        v = recordvalue{names[c], 0, false, false};
        if (i >= 0) {
            const int which =
                i < 2 * mchannelvalues ? i % mchannelvalues : mdelay + (i - 2 * mchannelvalues);
            const measurevalue m = measureget(&measured, i < 2 * mchannelvalues ? ch : 0, which);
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
    voltrange = fullscale(sweeprange);
    sweeptrigger();
}

}  // namespace

void sweepbegin() {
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
    voltrange = fullscale(sweeprange);
    return 1;
}

void fillsweeprecord(sweeprecord* r) {
    *r = sweeprecord{};
    r->samples = buf;
    r->n = 639;
    r->period = period;
    r->channels = channels != 0 ? 2 : 1;
    r->rangecode = sweeprange;
    r->fullscale = voltrange;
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
    r->nvalues = measured.channels == 2 ? allcolumns : measured.channels == 1 ? percolumns : 0;
    r->allvalues = allcolumns;
}

const sweepmeasure* sweepmeasured() { return &measured; }

int sweepstriplines() { return nlines; }

const char* const* sweepstrip() { return linep; }

void resetsweep() {
    trigad = -1;
    pre = post = 0;
    sweeprange = 0;
    measured = sweepmeasure{};
    nlines = 0;
}

namespace {

[[maybe_unused]] const bool fresh = onfresh(freshstage::system, "sweep", resetsweep);

}  // namespace

}  // namespace vx
