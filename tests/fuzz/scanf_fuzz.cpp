// SPDX-License-Identifier: GPL-3.0-or-later
// The console's typed lines and their "%d" and "%f" conversions, through the
// menu's F3 and F6 prompts and directly, on arbitrary typed bytes, mixed with
// presses of F2, F4 and F5. The input is a list of steps: a byte chooses the
// step, and the prompts take the bytes up to the next line break as the keys
// typed. After every step the settings hold their invariants and equal what
// a model kept here predicts: the keys' wraps, and the line as the console
// edits it (Backspace removes, other control keys are dropped, at most 127
// characters) converted by the rules of the prompts: "%d" as C's strtol
// with the result saturated to 16 bits; "%f" a decimal number only (a sign,
// digits with an optional fraction or a fraction alone, an exponent when
// digits follow its e; no "inf", "nan" or hexadecimal), as strtof reads that
// number. A blank line is white space the conversion skips: the prompt waits
// for the next line, which the step then types as "0".
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "link/lookup.h"
#include "panel/menu.h"
#include "platform/console/console.h"
#include "platform/console/keys.h"
#include "platform/terminal/keymap.h"
#include "platform/unit/sim.h"
#include "settings/settings.h"
#include "tests/support/fresh.h"
#include "tests/support/scripted.h"

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "scanf_fuzz: %s\n", what);
        std::abort();
    }
}

// The expected settings.
struct model {
    int16_t smode = 0, channels = 0, trigslope = 1, trigpos = 4, period = 100;
    float triglevel = 0;
};

// Types the bytes up to a line break (or the end) and Enter; returns the line
// the console should have made of them and moves *p past the break.
std::string typeline(const uint8_t*& p, const uint8_t* end) {
    std::string line;
    while (p < end && *p != '\n' && *p != '\r') {
        int v = vx::keymapchar(*p++);
        vx::pushkey(v);
        int c = v & 0xff;
        if (c == '\b') {
            if (!line.empty()) line.pop_back();
        } else if (c >= 0x20 && line.size() < 127) {
            line += static_cast<char>(c);
        }
    }
    if (p < end) p++;
    vx::pushkey(vx::kenter);
    if (line.find_first_not_of(' ') == std::string::npos) {
        vx::pushtext("0\n");
        return "0";
    }
    return line;
}

bool asint(const std::string& l, int16_t* v) {
    const char* s = l.c_str();
    char* e = nullptr;
    long x = std::strtol(s, &e, 10);
    if (e == s) return false;
    *v = static_cast<int16_t>(x > 32767 ? 32767 : x < -32768 ? -32768 : x);
    return true;
}

bool isdigitc(char c) { return c >= '0' && c <= '9'; }

bool asfloat(const std::string& l, float* v) {
    size_t i = l.find_first_not_of(' ');
    if (i == std::string::npos) return false;
    std::string t = l.substr(i);
    size_t n = 0;
    if (n < t.size() && (t[n] == '+' || t[n] == '-')) n++;
    if (t.compare(n, 2, "0x") == 0 || t.compare(n, 2, "0X") == 0) return false;
    size_t digits = 0;
    while (n < t.size() && isdigitc(t[n])) n++, digits++;
    if (n < t.size() && t[n] == '.') {
        n++;
        while (n < t.size() && isdigitc(t[n])) n++, digits++;
    }
    if (digits == 0) return false;
    if (n < t.size() && (t[n] == 'e' || t[n] == 'E')) {
        size_t e = n + 1;
        if (e < t.size() && (t[e] == '+' || t[e] == '-')) e++;
        if (e < t.size() && isdigitc(t[e])) {
            while (e < t.size() && isdigitc(t[e])) e++;
            n = e;
        }
    }
    *v = std::strtof(t.substr(0, n).c_str(), nullptr);
    return true;
}

bool samefloat(float a, float b) {
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

void menu(int key) {
    vx::pushkey(key);
    vx::menupass();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vxtest::fresh();
    std::string err;
    check(vx::simconfigure("clock=virtual dual=1", &err), err.c_str());
    model m;

    const uint8_t* p = data;
    const uint8_t* end = data + size;
    int steps = 0;
    while (p < end && steps++ < 64) {
        int op = *p++ % 7;
        try {
            switch (op) {
            case 0: {  // F3: the trigger level
                vx::pushkey(vx::kf3);
                asfloat(typeline(p, end), &m.triglevel);
                vx::menupass();
                break;
            }
            case 1: {  // F6: the period, then the converter set-up's key
                vx::pushkey(vx::kf6);
                asint(typeline(p, end), &m.period);
                if (m.period < 20 || m.period > 267) m.period = 100;
                vx::pushkey(' ');
                vx::menupass();
                break;
            }
            case 2:
                menu(vx::kf2);
                m.channels = (m.channels + 1) & 1;
                if (m.channels == 0 && ++m.smode > 2) m.smode = 0;
                break;
            case 3:
                menu(vx::kf4);
                m.trigslope = (m.trigslope + 1) & 1;
                break;
            case 4:
                menu(vx::kf5);
                m.trigpos = (m.trigpos + 1) & 7;
                break;
            case 5: {  // "%d" on its own, into a scratch value
                int16_t v = 12345, want = 12345;
                bool conv = asint(typeline(p, end), &want);
                int n = vx::scanf("%d", &v);
                check(n == (conv ? 1 : 0), "%d: count differs");
                check(v == want, "%d: value differs");
                break;
            }
            default: {  // "%f" on its own
                float v = -1.5f, want = -1.5f;
                bool conv = asfloat(typeline(p, end), &want);
                int n = vx::scanf("%f", &v);
                check(n == (conv ? 1 : 0), "%f: count differs");
                check(samefloat(v, want), "%f: value differs");
                break;
            }
            }
        } catch (const vx::outofkeys&) {
            check(false, "a step waited for more keys than it was given");
        }
        check(vx::keysleft() == 0, "keys left over after a step");
        check(vx::period >= 20 && vx::period <= 267, "period outside 20..267");
        check(vx::acqrate == static_cast<float>(1000000.0 / vx::period),
              "acqrate does not follow period");
        check(vx::smode >= 0 && vx::smode <= 2, "smode outside 0..2");
        check(vx::channels == 0 || vx::channels == 1, "channels outside 0..1");
        check(vx::trigpos >= 0 && vx::trigpos <= 7, "trigpos outside 0..7");
        check(vx::trigslope == 0 || vx::trigslope == 1, "trigslope outside 0..1");
        check(vx::smode == m.smode && vx::channels == m.channels, "F2 state differs");
        check(vx::trigslope == m.trigslope, "F4 state differs");
        check(vx::trigpos == m.trigpos, "F5 state differs");
        check(vx::period == m.period, "period differs from the typed line");
        check(samefloat(vx::triglevel, m.triglevel), "triglevel differs from the typed line");
    }
    return 0;
}
