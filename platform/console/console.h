// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The text console: an 80 x 25 screen of characters with a cursor, and the
// keyboard. The system's code calls these by their old names; they live in
// namespace vx so that they never meet the C library's printf and scanf.
#include <cstdint>

namespace vx {

// Blank screen, cursor at the top left.
void clrscr();

// Formatted print at the cursor. "\n" goes to column 0 of the next row,
// "\t" to the next multiple of 8, "\r" to column 0 of the same row.
// Everything printed is on the screen before any key wait begins.
int printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Reads a line at the cursor with echo (Backspace edits, Enter ends) and
// converts it as C's scanf would: "%d" into a 16-bit integer, saturating at
// -32768 and 32767; "%f" a decimal number (no "inf", "nan" or hexadecimal)
// into a float. Empty and blank lines are skipped as white space: the read
// waits for a line that holds something. Returns the number of conversions
// (0 or 1); a line that does not convert leaves the target unchanged.
int scanf(const char* fmt, int16_t* target);
int scanf(const char* fmt, float* target);

// Waits for a key and returns its character code, without echo. A key with
// no character code returns 0, and its scan code at the next call.
int getch();

// Waits for one whole key and returns its character code, 0 for a key that
// has none. Unlike getch, such a key's scan code is taken with it, so it can
// never be read afterwards as a key of its own (Alt+N's scan code would read
// as '1').
int getkey();

// A failure told the way the program tells them: the line, then "press any
// key", then one whole key.
void tellkey(const char* line);

// Nonzero when a key is waiting; never waits and does not consume the key.
int kbhit();

// Command 0: waits for a key, removes it and returns scan code * 256 +
// character code. Command 1: the waiting key's value without removing it,
// or 0 when none is waiting.
int bioskey(int cmd);

}  // namespace vx
