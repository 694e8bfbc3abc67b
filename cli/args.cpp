// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's arguments read against the option table: the command,
// its options into the settings record and the run's choices, the help and
// the version.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/cli.h"
#include "cli/options.h"
#include "platform/files/quote.h"
#include "platform/process/fresh.h"
#include "settings/settings.h"

#ifndef VELLOX_VERSION
#define VELLOX_VERSION "unknown"
#endif

namespace vx {

const clicommand* runcommand = nullptr;
long runsweeps = 1;
double runseconds = 0;
double runtimeout = 0;
long runreadings = 0;
const char* outname = "-";
const outputformat* outformat = nullptr;
bool runmeasure = false;
measurechoice runchoice{};
bool runeverymeasure = false;
int runspectrum = -1;
const char* runstats = nullptr;
bool runnowait = false;
uint64_t runendus = 0;
int16_t runport = 0;
int runscopemode = -1;
bool runfresh = false;
const char* runpng = nullptr;
const char* runfiles[runfilemax];
int runfilecount = 0;
bool filepersweep = false;

namespace {

// The options given to the command asked for, a flag a row of the table.
bool given[clioptionmax];

// The wrong argument (lead, the word in quotes, then why), the usage,
// status 2.
int bad(const char* lead, const char* word, const char* why) {
    std::fputs("vellox: ", stderr);
    std::fputs(lead, stderr);
    if (word != nullptr) {
        char shown[shownwordmax];
        std::fputs(" \"", stderr);
        std::fputs(shownwordinto(word, shown, sizeof shown), stderr);
        std::fputs("\"", stderr);
    }
    std::fputs(why, stderr);
    std::fputs("\n", stderr);
    char usage[1024];
    cliusage(usage, sizeof usage);
    std::fputs(usage, stderr);
    std::fputs("vellox --help tells more.\n", stderr);
    return 2;
}

// Text on standard output (the help, the version): 0, or 1 with one line
// when it could not be written.
int say(const char* asked, const char* text) {
    std::fputs(text, stdout);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    std::fprintf(stderr, "vellox: %s: cannot write standard output: %s\n", asked,
                 std::strerror(errno));
    return 1;
}

int help(const char* asked) {
    static char text[8192];
    clihelp(text, sizeof text);
    return say(asked, text);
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

bool sameword(const char* a, const char* b, bool anycase) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (; *a != 0 && *b != 0; ++a, ++b)
        if (anycase ? lower(*a) != lower(*b) : *a != *b) return false;
    return *a == *b;
}

// The value read as the row says; false when it is not one it takes.
bool readvalue(const clioption* o, unsigned cmd, const char* text, clivalue* v) {
    *v = clivalue{text, 0, 0, 0, nullptr, {}};
    // An optional value left out.
    if (o->optional && text == nullptr) {
        if (o->kind == optkind::choice) measurechoose("all", &v->choice, nullptr);
        return true;
    }
    switch (o->kind) {
    case optkind::whole: return wholenumber(text, o->lo, o->hi, &v->whole);
    case optkind::number:
        return decimalnumber(text, &v->number) && v->number >= o->numlo && v->number <= o->numhi;
    case optkind::seconds:
        // Above 0 and at most a year.
        return decimalnumber(text, &v->number) && v->number > 0 && v->number <= 366.0 * 86400;
    case optkind::word:
        for (int i = 0; o->words[i] != nullptr; ++i)
            if (sameword(text, o->words[i], o->anycase)) {
                v->word = i;
                return true;
            }
        return false;
    case optkind::format:
        v->format = formatnamed(text);
        return v->format != nullptr && cliwrites(cmd, v->format);
    case optkind::file: return text[0] != 0;
    case optkind::choice: return text[0] != 0 && measurechoose(text, &v->choice, nullptr);
    case optkind::flag:
    case optkind::help: return true;
    }
    return false;
}

// What the options given say together: how long, and the mode. -1, or the
// status after the message (one line for an option the mode makes
// meaningless: the usage would not help).
int together(const clicommand* c, const bool* seen) {
    // The scope's mode matters to a command that takes it.
    const bool hasmode = clioptionfor(c->bit, "--mode") != nullptr;
    const clioption* howlong[2] = {nullptr, nullptr};
    for (int i = 0; i < clioptioncount(); ++i) {
        const clioption* o = clioptionat(i);
        if (!seen[i]) continue;
        if (o->howlong) howlong[howlong[0] == nullptr ? 0 : 1] = o;
        // An option of the scope's trigger means nothing in a mode without one.
        const unsigned mode = 1u << smode;
        if (hasmode && o->modes != 0 && (o->modes & mode) == 0) {
            char modes[64];
            climodenames(o->modes, modes, sizeof modes);
            char in[32];
            climodenames(mode, in, sizeof in);
            std::fprintf(stderr, "vellox: %s means nothing in %s mode (only in %s)\n", o->name, in,
                         modes);
            return 2;
        }
    }
    for (int i = 0; i < clioptioncount(); ++i) {
        const clioption* o = clioptionat(i);
        if (!seen[i] || o->needs == nullptr) continue;
        const clioption* need = clioptionfor(c->bit, o->needs);
        if (need != nullptr && !seen[need - clioptionat(0)]) {
            std::fprintf(stderr, "vellox: %s needs %s\n", o->name, o->needs);
            return 2;
        }
    }
    if (howlong[1] != nullptr) {
        char both[64];
        std::snprintf(both, sizeof both, "%s and %s", howlong[0]->name, howlong[1]->name);
        return bad(both, nullptr, ": one of them says how long");
    }
    if (hasmode && smode == 1 && howlong[0] != nullptr &&
        (std::strcmp(howlong[0]->name, "--sweeps") != 0 || runsweeps != 1))
        return bad("--mode single", nullptr, " takes one sweep (--mode normal takes more)");
    return -1;
}

// A word that names no command: the commands listed.
int unknowncommand(const char* word) {
    if (word[0] == '-') return bad("unknown option", word, "");
    char which[96] = " (";
    for (int i = 0; i < clicommandcount(); ++i) {
        const size_t at = std::strlen(which);
        const char* sep = i == 0 ? "" : i + 1 == clicommandcount() ? " or " : ", ";
        std::snprintf(which + at, sizeof which - at, "%s%s", sep, clicommandat(i)->name);
    }
    std::strncat(which, ")", sizeof which - std::strlen(which) - 1);
    return bad("unknown command", word, which);
}

// An option the command does not take: named as the command's when another
// command takes it.
int unknownoption(const clicommand* c, const char* word, const char* name) {
    char why[32] = "";
    for (int k = 0; k < clicommandcount(); ++k)
        if (clioptionfor(clicommandat(k)->bit, name) != nullptr)
            std::snprintf(why, sizeof why, " for %s", c->name);
    return bad("unknown option", word, why);
}

// The option's name of an argument, --name=VALUE (value set), --name or -o
// (value nullptr); false when it is too long to be any option's.
bool optionname(const char* a, char* name, size_t size, const char** value) {
    const char* eq = std::strchr(a, '=');
    *value = nullptr;
    if (std::strncmp(a, "--", 2) == 0 && eq != nullptr && size_t(eq - a) < size) {
        std::snprintf(name, size, "%.*s", int(eq - a), a);
        *value = eq + 1;
        return true;
    }
    if (std::strlen(a) >= size) return false;
    std::snprintf(name, size, "%s", a);
    return true;
}

}  // namespace

int cliargs(int argc, char** argv) {
    resetcli();
    if (argc < 2) return -1;
    const char* word = argv[1];
    if (std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0) return help(word);
    if (std::strcmp(word, "--version") == 0) return say(word, "vellox " VELLOX_VERSION "\n");
    const clicommand* c = clicommandnamed(word);
    if (c == nullptr) return unknowncommand(word);

    bool* seen = given;
    bool operands = false;  // after "--": every word a file's name
    for (int i = 2; i < argc; ++i) {
        // A command that takes files: a word that is no option names one.
        if (c->operands != nullptr &&
            (operands || argv[i][0] != '-' || std::strcmp(argv[i], "-") == 0)) {
            if (runfilecount == runfilemax) {
                std::fprintf(stderr, "vellox: more than %d files: give their pattern instead\n",
                             runfilemax);
                return 2;
            }
            runfiles[runfilecount++] = argv[i];
            continue;
        }
        if (c->operands != nullptr && std::strcmp(argv[i], "--") == 0) {
            operands = true;
            continue;
        }
        char name[32];
        const char* value = nullptr;
        if (!optionname(argv[i], name, sizeof name, &value))
            return bad("unknown option", argv[i], "");
        const clioption* o = clioptionfor(c->bit, name);
        if (o == nullptr) return unknownoption(c, argv[i], name);
        if (o->kind == optkind::help) return help(name);
        const int row = int(o - clioptionat(0));
        if (seen[row]) {
            // One line: the option is right, only once too many.
            std::fprintf(stderr, "vellox: %s is given twice\n", o->name);
            return 2;
        }
        seen[row] = true;
        const bool flag = o->kind == optkind::flag;
        if (flag && value != nullptr) return bad(name, nullptr, " takes no value");
        if (!flag && !o->optional && value == nullptr) {
            if (i + 1 >= argc) return bad(name, nullptr, " needs a value");
            value = argv[++i];
        }
        clivalue v;
        if (!readvalue(o, c->bit, flag ? "" : value, &v)) {
            char why[256];
            cliexpand(o, c->bit, o->bad, why, sizeof why);
            return bad(o->name, value, why);
        }
        o->take(&v);
    }
    if (int st = together(c, seen); st >= 0) return st;
    if (c->operands != nullptr && runfilecount == 0) {
        std::fprintf(stderr, "vellox: %s needs %s (vellox %s --help)\n", c->name, c->operands,
                     c->name);
        return 2;
    }
    runcommand = c;
    if (c->prepare != nullptr)
        if (int st = c->prepare(); st != 0) return st;
    return -1;
}

bool cligiven(const char* name) {
    if (runcommand == nullptr) return false;
    const clioption* o = clioptionfor(runcommand->bit, name);
    return o != nullptr && given[o - clioptionat(0)];
}

// vellox view --png draws without a screen, as a command.
bool clionscreen() { return runcommand != nullptr && runcommand->screen && runpng == nullptr; }

void resetcli() {
    for (bool& g : given) g = false;
    runcommand = nullptr;
    runsweeps = 1;
    runseconds = 0;
    runtimeout = 0;
    runreadings = 0;
    outname = "-";
    outformat = nullptr;
    runmeasure = false;
    runchoice = measurechoice{};
    runeverymeasure = false;
    runspectrum = -1;
    runstats = nullptr;
    runnowait = false;
    runendus = 0;
    runport = 0;
    runscopemode = -1;
    runfresh = false;
    runpng = nullptr;
    runfilecount = 0;
    filepersweep = false;
}

namespace {
[[maybe_unused]] const bool fresh = onfresh(freshstage::system, "args", resetcli);
}  // namespace

}  // namespace vx
