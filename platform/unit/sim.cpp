// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated acquisition unit. It reacts to edges of the data lines as
// the box's logic would and answers on the status lines; its sense of time
// is the platform clock, so on the virtual clock a run is exact and
// repeatable.
#include "platform/unit/sim.h"

#include <sys/prctl.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <numbers>

#include "platform/process/clock.h"
#include "platform/process/fresh.h"
#include "platform/unit/backend.h"

namespace vx {

namespace {

// ---- state -------------------------------------------------------------

enum class mode { idle, pulse, status, sweep, single };

// Data-register bits as the box reads them.
constexpr uint8_t strobe = 0x80;  // active low
constexpr uint8_t start = 0x20;   // active low
constexpr uint8_t serial = 0x10;
constexpr uint8_t chsel = 0x08;

constexpr uint8_t handshake = 0x08;  // status bit 3
constexpr uint8_t idlefield = 0x80;  // nibble 0: BUSY reads inverted

// Before any control word the box runs at 100 us with one channel.
constexpr int powerupcount = 167;

// The protocol's waits, in microseconds of the platform clock: the start
// pulse, then the status byte's time to reach the lines, the set-up's wait
// before that read, and a conversion's time before its first request.
constexpr uint64_t pulseus = 100000;
constexpr uint64_t statusus = 1000;
constexpr uint64_t setupus = 5000;
constexpr uint64_t convertus = 1000;

struct state {
    simconf cfg;
    uint64_t origin = 0;  // time 0 of the inputs; moves on with a forgiven pause
    uint64_t since = 0;   // clock at configure, for the departures' times
    uint8_t data = 0xFF;  // the data lines, idle high
    mode m = mode::idle;
    uint8_t pulsebyte = 0;
    uint64_t pulseat = 0;
    uint64_t pulselen = 0;
    uint64_t pulseend = 0;   // when the last accepted start pulse ended
    bool answering = false;  // handshake low
    uint8_t field = idlefield;

    // status byte and control word
    bool statusout = false;  // the status byte is on the lines
    bool waited = false;     // a status read came the set-up's wait after the pulse
    int bits = 0;
    unsigned word = 0;
    int count = powerupcount;
    bool dualflag = false;
    int words = 0;

    // sweep
    uint64_t t0 = 0;
    uint64_t handed = 0;     // samples handed over
    bool wantlow = false;    // a request for the low nibble waits
    bool lowgiven = false;   // the low nibble of sample handed went out
    int presented = 0;       // that sample, fixed when its low nibble went out
    bool highshown = false;  // the high nibble is out: its release ends it
    bool stopped = false;
    int sweeps = 0;

    // single conversion
    int channel = 1;
    int reading = 0;
    bool lowdone = false;
    int requests = 0;
    int singles = 0;
    int statusreads = 0;
    uint64_t lastaccess = 0;
    // Real clock: the time the accesses so far have taken, one iocost each;
    // ahead of the clock while the PC makes them faster than the bus would.
    uint64_t bus = 0;

    bool silent = false;  // strict: stopped answering at a departure

    // Real clock, pauses=forgive: the time the sweeps' schedules have moved
    // on by for pauses of the process, all of it since configure.
    uint64_t forgiven = 0;
};

state st;

// The record of departures outlives a new configuration and a fresh start,
// so that a test that sets the unit up again for each of its cases still
// has every case's departures checked at its end; simdepartureclear alone
// forgets it.
struct departrecord {
    int count = 0;
    simdeparture kept[simdeparturemax];
};
departrecord departures;
bool strictdefault = false;

simtracerow trace[simtracemax];
uint64_t tracetotal = 0;

char report[sizeof(simdeparture::what) + 128];

// ---- the unit's clock ----------------------------------------------------

// A test's pauses (simsetpausehook) and the time they added up to.
simpausehook pausehook = nullptr;
uint64_t paused = 0;

// A pause of the process at this point, when a test delivers one.
void pauseat(simmoment at) {
    if (pausehook != nullptr) paused += pausehook(at);
}

// The platform clock, and the pauses a test delivered on top of it.
uint64_t unitclock() { return nowus() + paused; }

uint64_t unitclock(simmoment at) {
    pauseat(at);
    return unitclock();
}

// ---- departures ----------------------------------------------------------

// Records what the PC did against the protocol and when. A strict unit
// stops answering there. False when the unit has gone silent, so the caller
// does no more.
[[gnu::format(printf, 2, 3)]] bool depart(uint64_t now, const char* fmt, ...) {
    if (departures.count < simdeparturemax) {
        simdeparture& d = departures.kept[departures.count];
        d.us = now - st.since;
        va_list ap;
        va_start(ap, fmt);
        std::vsnprintf(d.what, sizeof d.what, fmt, ap);
        va_end(ap);
    }
    ++departures.count;
    if (st.cfg.strict) {
        st.silent = true;
        st.answering = false;
        st.field = idlefield;
    }
    return !st.silent;
}

// ---- conversion ----------------------------------------------------------

int period() {
    int p = 267 - st.count;
    return p < 10 ? 10 : p;
}

int rangecode() {
    const simconf& c = st.cfg;
    if (c.rangesweeps >= 0 && st.sweeps > c.rangesweeps) return c.rangelater;
    return c.rangefirst;
}

uint64_t mix(uint64_t x) {  // splitmix64 finaliser
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

double volts(int ch, uint64_t atus) {
    const simsignal& s = ch == 2 ? st.cfg.ch2 : st.cfg.ch1;
    uint64_t t = atus >= st.origin ? atus - st.origin : 0;
    if (s.wave == simwave::dc) return s.offset;
    if (s.wave == simwave::noise) {
        // A function of seed, channel and time: the same instant always
        // gives the same value.
        uint64_t h = mix(st.cfg.seed ^ mix(t * 2 + static_cast<uint64_t>(ch)));
        double u = static_cast<double>(h >> 11) / 9007199254740992.0;  // [0,1)
        return s.offset + s.peak * (2 * u - 1);
    }
    double cycles = s.hz * static_cast<double>(t) * 1e-6 + s.phase / 360;
    double frac = cycles - std::floor(cycles);
    double w = 0;
    switch (s.wave) {
    case simwave::sine: w = std::sin(2 * std::numbers::pi * frac); break;
    case simwave::square: w = frac < s.duty ? 1 : -1; break;
    case simwave::triangle: w = 1 - 4 * std::fabs(frac - 0.5); break;
    case simwave::saw: w = 2 * frac - 1; break;
    default: break;
    }
    return s.offset + s.peak * w;
}

int convert(int ch, uint64_t atus) {
    double v = volts(ch, atus) * 128 / simfullscale(rangecode());
    double s = 127 + std::round(v);
    if (s < 0) return 0;
    if (s > 255) return 255;
    return static_cast<int>(s);
}

uint64_t sampletime(uint64_t n) { return st.t0 + n * static_cast<uint64_t>(period()); }

int samplechannel(uint64_t n) { return st.dualflag && (n & 1) ? 2 : 1; }

int sweepsample(uint64_t n) { return convert(samplechannel(n), sampletime(n)); }

// ---- the wiring ------------------------------------------------------------

// Inverse of the port's wiring: n0 SELECT, n1 PAPER END, n3 ACK, n2 BUSY
// (inverted by the register).
uint8_t nibblefield(int n) {
    int f = (n & 0x1) << 4 | (n & 0x2) << 4 | (n & 0x8) << 3 | ((~n) & 0x4) << 5;
    return static_cast<uint8_t>(f);
}

int statusnibble() { return (rangecode() >> 4) | (st.cfg.dual ? 0xC : 0); }

// ---- the protocol --------------------------------------------------------------

void answer(uint8_t field) {
    st.field = field;
    st.answering = true;
}

// Converted and not yet handed over; more than the FIFO holds ends the
// sweep's answers: the box has lost samples and stops.
void checkfifo(uint64_t now) {
    if (st.m != mode::sweep || st.stopped || now < st.t0) return;
    uint64_t converted = (now - st.t0) / static_cast<uint64_t>(period()) + 1;
    if (converted > st.handed && converted - st.handed > static_cast<uint64_t>(st.cfg.fifo))
        st.stopped = true;
}

// What is due by now: a waiting low-nibble request is answered once its
// sample is converted, and the status byte reaches the lines a while after
// its start pulse.
void serve(uint64_t now) {
    if (st.m == mode::status && !st.statusout && now - st.pulseend >= statusus) {
        st.statusout = true;
        st.field = nibblefield(statusnibble());
    }
    if (st.m != mode::sweep || !st.wantlow || st.stopped) return;
    if (now < sampletime(st.handed)) return;
    st.wantlow = false;
    st.lowgiven = true;
    st.presented = sweepsample(st.handed);
    answer(nibblefield(st.presented & 0xF));
}

// The start line falls: a new exchange begins, whatever the last one was
// doing.
void beginpulse(uint8_t v, uint64_t now) {
    if (st.m == mode::status && st.bits > 0 && st.bits < 9 &&
        !depart(now, "control word cut short after %d of its 9 bits", st.bits))
        return;
    // Whatever the last exchange left on the nibble lines goes, so the
    // ready bit is 0 until a sweep is armed.
    st.m = mode::pulse;
    st.pulsebyte = v;
    st.pulseat = now;
    st.answering = false;
    st.field = idlefield;
}

// The start line rises. The pulse's own byte chooses the exchange; the
// byte that ends it only has to be that byte with the start line high.
void endpulse(uint8_t v, uint64_t now) {
    uint8_t p = st.pulsebyte;
    st.pulselen = now - st.pulseat;
    st.m = mode::idle;
    if (st.pulselen < pulseus) {
        depart(now, "start pulse 0x%02X held %llu us, under 100 ms: not taken", p,
               static_cast<unsigned long long>(st.pulselen));
        return;
    }
    bool known = p == 0xDF || p == 0xD0 || p == 0xC0 || p == 0xC8;
    if (!known) {
        depart(now, "start pulse 0x%02X, which starts no exchange", p);
        return;
    }
    if (v != (p | start) &&
        !depart(now, "start pulse 0x%02X ended with 0x%02X (want 0x%02X)", p, v, p | start))
        return;
    st.pulseend = now;
    if (p == 0xDF) {
        ++st.sweeps;
        if (st.cfg.fault == simfault::noready) return;
        st.m = mode::sweep;
        st.t0 = now;
        st.handed = 0;
        st.wantlow = st.lowgiven = st.highshown = st.stopped = false;
        st.field = idlefield | 0x10;  // the ready bit
    } else if (p == 0xD0) {
        ++st.statusreads;
        st.m = mode::status;
        st.statusout = st.waited = false;
        st.bits = 0;
        st.word = 0;
    } else {
        ++st.singles;
        st.m = mode::single;
        st.channel = p & chsel ? 2 : 1;
        st.lowdone = false;
        st.requests = 0;
    }
}

void statusread(uint64_t now) {
    if (st.m != mode::status || st.bits != 0) return;
    uint64_t after = now - st.pulseend;
    if (after < statusus) {
        depart(now, "status read %llu us after its start pulse, before the unit shows it (1 ms)",
               static_cast<unsigned long long>(after));
        return;
    }
    if (after >= setupus) st.waited = true;
}

void strobefalls(uint8_t old, uint8_t v, uint64_t now) {
    switch (st.m) {
    case mode::status:
        if (st.bits >= 9) {  // the word is complete; extra clocks go unanswered
            depart(now, "a tenth control-word bit (0x%02X)", v);
            return;
        }
        if (st.bits == 0 && !st.waited &&
            !depart(now, "control word sent without a status read 5 ms after its start pulse"))
            return;
        if ((v != 0x70 && v != 0x60) || old != (v | strobe)) {
            if (!depart(now,
                        "control-word bit %d clocked with 0x%02X after 0x%02X "
                        "(want 0xF0 then 0x70, or 0xE0 then 0x60)",
                        st.bits, v, old))
                return;
        }
        if (v & serial) st.word |= 1u << st.bits;
        if (++st.bits == 9) {
            st.count = static_cast<int>(st.word & 0xFF);
            st.dualflag = (st.word & 0x100) != 0;
            ++st.words;
            if (st.dualflag && !st.cfg.dual) {
                // One converter: the flag is ignored.
                st.dualflag = false;
                if (!depart(now, "two-channel flag sent to a unit without a second channel"))
                    return;
            }
        }
        st.answering = true;
        break;
    case mode::sweep:
        if (st.stopped) return;
        if (v != 0x7F && v != 0x77 &&
            !depart(now, "sweep request 0x%02X for sample %llu (want 0x7F or 0x77)", v,
                    static_cast<unsigned long long>(st.handed)))
            return;
        if (st.cfg.fault == simfault::stall &&
            st.handed >= static_cast<uint64_t>(st.cfg.stallafter)) {
            st.stopped = true;
            return;
        }
        if (v & chsel) {
            st.highshown = false;
            st.lowgiven = false;
            st.wantlow = true;
            serve(now);
        } else {
            st.wantlow = false;
            if (!st.lowgiven &&
                !depart(now, "high nibble of sample %llu asked for before its low nibble",
                        static_cast<unsigned long long>(st.handed)))
                return;
            // The high nibble of the sample whose low nibble went out: it
            // was converted then, and a pause forgiven since, which moves
            // the schedule on, must not take it back or change it. Asked
            // for first, only a converted sample has one.
            if (st.lowgiven) {
                st.highshown = true;
                answer(nibblefield(st.presented >> 4));
                break;
            }
            if (now < sampletime(st.handed)) return;
            st.highshown = true;
            answer(nibblefield(sweepsample(st.handed) >> 4));
        }
        break;
    case mode::single: {
        uint8_t req = static_cast<uint8_t>((st.pulsebyte | start) & ~strobe);
        if (v != req && !depart(now, "request 0x%02X in a channel-%d conversion (want 0x%02X)", v,
                                st.channel, req))
            return;
        if (st.requests == 0 && now - st.pulseend < convertus &&
            !depart(now, "conversion asked for %llu us after its start pulse, before 1 ms",
                    static_cast<unsigned long long>(now - st.pulseend)))
            return;
        if (st.requests >= 2 && !depart(now, "request %d in one conversion", st.requests + 1))
            return;
        ++st.requests;
        // The channel was chosen by the start pulse; bit 3 of a request is
        // not looked at again.
        if (!st.lowdone) {
            st.reading = convert(st.channel, now);
            answer(nibblefield(st.reading & 0xF));
        } else {
            answer(nibblefield(st.reading >> 4));
        }
        st.lowdone = !st.lowdone;
        break;
    }
    default: depart(now, "strobe 0x%02X with no exchange under way", v); break;
    }
}

void stroberises(uint8_t v, uint64_t now) {
    st.answering = false;
    switch (st.m) {
    case mode::status:
        if (v != 0xF0 && !depart(now, "control-word release 0x%02X (want 0xF0)", v)) return;
        break;
    case mode::sweep:
        if (v != 0xFF && !depart(now, "sweep release 0x%02X (want 0xFF)", v)) return;
        st.wantlow = false;  // a request given up before its answer
        if (st.highshown) {
            st.highshown = false;
            st.lowgiven = false;
            ++st.handed;
        }
        break;
    case mode::single:
        if (v != (st.pulsebyte | start) &&
            !depart(now, "release 0x%02X in a channel-%d conversion (want 0x%02X)", v, st.channel,
                    st.pulsebyte | start))
            return;
        break;
    default: break;
    }
}

// A write that moves neither the start line nor the strobe.
void steadywrite(uint8_t old, uint8_t v, uint64_t now) {
    if (old == v) return;
    if (!(v & strobe)) {
        // The lines change under a strobe that is still low: no new edge for
        // the unit to answer.
        if (st.m != mode::idle) depart(now, "0x%02X written while the strobe was low", v);
        return;
    }
    switch (st.m) {
    case mode::status:
        if (v != 0xF0 && v != 0xE0)
            depart(now, "0x%02X written in a set-up (want 0xF0 or 0xE0)", v);
        break;
    case mode::sweep: depart(now, "0x%02X written in a sweep (want 0xFF)", v); break;
    case mode::single:
        depart(now, "0x%02X written in a conversion (want 0x%02X)", v, st.pulsebyte | start);
        break;
    default: break;
    }
}

void record(uint64_t t, char reg, int port, uint8_t v) {
    trace[tracetotal % simtracemax] = {t, reg, port, v};
    ++tracetotal;
}

// A unit that is dead, or strict and has gone silent, sees nothing and
// answers nothing.
bool deaf() { return st.cfg.fault == simfault::dead || st.silent; }

// ---- time on the real clock ------------------------------------------------------

// On the real clock the unit lives in the PC's own process and runs only
// inside the PC's accesses: it reads the clock when the PC makes one, and
// the conversions, the FIFO and the schedule follow from that time by
// arithmetic:
// - Every access takes iocost microseconds, like an access on the old bus.
//   The bus time runs iocost ahead for every access and the caller waits
//   only once it is more than buslead ahead of the clock: the handshakes of
//   a sweep cost nothing, not even while the PC catches up on samples the
//   FIFO holds, a PC polling a unit that does not answer is paced at iocost
//   a poll (its bounded waits last as long as on the bus), and a PC whose
//   accesses add up to more than a sample period falls behind and overruns
//   the FIFO as it would.
// - A request for a sample not yet converted waits until the sample is due
//   (see awaitsample): asleep where a late wake-up cannot overrun the FIFO,
//   else on the clock.
constexpr uint64_t buslead = 200;
// Shorter sleeps are left to the wait on the clock: a sleep and its wake-up
// cost more than that.
constexpr uint64_t sleepmin = 20;
// How late a wake-up may come: the unit sleeps only where a wake-up this
// late still finds the FIFO short of an overrun. On a virtual machine
// wake-ups come 30 to 50 us late, one in a hundred over 100 us.
constexpr uint64_t wakemargin = 100;
// With pauses=forgive the unit sleeps on while its FIFO fills, but at most
// this long past the sample's conversion: the last sample of a sweep comes
// that much later, and the next sweep with it. (A wake-up later than
// wakemargin is forgiven as a pause and lengthens its sweep; waking earlier
// to leave more room would take the batching away: at 100 us a room of
// 200 us costs a third more wake-ups, and the unit's CPU goes up with them.)
constexpr uint64_t batchmax = 300;
// A gap between two readings of the clock longer than the access's own
// cost by more than this is time the process did not run.
constexpr uint64_t pausegap = 5;

// The room in the FIFO at time t: how long until it holds more samples than
// it can (negative once it has overrun).
int64_t fiforoom(uint64_t t) {
    uint64_t full = sampletime(st.handed + static_cast<uint64_t>(st.cfg.fifo));
    return static_cast<int64_t>(full) - static_cast<int64_t>(t);
}

// The room a forgiven pause leaves in the FIFO: time for the PC to finish
// the sample in hand, its last accesses each as slow as pausegap lets them
// be without being taken for a pause.
int64_t pausekeep() { return 4 * (st.cfg.iocost + static_cast<int64_t>(pausegap)); }

// The process did not run from the unit's clock reading `from` to its
// reading `to`: a scheduling gap between two accesses, a wake-up later than
// asked, a pause while the unit waited on the clock. On the real clock the
// box's time must stop with the PC's, or every such hiccup of a loaded
// machine would look like a data underrun: with pauses=forgive, in a sweep,
// the schedule and the inputs' time origin move on by as much of the pause
// as the FIFO could not hold with pausekeep to spare (so the trace goes on
// where it was rather than jump by the pause). A pause never brings the
// FIFO nearer its overrun than it was, or than pausekeep; what the PC's own
// accesses take is never forgiven, so a PC too slow for the rate still
// overruns. pauses=overrun turns this off, and a pause overruns the FIFO as
// it would on a real box.
void lost(uint64_t from, uint64_t to) {
    if (to <= from || virtualclock() || !st.cfg.forgivepauses || st.m != mode::sweep || st.stopped)
        return;
    int64_t before = fiforoom(from);
    int64_t want = before < pausekeep() ? before : pausekeep();
    int64_t left = fiforoom(to);
    if (left >= want) return;
    uint64_t by = static_cast<uint64_t>(want - left);
    if (by > to - from) by = to - from;
    st.t0 += by;
    st.origin += by;
    st.forgiven += by;
}

// The kernel may let a sleep run on by its timer slack, 50 us unless told:
// longer than a sample period. The unit asks for 1 us on the real clock.
// Refused, the sleeps are only coarser: the unit answers a little later
// and its FIFO holds what came meanwhile, so the result is not looked at.
void finetimers() { (void)prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL); }

// Sleeps until the unit's clock reads at least t; returns the time of the
// wake-up. A wake-up later than asked is a pause of the process like any
// other (see lost).
uint64_t sleepuntil(uint64_t t) {
    uint64_t now = unitclock();
    if (t <= now) return now;
    timespec at{};
    clock_gettime(CLOCK_MONOTONIC, &at);
    uint64_t ns = uint64_t(at.tv_nsec) + (t - now) * 1000;
    at.tv_sec += time_t(ns / 1000000000);
    at.tv_nsec = long(ns % 1000000000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
    uint64_t woke = unitclock(simmoment::wake);
    lost(t, woke);
    return woke;
}

// The access's cost on the bus; returns the clock after it (later than now
// when the caller had to wait for the bus).
uint64_t cost(uint64_t now) {
    uint64_t us = static_cast<uint64_t>(st.cfg.iocost);
    if (virtualclock()) {
        advanceus(us);
        return now;
    }
    if (st.bus < now) st.bus = now;
    st.bus += us;
    if (st.bus > now + buslead) return sleepuntil(st.bus);
    return now;
}

// A status read in a sweep whose sample is not converted yet waits for it.
// The unit sleeps only when a wake-up wakemargin late still comes before
// the FIFO overruns (at 20 us a sample a four-sample FIFO overruns 80 us
// after the sample is due: it waits on the clock there). With
// pauses=overrun it sleeps until the sample is due, as a PC polling a real
// box would see it. With pauses=forgive it sleeps on while the FIFO fills,
// to the latest time that keeps wakemargin (at most batchmax past the
// sample's time), and the PC takes the samples that came meanwhile at once:
// at 100 us a sample it wakes once every four samples, not every one. A
// wait on the clock reads it until the sample is due; a reading that comes
// more than pausegap after the last is a pause. The bus was idle
// meanwhile, so the wait adds nothing to the accesses' time. Sets *waited
// when it waited.
uint64_t awaitsample(uint64_t now, bool* waited) {
    if (virtualclock() || st.m != mode::sweep || !st.wantlow || st.stopped || deaf()) return now;
    uint64_t due = sampletime(st.handed);
    if (due <= now) return now;
    *waited = true;
    uint64_t full = sampletime(st.handed + static_cast<uint64_t>(st.cfg.fifo));
    if (full >= due + wakemargin) {
        uint64_t wake = due;
        if (st.cfg.forgivepauses) {
            wake = full - wakemargin;
            if (wake > due + batchmax) wake = due + batchmax;
        }
        if (wake >= now + sleepmin) now = sleepuntil(wake);
    }
    uint64_t last = now;
    while (now < due) {
        now = unitclock(simmoment::spin);
        if (now - last > pausegap) lost(last, now);
        last = now;
    }
    if (st.bus < now) st.bus = now;
    return now;
}

// A gap since the last access longer than its own cost (and pausegap) is a
// pause of the process (see lost). The unit's own waits end their access:
// the next gap counts from the last reading of the clock in it.
void pausedclock(uint64_t now) {
    uint64_t cost = static_cast<uint64_t>(st.cfg.iocost);
    if (now > st.lastaccess + cost + pausegap) lost(st.lastaccess + cost, now);
}

void simout(int port, uint8_t v) {
    uint64_t now = unitclock(simmoment::access);
    pausedclock(now);
    record(now, 'D', port, v);
    if (deaf()) {
        st.data = v;
        st.lastaccess = cost(now);
        return;
    }
    checkfifo(now);
    serve(now);
    uint8_t old = st.data;
    st.data = v;
    if ((old & start) && !(v & start)) {
        beginpulse(v, now);
    } else if (st.m == mode::pulse && !(v & start)) {
        if (v != st.pulsebyte &&
            depart(now, "start pulse 0x%02X changed to 0x%02X while held", st.pulsebyte, v))
            st.pulsebyte = v;
    } else if (st.m == mode::pulse) {
        endpulse(v, now);
    } else if ((old & strobe) && !(v & strobe)) {
        strobefalls(old, v, now);
    } else if (!(old & strobe) && (v & strobe)) {
        stroberises(v, now);
    } else {
        steadywrite(old, v, now);
    }
    st.lastaccess = cost(now);
}

uint8_t simin(int port) {
    uint64_t now = unitclock(simmoment::access);
    pausedclock(now);
    bool waited = false;
    now = awaitsample(now, &waited);
    if (waited) pauseat(simmoment::afterwait);
    uint8_t v;
    if (deaf()) {
        v = idlefield | handshake;
    } else {
        checkfifo(now);
        serve(now);
        statusread(now);
        v = static_cast<uint8_t>(st.field | (st.answering ? 0 : handshake));
    }
    if (st.cfg.lowbits) v |= 0x07;
    record(now, 'S', port, v);
    st.lastaccess = cost(now);
    return v;
}

struct simport final : unitdev {
    void out(int port, uint8_t value) override { simout(port, value); }
    uint8_t in(int port) override { return simin(port); }
};

simport thesim;

}  // namespace

unitdev* simdev() { return &thesim; }

bool simconfigure(const char* list, std::string* err) {
    simconf s;
    if (!parsesimconf(list, &s, err)) return false;
    if (strictdefault && !s.strictset) s.strict = true;
    usevirtualclock(s.virtualclock);
    if (!s.virtualclock) finetimers();
    st = state{};
    st.cfg = s;
    paused = 0;
    st.origin = st.since = unitclock();
    tracetotal = 0;
    setbackend(&thesim);
    setportdev(nullptr);
    return true;
}

const simconf& simsettings() { return st.cfg; }

uint8_t simnibble(int n) { return nibblefield(n & 0xF); }

int simstatusbyte() {
    if (st.cfg.fault == simfault::dead) return st.cfg.lowbits ? 0x0B : 0x00;
    return statusnibble() << 4 | (st.cfg.lowbits ? 0x0B : 0x00);
}

int simcontrolwords() { return st.words; }
int simcontrolcount() { return st.count; }
bool simdualflag() { return st.dualflag; }
int simperiod() { return period(); }
int simsweeps() { return st.sweeps; }
int simsingles() { return st.singles; }
int simstatusreads() { return st.statusreads; }
uint64_t simlastpulseus() { return st.pulselen; }
uint64_t simsweepstart() { return st.t0; }
uint64_t simforgiven() { return st.forgiven; }
uint64_t simsampleshanded() { return st.handed; }
bool simstopped() { return st.stopped; }
int simrangecode() { return rangecode(); }

int simconvert(int ch, uint64_t atus) { return convert(ch, atus); }
int simsweepsample(uint64_t n) { return sweepsample(n); }

int simtracecount() {
    return tracetotal < simtracemax ? static_cast<int>(tracetotal) : simtracemax;
}

simtracerow simtraceat(int i) {
    if (i < 0 || i >= simtracecount()) return {};
    uint64_t first = tracetotal - static_cast<uint64_t>(simtracecount());
    return trace[(first + static_cast<uint64_t>(i)) % simtracemax];
}

uint64_t simtracetotal() { return tracetotal; }

int simdeparturecount() { return departures.count; }

simdeparture simdepartureat(int i) {
    if (i < 0 || i >= departures.count || i >= simdeparturemax) return {};
    return departures.kept[i];
}

const char* simdeparturereport() {
    if (departures.count == 0) return nullptr;
    const simdeparture& d = departures.kept[0];
    int n = std::snprintf(report, sizeof report,
                          "simulated unit: departure from the protocol at %llu.%06llu s: %s",
                          static_cast<unsigned long long>(d.us / 1000000),
                          static_cast<unsigned long long>(d.us % 1000000), d.what);
    if (departures.count > 1 && n > 0 && size_t(n) < sizeof report)
        std::snprintf(report + n, sizeof report - size_t(n), " (and %d more)",
                      departures.count - 1);
    return report;
}

bool simsilent() { return st.silent; }

void simdepartureclear() {
    departures.count = 0;
    st.silent = false;
}

void simstrictdefault(bool on) { strictdefault = on; }

void simsetpausehook(simpausehook hook) { pausehook = hook; }

void simtraceclear() { tracetotal = 0; }

namespace {

// The default settings and a box that has seen nothing, not installed on
// the port: a test or the start-up installs it with simconfigure.
void freshsim() {
    st = state{};
    st.cfg = simconf{};
    pausehook = nullptr;
    paused = 0;
    st.origin = st.since = unitclock();
    tracetotal = 0;
}

[[maybe_unused]] const bool fresh = onfresh(freshstage::platform, "sim", freshsim);

}  // namespace

}  // namespace vx
