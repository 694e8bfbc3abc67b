#include "platform/process/fresh.h"

#include <cstdio>
#include <cstdlib>

namespace vx {

namespace {

struct entry {
    freshstage stage;
    void (*fn)();
};

// Some twenty modules keep state; room to spare. constinit: filled before
// any dynamic initialisation runs, whichever file registers first.
constexpr int maxentries = 48;
constinit entry entries[maxentries] = {};
constinit int nentries = 0;

}  // namespace

bool onfresh(freshstage stage, void (*fn)()) {
    if (nentries == maxentries) {
        std::fputs("vellox: too many fresh-start functions\n", stderr);
        std::abort();
    }
    entries[nentries++] = {stage, fn};
    return true;
}

void freshstart() {
    for (int s = freshprocess; s <= freshsystem; ++s)
        for (int i = 0; i < nentries; ++i)
            if (entries[i].stage == s) entries[i].fn();
}

}  // namespace vx
