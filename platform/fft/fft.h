// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The discrete Fourier transform of real samples, by FFTW. A plan is made
// once for each length (fftprepare, or the first fftreal of that length)
// and then run on the caller's own buffers, of any alignment, as often as
// wanted, with nothing allocated.

namespace vx {

// The longest transform: a sweep's 640 columns.
constexpr int fftmaxlength = 1024;

// Makes the plan for n real samples now (2 to fftmaxlength), so that no
// later fftreal of that length plans or allocates. False when n is out of
// range or FFTW cannot plan it.
bool fftprepare(int n);

// The transform of n real samples in[0 .. n-1] into out, n / 2 + 1 complex
// values as (real, imaginary) pairs: out[2k] + i out[2k + 1] is
// sum over j of in[j] e^(-2 pi i j k / n), unnormalised. in is left as it
// was. False (out untouched) when no plan can be had for n.
bool fftreal(const double* in, int n, double* out);

// The plans kept, all forgotten (FFTW's memory given back).
void resetfft();

}  // namespace vx
