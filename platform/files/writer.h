// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The writer: the files of the sweeps (the recorder's, the snapshot, the
// trend's rows, the command line's stream) written on a thread of their own,
// so that a slow or stalled disk never holds a sweep up. The code that hands
// a sweep over stays single-threaded and plain: it claims a slot of its lane,
// copies what the file needs into it (no allocation: the slots are its own
// fixed storage) and posts it; the writer's thread runs the lane's write for
// each posted slot, in the order posted over every lane. A lane whose every
// slot is taken has the sweep counted as missed instead of waiting: the disk
// did not keep up, and the sweep goes on. The way out (writerfinish, a step
// of exit.h's) waits for what is posted, a few seconds at most.
#include <cstdint>

#include "platform/files/safefile.h"

namespace vx {

// At most writerlanemax lanes (the recorder, the snapshot, the trend, the
// stream, with room to spare; one more ends the program, registry.h), each
// of at most writerslotmax slots.
constexpr int writerlanemax = 8;
constexpr int writerslotmax = 16;

// Registers a lane of slots slots: write(slot) runs on the writer's thread
// for each slot posted. Called from a module's static initialisation, as
// onfresh is; returns the lane's number.
int writerlane(const char* name, int slots, void (*write)(int slot));

// Starts the writer's thread, once (its creation allocates, so a module
// starts it when it is set up rather than at its first sweep).
void writerstart();

// A free slot of the lane, now the caller's to fill, or -1 when every slot is
// taken: the sweep is then counted as missed (writermissed). On the virtual
// clock, where waiting takes none of the sweeps' time, it waits for a slot
// instead, unless the writer is held at the stall seam or has given up.
int writerclaim(int lane);
// Waits until the lane has n slots free, for a caller that would rather
// wait than have a sweep counted as missed: true at once when it has, else
// after a wait in turns of 50 ms, between which stop() is asked (a signal
// noted, the run's time over) and ends the wait with false; false too once
// the writer has given up (writerflush). Only the lane's one caller claims
// its slots, so the slots found stay free for its next writerclaim.
bool writerwaitroom(int lane, int n, bool (*stop)());
// Hands the filled slot to the writer. replaces: the slot's file replaces the
// one a slot of the lane still waiting would write (a snapshot, the
// recorder's one file): that slot is given up for it, not written and not
// missed, so the file ends as the newest sweep's.
void writerpost(int lane, int slot, bool replaces = false);

// Waits until every slot posted to the lane is written (true), or, at most
// writerbound() on a stalled disk, gives up (false): the slots still waiting
// are dropped and counted as missed, and so is the one being written. Once
// the writer has given up, later waits give up at once.
bool writerflush(int lane);
// The same for every lane at once.
bool writerdrain();
// Sweeps of the lane not written because the disk did not keep up: no slot
// free when they came, or left when a wait gave up. Since the lane's reset.
int writermissed(int lane);
// Puts the lane's counts back, after waiting for it (writerflush).
void writerresetlane(int lane);

// A step of the way out: waits for every lane (writerdrain); when that
// gives up, says so once on standard error ("vellox: gave up waiting for the
// disk after 5 s: ...").
void writerfinish();
// Whether the writer gave up waiting since the fresh start.
bool writergaveup();

// How long a wait for the writer lasts at most, in microseconds of the
// machine's clock (5 s). Tests make it shorter; 0 puts the 5 s back.
uint64_t writerbound();
void setwriterbound(uint64_t us);

// ---- the test seam of a stalled disk -------------------------------------------

// From now on, every step of that kind taken on the writer's thread
// (safestep::write: a file's bytes written, safestep::flush: its sync) waits
// until the seam is ended (safestep::none), as a stalled disk holds a write;
// the steps of every other thread go on. A held step gives up by itself
// after a minute, so that nothing hangs for ever.
void writerstall(safestep step);
// How many steps are held at the seam now, and a wait (at most writerbound)
// until at least n are: a test's sign that the writer reached the stall.
int writerheld();
bool writerwaitheld(int n);
// Called by the code that writes, before each step (safefile's writes and
// sync, the trend's rows, the stream's bytes).
void writerstep(safestep step);

// No slot posted, every count cleared, the seams ended (a fresh start).
void resetwriter();

}  // namespace vx
