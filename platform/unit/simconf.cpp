// SPDX-License-Identifier: GPL-3.0-or-later
// The VELLOX_SIM parser: a pure function from text to settings, so that a
// malformed list is refused before anything is touched.
#include "platform/unit/simconf.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "platform/files/quote.h"

namespace vx {

namespace {

// A whole word must convert; from_chars ignores the locale, so "2.4" reads
// the same whatever LC_NUMERIC the terminal set.
bool number(std::string_view s, double* v) {
    if (s.empty()) return false;
    // One sign at most: from_chars takes a '-' but not a '+', so "+-5"
    // would read as -5 once the '+' is gone.
    if (s.front() == '+') {
        s.remove_prefix(1);
        if (s.empty() || s.front() == '-' || s.front() == '+') return false;
    }
    double d = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
    if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(d)) return false;
    *v = d;
    return true;
}

bool whole(std::string_view s, uint64_t* v) {
    if (s.empty()) return false;
    uint64_t n = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc() || p != s.data() + s.size()) return false;
    *v = n;
    return true;
}

bool wholein(std::string_view s, uint64_t lo, uint64_t hi, int64_t* v) {
    uint64_t n = 0;
    if (!whole(s, &n) || n < lo || n > hi) return false;
    *v = static_cast<int64_t>(n);
    return true;
}

bool rangeword(std::string_view s, int* code) {
    if (s == "12") *code = 0x30;
    else if (s == "6") *code = 0x10;
    else if (s == "2.4") *code = 0x20;
    else if (s == "0") *code = 0x00;
    else return false;
    return true;
}

// Bounds that keep the arithmetic of the wave forms meaningful; the
// conversion clamps any voltage to the sample scale anyway.
constexpr double maxvolts = 1000;
constexpr double maxhz = 1e6;

bool volts(std::string_view s, double* v) { return number(s, v) && std::fabs(*v) <= maxvolts; }

// An optional field after the offset, told by its unit: "25%" the duty
// (square only, the share of the cycle at the top, between 0 and 100 %),
// "90deg" the phase (any wave but noise: the wave starts that far into its
// cycle, so +90deg leads by a quarter period). Each at most once.
bool tagword(std::string_view s, simwave wave, simsignal* r, bool* duty, bool* phase) {
    double v = 0;
    if (s.ends_with("%")) {
        if (*duty || wave != simwave::square) return false;
        if (!number(s.substr(0, s.size() - 1), &v) || v <= 0 || v >= 100) return false;
        r->duty = v / 100;
        *duty = true;
        return true;
    }
    if (s.ends_with("deg")) {
        if (*phase || wave == simwave::noise) return false;
        if (!number(s.substr(0, s.size() - 3), &v) || std::fabs(v) > 360) return false;
        r->phase = v;
        *phase = true;
        return true;
    }
    return false;
}

bool signalword(std::string_view s, simsignal* sig) {
    constexpr int most = 6;  // WAVE:HZ:PEAK:OFFSET and two tagged fields
    std::string_view part[most];
    int n = 0;
    while (n < most) {
        size_t c = s.find(':');
        part[n++] = s.substr(0, c);
        if (c == std::string_view::npos) break;
        s.remove_prefix(c + 1);
        if (n == most) return false;  // one colon too many
    }
    simsignal r;
    if (part[0] == "dc") {
        if (n != 2) return false;
        r.wave = simwave::dc;
        return volts(part[1], &r.offset) && (*sig = r, true);
    }
    if (part[0] == "sine") r.wave = simwave::sine;
    else if (part[0] == "square") r.wave = simwave::square;
    else if (part[0] == "triangle") r.wave = simwave::triangle;
    else if (part[0] == "saw") r.wave = simwave::saw;
    else if (part[0] == "noise") r.wave = simwave::noise;
    else return false;
    if (n < 3) return false;
    if (!number(part[1], &r.hz) || r.hz <= 0 || r.hz > maxhz) return false;
    if (!volts(part[2], &r.peak) || r.peak < 0) return false;
    if (n >= 4 && !volts(part[3], &r.offset)) return false;
    bool duty = false, phase = false;
    for (int i = 4; i < n; ++i)
        if (!tagword(part[i], r.wave, &r, &duty, &phase)) return false;
    *sig = r;
    return true;
}

// ---- the value of each key ----------------------------------------------------

// range=12|6|2.4|0, or A/B@N: A for the first N sweeps, then B.
bool rangevalue(std::string_view val, simconf* s) {
    size_t slash = val.find('/');
    if (slash == std::string_view::npos) {
        int code = 0;
        if (!rangeword(val, &code)) return false;
        s->rangefirst = s->rangelater = code;
        s->rangesweeps = -1;
        return true;
    }
    size_t at = val.find('@', slash);
    if (at == std::string_view::npos) return false;
    int a = 0, b = 0;
    int64_t n = 0;
    if (!rangeword(val.substr(0, slash), &a) ||
        !rangeword(val.substr(slash + 1, at - slash - 1), &b) ||
        !wholein(val.substr(at + 1), 0, INT32_MAX, &n))
        return false;
    s->rangefirst = a;
    s->rangelater = b;
    s->rangesweeps = n;
    return true;
}

// 0 or 1, into a flag.
bool bitvalue(std::string_view val, bool* flag) {
    if (val != "0" && val != "1") return false;
    *flag = val == "1";
    return true;
}

bool dualvalue(std::string_view val, simconf* s) { return bitvalue(val, &s->dual); }

bool lowbitsvalue(std::string_view val, simconf* s) { return bitvalue(val, &s->lowbits); }

// strict=0|1, and that the list named it (a test's default gives way to it).
bool strictvalue(std::string_view val, simconf* s) {
    if (!bitvalue(val, &s->strict)) return false;
    s->strictset = true;
    return true;
}

bool ch1value(std::string_view val, simconf* s) { return signalword(val, &s->ch1); }

bool ch2value(std::string_view val, simconf* s) { return signalword(val, &s->ch2); }

// fault=none|dead|stall:N|noready.
bool faultvalue(std::string_view val, simconf* s) {
    int64_t n = 0;
    if (val == "none") s->fault = simfault::none;
    else if (val == "dead") s->fault = simfault::dead;
    else if (val == "noready") s->fault = simfault::noready;
    else if (val.starts_with("stall:") && wholein(val.substr(6), 0, INT64_MAX, &n)) {
        s->fault = simfault::stall;
        s->stallafter = n;
    } else return false;
    return true;
}

bool fifovalue(std::string_view val, simconf* s) {
    int64_t n = 0;
    if (!wholein(val, 1, 65536, &n)) return false;
    s->fifo = static_cast<int>(n);
    return true;
}

// At least 1: on the virtual clock the port accesses are what moves time,
// and every bounded wait of the link needs time to move.
bool iocostvalue(std::string_view val, simconf* s) {
    int64_t n = 0;
    if (!wholein(val, 1, 100, &n)) return false;
    s->iocost = static_cast<int>(n);
    return true;
}

bool clockvalue(std::string_view val, simconf* s) {
    if (val == "real") s->virtualclock = false;
    else if (val == "virtual") s->virtualclock = true;
    else return false;
    return true;
}

bool seedvalue(std::string_view val, simconf* s) { return whole(val, &s->seed); }

bool pausesvalue(std::string_view val, simconf* s) {
    if (val == "forgive") s->forgivepauses = true;
    else if (val == "overrun") s->forgivepauses = false;
    else return false;
    return true;
}

// ---- the keys ------------------------------------------------------------------

// Each key, what its value must be (said when it is not), and the parser of
// its value, in the order the message for an unknown key lists them.
struct simkey {
    const char* key;
    const char* wants;
    bool (*value)(std::string_view val, simconf* s);
};
constexpr const char* signalwants =
    "wants dc:V or WAVE:HZ:PEAK[:OFFSET[:DUTY%][:PHASEdeg]], WAVE sine, square, triangle, saw or "
    "noise";
constexpr simkey simkeys[] = {
    {"range", "range wants 12, 6, 2.4 or 0, or A/B@N (e.g. 12/6@4)", rangevalue},
    {"dual", "wants 0 or 1", dualvalue},
    {"ch1", signalwants, ch1value},
    {"ch2", signalwants, ch2value},
    {"fault", "fault wants none, dead, stall:N or noready", faultvalue},
    {"fifo", "fifo wants a whole number from 1 to 65536", fifovalue},
    {"iocost", "iocost wants whole microseconds from 1 to 100", iocostvalue},
    {"lowbits", "wants 0 or 1", lowbitsvalue},
    {"clock", "clock wants real or virtual", clockvalue},
    {"seed", "seed wants a whole number", seedvalue},
    {"pauses", "pauses wants forgive or overrun", pausesvalue},
    {"strict", "strict wants 0 or 1", strictvalue},
};

// "unknown key (range, dual, ...)": every key of the table.
std::string unknownkey() {
    std::string s = "unknown key (";
    for (const simkey& k : simkeys) {
        if (&k != simkeys) s += ", ";
        s += k.key;
    }
    return s + ")";
}

// One key=value word into *s; on failure *why says what the key wants.
bool word(std::string_view w, simconf* s, std::string* why) {
    size_t eq = w.find('=');
    if (eq == std::string_view::npos) {
        *why = "not key=value";
        return false;
    }
    std::string_view key = w.substr(0, eq), val = w.substr(eq + 1);
    for (const simkey& k : simkeys) {
        if (key != k.key) continue;
        if (k.value(val, s)) return true;
        *why = k.wants;
        return false;
    }
    *why = unknownkey();
    return false;
}

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

bool parsesimconf(const char* text, simconf* out, std::string* err) {
    simconf s;
    std::string_view t = text ? text : "";
    while (!t.empty()) {
        while (!t.empty() && space(t.front())) t.remove_prefix(1);
        size_t len = 0;
        while (len < t.size() && !space(t[len])) ++len;
        if (len == 0) break;
        std::string_view w = t.substr(0, len);
        t.remove_prefix(len);
        std::string why;
        if (!word(w, &s, &why)) {
            if (err) {
                *err = "bad VELLOX_SIM word \"";
                err->append(shownword(w));
                err->append("\": ");
                err->append(why);
            }
            return false;
        }
    }
    *out = s;
    return true;
}

double simfullscale(int rangecode) {
    switch (rangecode & 0x30) {
    case 0x30: return 12.0;
    case 0x10: return 6.0;
    default: return 2.4;
    }
}

}  // namespace vx
