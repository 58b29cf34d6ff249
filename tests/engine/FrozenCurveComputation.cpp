#include "FrozenCurveComputation.h"

#include <cmath>
#include <cstdint>

#include "dsp/DoublePair.h"
#include "dsp/analyser/SpectrumAnalyzer.h"

using namespace veltra;

namespace {

constexpr int kBands = FrozenCurveComputation::kBandCount;
constexpr double kSmoothingWeight = 0.25;
constexpr double kTiltDbPerOctave = FrozenCurveComputation::kTiltDbPerOctave;
constexpr double kLevelCeiling = 20.0;
constexpr double kLevelFloor = -140.0;
// Below this overall level there is nothing worth a line or a meter reading.
constexpr double kQuietLevel = -100.0;

float limited(double value, float lo, float hi) noexcept {
    const auto v = static_cast<float>(value);
    return v < lo ? lo : (v > hi ? hi : v);
}

// c - a b: fused (one rounding) where the core has the instruction, so each
// step of the smoother's substitutions is one instruction on aarch64.
inline double mulSub(double a, double b, double c) noexcept {
#if defined(__aarch64__)
    return std::fma(-a, b, c);
#else
    return c - a * b;
#endif
}

// The pair-wise pieces the curve needs beyond DoublePair's lane-wise
// arithmetic; each gives the bits of the scalar expression it replaces.
#if defined(__aarch64__)
// (a0 + a1, b0 + b1)
DoublePair laneSums(DoublePair a, DoublePair b) noexcept { return {vpaddq_f64(a.v, b.v)}; }
// x > hi ? hi : (x < lo ? lo : x), lane by lane (NaN stays NaN).
DoublePair limitedPair(DoublePair x, double lo, double hi) noexcept {
    return {vmaxq_f64(vdupq_n_f64(lo), vminq_f64(vdupq_n_f64(hi), x.v))};
}
// Four values to single precision, each limited to lo..hi, stored at out.
void storeLimited(DoublePair first, DoublePair second, float lo, float hi, float* out) noexcept {
    const float32x4_t v = vcvt_high_f32_f64(vcvt_f32_f64(first.v), second.v);
    vst1q_f32(out, vmaxq_f32(vdupq_n_f32(lo), vminq_f32(vdupq_n_f32(hi), v)));
}
#elif defined(__SSE2__)
DoublePair laneSums(DoublePair a, DoublePair b) noexcept {
    return {_mm_add_pd(_mm_unpacklo_pd(a.v, b.v), _mm_unpackhi_pd(a.v, b.v))};
}
// min(hi, x) is hi < x ? hi : x, so a NaN passes through, as in the scalar form.
DoublePair limitedPair(DoublePair x, double lo, double hi) noexcept {
    return {_mm_max_pd(_mm_set1_pd(lo), _mm_min_pd(_mm_set1_pd(hi), x.v))};
}
void storeLimited(DoublePair first, DoublePair second, float lo, float hi, float* out) noexcept {
    const __m128 v = _mm_movelh_ps(_mm_cvtpd_ps(first.v), _mm_cvtpd_ps(second.v));
    _mm_storeu_ps(out, _mm_max_ps(_mm_set1_ps(lo), _mm_min_ps(_mm_set1_ps(hi), v)));
}
#else
DoublePair laneSums(DoublePair a, DoublePair b) noexcept { return {a.l + a.h, b.l + b.h}; }
double limitedValue(double x, double lo, double hi) noexcept { return x > hi ? hi : (x < lo ? lo : x); }
DoublePair limitedPair(DoublePair x, double lo, double hi) noexcept {
    return {limitedValue(x.l, lo, hi), limitedValue(x.h, lo, hi)};
}
void storeLimited(DoublePair first, DoublePair second, float lo, float hi, float* out) noexcept {
    out[0] = limited(first.l, lo, hi);
    out[1] = limited(first.h, lo, hi);
    out[2] = limited(second.l, lo, hi);
    out[3] = limited(second.h, lo, hi);
}
#endif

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

FrozenCurveComputation::FrozenCurveComputation() noexcept {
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
    // Forward elimination of M(i-1) + 4 Mi + M(i+1) = r_i, i = 1..59.
    double splineFactor[kBands] = {};
    for (int i = 1; i < kBands - 1; ++i) splinePivot[i] = 4.0;
    for (int i = 2; i < kBands - 1; ++i) {
        splineFactor[i] = 1.0 / splinePivot[i - 1];
        splinePivot[i] -= splineFactor[i];
    }
    for (int i = 0; i < kBands; ++i) {
        smootherSubstitution[i].inverseDiagonal = 1.0 / diagonal[i];
        smootherSubstitution[i].previous = i >= 1 ? smootherElimination[i - 1].next : 0.0;
        smootherSubstitution[i].beforePrevious = i >= 2 ? smootherElimination[i - 2].afterNext : 0.0;
        smootherSubstitution[i].splineFactor = i >= 1 ? splineFactor[i - 1] : 0.0;
    }
    for (float& point : curve) point = kCurveFloorDb;
    for (int j = 0; j < kPointCount; ++j) {
        const double t = pointPosition(j);
        int k = static_cast<int>(t);
        if (k > kBands - 2) k = kBands - 2;
        const double h = t - k;
        const double u = 1.0 - h;
        pointOffset[j] = static_cast<std::int32_t>(k * static_cast<int>(sizeof(double)));
        pointWeights[j] = {u, h, u * u * u - u, h * h * h - h};
    }
}

void FrozenCurveComputation::computeSmoothingMatrix() noexcept {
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

void FrozenCurveComputation::reset() noexcept {
    for (float& point : curve) point = kCurveFloorDb;
    line = kCurveFloorDb;
    rmsLevel = kRmsFloorDb;
    for (double& level : smoothedLevels) level = kLevelFloor;
}

void FrozenCurveComputation::computeCurve(const SpectrumAnalyzer::Levels& levels) noexcept {
    const bool hasData = levels.hasData;
    const double* const bandLevels = levels.bandLevels;

    // Tilted levels a, limited to -140..20 dB, and the smoother's elimination
    // y = U⁻¹ a, from band 60 down, two bands at a time (band 0 last, alone).
    // y is kept where c will be: the substitution replaces y_i by c_i.
    double* const c = smoothedLevels;
    double* const y = smoothedLevels;
    {
        double after1 = 0.0;  // y_(i+1)
        double after2 = 0.0;  // y_(i+2)
        const auto step = [&](double a, int i) noexcept {
            const SmootherElimination& u = smootherElimination[i];
            const double value = mulSub(u.afterNext, after2, mulSub(u.next, after1, a));
            y[i] = value;
            after2 = after1;
            after1 = value;
        };
        const auto tilted = [&](int i) noexcept {
            return hasData ? limitedPair(DoublePair::load(bandLevels + i) + DoublePair::load(tilt + i), kLevelFloor,
                                         kLevelCeiling)
                           : DoublePair::splat(kLevelFloor);
        };
        for (int i = kBands - 2; i >= 1; i -= 2) {
            const DoublePair a = tilted(i);
            step(a.high(), i + 1);
            step(a.low(), i);
        }
        step(tilted(0).low(), 0);
    }

    // The smoother's substitution c = D⁻¹ U⁻ᵀ y from band 0 up (the same c as
    // smoothingMatrix · a up to rounding), and with it, two bands behind, the
    // natural spline's right-hand side 6 (c(i-1) - 2 ci + c(i+1)) and its
    // forward elimination: M0 = M60 = 0 and M(i-1) + 4 Mi + M(i+1) = that
    // for i = 1..59, a tridiagonal system with diagonal 4.
    // The right-hand side is kept where M will be: the back substitution
    // replaces rhs_i by M_i.
    double second[kBands];
    double* const rhs = second;
    {
        double before2 = 0.0;     // c_(i-2)
        double before1 = 0.0;     // c_(i-1)
        double eliminated = 0.0;  // rhs_(i-2), eliminated
        const auto smoothed = [&](int i) noexcept {
            const SmootherSubstitution& u = smootherSubstitution[i];
            const double value = mulSub(u.beforePrevious, before2, mulSub(u.previous, before1, y[i] * u.inverseDiagonal));
            c[i] = value;
            return value;
        };
        // Row i - 1 of the spline system, from c(i-2), c(i-1) and c(i).
        const auto splineRow = [&](int i, double value) noexcept {
            const double r = 6.0 * (before2 - 2.0 * before1 + value);
            eliminated = r - smootherSubstitution[i].splineFactor * eliminated;
            rhs[i - 1] = eliminated;
            before2 = before1;
            before1 = value;
        };
        // Bands 0 and 1 and row 1 have nothing before them (their terms are
        // products with zero, and x - 0 is x).
        before2 = y[0] * smootherSubstitution[0].inverseDiagonal;
        c[0] = before2;
        before1 = mulSub(smootherSubstitution[1].previous, before2, y[1] * smootherSubstitution[1].inverseDiagonal);
        c[1] = before1;
        const double c2 = smoothed(2);
        eliminated = 6.0 * (before2 - 2.0 * before1 + c2);
        rhs[1] = eliminated;
        before2 = before1;
        before1 = c2;
        static_assert((kBands - 5) % 4 == 0);
        for (int i = 3; i < kBands - 2; i += 4) {
            splineRow(i, smoothed(i));
            splineRow(i + 1, smoothed(i + 1));
            splineRow(i + 2, smoothed(i + 2));
            splineRow(i + 3, smoothed(i + 3));
        }
        splineRow(kBands - 2, smoothed(kBands - 2));
        splineRow(kBands - 1, smoothed(kBands - 1));
    }
    second[0] = 0.0;
    second[kBands - 1] = 0.0;
    second[kBands - 2] = rhs[kBands - 2] / splinePivot[kBands - 2];
    static_assert((kBands - 3) % 4 == 2);
    for (int i = kBands - 3; i >= 4; i -= 4) {
        second[i] = (rhs[i] - second[i + 1]) / splinePivot[i];
        second[i - 1] = (rhs[i - 1] - second[i]) / splinePivot[i - 1];
        second[i - 2] = (rhs[i - 2] - second[i - 1]) / splinePivot[i - 2];
        second[i - 3] = (rhs[i - 3] - second[i - 2]) / splinePivot[i - 3];
    }
    second[2] = (rhs[2] - second[3]) / splinePivot[2];
    second[1] = (rhs[1] - second[2]) / splinePivot[1];

    // s = u c_k + h c_(k+1) + ((u³ - u) M_k + (h³ - h) M_(k+1)) / 6, for
    // four points at a time: (c_k, c_(k+1)) and (M_k, M_(k+1)) load as pairs,
    // are weighted lane by lane and summed across. The line sums the
    // unlimited values of its points in order, straight from the registers.
    static_assert(kPointCount % 4 == 0);
    const DoublePair six = DoublePair::splat(6.0);
    const auto at = [](const double* base, std::int32_t offset) noexcept {
        return DoublePair::load(reinterpret_cast<const double*>(reinterpret_cast<std::uintptr_t>(base) +
                                                                static_cast<std::uintptr_t>(offset)));
    };
    const auto pair = [&](int j) noexcept {
        const std::int32_t k0 = pointOffset[j];
        const std::int32_t k1 = pointOffset[j + 1];
        const PointWeights& w0 = pointWeights[j];
        const PointWeights& w1 = pointWeights[j + 1];
        const DoublePair linear = laneSums(at(c, k0) * DoublePair::load(&w0.low), at(c, k1) * DoublePair::load(&w1.low));
        const DoublePair cubic = laneSums(at(second, k0) * DoublePair::load(&w0.cubicLow),
                                          at(second, k1) * DoublePair::load(&w1.cubicLow));
        return linear + cubic / six;
    };
    double lineSum = 0.0;
    const auto group = [&](int j, int lineFrom, int lineTo) noexcept {
        const DoublePair front = pair(j);
        const DoublePair back = pair(j + 2);
        storeLimited(front, back, kCurveFloorDb, kCurveCeilingDb, curve + j);
        unlimitedCurve[j] = front.low();
        unlimitedCurve[j + 1] = front.high();
        unlimitedCurve[j + 2] = back.low();
        unlimitedCurve[j + 3] = back.high();
        if (lineFrom <= 0 && lineTo >= 0) lineSum += front.low();
        if (lineFrom <= 1 && lineTo >= 1) lineSum += front.high();
        if (lineFrom <= 2 && lineTo >= 2) lineSum += back.low();
        if (lineFrom <= 3 && lineTo >= 3) lineSum += back.high();
    };
    // Groups before, at the start of, inside, at the end of and after the
    // line's points.
    constexpr int kLineStart = lineFirstPoint / 4 * 4;
    constexpr int kLineEnd = lineLastPoint / 4 * 4;
    static_assert(kLineStart < kLineEnd);
    for (int j = 0; j < kLineStart; j += 4) group(j, 4, -1);
    group(kLineStart, lineFirstPoint - kLineStart, 3);
    for (int j = kLineStart + 4; j < kLineEnd; j += 4) group(j, 0, 3);
    group(kLineEnd, 0, lineLastPoint - kLineEnd);
    for (int j = kLineEnd + 4; j < kPointCount; j += 4) group(j, 4, -1);

    const bool audible = hasData && levels.overallLevel > kQuietLevel;
    line = audible ? limited(lineSum / (lineLastPoint - lineFirstPoint + 1), kCurveFloorDb, kCurveCeilingDb)
                   : kCurveFloorDb;
    rmsLevel = audible ? limited(levels.overallLevel, kRmsFloorDb, eqparam::kRmsCeilingDb) : kRmsFloorDb;
}
