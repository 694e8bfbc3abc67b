// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's commands and options: one row each, in the order the
// help lists them.
#include "cli/options.h"

#include <cfloat>
#include <cstdio>
#include <cstring>

#include "analyse/analyse.h"
#include "cli/cli.h"
#include "settings/settings.h"

namespace vx {

namespace {

// One row a command, filled by position. cliusage and clihelp walk the rows by index, so their
// order here is the order printed. A row that stops early leaves its remaining fields at their
// defaults: capture names no operands, and its usage line then reads "capture [OPTIONS]", where
// view's reads "view FILE...".
const clicommand commands[] = {
    {"capture", forcapture, "the scope's sweeps, without menu or screen",
     "the scope's acquisition as F7 runs it, every setting from an option.", capturerun},
    {"dvm", fordvm, "the voltmeter's readings as a log",
     "one reading of both inputs about every 303 ms, as F1 takes them.", dvmrun},
    {"scope", forscope, "the live scope, steered while it runs",
     "F7's sweeps in a window or the terminal, steered while they run.", scoperun, true},
    {"view", forview, "recordings opened again on the live screen",
     "recordings (.csv, .sr, .jsonl, numbered series) on the live screen, no acquisition.", viewrun,
     true, "FILE...", viewprepare},
};
constexpr int ncommands = int(sizeof commands / sizeof commands[0]);

// The index of a word is the number stored in smode: 0 continuous, 1 single, 2 normal. capturerun
// ends after one sweep when smode is 1 and applies --timeout only when it is not 0, and
// climodenames takes bit m for word m, so the order must stay. The nullptr ends the list for
// cliexpand, which counts up to it.
const char* const modewords[] = {"continuous", "single", "normal", nullptr};
// The live scope's modes, AUTO first, its own.
const char* const livemodewords[] = {"auto", "normal", "single", "continuous", nullptr};
// The index runs opposite to the setting: "+" is word 0 but sets trigslope to 1 (rising), "-" is
// word 1 and sets it to 0.
const char* const slopewords[] = {"+", "-", nullptr};
// Word i names the address in ports[i], so the two lists must keep the same order and length.
const char* const portwords[] = {"378", "278", "3bc", nullptr};
// Indexed by --port's word: "3bc" is word 2 and gives 0x3BC. No entry may be 0, because a runport
// of 0 means the port of VELLOXII.CFG.
const int16_t ports[] = {0x378, 0x278, 0x3BC};
// The spectrum's windows, analyse's words for them (windowword), in the
// order of their numbers: CliArgs.HelpVersionAndTheSettingsOfAnOption holds
// them to analyse's.
static_assert(windowkinds == 4, "a word for each window");
const char* const windowwords[] = {"hann", "flattop", "blackmanharris", "rectangular", nullptr};

// A run's length or a wait: whole numbers up to a billion, seconds up to a
// year (optkind::seconds).
constexpr long most = 1000000000L;

// A name may have several rows as long as no command is in two of them: --mode and --seconds each
// have one row per command, with their own words or effect. clioptionfor returns the first row
// that matches, so a second row for the same command would never be reached. The % letters in the
// texts are placeholders that cliexpand fills in.
const clioption options[] = {
    {.name = "--period",
     .commands = forcapture | forscope,
     .kind = optkind::whole,
     .arg = "US",
     .lo = 20,
     .hi = 267,
     .help = "sample period, 20 to 267 microseconds (100)",
     .bad = ": a sample period is 20 to 267 microseconds",
     .take =
         [](const clivalue* v) {
             // The row's bounds, 20 to 267, keep the value well inside 16 bits and away from 0,
             // which the division below relies on.
             period = int16_t(v->whole);
             // The rate in samples a second follows from the period in microseconds, so both are
             // set together: 100 gives 10000, 20 gives 50000. It reads the period just stored and
             // must come after it.
             acqrate = float(1000000.0 / period);
         }},
    {.name = "--channels",
     .commands = forcapture | forscope,
     .kind = optkind::whole,
     .arg = "1|2",
     .lo = 1,
     .hi = 2,
     .help = "channels (1)",
     .bad = ": 1 or 2",
     .take = [](const clivalue* v) { channels = int16_t(v->whole - 1); }},
    {.name = "--mode",
     .commands = forcapture,
     .kind = optkind::word,
     .arg = "M",
     .words = modewords,
     .help = "%W (continuous)",
     .bad = ": %W",
     .take = [](const clivalue* v) { smode = int16_t(v->word); }},
    {.name = "--mode",
     .commands = forscope,
     .kind = optkind::word,
     .arg = "M",
     .words = livemodewords,
     .help = "%W (auto: sweeps free when no trigger comes)",
     .bad = ": %W",
     .take = [](const clivalue* v) { runscopemode = v->word; }},
    {.name = "--level",
     .commands = forcapture | forscope,
     .kind = optkind::number,
     .arg = "VOLTS",
     // The settings keep it as a float.
     .numlo = -FLT_MAX,
     .numhi = FLT_MAX,
     .help = "trigger level (0)",
     .bad = ": a number of volts, -3.4e38 to 3.4e38",
     .take = [](const clivalue* v) { triglevel = float(v->number); }},
    {.name = "--slope",
     .commands = forcapture | forscope,
     .kind = optkind::word,
     .arg = "+|-",
     .words = slopewords,
     .help = "trigger slope (+)",
     .bad = ": %W",
     .take = [](const clivalue* v) { trigslope = v->word == 0 ? 1 : 0; }},
    {.name = "--position",
     .commands = forcapture | forscope,
     .kind = optkind::whole,
     .arg = "0..7",
     .lo = 0,
     .hi = 7,
     .help = "trigger position in eighths of the sweep (4)",
     .bad = ": 0 to 7",
     .take = [](const clivalue* v) { trigpos = int16_t(v->whole); }},
    {.name = "--sweeps",
     .commands = forcapture,
     .kind = optkind::whole,
     .arg = "N",
     .lo = 0,
     .hi = most,
     .howlong = true,
     .help = "sweeps to take, 0 for no limit (1)",
     .bad = ": a whole number, 0 for no limit",
     .take = [](const clivalue* v) { runsweeps = v->whole; }},
    {.name = "--readings",
     .commands = fordvm,
     .kind = optkind::whole,
     .arg = "N",
     .lo = 0,
     .hi = most,
     .howlong = true,
     .help = "readings to take, 0 for no limit (0)",
     .bad = ": a whole number, 0 for no limit",
     .take = [](const clivalue* v) { runreadings = v->whole; }},
    {.name = "--seconds",
     .commands = forcapture,
     .kind = optkind::seconds,
     .arg = "S",
     .howlong = true,
     .help = "sweeps for S seconds instead",
     .bad = ": a number of seconds above 0",
     .take =
         [](const clivalue* v) {
             runseconds = v->number;
             // A count of 0 means no limit. Left above 0, it would end the run after that many
             // sweeps, since run() checks the count as well as the time.
             runsweeps = 0;
         }},
    {.name = "--seconds",
     .commands = fordvm,
     .kind = optkind::seconds,
     .arg = "S",
     .howlong = true,
     .help = "readings for S seconds instead",
     .bad = ": a number of seconds above 0",
     .take = [](const clivalue* v) { runseconds = v->number; }},
    {.name = "--timeout",
     .commands = forcapture,
     .kind = optkind::seconds,
     .arg = "S",
     .modes = insingle | innormal,
     .help = "single or normal: give up when no trigger comes in S s",
     .bad = ": a number of seconds above 0",
     .take = [](const clivalue* v) { runtimeout = v->number; }},
    {.name = "--no-wait",
     .commands = forcapture | fordvm,
     .kind = optkind::flag,
     .help = "never wait for the output: what it has no room for is left out and counted "
             "(status 1)",
     .take = [](const clivalue*) { runnowait = true; }},
    {.name = "--measure",
     .commands = forcapture,
     .kind = optkind::choice,
     .arg = "LIST",
     .optional = true,
     .help = "each sweep's measurements in the output: every value, or those of LIST (names "
             "joined by commas: vpp,freq,duty; 1 the strip's)",
     .bad = ": %M, each once",
     .take =
         [](const clivalue* v) {
             runmeasure = true;
             // No text means --measure came without a list. run() then passes no choice to
             // sweepfilechoice, and the records carry every column.
             runeverymeasure = v->text == nullptr;
             // Stored with or without a list, because the --stats table is built from runchoice in
             // both cases.
             runchoice = v->choice;
         }},
    {.name = "--stats",
     .commands = forcapture,
     .kind = optkind::file,
     .arg = "FILE",
     .optional = true,
     .needs = "--measure",
     .help = "the measurements' statistics over the run (now, min, mean, max, sd, n), a table at "
             "its end on standard error or in FILE",
     .bad = ": a file name",
     .take = [](const clivalue* v) { runstats = v->text != nullptr ? v->text : ""; }},
    {.name = "--spectrum",
     .commands = forcapture,
     .kind = optkind::word,
     .arg = "WINDOW",
     .words = windowwords,
     .optional = true,
     .help = "each sweep's spectrum in its JSON line: the frequencies and dBV of each "
             "channel's bins, the window, the bin width and the highest peak; WINDOW %W "
             "(hann). JSON lines only: refused for csv and sr",
     .bad = ": %W",
     .take = [](const clivalue* v) { runspectrum = v->word; }},
    {.name = "-o",
     .commands = forcapture | fordvm,
     .kind = optkind::file,
     .arg = "FILE | -",
     .help = "%O",
     .bad = ": a file name, or - for standard output",
     .take = [](const clivalue* v) { outname = v->text; }},
    {.name = "--format",
     .commands = forcapture | fordvm,
     .kind = optkind::format,
     .arg = "F",
     .help = "%F, where the name does not say (%D)",
     .bad = ": %F",
     .take = [](const clivalue* v) { outformat = v->format; }},
    {.name = "--port",
     .commands = forcapture | fordvm | forscope,
     .kind = optkind::word,
     .arg = "P",
     .words = portwords,
     .anycase = true,
     .help = "%W (else VELLOXII.CFG's, or 278)",
     .bad = ": %W",
     .take = [](const clivalue* v) { runport = ports[v->word]; }},
    {.name = "--fresh",
     .commands = forscope,
     .kind = optkind::flag,
     .help = "the built-in settings, not those the last run saved",
     .take = [](const clivalue*) { runfresh = true; }},
    {.name = "--png",
     .commands = forview,
     .kind = optkind::file,
     .arg = "OUT.png",
     .help = "no screen: the first sweep's picture, as the screen draws it, saved as OUT.png",
     .bad = ": a file name",
     .take = [](const clivalue* v) { runpng = v->text; }},
    {.name = "--help",
     .alias = "-h",
     .commands = forcapture | fordvm | forscope | forview,
     .kind = optkind::help,
     .help = "this help"},
};
constexpr int noptions = int(sizeof options / sizeof options[0]);
static_assert(noptions <= clioptionmax, "cliargs notes each option given in clioptionmax flags");

// Appends text to out (size bytes), cut short when it does not fit.
void append(char* out, size_t size, const char* text) {
    // The end is found from the text already there, so out must hold a terminated string before
    // the first call. With size 8 and "abcde" in out, 3 bytes are left, and appending "xyz" gives
    // "abcdexy".
    const size_t at = std::strlen(out);
    std::snprintf(out + at, size - at, "%s", text);
}

// The words of a list, "a, b or c".
void putlist(char* out, size_t size, const char* const* words, int n, const char* last) {
    // The separator goes before each word but the first, and last replaces the comma before the
    // final one: three words give "a, b or c", two "a or b", one stands alone, and none leaves out
    // unchanged.
    for (int i = 0; i < n; ++i) {
        if (i > 0) append(out, size, i + 1 == n ? last : ", ");
        append(out, size, words[i]);
    }
}

}  // namespace

int clicommandcount() { return ncommands; }
const clicommand* clicommandat(int i) { return i >= 0 && i < ncommands ? &commands[i] : nullptr; }
const clicommand* clicommandnamed(const char* name) {
    // By reference, since the address returned must be that of the table's row and not of a copy
    // that ends with the loop.
    for (const clicommand& c : commands)
        if (std::strcmp(c.name, name) == 0) return &c;
    return nullptr;
}

int clioptioncount() { return noptions; }
const clioption* clioptionat(int i) { return i >= 0 && i < noptions ? &options[i] : nullptr; }
// cmd selects the rows by their command bits, so "--mode" finds the capture row or the live
// scope's row depending on the command. The name must match exactly, case included; an alias such
// as -h counts as the name.
const clioption* clioptionfor(unsigned cmd, const char* name) {
    for (const clioption& o : options)
        if ((o.commands & cmd) != 0 &&
            (std::strcmp(o.name, name) == 0 || (o.alias && std::strcmp(o.alias, name) == 0)))
            return &o;
    return nullptr;
}

// cmd must be a single command's bit, as it is compared whole with fordvm. A format suits the
// voltmeter when it can write a reading; for the other commands either way of writing sweeps, to a
// file or to the stream, is enough.
bool cliwrites(unsigned cmd, const outputformat* f) {
    if (cmd == fordvm) return f->reading != nullptr;
    return f->sweepfile != nullptr || f->streamsweep != nullptr;
}

namespace {

// The names of the formats the command writes, "csv, sr or jsonl".
void putformats(unsigned cmd, char* out, size_t size) {
    const char* names[8];
    int n = 0;
    // The second condition keeps names within its 8 places; formats past the eighth would be left
    // out of the list.
    for (int i = 0; i < formatcount() && n < 8; ++i)
        if (cliwrites(cmd, formatat(i))) names[n++] = formatat(i)->name;
    putlist(out, size, names, n, " or ");
}

// What -o takes for the command: each format's file, without a counter and
// with one, and what each holds.
void putfiles(unsigned cmd, char* out, size_t size) {
    auto holds = [](formatspan s) { return s == formatspan::run ? "the run" : "one sweep"; };
    for (int i = 0; i < formatcount(); ++i) {
        const outputformat* f = formatat(i);
        if (!cliwrites(cmd, f)) continue;
        // A format whose extension one before it has is chosen by --format
        // alone: the name says the other.
        if (formatoffile(f->extensions[0]) != f) continue;
        const char* ext = f->extensions[0];
        // For an extension .x whose plain file holds one sweep, the second form gives "FILE.x (one
        // sweep) or FILE%d.x (a file a sweep)". The doubled %% leaves a literal %d for the reader
        // to type.
        char part[160];
        // The voltmeter's log is one file for the run, whatever the format.
        if (cmd == fordvm || f->counted == formatspan::run)
            std::snprintf(part, sizeof part, "FILE%s (%s; %%d numbers the runs)", ext,
                          holds(cmd == fordvm ? formatspan::run : f->plain));
        else
            std::snprintf(part, sizeof part, "FILE%s (%s) or FILE%%d%s (a file a sweep)", ext,
                          holds(f->plain), ext);
        // The comma depends on whether out already has text, not on the index, since formats may
        // have been skipped. It works because the help of -o is %O alone: text before the
        // placeholder would put a comma ahead of the first format.
        if (out[0] != 0) append(out, size, ", ");
        append(out, size, part);
    }
    append(out, size, ", or - for standard output (the default)");
}

}  // namespace

// Copies text into out and replaces %F, %O, %D, %M and %W with lists made from the tables, so the
// help follows the tables when they change. Another character after a % is copied as it stands,
// the % included. size must be at least 1, and a result too long for out is cut short without
// notice.
void cliexpand(const clioption* o, unsigned cmd, const char* text, char* out, size_t size) {
    out[0] = 0;
    for (const char* p = text; *p != 0; ++p) {
        // strchr also finds the terminating zero of its string, so a % at the very end of text
        // would match. The last test prevents that; without it p would step onto the terminator
        // and the loop would run on past it.
        if (*p == '%' && std::strchr("FODWM", p[1]) != nullptr && p[1] != 0) {
            ++p;
            // The list depends on cmd, so one row shared by capture and dvm reads differently in
            // the help of each.
            if (*p == 'F') putformats(cmd, out, size);
            else if (*p == 'O') putfiles(cmd, out, size);
            else if (*p == 'D') append(out, size, formatat(0)->name);
            else if (*p == 'M') {
                char names[400];
                measurechoicenames(names, sizeof names);
                append(out, size, names);
            } else {
                // A row without words leaves n at 0, and putlist then never touches the null list.
                int n = 0;
                while (o->words != nullptr && o->words[n] != nullptr) ++n;
                putlist(out, size, o->words, n, " or ");
            }
            // p stands on the placeholder's letter here, and the loop's own step moves past it.
            continue;
        }
        const char c[2] = {*p, 0};
        append(out, size, c);
    }
}

// Names the modes whose bits are set, in the order of modewords: bits 1 and 2 (value 6) give
// "single or normal", and 0 gives an empty string. Bits above 2 are ignored.
void climodenames(unsigned modes, char* out, size_t size) {
    const char* names[3];
    int n = 0;
    for (int m = 0; m < 3; ++m)
        if (modes & (1u << m)) names[n++] = modewords[m];
    // Needed before putlist, because append looks for the end of what out already holds.
    out[0] = 0;
    putlist(out, size, names, n, " or ");
}

}  // namespace vx
