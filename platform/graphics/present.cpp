// SPDX-License-Identifier: GPL-3.0-or-later
// Presenting the frame: initgraph starts the presenter that displaysetup
// chose, a wait hook hands it the frame wherever the program waits and
// saves the completed sweeps as pictures, closegraph stops it.
#include "platform/graphics/present.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/graphics/display.h"
#include "platform/graphics/frame.h"
#include "platform/graphics/graph.h"
#include "platform/graphics/snapshot.h"
#include "platform/graphics/surface.h"
#include "platform/process/clock.h"
#include "platform/process/fresh.h"
#include "platform/process/registry.h"

namespace vx {

namespace {

const presenter* rows[presentermax];
int nrows = 0;

int result = grok;
bool opened = false;
int readyfault = 0;
int initfault = 0;

const presenter* active = nullptr;
uint64_t presentedgen = 0;
bool kept = false;
bool inhook = false;

// The reason the presenter did not start, for grapherrormsg(grnodisplay):
// as it fits the scope's one line (empty before any start failed), and
// whole when it had to be shortened (the first such, told at exit).
char startfail[grapherrormax + 1];
char wholefail[512];
char unknownmsg[64];

// Where the last sep starts at or before end, when that keeps at least half
// the line before it; else 0.
size_t cutat(const std::string& text, size_t end, const char* sep) {
    size_t p = text.rfind(sep, end);
    return p != std::string::npos && p >= grapherrormax / 2 ? p : 0;
}

// The reason as the scope's line shows it: whole when it fits, else cut
// where a reason or its detail ends ("; ", then ": "), else at a word, with
// " ..." for the rest.
void keepreason(const std::string& why) {
    if (why.size() <= size_t(grapherrormax)) {
        std::snprintf(startfail, sizeof startfail, "%s", why.c_str());
        return;
    }
    const char more[] = " ...";
    const size_t room = grapherrormax - (sizeof more - 1);
    size_t cut = cutat(why, room, "; ");
    if (cut == 0) cut = cutat(why, room, ": ");
    if (cut == 0) cut = cutat(why, room, " ");
    if (cut == 0) cut = room;
    std::snprintf(startfail, sizeof startfail, "%.*s%s", int(cut), why.c_str(), more);
    if (wholefail[0] == 0) std::snprintf(wholefail, sizeof wholefail, "%s", why.c_str());
}

void setreason(const char* what, const std::string& why) {
    keepreason(std::string(what) + ": " + why);
}

void snapnow() {
    kept = false;
    snapshotsweep();
}

// A wait hook while graphics are open: the frame reaches the screen here,
// wherever the program waits or looks for a key, and nowhere else. It goes
// to the presenter only when it changed since it last went there, and to
// the snapshot file only when graphmarksweep marked it a completed sweep: a sweep
// is drawn between two waits, so each completed sweep is saved exactly once.
void graphhook() {
    if (inhook || !opened) return;
    inhook = true;
    bool again = active != nullptr && active->pump();
    // A look for a key (the scope's test after each sweep, the trigger
    // search's) only pumps the presenter's events: the sweep just drawn is
    // presented and saved at the next wait, the start pulse's, whose time
    // it then shares instead of adding to the sweep's.
    if (lookwithoutwait() && !again) {
        inhook = false;
        return;
    }
    if (active != nullptr && (again || presentedgen != graphgeneration())) {
        // The frame as shown: the frame itself, or a copy with a screen's
        // overlay over it.
        active->show(graphshownframe());
        presentedgen = graphgeneration();
    }
    if (kept && snapshotfile() != nullptr) snapnow();
    inhook = false;
}

bool startpresenter() {
    std::string err;
    if (displayautomatic()) {
        // The first row that starts, in the order added; the reasons of
        // those that did not start make the message when none does.
        std::string why;
        for (int i = 0; i < nrows; ++i) {
            if (rows[i]->start(&err)) {
                active = rows[i];
                return true;
            }
            if (!why.empty()) why += "; ";
            why += std::string("no ") + rows[i]->name + ": " + err;
        }
        keepreason(why);
        return false;
    }
    const presenter* choice = displaychoice();
    if (choice != nullptr && !choice->start(&err)) {
        setreason(choice->name, err);
        return false;
    }
    active = choice;
    return true;
}

void stoppresenter() {
    if (active != nullptr) active->stop();
    active = nullptr;
}

}  // namespace

void presenterlost(const std::string& why) {
    if (active == nullptr) return;
    const presenter* lost = active;
    active = nullptr;
    lost->stop();
    setreason(lost->name, why);
    result = grnodisplay;
}

// ---- the rows ----------------------------------------------------------------

void addpresenter(const presenter* row) {
    for (int i = 0; i < nrows; ++i)
        if (rows[i] == row) return;
    if (nrows == presentermax) registryfull("presenters", presentermax);
    rows[nrows++] = row;
}

int presentercount() { return nrows; }

const presenter* presenterat(int i) { return i >= 0 && i < nrows ? rows[i] : nullptr; }

const presenter* presenternamed(const char* name) {
    for (int i = 0; i < nrows; ++i)
        if (std::strcmp(rows[i]->name, name) == 0) return rows[i];
    return nullptr;
}

// ---- opening and closing ---------------------------------------------------

int readydriver() { return readyfault < 0 ? readyfault : grok; }

void initgraph(int* driver, int* mode, const char* /*path: no driver files*/) {
    if (driver == nullptr || *driver != 9) {
        result = grinvaliddriver;
        return;
    }
    if (mode == nullptr || *mode != 2) {
        result = grinvalidmode;
        return;
    }
    if (initfault < 0) {
        result = initfault;
        return;
    }
    if (!opened) {
        if (!startpresenter()) {
            result = grnodisplay;
            return;
        }
        opened = true;
        // A window must be pumped (expose, close) while the picture is up;
        // a terminal's picture wakes with the key wait.
        addwaithook(graphhook, active != nullptr ? active->pumpms : -1);
    }
    graphblank();
    // Nothing of this visit is shown or kept yet.
    presentedgen = 0;
    kept = false;
    result = grok;
}

int graphresult() { return result; }

const char* graphfullreason() { return wholefail[0] != 0 ? wholefail : nullptr; }

const char* grapherrormsg(int code) {
    switch (code) {
    case grok: return "no error";
    case grnotready: return "the display driver could not be readied";
    case grnodisplay: return startfail[0] != 0 ? startfail : "the display could not start";
    case grinvaliddriver: return "unknown graphics driver (only 9, VGA)";
    case grinvalidmode: return "unknown graphics mode (only 2, 640 x 480)";
    default:
        std::snprintf(unknownmsg, sizeof unknownmsg, "graphics error %d", code);
        return unknownmsg;
    }
}

void closegraph() {
    if (!opened) return;
    // A sweep completed since the last wait still gets its snapshot.
    if (kept && snapshotfile() != nullptr) snapnow();
    kept = false;
    removewaithook(graphhook);
    stoppresenter();
    opened = false;
    overlayblank();
    mouseblank();
}

bool graphopen() { return opened; }

void graphmarksweep() {
    if (opened) kept = true;
}

// ---- test seams -----------------------------------------------------------

void graphforcefail(int readyerr, int initerr) {
    readyfault = readyerr < 0 ? readyerr : 0;
    initfault = initerr < 0 ? initerr : 0;
}

void resetgraph() {
    closegraph();
    graphblank();
    result = grok;
    readyfault = 0;
    initfault = 0;
    resetsnapshot();
}

namespace {

// Closed without a last picture, and a black frame.
void resetpresent() {
    kept = false;  // first, so that closing saves no last picture
    resetgraph();
    presentedgen = 0;
    startfail[0] = 0;
    wholefail[0] = 0;
}

[[maybe_unused]] const bool fresh = onfresh(freshstage::platform, "present", resetpresent);

}  // namespace

}  // namespace vx
