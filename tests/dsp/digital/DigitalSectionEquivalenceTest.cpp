// The section filters runs of frames section by section; results must be the
// bits of plain frame-by-frame processing, whatever the settings, the block
// sizes and the moments of change.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

#include "DigitalTestSupport.h"
#include "FrameByFrameSection.h"
#include "SectionTwin.h"
#include "dsp/digital/DigitalSection.h"

using namespace veltra;

namespace {

using digitaltest::FrameByFrameSection;

// Every draw comes from the one generator, so the seed and the order of calls fix a whole run, and
// the seed in a failure message is enough to replay it. Adding, dropping or reordering a draw
// changes everything drawn after it for the same seed.
class Scenario {
public:
    explicit Scenario(unsigned seed) : rng(seed) {}

    double sampleRate() {
        const double rates[] = {44100.0, 48000.0, 96000.0, 192000.0, 22050.0, 800.0};
        return rates[pick(6)];
    }

    ParameterSnapshot snapshot() {
        ParameterSnapshot s;
        s.cuts[DigitalCut::Low].in = coin(0.5);
        // Gives -1 to 7, so a step below the first one is drawn too. The cast to a signed type has
        // to come before the subtraction, or a pick of 0 would be an unsigned wrap instead of -1.
        s.cuts[DigitalCut::Low].step = static_cast<std::int32_t>(pick(9)) - 1;
        // Each band's frequencies are drawn over its range and beyond it on both sides.
        const FrequencyRange drawn[] = {{10.0, 800.0}, {150.0, 2500.0}, {1000.0, 12000.0}, {1000.0, 22000.0}};
        // The loop below indexes this table by band number, so a band without its row would read
        // past the end.
        static_assert(std::size(drawn) == kDigitalBandCount, "one frequency draw per band");
        for (int b = 0; b < kDigitalBandCount; ++b) {
            s.bands[b].in = coin(0.8);
            s.bands[b].frequencyHz = frequency(drawn[b].lowHz, drawn[b].highHz);
            s.bands[b].gainDb = gain();
        }
        s.cuts[DigitalCut::High].in = coin(0.5);
        s.cuts[DigitalCut::High].step = static_cast<std::int32_t>(pick(7)) - 1;
        return s;
    }

    // Some of band b's settings taken from `fresh`.
    static constexpr int kIn = 1, kFrequency = 2, kGain = 4;
    // `which` is a sum of the bits above. A setting whose bit is absent keeps its old value, so a
    // band can change gain while its frequency stays where it was.
    static void move(ParameterSnapshot& s, const ParameterSnapshot& fresh, int b, int which) {
        if (which & kIn) s.bands[b].in = fresh.bands[b].in;
        if (which & kFrequency) s.bands[b].frequencyHz = fresh.bands[b].frequencyHz;
        if (which & kGain) s.bands[b].gainDb = fresh.bands[b].gainDb;
    }

    // A few controls moved, as a user or an automation lane does.
    void nudge(ParameterSnapshot& s) {
        // One full snapshot serves all the moves of this call. Picking the same control twice just
        // copies the same value again, and a fresh value can equal the old one, so a nudge may
        // move less than its count suggests.
        const ParameterSnapshot fresh = snapshot();
        const int moves = 1 + static_cast<int>(pick(3));
        for (int m = 0; m < moves; ++m) {
            switch (pick(8)) {
            case 0: s.cuts[DigitalCut::Low] = fresh.cuts[DigitalCut::Low]; break;
            case 1: s.cuts[DigitalCut::High] = fresh.cuts[DigitalCut::High]; break;
            case 2: move(s, fresh, DigitalBand::LowShelf, kGain | kIn); break;
            case 3: move(s, fresh, DigitalBand::LoMid, kFrequency | kGain); break;
            case 4: move(s, fresh, DigitalBand::HiMid, kFrequency | kIn); break;
            case 5: move(s, fresh, DigitalBand::HighShelf, kFrequency | kGain); break;
            case 6: move(s, fresh, DigitalBand::LowShelf, kFrequency); break;
            // Only a pick of 7 lands here, the one case that touches two bands at once.
            default:
                move(s, fresh, DigitalBand::HiMid, kGain);
                move(s, fresh, DigitalBand::LoMid, kIn);
                break;
            }
        }
    }

    // One block in ten is empty. The sizes 15, 16 and 17 end just short of, on and just past a
    // 16-frame boundary, and the odd sizes shift where later blocks start.
    int blockSize() {
        const int sizes[] = {1, 2, 15, 16, 17, 31, 64, 100, 333, 1024};
        return coin(0.1) ? 0 : sizes[pick(10)];
    }

    // One buffer in five has level 0, where negative draws become -0.0f. The others lie between
    // 0.001 and 1, spread evenly in decibels: a draw of 0.5 gives 10^-1.5, about 0.032. About one
    // sample in 500 is then replaced by NaN or an infinity, in silent buffers as well.
    void fill(std::vector<float>& x) {
        const float level = coin(0.2) ? 0.0f : static_cast<float>(std::pow(10.0, -3.0 * uniform()));
        for (float& v : x) {
            v = level * static_cast<float>(2.0 * uniform() - 1.0);
            if (coin(0.002)) {
                const float bad[] = {std::numeric_limits<float>::quiet_NaN(),
                                     std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity()};
                v = bad[pick(3)];
            }
        }
    }

    bool coin(double p) { return uniform() < p; }
    unsigned pick(unsigned n) { return static_cast<unsigned>(rng() % n); }

private:
    double uniform() { return std::uniform_real_distribution<double>(0.0, 1.0)(rng); }
    // Spread evenly over octaves, not hertz: for 10 to 800 Hz a draw of 0.5 gives 10 * sqrt(80),
    // about 89 Hz. `lo` must be above 0 for the ratio to make sense. One draw in a hundred is NaN.
    double frequency(double lo, double hi) {
        if (coin(0.01)) return std::numeric_limits<double>::quiet_NaN();
        return lo * std::pow(hi / lo, uniform());
    }
    // Exactly 0 dB needs its own chance, since the continuous draw from -20 to +20 would
    // practically never hit it. NaN is tried only after that, so it comes up in about 0.65 % of
    // draws.
    double gain() {
        if (coin(0.35)) return 0.0;
        if (coin(0.01)) return std::numeric_limits<double>::quiet_NaN();
        return -20.0 + 40.0 * uniform();
    }

    std::mt19937 rng;
};

using digitaltest::sameBits;
using digitaltest::SectionTwin;

TEST(DigitalSectionEquivalence, RandomSettingsAndBlocksMatchFrameByFrame) {
    digitaltest::FlushToZeroScope ftz;
    for (unsigned seed = 1; seed <= 24; ++seed) {
        Scenario scenario(seed);
        SectionTwin twin;
        const double fs = scenario.sampleRate();
        ParameterSnapshot settings = scenario.snapshot();
        twin.start(fs, settings);

        for (int event = 0; event < 300; ++event) {
            const int frames = scenario.blockSize();
            // One sample longer than the block, so an empty block still has a buffer with an
            // element in it.
            std::vector<float> left(static_cast<std::size_t>(frames) + 1), right(left.size());
            scenario.fill(left);
            scenario.fill(right);
            // Stops at the first block that differs. Filter state carries over from block to
            // block, so later mismatches would mostly be echoes of this one.
            ASSERT_TRUE(twin.process(left, right, frames))
                << "seed " << seed << " event " << event << " frames " << frames;
            ASSERT_TRUE(twin.clocksAgree()) << "seed " << seed;

            // The second coin is tossed only when the first fails, so about 3 % of blocks are
            // followed by a reset to wholly new settings, 39 % by a nudge of the current ones and
            // the rest by no change, which lets glides and fades run on.
            if (scenario.coin(0.03)) {
                // The engine's reset.
                settings = scenario.snapshot();
                twin.settle(settings);
            } else if (scenario.coin(0.4)) {
                scenario.nudge(settings);
                twin.update(settings, false);
            }
        }
        // Compares the glide positions themselves, which the output need not reveal for a band
        // that is switched out. The comparison is exact, and since NaN never equals NaN, it also
        // fails if a NaN setting has reached these values.
        for (int b = 0; b < DigitalSection::kBandCount; ++b) {
            EXPECT_EQ(inside(twin.section).bands[b].currentGainDb, twin.model.bands[b].curGain) << seed;
            EXPECT_EQ(inside(twin.section).bands[b].currentLog2Freq, twin.model.bands[b].curFreq) << seed;
        }
    }
}

// The Low Cut crossfading with nothing else moving (the bands settled, the
// High Cut still): the path that runs the rest of the chain from the
// crossfade's buffer straight to the channels, over chains of every length
// the settings give, and fades restarted while they run.
TEST(DigitalSectionEquivalence, LowCutCrossfadesAloneMatchFrameByFrame) {
    digitaltest::FlushToZeroScope ftz;
    for (unsigned seed = 101; seed <= 124; ++seed) {
        Scenario scenario(seed);
        SectionTwin twin;
        const double fs = scenario.sampleRate();
        ParameterSnapshot settings = scenario.snapshot();
        twin.start(fs, settings);
        for (int event = 0; event < 120; ++event) {
            const int frames = scenario.blockSize();
            std::vector<float> left(static_cast<std::size_t>(frames) + 1), right(left.size());
            scenario.fill(left);
            scenario.fill(right);
            ASSERT_TRUE(twin.process(left, right, frames))
                << "seed " << seed << " event " << event << " frames " << frames;
            if (scenario.coin(0.15)) {
                // A whole snapshot is drawn but only its Low Cut is kept, so the bands and the
                // High Cut stay as they were at the start. At 15 % per block, with blocks down to
                // one frame, a new change can arrive before the last fade is over.
                settings.cuts[DigitalCut::Low] = scenario.snapshot().cuts[DigitalCut::Low];
                twin.update(settings, false);
            }
        }
    }
}

// Same input, same settings, split into blocks differently: the same output.
TEST(DigitalSectionEquivalence, BlockSplitDoesNotChangeTheOutput) {
    digitaltest::FlushToZeroScope ftz;
    Scenario scenario(99);
    const int total = 6000;
    std::vector<float> inLeft(total), inRight(total);
    scenario.fill(inLeft);
    scenario.fill(inRight);
    ParameterSnapshot before;
    before.bands[DigitalBand::LowShelf].gainDb = 4.0;
    before.bands[DigitalBand::HiMid].gainDb = -7.0;
    ParameterSnapshot after = before;
    after.cuts[DigitalCut::Low].in = true;
    after.cuts[DigitalCut::Low].step = 0;
    after.bands[DigitalBand::LoMid].gainDb = 9.0;
    after.bands[DigitalBand::HiMid].frequencyHz = 8000.0;
    after.cuts[DigitalCut::High].in = true;
    after.bands[DigitalBand::HighShelf].gainDb = -16.0;

    std::vector<float> expectedLeft, expectedRight;
    // The single full-length block must come first, because its output is the reference for the
    // others. The sizes 17, 64 and 511 do not divide 6000, so their last blocks are cut to 16, 48
    // and 379 frames.
    for (int block : {total, 1, 17, 64, 511}) {
        DigitalSection section;
        // Each split gets a new section, so no filter state leaks from one run to the next. The
        // change is made before the first block, which puts it at the same frame for every split
        // and leaves its glides and fades to run across the block borders.
        digitaltest::prepare(section, 48000.0, before);
        section.update(after, false);
        std::vector<float> left = inLeft, right = inRight;
        for (int done = 0; done < total; done += block) {
            section.process(left.data() + done, right.data() + done, std::min(block, total - done));
        }
        if (block == total) {
            expectedLeft = left;
            expectedRight = right;
        } else {
            EXPECT_TRUE(sameBits(left, expectedLeft) && sameBits(right, expectedRight)) << block;
        }
    }
}

}  // namespace
