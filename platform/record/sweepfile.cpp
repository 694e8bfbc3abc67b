// The two files of a sweep: CSV (RFC 4180, CRLF) and the sigrok session, a
// zip in the form libsigrok writes and reads. Every number is written with
// std::to_chars or by hand, never with printf's %f, so that the decimal
// point is "." whatever LC_NUMERIC says.
#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/record/record.h"

namespace vx {

namespace {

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

// The first line of every file's description; a CSV file of the recorder's
// begins with it.
constexpr char sweeptitle[] = "vellox sweep";
constexpr char csvfirstline[] = "# vellox sweep\r\n";
static_assert(std::string_view(csvfirstline).substr(2, sizeof sweeptitle - 1) == sweeptitle);

const char* modename(int mode) {
    if (mode == 0) return "continuous";
    if (mode == 1) return "single";
    return "normal";
}

// The time between two samples of one channel, microseconds.
long step(const sweeprecord* r) { return long(r->period) * (r->channels == 2 ? 2 : 1); }

// Samples a channel holds.
int count(const sweeprecord* r) { return r->channels == 2 ? r->n / 2 : r->n; }

// The sweep's measurements, a line each after a line that says what they
// are: "ch1_vpp_V: 7.96875", "--" for a value that could not be measured.
void describemeasures(textout* o, const sweeprecord* r, const char* prefix, const char* eol) {
    if (r->nmeasures <= 0 || r->measurenames == nullptr || r->measurefields == nullptr) return;
    o->put(prefix);
    o->put("measurements in base units (-- where a value cannot be measured):");
    o->put(eol);
    for (int i = 0; i < r->nmeasures; ++i) {
        const char* v = r->measurefields[i];
        o->put(prefix);
        o->put(r->measurenames[i]);
        o->put(": ");
        o->put(v != nullptr && v[0] != 0 ? v : "--");
        o->put(eol);
    }
}

// The description of the sweep, one line per call of line() with prefix
// before each line and eol after it, then its measurements.
void describe(textout* o, const sweeprecord* r, const char* when, const char* prefix,
              const char* eol) {
    auto line = [&](const char* a) {
        o->put(prefix);
        o->put(a);
    };
    line(sweeptitle);
    o->put(eol);
    line("time: ");
    o->put(when);
    o->put(eol);
    line("sample period: ");
    o->putint(r->period);
    o->put(" us");
    o->put(eol);
    line("channels: ");
    o->putint(r->channels);
    if (r->channels == 2) {
        o->put(" (");
        o->putint(count(r));
        o->put(" samples each at ");
        o->putint(step(r));
        o->put(" us; ch2 sampled one period after ch1)");
    }
    o->put(eol);
    line("range: ");
    o->putfixed(r->fullscale, 3);
    o->put(" V full scale (range code 0x");
    const char* hex = "0123456789ABCDEF";
    char code[2] = {hex[(r->rangecode >> 4) & 15], hex[r->rangecode & 15]};
    o->put(code, 2);
    o->put(")");
    o->put(eol);
    line("mode: ");
    o->put(modename(r->mode));
    o->put(eol);
    line("trigger level: ");
    o->putfixed(r->triglevel, 3);
    o->put(" V");
    o->put(eol);
    line("trigger slope: ");
    o->put(r->slope ? "rising" : "falling");
    o->put(eol);
    line("trigger position: ");
    o->putint(r->trigpos);
    o->put("/8");
    o->put(eol);
    line("trigger: ");
    if (!r->triggered) {
        o->put("free run");
    } else {
        // The channel-1 sample index; 0 is the first sample in the file.
        long k = r->channels == 2 ? r->trigcolumn / 2 : r->trigcolumn;
        o->put(r->channels == 2 ? "ch1 sample " : "sample ");
        o->putint(k);
        o->put(" at ");
        o->putseconds(k * step(r));
        o->put(" s");
        if (k < 0) o->put(" (before the first sample)");
    }
    o->put(eol);
    describemeasures(o, r, prefix, eol);
}

void putle32(unsigned char* p, float v) {
    uint32_t u = std::bit_cast<uint32_t>(v);
    p[0] = uint8_t(u);
    p[1] = uint8_t(u >> 8);
    p[2] = uint8_t(u >> 16);
    p[3] = uint8_t(u >> 24);
}

}  // namespace

bool holdssweepcsv(int fd) {
    char head[sizeof csvfirstline - 1];
    ssize_t n;
    do n = ::pread(fd, head, sizeof head, 0);
    while (n < 0 && errno == EINTR);
    return n == ssize_t(sizeof head) && std::memcmp(head, csvfirstline, sizeof head) == 0;
}

bool holdssession(int fd) {
    // libzip takes the descriptor it is given and closes it with the archive.
    int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return false;
    int ze = 0;
    zip_t* z = zip_fdopen(own, 0, &ze);
    if (z == nullptr) {
        ::close(own);
        return false;
    }
    // Every session file has both; a zip of something else has neither.
    const bool session =
        zip_name_locate(z, "metadata", 0) >= 0 && zip_name_locate(z, "version", 0) >= 0;
    zip_discard(z);
    return session;
}

double samplevolts(int sample, double fullscale) { return (sample - 127) * fullscale / 128.0; }

size_t sweepcsv(const sweeprecord* r, const char* when, char* out, size_t size) {
    textout o{out, out + size};
    describe(&o, r, when, "# ", "\r\n");
    const bool two = r->channels == 2;
    if (two) {
        o.put("# ch2 time: time_s + ");
        o.putseconds(r->period);
        o.put("\r\n");
    }
    o.put(two ? "time_s,ch1_V,ch1_raw,ch2_V,ch2_raw\r\n" : "time_s,ch1_V,ch1_raw\r\n");
    const int rows = count(r);
    const int per = two ? 2 : 1;
    for (int k = 0; k < rows && o.ok; ++k) {
        o.putseconds(k * step(r));
        for (int c = 0; c < per; ++c) {
            int s = r->samples[k * per + c];
            o.put(",");
            o.putfixed(samplevolts(s, r->fullscale), 6);
            o.put(",");
            o.putint(s);
        }
        o.put("\r\n");
    }
    return o.ok ? size_t(o.p - out) : 0;
}

bool sweepsr(const sweeprecord* r, const char* when, std::string* bytes, std::string* err) {
    const bool two = r->channels == 2;
    const int per = two ? 2 : 1;
    const int rows = count(r);
    if (rows <= 0 || rows > 1024) {
        if (err) *err = "bad sweep length";
        return false;
    }

    // The metadata in libsigrok's INI form. The sample rate is whole hertz
    // there; the exact period is in the comments (and in a CSV file).
    // The description with every measurement of two channels.
    char meta[8192];
    textout m{meta, meta + sizeof meta};
    m.put("[global]\n");
    // The libsigrok release whose session files these match.
    m.put("sigrok version=0.5.2\n\n");
    describe(&m, r, when, "# ", "\n");
    m.put("[device 1]\n");
    const long hz = (1000000 + step(r) / 2) / step(r);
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
        return false;
    }

    static unsigned char volts[2][1024 * 4];
    for (int c = 0; c < per; ++c)
        for (int k = 0; k < rows; ++k)
            putle32(&volts[c][k * 4], float(samplevolts(r->samples[k * per + c], r->fullscale)));

    // The zip is made in memory; the caller writes it through a temporary
    // file of its own (libzip's zip_close would rename its own temporary
    // file over the target, but with no sync and under its own name).
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* mem = zip_source_buffer_create(nullptr, 0, 0, &ze);
    if (mem == nullptr) {
        if (err) *err = std::string("libzip: ") + zip_error_strerror(&ze);
        zip_error_fini(&ze);
        return false;
    }
    zip_source_keep(mem);
    zip_t* z = zip_open_from_source(mem, ZIP_TRUNCATE, &ze);
    if (z == nullptr) {
        if (err) *err = std::string("libzip: ") + zip_error_strerror(&ze);
        zip_error_fini(&ze);
        zip_source_free(mem);
        return false;
    }
    zip_error_fini(&ze);
    bool ok = true;
    auto add = [&](const char* name, const void* p, size_t n, bool store) {
        if (!ok) return;
        zip_source_t* s = zip_source_buffer(z, p, n, 0);
        zip_int64_t i = s ? zip_file_add(z, name, s, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) : -1;
        if (i < 0) {
            if (s) zip_source_free(s);
            ok = false;
            return;
        }
        if (store) zip_set_file_compression(z, zip_uint64_t(i), ZIP_CM_STORE, 0);
    };
    add("version", "2", 1, true);
    add("metadata", meta, size_t(m.p - meta), false);
    add("analog-1-1-1", volts[0], size_t(rows) * 4, false);
    if (two) add("analog-1-2-1", volts[1], size_t(rows) * 4, false);
    if (!ok) {
        if (err) *err = std::string("libzip: ") + zip_strerror(z);
        zip_discard(z);
        zip_source_free(mem);
        return false;
    }
    if (zip_close(z) != 0) {
        if (err) *err = std::string("libzip: ") + zip_strerror(z);
        zip_discard(z);
        zip_source_free(mem);
        return false;
    }
    // The finished archive out of the memory source.
    zip_stat_t st;
    ok = zip_source_open(mem) == 0;
    if (ok && zip_source_stat(mem, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) {
        bytes->resize(size_t(st.size));
        ok = zip_source_read(mem, bytes->data(), st.size) == zip_int64_t(st.size);
    } else {
        ok = false;
    }
    zip_source_close(mem);
    zip_source_free(mem);
    if (!ok && err) *err = "libzip: cannot read the archive back";
    return ok;
}

}  // namespace vx
