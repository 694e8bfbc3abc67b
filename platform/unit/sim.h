// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The simulated acquisition unit: the box's side of the parallel-port
// protocol, in the same process. It watches data-register bytes and answers
// on status bits 3 to 7 only.
//
// docs/protocol.md describes the protocol as the box answers it: the
// status lines, the start pulse, the status byte and the control word, the
// sweep and its FIFO, single conversions, the faults, time on the virtual
// and the real clock (the bus, the unit's waits, the pauses it forgives),
// and what the box's firmware does with each departure from the protocol.
//
// The settings are those of platform/unit/simconf.h (VELLOX_SIM).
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
int simcontrolcount();      // bits 0..7 of the last control word
bool simdualflag();         // bit 8 of the last control word
int simperiod();            // sample period in force, microseconds
int simsweeps();            // sweeps started
int simsingles();           // single conversions started
int simstatusreads();       // status-byte pulses (0xD0 then 0xF0) seen
uint64_t simlastpulseus();  // length of the last start pulse
uint64_t simsweepstart();   // t0 of the last sweep (platform clock)
// Real clock, pauses=forgive: microseconds the sweeps' schedules moved on by
// for pauses of the process, in all since configure.
uint64_t simforgiven();
uint64_t simsampleshanded();  // samples handed over in the last sweep
bool simstopped();            // the last sweep stopped answering (fifo, stall)
int simrangecode();           // range code in force now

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

int simtracecount();            // rows held, at most simtracemax
simtracerow simtraceat(int i);  // i = 0 the oldest row held
uint64_t simtracetotal();       // rows recorded since the last clear
void simtraceclear();

}  // namespace vx
