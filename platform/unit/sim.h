#pragma once
// The simulated acquisition unit: the box's side of the parallel-port
// protocol, in the same process. It watches data-register bytes and answers
// on status bits 3 to 7 only.
//
// What the box does, seen from the port:
// - Status bits 0..2 read 1 (lowbits=0: 0). Bit 3 is the handshake: 1 when
//   idle, 0 while answering a request (the strobe, data bit 7, low), back to
//   1 once the strobe is high again. Bits 4..7 carry a nibble n wired as the
//   box's connector does it: n bit 0 on SELECT (status bit 4), bit 1 on
//   PAPER END (bit 5), bit 3 on ACK (bit 6), bit 2 on BUSY (bit 7, which the
//   register reads inverted). With nothing to say the box shows nibble 0.
// - A start pulse (data bit 5 low for at least 100 ms, then high) chooses
//   what follows by the byte held during it: 0xDF a sweep, 0xD0 the status
//   byte and a control word, 0xC0/0xC8 a single conversion of channel 1/2.
//   It is ended by the same byte with bit 5 high. Any other byte leaves the
//   box idle.
// - Status byte: range code on nibble bits 0..1 (0x30 12 V, 0x10 6 V, 0x20
//   2.4 V, 0x00), the two-channel bits on nibble bits 2..3 (dual=1). It
//   reaches the lines 1 ms after the start pulse.
// - Control word: nine bits, least significant first, data bit 4 taken as
//   the strobe falls. Bits 0..7 are the count, bit 8 the two-channel flag;
//   sample period = 267 - count microseconds, at least 10. Before the first
//   control word the box runs with count 167 (100 us) and one channel.
// - Sweep: the ready bit (status bit 4) reads 1 from the end of the start
//   pulse. Sample n is converted at t0 + n * period (t0 = end of the pulse),
//   channels 1 and 2 in turn when the flag is set. Request 0x7F (data bit 3
//   high) gets the low nibble once the sample is converted; request 0x77
//   (bit 3 low) the high nibble; the release after the high nibble hands the
//   sample over. More than fifo samples converted and not yet handed over:
//   the box stops answering for the rest of the sweep.
// - Single conversion: each request gets the next nibble of a reading, low
//   nibble first; the reading is taken at the request of its low nibble.
// - A nibble stays on bits 4..7 until the box presents another, whatever the
//   handshake does meanwhile.
// - Faults: dead answers nothing and shows nibble 0 always; noready never
//   starts a sweep (no ready bit, no sample); stall:N stops answering each
//   sweep after N samples.
// - Timing: every port access takes iocost microseconds of the platform
//   clock (virtual: the access advances it; real: the accesses' time adds
//   up and the caller sleeps once it is more than 200 us ahead of the clock).
//   A request for a sample not yet converted sleeps until it is due. The
//   unit never spins on the clock, and its own sleeps are no pause of the
//   process (a wake-up late by more than the FIFO holds is). On the
//   real clock a gap of more than iocost + one sample period between two
//   accesses during a sweep is taken for the process being paused by the
//   operating system: with pauses=forgive (the default) it moves the
//   sweep's schedule and the inputs' time on by it, so that scheduling
//   hiccups are neither a data underrun nor a jump in the trace, while a PC
//   too slow for the rate still overruns; with pauses=overrun the FIFO
//   overruns as a real box's would.
//
// Departures from the protocol. The box keeps a record of each (what, and
// when since it was configured); with strict=1 it stops answering at the
// first, as if dead, until it is configured again. What its firmware does
// with each, when not strict:
// - A start pulse shorter than 100 ms: not taken for a start (the firmware
//   times the start line to tell a pulse from noise); the box stays idle.
// - A pulse byte that starts no exchange: idle. A pulse ended by another
//   byte than its own with bit 5 high, or whose byte changes while held:
//   the exchange of the last byte held.
// - The status byte read sooner than 1 ms after the pulse: the lines still
//   show nibble 0, the status is not there yet.
// - A control word whose status read did not come 5 ms after its pulse (the
//   set-up's wait), a bit clocked other than as 0xF0 then 0x70 or 0xE0 then
//   0x60, a release other than 0xF0, a word cut short by the next pulse: the
//   bits are taken from data bit 4 as the strobe falls, whatever else.
//   A tenth bit is not answered.
// - The two-channel flag sent to a unit without a second channel (dual=0):
//   ignored; the box samples channel 1 only.
// - A conversion request naming the other channel, or any other byte than
//   the request and release of the pulse's channel, a request sooner than
//   1 ms after the pulse, a third request: answered from the channel the
//   pulse chose, nibble after nibble.
// - A sweep request other than 0x7F or 0x77, a release other than 0xFF, a
//   high nibble asked for before its low one: answered by data bit 3 alone
//   (1 low nibble, 0 high) as far as the sample is converted.
// - Lines changed while the strobe is low, or a strobe with no exchange:
//   no edge the box answers.
//
// The settings are those of platform/simconf.h (VELLOX_SIM).
#include <cstdint>
#include <string>

#include "platform/unit/simconf.h"

namespace vx {

// Resets the simulated unit to the settings in list (VELLOX_SIM grammar:
// space-separated key=value, every key optional), installs it as the port
// device (a device set with setportdev is dropped) and sets the clock
// (clock=virtual or real; virtual starts at 0). Returns false with err
// naming the bad word when list is malformed; nothing changes then. Also
// empties the trace and the counters below.
bool simconfigure(const char* list, std::string* err);

// The settings in force.
const simconf& simsettings();

// ---- the wiring --------------------------------------------------------

// Status bits 4..7 (as a byte, low bits 0) that present value nibble n.
uint8_t simnibble(int n);
// The decoded status byte the box presents now, as the decode table of the
// link turns it (range code, two-channel bits, and 0x0B from the idle
// handshake and reserved bits when lowbits=1).
int simstatusbyte();

// ---- what the box has seen -----------------------------------------------

int simcontrolwords();      // complete control words received
int simcount();             // bits 0..7 of the last control word
bool simdualflag();         // bit 8 of the last control word
int simperiod();            // sample period in force, microseconds
int simsweeps();            // sweeps started
int simsingles();           // single conversions started
int simstatusreads();       // status-byte pulses (0xD0 then 0xF0) seen
uint64_t simlastpulseus();  // length of the last start pulse
uint64_t simsweepstart();   // t0 of the last sweep (platform clock)
uint64_t simhanded();       // samples handed over in the last sweep
bool simstopped();          // the last sweep stopped answering (fifo, stall)
int simrangecode();         // range code in force now

// ---- what the box converts -------------------------------------------------

// Reading of channel ch (1 or 2) at platform time atus, on the range in
// force now: 127 + round(v * 128 / fullscale), clamped to 0..255.
int simconvert(int ch, uint64_t atus);
// Sample n of the last sweep (its time and its channel as the sweep takes
// them).
int simsweepsample(uint64_t n);

// ---- departures from the protocol ---------------------------------------------

struct simdeparture {
    uint64_t us;     // platform clock since the unit was last configured
    char what[120];  // what the PC did, in words
};
constexpr int simdeparturemax = 16;

// The record outlives simconfigure and a fresh start (a test that sets the
// unit up for each of its cases has them all checked); only
// simdepartureclear forgets it.
int simdeparturecount();             // departures recorded, all of them
simdeparture simdepartureat(int i);  // the first simdeparturemax, oldest first
// One line on the first departure and how many followed it, for standard
// error at exit; nullptr when there was none.
const char* simdeparturereport();
bool simsilent();  // a strict unit stopped answering at a departure
// Forgets the record and lets a silent unit answer again.
void simdepartureclear();
// Tests: every later simconfigure runs the unit strict unless its list says
// strict= itself.
void simstrictdefault(bool on);

// ---- pauses delivered by a test ------------------------------------------------

// The points of the unit's timekeeping where the process may lose time on a
// loaded machine: the start of an access, before it reads the clock; each
// reading of a wait on the clock; the end of a sleep, before the wake-up is
// read; and later in an access that waited, after the end of its wait was
// read.
enum class simmoment { access, spin, wake, afterwait };
// Tests: the hook is asked at each of those points for a pause of the
// process there, in microseconds (0 for none); the unit's clock runs on by
// what it returns, as if the operating system had taken the CPU away for
// that long. nullptr (the default, and after a fresh start) for none.
using simpausehook = uint64_t (*)(simmoment at);
void simsetpausehook(simpausehook hook);

// ---- the trace ---------------------------------------------------------------

// Every port access, newest last, in a ring of simtracemax rows: the oldest
// rows go when it is full.
struct simtracerow {
    uint64_t us;    // platform clock at the access
    char reg;       // 'D' data-register write, 'S' status-register read
    int port;       // the address used
    uint8_t value;  // byte written or read
};
constexpr int simtracemax = 1 << 16;

int simtracecount();          // rows held, at most simtracemax
simtracerow simtrace(int i);  // i = 0 the oldest row held
uint64_t simtracetotal();     // rows recorded since the last clear
void simtraceclear();

}  // namespace vx
