// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Time as a platform service. Every bounded wait and the simulated unit read
// this clock, never the machine's clock directly, so that with the virtual
// clock a test is exact and instant.
#include <cstdint>

namespace vx {

// Microseconds since an arbitrary start.
uint64_t nowus();

// Waits ms milliseconds from the call, running the wait hooks on the way:
// at the call, then every 20 ms of a long wait. It ends on time, never
// before: the last sleep ends a little before the deadline (wakemargin)
// and the rest is waited on the clock.
void delay(int ms);

// Virtual clock: nowus() only moves when delay() or advanceus() move it.
void usevirtualclock(bool on);
bool virtualclock();
void advanceus(uint64_t us);

// How long before its deadline a real wait's last sleep is asked to end:
// learned from how late the sleeps wake, within 50 us and 1 ms.
uint64_t wakemargin();
// Tests: the machine's clock and sleep under the real clock replaced
// (nullptr puts the machine's back, and either starts the margin afresh),
// so that a test follows a real wait's pieces and end without time
// passing.
void setmachineclock(uint64_t (*now)(), void (*sleep)(uint64_t us));

// The wait hooks run wherever the program waits or looks for a key (delay,
// kbhit, getch): the console's backend draws the text screen there and the
// graphics present their frame there. They run in the order added, never
// re-entered, with the signal note checked before and after. turnms is how
// often the hook must run while the program sleeps in a key wait with
// nothing happening (a window to pump); -1 when it only needs to run when
// something happens (a key, a signal, a resize). At most waithookmax hooks
// (the console's drawing and the graphics' presenting, with room to spare):
// one more ends the program (registry.h).
constexpr int waithookmax = 8;
void addwaithook(void (*hook)(), int turnms = -1);
void removewaithook(void (*hook)());
void runwaithooks();
// The same for a look that does not wait (kbhit, bioskey 1): the hooks run,
// and lookwithoutwait() tells them so, so that what can wait for the next real
// wait (presenting the frame) does, and a look for a key stays short.
void runlookhooks();
bool lookwithoutwait();
// The shortest turn of the hooks added, or -1 when none needs one.
int waithookturn();
// Tests: no hooks at all.
void clearwaithooks();

// Input that must not wait for the next turn of a long delay: while fd()
// gives a descriptor (the terminal's, while its keys are read), each 20 ms
// turn of a real delay ends early when that descriptor has input, and the
// hooks run at once to take it (the terminal reads its keys there). So the
// bytes of what is typed are read as they arrive, and the terminal's escape
// delay counts from then: an Esc typed 100 ms before a letter is Esc, then
// the letter, not Alt+letter. nullptr for none.
void setwaitinput(int (*fd)());

// Another descriptor that a key wait wakes for besides its own input: a
// window's connection to its display server while the window shows a
// picture beside the terminal console, so that a key typed in the window is
// taken at once rather than at the window's next turn. The key wait's
// backend polls it and the hooks then pump the window. nullptr for none;
// wakeinput() is -1 then.
void setwakeinput(int (*fd)());
int wakeinput();

}  // namespace vx
