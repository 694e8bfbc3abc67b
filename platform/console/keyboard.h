// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one key queue that kbhit, getch and bioskey read, and the backend that
// fills it: the terminal, the graphics window, or a test's script.
#include <cstdint>

namespace vx {

// Keys that can wait at once; a key typed beyond them is dropped.
constexpr int keyqueuemax = 15;
// The characters of a typed line (scanf's): what a line read keeps.
constexpr int keylinemax = 127;

// Adds a key by its BIOS value (scan code * 256 + character code).
void keypush(int biosvalue);
// Queues a key that shows only once nowus() >= atus (0: at once). False
// when the queue is full and the key was dropped (a value that is no key
// is ignored and counts as taken).
bool keypushat(uint64_t atus, int biosvalue);
// While a typed line is read (between keylinebegin and keylineend), the
// keys up to and including its Enter (a key whose character is '\r' or
// '\n') belong to the line: the queue takes keylinemax of them and the Enter
// whatever else waits, so a paste at the prompt arrives whole. Keys after
// the line's Enter, and every key outside a line read, wait at most
// keyqueuemax, as before. keylineend leaves at most keyqueuemax keys (those
// of a read cut short beyond them are dropped).
void keylinebegin();
void keylineend();
// Empties the queue, forgets a half-read function key and ends a line read.
void keyreset();
// A screen's own timer ending a trigger search, which ends at a look for a
// key (kbhit) that finds one: while on, every look finds one, though none
// is queued; the screen turns it off when the search is over. Nothing is
// queued, so no key of a person's is delayed or lost for it.
void keylookfinds(bool on);
// Keys waiting, a half-read function key counted as one.
int keycount();

// Where keys come from. poll brings the backend up to date without waiting
// (the screen drawn, ready keys moved into the queue); wait sleeps until
// input may be ready, a signal arrives or ms pass; dry is called when the
// queue is empty and nothing can ever fill it, and must not return. A null
// wait means the backend has no input of its own: only keys queued with a
// time can still come.
struct keysource {
    void (*poll)();
    void (*wait)(int ms);
    void (*dry)();
};
// Installs the backend (nullptr: none, so a key wait on an empty queue ends
// the program with a message).
void setkeysource(const keysource* src);
const keysource* getkeysource();

}  // namespace vx
