// SPDX-License-Identifier: GPL-3.0-or-later
// Sigrok sessions read back with libzip: vellox's own (srformat.cpp, its
// entries stored, its sweep described in the metadata's comments) and
// those of other programs (sigrok-cli, PulseView: their entries deflated),
// whose analog channels become sweeps of 639 slots each, one after another,
// at the session's sample rate. Every size is taken from the archive's
// directory and bounded before anything is read, so that no archive can
// make the reader read or keep more than a session's share.
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "platform/record/layouts.h"
#include "platform/record/recording.h"
#include "platform/record/zipfile.h"

namespace vx {

namespace {

// A session's slots of one sweep, as vellox writes them.
constexpr int slots = 639;
constexpr size_t metadatamost = 64 * 1024;

// An entry read whole, at most most bytes (its size from the directory).
bool entry(zip_t* z, const char* name, size_t most, std::string* out, std::string* why) {
    const zip_int64_t i = zip_name_locate(z, name, 0);
    if (i < 0) return false;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z, zip_uint64_t(i), 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0) {
        *why = std::string("the session's ") + name + " cannot be read";
        return false;
    }
    if (st.size > most) {
        *why = std::string("the session's ") + name + " is larger than vellox reads";
        return false;
    }
    zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
    if (f == nullptr) {
        *why = std::string("the session's ") + name + ": " + zip_strerror(z);
        return false;
    }
    out->resize(size_t(st.size));
    size_t done = 0;
    while (done < out->size()) {
        const zip_int64_t r = zip_fread(f, out->data() + done, out->size() - done);
        if (r <= 0) break;
        done += size_t(r);
    }
    zip_fclose(f);
    if (done != out->size()) {
        *why = std::string("the session's ") + name + " is cut short or damaged";
        return false;
    }
    return true;
}

// A line "key=value" of the metadata: the value when the key is key.
bool keyed(std::string_view line, std::string_view key, std::string_view* value) {
    if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != '=')
        return false;
    *value = line.substr(key.size() + 1);
    return true;
}

// "100 kHz", "3745 Hz", "1 MHz", or a bare number of hertz.
bool samplerate(std::string_view v, double* hz) {
    double n = 0;
    const auto r = std::from_chars(v.data(), v.data() + v.size(), n);
    if (r.ec != std::errc() || !(n > 0)) return false;
    std::string_view unit = v.substr(size_t(r.ptr - v.data()));
    while (!unit.empty() && unit.front() == ' ') unit.remove_prefix(1);
    const double scale = unit.empty() || unit == "Hz" ? 1
                         : unit == "kHz"              ? 1e3
                         : unit == "MHz"              ? 1e6
                         : unit == "GHz"              ? 1e9
                                                      : 0;
    *hz = n * scale;
    return *hz >= 1 && *hz <= 1e10;
}

// The metadata's lines: the device's rate and analog channels, and
// vellox's description of its sweep in the comments.
struct metadata {
    double rate = 0;
    int analog = 0;
    int logic = 0;
    bool described = false;
};

bool readmetadata(const std::string& text, metadata* m, recordingindex* idx, std::string* why) {
    recordedsweep& d = idx->described;
    describedefaults(&d);
    unsigned seen = 0;
    bool device = false;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string_view v;
        if (line.substr(0, 2) == "# ") {
            std::string bad;
            if (!describeread(line.data() + 2, line.size() - 2, &d, &seen, &bad)) {
                *why = "its description: " + bad;
                return false;
            }
        } else if (line.substr(0, 7) == "[device") {
            device = true;
        } else if (line.substr(0, 1) == "[") {
            device = false;
        } else if (device && keyed(line, "samplerate", &v)) {
            if (!samplerate(v, &m->rate)) {
                *why = "its sample rate is no rate";
                return false;
            }
        } else if (device && keyed(line, "total analog", &v)) {
            const auto r = std::from_chars(v.data(), v.data() + v.size(), m->analog);
            if (r.ec != std::errc() || m->analog < 0 || m->analog > 64) m->analog = 0;
        } else if (device && keyed(line, "total probes", &v)) {
            const auto r = std::from_chars(v.data(), v.data() + v.size(), m->logic);
            if (r.ec != std::errc()) m->logic = 0;
        }
    }
    m->described = (seen & describedneeded) == describedneeded;
    return true;
}

// The samples of analog channel k (1 on), its entries analog-1-k-1,
// analog-1-k-2, ... one after another, floats of the machine's order (little
// endian, as libsigrok writes them here).
bool channelvolts(zip_t* z, int k, std::vector<float>* out, std::string* why) {
    out->clear();
    std::string bytes;
    for (int chunk = 1;; ++chunk) {
        const std::string name = "analog-1-" + std::to_string(k) + "-" + std::to_string(chunk);
        const size_t room = size_t(recordingsessionmax) * 4 - out->size() * 4;
        std::string err;
        if (!entry(z, name.c_str(), room, &bytes, &err)) {
            if (!err.empty()) {
                *why = err;
                return false;
            }
            break;
        }
        const size_t n = bytes.size() / 4;
        const size_t at = out->size();
        out->resize(at + n);
        std::memcpy(out->data() + at, bytes.data(), n * 4);
        if (out->size() * 4 >= size_t(recordingsessionmax) * 4) break;
    }
    return true;
}

bool parse(zip_t* z, recordingindex* idx, std::string* why) {
    std::string text;
    std::string err;
    if (!entry(z, "metadata", metadatamost, &text, &err)) {
        *why = err.empty() ? "a zip that is no sigrok session (it has no metadata)" : err;
        return false;
    }
    metadata m;
    if (!readmetadata(text, &m, idx, why)) return false;
    if (m.analog == 0) {
        *why = m.logic > 0 ? "a sigrok session of logic channels only, no analog channel to show"
                           : "a sigrok session with no analog channel";
        return false;
    }
    idx->ours = m.described;
    if (!idx->ours && m.rate == 0) {
        *why = "a sigrok session without its sample rate";
        return false;
    }
    idx->channels = m.analog >= 2 ? 2 : 1;
    if (idx->ours && idx->described.channels != idx->channels) {
        *why = "its description and its channels do not agree";
        return false;
    }
    for (int ch = 0; ch < idx->channels; ++ch)
        if (!channelvolts(z, ch + 1, &idx->volts[ch], why)) return false;
    size_t n = idx->volts[0].size();
    if (idx->channels == 2 && idx->volts[1].size() < n) n = idx->volts[1].size();
    idx->period = idx->ours ? idx->described.period : 1e6 / m.rate;
    idx->count = long(n / slots);
    if (idx->ours && idx->count > 1) idx->count = 1;
    if (idx->count == 0) {
        *why = n == 0 ? "a sigrok session with no samples"
                      : "a sigrok session of fewer samples than a sweep's " + std::to_string(slots);
        return false;
    }
    return true;
}

recordingkind holds(int fd, const unsigned char* head, size_t n, std::string*) {
    static const char* const names[] = {"metadata"};
    if (n < 4 || std::memcmp(head, "PK\x03\x04", 4) != 0) return recordingkind::other;
    return zipholds(fd, names, 1) ? recordingkind::sweeps : recordingkind::other;
}

bool index(recordingindex* idx, std::string* why) {
    const int fd = recordingfileopen(idx->path.c_str(), why);
    if (fd < 0) return false;
    int code = 0;
    // libzip takes the descriptor and closes it with the archive.
    zip_t* z = zip_fdopen(fd, ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (z == nullptr) {
        ::close(fd);
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        *why = std::string("not a zip that can be read: ") + zip_error_strerror(&e);
        zip_error_fini(&e);
        return false;
    }
    const bool ok = parse(z, idx, why);
    zip_discard(z);
    return ok;
}

bool sweep(recordingindex* idx, long k, recordedsweep* out, std::string* why) {
    return sessionsweep(idx, k, out, why);
}

}  // namespace

bool sessionparse(const void* bytes, size_t n, recordingindex* idx, std::string* why) {
    zip_error_t e;
    zip_error_init(&e);
    zip_source_t* src = zip_source_buffer_create(bytes, n, 0, &e);
    zip_t* z = src != nullptr ? zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &e) : nullptr;
    if (z == nullptr) {
        if (src != nullptr) zip_source_free(src);
        *why = std::string("not a zip that can be read: ") + zip_error_strerror(&e);
        zip_error_fini(&e);
        return false;
    }
    zip_error_fini(&e);
    const bool ok = parse(z, idx, why);
    zip_discard(z);
    return ok;
}

bool sessionsweep(const recordingindex* idx, long k, recordedsweep* out, std::string* why) {
    if (k < 0 || k >= idx->count) {
        *why = "no such sweep";
        return false;
    }
    const size_t first = size_t(k) * slots;
    for (int ch = 0; ch < idx->channels; ++ch)
        if (idx->volts[ch].size() < first + slots) {
            *why = "no such sweep";
            return false;
        }
    if (idx->ours) {
        *out = idx->described;
    } else {
        describedefaults(out);
        out->mode = 0;
        out->number = k + 1;
        out->foreign = true;
        out->channels = idx->channels;
        // The smallest of the unit's ranges that holds the sweep; past 12 V
        // it is shown as over range.
        double most = 0;
        for (int c = 0; c < slots; ++c) {
            const int ch = idx->channels == 2 && (c & 1) ? 1 : 0;
            const double v = std::fabs(double(idx->volts[ch][first + size_t(c)]));
            if (v > most) most = v;
        }
        const double scales[] = {2.4, 6, 12};
        const int codes[] = {0x20, 0x10, 0x30};
        int r = 2;
        for (int i = 2; i >= 0; --i)
            if (most <= scales[i] * 127 / 128) r = i;
        out->fullscale = scales[r];
        out->rangecode = codes[r];
    }
    out->period = idx->period;
    for (int c = 0; c < slots; ++c) {
        // With two channels each channel's value at its own slots: channel
        // 1's in the even ones, channel 2's in the odd ones.
        const int ch = idx->channels == 2 && (c & 1) ? 1 : 0;
        const double v = double(idx->volts[ch][first + size_t(c)]);
        if (!std::isfinite(v)) {
            *why = "sample " + std::to_string(first + size_t(c)) + " is no number";
            return false;
        }
        const double count = std::round(v * 128 / out->fullscale + 127);
        out->samples[c] = uint8_t(count < 0 ? 0 : count > 255 ? 255 : count);
    }
    out->n = slots;
    return true;
}

extern const formatreader srreader = {holds, index, sweep};

}  // namespace vx
