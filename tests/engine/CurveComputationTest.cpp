// The curve from the analyser's band levels, against the design computed
// here independently: the Whittaker smoother by a pivoting dense solve of
// (I + 0.25 DᵀD) c = a, the natural spline in its textbook form from a dense
// solve of its moment equations, and the 4.5 dB per octave tilt from the band
// centre frequencies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "dsp/analyser/SpectrumAnalyzer.h"
#include "engine/CurveComputation.h"

using namespace veltra;

namespace {

constexpr int kBands = 61;
constexpr int kPoints = 96;

using Matrix = std::vector<std::vector<long double>>;

// Solves m x = b by Gaussian elimination with partial pivoting.
std::vector<long double> solve(Matrix m, std::vector<long double> b) {
    const int n = static_cast<int>(b.size());
    for (int p = 0; p < n; ++p) {
        int best = p;
        for (int i = p + 1; i < n; ++i) {
            if (std::fabs(m[i][p]) > std::fabs(m[best][p])) best = i;
        }
        std::swap(m[p], m[best]);
        std::swap(b[p], b[best]);
        for (int i = p + 1; i < n; ++i) {
            const long double f = m[i][p] / m[p][p];
            for (int k = p; k < n; ++k) m[i][k] -= f * m[p][k];
            b[i] -= f * b[p];
        }
    }
    std::vector<long double> x(n);
    for (int i = n - 1; i >= 0; --i) {
        long double sum = b[i];
        for (int k = i + 1; k < n; ++k) sum -= m[i][k] * x[k];
        x[i] = sum / m[i][i];
    }
    return x;
}

// A = I + 0.25 DᵀD, D the (n-2) × n second-difference matrix.
Matrix smootherMatrix() {
    Matrix d(kBands - 2, std::vector<long double>(kBands, 0.0L));
    for (int r = 0; r < kBands - 2; ++r) {
        d[r][r] = 1;
        d[r][r + 1] = -2;
        d[r][r + 2] = 1;
    }
    Matrix a(kBands, std::vector<long double>(kBands, 0.0L));
    for (int i = 0; i < kBands; ++i) {
        for (int k = 0; k < kBands; ++k) {
            long double dtd = 0;
            for (int r = 0; r < kBands - 2; ++r) dtd += d[r][i] * d[r][k];
            a[i][k] = (i == k ? 1 : 0) + 0.25L * dtd;
        }
    }
    return a;
}

long double tiltOf(int band) { return 4.5L * std::log2(20.0L * std::exp2(band / 6.0L) / 1000.0L); }

struct Expected {
    std::vector<double> curve;  // unlimited spline values
    double line;
};

Expected designCurve(const std::vector<double>& levels) {
    std::vector<long double> a(kBands);
    for (int i = 0; i < kBands; ++i) a[i] = std::clamp<long double>(levels[i] + tiltOf(i), -140.0L, 20.0L);
    const std::vector<long double> c = solve(smootherMatrix(), a);
    // Moments: M0 = M60 = 0, M(i-1) + 4 Mi + M(i+1) = 6 (c(i-1) - 2 ci + c(i+1)).
    Matrix s(kBands, std::vector<long double>(kBands, 0.0L));
    std::vector<long double> rhs(kBands, 0.0L);
    s[0][0] = 1;
    s[kBands - 1][kBands - 1] = 1;
    for (int i = 1; i < kBands - 1; ++i) {
        s[i][i - 1] = 1;
        s[i][i] = 4;
        s[i][i + 1] = 1;
        rhs[i] = 6 * (c[i - 1] - 2 * c[i] + c[i + 1]);
    }
    const std::vector<long double> m = solve(s, rhs);
    Expected e;
    long double lineSum = 0;
    for (int j = 0; j < kPoints; ++j) {
        const long double t = 12.0L * j / 19.0L;
        const int k = std::min(static_cast<int>(t), kBands - 2);
        const long double right = t - k;
        const long double left = k + 1 - t;
        const long double value = m[k] * left * left * left / 6 + m[k + 1] * right * right * right / 6 +
                                  (c[k] - m[k] / 6) * left + (c[k + 1] - m[k + 1] / 6) * right;
        e.curve.push_back(static_cast<double>(value));
        if (j >= 23 && j <= 85) lineSum += value;
    }
    e.line = static_cast<double>(lineSum / 63);
    return e;
}

double limitedTo(double x, double lo, double hi) { return std::min(hi, std::max(lo, x)); }

// What an analyser that had measured the given levels would show.
SpectrumAnalyzer::Levels levelsOf(const std::vector<double>& levels, double overall = -20.0, bool hasData = true) {
    return {levels.data(), overall, hasData};
}

}  // namespace

TEST(CurveComputation, SmoothingMatrixIsTheInverseOfTheSmoother) {
    CurveComputation curve;
    const Matrix a = smootherMatrix();
    EXPECT_EQ(a[0][0], 1.25L);
    EXPECT_EQ(a[1][1], 2.25L);
    EXPECT_EQ(a[30][30], 2.5L);
    double worst = 0.0;
    for (int i = 0; i < kBands; ++i) {
        for (int k = 0; k < kBands; ++k) {
            long double sum = 0;
            for (int r = 0; r < kBands; ++r) sum += curve.smoothing(i, r) * a[r][k];
            worst = std::max(worst, static_cast<double>(std::fabs(sum - (i == k ? 1 : 0))));
            ASSERT_NEAR(curve.smoothing(i, k), curve.smoothing(k, i), 1e-13);
        }
    }
    EXPECT_LT(worst, 1e-12);
}

// The smoother runs as a banded solve; its result must be the dense product
// S a to far below what the publication resolves (0.01 dB). A wrong band
// coefficient, a missed edge row or a step out of order shows as decibels.
TEST(CurveComputation, SmoothedLevelsAreTheDenseSmoothingProduct) {
    std::mt19937 random(29);
    std::uniform_real_distribution<double> level(-170.0, 50.0);
    std::vector<std::pair<const char*, std::vector<double>>> shapes;
    for (int seed = 0; seed < 6; ++seed) {
        std::vector<double> levels(kBands);
        for (double& l : levels) l = level(random);
        shapes.emplace_back("random", levels);
    }
    // Far beyond the limits, so the tilted levels are exactly -140 or +20.
    shapes.emplace_back("all -140", std::vector<double>(kBands, -1000.0));
    shapes.emplace_back("all +20", std::vector<double>(kBands, 1000.0));
    std::vector<double> alternating(kBands);
    for (int i = 0; i < kBands; ++i) alternating[i] = i % 2 ? 1000.0 : -1000.0;
    shapes.emplace_back("alternating -140 / +20", alternating);
    for (int band : {0, 1, 30, 59, 60}) {
        std::vector<double> spike(kBands, -1000.0);
        spike[band] = 1000.0;
        shapes.emplace_back("one band at +20", spike);
    }

    const Matrix a = smootherMatrix();
    // S = A⁻¹ column by column, in long double.
    Matrix inverse(kBands, std::vector<long double>(kBands));
    for (int k = 0; k < kBands; ++k) {
        std::vector<long double> unit(kBands, 0.0L);
        unit[k] = 1;
        const std::vector<long double> column = solve(a, unit);
        for (int i = 0; i < kBands; ++i) inverse[i][k] = column[i];
    }
    CurveComputation curve;
    for (const auto& [what, levels] : shapes) {
        curve.computeCurve(levelsOf(levels));
        std::vector<long double> tilted(kBands);
        for (int k = 0; k < kBands; ++k) tilted[k] = std::clamp<long double>(levels[k] + tiltOf(k), -140.0L, 20.0L);
        for (int i = 0; i < kBands; ++i) {
            long double product = 0;
            for (int k = 0; k < kBands; ++k) product += inverse[i][k] * tilted[k];
            ASSERT_NEAR(curve.smoothedBandLevels()[i], static_cast<double>(product), 1e-9) << what << ", band " << i;
        }
    }
    // Constant levels pass the smoother unchanged.
    curve.computeCurve(levelsOf(std::vector<double>(kBands, -1000.0)));
    for (int i = 0; i < kBands; ++i) ASSERT_NEAR(curve.smoothedBandLevels()[i], -140.0, 1e-12) << i;
}

TEST(CurveComputation, CurveAndLineMatchTheDesign) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> level(-110.0, -10.0);
    std::vector<std::vector<double>> shapes;
    for (int seed = 0; seed < 4; ++seed) {
        std::vector<double> levels(kBands);
        for (double& l : levels) l = level(random);
        shapes.push_back(levels);
    }
    std::vector<double> peak(kBands, -90.0);
    peak[36] = -5.0;  // one loud band: the smoother spreads it, the spline follows
    shapes.push_back(peak);
    std::vector<double> step(kBands, -60.0);
    for (int i = 30; i < kBands; ++i) step[i] = -25.0;
    shapes.push_back(step);
    std::vector<double> extremes(kBands, -140.0);  // floor, and levels cut at +20 after the tilt
    for (int i = 40; i < kBands; ++i) extremes[i] = 30.0;
    shapes.push_back(extremes);

    for (std::size_t s = 0; s < shapes.size(); ++s) {
        CurveComputation curve;
        curve.computeCurve(levelsOf(shapes[s]));
        const Expected e = designCurve(shapes[s]);
        for (int j = 0; j < kPoints; ++j) {
            ASSERT_NEAR(curve.curvePoints()[j], limitedTo(e.curve[j], -70.0, -20.0), 1e-4) << "shape " << s << " point " << j;
        }
        EXPECT_NEAR(curve.lineLevel(), limitedTo(e.line, -70.0, -20.0), 1e-4) << "shape " << s;
    }
}

TEST(CurveComputation, FlatTwentyDecibelsBelowFullScaleRisesLinearlyUntilTheCeiling) {
    const std::vector<double> flat(kBands, -20.0);
    CurveComputation curve;
    curve.computeCurve(levelsOf(flat));
    // The tilted levels are a line in band number, which smoother and spline keep.
    const double start = -20.0 + 4.5 * std::log2(20.0 / 1000.0);
    EXPECT_NEAR(start, -45.397, 1e-3);
    for (int j = 0; j < 54; ++j) {
        ASSERT_NEAR(curve.curvePoints()[j], start + 4.5 * (2.0 * j / 19.0), 1e-4) << j;
        ASSERT_LT(curve.curvePoints()[j], -20.0f) << j;
    }
    for (int j = 54; j < kPoints; ++j) ASSERT_EQ(curve.curvePoints()[j], -20.0f) << j;
    // The line averages the unlimited values of points 23..85: mean at point 54.
    EXPECT_EQ(curve.lineLevel(), -20.0f);
    const std::vector<double> lower(kBands, -25.0);
    curve.computeCurve(levelsOf(lower));
    EXPECT_NEAR(curve.lineLevel(), -25.0 + 4.5 * std::log2(0.02) + 4.5 * (2.0 * 54 / 19.0), 1e-4);
}

TEST(CurveComputation, WithoutDataOrLevelTheOutputsRestAtTheirFloors) {
    // Which updates count as data in each acquisition mode is the analyser's
    // (its tests show it); here only whether there is any.
    struct Case {
        const char* what;
        bool hasData;
        double overall;
        bool curveDrawn;
        bool lineAndMeter;
    };
    const Case cases[] = {
        {"nothing measured since clear", false, -20.0, false, false},
        {"data", true, -20.0, true, true},
        {"data but quieter than -100 dB", true, -100.0, true, false},
    };
    const std::vector<double> levels(kBands, -30.0);
    for (const Case& c : cases) {
        CurveComputation curve;
        curve.computeCurve(levelsOf(levels, c.overall, c.hasData));
        EXPECT_EQ(curve.curvePoints()[40] > -70.0f, c.curveDrawn) << c.what;
        EXPECT_EQ(curve.lineLevel() > -70.0f, c.lineAndMeter) << c.what;
        EXPECT_EQ(curve.meterLevel(), c.lineAndMeter ? static_cast<float>(c.overall) : -90.0f) << c.what;
        if (!c.curveDrawn) {
            for (int j = 0; j < kPoints; ++j) ASSERT_EQ(curve.curvePoints()[j], -70.0f) << c.what;
        }
    }
}

TEST(CurveComputation, MeterFollowsTheOverallLevelWithinItsRange) {
    const std::pair<double, float> cases[] = {{-3.0103, -3.0103f}, {4.0, 0.0f}, {-95.0, -90.0f}, {-99.9, -90.0f}};
    for (const auto& [overall, expected] : cases) {
        const std::vector<double> levels(kBands, -30.0);
        CurveComputation curve;
        curve.computeCurve(levelsOf(levels, overall));
        EXPECT_EQ(curve.meterLevel(), expected) << overall;
    }
}
