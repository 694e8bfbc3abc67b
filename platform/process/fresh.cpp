// SPDX-License-Identifier: GPL-3.0-or-later
// The fresh start's registry.
#include "platform/process/fresh.h"

#include "platform/process/registry.h"

namespace vx {

namespace {

struct entry {
    freshstage stage;
    const char* name;
    void (*fn)();
};

// Some twenty-five modules keep state; room to spare. constinit: filled
// before any dynamic initialisation runs, whichever file registers first.
constinit entry entries[freshmax] = {};
constinit int nentries = 0;

}  // namespace

bool onfresh(freshstage stage, const char* name, void (*fn)()) {
    if (nentries == freshmax) registryfull("fresh start", freshmax);
    entries[nentries++] = {stage, name, fn};
    return true;
}

void freshstart() {
    for (int s = int(freshstage::process); s <= int(freshstage::system); ++s)
        for (int i = 0; i < nentries; ++i)
            if (int(entries[i].stage) == s) entries[i].fn();
}

int freshcount() { return nentries; }

const char* freshname(int i) { return i >= 0 && i < nentries ? entries[i].name : nullptr; }

}  // namespace vx
