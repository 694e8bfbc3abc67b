// SPDX-License-Identifier: GPL-3.0-or-later
// A sweep's record copied with its samples, its values and their names, so
// that the writer's thread writes the sweep as it was handed over.
#include <cstring>

#include "platform/record/record.h"

namespace vx {

bool recordvalueofsweep(const sweeprecord* r, int i) {
    if (i < 0 || i >= r->nvalues || r->values == nullptr) return false;
    const char* name = r->values[i].name != nullptr ? r->values[i].name : "";
    if (std::strncmp(name, "ch", 2) == 0 && (name[2] == '1' || name[2] == '2') && name[3] == '_')
        return name[2] - '0' <= r->channels;
    return r->channels == 2;
}

bool sweepcopyof(sweepcopy* c, const sweeprecord* r, bool samples) {
    c->r = *r;
    c->r.samples = c->samples;
    c->r.values = c->values;
    c->r.spectrum = nullptr;
    // A trend row reads allvalues only; a file, nvalues of them (and a
    // record made by hand may give those alone).
    int nv = r->allvalues;
    if (samples && r->nvalues > nv) nv = r->nvalues;
    if (!samples) c->r.nvalues = 0;
    const bool fits =
        (!samples || (r->n >= 0 && r->n <= int(sizeof c->samples))) && nv <= recordvaluemax &&
        (nv <= 0 || r->values != nullptr) &&
        (r->spectrum == nullptr || (r->spectrum->bins >= 0 && r->spectrum->bins <= recordbinmax &&
                                    r->spectrum->channels >= 1 && r->spectrum->channels <= 2));
    if (!fits) {
        c->r.n = 0;
        c->r.nvalues = c->r.allvalues = 0;
        return false;
    }
    if (samples) {
        if (r->n > 0) std::memcpy(c->samples, r->samples, size_t(r->n));
    } else {
        c->r.n = 0;
    }
    if (samples && r->spectrum != nullptr) {
        c->spectrum = *r->spectrum;
        c->r.spectrum = &c->spectrum;
    }
    for (int i = 0; i < nv; ++i) {
        const char* name = r->values[i].name != nullptr ? r->values[i].name : "";
        const size_t len = std::strlen(name);
        if (len >= recordnamemax) {
            c->r.nvalues = c->r.allvalues = 0;
            return false;
        }
        std::memcpy(c->names[i], name, len + 1);
        c->values[i] = r->values[i];
        c->values[i].name = c->names[i];
    }
    if (nv <= 0) c->r.nvalues = c->r.allvalues = 0;
    return true;
}

}  // namespace vx
