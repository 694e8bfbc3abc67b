// SPDX-License-Identifier: GPL-3.0-or-later
// vellox view: the sweeps of a recording (platform/record/recording.h) on
// the live screen with acquisition off. Each sweep stepped to is read, put
// into buf and the settings record as it was taken, and shown as a new
// sweep: drawn, measured, added to the statistics, never recorded. Its
// picture without a screen (--png) comes from the same drawing.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "display/scope.h"
#include "display/sweep.h"
#include "live/live.h"
#include "measure/measure.h"
#include "platform/graphics/graph.h"
#include "platform/process/fresh.h"
#include "platform/record/recording.h"
#include "settings/settings.h"

namespace vx {

namespace {

bool viewing = false;
int atfile = 0;
long atsweep = 0;
recordedsweep read;
sweepmeasure whole;

// Sweep k of file f read into buf, the settings record and the sweep
// shown, and measured into whole; false (the bar says why) when it cannot
// be read.
bool load(int f, long k) {
    if (!recordingread(f, k, &read)) {
        const char* stop = recordingstop(f);
        livesay("%s: %s", recordingname(f), stop[0] != 0 ? stop : "the sweep cannot be read");
        return false;
    }
    atfile = f;
    atsweep = k;
    const int n = read.n < 1 ? 1 : read.n > 640 ? 640 : read.n;
    for (int i = 0; i < 640; ++i) buf[i] = read.samples[i < n ? i : n - 1];
    // The settings record as the sweep was taken, for F7's status line and
    // the markers.
    const long us = std::lround(read.period);
    period = int16_t(us < 1 ? 1 : us > 30000 ? 30000 : us);
    channels = int16_t(read.channels == 2 ? 1 : 0);
    voltrange = float(read.fullscale);
    smode = int16_t(read.mode >= 0 && read.mode <= 2 ? read.mode : 0);
    if (std::isfinite(read.triglevel)) triglevel = float(read.triglevel);
    trigslope = int16_t(read.slope != 0 ? 1 : 0);
    trigpos = int16_t(read.trigpos >= 0 && read.trigpos <= 7 ? read.trigpos : 0);
    livesweep& s = liveshown;
    s.valid = true;
    std::memcpy(s.samples, buf, sizeof s.samples);
    s.period = read.period;
    s.channels = read.channels == 2 ? 2 : 1;
    s.fullscale = float(read.fullscale);
    s.rangecode = read.rangecode;
    s.trigcolumn = read.triggered ? read.trigcolumn : 0;
    s.triggered = read.triggered;
    s.number = read.number > 0 ? read.number : k + 1;
    measuresweep(buf, n < 639 ? n : 639, s.channels, s.period, read.fullscale, &whole);
    return true;
}

// The same, shown as a new sweep (counted: added to the statistics).
bool show(int f, long k, bool counted = true) {
    if (!load(f, k)) return false;
    livenewsweep(&whole, counted);
    return true;
}

}  // namespace

bool liveviewing() { return viewing; }

bool recordedbegin(char* why, int size) {
    viewing = true;
    livenews[0] = 0;
    if (show(0, 0)) return true;
    std::snprintf(why, size_t(size), "%s", livenews);
    return false;
}

void recordedstep(long delta) {
    int f = atfile;
    long k = atsweep + delta;
    // Across the files: back into the ones before, on into the ones after.
    while (k < 0 && f > 0) {
        --f;
        const long n = recordingsweeps(f);
        k += n > 0 ? n : 0;
    }
    for (;;) {
        const long n = recordingsweeps(f);
        if (k < n || f + 1 >= recordingfiles()) {
            if (n <= 0) break;
            if (k >= n) {
                k = n - 1;
                // Past the last sweep there is no more: a file that stops
                // short says where.
                if (recordingstop(f)[0] != 0) livesay("%s %s", recordingname(f), recordingstop(f));
                else livesay("the last sweep");
            }
            break;
        }
        k -= n > 0 ? n : 0;
        ++f;
    }
    if (k < 0) {
        k = 0;
        livesay("the first sweep");
    }
    if (f != atfile || k != atsweep) show(f, k);
}

void recordedend(bool last) {
    if (!last) {
        show(0, 0);
        return;
    }
    int f = recordingfiles() - 1;
    while (f > 0 && recordingsweeps(f) <= 0) --f;
    const long n = recordingsweeps(f);
    if (n > 0) show(f, n - 1);
    if (recordingstop(f)[0] != 0) livesay("%s %s", recordingname(f), recordingstop(f));
}

void recordedstatistics() {
    statsrestart();
    const int shownfile = atfile;
    const long shownsweep = atsweep;
    long n = 0;
    bool readall = true;
    for (int f = 0; f < recordingfiles() && readall; ++f) {
        const long count = recordingsweeps(f);
        for (long k = 0; k < count; ++k) {
            if (f == shownfile && k == shownsweep) continue;
            if (!load(f, k)) {
                readall = false;
                break;
            }
            statsadd(&whole);
            ++n;
        }
    }
    // The sweep that was shown, shown again and counted last, so that the
    // table's newest value is its own.
    if (show(shownfile, shownsweep)) ++n;
    if (readall) livesay("statistics over the recording's %ld sweeps", n);
    livebox = boxtable;
    livetablepage = 0;
}

void recordedbar(char* out, int size) {
    const long n = recordingsweeps(atfile);
    char settings[64];
    std::snprintf(settings, sizeof settings, "%g us %d ch %g V", read.period, read.channels,
                  read.fullscale);
    std::snprintf(out, size_t(size), "VIEW %s  file %d/%d  sweep %ld/%ld  %s  %s",
                  recordingname(atfile), atfile + 1, recordingfiles(), atsweep + 1, n,
                  read.foreign ? "" : settings, read.time[0] != 0 ? read.time : "-");
}

int liveviewpicture(const char* path) {
    graphkeeprows(graphbarmaxlines, graphfootmaxlines);
    int gdriver = 9, gmode = 2;
    initgraph(&gdriver, &gmode, "");
    int status = 0;
    char why[512];
    if (graphresult() != 0) {
        std::fprintf(stderr, "vellox: graphics error: %s\n", grapherrormsg(graphresult()));
        status = 2;
    } else {
        liveshowing->open();
        if (!recordedbegin(why, sizeof why)) {
            std::fprintf(stderr, "vellox: %s\n", why);
            status = 2;
        } else {
            liverefresh();
            if (!graphsavescreenas(path, why, sizeof why)) {
                std::fprintf(stderr, "vellox: %s\n", why);
                status = 2;
            }
        }
        closegraph();
    }
    graphkeeprows(0, 0);
    viewing = false;
    return status;
}

int viewscreen() {
    viewing = true;
    liverunning = false;
    const int status = live();
    viewing = false;
    return status;
}

namespace {

void resetrecorded() {
    viewing = false;
    atfile = 0;
    atsweep = 0;
    read = recordedsweep{};
    whole = sweepmeasure{};
}

[[maybe_unused]] const bool fresh = onfresh(freshstage::system, "recorded", resetrecorded);

}  // namespace

}  // namespace vx
