// Band and cut designs against the analog prototypes they are the bilinear
// transforms of, evaluated here from their own formulas.
#include "dsp/digital/BiquadDesign.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <string>

#include "DigitalTestSupport.h"

using namespace veltra;

namespace {

using digitaltest::kPi;
using digitaltest::magnitudeDb;
using Complex = std::complex<double>;

// The lowest rate still leaves the 20 kHz shelf probe used below under its Nyquist frequency of
// 22050 Hz.
constexpr double kRates[] = {44100.0, 48000.0, 96000.0, 192000.0};

// Expected clamp on a design frequency. At 48 kHz, 0.25 Hz becomes 1 Hz and 28800 Hz becomes 23520
// Hz. The tests pass the raw frequency to the design and use this value only on the analog side,
// so a design that did not clamp would fail the comparison.
double guarded(double frequencyHz, double sampleRate) {
    return std::min(0.49 * sampleRate, std::max(frequencyHz, 1.0));
}

// The analog frequency a digital frequency maps to, relative to the design
// frequency f0 that the transform pre-warps exactly.
double warped(double probeHz, double f0, double sampleRate) {
    // The result is 1 when the probe equals f0. At 48 kHz with f0 = 12000 Hz, a 6000 Hz probe maps
    // to tan(pi/8) / tan(pi/4) = 0.414, not 0.5. Both frequencies must stay below Nyquist, where
    // the tangent has its pole.
    return std::tan(kPi * probeHz / sampleRate) / std::tan(kPi * f0 / sampleRate);
}

// |H(jW)| of the analog shelf and peak prototypes.
double analogBandDb(BandType type, double gainDb, double w) {
    // Square root of the linear gain: 16 dB gives 2.512, whose square 6.31 is 16 dB again. At w =
    // 1 the peak's s * s + 1 cancels, which leaves (a / q) / (1 / (a * q)) = a * a, the full gain
    // whatever q is.
    const double a = std::pow(10.0, gainDb / 40.0);
    const Complex s(0.0, w);
    Complex h;
    if (type == BandType::Peak) {
        // Q grows with the size of the gain and differs by sign: 0.626 at +16 dB but 0.767 at -16
        // dB, so a boost and an equal cut are not mirror images.
        const double g = std::fabs(gainDb);
        const double q = gainDb >= 0.0 ? 0.37 + 0.001 * g * g : 0.46 + 0.0012 * g * g;
        h = (s * s + s * (a / q) + 1.0) / (s * s + s / (a * q) + 1.0);
    } else {
        const double slope = 0.5;
        // With slope 0.5 the root becomes sqrt(a) + 1 / sqrt(a), so k equals a + 1. The low shelf
        // then reduces to a * (s + a) / (a * s + 1), which runs from a * a at DC to 1 far above
        // the shelf; the high shelf runs the other way.
        const double invQ = std::sqrt((a + 1.0 / a) * (1.0 / slope - 1.0) + 2.0);
        const double k = std::sqrt(a) * invQ;
        if (type == BandType::LowShelf) {
            h = a * (s * s + k * s + a) / (a * s * s + k * s + 1.0);
        } else {
            h = a * (a * s * s + k * s + 1.0) / (s * s + k * s + a);
        }
    }
    return 20.0 * std::log10(std::abs(h));
}

const char* typeName(BandType type) {
    switch (type) {
    case BandType::LowShelf: return "LowShelf";
    case BandType::HighShelf: return "HighShelf";
    default: return "Peak";
    }
}

TEST(DesignBand, MatchesAnalogPrototypesOnAGrid) {
    const BandType types[] = {BandType::LowShelf, BandType::HighShelf, BandType::Peak};
    const double gains[] = {-16.0, -9.5, -3.0, -0.05, 0.0, 0.05, 3.0, 9.5, 16.0};
    for (double fs : kRates) {
        // Below 1 Hz, across the bands' ranges, at 0.49 fs and beyond it.
        const double frequencies[] = {0.25,  1.0,   18.0,      75.0,      400.0,    3300.0,
                                      12000.0, 18000.0, 0.49 * fs, 0.6 * fs, 2.0 * fs};
        for (BandType type : types) {
            for (double f : frequencies) {
                for (double gain : gains) {
                    // The design takes its frequency as log2 of hertz.
                    const BiquadCoefficients c = designBand(type, fs, std::log2(f), gain);
                    // For 0.6 fs and 2 fs this is 0.49 fs, so those rows expect the same response
                    // as the 0.49 fs row.
                    const double f0 = guarded(f, fs);
                    const double probes[] = {5.0, 40.0, 200.0, 1000.0, 5000.0, 15000.0,
                                             0.45 * fs, f0};
                    for (double probe : probes) {
                        const double designed = magnitudeDb(c, probe, fs);
                        const double analog = analogBandDb(type, gain, warped(probe, f0, fs));
                        EXPECT_NEAR(designed, analog, 1e-6)
                            << typeName(type) << " fs " << fs << " f " << f << " gain " << gain
                            << " probe " << probe;
                    }
                }
            }
        }
    }
}

TEST(DesignBand, ReachesTheGainAtThePeakAndBeyondTheShelf) {
    for (double fs : kRates) {
        for (double gain : {-16.0, -6.0, 6.0, 16.0}) {
            const BiquadCoefficients peak = designBand(BandType::Peak, fs, std::log2(1000.0), gain);
            EXPECT_NEAR(magnitudeDb(peak, 1000.0, fs), gain, 1e-9);
            // Two decades past the shelf frequency the shelf is within 0.05 dB of its gain.
            const BiquadCoefficients low = designBand(BandType::LowShelf, fs, std::log2(600.0), gain);
            EXPECT_NEAR(magnitudeDb(low, 6.0, fs), gain, 0.05);
            const BiquadCoefficients high = designBand(BandType::HighShelf, fs, std::log2(200.0), gain);
            // 20 kHz is two decades up in hertz, and the warping moves it further out: at 44.1 kHz
            // the analog ratio is about 477 instead of 100.
            EXPECT_NEAR(magnitudeDb(high, 20000.0, fs), gain, 0.05);
        }
    }
}

TEST(DesignBand, ZeroGainIsExactlyFlat) {
    for (double fs : kRates) {
        for (BandType type : {BandType::LowShelf, BandType::HighShelf, BandType::Peak}) {
            for (double f : {1.0, 18.0, 75.0, 400.0, 3300.0, 18000.0, 0.49 * fs}) {
                const BiquadCoefficients c = designBand(type, fs, std::log2(f), 0.0);
                // At 0 dB numerator and denominator must be the same polynomial, normalised to a
                // leading 1. The comparisons are exact because a tolerance would let a band at
                // zero gain colour the signal slightly.
                EXPECT_EQ(c.b0, 1.0) << typeName(type) << " " << f;
                EXPECT_EQ(c.b1, c.a1) << typeName(type) << " " << f;
                EXPECT_EQ(c.b2, c.a2) << typeName(type) << " " << f;
            }
        }
    }
}

TEST(DesignBand, FrequencyIsGuardedToOneHertzAndNearNyquist) {
    const double fs = 48000.0;
    for (BandType type : {BandType::LowShelf, BandType::HighShelf, BandType::Peak}) {
        const BiquadCoefficients atLimit = designBand(type, fs, std::log2(0.49 * fs), 6.0);
        for (double beyond : {0.5 * fs, 0.7 * fs, 10.0 * fs}) {
            const BiquadCoefficients c = designBand(type, fs, std::log2(beyond), 6.0);
            // Compared byte for byte: every frequency past the limit has to give the very same
            // filter, not merely a similar one.
            EXPECT_EQ(std::memcmp(&c, &atLimit, sizeof c), 0) << typeName(type) << " " << beyond;
        }
        // An argument of 0.0 is log2 of 1 Hz.
        const BiquadCoefficients oneHz = designBand(type, fs, 0.0, 6.0);
        // The last entry reaches the design as minus infinity, since log2(0) is that, and must
        // still end up at 1 Hz.
        for (double below : {0.999, 0.25, 0.0}) {
            const BiquadCoefficients c = designBand(type, fs, std::log2(below), 6.0);
            EXPECT_EQ(std::memcmp(&c, &oneHz, sizeof c), 0) << typeName(type) << " " << below;
        }
    }
}

// One Butterworth section of the analog prototype: second order with the
// k-th pole pair's Q, or the real pole of an odd order.
Complex analogCutSection(bool lowpass, int order, int k, double w) {
    const Complex s(0.0, w);
    // k counts from 1. For order 5, k = 1 and 2 are pole pairs and k = 3 is the real pole; an even
    // order has no such section.
    if (k > order / 2) {
        return lowpass ? 1.0 / (s + 1.0) : s / (s + 1.0);
    }
    // Order 4 gives Q = 1.307 for k = 1 and 0.541 for k = 2. Their product is 0.707, which is why
    // the whole cascade sits at -3 dB at w = 1 although neither section does.
    const double q = 1.0 / (2.0 * std::sin((2.0 * k - 1.0) * kPi / (2.0 * order)));
    const Complex den = s * s + s / q + 1.0;
    return lowpass ? 1.0 / den : s * s / den;
}

struct CutCase {
    bool lowpass;
    CutPreset preset;
};

std::vector<CutCase> allCutPresets() {
    std::vector<CutCase> cases;
    // Both loops start at 1, so entry 0 of each table is not tested. Low-cut presets are designed
    // as high-pass filters and high-cut presets as low-pass.
    for (int i = 1; i < kLowCutPresetCount; ++i) cases.push_back({false, kLowCutPresets[i]});
    for (int i = 1; i < kHighCutPresetCount; ++i) cases.push_back({true, kHighCutPresets[i]});
    return cases;
}

TEST(DesignCut, EveryPresetIsAButterworthCascade) {
    for (double fs : {32000.0, 44100.0, 48000.0, 96000.0, 192000.0}) {
        for (const CutCase& cut : allCutPresets()) {
            const int order = static_cast<int>(cut.preset.order);
            const std::string name = std::string(cut.lowpass ? "low-pass " : "high-pass ") +
                                     std::to_string(cut.preset.frequency) + " Hz at " +
                                     std::to_string(fs);
            CutCascade cascade;
            for (BiquadSection& s : cascade.sections) {
                // Non-zero filter memory beforehand, so that the zero sum checked below shows that
                // the design clears the state of the sections it writes.
                s.s1[0] = s.s1[1] = s.s2[0] = s.s2[1] = 0.25;
            }
            designCut(cascade, cut.lowpass, cut.preset.order, fs, cut.preset.frequency);
            // Rounded up for the real pole of an odd order: order 5 needs 3 sections, order 6 also
            // 3.
            ASSERT_EQ(cascade.sectionCount, (order + 1) / 2) << name;
            const double f0 = guarded(cut.preset.frequency, fs);

            // Sections in order, highest Q first, first-order last.
            for (int k = 1; k <= cascade.sectionCount; ++k) {
                const BiquadSection& section = cascade.sections[k - 1];
                EXPECT_EQ(section.s1[0] + section.s1[1] + section.s2[0] + section.s2[1], 0.0) << name;
                for (double probe : {10.0, 100.0, 1000.0, f0, 12000.0, 0.45 * fs}) {
                    const double analog = 20.0 * std::log10(std::abs(
                        analogCutSection(cut.lowpass, order, k, warped(probe, f0, fs))));
                    EXPECT_NEAR(magnitudeDb(section.coefficients, probe, fs), analog, 1e-6)
                        << name << " section " << k << " probe " << probe;
                }
                const BiquadCoefficients& c = section.coefficients;
                // The sums below cancel large terms against each other, so the tolerance follows
                // the size of the coefficients.
                const double scale = std::fabs(c.b0) + std::fabs(c.b1) + std::fabs(c.b2);
                if (cut.lowpass) {
                    // The numerator evaluated at z = -1, where a low-pass section has its zero;
                    // the high-pass branch evaluates it at z = 1.
                    EXPECT_NEAR(c.b0 - c.b1 + c.b2, 0.0, 1e-15 * scale) << name << " at Nyquist";
                } else {
                    EXPECT_NEAR(c.b0 + c.b1 + c.b2, 0.0, 1e-15 * scale) << name << " at DC";
                }
            }
            // -3 dB at the preset frequency for every order: all sections share
            // the pre-warped frequency.
            EXPECT_NEAR(digitaltest::cascadeDb(cascade, f0, fs), 10.0 * std::log10(0.5), 1e-7) << name;
        }
    }
}

TEST(DesignCut, TwentyKilohertzAtThirtyTwoKilohertzIsDesignedAt15680) {
    CutCascade cascade;
    designCut(cascade, true, 6, 32000.0, 20000.0);
    // 0.49 * 32000 = 15680, so the -3 dB point lies there and not at the requested 20 kHz.
    EXPECT_NEAR(digitaltest::cascadeDb(cascade, 15680.0, 32000.0), 10.0 * std::log10(0.5), 1e-9);
    CutCascade below;
    designCut(below, false, 8, 48000.0, 0.3);
    CutCascade oneHz;
    designCut(oneHz, false, 8, 48000.0, 1.0);
    EXPECT_EQ(std::memcmp(&below, &oneHz, sizeof below), 0);
}

TEST(DesignCut, SectionsBeyondTheOrderAreLeftAlone) {
    struct Case {
        unsigned order;
        int sections;
    };
    // Order 0 designs nothing. The largest unsigned value also expects 0 sections, as (order + 1)
    // / 2 gives when the addition wraps to 0.
    const Case cases[] = {{0, 0}, {0xFFFFFFFFu, 0}, {1, 1}, {2, 1}, {3, 2}, {5, 3}, {7, 4}};
    for (const Case& c : cases) {
        CutCascade cascade;
        // A stale count and marker values, so that order 0 must reset the count and any write to
        // an unused section shows up.
        cascade.sectionCount = 3;
        for (BiquadSection& s : cascade.sections) {
            s.coefficients = {7.0, 7.0, 7.0, 7.0, 7.0};
            s.s1[0] = s.s1[1] = s.s2[0] = s.s2[1] = 0.5;
        }
        const CutCascade before = cascade;
        designCut(cascade, false, c.order, 48000.0, 40.0);
        EXPECT_EQ(cascade.sectionCount, c.sections) << c.order;
        // Starts at the first section the order does not use; for order 3 that is index 2.
        // Coefficients and state are both compared.
        for (int i = c.sections; i < 4; ++i) {
            EXPECT_EQ(std::memcmp(&cascade.sections[i], &before.sections[i], sizeof(BiquadSection)), 0)
                << "order " << c.order << " section " << i;
        }
    }
}

TEST(DesignCut, OrdersAboveEightStayInsideTheCascade) {
    CutCascade eight;
    designCut(eight, false, 8, 48000.0, 12.0);
    // Order 9 would need a fifth section, but the cascade holds four. Larger orders must therefore
    // give the order 8 result, section count included.
    for (unsigned order : {9u, 12u, 1000u}) {
        CutCascade cascade;
        designCut(cascade, false, order, 48000.0, 12.0);
        EXPECT_EQ(std::memcmp(&cascade, &eight, sizeof cascade), 0) << order;
    }
}

}  // namespace
