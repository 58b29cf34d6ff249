/*
 * Turns frequency, order and gain into normalised biquad coefficients. A cut is written section by
 * section into the caller's cascade, with its state zeroed, while a band is returned by value and
 * touches no filter state. Both paths clamp the frequency first. Coefficients are divided by a0
 * because the records have no field for it.
 */
#include "dsp/digital/BiquadDesign.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace veltra {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Every design works between 1 Hz and 0.49 fs: the bilinear transform has
// nothing sensible to say at or beyond Nyquist.
double guardFrequency(double frequencyHz, double sampleRate) noexcept {
    // The argument order matters: a NaN frequency passes through max, then fails the comparison in
    // min, so the result is 0.49 * sampleRate.
    return std::min(0.49 * sampleRate, std::max(frequencyHz, 1.0));
}

void clearState(BiquadSection& section) noexcept {
    section.s1[0] = section.s1[1] = 0.0;
    section.s2[0] = section.s2[1] = 0.0;
}

}  // namespace

void designCut(CutCascade& cascade, bool lowpass, unsigned order, double sampleRate,
               double frequencyHz) noexcept {
    cascade.sectionCount = 0;
    const std::int32_t n = std::min(static_cast<std::int32_t>(order), std::int32_t{kMaxCutOrder});
    if (n <= 0) {
        return;
    }
    const double f = guardFrequency(frequencyHz, sampleRate);
    const double w = kTwoPi * f / sampleRate;
    const double cw = std::cos(w);
    const double sw = std::sin(w);

    for (std::int32_t k = 1; k <= n / 2; ++k) {
        // Each k gives one conjugate pole pair. For n = 4, d is 0.383 then 0.924, so Q is 1.31
        // then 0.54.
        const double d = std::sin(static_cast<double>(2 * k - 1) * std::numbers::pi / static_cast<double>(2 * n));
        const double alpha = sw * d;  // sw / (2Q) with Q = 1 / (2d)
        const double a0 = 1.0 + alpha;
        BiquadCoefficients& c = cascade.sections[cascade.sectionCount++].coefficients;
        if (lowpass) {
            c.b0 = 0.5 * (1.0 - cw) / a0;
            c.b1 = (1.0 - cw) / a0;
        } else {
            c.b0 = 0.5 * (1.0 + cw) / a0;
            c.b1 = -(1.0 + cw) / a0;
        }
        c.b2 = c.b0;
        c.a1 = -2.0 * cw / a0;
        c.a2 = (1.0 - alpha) / a0;
    }
    if (n % 2 != 0) {
        // The tangent prewarps the cutoff so that it lands exactly on f after the bilinear
        // transform. The guard at 0.49 fs keeps g at or below about 31.8.
        const double g = std::tan(std::numbers::pi * f / sampleRate);
        BiquadCoefficients& c = cascade.sections[cascade.sectionCount++].coefficients;
        if (lowpass) {
            c.b0 = g / (1.0 + g);
            c.b1 = c.b0;
        } else {
            c.b0 = 1.0 / (1.0 + g);
            c.b1 = -1.0 / (1.0 + g);
        }
        c.b2 = 0.0;
        c.a1 = (g - 1.0) / (1.0 + g);
        c.a2 = 0.0;
    }
    for (std::int32_t i = 0; i < cascade.sectionCount; ++i) {
        clearState(cascade.sections[i]);
    }
}

BandAngle bandAngle(double sampleRate, double log2Frequency) noexcept {
    const double f = guardFrequency(std::exp2(log2Frequency), sampleRate);
    const double w = kTwoPi * f / sampleRate;
    return {std::cos(w), std::sin(w)};
}

BiquadCoefficients designBand(BandType type, double sampleRate, double log2Frequency,
                              double gainDb) noexcept {
    return designBand(type, bandAngle(sampleRate, log2Frequency), gainDb);
}

BiquadCoefficients designBand(BandType type, const BandAngle& angle, double gainDb) noexcept {
    const double cw = angle.cw;
    const double sw = angle.sw;
    // This is the square root of the linear gain, since numerator and denominator each contribute
    // one factor: +12 dB gives a = 1.995 and a gain of a * a = 3.98.
    const double a = std::pow(10.0, gainDb / 40.0);
    BiquadCoefficients c;

    if (type == BandType::Peak) {
        // Narrower as the gain grows, and a little narrower for cuts.
        const double g = std::fabs(gainDb);
        // At +12 dB q is 0.514, at -12 dB 0.633. The jump from 0.46 to 0.37 at 0 dB is inaudible,
        // because a = 1 makes numerator and denominator equal.
        const double q = gainDb >= 0.0 ? 0.37 + 0.001 * (g * g) : 0.46 + 0.0012 * (g * g);
        const double alpha = sw / (2.0 * q);
        const double a0 = 1.0 + alpha / a;
        c.b0 = (1.0 + alpha * a) / a0;
        c.b1 = -2.0 * cw / a0;
        c.b2 = (1.0 - alpha * a) / a0;
        c.a1 = -2.0 * cw / a0;
        c.a2 = (1.0 - alpha / a) / a0;
        return c;
    }

    // Shelf slope 0.5: (A + 1/A)(1/S - 1) + 2 = A + 1/A + 2.
    const double beta = sw * 0.5 * std::sqrt(a + 1.0 / a + 2.0) * 2.0 * std::sqrt(a);
    const double p = (a + 1.0) + (a - 1.0) * cw;
    const double m = (a + 1.0) - (a - 1.0) * cw;
    // The high shelf is the low shelf with cw negated, which swaps p and m, and with the signs of
    // b1 and a1 flipped. A change to one branch needs its mirror in the other.
    if (type == BandType::LowShelf) {
        const double a0 = p + beta;
        c.b0 = a * (m + beta) / a0;
        c.b1 = 2.0 * a * ((a - 1.0) - (a + 1.0) * cw) / a0;
        c.b2 = a * (m - beta) / a0;
        c.a1 = -2.0 * ((a - 1.0) + (a + 1.0) * cw) / a0;
        c.a2 = (p - beta) / a0;
    } else {
        const double a0 = m + beta;
        c.b0 = a * (p + beta) / a0;
        c.b1 = -2.0 * a * ((a - 1.0) + (a + 1.0) * cw) / a0;
        c.b2 = a * (p - beta) / a0;
        c.a1 = 2.0 * ((a - 1.0) - (a + 1.0) * cw) / a0;
        c.a2 = (m - beta) / a0;
    }
    return c;
}

}  // namespace veltra
