// The curve computation in plain loops must give the bits of the hand-unrolled
// vector code it replaced (kept in FrozenCurveComputation), on every target:
// every curve point (before and after it is limited and rounded to single
// precision), the line, the meter and the smoothed levels, over random
// analyser levels and the shapes that reach the limits, the edges and the
// special values. Whatever the host is sent follows from these bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "FrozenCurveComputation.h"
#include "dsp/analyser/SpectrumAnalyzer.h"
#include "engine/CurveComputation.h"

using namespace veltra;

namespace {

constexpr int kBands = CurveComputation::kBandCount;
constexpr int kPoints = CurveComputation::kPointCount;

struct Input {
    std::string what;
    std::vector<double> levels;
    double overall;
    bool hasData;
};

std::vector<Input> inputs() {
    std::vector<Input> all;
    const auto add = [&](std::string what, std::vector<double> levels, double overall = -20.0, bool hasData = true) {
        all.push_back({std::move(what), std::move(levels), overall, hasData});
    };
    // Random levels over and beyond the limits, overall levels on both sides
    // of the quiet threshold, now and then no data.
    std::mt19937 random(2027);
    std::uniform_real_distribution<double> level(-180.0, 60.0);
    std::uniform_real_distribution<double> overall(-130.0, 10.0);
    for (int n = 0; n < 3000; ++n) {
        std::vector<double> levels(kBands);
        for (double& l : levels) l = level(random);
        add("random " + std::to_string(n), levels, overall(random), n % 50 != 0);
    }
    // Smooth spectra such as music gives (falling by some 4.5 dB per octave,
    // with peaks), where the limits do not cut.
    std::uniform_real_distribution<double> slope(-6.0, -2.0);
    std::uniform_real_distribution<double> ripple(-12.0, 12.0);
    for (int n = 0; n < 500; ++n) {
        const double perBand = slope(random) / 6.0;
        const double peak = ripple(random);
        std::vector<double> levels(kBands);
        for (int i = 0; i < kBands; ++i) levels[i] = -30.0 + perBand * (i - 34) + (i % 7 == n % 7 ? peak : 0.0);
        add("music-like " + std::to_string(n), levels, overall(random));
    }
    add("the analyser's floor", std::vector<double>(kBands, -140.0), -140.0);
    add("far below the floor", std::vector<double>(kBands, -1000.0));
    add("far above the ceiling", std::vector<double>(kBands, 1000.0));
    add("flat at -20 dB, the line at its ceiling", std::vector<double>(kBands, -20.0));
    add("flat at -25 dB", std::vector<double>(kBands, -25.0));
    add("zeros", std::vector<double>(kBands, 0.0));
    add("negative zeros", std::vector<double>(kBands, -0.0));
    add("subnormal levels", std::vector<double>(kBands, std::numeric_limits<double>::denorm_min()));
    add("no data", std::vector<double>(kBands, -30.0), -20.0, false);
    add("just at the quiet threshold", std::vector<double>(kBands, -30.0), -100.0);
    add("meter above its ceiling", std::vector<double>(kBands, -30.0), 4.0);
    std::vector<double> alternating(kBands);
    for (int i = 0; i < kBands; ++i) alternating[i] = i % 2 ? 1000.0 : -1000.0;
    add("alternating floor and ceiling", alternating);
    for (int band = 0; band < kBands; ++band) {
        std::vector<double> spike(kBands, -1000.0);
        spike[band] = 1000.0;
        add("one band at the ceiling: " + std::to_string(band), spike);
        std::vector<double> dip(kBands, -30.0);
        dip[band] = -1000.0;
        add("one band at the floor: " + std::to_string(band), dip);
    }
    for (const double special : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity()}) {
        for (int band : {0, 1, 30, 59, 60}) {
            std::vector<double> levels(kBands, -40.0);
            levels[band] = special;
            add("a special value at band " + std::to_string(band), levels);
        }
    }
    add("NaN overall level", std::vector<double>(kBands, -30.0), std::numeric_limits<double>::quiet_NaN());
    return all;
}

// The same bits, or both NaN. A NaN's sign and payload are the compiler's to
// choose (which operand of a sum it keeps depends on the order it gives them),
// and no NaN reaches the product: the analyser counts non-finite samples as 0,
// so its levels are always finite. The NaN inputs here show only that a NaN
// level lands where it did.
template <typename T>
bool sameBits(T a, T b) {
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

::testing::AssertionResult sameOutputs(const CurveComputation& plain, const FrozenCurveComputation& frozen) {
    for (int j = 0; j < kPoints; ++j) {
        if (!sameBits(plain.curvePoints()[j], frozen.curvePoints()[j])) {
            return ::testing::AssertionFailure() << "point " << j << ": " << plain.curvePoints()[j] << " against "
                                                 << frozen.curvePoints()[j];
        }
        if (!sameBits(plain.unlimitedCurvePoints()[j], frozen.unlimitedCurvePoints()[j])) {
            return ::testing::AssertionFailure() << "point " << j << " unlimited: " << plain.unlimitedCurvePoints()[j]
                                                 << " against " << frozen.unlimitedCurvePoints()[j];
        }
    }
    for (int i = 0; i < kBands; ++i) {
        if (!sameBits(plain.smoothedBandLevels()[i], frozen.smoothedBandLevels()[i])) {
            return ::testing::AssertionFailure() << "band " << i << ": " << plain.smoothedBandLevels()[i] << " against "
                                                 << frozen.smoothedBandLevels()[i];
        }
    }
    if (!sameBits(plain.lineLevel(), frozen.lineLevel())) {
        return ::testing::AssertionFailure() << "line " << plain.lineLevel() << " against " << frozen.lineLevel();
    }
    if (!sameBits(plain.meterLevel(), frozen.meterLevel())) {
        return ::testing::AssertionFailure() << "meter " << plain.meterLevel() << " against " << frozen.meterLevel();
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(CurveComputation, PlainLoopsGiveTheBitsOfTheVectorCode) {
    // One pair of objects for all inputs: nothing may carry over from one
    // computation to the next. Each input comes twice, the second time with
    // another overall level: the curve is kept, line and meter follow.
    CurveComputation plain;
    FrozenCurveComputation frozen;
    for (const Input& in : inputs()) {
        for (const double overall : {in.overall, in.overall - 7.5}) {
            const SpectrumAnalyzer::Levels levels = {in.levels.data(), overall, in.hasData};
            plain.computeCurve(levels);
            frozen.computeCurve(levels);
            ASSERT_TRUE(sameOutputs(plain, frozen)) << in.what << ", overall " << overall;
        }
    }
}

// The curve is kept while the levels stay; whatever else changes (data or
// none, a reset, one band by the least step) is worked out anew.
TEST(CurveComputation, AKeptCurveIsTheCurveOfTheLevelsGiven) {
    std::vector<double> levels(kBands, -35.0);
    for (int i = 0; i < kBands; ++i) levels[i] += 0.5 * (i % 5);
    std::vector<double> nudged = levels;
    nudged[47] = std::nextafter(nudged[47], 0.0);
    struct Step {
        const char* what;
        const std::vector<double>* levels;
        bool hasData;
        bool reset;
    };
    const Step steps[] = {
        {"first", &levels, true, false},          {"again", &levels, true, false},
        {"without data", &levels, false, false},  {"without data again", &levels, false, false},
        {"with data again", &levels, true, false}, {"one band a step lower", &nudged, true, false},
        {"back", &levels, true, false},           {"after a reset", &levels, true, true},
    };
    CurveComputation plain;
    FrozenCurveComputation frozen;
    for (const Step& step : steps) {
        if (step.reset) {
            plain.reset();
            frozen.reset();
            ASSERT_TRUE(sameOutputs(plain, frozen)) << "reset";
        }
        const SpectrumAnalyzer::Levels given = {step.levels->data(), -20.0, step.hasData};
        plain.computeCurve(given);
        frozen.computeCurve(given);
        ASSERT_TRUE(sameOutputs(plain, frozen)) << step.what;
    }
}
