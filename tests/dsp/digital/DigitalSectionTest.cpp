// What the section does with settled settings: the response it measures, the
// untouched bypass, the channels, and how the settings are read.
#include "dsp/digital/DigitalSection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "DigitalTestSupport.h"
#include "hostkit/Noise.h"

using namespace veltra;

namespace {

using digitaltest::prepare;

// Compares bit patterns rather than values, so a NaN matches the same NaN and -0.0 differs from
// 0.0. With a float == the bypass test would fail on the NaN it plants, and a flipped zero sign
// would slip through.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// The name goes into failure messages, since one test body runs over several snapshots.
struct SettingsCase {
    const char* name;
    ParameterSnapshot settings;
};

// Other tests pick from this list by position: [1] is the cuts alone and [2] is everything at
// once. Adding a case anywhere but at the end changes what those tests run on.
std::vector<SettingsCase> filteringCases() {
    ParameterSnapshot bands;
    bands.bands[DigitalBand::LowShelf].frequencyHz = 120.0;
    bands.bands[DigitalBand::LowShelf].gainDb = 6.0;
    bands.bands[DigitalBand::LoMid].frequencyHz = 500.0;
    bands.bands[DigitalBand::LoMid].gainDb = -9.0;
    bands.bands[DigitalBand::HiMid].frequencyHz = 4000.0;
    bands.bands[DigitalBand::HiMid].gainDb = 12.0;
    bands.bands[DigitalBand::HighShelf].frequencyHz = 10000.0;
    bands.bands[DigitalBand::HighShelf].gainDb = -4.0;

    ParameterSnapshot cuts;
    cuts.cuts[DigitalCut::Low].in = true;
    cuts.cuts[DigitalCut::Low].step = 0;  // 12 Hz, order 8
    cuts.cuts[DigitalCut::High].in = true;
    cuts.cuts[DigitalCut::High].step = 4;  // 20 kHz, order 6

    // Keeps the four band frequencies from the first case. The gains are replaced further down by
    // 16 dB up or down, the ends of the range that targets are clamped to, so all four bands and
    // both cuts are in the path.
    ParameterSnapshot everything = bands;
    everything.cuts[DigitalCut::Low].in = true;
    everything.cuts[DigitalCut::Low].step = 5;  // 60 Hz, order 2
    everything.cuts[DigitalCut::High].in = true;
    everything.cuts[DigitalCut::High].step = 1;  // 13 kHz, order 2
    everything.bands[DigitalBand::LowShelf].gainDb = 16.0;
    everything.bands[DigitalBand::LoMid].gainDb = -16.0;
    everything.bands[DigitalBand::HiMid].gainDb = 16.0;
    everything.bands[DigitalBand::HighShelf].gainDb = -16.0;
    return {{"bands", bands}, {"cuts", cuts}, {"everything", everything}};
}

// Predicts the level at a probe frequency from the section's own designs, then measures it by
// running a sine through and comparing tone amplitudes. Dividing by the amplitude of the input,
// taken over the same window, cancels the sine's level.
TEST(DigitalSectionProcess, SteadySinesMeasureTheDesignedResponse) {
    digitaltest::FlushToZeroScope ftz;
    for (double fs : {44100.0, 48000.0, 96000.0}) {
        for (const SettingsCase& c : filteringCases()) {
            // Each probe completes whole cycles in the half-second window, for instance 30 Hz
            // makes 15 and 500 Hz makes 250, so the window cuts no cycle short.
            for (double probe : {30.0, 100.0, 500.0, 1000.0, 4000.0, 10000.0, 16000.0}) {
                DigitalSection section;
                prepare(section, fs, c.settings);
                const double expectedDb = digitaltest::sectionDb(section, probe);
                if (expectedDb < -60.0) continue;  // too far down for a float measurement
                // The first second is left out of the measurement so that the filters' start-up
                // transient has died down. The next half second is measured: at 44.1 kHz that is
                // frames 44100 to 66150.
                const std::size_t settle = static_cast<std::size_t>(fs);
                const std::size_t total = settle + static_cast<std::size_t>(fs / 2);
                const std::vector<float> input = digitaltest::sine(probe, fs, static_cast<int>(total));
                std::vector<float> left = input, right = input;
                // Blocks of 256 rarely divide the total, so the last one is shorter: 66150 frames
                // make 258 full blocks and one of 102.
                for (std::size_t done = 0; done < total; done += 256) {
                    digitaltest::process(section, left, right, done, std::min<std::size_t>(256, total - done));
                }
                const double measuredDb =
                    20.0 * std::log10(std::abs(digitaltest::toneAmplitude(left, settle, total, probe, fs)) /
                                      std::abs(digitaltest::toneAmplitude(input, settle, total, probe, fs)));
                EXPECT_NEAR(measuredDb, expectedDb, 0.05)
                    << c.name << " at " << fs << " Hz, probe " << probe;
                // Both channels got the same sine, and they share their settings, so even rounding
                // must agree.
                EXPECT_TRUE(sameBits(left, right)) << c.name;
            }
        }
    }
}

// Bypass means the samples are not rewritten at all, which is stricter than a response of 0 dB.
// Two of the cases start with a filter running and must come back to that state after a smoothed
// update.
TEST(DigitalSectionProcess, NothingInThePathLeavesTheBuffersUntouched) {
    ParameterSnapshot flat;  // every band in at 0 dB, both cuts out
    ParameterSnapshot allOut;
    // A band that is switched out has a target of 0 dB whatever its gain setting, so the 5 dB and
    // -12 dB below must have no effect.
    allOut.bands[DigitalBand::LowShelf].in = allOut.bands[DigitalBand::LoMid].in = allOut.bands[DigitalBand::HiMid].in = allOut.bands[DigitalBand::HighShelf].in = false;
    allOut.bands[DigitalBand::LowShelf].gainDb = 5.0;
    allOut.bands[DigitalBand::HiMid].gainDb = -12.0;
    ParameterSnapshot boosted = flat;
    boosted.bands[DigitalBand::LoMid].gainDb = 6.0;
    ParameterSnapshot lowCutOn = flat;
    lowCutOn.cuts[DigitalCut::Low].in = true;

    struct Case {
        const char* name;
        ParameterSnapshot start;
        ParameterSnapshot end;  // reached by a smoothed update, then settled
    };
    const Case cases[] = {
        {"flat bands", flat, flat},
        {"bands out", allOut, allOut},
        {"after a band glides back to 0 dB", boosted, flat},
        {"after the low cut fades out", lowCutOn, flat},
    };
    for (const Case& c : cases) {
        DigitalSection section;
        prepare(section, 48000.0, c.start);
        // Passing false glides to the new settings instead of jumping, so the filters leave the
        // path the way they would in use.
        section.update(c.end, false);
        // One second is ample for both ways out. The 6 dB glide needs about 1440 * ln(6 / 1e-4),
        // or 15800 frames, and the cut's fade needs 1440. With a shorter run the comparison below
        // would meet a filter still at work.
        std::vector<float> settleLeft = hostkit::uniformNoise(48000, 1, 0.3f), settleRight = hostkit::uniformNoise(48000, 2, 0.3f);
        digitaltest::process(section, settleLeft, settleRight, 0, settleLeft.size());

        std::vector<float> left = hostkit::uniformNoise(4096, 3, 0.3f), right = hostkit::uniformNoise(4096, 4, 0.3f);
        // A filter left in the path would carry the NaN on in its state and spoil the frames after
        // it. The denormal in the other channel shows up any arithmetic that flushes tiny values
        // to zero.
        left[10] = std::numeric_limits<float>::quiet_NaN();
        right[20] = std::numeric_limits<float>::denorm_min();
        const std::vector<float> originalLeft = left, originalRight = right;
        for (std::size_t done = 0; done < left.size(); done += 100) {
            digitaltest::process(section, left, right, done, std::min<std::size_t>(100, left.size() - done));
        }
        EXPECT_TRUE(sameBits(left, originalLeft)) << c.name;
        EXPECT_TRUE(sameBits(right, originalRight)) << c.name;
    }
}

// Uses the settings with everything in the path, so that a loop that ran by mistake would leave a
// trace in the samples or in the state.
TEST(DigitalSectionProcess, EmptyOrNegativeFrameCountsDoNothing) {
    DigitalSection section;
    prepare(section, 48000.0, filteringCases()[2].settings);
    std::vector<float> left = hostkit::uniformNoise(8, 5, 0.3f), right = hostkit::uniformNoise(8, 6, 0.3f);
    const std::vector<float> originalLeft = left, originalRight = right;
    for (int frames : {0, -1, -64}) {
        section.process(left.data(), right.data(), frames);
    }
    EXPECT_TRUE(sameBits(left, originalLeft) && sameBits(right, originalRight));
    // The countdown still at 0 and the Lo-Mid state still clear show that the calls neither used
    // up part of a 16-frame control interval nor ran a filter.
    EXPECT_EQ(inside(section).updateCountdown, 0);
    EXPECT_EQ(inside(section).bands[1].s1[0], 0.0);
}

// Each channel's output depends on its own input only; both share every
// setting, glide and fade.
TEST(DigitalSectionProcess, ChannelsDifferOnlyByTheirInput) {
    digitaltest::FlushToZeroScope ftz;
    ParameterSnapshot start = filteringCases()[2].settings;
    // One update starts three kinds of transition together: a cut crossfade, a frequency glide
    // from 500 to 1500 Hz, and a shelf decaying to 0 dB. Work shared between the channels is most
    // likely to mix them up here.
    ParameterSnapshot moved = start;
    moved.cuts[DigitalCut::Low].step = 2;
    moved.bands[DigitalBand::LoMid].frequencyHz = 1500.0;
    moved.bands[DigitalBand::HighShelf].in = false;
    const std::vector<float> a = hostkit::uniformNoise(20000, 7, 0.3f), b = hostkit::uniformNoise(20000, 8, 0.3f), c = hostkit::uniformNoise(20000, 9, 0.3f);

    // Takes the buffers by value because processing is in place, and a, b and c must stay intact
    // for the next run. The update comes after 5000 frames, 8 past a multiple of 16, so not on a
    // round control interval.
    auto run = [&](std::vector<float> left, std::vector<float> right) {
        DigitalSection section;
        prepare(section, 48000.0, start);
        digitaltest::process(section, left, right, 0, 5000);
        section.update(moved, false);
        digitaltest::process(section, left, right, 5000, left.size() - 5000);
        return std::make_pair(left, right);
    };
    const auto ab = run(a, b);
    const auto ac = run(a, c);
    const auto bb = run(b, b);
    // The left output is the same whether the right input is b or c, so nothing leaks from right
    // to left. The next check finds the same result for b on the right beside a as on the left
    // beside b, so the sides are treated alike.
    EXPECT_TRUE(sameBits(ab.first, ac.first));
    EXPECT_TRUE(sameBits(ab.second, bb.first));
    EXPECT_TRUE(sameBits(bb.first, bb.second));
    // Guards against the equalities holding trivially, for example if the outputs were all
    // silence.
    EXPECT_FALSE(sameBits(ab.first, ab.second));
}

// Row 0 stands for a cut that is out, with no sections. Otherwise the Low Cut uses row step + 1
// and the High Cut runs backwards with row 5 - step, so step 2 gives row 3 for both. Steps are
// clamped first, to 0..6 and 0..4. A cascade has one section per two orders, rounded up: order 5
// takes 3.
TEST(DigitalSectionSettings, CutSwitchesAndListPositionsPickPresetRows) {
    struct Case {
        bool in;
        std::int32_t step;
        std::int32_t lowRow;   // and its section count
        std::int32_t lowSections;
        std::int32_t highRow;
        std::int32_t highSections;
    };
    const Case cases[] = {
        {false, 3, 0, 0, 0, 0},
        {true, 0, 1, 4, 5, 1},   // "12 Hz" order 8; "10 kHz" order 1
        {true, 2, 3, 3, 3, 2},   // "24 Hz" order 5; "16 kHz" order 3
        {true, 4, 5, 2, 1, 3},   // "40 Hz" order 3; "20 kHz" order 6
        {true, 6, 7, 1, 1, 3},   // "100 Hz" order 1; High Cut clamped to "20 kHz"
        {true, -5, 1, 4, 5, 1},  // clamped to the first entry
        {true, 99, 7, 1, 1, 3},  // clamped to the last entry
    };
    for (const Case& c : cases) {
        ParameterSnapshot s;
        s.cuts[DigitalCut::Low].in = s.cuts[DigitalCut::High].in = c.in;
        s.cuts[DigitalCut::Low].step = s.cuts[DigitalCut::High].step = c.step;
        DigitalSection section;
        prepare(section, 48000.0, s);
        EXPECT_EQ(inside(section).lowCut.presetIndex, c.lowRow) << c.in << " " << c.step;
        EXPECT_EQ(inside(section).lowCut.current.sectionCount, c.lowSections) << c.in << " " << c.step;
        EXPECT_EQ(inside(section).highCut.presetIndex, c.highRow) << c.in << " " << c.step;
        EXPECT_EQ(inside(section).highCut.current.sectionCount, c.highSections) << c.in << " " << c.step;
    }
}

// Covers both ends of the ranges, infinity and NaN. The frequency limits differ by band: 5 Hz
// rises to 18 on the Low Shelf, while 1 MHz falls to 10000 on the Hi-Mid. The High Shelf is out,
// so its gain target is 0 although 9 dB is set, but its frequency target still follows the
// setting.
TEST(DigitalSectionSettings, BandTargetsAreClampedWithNaNAtTheTop) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ParameterSnapshot s;
    s.bands[DigitalBand::LowShelf].frequencyHz = 5.0;
    s.bands[DigitalBand::LowShelf].gainDb = 40.0;
    s.bands[DigitalBand::LoMid].frequencyHz = nan;
    s.bands[DigitalBand::LoMid].gainDb = nan;
    s.bands[DigitalBand::HiMid].frequencyHz = 1e6;
    s.bands[DigitalBand::HiMid].gainDb = -std::numeric_limits<double>::infinity();
    s.bands[DigitalBand::HighShelf].in = false;
    s.bands[DigitalBand::HighShelf].frequencyHz = 2000.0;
    s.bands[DigitalBand::HighShelf].gainDb = 9.0;
    DigitalSection section;
    prepare(section, 48000.0, s);
    const double expectedFreq[] = {18.0, 2000.0, 10000.0, 2000.0};
    const double expectedGain[] = {16.0, 16.0, -16.0, 0.0};
    static_assert(std::size(expectedFreq) == kDigitalBandCount && std::size(expectedGain) == kDigitalBandCount,
                  "one expectation per band");
    for (int b = 0; b < DigitalSection::kBandCount; ++b) {
        // Exact equality works because the expectation takes the same base-2 logarithm of the
        // clamped frequency. The glide runs in octaves, not in hertz.
        EXPECT_EQ(inside(section).bands[b].targetLog2Freq, std::log2(expectedFreq[b])) << b;
        EXPECT_EQ(inside(section).bands[b].targetGainDb, expectedGain[b]) << b;
        // A band whose target is exactly 0 dB stays out of the path after a reset.
        EXPECT_EQ(inside(section).bands[b].active, expectedGain[b] != 0.0) << b;
    }
}

TEST(DigitalSectionSettings, SampleRatesOfAKilohertzOrLessCountAs44100) {
    struct Case {
        double rate;
        double used;
        std::int32_t fadeFrames;
    };
    const Case cases[] = {
        {44100.0, 44100.0, 1323}, {48000.0, 48000.0, 1440}, {192000.0, 192000.0, 5760},
        {1000.0, 44100.0, 1323},  {0.0, 44100.0, 1323},     {-48000.0, 44100.0, 1323},
        {std::numeric_limits<double>::quiet_NaN(), 44100.0, 1323}, {1000.5, 1000.5, 30},
    };
    for (const Case& c : cases) {
        DigitalSection section;
        // Primes the section first, so that the check after the rate change proves something. A
        // new rate makes the old designs invalid, and the section counts as unprimed until it is
        // reset again.
        section.reset(ParameterSnapshot{});
        ASSERT_TRUE(section.isPrimed());
        section.setSampleRate(c.rate);
        EXPECT_FALSE(section.isPrimed());
        EXPECT_EQ(inside(section).sampleRate, c.used) << c.rate;
        EXPECT_EQ(inside(section).lowCut.crossfadeShape.length, c.fadeFrames) << c.rate;
        EXPECT_EQ(inside(section).highCut.crossfadeShape.length, c.fadeFrames) << c.rate;
        for (const ParametricBand& band : inside(section).bands) {
            EXPECT_EQ(band.sampleRate, c.used);
            // One step per control interval of 16 frames.
            EXPECT_NEAR(band.freqSmoothing, 1.0 - std::exp(-16.0 / (0.06 * c.used)), 1e-15);
            // The gain moves twice as fast as the frequency. At 48 kHz one step covers 1 - exp(-16
            // / 1440), about 1.1 % of the remaining distance, against about 0.55 % for the
            // frequency.
            EXPECT_NEAR(band.gainSmoothing, 1.0 - std::exp(-16.0 / (0.03 * c.used)), 1e-15);
        }
        // The flag picks the design: the Low Cut is a highpass and the High Cut a lowpass. A
        // change of rate must leave both as they are.
        EXPECT_FALSE(inside(section).lowCut.lowpass);
        EXPECT_TRUE(inside(section).highCut.lowpass);
    }
    // And the designs made after the fallback are those of 44100 Hz.
    const ParameterSnapshot everything = filteringCases()[2].settings;
    DigitalSection at44100, fallback;
    prepare(at44100, 44100.0, everything);
    prepare(fallback, 500.0, everything);
    for (const CutFilter* cut : {&inside(at44100).lowCut, &inside(at44100).highCut}) {
        const CutFilter& other = cut == &inside(at44100).lowCut ? inside(fallback).lowCut : inside(fallback).highCut;
        ASSERT_EQ(cut->current.sectionCount, other.current.sectionCount);
        for (int i = 0; i < cut->current.sectionCount; ++i) {
            // Compares whole sections, filter state as well as coefficients. That works only
            // because neither section has processed a frame yet.
            EXPECT_EQ(std::memcmp(&cut->current.sections[i], &other.current.sections[i],
                                  sizeof(BiquadSection)), 0) << i;
        }
    }
    for (int b = 0; b < DigitalSection::kBandCount; ++b) {
        EXPECT_EQ(std::memcmp(&inside(at44100).bands[b].coefficients, &inside(fallback).bands[b].coefficients,
                              sizeof(BiquadCoefficients)), 0) << b;
    }
}

// The section is one fixed-size block (no allocation, nothing outside it);
// its size on this target is printed here rather than written down anywhere.
// It holds no pointers (the kernel's slots live on the stack of each process
// call), so a copy is a plain copy and filters exactly as the original does.
TEST(DigitalSectionLayout, ACopyFiltersAsTheOriginal) {
    // Trivial copyability is also what makes the byte-for-byte copy in the next test legal.
    static_assert(std::is_trivially_copyable_v<DigitalSection>);
    std::printf("sizeof(DigitalSection) = %zu bytes\n", sizeof(DigitalSection));
    ::testing::Test::RecordProperty("sizeof_DigitalSection", static_cast<int>(sizeof(DigitalSection)));
    const ParameterSnapshot everything = filteringCases()[2].settings;
    DigitalSection original;
    prepare(original, 48000.0, everything);
    std::vector<float> left = hostkit::uniformNoise(4096, 10, 0.3f), right = hostkit::uniformNoise(4096, 11, 0.3f);
    // Runs 1000 frames before copying so that the filter states are no longer zero. A copy that
    // lost its state would then give itself away at once.
    digitaltest::process(original, left, right, 0, 1000);
    DigitalSection copied = original;
    DigitalSection assigned;
    assigned = original;
    // The buffers are copied after the first run, so they hold 1000 finished frames followed by
    // raw input. All three sections go on from the same point.
    std::vector<float> l2 = left, r2 = right, l3 = left, r3 = right;
    digitaltest::process(original, left, right, 1000, 3096);
    digitaltest::process(copied, l2, r2, 1000, 3096);
    digitaltest::process(assigned, l3, r3, 1000, 3096);
    EXPECT_TRUE(sameBits(left, l2));
    EXPECT_TRUE(sameBits(right, r2));
    EXPECT_TRUE(sameBits(left, l3));
    EXPECT_TRUE(sameBits(right, r3));
}

// A copy taken in the middle of a transition (constructed, assigned, moved
// or copied byte for byte) goes on exactly as the original would have: with
// ramps half done, with the Low Cut crossfading alone, and when a band comes
// into the path or leaves it after the copy. The original is overwritten by
// another section and freed before the copies run, so a copy that still
// reached into it would filter differently (or fault under AddressSanitizer).
TEST(DigitalSectionLayout, ACopyTakenMidTransitionGoesOnAsTheOriginal) {
    const ParameterSnapshot everything = filteringCases()[2].settings;
    ParameterSnapshot glided = everything;
    glided.bands[DigitalBand::LowShelf].gainDb = -6.0;
    glided.bands[DigitalBand::LoMid].frequencyHz = 2000.0;
    glided.bands[DigitalBand::HiMid].gainDb = 3.0;
    glided.bands[DigitalBand::HighShelf].frequencyHz = 3000.0;
    ParameterSnapshot otherLowCut = everything;
    otherLowCut.cuts[DigitalCut::Low].step = 0;  // order 2 to order 8
    ParameterSnapshot loMidOut = everything;
    // At 0 dB the band is out of the path though still switched in, so moving between this
    // snapshot and the full one makes it enter or leave.
    loMidOut.bands[DigitalBand::LoMid].gainDb = 0.0;
    ParameterSnapshot loMidOutAndHighCutOff = loMidOut;
    loMidOutAndHighCutOff.cuts[DigitalCut::High].in = false;
    struct Case {
        const char* name;
        ParameterSnapshot before;
        ParameterSnapshot after;
        int framesBeforeCopy;
    };
    // The copy points matter. After 1000 frames the 63rd ramp has done 8 of its 16 frames. After
    // 700 the crossfade has 740 of 1440 to go. At 0 the update is pending and no step has been
    // taken. In the last case the Lo-Mid needs about 17300 frames to decay from -16 dB, so it
    // leaves long after the copy.
    const Case cases[] = {
        {"bands gliding, copied in the middle of a ramp", everything, glided, 1000},
        {"Low Cut crossfading alone", everything, otherLowCut, 700},
        {"a band coming into the path after the copy", loMidOut, everything, 0},
        {"a band leaving the path after the copy", everything, loMidOutAndHighCutOff, 3},
    };
    // Blocks of many lengths, so that the copies run chunks, ramps and
    // single frames.
    const int blocks[] = {64, 1, 17, 512, 16, 5, 1024, 3, 256, 4096};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t frames = 48000;
        const std::vector<float> inputLeft = hostkit::uniformNoise(frames, 20, 0.3f);
        const std::vector<float> inputRight = hostkit::uniformNoise(frames, 21, 0.3f);
        // Lives on the heap so that its memory can really be given back while the copies are still
        // in use.
        auto original = std::make_unique<DigitalSection>();
        DigitalSection twin;  // the original as it would have gone on
        for (DigitalSection* s : {original.get(), &twin}) {
            prepare(*s, 48000.0, c.before);
            s->update(c.after, false);
        }
        const std::size_t copiedAt = static_cast<std::size_t>(c.framesBeforeCopy);
        std::vector<float> left = inputLeft, right = inputRight, twinLeft = inputLeft, twinRight = inputRight;
        digitaltest::process(*original, left, right, 0, copiedAt);
        digitaltest::process(twin, twinLeft, twinRight, 0, copiedAt);
        // The twin can only stand in for the original if both were identical up to the moment of
        // copying.
        ASSERT_TRUE(sameBits(left, twinLeft));

        DigitalSection constructed = *original;
        DigitalSection assigned;
        assigned = *original;
        // Moving from a separate copy keeps the original intact for the byte copy below.
        DigitalSection forMoving = *original;
        DigitalSection moved = std::move(forMoving);
        DigitalSection bytes;
        std::memcpy(static_cast<void*>(&bytes), original.get(), sizeof(DigitalSection));
        // The original's memory now holds another section, then nothing.
        *original = DigitalSection();
        // A different rate and different settings make sure that anything read through a stale
        // reference would be plainly wrong rather than happen to match.
        prepare(*original, 96000.0, filteringCases()[1].settings);
        // This is the smart pointer's reset, which frees the section, not the section's own reset
        // to a snapshot.
        original.reset();

        DigitalSection* const copies[] = {&twin, &constructed, &assigned, &moved, &bytes};
        // Each copy gets its own buffers, already holding the original's output up to the copy
        // point and raw input after it.
        std::vector<std::vector<float>> outLeft(std::size(copies), left), outRight(std::size(copies), right);
        for (std::size_t k = 0; k < std::size(copies); ++k) {
            std::size_t at = copiedAt;
            for (int i = 0; at < frames; ++i) {
                // All copies get the same sequence of block lengths, so a difference can only come
                // from the copying. One pass through the list is 5994 frames; from frame 0, eight
                // passes reach 47952 and the last block is cut to 48.
                const std::size_t n = std::min(frames - at, static_cast<std::size_t>(blocks[i % std::size(blocks)]));
                digitaltest::process(*copies[k], outLeft[k], outRight[k], at, n);
                at += n;
            }
        }
        const char* const names[] = {"twin", "constructed", "assigned", "moved", "copied byte for byte"};
        // Starts at 1 because the twin at index 0 is the reference.
        for (std::size_t k = 1; k < std::size(copies); ++k) {
            EXPECT_TRUE(sameBits(outLeft[0], outLeft[k])) << names[k];
            EXPECT_TRUE(sameBits(outRight[0], outRight[k])) << names[k];
        }
        // The transition did run: the output differs from the input.
        EXPECT_FALSE(sameBits(outLeft[0], inputLeft));
    }
}

}  // namespace
