// SPDX-License-Identifier: GPL-3.0-or-later
// clrscr, printf and scanf over the screen model. Typed lines are read key
// by key from the same queue as getch, echoed into the model as they grow.
#include "platform/console/console.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/console/keyboard.h"
#include "platform/console/screen.h"
#include "platform/process/signals.h"

namespace vx {

namespace {

// A longer print is cut off: nothing in the program prints near this much,
// and the screen itself holds only 2000 characters.
constexpr int printmax = 4096;
// Typed lines are bounded; characters beyond this are neither echoed nor
// stored.
constexpr int linemax = keylinemax;

// While a line is read the key queue takes the whole line, however fast it
// comes (a paste); at the end, and on the way out of a read cut short, the
// queue's usual bound is back.
struct linekeys {
    linekeys() { keylinebegin(); }
    ~linekeys() { keylineend(); }
    linekeys(const linekeys&) = delete;
    linekeys& operator=(const linekeys&) = delete;
};

// Reads one line with echo into line (NUL-terminated, at most linemax
// characters). Backspace removes the last character; Enter ends the line and
// moves the cursor to the next row.
void readline(char* line) {
    linekeys keys;
    int len = 0;
    for (;;) {
        int v = bioskey(0);
        int c = v & 0xff;
        if (c == '\r' || c == '\n') break;
        if (c == '\b' || c == 0x7f) {
            if (len > 0) {
                --len;
                scrrubout();
            }
            continue;
        }
        // Keys without a character code, Esc and other controls edit nothing.
        if (c < 0x20) continue;
        if (len >= linemax) continue;
        line[len++] = static_cast<char>(c);
        scrput(static_cast<char>(c));
    }
    line[len] = '\0';
    scrput('\n');
}

const char* skipspace(const char* s) {
    while (*s != '\0' && std::isspace(static_cast<unsigned char>(*s))) ++s;
    return s;
}

// The text of the first typed line that holds more than white space: a
// conversion skips white space, line ends included, so Enter on an empty or
// blank line leaves the prompt waiting.
const char* readword(char* line) {
    for (;;) {
        readline(line);
        const char* s = skipspace(line);
        if (*s != '\0') return s;
    }
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// The length of the decimal number at s: an optional sign, digits with an
// optional fraction (or a fraction alone), and an exponent when digits
// follow its e. 0 when s does not start with one.
size_t decimal(const char* s) {
    size_t n = 0;
    if (s[n] == '+' || s[n] == '-') ++n;
    size_t mant = 0;
    while (digit(s[n])) ++n, ++mant;
    if (s[n] == '.') {
        ++n;
        while (digit(s[n])) ++n, ++mant;
    }
    if (mant == 0) return 0;
    if (s[n] == 'e' || s[n] == 'E') {
        size_t e = n + 1;
        if (s[e] == '+' || s[e] == '-') ++e;
        if (digit(s[e])) {
            while (digit(s[e])) ++e;
            n = e;
        }
    }
    return n;
}

}  // namespace

void clrscr() {
    checksignals();
    scrclear();
}

int printf(const char* fmt, ...) {
    checksignals();
    char text[printmax];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    if (n < 0) return n;
    if (n >= printmax) n = printmax - 1;
    scrwrite(text, n);
    return n;
}

int scanf(const char* fmt, int16_t* target) {
    (void)fmt;  // the only integer format the program reads is "%d"
    char line[linemax + 1];
    const char* s = readword(line);
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(s, &end, 10);
    if (end == s) return 0;
    // Out of range (ERANGE included, which gives LONG_MIN/LONG_MAX) saturates
    // at the nearer end of the 16-bit range.
    if (v > INT16_MAX) v = INT16_MAX;
    if (v < INT16_MIN) v = INT16_MIN;
    *target = static_cast<int16_t>(v);
    return 1;
}

int scanf(const char* fmt, float* target) {
    (void)fmt;  // "%f"
    char line[linemax + 1];
    const char* s = readword(line);
    // A decimal and nothing else: "inf", "nan" and hexadecimal are no level
    // a user types, and reading the 0 of "0x10" as one would set a level the
    // user never asked for.
    const char* digits = s[0] == '+' || s[0] == '-' ? s + 1 : s;
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) return 0;
    size_t n = decimal(s);
    if (n == 0) return 0;
    char number[linemax + 1];
    std::memcpy(number, s, n);
    number[n] = '\0';
    // As C's scanf: overflow gives inf, underflow 0 or a denormal.
    *target = std::strtof(number, nullptr);
    return 1;
}

void tellkey(const char* line) {
    vx::printf("%s\n", line);
    vx::printf("press any key\n");
    getkey();
}

}  // namespace vx
