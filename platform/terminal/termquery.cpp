// SPDX-License-Identifier: GPL-3.0-or-later
// What the terminal says about itself: once at start it is asked for its
// device attributes (whether it shows sixel graphics) and, when the kernel
// does not know, its size in pixels. Every terminal answers the attributes
// query, so its answer also marks the end of the exchange. A terminal that
// is too slow to answer in time still answers later, into the key stream:
// termpoll drops that answer rather than let it become keys.
#include "platform/terminal/termquery.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/files/fdwrite.h"
#include "platform/process/fresh.h"

namespace vx {

namespace {

bool sixel = false;
bool answered = false;
bool late = false;
// Pixels of one text cell, from the pixel size the terminal gave at start
// with the cells it had then; 0 when unknown.
int cellw = 0, cellh = 0;

constexpr int querywaitms = 100;

// Bytes that came with the answer but are keys, in the order typed.
unsigned char typed[128];
int ntyped = 0;

void keep(unsigned char b) {
    if (ntyped < int(sizeof typed)) typed[ntyped++] = b;
}

}  // namespace

int answerscanbyte(answerscan* s, int ch) {
    if (ch < 0 || ch > 0xff) {
        bool was = s->state != 0;
        s->state = 0;
        return was ? answerother : answernone;
    }
    switch (s->state) {
    case 0:
        if (ch != 0x1b) return answernone;
        s->state = 1;
        return answerbusy;
    case 1:
        if (ch != '[') {
            s->state = 0;
            return answerother;
        }
        s->state = 2;
        s->priv = false;
        s->nparams = 0;
        s->cur = -1;
        return answerbusy;
    default: break;
    }
    // Inside a control sequence: an optional '?', numbers split by ';',
    // one final byte.
    if (ch == '?' && s->state == 2) {
        s->priv = true;
        s->state = 3;
        return answerbusy;
    }
    s->state = 3;
    if (ch >= '0' && ch <= '9') {
        if (s->cur < 0) s->cur = 0;
        if (s->cur < 100000) s->cur = s->cur * 10 + (ch - '0');
        return answerbusy;
    }
    if (ch == ';') {
        if (s->nparams < answermaxparams) s->params[s->nparams++] = s->cur < 0 ? 0 : s->cur;
        s->cur = -1;
        return answerbusy;
    }
    if (s->cur >= 0 && s->nparams < answermaxparams) s->params[s->nparams++] = s->cur;
    s->cur = -1;
    s->state = 0;
    if (ch == 'c' && s->priv) {
        // The first number is the terminal's class; the attributes follow.
        s->gotda = true;
        s->sixel = false;
        for (int i = 1; i < s->nparams; ++i)
            if (s->params[i] == 4) s->sixel = true;
        return answerda;
    }
    if (ch == 't' && !s->priv && s->nparams == 3 && s->params[0] == 4) {
        const bool real = s->params[1] <= answermaxpixels && s->params[2] <= answermaxpixels;
        s->pxh = real ? s->params[1] : 0;
        s->pxw = real ? s->params[2] : 0;
        return answersize;
    }
    // Any other final byte, or a byte that breaks the sequence off.
    return answerother;
}

void termquery(int in, int out) {
    sixel = false;
    answered = false;
    late = false;
    cellw = cellh = 0;
    ntyped = 0;
    const char* t = std::getenv("TERM");
    if (t == nullptr || t[0] == 0 || std::strcmp(t, "dumb") == 0) return;
    winsize ws{};
    bool havews = ioctl(out, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0;
    bool needpixels = havews && (ws.ws_xpixel == 0 || ws.ws_ypixel == 0);
    termios saved{};
    if (tcgetattr(in, &saved) != 0) return;
    // The answer must neither echo nor wait for a line end.
    termios raw = saved;
    raw.c_lflag &= tcflag_t(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(in, TCSANOW, &raw) != 0) return;
    // The window size first: the attributes answer then ends the exchange.
    const char* q = needpixels ? "\033[14t\033[c" : "\033[c";
    answerscan s{};
    unsigned char pending[64];
    int npending = 0;
    if (writeall(out, q, std::strlen(q))) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(querywaitms);
        while (!s.gotda) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            end - std::chrono::steady_clock::now())
                            .count();
            if (left <= 0) break;
            pollfd pfd = {in, POLLIN, 0};
            int r = poll(&pfd, 1, int(left));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0 || !(pfd.revents & POLLIN)) break;
            unsigned char buf[256];
            ssize_t n = read(in, buf, sizeof buf);
            if (n <= 0) break;
            // Keys typed before the answer are kept for the key reader,
            // escape sequences whole; only the answers are taken out.
            for (ssize_t i = 0; i < n; ++i) {
                if (s.gotda) {
                    keep(buf[i]);
                    continue;
                }
                int a = answerscanbyte(&s, buf[i]);
                if (a == answerbusy) {
                    if (npending < int(sizeof pending)) pending[npending++] = buf[i];
                    continue;
                }
                if (a == answerother || a == answernone) {
                    for (int k = 0; k < npending; ++k) keep(pending[k]);
                    keep(buf[i]);
                }
                npending = 0;
            }
        }
    }
    for (int k = 0; k < npending; ++k) keep(pending[k]);
    tcsetattr(in, TCSANOW, &saved);
    answered = s.gotda;
    late = !s.gotda;
    sixel = s.gotda && s.sixel;
    if (havews && ws.ws_xpixel > 0 && ws.ws_ypixel > 0) {
        cellw = ws.ws_xpixel / ws.ws_col;
        cellh = ws.ws_ypixel / ws.ws_row;
    } else if (havews && s.pxw > 0 && s.pxh > 0) {
        cellw = s.pxw / ws.ws_col;
        cellh = s.pxh / ws.ws_row;
    }
}

int termtypeahead(const unsigned char** bytes) {
    *bytes = typed;
    int n = ntyped;
    ntyped = 0;
    return n;
}

bool termshowssixel() { return sixel; }

bool termanswered() { return answered; }

bool termlateanswerdue() { return late; }

void termlateanswerdropped() { late = false; }

void termcellpixels(int* w, int* h) {
    *w = cellw;
    *h = cellh;
}

namespace {

// Nothing asked, nothing answered, nothing typed ahead.
void resettermquery() {
    sixel = answered = late = false;
    cellw = cellh = 0;
    ntyped = 0;
}

[[maybe_unused]] const bool fresh = onfresh(freshstage::platform, "termquery", resettermquery);

}  // namespace

}  // namespace vx
