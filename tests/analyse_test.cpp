// SPDX-License-Identifier: GPL-3.0-or-later
// The analyses against the analytic values of the signals they are given:
// the spectrum's levels and peaks of sines, squares and two tones at three
// sample periods, XY of sines in and out of phase, the math trace of known
// inputs, the average of spectra, the persistence's ages.
#include "analyse/analyse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double pi = std::numbers::pi;

// A sweep of 639 columns of the signal(s) as the unit samples them: column
// c at c periods, two channels taken in turn (channel 2 in the odd
// columns), each value rounded to its count of the full scale.
using signal = std::function<double(double t)>;
std::vector<uint8_t> sweepof(const signal& ch1, const signal* ch2, double periodus,
                             double fullscale) {
    std::vector<uint8_t> s(640, 127);
    for (int c = 0; c < 639; ++c) {
        const double t = c * periodus * 1e-6;
        const double v = (ch2 != nullptr && (c & 1)) ? (*ch2)(t) : ch1(t);
        const double count = std::round(127 + v * 128 / fullscale);
        s[size_t(c)] = uint8_t(count < 0 ? 0 : count > 255 ? 255 : count);
    }
    return s;
}

signal sine(double hz, double rms, double phasedeg = 0) {
    return [=](double t) {
        return rms * std::numbers::sqrt2 * std::sin(2 * pi * hz * t + phasedeg * pi / 180);
    };
}
// Its edges a thousandth of a cycle before the samples that would fall on
// them, so that rounding never moves a sample across an edge.
signal square(double hz, double peak) {
    return [=](double t) {
        const double f = t * hz + 0.001 - std::floor(t * hz + 0.001);
        return f < 0.5 ? peak : -peak;
    };
}

// ---- the spectrum --------------------------------------------------------------------

// The peak of each signal, and the levels at other frequencies, against
// the signal's own: a sine of A V RMS reads 20 log10 A dBV at its
// frequency; a square of peak P has odd harmonics of 4P / (n pi sqrt 2)
// V RMS, the third 9.54 dB and the fifth 13.98 dB under the first.
struct spectrumcase {
    const char* name;
    double period;  // us
    int channels;
    int window;
    signal ch1;
    double peakhz, peakdbv;  // the signal's
    double hztol, dbtol;     // what the sampling and the window leave
    // Further levels read at frequencies, in dB under the peak.
    std::vector<std::pair<double, double>> under;
};

class SpectrumOf : public ::testing::TestWithParam<spectrumcase> {};

TEST_P(SpectrumOf, PeakAndLevelsOfTheSignal) {
    const spectrumcase& c = GetParam();
    const signal ch2 = [](double) { return 0.0; };
    const std::vector<uint8_t> s = sweepof(c.ch1, c.channels == 2 ? &ch2 : nullptr, c.period, 6);
    vx::spectrum sp{};
    ASSERT_TRUE(vx::spectrumofsweep(s.data(), 639, c.channels, 0, c.period, 6.0, c.window, &sp));
    // The bins: half the transform's length and one, 1 / (N dt) apart.
    const int length = c.channels == 2 ? 320 : 640;
    EXPECT_EQ(sp.bins, length / 2 + 1);
    EXPECT_DOUBLE_EQ(sp.step, 1e6 / (length * c.period * c.channels));
    ASSERT_TRUE(sp.peak);
    EXPECT_NEAR(sp.peakhz, c.peakhz, c.hztol) << "bin " << sp.step << " Hz";
    EXPECT_NEAR(sp.peakdbv, c.peakdbv, c.dbtol);
    for (const auto& [hz, below] : c.under)
        EXPECT_NEAR(vx::spectrumdbv(vx::spectrumtone(&sp, hz, c.window)) - sp.peakdbv, -below, 0.15)
            << hz << " Hz";
}

// The squares' frequencies put their harmonics on bins (at 100 us one
// channel, a bin is 15.625 Hz: 125 Hz is bin 8, its third bin 24), with
// 80 samples a cycle or more: the harmonics above half the sample rate
// that fold onto the fifth are then under 0.05 dB of it.
const double third = 20 * std::log10(3.0), fifth = 20 * std::log10(5.0);
INSTANTIATE_TEST_SUITE_P(
    Signals, SpectrumOf,
    ::testing::Values(
        // 1 V RMS, 0 dBV, between two bins (1 kHz at 20 us is bin 12.8).
        spectrumcase{"sine1k20us", 20, 1, vx::windowhann, sine(1000, 1), 1000, 0, 5, 0.2, {}},
        spectrumcase{
            "sine1k20usflattop", 20, 1, vx::windowflattop, sine(1000, 1), 1000, 0, 10, 0.05, {}},
        spectrumcase{"sine1k20usblackmanharris",
                     20,
                     1,
                     vx::windowblackmanharris,
                     sine(1000, 1),
                     1000,
                     0,
                     5,
                     0.3,
                     {}},
        // On a bin the rectangle reads the level itself.
        spectrumcase{"sineonbin20usrect",
                     20,
                     1,
                     vx::windowrectangular,
                     sine(78.125 * 10, 1),
                     781.25,
                     0,
                     0.5,
                     0.05,
                     {}},
        spectrumcase{"sine440at100us",
                     100,
                     1,
                     vx::windowhann,
                     sine(440, 2),
                     440,
                     20 * std::log10(2.0),
                     2,
                     0.2,
                     {}},
        spectrumcase{"sine50at267us",
                     267,
                     1,
                     vx::windowflattop,
                     sine(50, 0.5),
                     50,
                     20 * std::log10(0.5),
                     1,
                     0.05,
                     {}},
        // Two channels: each channel's samples half as often.
        spectrumcase{
            "sine1k20ustwochannels", 20, 2, vx::windowhann, sine(1000, 1), 1000, 0, 5, 0.2, {}},
        spectrumcase{"sine300at267ustwochannels",
                     267,
                     2,
                     vx::windowflattop,
                     sine(300, 1.5),
                     300,
                     20 * std::log10(1.5),
                     2,
                     0.05,
                     {}},
        spectrumcase{"square125at100us",
                     100,
                     1,
                     vx::windowflattop,
                     square(125, 2),
                     125,
                     20 * std::log10(8 / (pi * std::numbers::sqrt2)),
                     1,
                     0.1,
                     {{375, third}, {625, fifth}}},
        spectrumcase{"square625at20us",
                     20,
                     1,
                     vx::windowhann,
                     square(625, 2),
                     625,
                     20 * std::log10(8 / (pi * std::numbers::sqrt2)),
                     1,
                     0.1,
                     {{1875, third}, {3125, fifth}}},
        spectrumcase{"square35at267us",
                     267,
                     1,
                     vx::windowflattop,
                     square(1e6 / (640 * 267.0) * 6, 2),
                     1e6 / (640 * 267.0) * 6,
                     20 * std::log10(8 / (pi * std::numbers::sqrt2)),
                     0.5,
                     0.1,
                     {{1e6 / (640 * 267.0) * 18, third}, {1e6 / (640 * 267.0) * 30, fifth}}},
        // Two tones 20 dB apart: the stronger is the peak, the weaker reads
        // its own level.
        spectrumcase{"twotones20us",
                     20,
                     1,
                     vx::windowflattop,
                     [](double at) { return sine(1000, 1)(at) + sine(3300, 0.1)(at); },
                     1000,
                     0,
                     10,
                     0.05,
                     {{3300, 20}}},
        spectrumcase{"twotones100us",
                     100,
                     1,
                     vx::windowflattop,
                     [](double at) { return sine(200, 2)(at) + sine(1000, 0.2)(at); },
                     200,
                     20 * std::log10(2.0),
                     2,
                     0.05,
                     {{1000, 20}}}),
    [](const ::testing::TestParamInfo<spectrumcase>& i) { return std::string(i.param.name); });

TEST(Spectrum, DefinitionsAtTheirEdges) {
    vx::spectrum sp{};
    // A constant reads its own level at 0 Hz, and has no peak beside it.
    std::vector<double> dc(640, 1.5);
    ASSERT_TRUE(vx::spectrumofvolts(dc.data(), 640, 640, 100e-6, vx::windowhann, &sp));
    EXPECT_NEAR(sp.level[0], 1.5, 1e-9);
    EXPECT_FALSE(sp.peak);
    // Nothing at all: no level, every bin at the floor.
    std::vector<double> zero(640, 0.0);
    ASSERT_TRUE(vx::spectrumofvolts(zero.data(), 640, 640, 100e-6, vx::windowhann, &sp));
    EXPECT_FALSE(sp.peak);
    EXPECT_EQ(vx::spectrumdbv(sp.level[5]), vx::spectrumfloor);
    // A sine at half the sample rate, on the last bin, reads its RMS too
    // (sampled at its crests it is a constant's alternation).
    std::vector<double> nyquist(640);
    for (size_t j = 0; j < nyquist.size(); ++j) nyquist[j] = (j & 1) ? -1.0 : 1.0;
    ASSERT_TRUE(vx::spectrumofvolts(nyquist.data(), 640, 640, 100e-6, vx::windowhann, &sp));
    EXPECT_NEAR(sp.level[320], 1.0, 1e-9);
    // What makes no spectrum.
    EXPECT_FALSE(vx::spectrumofvolts(dc.data(), 3, 640, 100e-6, vx::windowhann, &sp));
    EXPECT_FALSE(vx::spectrumofvolts(dc.data(), 640, 639, 100e-6, vx::windowhann, &sp));
    EXPECT_FALSE(vx::spectrumofvolts(dc.data(), 640, 1024, 100e-6, vx::windowhann, &sp));
    EXPECT_FALSE(vx::spectrumofvolts(dc.data(), 640, 640, 0, vx::windowhann, &sp));
    EXPECT_EQ(sp.bins, 0);
    const std::vector<uint8_t> s(640, 127);
    EXPECT_FALSE(vx::spectrumofsweep(s.data(), 639, 3, 0, 100, 6, vx::windowhann, &sp));
    EXPECT_FALSE(vx::spectrumofsweep(s.data(), 639, 1, 1, 100, 6, vx::windowhann, &sp));
}

TEST(Spectrum, WindowsAndTheirNames) {
    // Each window's sum over a sweep is its coherent gain; the flat top's
    // and Blackman-Harris' are their first coefficients.
    struct row {
        int window;
        const char* name;
        const char* word;
        double gain;
    };
    const row rows[] = {{vx::windowhann, "Hann", "hann", 0.5},
                        {vx::windowflattop, "flat top", "flattop", 0.21557895},
                        {vx::windowblackmanharris, "Blackman-Harris", "blackmanharris", 0.35875},
                        {vx::windowrectangular, "rectangular", "rectangular", 1}};
    for (const row& r : rows) {
        double sum = 0;
        for (int j = 0; j < 639; ++j) sum += vx::windowat(r.window, j, 639);
        EXPECT_NEAR(sum / 639, r.gain, 1e-9) << r.name;
        EXPECT_STREQ(vx::windowname(r.window), r.name);
        EXPECT_STREQ(vx::windowword(r.window), r.word);
        // Periodic, each made to be 1 at its middle.
        EXPECT_NEAR(vx::windowat(r.window, 320, 640), 1, 1e-6) << r.name;
    }
}

TEST(Spectrum, LevelBetweenTheBinsAndTheAverageOfPower) {
    vx::spectrum a{}, b{}, mean{};
    a.bins = b.bins = 5;
    a.step = b.step = 100;
    const double la[] = {0, 1, 4, 1, 0}, lb[] = {0, 1, 2, 3, 0};
    for (int k = 0; k < 5; ++k) {
        a.level[k] = la[k];
        b.level[k] = lb[k];
    }
    // Halfway between bins 1 and 2, halfway between their levels in dB.
    EXPECT_NEAR(vx::spectrumdbvat(&a, 150), 0.5 * (0 + 20 * std::log10(4.0)), 1e-9);
    EXPECT_EQ(vx::spectrumdbvat(&a, 1000), vx::spectrumfloor);

    static vx::spectrumaverage avg;
    vx::spectrumaverageclear(&avg, 2);
    vx::spectrumaverageadd(&avg, &a, vx::windowrectangular, &mean);
    EXPECT_DOUBLE_EQ(mean.level[2], 4);
    vx::spectrumaverageadd(&avg, &b, vx::windowrectangular, &mean);
    EXPECT_DOUBLE_EQ(mean.level[2], std::sqrt((16 + 4) / 2.0));
    EXPECT_DOUBLE_EQ(mean.level[3], std::sqrt((1 + 9) / 2.0));
    // The third replaces the first: the mean of the last two.
    vx::spectrumaverageadd(&avg, &b, vx::windowrectangular, &mean);
    EXPECT_DOUBLE_EQ(mean.level[2], 2);
    EXPECT_TRUE(mean.peak);
    EXPECT_EQ(mean.peakbin, 3);
    // A spectrum of other bins starts the mean again.
    vx::spectrum c = a;
    c.step = 50;
    vx::spectrumaverageadd(&avg, &c, vx::windowrectangular, &mean);
    EXPECT_EQ(avg.held, 1);
    EXPECT_DOUBLE_EQ(mean.level[2], 4);
    EXPECT_DOUBLE_EQ(mean.step, 50);
}

// ---- XY ------------------------------------------------------------------------------------

// Two sines of one frequency, channel 2 phase degrees behind: each pair's
// pixel against the pixel of the two sines' true values at channel 1's
// instant. In phase they draw the rising diagonal, 180 degrees apart the
// falling one, 90 degrees apart a circle.
struct xycase {
    const char* name;
    double hz, period, phase;
};

class XyOf : public ::testing::TestWithParam<xycase> {};

TEST_P(XyOf, PairsAtChannelOnesInstants) {
    const xycase& c = GetParam();
    const double rms = 2.5 / std::numbers::sqrt2;  // 2.5 V peak on the 6 V range
    const signal s1 = sine(c.hz, rms), s2 = sine(c.hz, rms, -c.phase);
    const std::vector<uint8_t> s = sweepof(s1, &s2, c.period, 6);
    double a[vx::pairmax], b[vx::pairmax];
    const int n = vx::channelpairs(s.data(), 639, a, b);
    ASSERT_EQ(n, 318);
    const vx::xysquare q{96, 30, 449};
    double worst = 0, radius = 0, radiuslow = 1e9, radiushigh = 0;
    for (int k = 0; k < n; ++k) {
        const double t = (2 * k + 2) * c.period * 1e-6;
        EXPECT_EQ(a[k], s[size_t(2 * k + 2)]);
        int x, y, tx, ty;
        vx::xypixel(&q, a[k], b[k], &x, &y);
        vx::xypixel(&q, 127 + s1(t) * 128 / 6, 127 + s2(t) * 128 / 6, &tx, &ty);
        worst = std::max(worst, std::hypot(x - tx, y - ty));
        // The figure's own shape, from the pairs' counts.
        const double u = a[k] - 127, v = b[k] - 127;
        if (c.phase == 0) {
            EXPECT_NEAR(u, v, 1.5) << k;
        }
        if (c.phase == 180) {
            EXPECT_NEAR(u, -v, 1.5) << k;
        }
        radius = std::hypot(u, v);
        radiuslow = std::min(radiuslow, radius);
        radiushigh = std::max(radiushigh, radius);
    }
    // A count is 1.76 pixels of this square: within two counts' rounding.
    EXPECT_LT(worst, 4.0);
    if (c.phase == 90) {
        EXPECT_NEAR(radiuslow, 2.5 * 128 / 6, 2.0);
        EXPECT_NEAR(radiushigh, 2.5 * 128 / 6, 2.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Sines, XyOf,
                         ::testing::Values(xycase{"inphase50at100us", 50, 100, 0},
                                           xycase{"inphase500at20us", 500, 20, 0},
                                           xycase{"quarter100at100us", 100, 100, 90},
                                           xycase{"quarter250at50us", 250, 50, 90},
                                           xycase{"opposite60at267us", 60, 267, 180},
                                           xycase{"opposite1kat20us", 1000, 20, 180}),
                         [](const ::testing::TestParamInfo<xycase>& i) {
                             return std::string(i.param.name);
                         });

TEST(Xy, PairsAtTheSweepsEndsAndTheSquaresCorners) {
    // Ramps on both channels: channel 2 at channel 1's instant is the mean
    // of its neighbours, also where the cubic has no samples beyond them.
    std::vector<uint8_t> s(640);
    for (int c = 0; c < 640; ++c) s[size_t(c)] = uint8_t(c / 4);
    double a[vx::pairmax], b[vx::pairmax];
    const int n = vx::channelpairs(s.data(), 12, a, b);
    ASSERT_EQ(n, 5);  // columns 2 to 10 of 12
    EXPECT_DOUBLE_EQ(a[0], 0);
    EXPECT_DOUBLE_EQ(b[0], (0 + 0) / 2.0);                 // columns 1 and 3
    EXPECT_DOUBLE_EQ(b[1], (9 * (0 + 1) - 0 - 1) / 16.0);  // columns 3, 5 and 1, 7
    EXPECT_EQ(vx::channelpairs(s.data(), 3, a, b), 0);
    const vx::xysquare q{10, 20, 256};
    int x, y;
    vx::xypixel(&q, 0, 0, &x, &y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 275);
    vx::xypixel(&q, 255, 255, &x, &y);
    EXPECT_EQ(x, 265);
    EXPECT_EQ(y, 20);
}

// ---- math -----------------------------------------------------------------------------------

TEST(Math, ValuesOfKnownInputsAndTheirCounts) {
    // 1.5 V and 0.75 V on the 6 V range are 32 and 16 counts, exact.
    const double a[] = {127 + 32, 127 - 32, 127}, b[] = {127 + 16, 127 + 16, 127 - 64};
    struct row {
        int op;
        const char* name;
        double want[3];
        double scale;
    };
    const row rows[] = {
        {vx::mathdifference, "CH1-CH2", {0.75, -2.25, 3.0}, 12},
        {vx::mathsum, "CH1+CH2", {2.25, -0.75, -3.0}, 12},
        {vx::mathproduct, "CH1*CH2", {1.125, -1.125, 0}, 36},
    };
    for (const row& r : rows) {
        double v[3];
        vx::mathvalues(r.op, a, b, 3, 6, v);
        for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(v[k], r.want[k]) << r.name << " " << k;
        EXPECT_STREQ(vx::mathname(r.op), r.name);
        EXPECT_DOUBLE_EQ(vx::mathfullscale(r.op, 6), r.scale);
        uint8_t c[3];
        vx::mathcounts(r.op, v, 3, 6, c);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(c[k], int(std::round(127 + r.want[k] * 128 / r.scale))) << r.name;
    }
    // Beyond the full scale the count is held at the range's end.
    const double beyond[] = {30, -30};
    uint8_t c[2];
    vx::mathcounts(vx::mathsum, beyond, 2, 6, c);
    EXPECT_EQ(c[0], 255);
    EXPECT_EQ(c[1], 0);
    EXPECT_STREQ(vx::mathname(vx::mathoff), "");
}

TEST(Math, EqualSinesCancelOnceChannelTwoIsAtChannelOnesInstants) {
    // Channel 2 taken a period later differs from channel 1 by the sine's
    // slope times a period; at channel 1's instants the difference is
    // only the rounding.
    const signal s1 = sine(1000, 2);
    const std::vector<uint8_t> s = sweepof(s1, &s1, 20, 6);
    double a[vx::pairmax], b[vx::pairmax], v[vx::pairmax];
    const int n = vx::channelpairs(s.data(), 639, a, b);
    vx::mathvalues(vx::mathdifference, a, b, n, 6, v);
    double worst = 0, raw = 0;
    for (int k = 0; k < n; ++k) {
        worst = std::max(worst, std::fabs(v[k]));
        raw = std::max(raw, std::fabs(s[size_t(2 * k + 2)] - s[size_t(2 * k + 3)]) * 6 / 128.0);
    }
    EXPECT_LT(worst, 2 * 6 / 128.0);
    EXPECT_GT(raw, 4 * 6 / 128.0);  // the columns as they stand do not
}

// ---- persistence ------------------------------------------------------------------------------

TEST(Persistence, AgesGradeThePixels) {
    struct row {
        uint32_t at, newest, now, span;
        int grade;
    };
    const row rows[] = {
        {0, 10, 10, 500, vx::persistnone},     // never lit
        {10, 10, 10, 500, vx::persistnewest},  // by the newest drawing
        {1000, 2000, 1200, 500, vx::persistrecent},
        {1000, 2000, 1250, 500, vx::persistrecent},  // half the span
        {1000, 2000, 1251, 500, vx::persistolder},
        {1000, 2000, 1500, 500, vx::persistolder},
        {1000, 2000, 1501, 500, vx::persistnone},  // gone
        {1000, 9000, 1400, 0, vx::persistrecent},  // for ever: 500 ms recent
        {1000, 9000, 900000, 0, vx::persistolder},
    };
    for (const row& r : rows)
        EXPECT_EQ(vx::persistgrade(r.at, r.newest, r.now, r.span), r.grade)
            << r.at << " " << r.now << " " << r.span;
}

TEST(Persistence, LinesDotsAndTheShadedPicture) {
    static vx::persistence p;
    vx::persistclear(&p);
    vx::persistline(&p, 5, 5, 12, 8, 100, 14);     // a shallow line
    vx::persistline(&p, 20, 30, 20, 20, 100, 13);  // upwards
    vx::persistdot(&p, -1, 0, 100, 9);             // outside: nothing
    vx::persistdot(&p, 639, 479, 50, 9);
    int lit = 0;
    for (int y = 0; y < vx::persistheight; ++y)
        for (int x = 0; x < vx::persistwidth; ++x) lit += p.at[y][x] != 0;
    EXPECT_EQ(lit, 8 + 11 + 1);
    EXPECT_EQ(p.at[5][5], 100u);
    EXPECT_EQ(p.at[8][12], 100u);
    EXPECT_EQ(p.color[25][20], 13);
    // Each step of a line moves one pixel along its longer axis.
    for (int x = 5; x <= 12; ++x) {
        int column = 0;
        for (int y = 0; y < 20; ++y) column += p.at[y][x] != 0;
        EXPECT_EQ(column, 1) << x;
    }
    uint8_t look[4][16];
    for (int g = 0; g < 4; ++g)
        for (int c = 0; c < 16; ++c) look[g][c] = uint8_t(g * 16 + c);
    static uint8_t out[vx::persistheight * vx::persistwidth];
    std::memset(out, 0xEE, sizeof out);
    vx::persistshade(&p, 100, 300, 500, look, out);
    EXPECT_EQ(out[5 * vx::persistwidth + 5], 16 + 14);     // newest, its colour
    EXPECT_EQ(out[479 * vx::persistwidth + 639], 32 + 9);  // 250 ms old: recent
    EXPECT_EQ(out[0], 0xEE) << "a pixel not shown is left as it was";
    vx::persistshade(&p, 100, 900, 500, look, out);
    EXPECT_EQ(out[479 * vx::persistwidth + 639], 32 + 9) << "gone, left as it was";
}

}  // namespace
