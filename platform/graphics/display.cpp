// SPDX-License-Identifier: GPL-3.0-or-later
// The display's choices: VELLOX_DISPLAY names a presenter (or none, or is
// left unset for the first that starts), VELLOX_SNAPSHOT the picture file
// of the completed sweeps, and the strip of measurements below the picture
// as the start chose it from VELLOX_MEASURE.
#include "platform/graphics/display.h"

#include <cstdio>
#include <cstring>

#include "platform/files/quote.h"
#include "platform/files/writer.h"
#include "platform/graphics/graph.h"
#include "platform/graphics/present.h"
#include "platform/graphics/snapshot.h"
#include "platform/process/fresh.h"

namespace vx {

namespace {

// Never calling displaysetup (the tests) gives no picture.
const presenter* choice = nullptr;
bool automatic = false;
char snappath[4096];
bool snapon = false;
// The default strip: a line of each channel's main values and one of the
// delay and phase between them.
constexpr int defaultrows = 3;
int rowsforstrip = defaultrows;
char stripwords[256];
bool stripstats = false;

std::string presenternames() {
    std::string names;
    for (int i = 0; i < presentercount(); ++i) {
        names += presenterat(i)->name;
        names += ", ";
    }
    return names;
}

// Whether the name ends in .png, in any case.
bool pngname(const char* name) {
    const size_t n = std::strlen(name);
    if (n < 4) return false;
    const char* e = name + n - 4;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return e[0] == '.' && lower(e[1]) == 'p' && lower(e[2]) == 'n' && lower(e[3]) == 'g';
}

}  // namespace

bool displaysetup(const char* display, const char* snapshot, std::string* err) {
    const presenter* want = nullptr;
    bool any = display == nullptr || display[0] == 0;
    if (!any && std::strcmp(display, "none") != 0) {
        want = presenternamed(display);
        if (want == nullptr) {
            if (err) {
                std::string names = presenternames();
                if (!names.empty()) names.replace(names.size() - 2, 2, " or ");
                *err = std::string("VELLOX_DISPLAY: unknown display \"") + shownword(display) +
                       "\" (use " + names + "none)";
            }
            return false;
        }
    }
    if (snapshot != nullptr && snapshot[0] != 0) {
        if (std::strlen(snapshot) >= sizeof snappath) {
            if (err) *err = "VELLOX_SNAPSHOT: the file name is too long";
            return false;
        }
        std::string why;
        // A picture's name: a target of another kind (a CSV file) would be
        // taken for nothing but a file to replace with a picture.
        if (!pngname(snapshot)) {
            if (err)
                *err =
                    "VELLOX_SNAPSHOT: \"" + shownword(snapshot) + "\": the file name ends in .png";
            return false;
        }
        if (!snapshottarget(snapshot, &why)) {
            if (err) *err = "VELLOX_SNAPSHOT: " + why;
            return false;
        }
        std::snprintf(snappath, sizeof snappath, "%s", snapshot);
        snapon = true;
        writerstart();  // the pictures are written on its thread
    } else {
        snappath[0] = 0;
        snapon = false;
    }
    choice = want;
    automatic = any;
    resetsnapshot();
    return true;
}

bool displayautomatic() { return automatic; }

const presenter* displaychoice() { return choice; }

const char* snapshotfile() { return snapon ? snappath : nullptr; }

bool stripsetup(int rows, const char* values, bool stats) {
    if (values == nullptr) values = "";
    if (std::strlen(values) >= sizeof stripwords) return false;
    std::snprintf(stripwords, sizeof stripwords, "%s", values);
    rowsforstrip = rows < 0 ? 0 : rows > graphstripmaxlines ? graphstripmaxlines : rows;
    stripstats = stats;
    return true;
}

bool stripshown() { return rowsforstrip > 0; }

int striprows() { return rowsforstrip; }

const char* graphstripchoice() { return stripwords; }

bool graphstripstats() { return stripstats; }

namespace {

// No picture nor snapshot chosen, as displaysetup("none", nullptr) leaves
// it; the default strip, as an unset VELLOX_MEASURE leaves it.
void resetdisplay() {
    snappath[0] = 0;
    snapon = false;
    rowsforstrip = defaultrows;
    stripwords[0] = 0;
    stripstats = false;
    choice = nullptr;
    automatic = false;
}

[[maybe_unused]] const bool fresh = onfresh(freshstage::platform, "display", resetdisplay);

}  // namespace

}  // namespace vx
