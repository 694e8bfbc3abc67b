#pragma once
// The inner parts of the console that the platform's own files share: the
// 80 x 25 screen model, the key queue behind kbhit/getch/bioskey, and the
// note a signal handler leaves for the next console call. Nothing here draws
// or reads a terminal; the backends do that around it.
#include <cstdint>

namespace vx {

constexpr int scrcols = 80;
constexpr int scrrows = 25;

// ---- screen model ---------------------------------------------------------

// Blank screen, cursor at the top left.
void scrclear();
// Writes one byte at the cursor with the console's meaning of "\n", "\r",
// "\t" and "\b"; other control bytes are dropped.
void scrput(char c);
void scrwrite(const char* text, int len);
// Moves the cursor back one cell (to column 79 of the row above from column
// 0) and blanks that cell: the echo of Backspace in a typed line.
void scrrubout();
// The 80 characters of row r (not NUL-terminated), r in 0..24.
const char* scrline(int r);
int scrrow();
int scrcol();
// Bumped on every change, so a backend redraws only when something changed.
uint64_t scrgeneration();

// ---- key queue ------------------------------------------------------------

// Empties the queue and forgets a half-read function key.
void keyreset();
// Queues a key that shows only once nowus() >= atus (0: at once).
void keypushat(uint64_t atus, int biosvalue);
int keycount();

// Which backend feeds the queue and shows the screen.
enum class conmode { none, scripted, terminal };
void setconmode(conmode m);
conmode getconmode();

// ---- signals --------------------------------------------------------------

// Called from a signal handler: only records the signal (async-signal-safe).
void recordsignal(int sig);
// The signal recorded and not yet acted on, or 0.
int pendingsignal();
// Installs what to do with a recorded signal (the process's one way out)
// and the read end of the self-pipe that wakes a key wait (-1 for none).
void setsignalaction(void (*action)(int sig), int wakefd);
int signalwakefd();
// Acts on a recorded signal, if any. Every console call and wait runs it.
void checksignals();
// Forgets a recorded signal and the action (for tests).
void resetsignals();

}  // namespace vx
