// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's run: what both commands set up (the decode table, the
// port, the output), then the command.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/cli.h"
#include "cli/options.h"
#include "config/config.h"
#include "link/lookup.h"
#include "platform/console/keyboard.h"
#include "platform/files/ledger.h"
#include "platform/files/quote.h"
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
    if (tostdout && !f->stream) {
        clitell("-o %s: %s is a file a sweep: name it FILE%s", name, f->sweeps.what,
                f->extensions[0]);
        return 2;
    }
    std::string err;
    if (!dvm && !tostdout && f->span == formatspan::sweep) {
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
    const bool closed = streamclose();
    if ((!closed || ledgermissed(streamledger()) > 0) && status == 0) status = 1;
    streamreport();
    return status;
}

}  // namespace vx
