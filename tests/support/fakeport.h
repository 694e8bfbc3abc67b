// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A recording fake of the printer port's two registers, for exact byte
// sequences: every data-register write and status-register read is logged in
// the order made, with the platform clock at the access, and the status
// bytes come from a script.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/unit/port.h"

namespace vxtest {

struct portaccess {
    bool write;     // true: a data-register write; false: a status read
    int port;       // the address used
    uint8_t value;  // the byte written, or the byte the read returned
    uint64_t t;     // platform clock (nowus) at the access
};

// Installs itself as the port device when made and removes itself when
// destroyed. Status reads answer, in this order of preference: script (if
// set), then the queue, then idle.
class fakeport : public vx::portdev {
public:
    fakeport();
    ~fakeport() override;
    fakeport(const fakeport&) = delete;
    fakeport& operator=(const fakeport&) = delete;

    void out(int port, uint8_t value) override;
    uint8_t in(int port) override;

    // Called with the index of the read (from 0) and the last byte written.
    std::function<uint8_t(long readindex, uint8_t lastwrite)> script;
    std::deque<uint8_t> queue;
    uint8_t idle = 0xFF;  // a dead unit: handshake bit high, ready bit high
    // Each access moves the virtual clock by 1 us, as a bus access takes
    // time, so that time-bounded waits end against a dead port.
    bool advance = true;
    // Logging a million accesses of a one-second wait is slow; off, only the
    // counters below are kept.
    bool keeplog = true;

    std::vector<portaccess> log;
    long reads = 0;
    long writecount = 0;
    uint8_t lastwrite = 0;

    // The bytes written, in order.
    std::vector<uint8_t> writes() const;
    // The accesses as text, "W:D0 R:78 W:F0 ...", for readable failures.
    std::string trace() const;
    // Position in the log of the first write of value, or -1.
    long firstwrite(uint8_t value) const;

protected:
    // What a read returns; the default follows script, queue, idle.
    virtual uint8_t status();
    // Told of each write after lastwrite has been set.
    virtual void written(uint8_t) {}
};

// The raw byte whose lookup entry is value (makelookup must have run).
uint8_t rawof(uint8_t value);

// A unit that hands samples over with the block-capture handshake: on a
// request (strobe low) it lowers the handshake bit with the nibble on status
// bits 4 to 7 (0x7F: the low nibble of the next sample, 0x77: its high
// nibble); on the release it raises the handshake bit and keeps the nibble.
// sample(k) gives sample k, or -1 once the unit stops answering.
class samplefeed : public fakeport {
public:
    explicit samplefeed(std::function<int(long)> sample);
    explicit samplefeed(std::vector<uint8_t> samples);
    long served = 0;  // samples requested and presented

protected:
    uint8_t status() override;
    void written(uint8_t value) override;

private:
    std::function<int(long)> sample_;
    int raw_ = 0;
    int nibble_ = 0;
    bool answering_ = false;
};

}  // namespace vxtest
