// The stereo biquad kernel against plain references on random input: chains
// of every length, runs of every length, in place and out of place, ramps,
// and the float/double conversions at the ends. Its layouts keep runs of
// frames in registers, so the run length must not change a bit: against
// biquadStep frame by frame it is exact; against the unfused formula it is
// exact where the step is not fused and within rounding where it is.
#include "dsp/digital/StereoBiquadKernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "DigitalTestSupport.h"

using namespace veltra;

namespace {

constexpr double kGuard = -12345.0;  // around every buffer: nothing may write there

// A stable section with poles of radius up to 0.999 and a gain near 1, or a
// first-order one.
BiquadCoefficients randomSection(std::mt19937& rng) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double radius = 0.5 + 0.499 * u(rng);
    const double angle = 3.14159 * u(rng);
    BiquadCoefficients c;
    c.a1 = -2.0 * radius * std::cos(angle);
    c.a2 = radius * radius;
    c.b0 = 0.2 + u(rng);
    c.b1 = 2.0 * u(rng) - 1.0;
    c.b2 = u(rng) - 0.5;
    if (u(rng) < 0.2) {
        c.b2 = c.a2 = 0.0;
        c.a1 = -radius;
    }
    return c;
}

struct Chain {
    std::vector<BiquadSection> sections;
    std::vector<SectionSlot> slots() {
        std::vector<SectionSlot> s;
        for (BiquadSection& section : sections) s.push_back(slotOf(section));
        return s;
    }
};

Chain randomChain(int count, std::mt19937& rng) {
    Chain chain;
    chain.sections.resize(static_cast<std::size_t>(count));
    std::uniform_real_distribution<double> state(-0.1, 0.1);
    for (BiquadSection& s : chain.sections) {
        s.coefficients = randomSection(rng);
        for (int ch = 0; ch < 2; ++ch) s.s1[ch] = state(rng), s.s2[ch] = state(rng);
    }
    return chain;
}

// The chain frame by frame through biquadStep, or through the unfused formula.
void referenceFrames(std::vector<BiquadSection>& sections, double* frames, int count, bool unfused) {
    for (int n = 0; n < count; ++n) {
        for (int ch = 0; ch < 2; ++ch) {
            double x = frames[2 * n + ch];
            for (BiquadSection& s : sections) {
                if (unfused) {
                    const BiquadCoefficients& c = s.coefficients;
                    const double y = c.b0 * x + s.s1[ch];
                    s.s1[ch] = s.s2[ch] + c.b1 * x - c.a1 * y;
                    s.s2[ch] = c.b2 * x - c.a2 * y;
                    x = y;
                } else {
                    x = biquadStep(s.coefficients, s.s1[ch], s.s2[ch], x);
                }
            }
            frames[2 * n + ch] = x;
        }
    }
}

std::vector<double> noiseFrames(int count, std::mt19937& rng) {
    std::uniform_real_distribution<double> d(-0.5, 0.5);
    std::vector<double> v(2 * static_cast<std::size_t>(count));
    for (double& x : v) x = d(rng);
    return v;
}

bool sameBits(const void* a, const void* b, std::size_t bytes) { return bytes == 0 || std::memcmp(a, b, bytes) == 0; }

bool sameState(const std::vector<BiquadSection>& a, const std::vector<BiquadSection>& b) {
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!sameBits(a[i].s1, b[i].s1, sizeof a[i].s1) || !sameBits(a[i].s2, b[i].s2, sizeof a[i].s2)) return false;
    return true;
}

// Every chain length up to 12 (the Digital section's longest), runs of 0 to
// 70 frames one after the other (whole 16-frame chunks and every remainder),
// in place and into a separate buffer with guard values around it.
TEST(StereoBiquadKernel, ChainsMatchTheStepFrameByFrameForEveryRunLength) {
    digitaltest::FlushToZeroScope ftz;
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> runLength(0, 70);
    for (int count = 0; count <= 12; ++count) {
        for (bool inPlace : {true, false}) {
            Chain kernel = randomChain(count, rng);
            Chain plain = kernel;
            std::vector<SectionSlot> slots = kernel.slots();
            for (int run = 0; run < 40; ++run) {
                const int frames = runLength(rng);
                std::vector<double> input = noiseFrames(frames, rng);
                std::vector<double> expected = input;
                referenceFrames(plain.sections, expected.data(), frames, false);

                std::vector<double> out(input.size() + 4, kGuard);
                double* target = out.data() + 2;
                if (inPlace && !input.empty()) std::memcpy(target, input.data(), input.size() * sizeof(double));
                runBiquadChain(slots.data(), count, inPlace ? target : input.data(), target, frames);
                ASSERT_TRUE(sameBits(target, expected.data(), expected.size() * sizeof(double)))
                    << count << " sections, run " << run << " of " << frames << " frames";
                ASSERT_EQ(out[0], kGuard);
                ASSERT_EQ(out[1], kGuard);
                ASSERT_EQ(out[out.size() - 2], kGuard);
                ASSERT_EQ(out.back(), kGuard);
                ASSERT_TRUE(sameState(kernel.sections, plain.sections)) << count << " sections, run " << run;
            }
        }
    }
}

// The chain over float channels in place: every chain length, runs of 0 to
// 70 frames with non-finite samples here and there, exactly the step frame
// by frame between the conversions (non-finite in as +0, rounded out), and
// nothing written past the ends. Float channels are the ends of a chain, so
// the conversions' chunks and remainders must give those bits too.
TEST(StereoBiquadKernel, ChainsOverFloatChannelsMatchTheStepBetweenTheConversions) {
    digitaltest::FlushToZeroScope ftz;
    // (No subnormal floats: with flush-to-zero on, qemu's vector and scalar
    // conversions treat them differently, and the reference converts one
    // value at a time.)
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), -0.0f, 0.0f};
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> runLength(0, 70);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    for (int count = 0; count <= 12; ++count) {
        Chain kernel = randomChain(count, rng);
        Chain plain = kernel;
        std::vector<SectionSlot> slots = kernel.slots();
        for (int run = 0; run < 30; ++run) {
            const int frames = runLength(rng);
            std::vector<float> left(static_cast<std::size_t>(frames) + 2, -7.0f), right(left.size(), -7.0f);
            std::vector<double> expected(2 * static_cast<std::size_t>(frames));
            for (int n = 0; n < frames; ++n) {
                const std::size_t i = static_cast<std::size_t>(n);
                left[i + 1] = run % 3 == 0 && n % 7 == 3 ? specials[n % 5] : d(rng);
                right[i + 1] = run % 3 == 0 && n % 11 == 5 ? specials[(n + 2) % 5] : d(rng);
                expected[2 * i] = std::isfinite(left[i + 1]) ? static_cast<double>(left[i + 1]) : 0.0;
                expected[2 * i + 1] = std::isfinite(right[i + 1]) ? static_cast<double>(right[i + 1]) : 0.0;
            }
            referenceFrames(plain.sections, expected.data(), frames, false);

            runBiquadChainOnChannels(slots.data(), count, left.data() + 1, right.data() + 1, frames);
            for (int n = 0; n < frames; ++n) {
                const std::size_t i = static_cast<std::size_t>(n);
                const float l = static_cast<float>(expected[2 * i]), r = static_cast<float>(expected[2 * i + 1]);
                ASSERT_TRUE(sameBits(&left[i + 1], &l, sizeof l) && sameBits(&right[i + 1], &r, sizeof r))
                    << count << " sections, run " << run << " of " << frames << " frames, frame " << n ;
            }
            ASSERT_EQ(left.front(), -7.0f);
            ASSERT_EQ(left.back(), -7.0f);
            ASSERT_EQ(right.front(), -7.0f);
            ASSERT_EQ(right.back(), -7.0f);
            ASSERT_TRUE(sameState(kernel.sections, plain.sections)) << count << " sections, run " << run;
        }
    }
}

// The entry points over the float channels, each as the target runs it and
// in its portable form (the same on every target), against the step frame by
// frame: every chain length from 0 to the cap, runs of every length, ramps
// at random places, guard values around every buffer. One section past the
// cap is refused with nothing touched, never run short.
enum class ChannelEntry { OnChannels, ToChannels, WithRamps };

struct ChannelCase {
    const char* name;
    ChannelEntry entry;
    bool portable;
};

constexpr ChannelCase kChannelCases[] = {
    {"runBiquadChainOnChannels", ChannelEntry::OnChannels, false},
    {"portable::chainOnChannels", ChannelEntry::OnChannels, true},
    {"runBiquadChainToChannels", ChannelEntry::ToChannels, false},
    {"portable::chainToChannels", ChannelEntry::ToChannels, true},
    {"runBiquadChunkWithRamps", ChannelEntry::WithRamps, false},
    {"portable::chunkWithRamps", ChannelEntry::WithRamps, true},
};

// One ramp per section that ramps: its coefficients (the section runs with
// them), steps, target and counter, as the Digital section keeps a band's.
struct Ramp {
    BiquadCoefficients interpolated, steps, target;
    std::int32_t left = 0;
};

// The ramp's coefficients for each frame of a whole ramp, by the rule in its
// plainest form: the steps added before each frame, the target on the last.
std::vector<BiquadCoefficients> rampCoefficients(const Ramp& ramp, int frames) {
    std::vector<BiquadCoefficients> out;
    BiquadCoefficients c = ramp.interpolated;
    for (int n = 0; n < frames; ++n) {
        if (n + 1 == frames) {
            c = ramp.target;
        } else {
            c.b0 += ramp.steps.b0;
            c.b1 += ramp.steps.b1;
            c.b2 += ramp.steps.b2;
            c.a1 += ramp.steps.a1;
            c.a2 += ramp.steps.a2;
        }
        out.push_back(c);
    }
    return out;
}

TEST(StereoBiquadKernel, EveryEntryPointOverTheChannelsMatchesTheStepForEveryChainLength) {
    digitaltest::FlushToZeroScope ftz;
    constexpr int kCap = biquadkernel::kMaxChannelChain;
    constexpr int kRamp = kRampChunkFrames;
    constexpr float kFloatGuard = -7.0f;
    std::mt19937 rng(12);
    std::uniform_int_distribution<int> runLength(0, 70);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (const ChannelCase& entry : kChannelCases) {
        for (int count = 0; count <= kCap + 1; ++count) {
            const bool refused = count > kCap;
            Chain kernel = randomChain(count, rng);
            std::vector<Ramp> ramps(static_cast<std::size_t>(count));
            for (int run = 0; run < (refused ? 1 : 12); ++run) {
                const int frames = entry.entry == ChannelEntry::WithRamps ? kRamp : runLength(rng);
                const std::size_t size = static_cast<std::size_t>(frames);
                // A fresh ramp for each section picked to ramp in this run;
                // the section runs with the ramp's coefficients.
                std::vector<const RampingSlot*> rampPointers(static_cast<std::size_t>(count), nullptr);
                std::vector<RampingSlot> rampSlots(static_cast<std::size_t>(count));
                std::vector<SectionSlot> slots = kernel.slots();
                if (entry.entry == ChannelEntry::WithRamps) {
                    for (int k = 0; k < count; ++k) {
                        if (u(rng) < 0.4) continue;
                        const std::size_t i = static_cast<std::size_t>(k);
                        Ramp& r = ramps[i];
                        r.interpolated = kernel.sections[i].coefficients;
                        r.target = randomSection(rng);
                        const BiquadCoefficients& from = r.interpolated;
                        constexpr double step = framing::kRampStep;
                        r.steps = {(r.target.b0 - from.b0) * step, (r.target.b1 - from.b1) * step,
                                   (r.target.b2 - from.b2) * step, (r.target.a1 - from.a1) * step,
                                   (r.target.a2 - from.a2) * step};
                        r.left = kRamp;
                        rampSlots[i] = {{&r.interpolated, kernel.sections[i].s1, kernel.sections[i].s2},
                                        &r.interpolated, &r.steps, &r.target, &r.left};
                        rampPointers[i] = &rampSlots[i];
                    }
                }
                const Chain untouched = kernel;
                Chain plain = kernel;
                std::vector<std::vector<BiquadCoefficients>> perFrame(static_cast<std::size_t>(count));
                for (int k = 0; k < count; ++k) {
                    const std::size_t i = static_cast<std::size_t>(k);
                    if (rampPointers[i] != nullptr) perFrame[i] = rampCoefficients(ramps[i], frames);
                }

                // The input: float channels (some samples not finite) or
                // interleaved doubles, each with guards around it.
                std::vector<float> left(size + 2, kFloatGuard), right(size + 2, kFloatGuard);
                std::vector<double> doubles(2 * size + 4, kGuard);
                std::vector<double> expected(2 * size);
                for (std::size_t n = 0; n < size; ++n) {
                    if (entry.entry == ChannelEntry::ToChannels) {
                        doubles[2 + 2 * n] = expected[2 * n] = static_cast<double>(d(rng)) * 1.1;
                        doubles[3 + 2 * n] = expected[2 * n + 1] = static_cast<double>(d(rng)) * 1.1;
                        continue;
                    }
                    left[n + 1] = n % 13 == 4 ? std::numeric_limits<float>::infinity() : d(rng);
                    right[n + 1] = n % 17 == 6 ? std::numeric_limits<float>::quiet_NaN() : d(rng);
                    expected[2 * n] = std::isfinite(left[n + 1]) ? static_cast<double>(left[n + 1]) : 0.0;
                    expected[2 * n + 1] = std::isfinite(right[n + 1]) ? static_cast<double>(right[n + 1]) : 0.0;
                }
                const std::vector<float> leftBefore = left, rightBefore = right;
                const std::vector<double> doublesBefore = doubles;
                for (int ch = 0; ch < 2; ++ch) {
                    for (std::size_t n = 0; n < size; ++n) {
                        double x = expected[2 * n + static_cast<std::size_t>(ch)];
                        for (std::size_t k = 0; k < plain.sections.size(); ++k) {
                            BiquadSection& section = plain.sections[k];
                            const BiquadCoefficients& c = perFrame[k].empty() ? section.coefficients : perFrame[k][n];
                            x = biquadStep(c, section.s1[ch], section.s2[ch], x);
                        }
                        expected[2 * n + static_cast<std::size_t>(ch)] = x;
                    }
                }

                bool ran = false;
                float* l = left.data() + 1;
                float* r = right.data() + 1;
                const double* in = doubles.data() + 2;
                switch (entry.entry) {
                    case ChannelEntry::OnChannels:
                        if (entry.portable) {
                            ran = !refused;
                            if (ran) biquadkernel::portable::chainOnChannels(slots.data(), count, l, r, frames);
                        } else {
                            ran = runBiquadChainOnChannels(slots.data(), count, l, r, frames);
                        }
                        break;
                    case ChannelEntry::ToChannels:
                        if (entry.portable) {
                            ran = !refused;
                            if (ran) biquadkernel::portable::chainToChannels(slots.data(), count, in, l, r, frames);
                        } else {
                            ran = runBiquadChainToChannels(slots.data(), count, in, l, r, frames);
                        }
                        break;
                    case ChannelEntry::WithRamps:
                        if (entry.portable) {
                            ran = !refused;
                            if (ran) biquadkernel::portable::chunkWithRamps(slots.data(), rampPointers.data(), count, l, r);
                        } else {
                            ran = runBiquadChunkWithRamps(slots.data(), rampPointers.data(), count, l, r);
                        }
                        break;
                }
                ASSERT_EQ(ran, !refused) << entry.name << ", " << count << " sections";
                ASSERT_TRUE(sameBits(doubles.data(), doublesBefore.data(), doubles.size() * sizeof(double)))
                    << entry.name << ": the input frames changed";
                if (refused) {
                    // Nothing touched: the channels and every state as they were.
                    ASSERT_TRUE(sameBits(left.data(), leftBefore.data(), left.size() * sizeof(float)) &&
                                sameBits(right.data(), rightBefore.data(), right.size() * sizeof(float)))
                        << entry.name << " ran " << count << " sections";
                    ASSERT_TRUE(sameState(kernel.sections, untouched.sections)) << entry.name;
                    continue;
                }
                for (std::size_t n = 0; n < size; ++n) {
                    const float el = static_cast<float>(expected[2 * n]), er = static_cast<float>(expected[2 * n + 1]);
                    ASSERT_TRUE(sameBits(&left[n + 1], &el, sizeof el) && sameBits(&right[n + 1], &er, sizeof er))
                        << entry.name << ", " << count << " sections, run " << run << " of " << frames
                        << " frames, frame " << n;
                }
                ASSERT_EQ(left.front(), kFloatGuard);
                ASSERT_EQ(left.back(), kFloatGuard);
                ASSERT_EQ(right.front(), kFloatGuard);
                ASSERT_EQ(right.back(), kFloatGuard);
                ASSERT_TRUE(sameState(kernel.sections, plain.sections))
                    << entry.name << ", " << count << " sections, run " << run;
                for (int k = 0; k < count; ++k) {
                    const std::size_t i = static_cast<std::size_t>(k);
                    if (rampPointers[i] == nullptr) continue;
                    // The ramp has ended on its target; the section keeps it.
                    ASSERT_TRUE(sameBits(&ramps[i].interpolated, &ramps[i].target, sizeof(BiquadCoefficients)))
                        << entry.name << ", ramp of section " << k;
                    ASSERT_EQ(ramps[i].left, 0) << entry.name;
                    kernel.sections[i].coefficients = ramps[i].target;
                }
            }
        }
    }
}

// A cascade stored as an array, with the copy of its input the Analog bands
// keep as their history: the copy holds the input exactly, the output and
// state are those of the step frame by frame, and nothing is written outside
// the copy's frames (an empty cascade copies too).
TEST(StereoBiquadKernel, ArraysCopyTheirInputAsTheyRun) {
    digitaltest::FlushToZeroScope ftz;
    std::mt19937 rng(10);
    std::uniform_int_distribution<int> runLength(0, 40);
    for (int count = 0; count <= 6; ++count) {
        Chain kernel = randomChain(count, rng);
        Chain plain = kernel;
        for (int run = 0; run < 20; ++run) {
            const int frames = runLength(rng);
            std::vector<double> data = noiseFrames(frames, rng);
            const std::vector<double> input = data;
            std::vector<double> expected = data;
            referenceFrames(plain.sections, expected.data(), frames, false);
            std::vector<double> copy(data.size() + 4, kGuard);
            runBiquadChain(kernel.sections.data(), count, data.data(), data.data(), frames, copy.data() + 2);
            ASSERT_TRUE(sameBits(data.data(), expected.data(), data.size() * sizeof(double))) << count << " " << run;
            ASSERT_TRUE(sameBits(copy.data() + 2, input.data(), input.size() * sizeof(double))) << count << " " << run;
            ASSERT_EQ(copy[1], kGuard);
            ASSERT_EQ(copy[copy.size() - 2], kGuard);
            ASSERT_TRUE(sameState(kernel.sections, plain.sections));
        }
    }
}

#if VELTRA_WIDE_VFP
// 32-bit ARM has two layouts, one for 16 double registers (the baseline) and
// one for 32, of which the library picks one when it is loaded (qemu's
// default processor has 32, so the tests above run the wide one; ctest runs
// this program once more on a processor with 16). Each layout the processor
// can run, called directly, against the step frame by frame.
TEST(StereoBiquadKernel, BothArmLayoutsMatchTheStep) {
    digitaltest::FlushToZeroScope ftz;
    using Group = void (*)(biquadkernel::SectionArray, const double*, double*, int);
    struct Layout {
        const char* name;
        bool available;
        Group groups[4];
    };
    const Layout layouts[] = {
        {"16 registers", true,
         {biquadkernel::runGroupNarrow<1, biquadkernel::SectionArray>, biquadkernel::runGroupNarrow<2, biquadkernel::SectionArray>,
          biquadkernel::runGroupNarrow<3, biquadkernel::SectionArray>, biquadkernel::runGroupNarrow<4, biquadkernel::SectionArray>}},
        {"32 registers", biquadkernel::kWideVfpRegisters,
         {biquadkernel::runGroupWide<1, biquadkernel::SectionArray>, biquadkernel::runGroupWide<2, biquadkernel::SectionArray>,
          biquadkernel::runGroupWide<3, biquadkernel::SectionArray>, biquadkernel::runGroupWide<4, biquadkernel::SectionArray>}},
    };
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> runLength(0, 40);
    for (const Layout& layout : layouts) {
        if (!layout.available) continue;
        for (int count = 1; count <= 4; ++count) {
            Chain kernel = randomChain(count, rng);
            Chain plain = kernel;
            for (int run = 0; run < 30; ++run) {
                const int frames = runLength(rng);
                std::vector<double> data = noiseFrames(frames, rng);
                std::vector<double> expected = data;
                referenceFrames(plain.sections, expected.data(), frames, false);
                layout.groups[count - 1]({kernel.sections.data(), nullptr}, data.data(), data.data(), frames);
                ASSERT_TRUE(sameBits(data.data(), expected.data(), data.size() * sizeof(double)))
                    << layout.name << ", " << count << " sections, run " << run << " of " << frames << " frames";
                ASSERT_TRUE(sameState(kernel.sections, plain.sections)) << layout.name;
            }
        }
    }
}
#endif

// Against the formula with every product and sum rounded: the same bits where
// the step is not fused; where it is, the difference stays at the level of
// the rounding errors the recursions amplify (a wrong coefficient, a swapped
// channel or a lost state would be off by far more).
TEST(StereoBiquadKernel, ChainsFollowThePlainFormula) {
    digitaltest::FlushToZeroScope ftz;
    std::mt19937 rng(6);
    for (int count : {1, 2, 3, 4, 6, 8, 11}) {
        Chain kernel = randomChain(count, rng);
        Chain plain = kernel;
        std::vector<SectionSlot> slots = kernel.slots();
        std::vector<double> frames = noiseFrames(4000, rng);
        std::vector<double> expected = frames;
        referenceFrames(plain.sections, expected.data(), 4000, true);
        for (int done = 0; done < 4000; done += 64) {
            double* run = frames.data() + 2 * done;
            runBiquadChain(slots.data(), count, run, run, std::min(64, 4000 - done));
        }
        if (!kFusedSteps) {
            EXPECT_TRUE(sameBits(frames.data(), expected.data(), frames.size() * sizeof(double))) << count;
        }
        double peak = 0.0, worst = 0.0;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            peak = std::max(peak, std::fabs(expected[i]));
            worst = std::max(worst, std::fabs(frames[i] - expected[i]));
        }
        EXPECT_LT(worst, 1e-10 * peak) << count << " sections";
    }
}

// A band's coefficient ramp: steps added before each frame, the exact target
// on the frame the counter reaches 0, constant after; the state, the counter
// and the coefficients written back. Split into runs of any length, it gives
// the bits of the same ramp done frame by frame.
TEST(StereoBiquadKernel, RampsMatchFrameByFrame) {
    digitaltest::FlushToZeroScope ftz;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> runLength(1, 40);
    for (int startLeft : {0, 1, 5, 16}) {
        BiquadSection section;
        section.coefficients = randomSection(rng);
        BiquadCoefficients target = randomSection(rng);
        BiquadCoefficients steps;
        const BiquadCoefficients& from = section.coefficients;
        steps = {(target.b0 - from.b0) * 0.0625, (target.b1 - from.b1) * 0.0625, (target.b2 - from.b2) * 0.0625,
                 (target.a1 - from.a1) * 0.0625, (target.a2 - from.a2) * 0.0625};
        BiquadCoefficients interpolated = section.coefficients;
        std::int32_t left = startLeft;
        BiquadSection plain = section;
        BiquadCoefficients plainCoefficients = interpolated;
        std::int32_t plainLeft = startLeft;

        const RampingSlot ramp = {slotOf(section), &interpolated, &steps, &target, &left};
        for (int run = 0; run < 6; ++run) {
            // A whole ramp in one run (its own path on aarch64), then any.
            const int frames = run == 0 && startLeft == 16 ? 20 : runLength(rng);
            std::vector<double> data = noiseFrames(frames, rng);
            std::vector<double> expected = data;
            for (int n = 0; n < frames; ++n) {
                if (plainLeft > 0) {
                    --plainLeft;
                    plainCoefficients.b0 += steps.b0;
                    plainCoefficients.b1 += steps.b1;
                    plainCoefficients.b2 += steps.b2;
                    plainCoefficients.a1 += steps.a1;
                    plainCoefficients.a2 += steps.a2;
                    if (plainLeft == 0) plainCoefficients = target;
                }
                for (int ch = 0; ch < 2; ++ch)
                    expected[static_cast<std::size_t>(2 * n + ch)] =
                        biquadStep(plainCoefficients, plain.s1[ch], plain.s2[ch], expected[static_cast<std::size_t>(2 * n + ch)]);
            }
            runRampingSection(ramp, data.data(), frames);
            ASSERT_TRUE(sameBits(data.data(), expected.data(), data.size() * sizeof(double))) << startLeft << " run " << run;
            ASSERT_TRUE(sameBits(&interpolated, &plainCoefficients, sizeof interpolated)) << startLeft << " run " << run;
            ASSERT_EQ(left, plainLeft);
            ASSERT_TRUE(sameBits(section.s1, plain.s1, sizeof plain.s1) && sameBits(section.s2, plain.s2, sizeof plain.s2));
        }
        if (startLeft > 0) {
            EXPECT_TRUE(sameBits(&interpolated, &target, sizeof target));
        }
    }
}

// Floats to interleaved doubles and back, for every count up to 70 (the
// vector loops and their remainders): exact conversions, NaN and infinities
// of either sign as +0, negative zero and subnormal floats kept, and nothing
// written past the ends.
TEST(StereoBiquadKernel, FrameConversionsAreExactAndClearNonFiniteSamples) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float specials[] = {nan, -nan, inf, -inf, -0.0f, 1e-40f, -3.4028235e38f, 3.4028235e38f, 0.3f};
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    for (int frames = 0; frames <= 70; ++frames) {
        std::vector<float> left(static_cast<std::size_t>(frames)), right(left.size());
        // Every other count with no special value at all (a fast path may
        // skip the test per sample).
        const bool clean = frames % 2 == 0;
        for (int n = 0; n < frames; ++n) {
            left[static_cast<std::size_t>(n)] = (!clean && n % 5 == 1) ? specials[n % 9] : d(rng);
            right[static_cast<std::size_t>(n)] = (!clean && n % 3 == 2) ? specials[(n + 4) % 9] : d(rng);
        }
        std::vector<double> out(2 * left.size() + 4, kGuard);
        loadStereoFrames(left.data(), right.data(), frames, out.data() + 2);
        for (int n = 0; n < frames; ++n) {
            for (int ch = 0; ch < 2; ++ch) {
                const float x = (ch == 0 ? left : right)[static_cast<std::size_t>(n)];
                const double expected = std::isfinite(x) ? static_cast<double>(x) : 0.0;
                const double got = out[static_cast<std::size_t>(2 + 2 * n + ch)];
                ASSERT_TRUE(sameBits(&got, &expected, sizeof got)) << frames << " frames, frame " << n << " channel " << ch;
            }
        }
        ASSERT_EQ(out[0], kGuard);
        ASSERT_EQ(out[1], kGuard);
        ASSERT_EQ(out[out.size() - 2], kGuard);
        ASSERT_EQ(out.back(), kGuard);

        std::vector<double> doubles(2 * static_cast<std::size_t>(frames));
        for (double& v : doubles) v = 3.0 * static_cast<double>(d(rng)) + 1e-9;
        std::vector<float> backLeft(left.size() + 2, -7.0f), backRight(left.size() + 2, -7.0f);
        storeStereoFrames(doubles.data(), frames, backLeft.data() + 1, backRight.data() + 1);
        for (int n = 0; n < frames; ++n) {
            ASSERT_EQ(backLeft[static_cast<std::size_t>(n + 1)], static_cast<float>(doubles[static_cast<std::size_t>(2 * n)]));
            ASSERT_EQ(backRight[static_cast<std::size_t>(n + 1)], static_cast<float>(doubles[static_cast<std::size_t>(2 * n + 1)]));
        }
        ASSERT_EQ(backLeft.front(), -7.0f);
        ASSERT_EQ(backLeft.back(), -7.0f);
        ASSERT_EQ(backRight.front(), -7.0f);
        ASSERT_EQ(backRight.back(), -7.0f);
    }
}

}  // namespace
