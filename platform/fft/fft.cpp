// SPDX-License-Identifier: GPL-3.0-or-later
// The transform through FFTW3, the one file that touches it: a plan a
// length, made with FFTW_ESTIMATE (no trial runs on the caller's buffers,
// a few microseconds to make) and FFTW_UNALIGNED, so that the new-array
// execute may be handed any buffer of the caller's.
#include "platform/fft/fft.h"

#include <fftw3.h>

#include "platform/process/fresh.h"

namespace vx {

namespace {

// A few lengths are ever used (one channel's sweep, two channels' halves);
// a new length past the last slot replaces the oldest.
constexpr int slots = 8;
struct kept {
    int n;
    fftw_plan plan;
};
kept plans[slots];
int nplans = 0;
int oldest = 0;

fftw_plan planfor(int n) {
    if (n < 2 || n > fftmaxlength) return nullptr;
    for (int i = 0; i < nplans; ++i)
        if (plans[i].n == n) return plans[i].plan;
    // The planner writes nothing into the arrays with FFTW_ESTIMATE; they
    // only tell it the lengths and that the transform is out of place.
    static double in[fftmaxlength];
    static fftw_complex out[fftmaxlength / 2 + 1];
    const fftw_plan p =
        fftw_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE | FFTW_UNALIGNED | FFTW_PRESERVE_INPUT);
    if (p == nullptr) return nullptr;
    int at = nplans;
    if (nplans == slots) {
        at = oldest;
        oldest = (oldest + 1) % slots;
        fftw_destroy_plan(plans[at].plan);
    } else {
        ++nplans;
    }
    plans[at] = {n, p};
    return p;
}

}  // namespace

bool fftprepare(int n) { return planfor(n) != nullptr; }

bool fftreal(const double* in, int n, double* out) {
    const fftw_plan p = planfor(n);
    if (p == nullptr) return false;
    // FFTW's new-array execute takes its input as non-const; the plan was
    // made to preserve it.
    fftw_execute_dft_r2c(p, const_cast<double*>(in), reinterpret_cast<fftw_complex*>(out));
    return true;
}

void resetfft() {
    for (int i = 0; i < nplans; ++i) fftw_destroy_plan(plans[i].plan);
    nplans = 0;
    oldest = 0;
}

namespace {

[[maybe_unused]] const bool fresh = onfresh(freshstage::platform, "fft", resetfft);

}  // namespace

}  // namespace vx
