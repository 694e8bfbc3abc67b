// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's arguments: the command, its options into the settings
// record and the run's choices, the help, the usage and the version.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/cli.h"
#include "platform/process/fresh.h"
#include "settings/settings.h"

#ifndef VELLOX_VERSION
#define VELLOX_VERSION "unknown"
#endif

namespace vx {

clicmd command = clicmd::none;
long runsweeps = 1;
double runseconds = 0;
double runtimeout = 0;
long runreadings = 0;
const char* outname = "-";
cliformat outformat = cliformat::none;
bool runmeasure = false;
int16_t runport = 0;
bool outfiles = false;

namespace {

const char* usage =
    "usage: vellox                    the menu (in a terminal, or a window)\n"
    "       vellox capture [OPTIONS]  the scope's sweeps, without menu or screen\n"
    "       vellox dvm [OPTIONS]      the voltmeter's readings as a log\n"
    "       vellox --help | --version\n";

const char* help =
    "\n"
    "capture: the scope's acquisition as F7 runs it, every setting from an option.\n"
    "  --period US          sample period, 20 to 267 microseconds (100)\n"
    "  --channels 1|2       channels (1)\n"
    "  --mode M             continuous, single or normal (continuous)\n"
    "  --level VOLTS        trigger level (0)\n"
    "  --slope +|-          trigger slope (+)\n"
    "  --position 0..7      trigger position in eighths of the sweep (4)\n"
    "  --sweeps N           sweeps to take, 0 for no limit (1)\n"
    "  --seconds S          sweeps for S seconds instead\n"
    "  --timeout S          single or normal: give up when no trigger comes in S s\n"
    "  --measure            each sweep's measurements in the output\n"
    "  -o FILE | -          FILE.csv, FILE.sr (one file a sweep; %d or %0Nd numbers\n"
    "                       them, else FILE holds the last), FILE.jsonl (the run), or\n"
    "                       - for standard output (the default)\n"
    "  --format F           csv, sr or jsonl, where the name does not say (csv)\n"
    "  --port P             378, 278 or 3bc (else VELLOXII.CFG's, or 278)\n"
    "dvm: one reading of both inputs about every 303 ms, as F1 takes them.\n"
    "  --readings N         readings to take, 0 for no limit (0)\n"
    "  --seconds S          readings for S seconds instead\n"
    "  -o FILE | -          FILE.csv or FILE.jsonl (%d numbers the runs), or -\n"
    "  --format F           csv or jsonl, where the name does not say (csv)\n"
    "  --port P             as for capture\n"
    "Ctrl+C or SIGTERM ends a run after the sweep or reading in hand, with every\n"
    "file complete; the status is then 128 + the signal (130 for Ctrl+C).\n"
    "Status: 0 done, 1 the unit failed (or an output could not be written), 2 a bad\n"
    "argument or target.\n"
    "Variables: VELLOX_UNIT (sim, ppdev, io), VELLOX_SIM (the simulated unit),\n"
    "VELLOX_PARPORT (the ppdev device), VELLOX_REALTIME (1: real-time captures).\n"
    "vellox(1) tells more.\n";

// The wrong argument (lead, the word in quotes, then why), the usage,
// status 2.
int bad(const char* lead, const char* word, const char* why) {
    std::fputs("vellox: ", stderr);
    std::fputs(lead, stderr);
    if (word != nullptr) {
        char shown[400];
        std::fputs(" \"", stderr);
        std::fputs(cliword(word, shown, sizeof shown), stderr);
        std::fputs("\"", stderr);
    }
    std::fputs(why, stderr);
    std::fputs("\n", stderr);
    std::fputs(usage, stderr);
    std::fputs("vellox --help tells more.\n", stderr);
    return 2;
}

bool wholenumber(const char* s, long lo, long hi, long* out) {
    if (s[0] == 0) return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(s, &end, 10);
    if (*end != 0 || errno != 0 || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// A decimal number, finite ("inf" and "nan" are no time or level).
bool decimalnumber(const char* s, double* out) {
    if (s[0] == 0) return false;
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(s, &end);
    if (*end != 0 || errno != 0 || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

// Seconds of a run or a wait: above 0 and at most a year.
bool secondsof(const char* s, double* out) {
    return decimalnumber(s, out) && *out > 0 && *out <= 366.0 * 86400;
}

}  // namespace

const char* cliword(const char* word, char* out, size_t size) {
    size_t at = 0, n = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(word);
         *p != 0 && at + 8 < size; ++p, ++n) {
        if (n == 80) {
            std::memcpy(out + at, "...", 3);
            at += 3;
            break;
        }
        if (*p < 0x20 || *p >= 0x7f || *p == '\\') {
            std::snprintf(out + at, size - at, "\\x%02x", *p);
            at += 4;
        } else {
            out[at++] = char(*p);
        }
    }
    if (size > 0) out[at < size ? at : size - 1] = 0;
    return out;
}

int cliargs(int argc, char** argv) {
    resetcli();
    if (argc < 2) return -1;
    const char* cmd = argv[1];
    if (std::strcmp(cmd, "--help") == 0 || std::strcmp(cmd, "-h") == 0) {
        std::fputs(usage, stdout);
        std::fputs(help, stdout);
        return 0;
    }
    if (std::strcmp(cmd, "--version") == 0) {
        std::fputs("vellox " VELLOX_VERSION "\n", stdout);
        return 0;
    }
    if (std::strcmp(cmd, "capture") == 0) command = clicmd::capture;
    else if (std::strcmp(cmd, "dvm") == 0) command = clicmd::dvm;
    else if (cmd[0] == '-') return bad("unknown option", cmd, "");
    else return bad("unknown command", cmd, " (capture or dvm)");
    const bool capture = command == clicmd::capture;

    bool gotsweeps = false, gotseconds = false;
    for (int i = 2; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            std::fputs(usage, stdout);
            std::fputs(help, stdout);
            command = clicmd::none;
            return 0;
        }
        // --name VALUE, --name=VALUE or -o VALUE.
        char name[32];
        const char* value = nullptr;
        const char* eq = std::strchr(a, '=');
        if (std::strncmp(a, "--", 2) == 0 && eq != nullptr && size_t(eq - a) < sizeof name) {
            std::snprintf(name, sizeof name, "%.*s", int(eq - a), a);
            value = eq + 1;
        } else {
            if (std::strlen(a) >= sizeof name) return bad("unknown option", a, "");
            std::snprintf(name, sizeof name, "%s", a);
        }
        const bool flag = std::strcmp(name, "--measure") == 0;
        const bool known =
            flag || std::strcmp(name, "-o") == 0 || std::strcmp(name, "--format") == 0 ||
            std::strcmp(name, "--port") == 0 || std::strcmp(name, "--seconds") == 0 ||
            (capture &&
             (std::strcmp(name, "--period") == 0 || std::strcmp(name, "--channels") == 0 ||
              std::strcmp(name, "--mode") == 0 || std::strcmp(name, "--level") == 0 ||
              std::strcmp(name, "--slope") == 0 || std::strcmp(name, "--position") == 0 ||
              std::strcmp(name, "--sweeps") == 0 || std::strcmp(name, "--timeout") == 0)) ||
            (!capture && std::strcmp(name, "--readings") == 0);
        if (!known || (flag && !capture))
            return bad("unknown option", a, capture ? "" : " for dvm");
        if (flag) {
            if (value != nullptr) return bad(name, nullptr, " takes no value");
            runmeasure = true;
            continue;
        }
        if (value == nullptr) {
            if (i + 1 >= argc) return bad(name, nullptr, " needs a value");
            value = argv[++i];
        }
        long n = 0;
        double d = 0;
        if (std::strcmp(name, "--period") == 0) {
            if (!wholenumber(value, 20, 267, &n))
                return bad("--period", value, ": a sample period is 20 to 267 microseconds");
            period = int16_t(n);
            acqrate = float(1000000.0 / period);
        } else if (std::strcmp(name, "--channels") == 0) {
            if (!wholenumber(value, 1, 2, &n)) return bad("--channels", value, ": 1 or 2");
            channels = int16_t(n - 1);
        } else if (std::strcmp(name, "--mode") == 0) {
            if (std::strcmp(value, "continuous") == 0) smode = 0;
            else if (std::strcmp(value, "single") == 0) smode = 1;
            else if (std::strcmp(value, "normal") == 0) smode = 2;
            else return bad("--mode", value, ": continuous, single or normal");
        } else if (std::strcmp(name, "--level") == 0) {
            if (!decimalnumber(value, &d)) return bad("--level", value, ": a number of volts");
            triglevel = float(d);
        } else if (std::strcmp(name, "--slope") == 0) {
            if (std::strcmp(value, "+") == 0) trigslope = 1;
            else if (std::strcmp(value, "-") == 0) trigslope = 0;
            else return bad("--slope", value, ": + or -");
        } else if (std::strcmp(name, "--position") == 0) {
            if (!wholenumber(value, 0, 7, &n)) return bad("--position", value, ": 0 to 7");
            trigpos = int16_t(n);
        } else if (std::strcmp(name, "--sweeps") == 0) {
            if (!wholenumber(value, 0, 1000000000L, &n))
                return bad("--sweeps", value, ": a whole number, 0 for no limit");
            runsweeps = n;
            gotsweeps = true;
        } else if (std::strcmp(name, "--readings") == 0) {
            if (!wholenumber(value, 0, 1000000000L, &n))
                return bad("--readings", value, ": a whole number, 0 for no limit");
            runreadings = n;
            gotsweeps = true;
        } else if (std::strcmp(name, "--seconds") == 0) {
            if (!secondsof(value, &d))
                return bad("--seconds", value, ": a number of seconds above 0");
            runseconds = d;
            gotseconds = true;
        } else if (std::strcmp(name, "--timeout") == 0) {
            if (!secondsof(value, &d))
                return bad("--timeout", value, ": a number of seconds above 0");
            runtimeout = d;
        } else if (std::strcmp(name, "-o") == 0) {
            if (value[0] == 0) return bad("-o", value, ": a file name, or - for standard output");
            outname = value;
        } else if (std::strcmp(name, "--format") == 0) {
            if (std::strcmp(value, "csv") == 0) outformat = cliformat::csv;
            else if (std::strcmp(value, "jsonl") == 0) outformat = cliformat::jsonl;
            else if (capture && std::strcmp(value, "sr") == 0) outformat = cliformat::sr;
            else return bad("--format", value, capture ? ": csv, sr or jsonl" : ": csv or jsonl");
        } else if (std::strcmp(name, "--port") == 0) {
            if (std::strcmp(value, "378") == 0) runport = 0x378;
            else if (std::strcmp(value, "278") == 0) runport = 0x278;
            else if (std::strcmp(value, "3bc") == 0 || std::strcmp(value, "3BC") == 0)
                runport = 0x3BC;
            else return bad("--port", value, ": 378, 278 or 3bc");
        }
    }
    if (gotsweeps && gotseconds)
        return bad(capture ? "--sweeps and --seconds" : "--readings and --seconds", nullptr,
                   ": one of them says how long");
    if (capture && smode == 1 && (gotseconds || (gotsweeps && runsweeps != 1)))
        return bad("--mode single", nullptr, " takes one sweep (--mode normal takes more)");
    if (gotseconds) runsweeps = 0;
    return -1;
}

void resetcli() {
    command = clicmd::none;
    runsweeps = 1;
    runseconds = 0;
    runtimeout = 0;
    runreadings = 0;
    outname = "-";
    outformat = cliformat::none;
    runmeasure = false;
    runport = 0;
    outfiles = false;
}

namespace {
[[maybe_unused]] const bool fresh = onfresh(freshstage::system, "args", resetcli);
}  // namespace

}  // namespace vx
