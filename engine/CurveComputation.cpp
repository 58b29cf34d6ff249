#include "engine/CurveComputation.h"

#include <cmath>

#include "dsp/DoublePair.h"
#include "dsp/analyser/SpectrumAnalyzer.h"

namespace {

constexpr int kBands = CurveComputation::kBandCount;
constexpr double kSmoothingWeight = 0.25;
constexpr double kTiltDbPerOctave = 4.5;
constexpr double kLevelCeiling = 20.0;
constexpr double kLevelFloor = -140.0;
// Below this overall level there is nothing worth a line or a meter reading.
constexpr double kQuietLevel = -100.0;

// c = S a over the padded columns, sixteen rows at a time with their sums in
// registers. Each sum runs over k = 0..60 in order; on aarch64 every step is a
// fused multiply-add (results differ from the other targets only by rounding,
// far below the 0.01 dB the publication resolves).
#if defined(__aarch64__) || defined(__SSE2__)
void smoothedProduct(const double (*columns)[64], const double* a, double* c) noexcept {
    for (int first = 0; first < 64; first += 16) {
        DoublePair sum[8];
        for (DoublePair& s : sum) s = DoublePair::splat(0.0);
        for (int k = 0; k < CurveComputation::kBandCount; ++k) {
            const DoublePair ak = DoublePair::splat(a[k]);
            const double* column = columns[k] + first;
            for (int p = 0; p < 8; ++p) sum[p] = mulAdd(DoublePair::load(column + 2 * p), ak, sum[p]);
        }
        for (int p = 0; p < 8; ++p) sum[p].store(c + first + 2 * p);
    }
}
#else
// 32-bit ARM: sixteen double registers, so eight sums at a time as scalars
// (a multiply-accumulate each: VFP's vmla rounds the product, as written).
void smoothedProduct(const double (*columns)[64], const double* a, double* c) noexcept {
    for (int first = 0; first < 64; first += 8) {
        double sum[8] = {};
        for (int k = 0; k < CurveComputation::kBandCount; ++k) {
            const double ak = a[k];
            const double* column = columns[k] + first;
#pragma GCC unroll 8
            for (int p = 0; p < 8; ++p) sum[p] += column[p] * ak;
        }
#pragma GCC unroll 8
        for (int p = 0; p < 8; ++p) c[first + p] = sum[p];
    }
}
#endif

float limited(double value, float lo, float hi) noexcept {
    const auto v = static_cast<float>(value);
    return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

CurveComputation::CurveComputation() noexcept {
    for (int i = 0; i < kBands; ++i) tilt[i] = kTiltDbPerOctave * std::log2(std::exp2(i * (1.0 / 6)) * 20 / 1000);
    computeSmoothingMatrix();
    for (float& point : curve) point = kCurveFloorDb;
    // Forward elimination of M(i-1) + 4 Mi + M(i+1) = r_i, i = 1..59.
    for (int i = 1; i < kBands - 1; ++i) splinePivot[i] = 4.0;
    for (int i = 2; i < kBands - 1; ++i) {
        splineFactor[i] = 1.0 / splinePivot[i - 1];
        splinePivot[i] -= splineFactor[i];
    }
    for (int j = 0; j < kPointCount; ++j) {
        const double t = pointPosition(j);
        int k = static_cast<int>(t);
        if (k > kBands - 2) k = kBands - 2;
        const double h = t - k;
        const double u = 1.0 - h;
        pointBand[j] = k;
        pointHigh[j] = h;
        pointLow[j] = u;
        pointCubicHigh[j] = h * h * h - h;
        pointCubicLow[j] = u * u * u - u;
    }
}

void CurveComputation::computeSmoothingMatrix() noexcept {
    double (&m)[kBands][kBands] = smoothingMatrix;
    // A = I + w DᵀD: (DᵀD)[i][k] sums, over the difference rows r touching
    // both i and k, the products of their weights 1, -2, 1.
    constexpr double kWeights[3] = {1.0, -2.0, 1.0};
    for (int i = 0; i < kBands; ++i) {
        for (int k = 0; k < kBands; ++k) {
            double dtd = 0.0;
            for (int r = 0; r < kBands - 2; ++r) {
                const int a = i - r;
                const int b = k - r;
                if (a >= 0 && a < 3 && b >= 0 && b < 3) dtd += kWeights[a] * kWeights[b];
            }
            m[i][k] = (i == k ? 1.0 : 0.0) + kSmoothingWeight * dtd;
        }
    }
    // Gauss-Jordan on [A | I], row by row, without pivoting, kept in place:
    // once column p of A is eliminated it is free to hold column p of the
    // right-hand side, so the same operations run in half the storage.
    for (int p = 0; p < kBands; ++p) {
        const double pivot = m[p][p];
        m[p][p] = 1.0;
        for (int k = 0; k < kBands; ++k) m[p][k] /= pivot;
        for (int i = 0; i < kBands; ++i) {
            if (i == p) continue;
            const double factor = m[i][p];
            m[i][p] = 0.0;
            for (int k = 0; k < kBands; ++k) m[i][k] -= factor * m[p][k];
        }
    }
    for (int k = 0; k < kBands; ++k) {
        for (int i = 0; i < kPaddedBands; ++i) smoothingColumns[k][i] = i < kBands ? m[i][k] : 0.0;
    }
}

void CurveComputation::reset() noexcept {
    for (float& point : curve) point = kCurveFloorDb;
    line = kCurveFloorDb;
    rmsLevel = kRmsFloorDb;
    for (double& level : smoothedLevels) level = kLevelFloor;
}

void CurveComputation::computeCurve(const SpectrumAnalyzer::Levels& levels) noexcept {
    const bool hasData = levels.hasData;
    const double* const bandLevels = levels.bandLevels;

    double tilted[kBands];
    for (int i = 0; i < kBands; ++i) {
        if (!hasData) {
            tilted[i] = kLevelFloor;
            continue;
        }
        const double a = bandLevels[i] + tilt[i];
        tilted[i] = a > kLevelCeiling ? kLevelCeiling : (a < kLevelFloor ? kLevelFloor : a);
    }

    // c = S a, as c_i = sum over k = 0..60 of S[i][k] a_k (rows 61..63 are
    // padding).
    double c[kPaddedBands];
    smoothedProduct(smoothingColumns, tilted, c);
    for (int i = 0; i < kBands; ++i) smoothedLevels[i] = c[i];

    // Natural spline: M0 = M60 = 0 and M(i-1) + 4 Mi + M(i+1) = 6 (second
    // difference of c) inside; a tridiagonal system with diagonal 4, solved by
    // forward elimination and back substitution.
    double second[kBands];
    second[0] = 0.0;
    second[kBands - 1] = 0.0;
    double rhs[kBands];
    for (int i = 1; i < kBands - 1; ++i) rhs[i] = 6.0 * (c[i - 1] - 2.0 * c[i] + c[i + 1]);
    for (int i = 2; i < kBands - 1; ++i) rhs[i] -= splineFactor[i] * rhs[i - 1];
    second[kBands - 2] = rhs[kBands - 2] / splinePivot[kBands - 2];
    for (int i = kBands - 3; i >= 1; --i) second[i] = (rhs[i] - second[i + 1]) / splinePivot[i];

    double lineSum = 0.0;
    for (int j = 0; j < kPointCount; ++j) {
        // s = u c_k + h c_(k+1) + ((u³ - u) M_k + (h³ - h) M_(k+1)) / 6
        const int k = pointBand[j];
        const double s = pointLow[j] * c[k] + pointHigh[j] * c[k + 1] +
                         (pointCubicLow[j] * second[k] + pointCubicHigh[j] * second[k + 1]) / 6.0;
        curve[j] = limited(s, kCurveFloorDb, kCurveCeilingDb);
        if (j >= lineFirstPoint && j <= lineLastPoint) lineSum += s;
    }

    const bool audible = hasData && levels.overallLevel > kQuietLevel;
    line = audible ? limited(lineSum / (lineLastPoint - lineFirstPoint + 1), kCurveFloorDb, kCurveCeilingDb)
                   : kCurveFloorDb;
    rmsLevel = audible ? limited(levels.overallLevel, kRmsFloorDb, eqparam::kRmsCeilingDb) : kRmsFloorDb;
}
