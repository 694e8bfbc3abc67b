// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's run: what both commands set up (the decode table, the
// port, the output), then the command.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/cli.h"
#include "cli/options.h"
#include "config/config.h"
#include "link/lookup.h"
#include "platform/console/console.h"
#include "platform/console/keyboard.h"
#include "platform/files/ledger.h"
#include "platform/files/quote.h"
#include "platform/process/clock.h"
#include "platform/record/format.h"
#include "platform/record/record.h"
#include "platform/record/stream.h"
#include "settings/settings.h"

namespace vx {

namespace {

// The extensions of every format, ".csv, .sr nor .jsonl", for the message of
// a name that ends in none of them.
void putextensions(char* out, size_t size) {
    out[0] = 0;
    // Each extension once: a format that shares one with a format before
    // it is chosen by --format alone.
    const char* ends[8];
    int n = 0;
    for (int i = 0; i < formatcount() && n < 8; ++i)
        if (formatoffile(formatat(i)->extensions[0]) == formatat(i))
            ends[n++] = formatat(i)->extensions[0];
    for (int i = 0; i < n; ++i) {
        const size_t at = std::strlen(out);
        std::snprintf(out + at, size - at, "%s%s",
                      i == 0       ? ""
                      : i + 1 == n ? " nor "
                                   : ", ",
                      ends[i]);
    }
}

// Whether the run may take more than one sweep.
bool morethanone() { return smode != 1 && (runsweeps != 1 || runseconds > 0); }

// The output: a file a sweep through the recorder (a format whose file of
// -o holds one sweep), or the stream (standard output, or one file for the
// run). 0, or 2 after the message.
int openoutput() {
    char shown[shownwordmax];
    const char* name = shownwordinto(outname, shown, sizeof shown);
    const bool tostdout = std::strcmp(outname, "-") == 0;
    const bool dvm = runcommand->bit == fordvm;
    const outputformat* byname = tostdout ? nullptr : formatoffile(outname);
    if (outformat != nullptr && byname != nullptr && !formattakes(outformat, outname)) {
        clitell("-o %s: the name says %s, --format says %s", name, byname->name, outformat->name);
        return 2;
    }
    const outputformat* f = outformat != nullptr ? outformat : byname;
    if (f == nullptr) {
        if (!tostdout) {
            char all[128];
            putextensions(all, sizeof all);
            clitell("-o %s: the name ends in neither %s: --format says which", name, all);
            return 2;
        }
        f = formatat(0);
    }
    if (!cliwrites(runcommand->bit, f)) {
        char names[128];
        cliexpand(nullptr, runcommand->bit, "%F", names, sizeof names);
        clitell("-o %s: the voltmeter writes %s", name, names);
        return 2;
    }
    if (f->measuresonly && !runmeasure) {
        clitell("--format %s writes the measurements alone: give --measure too", f->name);
        return 2;
    }
    if (runspectrum >= 0 && !f->spectrum) {
        // The spectrum has other rows than the samples (a bin each): a CSV
        // table or a session has no place for it.
        const outputformat* with = nullptr;
        for (int i = 0; i < formatcount() && with == nullptr; ++i)
            if (formatat(i)->spectrum) with = formatat(i);
        if (with != nullptr)
            clitell("--spectrum: %s has no place for a spectrum: -o FILE%s or --format %s", f->name,
                    with->extensions[0], with->name);
        else clitell("--spectrum: %s has no place for a spectrum", f->name);
        return 2;
    }
    if (tostdout && !f->stream) {
        clitell("-o %s: %s is a file a sweep: name it FILE%s", name, f->sweeps.what,
                f->extensions[0]);
        return 2;
    }
    std::string err;
    recordtarget t;
    const bool counted = !tostdout && recordparse(outname, &t, &err) && t.counted;
    const formatspan span = dvm || tostdout ? formatspan::run : counted ? f->counted : f->plain;
    if (span == formatspan::sweep && !counted && morethanone()) {
        // A file that holds one sweep, for a run of more: each would
        // replace the last. The name with a counter before its extension.
        std::string numbered = outname;
        const size_t ext = std::strlen(f->extensions[0]);
        const size_t at =
            nameendswith(outname, f->extensions[0]) ? numbered.size() - ext : numbered.size();
        numbered.insert(at, "%d");
        char again[shownwordmax];
        clitell("-o %s: %s holds one sweep; for more, number the files: -o %s", name,
                f->sweeps.what, shownwordinto(numbered.c_str(), again, sizeof again));
        return 2;
    }
    if (span == formatspan::sweep) {
        filepersweep = true;
        if (!recordopen(outname, f, "-o", &err)) {
            clitell("%s", err.c_str());
            return 2;
        }
        return 0;
    }
    filepersweep = false;
    if (!streamopen(outname, f, dvm, "-o", &err)) {
        clitell("%s", err.c_str());
        return 2;
    }
    return 0;
}

}  // namespace

bool clioutputroom() {
    if (runnowait) return true;
    // A signal queues a key: a run waiting for its reader ends as a sweep
    // waiting for its trigger does; so does the run's time.
    auto stop = [] { return kbhit() != 0 || (runendus != 0 && nowus() >= runendus); };
    const bool measures = runmeasure && std::strcmp(outname, "-") != 0;
    if (filepersweep) return recordroom(stop) && (!measures || streamroom(1, stop));
    return streamroom(measures ? 2 : 1, stop);
}

uint64_t runlimitus(double seconds) {
    const double us = std::ceil(seconds * 1e6);
    return us < 1 ? 1 : uint64_t(us);
}

void clitell(const char* fmt, ...) {
    streamprogressend();
    char line[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    std::fprintf(stderr, "vellox: %s\n", line);
}

int clirun() {
    if (runcommand->screen) return runcommand->run();
    makelookup();
    // The port as the menu has it: VELLOXII.CFG in the current directory
    // (which, when it is missing, says so on the screen and waits for a
    // key: it is given one), unless --port chose it.
    if (runport != 0) {
        dataport = runport;
        setstatusport();
    } else {
        keypush(0x1C0D);
        rdconfig();
        keyreset();
    }
    if (int st = openoutput(); st != 0) return st;
    if (runstats != nullptr && runstats[0] != 0) {
        std::string err;
        if (!summaryopen(runstats, "--stats", &err)) {
            clitell("%s", err.c_str());
            return 2;
        }
    }
    int status = runcommand->run();
    // What the output could not take, or did not take in time (the writer
    // had no slot free): the run's output is incomplete. Told once: a
    // failure in the run was told when it ended the run.
    const bool closed = streamclose(status != 0);
    if ((!closed || ledgermissed(streamledger()) > 0) && status == 0) status = 1;
    streamreport();
    return status;
}

}  // namespace vx
