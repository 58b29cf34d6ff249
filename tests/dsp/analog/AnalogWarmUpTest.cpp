// A band that switches to a new cascade warms it up over its last 2048 input
// frames and the frames that arrive while it does, a few times faster than
// they arrive; it crossfades to it once it has caught up. Until then the band
// sounds as if nothing had changed, and afterwards like a cascade that had
// been running on the new table entry all along.
#include "AnalogTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// A steady signal: three sines.
double steady(int frame, int channel, double rate) {
    const double t = frame / rate;
    const double phase = channel * 0.3;
    return 0.3 * std::sin(2 * std::numbers::pi * 97.0 * t + phase) +
           0.3 * std::sin(2 * std::numbers::pi * 1013.0 * t) + 0.2 * std::sin(2 * std::numbers::pi * 4999.0 * t + phase);
}

std::unique_ptr<AnalogBandModel> bandAt(const AnalogTableDescriptor& descriptor, int entry, double position,
                                        double rate) {
    auto band = std::make_unique<AnalogBandModel>();
    band->setUp(descriptor, 16, rate);
    inside(*band).targetPosition = position;
    inside(*band).targetSelector = entry;
    band->resetToTargets();
    return band;
}

// A band that runs `fromEntry` and is asked for `entry` after 8192 frames,
// against two that run one entry each all along. While the new cascade warms
// up the output must be the old entry's, bit for bit; from the crossfade on,
// (1 - t) old + t new with t = 0 .. 1 over the fade. Returns the largest
// difference from that, relative to the peak, up to 4096 frames after the fade.
double warmUpMismatch(const AnalogTableDescriptor& descriptor, int fromEntry, int entry, double position,
                      double rate) {
    auto oldAllAlong = bandAt(descriptor, fromEntry, position, rate);
    auto newAllAlong = bandAt(descriptor, entry, position, rate);
    auto switched = bandAt(descriptor, fromEntry, position, rate);
    const int askAt = 8192;  // an update falls on it
    const int fadeAt = askAt + warmUpUpdates() * 16;
    const int fadeLength = inside(*switched).selectorFadeLength;
    const int end = fadeAt + fadeLength + 4096;
    double worst = 0.0, peak = 0.0;
    for (int frame = 0; frame < end; ++frame) {
        if (frame == askAt) inside(*switched).targetSelector = entry;
        double a[2] = {steady(frame, 0, rate), steady(frame, 1, rate)};
        double b[2] = {a[0], a[1]};
        double c[2] = {a[0], a[1]};
        int budget = 1;
        oldAllAlong->processFrame(a, 2, budget);
        budget = 1;
        newAllAlong->processFrame(b, 2, budget);
        budget = 1;
        switched->processFrame(c, 2, budget);
        if (frame >= askAt && frame < fadeAt) {
            EXPECT_TRUE(switched->isWarmingUp()) << frame;
            EXPECT_TRUE(sameBits(a, c, sizeof a)) << frame;
        }
        if (frame == fadeAt) {
            EXPECT_TRUE(switched->isFading());
            EXPECT_EQ(switched->activeCascade().selectedEntry(), entry);
        }
        if (frame >= fadeAt) {
            const double t = frame - fadeAt < fadeLength ? double(frame - fadeAt) / fadeLength : 1.0;
            for (int ch = 0; ch < 2; ++ch) {
                worst = std::max(worst, std::fabs(c[ch] - ((1.0 - t) * a[ch] + t * b[ch])));
                peak = std::max(peak, std::fabs(b[ch]));
            }
        }
    }
    EXPECT_FALSE(switched->isFading());
    return peak > 0.0 ? worst / peak : worst;
}

TEST(AnalogWarmUp, SyntheticEntryMatchesRunningAllAlong) {
    std::array<SyntheticBand, kAnalogBandCount> shapes = realShapes();
    SyntheticBand& hmf = shapes[kAnalogHMF];
    hmf.pole = 0.99;  // about 100 frames of memory
    hmf.filterStages = true;
    hmf.entryStep = 0.1;
    const SyntheticTables tables(shapes);
    // 0.99^2048 is about 1e-9: what is left of the fresh start.
    EXPECT_LT(warmUpMismatch(tables.descriptors()[kAnalogHMF], 1, 6, 0.7, 48000.0), 1e-8);
}

TEST(AnalogWarmUp, RealEntriesMatchRunningAllAlong) {
    const AnalogTableDescriptor* tables = analogTableDescriptors(kAnalogRate48000);
    if (tables == nullptr) GTEST_SKIP() << "the library was built without Analog table data";
    struct Case {
        const char* what;
        int band;
        int fromEntry;
        int entry;
        double position;
    };
    const Case cases[] = {
        {"HMF 3.3 kHz boost", kAnalogHMF, 1, 9, 0.8},
        {"LMF 220 Hz cut", kAnalogLMF, 5, 2, 0.2},
        {"HF 10 kHz shelf", kAnalogHF, 0, 3, 0.9},
        {"LF 33 Hz shelf", kAnalogLF, 0, 2, 0.9},
    };
    for (const Case& c : cases)
        EXPECT_LT(warmUpMismatch(tables[c.band], c.fromEntry, c.entry, c.position, 48000.0), 1e-9) << c.what;
}

// The warm-up runs kAnalogWarmUpPace x 16 frames of history at every update,
// and the cascade that takes over has exactly the state of a fresh cascade
// run over every band input from 2048 frames before the update that asked
// for it up to the frame at which it takes over.
TEST(AnalogWarmUp, SpreadWarmUpIsPacedAndEqualsOneRunOverTheWholeHistory) {
    std::array<SyntheticBand, kAnalogBandCount> shapes = realShapes();
    SyntheticBand& lf = shapes[kAnalogLF];
    lf.pole = 0.97;
    lf.filterStages = true;
    lf.entryStep = 0.1;
    lf.positionStep = 1.0 / 64;
    const SyntheticTables tables(shapes);
    const AnalogTableDescriptor& descriptor = tables.descriptors()[kAnalogLF];
    const double position = 0.3;
    auto band = bandAt(descriptor, 2, position, 44100.0);

    const std::vector<float> left = hostkit::uniformNoise(9000, 41, 0.5f), right = hostkit::uniformNoise(9000, 42, 0.5f);
    std::vector<double> input(2 * left.size());
    const int askedAt = 5003;  // the next update, at 5008, starts the warm-up
    const int startsAt = 5008;
    const int share = kAnalogWarmUpPace * 16;
    int fadeAt = -1;
    for (int frame = 0; frame < 9000 && fadeAt < 0; ++frame) {
        if (frame == askedAt) inside(*band).targetSelector = 6;
        double x[2] = {left[frame], right[frame]};
        input[2 * frame] = x[0];
        input[2 * frame + 1] = x[1];
        int budget = 1;
        band->processFrame(x, 2, budget);
        if (band->isFading()) {
            fadeAt = frame;
            break;
        }
        ASSERT_EQ(band->isWarmingUp(), frame >= startsAt) << frame;
        if (band->isWarmingUp()) {
            // 2048 frames and those since, less one share per update so far.
            const int updates = (frame - startsAt) / 16 + 1;
            ASSERT_EQ(band->warmUpBacklog(), 2048 + (frame - startsAt + 1) - updates * share) << frame;
        }
    }
    ASSERT_EQ(fadeAt, startsAt + 16 * warmUpUpdates());

    AnalogCascade fresh;
    fresh.select(6);
    fresh.load(descriptor, band->tablePosition(position).interval, position);
    fresh.clearState();
    std::vector<double> discarded(input.size());
    const int from = startsAt - 2048;
    fresh.processFrames(input.data() + 2 * from, discarded.data(), fadeAt + 1 - from);
    for (int s = 0; s < inside(fresh).stageCount; ++s) {
        EXPECT_TRUE(sameBits(band->activeCascade().stage(s).s1, inside(fresh).stages[s].s1, sizeof inside(fresh).stages[s].s1)) << s;
        EXPECT_TRUE(sameBits(band->activeCascade().stage(s).s2, inside(fresh).stages[s].s2, sizeof inside(fresh).stages[s].s2)) << s;
    }
    EXPECT_EQ(inside(*band).fadeLength, inside(*band).selectorFadeLength);
    EXPECT_EQ(inside(*band).outgoing.selectedEntry(), 2);
}

}  // namespace
