// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The scripted console of the tests: keys come from a queue instead of a
// keyboard, the screen model is read back as text, and exit() throws instead
// of ending the process. Not part of the program: only the tests, the
// benchmarks and the picture tool link it.
#include <cstdint>
#include <initializer_list>
#include <string>

namespace vx {

// Thrown by a key wait (getch, bioskey 0, scanf) that finds the queue empty,
// so a test that runs out of keys ends instead of hanging.
struct outofkeys {};

// Thrown by exit() while the scripted console is in use, so a test can see
// the status instead of losing its process.
struct exitcall {
    int status;
};

// Switches the console to the scripted backend (keys from the queue, exit()
// throwing exitcall) and empties the screen, the cursor and the key queue.
void usescripted();

// Queues a key by its BIOS value (scan * 256 + character), or several.
void pushkey(int biosvalue);
void pushkeys(std::initializer_list<int> values);
// Queues the keys that type the text; '\n' types Enter.
void pushtext(const char* text);
// Queues the text as a terminal delivers a paste: once every key before it
// has been read, at the next look for keys, all of it at once; what the key
// queue has no room for then is lost.
void pastetext(const char* text);
// Queues a key that becomes visible to kbhit/getch only once the platform
// clock has reached atus microseconds; a blocking wait for it advances the
// virtual clock to that time.
void pushkeyat(uint64_t atus, int biosvalue);
// Keys still queued.
int keysleft();

// Row r (0..24) of the screen model, always 80 characters.
std::string screenrow(int r);
// The whole screen as 25 lines joined with '\n' (for failure messages).
std::string screentext();
int cursorrow();
int cursorcol();

}  // namespace vx
