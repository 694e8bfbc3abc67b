// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrum of a channel: its samples in volts, windowed, padded with
// zeros and transformed (platform/fft), each bin's level as the RMS of the
// sine it holds, the peak placed between the bins; and the mean of the
// last sweeps' power. The definitions are in analyse.h.
#include <cmath>
#include <numbers>

#include "analyse/analyse.h"
#include "platform/fft/fft.h"

namespace vx {

namespace {

// A window as the sum of cosines a0 - a1 cos x + a2 cos 2x - ..., with the
// bins either side of a bin that its main lobe covers: a constant's lobe
// hides a peak there, and a sine's power is summed over them.
struct windowform {
    const char* name;
    const char* word;
    double a[5];
    int halfwidth;
};

// Hann; the flat top of five terms whose main lobe is flat to within a
// few thousandths of a dB across a bin, for levels between the bins; the
// four-term Blackman-Harris (sidelobes 92 dB down); the rectangle.
constexpr windowform windows[windowkinds] = {
    {"Hann", "hann", {0.5, 0.5, 0, 0, 0}, 2},
    {"flat top", "flattop", {0.21557895, 0.41663158, 0.277263158, 0.083578947, 0.006947368}, 5},
    {"Blackman-Harris", "blackmanharris", {0.35875, 0.48829, 0.14128, 0.01168, 0}, 4},
    {"rectangular", "rectangular", {1, 0, 0, 0, 0}, 1},
};

const windowform& formof(int window) {
    return windows[window >= 0 && window < windowkinds ? window : windowhann];
}

}  // namespace

const char* windowname(int window) { return formof(window).name; }
const char* windowword(int window) { return formof(window).word; }

double windowat(int window, int j, int n) {
    const windowform& f = formof(window);
    const double x = 2 * std::numbers::pi * j / n;
    double w = 0, sign = 1;
    for (int t = 0; t < 5; ++t, sign = -sign)
        if (f.a[t] != 0) w += sign * f.a[t] * std::cos(t * x);
    return w;
}

double spectrumdbv(double vrms) { return vrms > 0 ? 20 * std::log10(vrms) : spectrumfloor; }

int spectrumlength(int channels) {
    return channels == 2 ? spectrummaxlength / 2 : spectrummaxlength;
}

double spectrumtone(const spectrum* s, double hz, int window) {
    if (s->bins < 1 || !(s->step > 0) || !(s->enbw > 0)) return 0;
    const long at = std::lround(hz / s->step);
    if (at < 0 || at >= s->bins) return 0;
    const int h = formof(window).halfwidth;
    double power = 0;
    for (long k = at - h; k <= at + h; ++k)
        if (k >= 0 && k < s->bins) power += s->level[k] * s->level[k];
    return std::sqrt(power / s->enbw);
}

void spectrumpeak(spectrum* s, int window) {
    s->peak = false;
    s->peakhz = 0;
    s->peakdbv = spectrumfloor;
    s->peakbin = -1;
    const int h = formof(window).halfwidth;
    double best = 0;
    for (int k = h; k + 1 < s->bins; ++k) {
        const double here = s->level[k];
        if (here <= s->level[k - 1] || here < s->level[k + 1] || here <= best) continue;
        best = here;
        s->peakbin = k;
    }
    if (s->peakbin < 0 || best < spectrumleast) {
        s->peakbin = -1;
        return;
    }
    // The sine's power is spread over the main lobe: its centre of power
    // is the sine's frequency, and its sum over the window's noise
    // bandwidth its level.
    const int k = s->peakbin;
    double power = 0, moment = 0;
    for (int i = k - h; i <= k + h; ++i) {
        if (i < 0 || i >= s->bins) continue;
        const double p = s->level[i] * s->level[i];
        power += p;
        moment += i * p;
    }
    s->peak = true;
    s->peakhz = moment / power * s->step;
    s->peakdbv = spectrumdbv(std::sqrt(power / s->enbw));
}

bool spectrumofvolts(const double* volts, int n, int length, double dt, int window, spectrum* out) {
    out->bins = 0;
    out->step = 0;
    out->peak = false;
    out->peakbin = -1;
    if (n < 4 || length < n || length > spectrummaxlength || (length & 1) != 0 || !(dt > 0))
        return false;
    double in[spectrummaxlength];
    double x[spectrummaxlength + 2];
    double sum = 0, squares = 0;
    for (int j = 0; j < n; ++j) {
        const double w = windowat(window, j, n);
        sum += w;
        squares += w * w;
        in[j] = volts[j] * w;
    }
    for (int j = n; j < length; ++j) in[j] = 0;
    if (!(sum > 0) || !fftreal(in, length, x)) return false;
    const int bins = length / 2 + 1;
    for (int k = 0; k < bins; ++k) {
        const double magnitude = std::hypot(x[2 * k], x[2 * k + 1]) / sum;
        // A sine's peak is shared between bin k and its mirror, a constant's
        // (and the last bin's, half the sample rate) is not.
        out->level[k] = k == 0 || k == bins - 1 ? magnitude : magnitude * std::numbers::sqrt2;
    }
    out->bins = bins;
    out->step = 1 / (length * dt);
    // The window's equivalent noise bandwidth, in bins of this length: a
    // sine's power summed over the bins, over this, is its own.
    out->enbw = length * squares / (sum * sum);
    spectrumpeak(out, window);
    return true;
}

bool spectrumofsweep(const uint8_t* samples, int n, int channels, int ch, double periodus,
                     double fullscale, int window, spectrum* out) {
    out->bins = 0;
    if (channels != 1 && channels != 2) return false;
    if (ch < 0 || ch >= channels || n < 0 || n > spectrummaxlength) return false;
    double volts[spectrummaxlength];
    int m = 0;
    for (int c = ch; c < n; c += channels) volts[m++] = (samples[c] - 127) * fullscale / 128.0;
    return spectrumofvolts(volts, m, spectrumlength(channels), periodus * 1e-6 * channels, window,
                           out);
}

double spectrumdbvat(const spectrum* s, double hz) {
    if (s->bins < 1 || !(s->step > 0) || !(hz >= 0)) return spectrumfloor;
    const double at = hz / s->step;
    const int k = int(at);
    if (k >= s->bins - 1) return k == s->bins - 1 ? spectrumdbv(s->level[k]) : spectrumfloor;
    const double a = spectrumdbv(s->level[k]), b = spectrumdbv(s->level[k + 1]);
    return a + (b - a) * (at - k);
}

void spectrumaverageclear(spectrumaverage* a, int want) {
    a->want = want < 1 ? 1 : want > spectrumaveragemax ? spectrumaveragemax : want;
    a->held = 0;
    a->next = 0;
    a->bins = 0;
    a->step = 0;
}

void spectrumaverageadd(spectrumaverage* a, const spectrum* s, int window, spectrum* out) {
    if (s->bins != a->bins || s->step != a->step) {
        spectrumaverageclear(a, a->want);
        a->bins = s->bins;
        a->step = s->step;
    }
    for (int k = 0; k < s->bins; ++k) a->power[a->next][k] = s->level[k] * s->level[k];
    a->next = (a->next + 1) % a->want;
    if (a->held < a->want) ++a->held;
    out->bins = s->bins;
    out->step = s->step;
    out->enbw = s->enbw;
    for (int k = 0; k < s->bins; ++k) {
        double sum = 0;
        for (int i = 0; i < a->held; ++i) sum += a->power[i][k];
        out->level[k] = std::sqrt(sum / a->held);
    }
    spectrumpeak(out, window);
}

}  // namespace vx
