// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/fakeport.h"

#include <cstdio>
#include <utility>

#include "link/lookup.h"
#include "platform/process/clock.h"

namespace vxtest {

fakeport::fakeport() { vx::setportdev(this); }

fakeport::~fakeport() { vx::setportdev(nullptr); }

void fakeport::out(int port, uint8_t value) {
    if (advance && vx::virtualclock()) vx::advanceus(1);
    lastwrite = value;
    ++writecount;
    if (keeplog) log.push_back({true, port, value, vx::nowus()});
    written(value);
}

uint8_t fakeport::in(int port) {
    if (advance && vx::virtualclock()) vx::advanceus(1);
    uint8_t v = status();
    ++reads;
    if (keeplog) log.push_back({false, port, v, vx::nowus()});
    return v;
}

uint8_t fakeport::status() {
    if (script) return script(reads, lastwrite);
    if (!queue.empty()) {
        uint8_t v = queue.front();
        queue.pop_front();
        return v;
    }
    return idle;
}

std::vector<uint8_t> fakeport::writes() const {
    std::vector<uint8_t> w;
    for (const auto& a : log)
        if (a.write) w.push_back(a.value);
    return w;
}

std::string fakeport::trace() const {
    std::string s;
    char b[8];
    for (const auto& a : log) {
        std::snprintf(b, sizeof b, "%s%c:%02X", s.empty() ? "" : " ", a.write ? 'W' : 'R', a.value);
        s += b;
    }
    return s;
}

long fakeport::firstwrite(uint8_t value) const {
    for (size_t k = 0; k < log.size(); ++k)
        if (log[k].write && log[k].value == value) return static_cast<long>(k);
    return -1;
}

uint8_t rawof(uint8_t value) {
    for (int r = 0; r < 256; ++r)
        if (vx::lookup[r] == value) return static_cast<uint8_t>(r);
    return 0;
}

samplefeed::samplefeed(std::function<int(long)> sample) : sample_(std::move(sample)) {}

samplefeed::samplefeed(std::vector<uint8_t> samples)
    : sample_([v = std::move(samples)](long k) {
          return k < static_cast<long>(v.size()) ? v[static_cast<size_t>(k)] : -1;
      }) {}

void samplefeed::written(uint8_t value) {
    if (value == 0x7F) {
        int s = sample_(served);
        answering_ = s >= 0;
        if (answering_) {
            raw_ = rawof(static_cast<uint8_t>(s));
            nibble_ = raw_ & 0x0F;
            ++served;
        }
    } else if (value == 0x77 && answering_) {
        nibble_ = raw_ >> 4;
    }
}

uint8_t samplefeed::status() {
    // Status bits 0 to 2 read 1, as on many ports.
    const bool answer = answering_ && (lastwrite & 0x80) == 0;
    return static_cast<uint8_t>((nibble_ << 4) | (answer ? 0x00 : 0x08) | 0x07);
}

}  // namespace vxtest
