// Block intake, hop timing, work spreading, clearing, silence and the two
// averaging modes.
#include "AnalyserTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace analyser_test;

namespace {

double expectedBandValue(const SpectrumAnalyzer& a, const double* power, int band) {
    double v = 0.0;
    for (int e = inside(a).bandStart[band]; e < inside(a).bandStart[band + 1]; ++e)
        v += inside(a).bandWeights[static_cast<std::size_t>(e)] * power[inside(a).bandBins[static_cast<std::size_t>(e)]];
    return v;
}

double dB(double x) { return x > 1e-14 ? 10.0 * std::log10(x) : -140.0; }

// Noise level every band reads for uncorrelated noise of this deviation.
double noiseBandLevel(double sigma) { return 10.0 * std::log10(sigma * sigma * 1536.0 / 1048576.0); }

void expectSameMeasurement(const SpectrumAnalyzer& a, const SpectrumAnalyzer& b) {
    EXPECT_EQ(inside(a).framesSinceClear, inside(b).framesSinceClear);
    EXPECT_EQ(inside(a).nonSilentFrames, inside(b).nonSilentFrames);
    EXPECT_EQ(inside(a).fftStage, inside(b).fftStage);
    EXPECT_EQ(a.levels().overallLevel, b.levels().overallLevel);
    EXPECT_EQ(0, std::memcmp(a.levels().bandLevels, b.levels().bandLevels, sizeof(double) * SpectrumAnalyzer::kBandCount));
    EXPECT_EQ(0, std::memcmp(inside(a).binPower, inside(b).binPower, sizeof inside(a).binPower));
    EXPECT_EQ(0, std::memcmp(inside(a).fastBandPower, inside(b).fastBandPower, sizeof inside(a).fastBandPower));
    EXPECT_EQ(0, std::memcmp(inside(a).cumulativeBandPower, inside(b).cumulativeBandPower, sizeof inside(a).cumulativeBandPower));
    EXPECT_EQ(inside(a).fastMeanSquare, inside(b).fastMeanSquare);
    EXPECT_EQ(inside(a).cumulativeMeanSquare, inside(b).cumulativeMeanSquare);
}

}  // namespace

TEST(AnalyserHops, FirstTransformAndUpdateLandOnExactFrames) {
    auto a = makeAnalyzer(48000.0);
    const auto l = hostkit::gaussianNoise(8 * H, 1, 0.1);
    const auto r = hostkit::gaussianNoise(8 * H, 2, 0.1);
    int fed = 0;
    auto feedTo = [&](int frames) {
        for (; fed < frames; ++fed) a->process(&l[fed], &r[fed], 1);
    };
    feedTo(N - 1);
    EXPECT_EQ(inside(*a).fftStage, -1);
    feedTo(N);  // the frame is complete: load, then one unit in the same call
    EXPECT_EQ(inside(*a).fftStage, 1);
    feedTo(N + 11);
    EXPECT_EQ(inside(*a).fftStage, 12);
    EXPECT_EQ(inside(*a).framesSinceClear, 0);
    feedTo(N + 12);
    EXPECT_EQ(inside(*a).fftStage, -1);
    EXPECT_EQ(inside(*a).framesSinceClear, 1);
    feedTo(N + H - 1);
    EXPECT_EQ(inside(*a).fftStage, -1);
    feedTo(N + H);
    EXPECT_EQ(inside(*a).fftStage, 1);
    feedTo(N + H + 12);
    EXPECT_EQ(inside(*a).framesSinceClear, 2);
}

// From a transform one unit in, a block of b frames (short of the next hop
// boundary) runs ceil(13 b / 1024) more units.
TEST(AnalyserHops, EachCallRunsItsQuotaOfUnits) {
    for (int block : {1, 64, 78, 79, 100, 500, 866, 867, 1024, 2047}) {
        SCOPED_TRACE(block);
        auto a = makeAnalyzer(44100.0);
        const auto l = hostkit::gaussianNoise(N + block, 3, 0.1);
        const auto r = hostkit::gaussianNoise(N + block, 4, 0.1);
        a->process(l.data(), r.data(), N - 1);
        a->process(l.data() + N - 1, r.data() + N - 1, 1);
        ASSERT_EQ(inside(*a).fftStage, 1);
        a->process(l.data() + N, r.data() + N, block);
        const int quota = static_cast<int>(std::ceil(13.0 * block / 1024.0));
        if (1 + quota < 13) {
            EXPECT_EQ(inside(*a).fftStage, 1 + quota);
            EXPECT_EQ(inside(*a).framesSinceClear, 0);
        } else {
            EXPECT_EQ(inside(*a).fftStage, -1);
            EXPECT_EQ(inside(*a).framesSinceClear, 1);
        }
    }
}

// The units a call will run, as the engine asks before the call, against the
// units it did run (each unit moves the schedule on by one: 13 per spectrum
// update, the stage within the pending transform), for calls of every length
// from 1 frame to several hops, from a clear on and after a Clear mid-way.
TEST(AnalyserHops, UnitsDueAreTheUnitsTheCallRuns) {
    auto a = makeAnalyzer(48000.0);
    const auto l = hostkit::gaussianNoise(200000, 21, 0.1);
    const auto r = hostkit::gaussianNoise(200000, 22, 0.1);
    const auto progress = [&] {
        const int stage = inside(*a).fftStage;
        return 13 * inside(*a).framesSinceClear + (stage >= 0 ? stage : 0);
    };
    const int lengths[] = {1, 2, 63, 64, 65, 79, 100, 511, 512, 1024, 2047, 2048, 2049, 5000, 9000};
    std::int64_t ran = 0;
    int position = 0;
    for (int round = 0; position < 190000; ++round) {
        const int n = lengths[(round * 7) % std::size(lengths)];
        if (round == 400) a->clear();
        const std::int64_t before = progress();
        const int due = a->transformUnitsDue(n);
        a->process(l.data() + position, r.data() + position, n);
        ASSERT_EQ(progress() - before, due) << "call " << round << " of " << n << " frames";
        ran += due;
        position += n;
    }
    EXPECT_GT(ran, 13 * 80);
    EXPECT_EQ(a->transformUnitsDue(0), 0);
}

// At 64 frames a call the transform advances one unit per call: no block
// pays for a whole transform.
TEST(AnalyserHops, ShortBlocksSpreadTheTransform) {
    auto a = makeAnalyzer(48000.0);
    const auto l = hostkit::gaussianNoise(40 * H, 5, 0.1);
    const auto r = hostkit::gaussianNoise(40 * H, 6, 0.1);
    for (int pos = 0; pos < 40 * H; pos += 64) {
        const int stage = inside(*a).fftStage;
        const auto updates = inside(*a).framesSinceClear;
        a->process(&l[pos], &r[pos], 64);
        const bool boundary = inside(*a).hopFill == 0;
        if (boundary && pos + 64 >= N) {
            ASSERT_EQ(stage, -1) << pos;  // the previous transform finished long ago
            ASSERT_EQ(inside(*a).fftStage, 1) << pos;
        } else if (stage == -1) {
            ASSERT_EQ(inside(*a).fftStage, -1) << pos;
        } else if (stage == 12) {
            ASSERT_EQ(inside(*a).fftStage, -1) << pos;
            ASSERT_EQ(inside(*a).framesSinceClear, updates + 1) << pos;
        } else {
            ASSERT_EQ(inside(*a).fftStage, stage + 1) << pos;
        }
    }
    EXPECT_EQ(inside(*a).framesSinceClear, 38);  // the 39th transform has just started
}

// The frames and their order do not depend on how the host cuts its blocks:
// a 5000-frame block crosses two hop boundaries and must finish the pending
// transform before it loads the next frame.
TEST(AnalyserHops, BlockLengthDoesNotChangeTheMeasurement) {
    const int length = 20000;
    auto l = hostkit::gaussianNoise(length, 7, 0.1);
    auto r = hostkit::gaussianNoise(length, 8, 0.1);
    for (int n = 0; n < length; ++n) {
        const float gain = static_cast<float>(0.2 + n / 10000.0);  // frames differ
        l[n] *= gain;
        r[n] *= 1.5f * gain;
    }
    std::fill(l.begin() + 8000, l.begin() + 11000, 0.0f);
    std::fill(r.begin() + 8000, r.begin() + 11000, 0.0f);

    for (double acquisition : {1.0, 0.0}) {
        SCOPED_TRACE(acquisition);
        auto reference = makeAnalyzer(44100.0, acquisition);
        feed(*reference, l, r, 1);
        ASSERT_EQ(inside(*reference).fftStage, -1);
        ASSERT_EQ(inside(*reference).framesSinceClear, 8);
        ASSERT_EQ(inside(*reference).nonSilentFrames, 6);  // the frames ending at 10240 and 12288 hold a silent hop

        for (int block : {64, 777, 5000}) {
            SCOPED_TRACE(block);
            auto a = makeAnalyzer(44100.0, acquisition);
            if (block == 5000) {
                const std::int64_t updatesAfterEachCall[] = {1, 3, 6, 8};
                for (int call = 0; call < 4; ++call) {
                    feed(*a, l, r, block, call * block, (call + 1) * block);
                    EXPECT_EQ(inside(*a).framesSinceClear, updatesAfterEachCall[call]) << call;
                }
            } else {
                feed(*a, l, r, block);
            }
            expectSameMeasurement(*a, *reference);
        }
    }
}

TEST(AnalyserHops, ClearAbandonsThePendingTransform) {
    auto a = makeAnalyzer(48000.0);
    const auto loud = hostkit::gaussianNoise(N + 100, 9, 0.5);
    a->process(loud.data(), loud.data(), N - 1);
    a->process(loud.data() + N - 1, loud.data() + N - 1, 1);
    a->process(loud.data() + N, loud.data() + N, 100);  // mid-hop, two units in
    ASSERT_EQ(inside(*a).fftStage, 3);
    a->clear();
    EXPECT_EQ(inside(*a).fftStage, -1);

    // After the clear only fresh samples count: the first frame is exactly
    // what a fresh analyser makes of the same signal.
    auto fresh = makeAnalyzer(48000.0);
    const auto l = hostkit::gaussianNoise(N + 1024, 10, 0.01);
    const auto r = hostkit::gaussianNoise(N + 1024, 11, 0.01);
    feed(*a, l, r, 64, 0, N - 1);
    EXPECT_EQ(inside(*a).fftStage, -1);
    EXPECT_EQ(inside(*a).framesSinceClear, 0);
    for (double level : bandLevelsOf(*a)) ASSERT_EQ(level, -140.0);
    feed(*a, l, r, 64, N - 1);
    feed(*fresh, l, r, 64);
    ASSERT_EQ(inside(*a).framesSinceClear, 1);
    expectSameMeasurement(*a, *fresh);
}

struct SilenceCase {
    double firstHop;  // sine amplitude in both channels; mean square amplitude^2 / 2
    double secondHop;
    bool silent;
};

class AnalyserSilence : public ::testing::TestWithParam<SilenceCase> {};

// A frame is silent when either hop's mean square is at most 1e-8.
TEST_P(AnalyserSilence, EitherQuietHopMakesTheFrameSilent) {
    const SilenceCase c = GetParam();
    std::vector<float> signal = binSine(100, N, 1.0);
    for (int n = 0; n < N; ++n) signal[n] = static_cast<float>(signal[n] * (n < H ? c.firstHop : c.secondHop));

    for (double acquisition : {1.0, 0.0}) {
        SCOPED_TRACE(acquisition);
        auto a = makeAnalyzer(44100.0, acquisition);
        a->process(signal.data(), signal.data(), H);
        EXPECT_FALSE(a->levels().hasData);  // nothing transformed yet
        a->process(signal.data() + H, signal.data() + H, H);
        ASSERT_EQ(inside(*a).framesSinceClear, 1);
        EXPECT_EQ(inside(*a).silent, c.silent);
        EXPECT_EQ(inside(*a).nonSilentFrames, c.silent ? 0 : 1);
        // "1 s" counts every spectrum update as data, "Infinite" only a
        // non-silent one.
        EXPECT_EQ(a->levels().hasData, acquisition > 0.0 || !c.silent);
        // Bin 100 is 1077 Hz, inside band 34 (1016 Hz).
        const bool moves = acquisition > 0.0 ? c.firstHop + c.secondHop > 0.0 : !c.silent;
        EXPECT_EQ(a->levels().bandLevels[34] > -140.0, moves);
        EXPECT_EQ(a->levels().overallLevel > -140.0, moves);
        a->clear();
        EXPECT_FALSE(a->levels().hasData);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AnalyserSilence,
                         ::testing::Values(SilenceCase{1e-3, 1e-3, false}, SilenceCase{1e-3, 1e-4, true},
                                           SilenceCase{1e-4, 1e-3, true}, SilenceCase{0.0, 0.0, true},
                                           // mean squares 1.2e-8 and 0.8e-8 around the threshold
                                           SilenceCase{1.549e-4, 1.549e-4, false},
                                           SilenceCase{1.265e-4, 1e-3, true}));

TEST(AnalyserSilence, DigitalSilenceKeepsInfiniteAtTheFloor) {
    auto a = makeAnalyzer(48000.0, 0.0);
    feedSilence(*a, 30 * H);
    EXPECT_EQ(inside(*a).framesSinceClear, 28);
    EXPECT_EQ(inside(*a).nonSilentFrames, 0);
    EXPECT_EQ(a->levels().overallLevel, -140.0);
    for (double level : bandLevelsOf(*a)) EXPECT_EQ(level, -140.0);
}

TEST(AnalyserSilence, OneSecondModeFallsToTheFloor) {
    auto a = makeAnalyzer(44100.0, 1.0);
    NoiseFeeder loud(0.1, 12);
    loud.untilUpdates(*a, 20);
    for (double level : bandLevelsOf(*a)) ASSERT_GT(level, -60.0);
    const double noiseLevel = noiseBandLevel(0.1);

    feedSilence(*a, 50 * H);
    for (int i = 0; i < 61; ++i) EXPECT_LT(a->levels().bandLevels[i], noiseLevel - 20.0) << i;
    feedSilence(*a, 350 * H);
    for (int i = 0; i < 61; ++i) EXPECT_LT(a->levels().bandLevels[i], -139.9) << i;
    EXPECT_LT(a->levels().overallLevel, -139.9);
}

TEST(AnalyserModes, InfiniteToOneSecondJumpsToTheFastAverageThenFollowsIt) {
    auto a = makeAnalyzer(44100.0, 0.0);
    NoiseFeeder source(0.05, 13);
    source.untilUpdates(*a, 30);
    source.setSigma(0.2);
    source.untilUpdates(*a, 2);

    // What the engine does when "Acq Time" changes side.
    a->setAcquisitionTime(1.0);
    inside(*a).smoothingPrimed = false;
    source.untilUpdates(*a, 1);
    for (int i = 0; i < 61; ++i)
        EXPECT_NEAR(a->levels().bandLevels[i], dB(inside(*a).fastBandPower[i]), 1e-9) << i;
    EXPECT_NEAR(a->levels().overallLevel, dB(inside(*a).fastMeanSquare), 1e-9);
    EXPECT_TRUE(inside(*a).smoothingPrimed);

    const double follow = 1.0 - std::exp(-(2048.0 / 44100.0) / 1.0);
    for (int step = 0; step < 3; ++step) {
        const std::vector<double> before = bandLevelsOf(*a);
        const double overallBefore = a->levels().overallLevel;
        source.untilUpdates(*a, 1);
        for (int i = 0; i < 61; ++i) {
            const double target = dB(inside(*a).fastBandPower[i]);
            EXPECT_NEAR(a->levels().bandLevels[i], before[i] + follow * (target - before[i]), 1e-9) << i;
        }
        EXPECT_NEAR(a->levels().overallLevel, overallBefore + follow * (dB(inside(*a).fastMeanSquare) - overallBefore), 1e-9);
    }
}

// Both averages followed frame by frame from each frame's own band values
// (a plain loop over the band map): the 0.25 s average over every frame,
// starting as a plain mean, and the "Infinite" mean over the non-silent ones.
TEST(AnalyserModes, AveragesFollowEveryFrameAndInfiniteSkipsSilentOnes) {
    auto a = makeAnalyzer(44100.0, 1.0);
    NoiseFeeder source(0.05, 14);
    std::vector<double> fast(61, 0.0), sum(61, 0.0);
    double meanSquareSum = 0.0;
    int counted = 0;
    for (int update = 1; update <= 40; ++update) {
        // -128 dB noise while waiting for updates 15 to 24: the frames of
        // updates 16 to 25 are silent (an update shows a frame completed
        // about a thousand samples earlier).
        source.setSigma(update >= 15 && update <= 24 ? 1e-6 : 0.05 + 0.005 * update);
        if (update == 40) a->setAcquisitionTime(0.0);
        source.untilUpdates(*a, 1);
        const double weight = std::max(inside(*a).averagingCoefficient, 1.0 / update);
        if (!inside(*a).silent) ++counted, meanSquareSum += inside(*a).frameMeanSquare;
        const std::vector<double> power = framePowers(*a);
        for (int i = 0; i < 61; ++i) {
            const double value = expectedBandValue(*a, power.data(), i);
            fast[i] += weight * (value - fast[i]);
            if (!inside(*a).silent) sum[i] += value;
        }
        for (int i = 0; i < 61; ++i) ASSERT_NEAR(inside(*a).fastBandPower[i], fast[i], 1e-12 * fast[i]) << update << " " << i;
    }
    EXPECT_EQ(counted, 30);
    EXPECT_EQ(inside(*a).nonSilentFrames, counted);
    for (int i = 0; i < 61; ++i) {
        EXPECT_NEAR(inside(*a).cumulativeBandPower[i], sum[i] / counted, 1e-12 * sum[i] / counted) << i;
        EXPECT_NEAR(a->levels().bandLevels[i], dB(sum[i] / counted), 1e-9) << i;
    }
    EXPECT_NEAR(a->levels().overallLevel, dB(meanSquareSum / counted), 1e-9);

    // Equal amounts of two levels: the mean power, not the mean of dB.
    auto b = makeAnalyzer(44100.0, 0.0);
    NoiseFeeder twoLevels(0.05, 15);
    twoLevels.untilUpdates(*b, 200);
    twoLevels.setSigma(0.2);
    twoLevels.untilUpdates(*b, 200);
    const double meanPowerLevel = 10.0 * std::log10((0.05 * 0.05 + 0.2 * 0.2) / 2.0);
    EXPECT_NEAR(b->levels().overallLevel, meanPowerLevel, 0.1);
}

TEST(AnalyserRestart, DoesNothingBeforeTheFirstUpdate) {
    auto a = makeAnalyzer(48000.0, 0.0);
    a->restartInfiniteAverage();
    EXPECT_EQ(inside(*a).nonSilentFrames, 0);
    feed(*a, hostkit::gaussianNoise(N - 10, 16, 0.1), hostkit::gaussianNoise(N - 10, 17, 0.1), 64);
    a->restartInfiniteAverage();
    EXPECT_EQ(inside(*a).nonSilentFrames, 0);
    EXPECT_EQ(a->levels().overallLevel, -140.0);
}

TEST(AnalyserRestart, InfiniteRestartsFromTheFastAverage) {
    auto restarted = makeAnalyzer(44100.0, 0.0);
    auto control = makeAnalyzer(44100.0, 0.0);
    NoiseFeeder source(0.05, 18), same(0.05, 18);
    source.untilUpdates(*restarted, 40);
    same.untilUpdates(*control, 40);
    source.setSigma(0.2);
    same.setSigma(0.2);
    source.untilUpdates(*restarted, 3);
    same.untilUpdates(*control, 3);

    restarted->restartInfiniteAverage();
    EXPECT_EQ(0, std::memcmp(inside(*restarted).cumulativeBandPower, inside(*restarted).fastBandPower, sizeof inside(*restarted).fastBandPower));
    EXPECT_EQ(inside(*restarted).cumulativeMeanSquare, inside(*restarted).fastMeanSquare);
    EXPECT_EQ(inside(*restarted).nonSilentFrames, 1);
    for (int i = 0; i < 61; ++i)
        EXPECT_NEAR(restarted->levels().bandLevels[i], dB(inside(*restarted).fastBandPower[i]), 1e-12) << i;
    EXPECT_NEAR(restarted->levels().overallLevel, dB(inside(*restarted).fastMeanSquare), 1e-12);

    // The old quiet history is gone: after a while the restarted average
    // reads the new level, the control still a mixture well below it.
    source.untilUpdates(*restarted, 40);
    same.untilUpdates(*control, 40);
    EXPECT_EQ(inside(*restarted).nonSilentFrames, 41);
    for (int i = 24; i < 61; ++i) {
        EXPECT_NEAR(restarted->levels().bandLevels[i], noiseBandLevel(0.2), 1.0) << i;
        EXPECT_LT(control->levels().bandLevels[i], noiseBandLevel(0.2) - 2.0) << i;
    }
}

TEST(AnalyserRestart, OneSecondModeKeepsItsLevels) {
    auto a = makeAnalyzer(44100.0, 1.0);
    NoiseFeeder source(0.1, 19);
    source.untilUpdates(*a, 10);
    const std::vector<double> before = bandLevelsOf(*a);
    const double overallBefore = a->levels().overallLevel;
    a->restartInfiniteAverage();
    EXPECT_EQ(inside(*a).nonSilentFrames, 1);
    EXPECT_EQ(0, std::memcmp(inside(*a).cumulativeBandPower, inside(*a).fastBandPower, sizeof inside(*a).fastBandPower));
    EXPECT_EQ(0, std::memcmp(before.data(), a->levels().bandLevels, sizeof(double) * SpectrumAnalyzer::kBandCount));
    EXPECT_EQ(a->levels().overallLevel, overallBefore);
}

// A non-finite output sample counts as 0, so one host NaN cannot poison the
// averages and the published curve until the next clear.
TEST(AnalyserIntake, NonFiniteSamplesCountAsSilence) {
    const int length = 12 * H;
    const auto l = hostkit::gaussianNoise(length, 20, 0.1);
    const auto r = hostkit::gaussianNoise(length, 21, 0.1);
    auto poisonedL = l, poisonedR = r, zeroedL = l, zeroedR = r;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct { int at; int count; bool left, right; float value; } poison[] = {
        {100, 1, true, false, nan},   {5000, 1, false, true, inf},  {7000, 1, true, true, -inf},
        {9000, 300, true, true, nan}, {15000, 1, false, true, -nan},
    };
    for (const auto& p : poison) {
        for (int n = p.at; n < p.at + p.count; ++n) {
            if (p.left) poisonedL[n] = p.value, zeroedL[n] = 0.0f;
            if (p.right) poisonedR[n] = p.value, zeroedR[n] = 0.0f;
        }
    }
    for (double acquisition : {1.0, 0.0}) {
        SCOPED_TRACE(acquisition);
        auto poisoned = makeAnalyzer(48000.0, acquisition);
        auto zeroed = makeAnalyzer(48000.0, acquisition);
        feed(*poisoned, poisonedL, poisonedR, 64);
        feed(*zeroed, zeroedL, zeroedR, 64);
        expectSameMeasurement(*poisoned, *zeroed);
        for (int channel : {0, 1})
            for (int n = 0; n < SpectrumAnalyzer::kRingLength; ++n)
                ASSERT_EQ(poisoned->ringSample(channel, n), zeroed->ringSample(channel, n)) << channel << " " << n;
        EXPECT_TRUE(std::isfinite(poisoned->levels().overallLevel));
        for (double level : bandLevelsOf(*poisoned)) EXPECT_TRUE(std::isfinite(level));
    }
}

TEST(AnalyserIntake, EmptyOrMissingBuffersAreIgnored) {
    auto a = makeAnalyzer(48000.0);
    const auto l = hostkit::gaussianNoise(100, 22, 0.1);
    a->process(l.data(), l.data(), 100);
    const int position = inside(*a).writePosition;
    std::vector<double> energy(inside(*a).hopEnergySums, inside(*a).hopEnergySums + SpectrumAnalyzer::kEnergySums);
    a->process(nullptr, l.data(), 64);
    a->process(l.data(), nullptr, 64);
    a->process(l.data(), l.data(), 0);
    a->process(l.data(), l.data(), -5);
    EXPECT_EQ(inside(*a).writePosition, position);
    EXPECT_EQ(inside(*a).hopFill, position);
    EXPECT_EQ(0, std::memcmp(inside(*a).hopEnergySums, energy.data(), sizeof inside(*a).hopEnergySums));
}
