// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The far end of a pseudo-terminal that stands in for the user's terminal:
// the benchmarks start the terminal backend on it and count the bytes it
// writes. open() puts it on standard input and output; close() gives the
// old ones back.
#include <atomic>
#include <string>
#include <thread>

namespace vxbench {

struct pty {
    int master = -1, slave = -1, savedin = -1, savedout = -1;
    long bytes = 0;

    bool open(std::string* err);
    // The terminal's size in cells and in pixels, as a terminal window
    // reports it (the pixels tell the sixel picture its scale).
    bool resize(int cols, int rows, int pxw, int pxh, std::string* err);
    // Reads what has arrived, waiting up to ms for the first bytes.
    long drain(int ms);
    // Reads everything that arrives, on a thread of its own, until close():
    // for a long run, whose pictures would fill the terminal's buffer.
    void drainalways();
    void close();

    std::thread reader;
    std::atomic<bool> stop{false};
    // The reader's thread id once it runs (0 before): a figure of the
    // program's own threads leaves it out, as it stands for the terminal.
    std::atomic<long> readertid{0};
};

// An 80 x 25 xterm in a UTF-8 locale, whatever the caller runs in.
void xtermenv();

}  // namespace vxbench
