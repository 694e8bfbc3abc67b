// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the configuration file "VELLOXII.CFG": the data-register address in
// hexadecimal on line 1 and the three colours in decimal on lines 2 to 4.
#include "config/config.h"
#include "platform/console/console.h"
#include "platform/files/textfile.h"
#include "settings/settings.h"

namespace vx {

namespace {

int digitval(char c, int base) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return -1;
    return d < base ? d : -1;
}

// White space, an optional sign, for base 16 an optional 0x, then the digits
// up to the first character that cannot belong to the number: the number at
// the start of s as %d or %x would find it. The magnitude is kept within
// 0..limit, so that no line can overflow. False when no digit is found.
bool scannum(const char* s, int base, long limit, bool* neg, long* mag) {
    while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\v' || *s == '\f') s++;
    *neg = false;
    if (*s == '+' || *s == '-') *neg = *s++ == '-';
    if (base == 16 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && digitval(s[2], 16) >= 0)
        s += 2;
    if (digitval(*s, base) < 0) return false;
    long v = 0;
    for (int d; (d = digitval(*s, base)) >= 0; s++) {
        v = v * base + d;
        if (v > limit) v = limit;
    }
    *mag = v;
    return true;
}

// A colour, as %d into a 16-bit integer: beyond the range saturates at its
// nearer end. *out untouched when there is no number.
bool getdec(const char* s, int16_t* out) {
    bool neg = false;
    long v = 0;
    if (!scannum(s, 10, 32768, &neg, &v)) return false;
    if (neg) v = -v;
    if (v > 32767) v = 32767;
    *out = static_cast<int16_t>(v);
    return true;
}

// The port, as %x into 16 bits: 8000..ffff are the bit patterns they write
// (so ffff is the same port as -1, a negative number being taken modulo
// 2^16), and only a magnitude wider than 16 bits saturates, at ffff.
bool gethex(const char* s, int16_t* out) {
    bool neg = false;
    long v = 0;
    if (!scannum(s, 16, 0xffff, &neg, &v)) return false;
    uint16_t bits = static_cast<uint16_t>(neg ? 0x10000 - v : v);
    *out = static_cast<int16_t>(bits);
    return true;
}

}  // namespace

// The status register is the next address. Worked out in int and wrapped
// back to 16 bits, so that a file holding 7fff gives -32768 rather than an
// overflow.
void setstatusport() { statusport = static_cast<int16_t>(static_cast<uint16_t>(dataport + 1)); }

void rdconfig() {
    textfile* f = textfileopen("VELLOXII.CFG");
    if (f == nullptr) {
        clrscr();
        printf("CAN NOT OPEN CONFIG FILE - USING DEFAULTS - PRESS ANY KEY\n");
        dataport = 0x278;
        statusport = 0x279;
        getkey();
        return;
    }
    // At most 127 characters a read: a longer line's rest is the next line.
    // A line that is missing (the file ends early) leaves its field as it was.
    char line[128];
    if (textfilereadline(line, sizeof line, f)) gethex(line, &dataport);
    setstatusport();
    int16_t* colours[] = {&ch1color, &ch2color, &gridcolor};
    for (int16_t* c : colours) {
        if (textfilereadline(line, sizeof line, f)) getdec(line, c);
    }
    textfileclose(f);
}

}  // namespace vx
