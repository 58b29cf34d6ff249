#include "engine/CurveComputation.h"

#include <cmath>
#include <cstring>

#include "dsp/FusedMultiplyAdd.h"
#include "dsp/analyser/SpectrumAnalyzer.h"

namespace veltra {

namespace {

constexpr int kBands = CurveComputation::kBandCount;
constexpr double kSmoothingWeight = 0.25;
constexpr double kTiltDbPerOctave = CurveComputation::kTiltDbPerOctave;
constexpr double kLevelCeiling = 20.0;
constexpr double kLevelFloor = -140.0;
// Below this overall level there is nothing worth a line or a meter reading.
constexpr double kQuietLevel = -100.0;

// x limited to lo..hi: the upper limit first, then the lower, so a NaN
// passes through, as it did through the minimum and maximum instructions of
// the vector code this replaced.
template <typename T>
T limitedTo(T x, T lo, T hi) noexcept {
    const T atMost = hi < x ? hi : x;
    return lo > atMost ? lo : atMost;
}

// Entry (i, k) of A = I + w DᵀD: (DᵀD)(i, k) sums, over the difference rows
// r touching both i and k, the products of their weights 1, -2, 1.
double smootherEntry(int i, int k) noexcept {
    constexpr double kWeights[3] = {1.0, -2.0, 1.0};
    double dtd = 0.0;
    for (int r = 0; r < kBands - 2; ++r) {
        const int a = i - r;
        const int b = k - r;
        if (a >= 0 && a < 3 && b >= 0 && b < 3) dtd += kWeights[a] * kWeights[b];
    }
    return (i == k ? 1.0 : 0.0) + kSmoothingWeight * dtd;
}

}  // namespace

CurveComputation::CurveComputation() noexcept {
    for (int i = 0; i < kBands; ++i) tilt[i] = kTiltDbPerOctave * std::log2(std::exp2(i * (1.0 / 6)) * 20 / 1000);
    computeSmoothingMatrix();
    // A = U D Uᵀ from the last row up: with u2 = U(i,i+2), u1 = U(i,i+1),
    //   u2 D(i+2) = A(i,i+2),  u1 D(i+1) = A(i,i+1) - u2 D(i+2) U(i+1,i+2),
    //   D(i) = A(i,i) - u2² D(i+2) - u1² D(i+1).
    // A is well conditioned (eigenvalues between 1 and 5), so this is as
    // accurate as the dense inverse.
    double diagonal[kBands];
    for (int i = kBands - 1; i >= 0; --i) {
        const bool two = i + 2 < kBands;
        const bool one = i + 1 < kBands;
        const double u2 = two ? smootherEntry(i, i + 2) / diagonal[i + 2] : 0.0;
        const double u1 =
            one ? (smootherEntry(i, i + 1) - (two ? u2 * diagonal[i + 2] * smootherElimination[i + 1].next : 0.0)) /
                      diagonal[i + 1]
                : 0.0;
        diagonal[i] =
            smootherEntry(i, i) - (two ? u2 * u2 * diagonal[i + 2] : 0.0) - (one ? u1 * u1 * diagonal[i + 1] : 0.0);
        smootherElimination[i] = {u1, u2};
    }
    for (int i = 0; i < kBands; ++i) {
        smootherSubstitution[i].inverseDiagonal = 1.0 / diagonal[i];
        smootherSubstitution[i].previous = i >= 1 ? smootherElimination[i - 1].next : 0.0;
        smootherSubstitution[i].beforePrevious = i >= 2 ? smootherElimination[i - 2].afterNext : 0.0;
    }
    // Forward elimination of M(i-1) + 4 Mi + M(i+1) = r_i, i = 1..59 (rows 0
    // and 60 are M = 0 and take no part).
    for (int i = 0; i < kBands; ++i) {
        splineFactor[i] = 0.0;
        splinePivot[i] = i >= 1 && i < kBands - 1 ? 4.0 : 1.0;
    }
    for (int i = 2; i < kBands - 1; ++i) {
        splineFactor[i] = 1.0 / splinePivot[i - 1];
        splinePivot[i] -= splineFactor[i];
    }
    for (float& point : curve) point = kCurveFloorDb;
    for (int j = 0; j < kPointCount; ++j) {
        const double t = pointPosition(j);
        int k = static_cast<int>(t);
        if (k > kBands - 2) k = kBands - 2;
        const double h = t - k;
        const double u = 1.0 - h;
        pointWeights[j] = {k, u, h, u * u * u - u, h * h * h - h};
    }
}

void CurveComputation::computeSmoothingMatrix() noexcept {
    double (&m)[kBands][kBands] = smoothingMatrix;
    for (int i = 0; i < kBands; ++i) {
        for (int k = 0; k < kBands; ++k) m[i][k] = smootherEntry(i, k);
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
}

void CurveComputation::reset() noexcept {
    for (float& point : curve) point = kCurveFloorDb;
    line = kCurveFloorDb;
    rmsLevel = kRmsFloorDb;
    for (double& level : smoothedLevels) level = kLevelFloor;
    curveIsCurrent = false;
}

void CurveComputation::computeCurve(const SpectrumAnalyzer::Levels& levels) noexcept {
    if (!curveIsCurrent || !sameLevels(levels)) {
        keepLevels(levels);
        // smoothedLevels holds the tilted levels, then the eliminated ones,
        // then the smoothed ones: each step replaces band i by its own result.
        tiltedLevels(levels, smoothedLevels);
        eliminateSmoother(smoothedLevels);
        substituteSmoother(smoothedLevels);
        double second[kBands];
        splineSecondDerivatives(smoothedLevels, second);
        for (int j = 0; j < kPointCount; ++j) unlimitedCurve[j] = pointValue(j, smoothedLevels, second);
        for (int j = 0; j < kPointCount; ++j) {
            curve[j] = limitedTo(static_cast<float>(unlimitedCurve[j]), kCurveFloorDb, kCurveCeilingDb);
        }
        unlimitedLine = lineMean();
        curveIsCurrent = true;
    }
    const bool audible = levels.hasData && levels.overallLevel > kQuietLevel;
    line = audible ? limitedTo(static_cast<float>(unlimitedLine), kCurveFloorDb, kCurveCeilingDb) : kCurveFloorDb;
    rmsLevel = audible ? limitedTo(static_cast<float>(levels.overallLevel), kRmsFloorDb, eqparam::kRmsCeilingDb)
                       : kRmsFloorDb;
}

// Whether the curve's input is bit for bit that of the last computation.
// Without data the band levels play no part.
bool CurveComputation::sameLevels(const SpectrumAnalyzer::Levels& levels) const noexcept {
    if (levels.hasData != keptHasData) return false;
    return !levels.hasData || std::memcmp(levels.bandLevels, keptBandLevels, sizeof keptBandLevels) == 0;
}

void CurveComputation::keepLevels(const SpectrumAnalyzer::Levels& levels) noexcept {
    keptHasData = levels.hasData;
    if (levels.hasData) std::memcpy(keptBandLevels, levels.bandLevels, sizeof keptBandLevels);
}

// a_i: the band levels tilted and limited to -140..20 dB; all -140 dB
// without data.
void CurveComputation::tiltedLevels(const SpectrumAnalyzer::Levels& levels, double* tilted) const noexcept {
    if (!levels.hasData) {
        for (int i = 0; i < kBands; ++i) tilted[i] = kLevelFloor;
        return;
    }
    for (int i = 0; i < kBands; ++i) tilted[i] = limitedTo(levels.bandLevels[i] + tilt[i], kLevelFloor, kLevelCeiling);
}

// y = U⁻¹ a, from band 60 down.
void CurveComputation::eliminateSmoother(double* y) const noexcept {
    double after1 = 0.0;  // y_(i+1)
    double after2 = 0.0;  // y_(i+2)
    for (int i = kBands - 1; i >= 0; --i) {
        const SmootherElimination& u = smootherElimination[i];
        const double value = multiplySubtract(u.afterNext, after2, multiplySubtract(u.next, after1, y[i]));
        y[i] = value;
        after2 = after1;
        after1 = value;
    }
}

// c = D⁻¹ U⁻ᵀ y from band 0 up: the same c as smoothingMatrix · a up to
// rounding.
void CurveComputation::substituteSmoother(double* c) const noexcept {
    double before1 = 0.0;  // c_(i-1)
    double before2 = 0.0;  // c_(i-2)
    for (int i = 0; i < kBands; ++i) {
        const SmootherSubstitution& u = smootherSubstitution[i];
        const double value =
            multiplySubtract(u.beforePrevious, before2, multiplySubtract(u.previous, before1, c[i] * u.inverseDiagonal));
        c[i] = value;
        before2 = before1;
        before1 = value;
    }
}

// The natural spline's second derivatives M through the smoothed levels c:
// M0 = M60 = 0 and M(i-1) + 4 Mi + M(i+1) = 6 (c(i-1) - 2 ci + c(i+1)) for
// i = 1..59, a tridiagonal system eliminated forward (the right-hand sides
// kept where M will be) and substituted back.
void CurveComputation::splineSecondDerivatives(const double* c, double* second) const noexcept {
    double eliminated = 0.0;
    for (int i = 1; i < kBands - 1; ++i) {
        const double r = 6.0 * (c[i - 1] - 2.0 * c[i] + c[i + 1]);
        eliminated = r - splineFactor[i] * eliminated;
        second[i] = eliminated;
    }
    second[0] = 0.0;
    second[kBands - 1] = 0.0;
    for (int i = kBands - 2; i >= 1; --i) second[i] = (second[i] - second[i + 1]) / splinePivot[i];
}

// s = u c_k + h c_(k+1) + ((u³ - u) M_k + (h³ - h) M_(k+1)) / 6.
double CurveComputation::pointValue(int point, const double* c, const double* second) const noexcept {
    const PointWeights& w = pointWeights[point];
    const int k = w.band;
    const double linear = c[k] * w.low + c[k + 1] * w.high;
    const double cubic = second[k] * w.cubicLow + second[k + 1] * w.cubicHigh;
    return linear + cubic / 6.0;
}

// The mean of the line's points before they are limited, summed in order.
double CurveComputation::lineMean() const noexcept {
    double sum = 0.0;
    for (int j = lineFirstPoint; j <= lineLastPoint; ++j) sum += unlimitedCurve[j];
    return sum / (lineLastPoint - lineFirstPoint + 1);
}

}  // namespace veltra
