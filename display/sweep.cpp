// The scope's sweeps: set-up of a visit, capture into buf, the sweep's record.
#include "display/sweep.h"

#include "display/scope.h"
#include "link/capture.h"
#include "link/setup.h"
#include "platform/process/fresh.h"
#include "settings/settings.h"

namespace vx {

int16_t trigad = -1;
int16_t pre = 0, post = 0;
int sweeprange = 0;

void sweepbegin() {
    configvellox(267 - period);
    sweeprange = getconfig() & 0x30;
    voltrange = fullscale(sweeprange);
    trigad = trigthreshold(smode, triglevel, voltrange);
    trigcounts(trigpos, &pre, &post);
}

int16_t sweep(int pass) {
    // A unit that never raises the ready bit would hold the screen for
    // ever with no key looked at; the wait gives up after one second and
    // the visit ends as after a link timeout.
    if (startsweep() < 0) return -1;

    int16_t j;
    if (channels != 0) j = datain2(data, pre, post, trigad, trigslope);
    else j = datain(data, pre, post, trigad, trigslope);
    if (j == -1) return -1;

    // Column 639 takes the position after the newest sample; with the
    // counts above that position is odd, which keeps channel 1 (even
    // ring positions) in the even columns.
    for (int i = 639; i >= 0; i--) {
        buf[i] = data[j & 0x3FF];
        j = (int16_t)(j - 1);
        if (j == -1) j = 1023;
    }

    if (pass == 0) return 0;
    int con = getconfig() & 0x30;
    if (con == sweeprange) return 0;
    sweeprange = con;
    voltrange = fullscale(sweeprange);
    return 1;
}

void sweepof(sweeprecord* r) {
    *r = sweeprecord{};
    r->samples = buf;
    r->n = 639;
    r->period = period;
    r->channels = channels != 0 ? 2 : 1;
    r->rangecode = sweeprange;
    r->fullscale = voltrange;
    r->mode = smode;
    r->triglevel = triglevel;
    r->slope = trigslope;
    r->trigpos = trigpos;
    r->triggered = trigad != -1;
    // The trigger sample lies post samples before the newest one, which
    // is in column 638.
    r->trigcolumn = 638 - post;
}

void resetsweep() {
    trigad = -1;
    pre = post = 0;
    sweeprange = 0;
}

namespace {

[[maybe_unused]] const bool fresh = onfresh(freshstage::system, "sweep", resetsweep);

}  // namespace

}  // namespace vx
