// Glides, coefficient ramps, switching bands in and out, and the cut
// crossfades, each on a small fixture and to the frame.
#include "dsp/digital/DigitalSection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "DigitalTestSupport.h"
#include "dsp/digital/CrossfadeWeight.h"
#include "hostkit/Noise.h"

using namespace veltra;

namespace {

using digitaltest::prepare;

constexpr double kRate = 48000.0;
constexpr int kLoMid = 1;
constexpr int kHiMid = 2;

// Processes one frame of silence (or of the given samples) at a time.
void step(DigitalSection& section, float l = 0.0f, float r = 0.0f) { section.process(&l, &r, 1); }

bool sameCoefficients(const BiquadCoefficients& a, const BiquadCoefficients& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

struct GlideCase {
    const char* name;
    bool frequency;        // else gain
    double timeConstant;   // seconds
};

// Distance to the target shrinks by exp(-16 / (tau fs)) on every 16th frame,
// stays put in between, and lands exactly on the target once within 1e-4.
TEST(DigitalSectionSmoothing, GlidesStepEvery16FramesWithTheirTimeConstants) {
    const GlideCase cases[] = {{"frequency", true, 0.060}, {"gain", false, 0.030}};
    for (const GlideCase& c : cases) {
        ParameterSnapshot start;
        start.bands[DigitalBand::HiMid].gainDb = 3.0;
        start.bands[DigitalBand::HiMid].frequencyHz = 2000.0;
        ParameterSnapshot target = start;
        if (c.frequency) {
            target.bands[DigitalBand::HiMid].frequencyHz = 8000.0;
        } else {
            target.bands[DigitalBand::HiMid].gainDb = -9.0;
        }
        DigitalSection section;
        prepare(section, kRate, start);
        section.update(target, false);
        const ParametricBand& band = inside(section).bands[kHiMid];
        auto value = [&] { return c.frequency ? band.currentLog2Freq : band.currentGainDb; };
        const double goal = c.frequency ? std::log2(8000.0) : -9.0;
        const double distance0 = goal - value();
        const double ratio = std::exp(-16.0 / (c.timeConstant * kRate));

        int steps = 0;
        double previous = value();
        for (int frame = 0; frame < 48000 && value() != goal; ++frame) {
            step(section);
            if (frame % 16 == 0) {
                ++steps;
                const double expected = distance0 * std::pow(ratio, steps);
                if (std::fabs(expected) >= 1e-4 * 1.0001) {
                    ASSERT_NEAR((goal - value()) / expected, 1.0, 1e-9) << c.name << " step " << steps;
                } else if (std::fabs(expected) < 1e-4 * 0.9999) {
                    ASSERT_EQ(value(), goal) << c.name << " step " << steps;
                }
            } else {
                ASSERT_EQ(value(), previous) << c.name << " frame " << frame;
            }
            previous = value();
        }
        // After one time constant (2880 frames at 48 kHz) 1/e of the way is left.
        EXPECT_NEAR(std::pow(ratio, c.timeConstant * kRate / 16.0), std::exp(-1.0), 1e-12);
        EXPECT_EQ(value(), goal) << c.name;
        EXPECT_EQ(steps, static_cast<int>(std::ceil(std::log(1e-4 / std::fabs(distance0)) / std::log(ratio))))
            << c.name;
    }
}

TEST(DigitalSectionSmoothing, CoefficientsRampLinearlyOver16FramesToAnExactDesign) {
    ParameterSnapshot start;
    start.bands[DigitalBand::LoMid].gainDb = 3.0;
    ParameterSnapshot target = start;
    target.bands[DigitalBand::LoMid].gainDb = 12.0;
    target.bands[DigitalBand::LoMid].frequencyHz = 900.0;
    DigitalSection section;
    prepare(section, kRate, start);
    section.update(target, false);
    ParametricBand& band = inside(section).bands[kLoMid];
    const BiquadCoefficients from = band.coefficients;

    step(section);  // the smoothing step, then the ramp's first frame
    const BiquadCoefficients design =
        designBand(BandType::Peak, kRate, band.currentLog2Freq, band.currentGainDb);
    EXPECT_EQ(band.rampFramesLeft, 15);
    BiquadCoefficients expected = from;
    auto advance = [&] {
        expected.b0 += (design.b0 - from.b0) * 0.0625;
        expected.b1 += (design.b1 - from.b1) * 0.0625;
        expected.b2 += (design.b2 - from.b2) * 0.0625;
        expected.a1 += (design.a1 - from.a1) * 0.0625;
        expected.a2 += (design.a2 - from.a2) * 0.0625;
    };
    advance();
    EXPECT_TRUE(sameCoefficients(band.coefficients, expected));
    for (int frame = 1; frame < 15; ++frame) {
        step(section);
        advance();
        EXPECT_TRUE(sameCoefficients(band.coefficients, expected)) << frame;
        EXPECT_EQ(band.rampFramesLeft, 15 - frame);
    }
    step(section);  // the 16th frame lands on the design itself
    EXPECT_EQ(band.rampFramesLeft, 0);
    EXPECT_TRUE(sameCoefficients(band.coefficients, design));
    EXPECT_NEAR(expected.b0 + (design.b0 - from.b0) * 0.0625, design.b0, 1e-12);
    EXPECT_NEAR(expected.a1 + (design.a1 - from.a1) * 0.0625, design.a1, 1e-12);
}

TEST(DigitalSectionSmoothing, AResetBandIsAtItsGainFromTheFirstFrame) {
    ParameterSnapshot s;
    s.bands[DigitalBand::LoMid].gainDb = 6.0;
    DigitalSection section;
    prepare(section, kRate, s);
    const ParametricBand& band = inside(section).bands[kLoMid];
    const BiquadCoefficients design = designBand(BandType::Peak, kRate, std::log2(400.0), 6.0);
    EXPECT_TRUE(band.active);
    EXPECT_TRUE(sameCoefficients(band.coefficients, design));
    step(section);
    EXPECT_TRUE(sameCoefficients(band.coefficients, design));
    EXPECT_EQ(band.rampFramesLeft, 0);
}

// Switched out, the band decays to exactly 0 dB and leaves the path with its
// state kept; switched in again it starts from a flat design and silence.
TEST(DigitalSectionSmoothing, BandsLeaveAtZeroDbAndReturnFromFlatWithClearedState) {
    ParameterSnapshot on;
    on.bands[DigitalBand::HiMid].gainDb = 6.0;
    ParameterSnapshot off = on;
    off.bands[DigitalBand::HiMid].in = false;
    DigitalSection section;
    prepare(section, kRate, on);
    ParametricBand& band = inside(section).bands[kHiMid];
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    for (int i = 0; i < 4800; ++i) step(section, noise(rng), noise(rng));

    section.update(off, false);
    int frames = 0;
    while (band.active && frames < 48000) {
        step(section, noise(rng), noise(rng));
        ++frames;
    }
    ASSERT_FALSE(band.active);
    EXPECT_EQ(band.currentGainDb, 0.0);
    EXPECT_EQ(band.rampFramesLeft, 0);
    // 6 dB down to 1e-4 dB at 30 ms: 11 time constants, about 15800 frames.
    const double expectedFrames = 0.030 * kRate * std::log(6.0 / 1e-4);
    EXPECT_NEAR(frames, expectedFrames, 16.0);
    const double kept[4] = {band.s1[0], band.s1[1], band.s2[0], band.s2[1]};
    EXPECT_NE(kept[0], 0.0);
    for (int i = 0; i < 1000; ++i) step(section, noise(rng), noise(rng));
    EXPECT_EQ(std::memcmp(kept, band.s1, sizeof(double) * 2), 0);
    EXPECT_EQ(std::memcmp(kept + 2, band.s2, sizeof(double) * 2), 0);

    // Back in, fed silence: the state is cleared before the first filtered frame.
    section.update(on, false);
    while (!band.active) step(section);
    EXPECT_EQ(band.s1[0], 0.0);
    EXPECT_EQ(band.s2[1], 0.0);
    const BiquadCoefficients flat = designBand(BandType::Peak, kRate, band.currentLog2Freq, 0.0);
    const BiquadCoefficients design =
        designBand(BandType::Peak, kRate, band.currentLog2Freq, band.currentGainDb);
    EXPECT_EQ(band.rampFramesLeft, 15);
    EXPECT_EQ(band.coefficients.b0, flat.b0 + (design.b0 - flat.b0) * 0.0625);
    EXPECT_EQ(band.coefficients.a2, flat.a2 + (design.a2 - flat.a2) * 0.0625);
    EXPECT_GT(band.currentGainDb, 0.0);
    EXPECT_LT(band.currentGainDb, 6.0 * (1.0 - std::exp(-16.0 / (0.030 * kRate))) * 1.000001);
}

TEST(DigitalSectionSmoothing, AFrequencyMovedAtZeroDbGlidesWithoutDesigning) {
    ParameterSnapshot s;  // Lo-Mid at 400 Hz, 0 dB
    DigitalSection section;
    prepare(section, kRate, s);
    ParametricBand& band = inside(section).bands[kLoMid];
    const BiquadCoefficients before = band.coefficients;
    s.bands[DigitalBand::LoMid].frequencyHz = 1600.0;
    section.update(s, false);
    for (int i = 0; i < 2880; ++i) step(section);
    EXPECT_FALSE(band.active);
    EXPECT_TRUE(sameCoefficients(band.coefficients, before));
    // One time constant: 1/e of the two octaves left.
    EXPECT_NEAR(std::log2(1600.0) - band.currentLog2Freq, 2.0 * std::exp(-1.0), 1e-9);

    const double glided = band.currentLog2Freq;
    s.bands[DigitalBand::LoMid].gainDb = 9.0;
    section.update(s, false);
    while (!band.active) step(section);
    const double atSwitch = band.currentLog2Freq;
    EXPECT_GT(atSwitch, glided);
    const BiquadCoefficients flat = designBand(BandType::Peak, kRate, atSwitch, 0.0);
    const BiquadCoefficients design = designBand(BandType::Peak, kRate, atSwitch, band.currentGainDb);
    EXPECT_EQ(band.coefficients.b1, flat.b1 + (design.b1 - flat.b1) * 0.0625);
}

// A cut cascade run the plain way, for expected outputs.
struct TestCascade {
    CutCascade cascade;
    TestCascade(bool lowpass, const CutPreset& row) {
        designCut(cascade, lowpass, row.order, kRate, row.frequency);
    }
    double tick(int ch, double x) {
        for (int i = 0; i < cascade.sectionCount; ++i) {
            BiquadSection& s = cascade.sections[i];
            const BiquadCoefficients& c = s.coefficients;
            const double y = c.b0 * x + s.s1[ch];
            s.s1[ch] = s.s2[ch] + c.b1 * x - c.a1 * y;
            s.s2[ch] = c.b2 * x - c.a2 * y;
            x = y;
        }
        return x;
    }
};

double fadeWeight(int counter, int length) {
    return 0.5 - 0.5 * std::cos(counter * 3.141592653589793 / length);
}

// The section rounds differently from the plain formulas in this test (its
// weights come from a polynomial, its steps are fused on aarch64), by far
// less than a float's step at these levels. A fade one frame early or late
// would be off by about 1e-4 here, the wrong cascade by far more.
constexpr double kFadeTolerance = 1e-6;

// The weights the section uses: within 1e-14 of the raised cosine at every
// counter, for the fade lengths of the usual rates and a few odd ones.
TEST(DigitalSectionCrossfade, WeightsFollowTheRaisedCosine) {
    for (int length : {1, 2, 3, 7, 480, 1323, 1440, 2646, 2880, 5760, 46080}) {
        double worst = 0.0;
        for (int counter = 1; counter <= length; ++counter) {
            worst = std::max(worst, std::fabs(cutCrossfadeWeight(counter, length) - fadeWeight(counter, length)));
        }
        EXPECT_LT(worst, 1e-14) << length;
    }
    EXPECT_EQ(cutCrossfadeWeight(1440, 1440), 1.0);
    EXPECT_EQ(cutCrossfadeWeight(0, 1440), 0.0);
    // The run of weights the section takes at once: the same bits, whatever
    // the run's length and start.
    for (int length : {1, 7, 1440}) {
        for (int counter = length; counter >= 1; counter -= 5) {
            for (int count = 1; count <= std::min(counter, 20); ++count) {
                double weights[20];
                cutCrossfadeWeights(counter, length, count, weights);
                for (int n = 0; n < count; ++n) {
                    ASSERT_EQ(weights[n], cutCrossfadeWeight(counter - n, length)) << length << " " << counter << " " << n;
                }
            }
        }
    }
}

// Switching the Low Cut in fades from the unfiltered signal to the filter over
// 30 ms; switching it out fades back. Only the cut is in the path.
TEST(DigitalSectionCrossfade, SwitchingTheLowCutFadesOver30Milliseconds) {
    ParameterSnapshot out;
    ParameterSnapshot in;
    in.cuts[DigitalCut::Low].in = true;
    in.cuts[DigitalCut::Low].step = 2;  // 24 Hz, order 5
    const int length = 1440;
    const int frames = 2 * length;
    for (bool switchingIn : {true, false}) {
        DigitalSection section;
        prepare(section, kRate, switchingIn ? out : in);
        TestCascade filter(false, kLowCutPresets[3]);
        std::vector<float> left = hostkit::uniformNoise(frames, 1, 0.5f), right = hostkit::uniformNoise(frames, 2, 0.5f);
        const std::vector<float> input = left;
        section.update(switchingIn ? in : out, false);
        EXPECT_EQ(inside(section).lowCut.crossfadeCounter, length);
        digitaltest::process(section, left, right, 0, static_cast<std::size_t>(frames));
        for (int n = 0; n < frames; ++n) {
            const double x = input[static_cast<std::size_t>(n)];
            const double y = filter.tick(0, x);
            const double now = switchingIn ? y : x;
            const double old = switchingIn ? x : y;
            const double expected = n < length ? now + (old - now) * fadeWeight(length - n, length) : now;
            ASSERT_NEAR(left[static_cast<std::size_t>(n)], expected, kFadeTolerance)
                << (switchingIn ? "in" : "out") << " frame " << n;
        }
        EXPECT_EQ(inside(section).lowCut.crossfadeCounter, 0);
    }
}

// 12 Hz to 100 Hz, and at frame 400 on to 40 Hz: the second fade starts over
// from the 100 Hz filter, and the 12 Hz one is dropped.
TEST(DigitalSectionCrossfade, AChangeDuringAFadeStartsAFreshFadeFromTheCurrentCascade) {
    ParameterSnapshot s;
    s.cuts[DigitalCut::Low].in = true;
    s.cuts[DigitalCut::Low].step = 0;
    DigitalSection section;
    prepare(section, kRate, s);
    TestCascade at12(false, kLowCutPresets[1]);
    TestCascade at100(false, kLowCutPresets[7]);
    TestCascade at40(false, kLowCutPresets[5]);
    const int length = 1440;
    const int change = 400;
    const int frames = change + length + 100;
    std::vector<float> left = hostkit::uniformNoise(frames, 3, 0.5f), right = hostkit::uniformNoise(frames, 4, 0.5f);
    const std::vector<float> input = left;

    s.cuts[DigitalCut::Low].step = 6;
    section.update(s, false);
    digitaltest::process(section, left, right, 0, change);
    s.cuts[DigitalCut::Low].step = 4;
    section.update(s, false);
    EXPECT_EQ(inside(section).lowCut.previous.sectionCount, 1);
    EXPECT_EQ(inside(section).lowCut.crossfadeCounter, length);
    digitaltest::process(section, left, right, change, static_cast<std::size_t>(frames - change));

    for (int n = 0; n < frames; ++n) {
        const double x = input[static_cast<std::size_t>(n)];
        const double y100 = at100.tick(0, x);
        double expected;
        if (n < change) {
            expected = y100 + (at12.tick(0, x) - y100) * fadeWeight(length - n, length);
        } else {
            const double y40 = at40.tick(0, x);
            const int k = n - change;
            expected = k < length ? y40 + (y100 - y40) * fadeWeight(length - k, length) : y40;
        }
        ASSERT_NEAR(left[static_cast<std::size_t>(n)], expected, kFadeTolerance) << "frame " << n;
    }
}

}  // namespace
