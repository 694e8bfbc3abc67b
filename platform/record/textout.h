// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text into a fixed buffer, numbers written with std::to_chars or by hand,
// never with printf's %f, so that the decimal point is "." whatever
// LC_NUMERIC says: the recorder's files and the command line's stream.
#include <charconv>
#include <cstddef>
#include <cstring>

namespace vx {

// Text into a fixed buffer; ok turns false for good when it does not fit.
struct textout {
    char* p;
    char* end;
    bool ok = true;

    void put(const char* s) { put(s, std::strlen(s)); }
    void put(const char* s, size_t n) {
        if (!ok || size_t(end - p) < n) {
            ok = false;
            return;
        }
        std::memcpy(p, s, n);
        p += n;
    }
    void putint(long v) {
        char d[24];
        auto r = std::to_chars(d, d + sizeof d, v);
        put(d, size_t(r.ptr - d));
    }
    // A fixed-point figure with its trailing zeros (and a bare point) taken off.
    void putfixed(double v, int decimals) {
        char d[64];
        auto r = std::to_chars(d, d + sizeof d, v, std::chars_format::fixed, decimals);
        if (r.ec != std::errc()) {
            put("nan");
            return;
        }
        char* e = r.ptr;
        if (std::memchr(d, '.', size_t(e - d)) != nullptr) {
            while (e[-1] == '0') --e;
            if (e[-1] == '.') --e;
        }
        if (e - d == 2 && d[0] == '-' && d[1] == '0') {
            put("0");
            return;
        }
        put(d, size_t(e - d));
    }
    // The shortest text that reads back as the same double.
    void putdouble(double v) {
        char d[64];
        auto r = std::to_chars(d, d + sizeof d, v);
        if (r.ec != std::errc()) {
            put("nan");
            return;
        }
        put(d, size_t(r.ptr - d));
    }
    // Integer microseconds as seconds, exactly.
    void putseconds(long us) {
        if (us < 0) {
            put("-");
            us = -us;
        }
        putint(us / 1000000);
        long frac = us % 1000000;
        if (frac == 0) return;
        char d[8];
        for (int i = 5; i >= 0; --i, frac /= 10) d[i] = char('0' + frac % 10);
        int n = 6;
        while (d[n - 1] == '0') --n;
        put(".");
        put(d, size_t(n));
    }
};

}  // namespace vx
