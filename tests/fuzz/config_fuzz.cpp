// SPDX-License-Identifier: GPL-3.0-or-later
// The configuration reader on arbitrary file bytes. Each input is written as
// VELLOXII.CFG in a private directory and read with rdconfig; the fields are
// then compared with what the file's lines give when split and converted
// here, on their own, by the rules of the file format:
// - a line is at most 127 characters up to and including its break; "\n",
//   "\r\n" and a lone "\r" each end one;
// - line 1 is hexadecimal, lines 2 to 4 decimal, each the number at the start
//   of the line (white space skipped, a sign, digits up to the first other
//   character; a NUL ends the text); line 1 is 16 bits as %x reads it (the
//   magnitude at most ffff, a negative number taken modulo 2^16), the others
//   saturate to 16 bits;
// - a line without a number, or a line the file does not have, leaves its
//   field as it was; statusport is dataport + 1 in 16 bits always.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/config.h"
#include "settings/settings.h"
#include "tests/support/fresh.h"
#include "tests/support/scripted.h"

namespace {

// Field values no line can be mistaken for: each is restored before a run.
constexpr int16_t portmark = -7;
constexpr int16_t colourmark[3] = {1111, -2222, 3333};

bool setup() {
    // Under TMPDIR, which run.sh points at its scratch directory, removed
    // when the run ends.
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl =
        std::string(tmp != nullptr && tmp[0] != 0 ? tmp : "/tmp") + "/vellox-config-fuzz-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr || chdir(tmpl.c_str()) != 0) {
        std::perror("config_fuzz: private directory");
        std::abort();
    }
    return true;
}

// The lines rdconfig reads: up to four.
int splitlines(const uint8_t* b, size_t n, std::string out[4]) {
    size_t pos = 0;
    int lines = 0;
    while (lines < 4 && pos < n) {
        std::string l;
        while (l.size() < 127 && pos < n) {
            char c = static_cast<char>(b[pos++]);
            if (c == '\r') {
                if (pos < n && b[pos] == '\n') pos++;
                c = '\n';
            }
            l += c;
            if (c == '\n') break;
        }
        out[lines++] = l;
    }
    return lines;
}

// The number at the start of a line, or false.
bool number(const std::string& l, int base, int16_t* v) {
    const char* s = l.c_str();  // stops at the first NUL, as a C string does
    char* end = nullptr;
    errno = 0;
    long x = std::strtol(s, &end, base);
    if (end == s) return false;
    if (base == 16) {
        unsigned long mag = x < 0 ? (x < -0xFFFFL ? 0xFFFFUL : static_cast<unsigned long>(-x))
                                  : (x > 0xFFFFL ? 0xFFFFUL : static_cast<unsigned long>(x));
        *v = static_cast<int16_t>(static_cast<uint16_t>(x < 0 ? 0x10000UL - mag : mag));
        return true;
    }
    if (x > 32767) x = 32767;
    if (x < -32768) x = -32768;
    *v = static_cast<int16_t>(x);
    return true;
}

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "config_fuzz: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = setup();
    (void)ready;

    FILE* f = std::fopen("VELLOXII.CFG", "wb");
    if (f == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    if (std::fclose(f) != 0) std::abort();

    vxtest::fresh();
    vx::pushkey(' ');  // only a missing file would wait for it
    vx::dataport = portmark;
    vx::statusport = 0;
    vx::ch1color = colourmark[0];
    vx::ch2color = colourmark[1];
    vx::gridcolor = colourmark[2];
    vx::rdconfig();

    std::string lines[4];
    int n = splitlines(data, size, lines);
    int16_t want[4] = {portmark, colourmark[0], colourmark[1], colourmark[2]};
    for (int i = 0; i < n; i++) number(lines[i], i == 0 ? 16 : 10, &want[i]);

    check(vx::dataport == want[0], "dataport differs from line 1");
    check(vx::statusport == static_cast<int16_t>(vx::dataport + 1),
          "statusport is not dataport + 1");
    check(vx::ch1color == want[1], "ch1color differs from line 2");
    check(vx::ch2color == want[2], "ch2color differs from line 3");
    check(vx::gridcolor == want[3], "gridcolor differs from line 4");
    check(vx::keysleft() == 1, "a file that opens made the reader wait for a key");
    check(vx::screenrow(0) == std::string(80, ' '),
          "a file that opens put a message on the screen");
    return 0;
}
