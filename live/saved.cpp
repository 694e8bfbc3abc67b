// SPDX-License-Identifier: GPL-3.0-or-later
// The live screen's state kept between runs: scope.conf in the user's
// configuration directory, a first line that says what it is, then one
// setting a line, name=value. Read whole or not at all: a line that is not
// one of ours, or a value out of its range, keeps every default, and the
// file is then left as it is.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "live/live.h"
#include "platform/files/statefile.h"
#include "platform/files/textfile.h"
#include "platform/process/fresh.h"
#include "settings/settings.h"

namespace vx {

namespace {

const char magic[] = "# vellox scope state 1";
char path[4096];
bool pathknown = false;
// Why the file was not taken (the file is then left alone), or why it
// could not be written.
char note[600];
bool leavealone = false;

// The settings as read, applied only when every line was good.
struct state {
    int16_t period, channels, slope, position;
    float level;
    int mode;
    livecursors cur;
};

const char* const modes[] = {"auto", "normal", "single", "free"};

bool whole(const char* v, long lo, long hi, long* out) {
    char* end = nullptr;
    if (v[0] == 0) return false;
    const long n = std::strtol(v, &end, 10);
    if (*end != 0 || n < lo || n > hi) return false;
    *out = n;
    return true;
}

bool onoff(const char* v, bool* out) {
    if (std::strcmp(v, "on") == 0) *out = true;
    else if (std::strcmp(v, "off") == 0) *out = false;
    else return false;
    return true;
}

// One name=value line into s; false when it is not a line of ours.
bool takeline(char* line, state* s) {
    char* eq = std::strchr(line, '=');
    if (eq == nullptr) return false;
    *eq = 0;
    const char* name = line;
    const char* v = eq + 1;
    long n = 0;
    if (std::strcmp(name, "period") == 0) {
        if (!whole(v, 20, 267, &n)) return false;
        s->period = int16_t(n);
    } else if (std::strcmp(name, "channels") == 0) {
        if (!whole(v, 1, 2, &n)) return false;
        s->channels = int16_t(n - 1);
    } else if (std::strcmp(name, "mode") == 0) {
        int m = -1;
        for (int i = 0; i < 4; ++i)
            if (std::strcmp(v, modes[i]) == 0) m = i;
        if (m < 0) return false;
        s->mode = m;
    } else if (std::strcmp(name, "level") == 0) {
        char* end = nullptr;
        const double d = std::strtod(v, &end);
        if (v[0] == 0 || *end != 0 || !std::isfinite(d) || d < -12 || d > 12) return false;
        s->level = float(d);
    } else if (std::strcmp(name, "slope") == 0) {
        if (std::strcmp(v, "rising") == 0) s->slope = 1;
        else if (std::strcmp(v, "falling") == 0) s->slope = 0;
        else return false;
    } else if (std::strcmp(name, "position") == 0) {
        if (!whole(v, 0, 7, &n)) return false;
        s->position = int16_t(n);
    } else if (std::strcmp(name, "cursors") == 0) {
        if (!onoff(v, &s->cur.on)) return false;
    } else if (std::strcmp(name, "gate") == 0) {
        if (!onoff(v, &s->cur.gate)) return false;
    } else if (std::strcmp(name, "t1") == 0 || std::strcmp(name, "t2") == 0) {
        if (!whole(v, 0, 638, &n)) return false;
        s->cur.t[name[1] - '1'] = int(n);
    } else if (std::strcmp(name, "v1") == 0 || std::strcmp(name, "v2") == 0) {
        if (!whole(v, 0, 255, &n)) return false;
        s->cur.v[name[1] - '1'] = int(n);
    } else if (std::strcmp(name, "ref") == 0) {
        if (!refread(v)) return false;
    } else if (std::strcmp(name, "levelchannel") == 0) {
        if (!whole(v, 1, 2, &n)) return false;
        s->cur.vch = int(n - 1);
    } else {
        return false;
    }
    return true;
}

// The file is not taken, and not written at exit either: the line at exit
// says why (lineno 0: the file as a whole).
void refuse(int lineno, const char* why) {
    char where[400];
    stateshown(path, where, sizeof where);
    char at[32] = "";
    if (lineno > 0) std::snprintf(at, sizeof at, " line %d:", lineno);
    (void)std::snprintf(
        note, sizeof note,
        "%s:%s %s; the live scope started from its defaults and left the file as it is", where, at,
        why);
    leavealone = true;
}

}  // namespace

void savedread() {
    pathknown = statepath("scope.conf", path, sizeof path);
    if (!pathknown) return;
    textfile* f = textfileopen(path);
    if (f == nullptr) return;  // none yet: the defaults, and a file at exit
    state s{period, channels, trigslope, trigpos, triglevel, livemode, livecur};
    char line[2048];
    int lineno = 0;
    bool good = true;
    while (good && textfilereadline(line, sizeof line, f)) {
        ++lineno;
        const size_t n = std::strlen(line);
        if (n > 0 && line[n - 1] != '\n' && n + 1 == sizeof line) {
            refuse(lineno, "a line too long to be one of ours");
            good = false;
            break;
        }
        if (n > 0 && line[n - 1] == '\n') line[n - 1] = 0;
        if (lineno == 1) {
            if (std::strcmp(line, magic) != 0) {
                refuse(0, "not a state file of vellox's live scope");
                good = false;
            }
            continue;
        }
        if (line[0] == 0) continue;
        if (!takeline(line, &s)) {
            refuse(lineno, "not a setting of the live scope");
            good = false;
        }
    }
    textfileclose(f);
    if (good && lineno == 0) {
        refuse(0, "an empty file, not a state file of vellox's live scope");
        good = false;
    }
    if (!good) {
        refforget();
        return;
    }
    liverefshown = liveref.valid;
    // What an option gave stays as it gave it.
    if (!liveasked.period) {
        period = s.period;
        acqrate = float(1000000.0 / period);
    }
    if (!liveasked.channels) channels = s.channels;
    if (!liveasked.slope) trigslope = s.slope;
    if (!liveasked.position) trigpos = s.position;
    if (!liveasked.level) triglevel = s.level;
    if (!liveasked.mode) livemode = s.mode;
    livecur = s.cur;
}

void savedwrite() {
    // With --fresh the file was not read: its place is worked out here.
    if (!pathknown) pathknown = statepath("scope.conf", path, sizeof path);
    if (!pathknown || leavealone) return;
    char text[2048];
    int n = std::snprintf(
        text, sizeof text,
        "%s\nperiod=%d\nchannels=%d\nmode=%s\nlevel=%.4f\nslope=%s\nposition=%d\ncursors=%s\n"
        "t1=%d\nt2=%d\nv1=%d\nv2=%d\nlevelchannel=%d\ngate=%s\n",
        magic, period, channels + 1, modes[livemode & 3], double(triglevel),
        trigslope != 0 ? "rising" : "falling", trigpos, livecur.on ? "on" : "off", livecur.t[0],
        livecur.t[1], livecur.v[0], livecur.v[1], livecur.vch + 1, livecur.gate ? "on" : "off");
    // REF, one line of its settings and counts.
    if (n > 0 && n < int(sizeof text) && liveref.valid) {
        char ref[1400];
        if (refwrite(ref, sizeof ref) > 0)
            n += std::snprintf(text + n, sizeof text - size_t(n), "ref=%s\n", ref);
    }
    char why[512];
    if (n > 0 && !statesave(path, magic, text, size_t(n), why, sizeof why))
        std::snprintf(note, sizeof note, "the live scope's settings were not saved: %s", why);
}

const char* savednote() { return note[0] != 0 ? note : nullptr; }

namespace {

void resetsaved() {
    path[0] = 0;
    pathknown = false;
    note[0] = 0;
    leavealone = false;
}

[[maybe_unused]] const bool fresh = onfresh(freshstage::system, "saved", resetsaved);

}  // namespace

}  // namespace vx
