// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The analyses of a sweep beside its measurements (measure/): its spectrum,
// channel 2 against channel 1 (XY), the persistence of the sweeps drawn
// over each other, and a third trace worked out of the two channels (math).
// Pure functions of what the caller passes: the caller owns every buffer,
// nothing is kept between calls and nothing is allocated. A sweep is as the
// scope keeps it: n columns of 8-bit counts (639 for a whole sweep), with
// one channel every column, with two channel 1 in the even columns and
// channel 2, taken one sample period later, in the odd ones; a count is
// (count - 127) * fullscale / 128 volts.
//
// The spectrum's definitions (docs/HACKING.md, "What the spectrum means"):
//   - the channel's n samples in volts, times the window w[j] (periodic:
//     its cosines of 2 pi j / n), then zeros up to the transform's length
//     N (640 for one channel, 320 for each of two): a bin is 1 / (N dt)
//     wide, dt the channel's own sample interval (the period, or twice it
//     with two channels), and bin k is at k / (N dt), from 0 to half the
//     channel's sample rate;
//   - each bin's level is the RMS of the sine that the bin holds, so that a
//     sine of 1 V RMS on a bin reads 1 V, 0 dBV: sqrt(2) |X_k| / sum(w)
//     (|X_0| / sum(w) at 0 Hz, a constant's own level, and likewise at half
//     the sample rate); dBV is 20 log10 of that over 1 V;
//   - the peak is the highest bin that is higher than both its neighbours,
//     above the bins that a constant's main lobe covers (the window's
//     half-width h) and above 1 uV (-120 dBV); a sine's power is spread
//     over the main lobe, so the peak is placed between the bins at the
//     centre of the power of the bins k - h to k + h, and its level is
//     the root of their power over the window's equivalent noise
//     bandwidth in bins (N sum(w^2) / sum(w)^2): to a few thousandths of
//     a bin and of a dB wherever the sine lies between the bins with Hann,
//     flat top and Blackman-Harris (the rectangle, whose power spreads far,
//     only on a bin);
//   - an averaged spectrum is the mean of the power (the square of each
//     bin's level) over the last sweeps, its level the root of that mean.
#include <cstdint>

namespace vx {

// ---- the spectrum ---------------------------------------------------------------

// The windows, in the order a key steps through them.
enum : int { windowhann, windowflattop, windowblackmanharris, windowrectangular, windowkinds };
// Its name as the screen shows it ("Hann") and as a word of the command
// line and the files ("hann").
const char* windowname(int window);
const char* windowword(int window);
// The window's coefficient j of n (periodic), 0 <= j < n.
double windowat(int window, int j, int n);

// The longest transform, and so the most bins a spectrum has.
constexpr int spectrummaxlength = 640;
constexpr int spectrummaxbins = spectrummaxlength / 2 + 1;

struct spectrum {
    int bins;                       // N / 2 + 1; 0: no spectrum (the arguments made none)
    double step;                    // Hz from one bin to the next, 1 / (N dt)
    double level[spectrummaxbins];  // V RMS of each bin
    double enbw;                    // the window's noise bandwidth, in bins
    bool peak;                      // a peak was found
    double peakhz, peakdbv;         // its frequency and level, interpolated
    int peakbin;                    // the bin it was found at
};

// The spectrum of n values in volts taken dt seconds apart, windowed and
// padded with zeros to length (even, n <= length <= spectrummaxlength).
// False, with out->bins 0, when the arguments make no spectrum or the
// transform cannot be had.
bool spectrumofvolts(const double* volts, int n, int length, double dt, int window, spectrum* out);
// The spectrum of channel ch (0 or 1) of a sweep of n columns of counts
// and that many channels, periodus microseconds from one column to the
// next: its samples in volts, the transform of length 640 / channels.
bool spectrumofsweep(const uint8_t* samples, int n, int channels, int ch, double periodus,
                     double fullscale, int window, spectrum* out);
// The length of the transform of a channel of a sweep of that many channels.
int spectrumlength(int channels);

// 20 log10(vrms / 1 V), and spectrumfloor for nothing at all.
constexpr double spectrumfloor = -200;
// The least level a peak has: 1 uV, -120 dBV.
constexpr double spectrumleast = 1e-6;
double spectrumdbv(double vrms);
// Finds the peak of s again (after its levels changed: an average).
void spectrumpeak(spectrum* s, int window);
// The RMS of a sine near hz, as the peak's level is taken: the power of
// the window's main lobe about the bin nearest hz. 0 outside the spectrum.
double spectrumtone(const spectrum* s, double hz, int window);
// The level at frequency hz, read between its two bins as the straight
// line through their levels in dB; spectrumfloor outside the spectrum.
double spectrumdbvat(const spectrum* s, double hz);

// The mean of the last sweeps' power, bin by bin: the caller's
// accumulator of up to spectrumaveragemax spectra.
constexpr int spectrumaveragemax = 64;
struct spectrumaverage {
    int want;  // how many sweeps the mean is of (1 .. spectrumaveragemax)
    int held;  // how many it holds yet (at most want)
    int next;  // where the next goes
    int bins;  // the bins and the step of the spectra held
    double step;
    double power[spectrumaveragemax][spectrummaxbins];
};
// Empties it for a mean of want sweeps.
void spectrumaverageclear(spectrumaverage* a, int want);
// Adds s (a spectrum of other bins than those held starts the mean again)
// and gives the mean in out, its peak found with the window's rule.
void spectrumaverageadd(spectrumaverage* a, const spectrum* s, int window, spectrum* out);

// ---- channel 2 at channel 1's instants -------------------------------------------

// The most pairs a sweep gives.
constexpr int pairmax = 320;
// Each channel 1 sample of a two-channel sweep of n columns with channel
// 2's value at the same instant, worked out of its samples one sample
// period either side and, where the sweep has them, the two beyond: the
// cubic through those four at the middle, (-1, 9, 9, -1) / 16, or with
// only the two near ones their mean. The channel 1 samples of columns 2,
// 4, ... up to the last even column with a channel 2 column after it:
// a[k] is channel 1's count, b[k] channel 2's there (a fraction of a
// count). The pairs made, 0 when the sweep has fewer than 4 columns.
int channelpairs(const uint8_t* samples, int n, double* a, double* b);

// ---- XY -------------------------------------------------------------------------------

// The square of the picture an XY figure is drawn in: channel 1 across
// from left to left + size - 1, channel 2 up from top + size - 1 to top,
// each count 0 to 255 over the whole side, so that both channels have the
// same volts a division.
struct xysquare {
    int left, top, size;
};
// The pixel of a pair of counts (a fraction of a count allowed), rounded.
void xypixel(const xysquare* q, double a, double b, int* x, int* y);

// ---- math -------------------------------------------------------------------------------

// The third trace: channel 1 less channel 2, their sum, their product.
enum : int { mathoff, mathdifference, mathsum, mathproduct, mathkinds };
// "CH1-CH2", "CH1+CH2", "CH1*CH2" ("" for mathoff).
const char* mathname(int op);
// Its value at each pair (channel 1's instants), from the pairs' counts:
// volts for the difference and the sum, volts squared for the product.
void mathvalues(int op, const double* a, const double* b, int n, double fullscale, double* out);
// The full scale the math trace is measured on, in its own unit: twice
// the channels' for the difference and the sum (each may reach the
// other's full scale), its square for the product.
double mathfullscale(int op, double fullscale);
// Its values as counts of that full scale (count = 127 + value * 128 /
// full scale, rounded, held to 0 .. 255, where the measurements see the
// range left), for the measurements to take as a sweep of one channel.
void mathcounts(int op, const double* values, int n, double fullscale, uint8_t* out);

// ---- the persistence of the sweeps drawn --------------------------------------------------

// A picture of when each pixel was lit last, and in which colour: the
// sweeps drawn over each other, older ones shown dimmer.
constexpr int persistwidth = 640;
constexpr int persistheight = 480;
struct persistence {
    uint32_t at[persistheight][persistwidth];  // the time lit last (ms, at least 1); 0: never
    uint8_t color[persistheight][persistwidth];
};
void persistclear(persistence* p);
// Lights a pixel (outside the picture: nothing), and each pixel of a
// straight line between two, both ends included.
void persistdot(persistence* p, int x, int y, uint32_t at, int color);
void persistline(persistence* p, int x0, int y0, int x1, int y1, uint32_t at, int color);
// How a pixel shows at now: 0 not at all, 1 lit by the newest drawing
// (at newest), 2 lit within the first half of the span before now, 3
// within the span; span 0 keeps every pixel for ever, 2 within the last
// 500 ms, 3 older.
enum : int { persistnone, persistnewest, persistrecent, persistolder };
int persistgrade(uint32_t at, uint32_t newest, uint32_t now, uint32_t spanms);
// The whole picture over out (persistwidth x persistheight bytes): each
// pixel shown becomes look[grade][colour], one not shown is left as it is.
void persistshade(const persistence* p, uint32_t newest, uint32_t now, uint32_t spanms,
                  const uint8_t (*look)[16], uint8_t* out);

}  // namespace vx
