// The presenter table: every way the frame can reach a screen, in the order
// an unset VELLOX_DISPLAY tries them (a desktop window first; with no
// display server the terminal, in sixel graphics when it said it shows
// them, else in braille).
#include "platform/graphics/present.h"

namespace vx {

namespace {

bool windowopen(std::string* err) {
    if (!windowreachable()) {
        *err = "no display server (DISPLAY unset)";
        return false;
    }
    return windowstart(err);
}

}  // namespace

const presenter presenters[] = {
    {"window", windowopen, windowshow, windowpump, windowstop},
    {"sixel", sixelstart, sixelshow, sixelresized, sixelstop},
    {"terminal", termgraphstart, termgraphshow, termgraphresized, termgraphstop},
};
const int npresenters = sizeof presenters / sizeof presenters[0];

}  // namespace vx
