// SPDX-License-Identifier: GPL-3.0-or-later
// The values as text for the screen: a number with its SI prefix, and the
// strip's lines. Built from whole numbers digit by digit, so that nothing
// depends on the locale.
#include <cmath>
#include <iterator>

#include "measure/measure.h"
#include "measure/rows.h"

namespace vx {

namespace {

// A bounded writer into a caller's buffer; full is set once anything did
// not fit, and the text is then thrown away.
struct text {
    char* out;
    size_t size;
    size_t len;
    bool full;
};

void put(text* t, const char* s) {
    for (; *s; ++s) {
        if (t->len + 1 >= t->size) {
            t->full = true;
            return;
        }
        t->out[t->len++] = *s;
    }
}

void putnumber(text* t, long long n) {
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

size_t finish(text* t) {
    if (t->size == 0) return 0;
    if (t->full) {
        t->out[0] = 0;
        return 0;
    }
    t->out[t->len] = 0;
    return t->len;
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

// |v| scaled by 10^-exponent, rounded to three significant digits at most
// and two decimals at most: the digits as a whole number and its decimals.
// False when three digits do not hold it even without decimals.
bool digits(double a, int exponent, long long* r, int* decimals) {
    double scaled = a / std::pow(10.0, exponent);
    for (int d = 2; d >= 0; --d) {
        double x = std::round(scaled * std::pow(10.0, d));
        if (x < 1000) {
            *r = static_cast<long long>(x);
            *decimals = d;
            return true;
        }
    }
    return false;
}

// A label and a value of the strip, in ASCII.
void putfield(text* t, const char* label, const sweepmeasure* m, int ch, int which) {
    char v[32];
    put(t, label);
    measureshow(m, ch, which, false, v, sizeof v);
    put(t, v);
}

}  // namespace

size_t measureformat(const measurevalue* v, int unit, bool plus, bool utf8, char* out,
                     size_t size) {
    text t{out, size, 0, size == 0};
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
    long long r = 0;
    int decimals = 0;
    bool fits = digits(a, u.prefixes[p].exponent, &r, &decimals);
    if (!fits && p + 1 < u.count) fits = digits(a, u.prefixes[++p].exponent, &r, &decimals);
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
    const char* pre = utf8 ? u.prefixes[p].utf8 : u.prefixes[p].ascii;
    if (r == 0) {
        // Zero carries no prefix and no sign.
        put(&t, "0.00");
        pre = "";
    } else {
        if (v->v < 0) put(&t, "-");
        else if (plus) put(&t, "+");
        long long scale = decimals == 2 ? 100 : decimals == 1 ? 10 : 1;
        putnumber(&t, r / scale);
        if (decimals > 0) {
            put(&t, ".");
            if (decimals == 2 && r % scale < 10) put(&t, "0");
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

size_t measureshow(const sweepmeasure* m, int ch, int which, bool utf8, char* out, size_t size) {
    measurevalue v = measureget(m, ch, which);
    int unit = measureunit(which);
    if (v.ok && unit == uvolts && std::fabs(v.v) < m->fullscale / 256) v.v = 0;
    if (v.ok && (which == mdelay || which == mphase)) {
        measurevalue d = measureget(m, ch, mdelay);
        if (std::fabs(d.v) < m->period / 100) v.v = 0;
    }
    return measureformat(&v, unit, which == mdelay || which == mphase, utf8, out, size);
}

int measurestripcount(const sweepmeasure* m) { return m->channels == 2 ? 3 : m->channels; }

size_t measurestripline(const sweepmeasure* m, int i, char* out, size_t size) {
    text t{out, size, 0, size == 0};
    if (i < 0 || i >= measurestripcount(m)) {
        t.full = true;
    } else if (i < m->channels) {
        put(&t, i == 0 ? "CH1" : "CH2");
        putfield(&t, "  Vpp ", m, i, mpp);
        putfield(&t, "  mean ", m, i, mmean);
        putfield(&t, "  RMS ", m, i, mrms);
        putfield(&t, "  f ", m, i, mfreq);
        putfield(&t, "  duty ", m, i, mduty);
    } else {
        put(&t, "CH1->CH2");
        putfield(&t, "  delay ", m, 0, mdelay);
        putfield(&t, "  phase ", m, 0, mphase);
    }
    if (t.len > static_cast<size_t>(measurestripwidth)) t.full = true;
    return finish(&t);
}

}  // namespace vx
