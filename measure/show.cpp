// SPDX-License-Identifier: GPL-3.0-or-later
// A value as text for the screen: a number with its SI prefix, and the
// value of a sweep as the strip shows it. Built from whole numbers digit by
// digit, so that nothing depends on the locale.
#include <cmath>
#include <iterator>

#include "measure/measure.h"
#include "measure/rows.h"
#include "measure/text.h"

namespace vx {

namespace {

void putnumber(measuretext* t, long long n) {
    char d[24];
    int k = 0;
    do {
        d[k++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    char one[2] = {0, 0};
    while (k > 0) {
        one[0] = d[--k];
        put(t, one);
    }
}

struct prefix {
    int exponent;
    const char* ascii;
    const char* utf8;
};

// The prefixes each unit takes, from the smallest.
constexpr prefix volts[] = {{-6, "u", "\xc2\xb5"}, {-3, "m", "m"}, {0, "", ""}, {3, "k", "k"}};
constexpr prefix seconds[] = {{-9, "n", "n"}, {-6, "u", "\xc2\xb5"}, {-3, "m", "m"}, {0, "", ""}};
constexpr prefix hertz[] = {{-3, "m", "m"}, {0, "", ""}, {3, "k", "k"}, {6, "M", "M"}};
constexpr prefix plain[] = {{0, "", ""}};

struct unitform {
    int unit;  // the unit this row is for
    const prefix* prefixes;
    size_t count;       // prefixes
    const char* ascii;  // the unit after the number
    const char* utf8;
};

constexpr unitform units[] = {
    {uvolts, volts, std::size(volts), " V", " V"},
    {useconds, seconds, std::size(seconds), " s", " s"},
    {uhertz, hertz, std::size(hertz), " Hz", " Hz"},
    {upercent, plain, std::size(plain), " %", " %"},
    {udegrees, plain, std::size(plain), " deg", "\xc2\xb0"},
};
static_assert(rowsinorder(units, &unitform::unit, uunits), "one row a unit, in order");

// |v| scaled by 10^-exponent, rounded to three significant digits with at
// most maxdecimals decimals: the digits as a whole number and its
// decimals. False when three digits do not hold it even without decimals.
bool digits(double a, int exponent, int maxdecimals, long long* r, int* decimals) {
    double scaled = a / std::pow(10.0, exponent);
    for (int d = maxdecimals; d >= 0; --d) {
        double x = std::round(scaled * std::pow(10.0, d));
        if (x < 1000) {
            *r = static_cast<long long>(x);
            *decimals = d;
            return true;
        }
    }
    return false;
}

// The decimals a value below its unit's smallest prefix may take (three
// significant digits down to a thousandth of it: "0.00100 uV"), and those
// of percent and degrees, which take no prefix.
constexpr int prefixeddecimals = 5;
constexpr int plaindecimals = 2;

}  // namespace

size_t measureformat(const measurevalue* v, int unit, bool plus, bool utf8, char* out,
                     size_t size) {
    measuretext t = textinto(out, size);
    if (unit < 0 || unit >= uunits) unit = uvolts;
    const unitform& u = units[unit];
    if (!v->ok || !std::isfinite(v->v)) {
        put(&t, "--");
        return finish(&t);
    }
    double a = std::fabs(v->v);
    // The largest prefix that leaves a digit before the point, else the
    // smallest; a value that rounds up to 1000 of it moves to the next.
    size_t p = 0;
    while (p + 1 < u.count && a >= std::pow(10.0, u.prefixes[p + 1].exponent)) ++p;
    const int most = u.count > 1 ? prefixeddecimals : plaindecimals;
    long long r = 0;
    int decimals = 0;
    bool fits = digits(a, u.prefixes[p].exponent, most, &r, &decimals);
    if (!fits && p + 1 < u.count) fits = digits(a, u.prefixes[++p].exponent, most, &r, &decimals);
    if (!fits) {
        // Beyond three digits of the largest prefix: whole units, as many
        // digits as it takes (no measurement of a sweep comes near).
        if (a >= 1e15) {
            put(&t, "--");
            return finish(&t);
        }
        r = static_cast<long long>(std::round(a / std::pow(10.0, u.prefixes[p].exponent)));
        decimals = 0;
    }
    // Under a thousandth of the smallest prefix three digits would need
    // more decimals than that: zero.
    if (decimals == prefixeddecimals && r < 100) r = 0;
    const char* pre = utf8 ? u.prefixes[p].utf8 : u.prefixes[p].ascii;
    if (v->bound) put(&t, "< ");
    if (r == 0) {
        // Zero carries no prefix and no sign.
        put(&t, "0.00");
        pre = "";
    } else {
        if (v->v < 0) put(&t, "-");
        else if (plus) put(&t, "+");
        long long scale = 1;
        for (int d = 0; d < decimals; ++d) scale *= 10;
        putnumber(&t, r / scale);
        if (decimals > 0) {
            put(&t, ".");
            for (long long z = scale / 10; z > 1 && r % scale < z; z /= 10) put(&t, "0");
            putnumber(&t, r % scale);
        }
    }
    const char* name = utf8 ? u.utf8 : u.ascii;
    // The unit's space stays before the prefix: "7.97 mV", "90.0 deg".
    if (name[0] == ' ') {
        put(&t, " ");
        ++name;
    }
    put(&t, pre);
    put(&t, name);
    if (v->over) put(&t, "!");
    return finish(&t);
}

measurevalue shownvalue(measurevalue v, int which, double fullscale, double period, double delay,
                        double resolution) {
    if (!v.ok) return v;
    if (measureunit(which) == uvolts && std::fabs(v.v) < fullscale / 256) v.v = 0;
    // A hair over half the resolution is taken in: a jump's crossing is
    // placed exactly half-way between its samples, so two equal squares
    // come exactly a column apart.
    if ((which == mdelay || which == mphase) &&
        (std::fabs(delay) < period / 100 || std::fabs(delay) <= resolution / 2 * (1 + 1e-9)))
        v.v = 0;
    return v;
}

size_t measureshow(const sweepmeasure* m, int ch, int which, bool utf8, char* out, size_t size) {
    const bool between = which == mdelay || which == mphase;
    const measurevalue v = shownvalue(measureget(m, ch, which), which, m->fullscale, m->period,
                                      m->delay.v, m->resolution);
    const int unit = measureunit(which);
    char value[40];
    measureformat(&v, unit, between, utf8, value, sizeof value);
    measuretext t = textinto(out, size);
    put(&t, value);
    if (v.ok && between && m->resolution > 0) {
        // The delay's resolution, or the phase's over channel 1's period.
        const double T = m->ch[0].v[mperiod].v;
        const measurevalue r{which == mdelay ? m->resolution : m->resolution / T * 360, true,
                             false};
        char res[40];
        measureformat(&r, unit, false, utf8, res, sizeof res);
        put(&t, utf8 ? " \xc2\xb1" : " +-");
        put(&t, res);
    }
    return finish(&t);
}

}  // namespace vx
