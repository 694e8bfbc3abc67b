// SPDX-License-Identifier: GPL-3.0-or-later
// The sigrok session (.sr): a zip in the form libsigrok writes and reads,
// one sweep a file.
#include <bit>
#include <string>

#include "platform/record/format.h"
#include "platform/record/layouts.h"
#include "platform/record/zipfile.h"

namespace vx {

namespace {

bool issession(int fd) {
    // Every session file has both; a zip of something else has neither.
    static const char* const names[] = {"metadata", "version"};
    return zipholds(fd, names, 2);
}

void putle32(unsigned char* p, float v) {
    uint32_t u = std::bit_cast<uint32_t>(v);
    p[0] = uint8_t(u);
    p[1] = uint8_t(u >> 8);
    p[2] = uint8_t(u >> 16);
    p[3] = uint8_t(u >> 24);
}

size_t sessionfile(const sweeprecord* r, int64_t when, char* out, size_t size) {
    return sweepsr(r, when, reinterpret_cast<unsigned char*>(out), size, nullptr);
}

}  // namespace

size_t sweepsr(const sweeprecord* r, int64_t when, unsigned char* out, size_t size,
               std::string* err) {
    const bool two = r->channels == 2;
    const int per = two ? 2 : 1;
    const int rows = r->n;
    if (rows <= 0 || rows > 1024) {
        if (err) *err = "bad sweep length";
        return 0;
    }

    // The metadata in libsigrok's INI form. The sample rate is whole hertz
    // there; the exact period is in the comments (and in a CSV file).
    char meta[8192];
    textout m{meta, meta + sizeof meta};
    m.put("[global]\n");
    // The libsigrok release whose session files these match.
    m.put("sigrok version=0.5.2\n\n");
    describe(&m, r, when, "# ", "\n");
    m.put("[device 1]\n");
    // Every slot of the sweep at the full sample rate: with two channels
    // each channel's value held over the other's slot, so that each sample
    // shows at the time it was taken.
    const long period = r->period > 0 ? r->period : 1;
    const long hz = (1000000 + period / 2) / period;
    m.put("samplerate=");
    if (hz % 1000 == 0) {
        m.putint(hz / 1000);
        m.put(" kHz\n");
    } else {
        m.putint(hz);
        m.put(" Hz\n");
    }
    m.put("total analog=");
    m.putint(per);
    m.put("\nanalog1=CH1\n");
    if (two) m.put("analog2=CH2\n");
    if (!m.ok) {
        if (err) *err = "the metadata does not fit";
        return 0;
    }

    unsigned char volts[2][1024 * 4];
    for (int k = 0; k < rows; ++k) {
        const rowvalues v = rowat(r, k);
        putle32(&volts[0][k * 4], float(samplevolts(v.ch1, r->fullscale)));
        if (two)
            putle32(&volts[1][k * 4], float(samplevolts(v.ch2 < 0 ? 127 : v.ch2, r->fullscale)));
    }

    // The archive in the caller's buffer, its entries stored: a session is
    // a few kilobytes, and the caller writes it through a temporary file.
    zipout z;
    zipbegin(&z, out, size, when);
    zipadd(&z, "version", "2", 1);
    zipadd(&z, "metadata", meta, size_t(m.p - meta));
    zipadd(&z, "analog-1-1-1", volts[0], size_t(rows) * 4);
    if (two) zipadd(&z, "analog-1-2-1", volts[1], size_t(rows) * 4);
    const size_t n = zipend(&z);
    if (n == 0 && err) *err = "the session does not fit its buffer";
    return n;
}

bool sweepsr(const sweeprecord* r, int64_t when, std::string* bytes, std::string* err) {
    bytes->resize(sweepsrmax);
    const size_t n =
        sweepsr(r, when, reinterpret_cast<unsigned char*>(bytes->data()), sweepsrmax, err);
    bytes->resize(n);
    return n != 0;
}

// Its reader (srread.cpp).
extern const formatreader srreader;

// Its row of the table (formats.cpp).
extern const outputformat srformat = {
    "sr",
    {".sr", nullptr, nullptr},
    formatspan::sweep,
    formatspan::sweep,
    false,
    {"a sigrok session", issession},
    {nullptr, nullptr},
    sessionfile,
    nullptr,
    nullptr,
    nullptr,
    false,
    &srreader,
};

}  // namespace vx
