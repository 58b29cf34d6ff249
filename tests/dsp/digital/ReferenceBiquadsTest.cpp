// The benchmarks' reference loop computes what the section computes in steady
// state, bit for bit, on every target: the ratio compares like with like. Both
// follow the plain formula exactly where the step is not fused, and within
// rounding where it is (aarch64).
#include "bench/ReferenceBiquads.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "DigitalTestSupport.h"
#include "dsp/digital/DigitalSection.h"
#include "dsp/digital/StereoBiquadKernel.h"

using namespace veltra;

namespace {

// Reads the coefficients out of a freshly reset section in processing order, runs noise through
// the reference loop, and compares the result with a scalar loop for three chain lengths and with
// the section itself for the full one.
TEST(ReferenceBiquads, MatchesTheSettledSectionBitForBit) {
    digitaltest::FlushToZeroScope ftz;
    ParameterSnapshot s;
    s.cuts[DigitalCut::Low].in = true;
    s.cuts[DigitalCut::Low].step = 0;
    s.cuts[DigitalCut::High].in = true;
    s.cuts[DigitalCut::High].step = 4;
    s.bands[DigitalBand::LowShelf].gainDb = 5.0;
    s.bands[DigitalBand::LoMid].gainDb = -7.0;
    s.bands[DigitalBand::HiMid].gainDb = 11.0;
    s.bands[DigitalBand::HighShelf].gainDb = -2.5;
    DigitalSection section;
    // The reset puts the settings in place without glides or fades, so the coefficients read next
    // are still the ones in use when the section runs.
    digitaltest::prepare(section, 48000.0, s);

    std::vector<BiquadCoefficients> chain;
    for (int i = 0; i < inside(section).lowCut.current.sectionCount; ++i) {
        chain.push_back(inside(section).lowCut.current.sections[i].coefficients);
    }
    // Takes the bands without checking active, which relies on the non-zero gains set above: a
    // band at 0 dB would be in this chain but bypassed by the section.
    for (const ParametricBand& band : inside(section).bands) chain.push_back(band.coefficients);
    for (int i = 0; i < inside(section).highCut.current.sectionCount; ++i) {
        chain.push_back(inside(section).highCut.current.sections[i].coefficients);
    }
    // Stops the test before the loop below reads 11 entries from a shorter chain.
    ASSERT_EQ(chain.size(), 11u);

    // Every group split the reference has: 4 + 4 + 3 and shorter chains.
    for (std::size_t count : {std::size_t{11}, std::size_t{4}, std::size_t{1}}) {
        ReferenceBiquads reference;
        reference.setSections(chain.data(), static_cast<int>(count));
        // Seeded by the count so that the same noise can be drawn again later, once left and right
        // have been overwritten.
        std::mt19937 rng(static_cast<unsigned>(count));
        std::uniform_real_distribution<float> d(-0.5f, 0.5f);
        std::vector<float> left(3000), right(3000);
        for (float& v : left) v = d(rng);
        for (float& v : right) v = d(rng);
        std::vector<float> refLeft = left, refRight = right;
        reference.process(refLeft.data(), refRight.data(), 1000);
        // Split in two calls while the scalar loop runs straight through, so state lost between
        // calls would show from frame 1000 on.
        reference.process(refLeft.data() + 1000, refRight.data() + 1000, 2000);

        // The same chain through plain scalar code.
        std::vector<BiquadSection> plain(count);
        for (std::size_t i = 0; i < count; ++i) plain[i].coefficients = chain[i];
        for (std::size_t n = 0; n < left.size(); ++n) {
            float* samples[2] = {&left[n], &right[n]};
            for (int ch = 0; ch < 2; ++ch) {
                double x = *samples[ch];
                for (BiquadSection& b : plain) {
                    const BiquadCoefficients& c = b.coefficients;
                    const double y = c.b0 * x + b.s1[ch];
                    // Needs s2 from the previous frame, so it comes before the line that replaces
                    // s2.
                    b.s1[ch] = b.s2[ch] + c.b1 * x - c.a1 * y;
                    b.s2[ch] = c.b2 * x - c.a2 * y;
                    x = y;
                }
                *samples[ch] = static_cast<float>(x);
            }
        }
        // A fused step rounds once where the formula rounds twice, so equal bits can be asked for
        // only without fusing.
        if (!kFusedSteps) {
            EXPECT_EQ(std::memcmp(refLeft.data(), left.data(), left.size() * sizeof(float)), 0) << count;
            EXPECT_EQ(std::memcmp(refRight.data(), right.data(), right.size() * sizeof(float)), 0) << count;
        }
        // A float step or two at most: a wrong coefficient or order is far off.
        for (std::size_t n = 0; n < left.size(); ++n) {
            // Floats between 1 and 2 lie about 1.19e-7 apart, so two steps (2.4e-7) pass and three
            // (3.6e-7) fail.
            ASSERT_NEAR(refLeft[n], left[n], 3e-7) << count << " frame " << n;
            ASSERT_NEAR(refRight[n], right[n], 3e-7) << count << " frame " << n;
        }

        // The shorter chains are just the first sections of the full one, so only the full length
        // has a counterpart in the section.
        if (count == chain.size()) {
            std::vector<float> sectionLeft(3000), sectionRight(3000);
            // Same seed and same fill order, left then right, give back the input the reference
            // had.
            std::mt19937 again(static_cast<unsigned>(count));
            for (float& v : sectionLeft) v = d(again);
            for (float& v : sectionRight) v = d(again);
            section.process(sectionLeft.data(), sectionRight.data(), 3000);
            // Compared with the reference and not the scalar result, so equal bits are required on
            // fused targets too.
            EXPECT_EQ(std::memcmp(sectionLeft.data(), refLeft.data(), left.size() * sizeof(float)), 0);
            EXPECT_EQ(std::memcmp(sectionRight.data(), refRight.data(), right.size() * sizeof(float)), 0);
        }
    }
}

}  // namespace
