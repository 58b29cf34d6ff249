// Tables built at prepare: window, power scale and the sixth-octave band map.
#include "AnalyserTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace analyser_test;

// The quarter points are compared exactly because 0, 0.5 and 1 are float values, so rounding the
// table to float removes the tiny error of the cosine there.
TEST(AnalyserTables, PeriodicHannWindowAndPowerScale) {
    auto a = makeAnalyzer(48000.0);
    EXPECT_EQ(inside(*a).window[0], 0.0f);
    EXPECT_EQ(inside(*a).window[1024], 0.5f);
    EXPECT_EQ(inside(*a).window[2048], 1.0f);
    EXPECT_EQ(inside(*a).window[3072], 0.5f);
    // Periodic, not symmetric: w[n] = w[4096 - n], and the last value is not 0.
    for (int n = 1; n < N; ++n) ASSERT_NEAR(inside(*a).window[n], inside(*a).window[N - n], 1e-7f) << n;
    EXPECT_GT(inside(*a).window[N - 1], 0.0f);

    double sum = 0.0;
    for (int n = 0; n < N; ++n) {
        // Each double holds a value already rounded to float. Rounding moves a value by at most
        // about 3e-8, or 1.2e-4 over 4096 values, which is why the sum below is allowed 1e-3.
        ASSERT_EQ(inside(*a).window[n], static_cast<float>(inside(*a).window[n])) << n;  // float values
        sum += inside(*a).window[n];
    }
    EXPECT_NEAR(sum, 2048.0, 1e-3);
    // The scale has to follow from the sum of the stored, rounded window, not from the ideal 2048.
    // With 2048 it would be 1 / 1024^2 = 1 / 1048576, which the next check allows for only
    // approximately.
    EXPECT_DOUBLE_EQ(inside(*a).powerScale, 1.0 / ((0.5 * sum) * (0.5 * sum)));
    EXPECT_NEAR(inside(*a).powerScale * 1048576.0, 1.0, 5e-6);
}

// Expected map sizes at one rate. Neighbouring bands share bins, so entries can exceed the 2048
// usable bins.
struct BandMapCase {
    double rate;
    std::size_t entries;
    int band60Bins;
};

class AnalyserBandMap : public ::testing::TestWithParam<BandMapCase> {};

TEST_P(AnalyserBandMap, SizesAndNormalisedWeights) {
    const BandMapCase c = GetParam();
    auto a = makeAnalyzer(c.rate);
    ASSERT_EQ(inside(*a).bandWeights.size(), c.entries);
    ASSERT_EQ(inside(*a).bandBins.size(), c.entries);
    EXPECT_EQ(inside(*a).bandStart[0], 0);
    // bandStart has one element more than there are bands: band i owns entries bandStart[i] up to
    // but excluding bandStart[i + 1], and the last element is the total.
    EXPECT_EQ(static_cast<std::size_t>(inside(*a).bandStart[61]), c.entries);
    // At 44100 Hz a bin is 10.77 Hz wide and band 60 starts at its lower neighbour's centre, 18246
    // Hz or bin 1694.7, so it holds bins 1695 to 2048, which is 354.
    EXPECT_EQ(inside(*a).bandStart[61] - inside(*a).bandStart[60], c.band60Bins);

    const double binWidth = c.rate / 4096.0;
    for (int i = 0; i < 61; ++i) {
        const int begin = inside(*a).bandStart[i];
        const int end = inside(*a).bandStart[i + 1];
        ASSERT_LT(begin, end) << "band " << i << " is empty";
        double sum = 0.0;
        int peakBin = 0;
        double peak = 0.0;
        for (int e = begin; e < end; ++e) {
            const double w = inside(*a).bandWeights[static_cast<std::size_t>(e)];
            const int bin = inside(*a).bandBins[static_cast<std::size_t>(e)];
            ASSERT_GT(w, 0.0) << "band " << i;
            ASSERT_GE(bin, 1);
            ASSERT_LE(bin, 2048);
            // Bins within a band run upwards without gaps or repeats.
            if (e > begin) {
                ASSERT_EQ(bin, inside(*a).bandBins[static_cast<std::size_t>(e - 1)] + 1) << "band " << i;
            }
            sum += w;
            if (w > peak) peak = w, peakBin = bin;
        }
        // Weights summing to 1 make each band a weighted mean of bin powers, so a flat spectrum
        // reads the same level in narrow and wide bands.
        EXPECT_NEAR(sum, 1.0, 1e-12) << "band " << i;
        // The heaviest bin sits on the band centre wherever the band spans
        // several bins (at 44100 Hz band 60 is cut off at Nyquist).
        const double centre = 20.0 * std::exp2(i / 6.0);
        if (end - begin >= 5 && !(c.rate < 45000.0 && i == 60)) {
            EXPECT_LE(std::fabs(peakBin * binWidth - centre), binWidth) << "band " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, AnalyserBandMap,
                         ::testing::Values(BandMapCase{44100.0, 4004, 354}, BandMapCase{48000.0, 3765, 406}));

TEST(AnalyserTables, LowBandsAndNyquistCutAt44100) {
    auto a = makeAnalyzer(44100.0);
    // The centres, 20 and 22.4 Hz, lie at 1.86 and 2.09 bins. Both bands are narrower than a bin
    // and share bin 2 (21.5 Hz) with full weight.
    for (int band : {0, 1}) {
        ASSERT_EQ(inside(*a).bandStart[band + 1] - inside(*a).bandStart[band], 1) << band;
        const auto e = static_cast<std::size_t>(inside(*a).bandStart[band]);
        EXPECT_EQ(inside(*a).bandBins[e], 2);
        EXPECT_EQ(inside(*a).bandWeights[e], 1.0);
    }
    // Band 60's upper neighbour (22988 Hz) lies above Nyquist: its last bin is 2048.
    EXPECT_EQ(inside(*a).bandBins.back(), 2048);

    auto b = makeAnalyzer(48000.0);
    // Here Nyquist is 24000 Hz, so band 60 ends near bin 1962 by itself.
    EXPECT_LT(inside(*b).bandBins.back(), 2048);
}

TEST(AnalyserTables, RatesOfAtMost1000HzFallBackTo44100) {
    auto reference = makeAnalyzer(44100.0);
    // 1000 itself must fall back, and so must NaN, for which a plain "rate <= 1000" test would be
    // false.
    for (double rate : {1000.0, 999.0, 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN()}) {
        auto a = makeAnalyzer(rate);
        EXPECT_EQ(inside(*a).sampleRate, 44100.0) << rate;
        EXPECT_EQ(inside(*a).hopSeconds, inside(*reference).hopSeconds) << rate;
        EXPECT_EQ(inside(*a).averagingCoefficient, inside(*reference).averagingCoefficient) << rate;
        ASSERT_EQ(inside(*a).bandWeights.size(), inside(*reference).bandWeights.size()) << rate;
    }
}

TEST(AnalyserTables, VeryLowRateLeavesBandsAboveNyquistEmpty) {
    auto a = makeAnalyzer(1000.5);
    EXPECT_EQ(inside(*a).sampleRate, 1000.5);
    int empty = 0;
    for (int i = 0; i < 61; ++i) empty += inside(*a).bandStart[i] == inside(*a).bandStart[i + 1];
    // Nyquist is 500.25 Hz, while band 29 only begins at 508 Hz, so bands 29 to 60 have no bins;
    // the bound is deliberately loose.
    EXPECT_GT(empty, 20);
    for (std::int32_t bin : inside(*a).bandBins) ASSERT_LE(bin, 2048);

    // Empty bands read the floor while the others measure.
    a->setAcquisitionTime(0.0);
    const auto l = hostkit::gaussianNoise(8 * H, 5, 0.1);
    const auto r = hostkit::gaussianNoise(8 * H, 6, 0.1);
    feed(*a, l, r, 512);
    // In "Infinite" mode the levels move only with non-silent frames; without one, the measuring
    // bands would read the floor too.
    ASSERT_GT(inside(*a).nonSilentFrames, 0);
    for (int i = 0; i < 61; ++i) {
        if (inside(*a).bandStart[i] == inside(*a).bandStart[i + 1])
            EXPECT_EQ(a->levels().bandLevels[i], -140.0) << i;
        else
            EXPECT_GT(a->levels().bandLevels[i], -60.0) << i;
    }
}

TEST(AnalyserTables, PrepareAgainRebuildsForTheNewRateAndClears) {
    auto a = makeAnalyzer(44100.0);
    feed(*a, hostkit::gaussianNoise(5 * H, 1, 0.1), hostkit::gaussianNoise(5 * H, 2, 0.1), 64);
    // Without a finished update the checks for cleared state below would prove nothing.
    ASSERT_GT(inside(*a).framesSinceClear, 0);
    a->prepare(48000.0);
    EXPECT_EQ(inside(*a).bandWeights.size(), 3765u);
    EXPECT_EQ(inside(*a).hopSeconds, 2048.0 / 48000.0);
    // The factor 4 is 1 / 0.25 s, the fast average's time constant; the coefficient comes to about
    // 0.157 per hop.
    EXPECT_NEAR(inside(*a).averagingCoefficient, 1.0 - std::exp(-4.0 * 2048.0 / 48000.0), 1e-15);
    EXPECT_EQ(inside(*a).framesSinceClear, 0);
    // Five whole hops end on a hop boundary, which leaves a transform one unit in, so prepare has
    // to abandon it.
    EXPECT_EQ(inside(*a).fftStage, -1);
    EXPECT_EQ(a->levels().overallLevel, -140.0);
    for (double level : bandLevelsOf(*a)) EXPECT_EQ(level, -140.0);
}
