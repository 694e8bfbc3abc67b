// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's run: what both commands set up (the decode table, the
// port, the output), then the command.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/cli.h"
#include "config/config.h"
#include "link/lookup.h"
#include "platform/console/keyboard.h"
#include "platform/record/record.h"
#include "platform/record/stream.h"
#include "settings/settings.h"

namespace vx {

namespace {

bool endswith(const char* s, const char* ext) {
    const size_t n = std::strlen(ext), len = std::strlen(s);
    if (len < n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = s[len - n + i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != ext[i]) return false;
    }
    return true;
}

cliformat formatofname(const char* name) {
    if (endswith(name, ".csv")) return cliformat::csv;
    if (endswith(name, ".sr")) return cliformat::sr;
    if (endswith(name, ".jsonl")) return cliformat::jsonl;
    return cliformat::none;
}

const char* formatword(cliformat f) {
    switch (f) {
    case cliformat::csv: return "csv";
    case cliformat::sr: return "sr";
    case cliformat::jsonl: return "jsonl";
    default: return "none";
    }
}

// The output: a file a sweep through the recorder (.csv, .sr), or the
// stream (standard output, or one file for the run). 0, or 2 after the
// message.
int openoutput() {
    char shown[400];
    const char* name = cliword(outname, shown, sizeof shown);
    const bool stdout_ = std::strcmp(outname, "-") == 0;
    const cliformat byname = stdout_ ? cliformat::none : formatofname(outname);
    if (outformat != cliformat::none && byname != cliformat::none && outformat != byname) {
        clitell("-o %s: the name says %s, --format says %s", name, formatword(byname),
                formatword(outformat));
        return 2;
    }
    cliformat f = outformat != cliformat::none ? outformat : byname;
    if (f == cliformat::none) {
        if (!stdout_) {
            clitell("-o %s: the name ends in neither .csv, .sr nor .jsonl: --format says which",
                    name);
            return 2;
        }
        f = cliformat::csv;
    }
    std::string err;
    if (f == cliformat::sr && (stdout_ || command == clicmd::dvm)) {
        clitell(command == clicmd::dvm ? "-o %s: the voltmeter writes csv or jsonl"
                                       : "-o %s: a sigrok session is a file a sweep: name it "
                                         "FILE.sr",
                name);
        return 2;
    }
    if (command == clicmd::capture && !stdout_ && f != cliformat::jsonl) {
        outfiles = true;
        if (!recordopen(outname, f == cliformat::sr ? recordformat::sr : recordformat::csv, "-o",
                        &err)) {
            clitell("%s", err.c_str());
            return 2;
        }
        return 0;
    }
    outfiles = false;
    if (!streamopen(outname, f == cliformat::jsonl ? streamformat::jsonl : streamformat::csv,
                    command == clicmd::dvm, "-o", &err)) {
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
    int status = command == clicmd::capture ? capturerun() : dvmrun();
    if (!streamclose() && status == 0) {
        if (const char* why = streamfailure()) clitell("%s", why);
        status = 1;
    }
    // What the output did not take in time (the writer had no slot free):
    // the run's output is incomplete.
    if (const int missed = streammissed(); missed > 0) {
        const char* name = streamname()[0] != 0 ? streamname() : "standard output";
        char shown[400];
        clitell("-o: %d %s not written: %s did not keep up", missed,
                command == clicmd::dvm ? (missed == 1 ? "reading was" : "readings were")
                                       : (missed == 1 ? "sweep was" : "sweeps were"),
                cliword(name, shown, sizeof shown));
        if (status == 0) status = 1;
    }
    streamprogressend();
    return status;
}

}  // namespace vx
