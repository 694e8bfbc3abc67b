// SPDX-License-Identifier: GPL-3.0-or-later
// vellox capture: the scope's sweeps as F7 takes them (the same set-up,
// capture, trigger search and copy: display/sweep), written instead of
// drawn.
#include <cstdio>
#include <cstring>
#include <string>

#include "analyse/analyse.h"
#include "cli/cli.h"
#include "display/sweep.h"
#include "link/capture.h"
#include "platform/console/console.h"
#include "platform/console/keyboard.h"
#include "platform/files/ledger.h"
#include "platform/process/clock.h"
#include "platform/process/fresh.h"
#include "platform/record/format.h"
#include "platform/record/record.h"
#include "platform/record/stream.h"
#include "settings/settings.h"

namespace vx {

namespace {

constexpr int esc = 0x011B;
constexpr int enter = 0x1C0D;

// The two ends a run's clock sets: when the sweep in hand gives its
// trigger up (--timeout) and when the run is over (--seconds, runendusus);
// 0 for none.
// When one passes, the wait hook queues a key, which ends a trigger search
// as a person's key ends it on the screen.
uint64_t giveup = 0;
// Sweeps that a data underrun lost and that were taken again.
long retried = 0;
enum class ended { none, timeout, time };
ended why = ended::none;

void watchclock() {
    if (why != ended::none) return;
    const uint64_t now = nowus();
    if (giveup != 0 && now >= giveup) why = ended::timeout;
    else if (runendus != 0 && now >= runendus) why = ended::time;
    else return;
    keypush(esc);
}

// The spectrum of each channel of the sweep in hand (--spectrum), worked
// out in fixed storage: nothing is allocated a sweep, the transform's
// plans being made before the first.
recordspectrum spectra;
spectrum channelspectrum;

// The spectrum of a blank sweep of each channel count, before the run: the
// transform's first run of a length plans it (and allocates), so that no
// sweep of the run does.
bool spectrumready() {
    static const uint8_t blank[640] = {};
    return spectrumofsweep(blank, 639, 1, 0, 100, 1, runspectrum, &channelspectrum) &&
           spectrumofsweep(blank, 639, 2, 0, 100, 1, runspectrum, &channelspectrum);
}

// The spectra of r's channels into spectra; false when the transform
// could not be had.
bool fillspectrum(const sweeprecord* r) {
    std::snprintf(spectra.window, sizeof spectra.window, "%s", windowword(runspectrum));
    spectra.channels = r->channels;
    spectra.bins = 0;
    spectra.step = 0;
    for (int ch = 0; ch < r->channels; ++ch) {
        spectrum* s = &channelspectrum;
        if (!spectrumofsweep(r->samples, r->n, r->channels, ch, r->period, r->fullscale,
                             runspectrum, s) ||
            s->bins > recordbinmax)
            return false;
        spectra.bins = s->bins;
        spectra.step = s->step;
        for (int k = 0; k < s->bins; ++k) spectra.dbv[ch][k] = spectrumdbv(s->level[k]);
        spectra.peak[ch] = s->peak;
        spectra.peakhz[ch] = s->peakhz;
        spectra.peakdbv[ch] = s->peakdbv;
    }
    return true;
}

const char* slopeword() { return trigslope ? "rising" : "falling"; }

void progress(long done, uint64_t since) {
    char line[96];
    const double s = double(nowus() - since) / 1e6;
    if (runsweeps > 0 && runseconds == 0)
        std::snprintf(line, sizeof line, "vellox: sweep %ld of %ld", done, runsweeps);
    else if (runseconds > 0)
        std::snprintf(line, sizeof line, "vellox: %ld sweeps, %.1f of %g s", done, s, runseconds);
    else std::snprintf(line, sizeof line, "vellox: %ld sweeps, %.1f s", done, s);
    streamprogress(line);
}

// The statistics of the run's measurements (--stats): a table of the
// values --measure names, on standard error or in the file given. False
// when the file could not be written (told).
bool summary() {
    if (runstats == nullptr) return true;
    const visitstats* s = sweepstats();
    static char text[8192];
    const bool tofile = runstats[0] != 0;
    int n = std::snprintf(text, sizeof text, "%sstatistics of %d sweep%s%s\n",
                          tofile ? "# vellox " : "vellox: ", s->sweeps, s->sweeps == 1 ? "" : "s",
                          tofile ? "" : ":");
    for (int i = 0; i < measuretablecount(s, &runchoice) && n >= 0 && size_t(n) < sizeof text;
         ++i) {
        char line[measurestripwidth + 1];
        measuretableline(s, &runchoice, i, line, sizeof line);
        n += std::snprintf(text + n, sizeof text - size_t(n), "%s\n", line);
    }
    const size_t len = n < 0 ? 0 : size_t(n) < sizeof text ? size_t(n) : sizeof text - 1;
    if (!tofile) {
        streamprogressend();
        std::fwrite(text, 1, len, stderr);
        return true;
    }
    std::string err;
    if (summarywrite(text, len, &err)) return true;
    clitell("%s", err.c_str());
    return false;
}

int run() {
    const bool wanttwo = channels != 0;
    // The values the records carry: every column with --measure alone, a
    // list's own with --measure=LIST.
    sweepfilechoice(runmeasure && !runeverymeasure ? &runchoice : nullptr);
    // configvellox shows the unit's status byte and waits for a key, as on
    // F7: the key is given, and the exchange with the unit is F7's.
    keypush(enter);
    sweepbegin();
    keyreset();
    if (wanttwo && channels == 0) clitell("the unit has no second channel: channel 1 only");
    if (smode != 0 && trigad == -1)
        clitell("the trigger level %g V lies outside the %g V range: the sweeps run free",
                static_cast<double>(triglevel), static_cast<double>(voltrange));

    if (runspectrum >= 0 && !spectrumready()) {
        clitell("--spectrum: the transform could not be planned");
        return 1;
    }

    const uint64_t since = nowus();
    runendus = runseconds > 0 ? since + runlimitus(runseconds) : 0;
    long done = 0;
    for (int pass = 0;; pass = 1) {
        // The unit waits while the output has no room: a slow reader or
        // disk slows the run down, and no sweep taken is lost.
        if (!clioutputroom()) break;  // a signal, or the run's time is over
        giveup = runtimeout > 0 && smode != 0 ? nowus() + runlimitus(runtimeout) : 0;
        const long before = retried;
        const int16_t got = sweepretrying(pass, &retried);
        giveup = 0;
        if (got == -1) {
            // The tries of this sweep are told here, not as sweeps taken
            // again.
            retried = before;
            clitell(
                "data underrun: the unit stopped answering in the sweep, %d times in a row (a "
                "longer --period, a lower sample rate, may help)",
                sweepretries + 1);
            return 1;
        }
        if (got == -2) {
            clitell("no answer from the unit: the sweep's ready bit never came");
            return 1;
        }
        // A key ended the trigger search (the ring as it stood): no sweep
        // to keep, as on the screen.
        if (endedbykey != 0) {
            if (why == ended::timeout) {
                clitell("no trigger within %g s (level %g V %s)", runtimeout,
                        static_cast<double>(triglevel), slopeword());
                return 1;
            }
            break;  // a signal, or the run's time is over
        }
        sweeprecord r;
        fillsweeprecord(&r);
        r.number = ++done;
        // The scope's record carries the sweep's measurements; they go
        // into the output only when asked for.
        if (!runmeasure) r.nvalues = r.allvalues = 0;
        if (runspectrum >= 0) {
            if (!fillspectrum(&r)) {
                clitell("--spectrum: no spectrum of sweep %ld (%d columns)", done, r.n);
                return 1;
            }
            r.spectrum = &spectra;
        }
        if (filepersweep) {
            recordsweep(&r);
            // A file that could not be written ends the run: the next
            // sweeps would fare no better (a full disk, a directory gone).
            // The way out tells why.
            if (ledgerfailed(recordledger())) return 1;
        } else if (!streamsweep(&r)) {
            streamreport();
            return 1;
        }
        // With the sweeps in a file, standard output has their measurements
        // (unless the file has them alone).
        const bool measuresonly = outformat != nullptr && outformat->measuresonly;
        if (runmeasure && !measuresonly && std::strcmp(outname, "-") != 0 && !streammeasures(&r)) {
            streamreport();
            return 1;
        }
        progress(done, since);
        if (smode == 1) break;
        if (runsweeps > 0 && done >= runsweeps) break;
        if (runendus != 0 && nowus() >= runendus) break;
        // The timeout passed while the trigger came: its key is no stop.
        if (why != ended::none) {
            keyreset();
            why = ended::none;
        }
        if (kbhit()) break;  // a signal: the sweep in hand is done
    }
    // The files are written on the writer's thread: wait for them (a few
    // seconds at most on a stalled disk), then a failure or a sweep the disk
    // did not take fails the run; both are told on the way out.
    if (filepersweep && ledgerlost(recordledger())) return 1;
    return 0;
}

}  // namespace

void resetcapturerun() {
    giveup = runendus = 0;
    why = ended::none;
    retried = 0;
}

int capturerun() {
    resetcapturerun();
    addwaithook(watchclock);
    int status = run();
    removewaithook(watchclock);
    streamprogressend();
    // Told, but no failure: every sweep asked for is whole in the output.
    if (retried == 1) clitell("1 sweep lost to a data underrun was taken again");
    else if (retried > 1) clitell("%ld sweeps lost to a data underrun were taken again", retried);
    if (!summary() && status == 0) status = 1;
    return status;
}

namespace {
[[maybe_unused]] const bool fresh = onfresh(freshstage::system, "capturerun", resetcapturerun);
}  // namespace

}  // namespace vx
