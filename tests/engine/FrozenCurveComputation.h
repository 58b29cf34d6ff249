// The curve computation as it was before it was written as plain loops: the
// same design, hand-unrolled, with the tilt, the spline's points and the
// limits in two-double vectors (NEON on aarch64, SSE2 on x86_64). Kept
// unchanged, so the test can show that the plain code gives the same bits
// on every target. Its own comments below are those it had in the product;
// only unlimitedCurvePoints is new, so the comparison sees the values before
// they are rounded to single precision.
//
// Turns the analyser's 61 sixth-octave band levels into what the host draws:
// a 96-point curve from 20 Hz to 20480 Hz (19 points every two octaves), its
// mean over the midrange ("Line") and the overall level ("RMS").
//
// The levels are tilted by +4.5 dB per octave around 1 kHz (a spectrum that
// falls like music shows flat), smoothed by a Whittaker smoother (weight
// 0.25 on the second differences) and interpolated by a natural cubic spline.
// A straight line in band number passes through all three unchanged.
//
// computeSmoothingMatrix runs once, in the engine's constructor; computeCurve
// runs on the audio thread, at most every 20 ms, and allocates nothing.
#pragma once

#include <cstdint>

#include "dsp/analyser/SpectrumAnalyzer.h"
#include "engine/EqualizerParameters.h"

using namespace veltra;

class FrozenCurveComputation {
public:
    static constexpr int kBandCount = SpectrumAnalyzer::kBandCount;
    static constexpr int kPointCount = eqparam::kCurvePointCount;
    static constexpr float kCurveFloorDb = eqparam::kCurveFloorDb;
    static constexpr float kCurveCeilingDb = eqparam::kCurveCeilingDb;
    static constexpr float kRmsFloorDb = eqparam::kRmsFloorDb;
    // The band levels' tilt around 1 kHz: a spectrum falling by this much per
    // octave draws flat (the command-line host prints it on its plots).
    static constexpr double kTiltDbPerOctave = 4.5;

    FrozenCurveComputation() noexcept;

    // smoothingMatrix = (I + 0.25 DᵀD)⁻¹, D the 59 × 61 second-difference
    // matrix, by Gauss-Jordan elimination without pivoting (the matrix is
    // symmetric positive definite and diagonally dominant enough). The curve
    // itself is computed by a banded solve with the same matrix (equal to the
    // product with smoothingMatrix up to rounding); the matrix stays for
    // inspection.
    void computeSmoothingMatrix() noexcept;

    // Silence: curve and line at -70 dB, the meter at -90 dB, the smoothed
    // levels at the analyser's -140 dB floor.
    void reset() noexcept;

    // New curve, line and RMS level from the analyser's current levels.
    void computeCurve(const SpectrumAnalyzer::Levels& levels) noexcept;

    // Band coordinate of curve point j: 12 j / 19.
    static double pointPosition(int point) noexcept { return 12.0 * point / 19.0; }

    // The last computation's results.
    const float* curvePoints() const noexcept { return curve; }  // kPointCount values, dB
    float lineLevel() const noexcept { return line; }
    float meterLevel() const noexcept { return rmsLevel; }
    const double* unlimitedCurvePoints() const noexcept { return unlimitedCurve; }
    // The smoothed tilted levels the curve passes through (kBandCount values, dB).
    const double* smoothedBandLevels() const noexcept { return smoothedLevels; }
    // Entry (row, column) of the smoothing matrix.
    double smoothing(int row, int column) const noexcept { return smoothingMatrix[row][column]; }

private:
    double smoothingMatrix[kBandCount][kBandCount];
    double smoothedLevels[kBandCount] = {};
    double unlimitedCurve[kPointCount] = {};
    float curve[kPointCount];
    float line = kCurveFloorDb;
    float rmsLevel = kRmsFloorDb;
    // The points the line averages, fixed (so the point loop knows, as it is
    // compiled, which of its values the line sums).
    static constexpr std::int32_t lineFirstPoint = 23;  // 107 Hz
    static constexpr std::int32_t lineLastPoint = 85;   // 9.87 kHz

    // 4.5 log2(f_i / 1000 Hz) for band centre f_i = 20 · 2^(i/6) Hz.
    double tilt[kBandCount];
    // The smoother's band matrix A = I + 0.25 DᵀD (pentadiagonal) as U D Uᵀ,
    // U unit upper triangular with two superdiagonals, worked out once: the
    // audio thread solves A c = a by an elimination from the top band down
    // and a substitution upwards, some 5 operations per band instead of a
    // 61-term sum for each. The substitution yields c from band 0 up, in the
    // order the spline's elimination needs it, so the two share one pass.
    // Elimination, i = 60 down to 0: y_i = a_i - U(i,i+1) y_(i+1) - U(i,i+2) y_(i+2).
    struct SmootherElimination {
        double next;       // U(i, i+1), 0 for i = 60
        double afterNext;  // U(i, i+2), 0 for i > 58
    };
    // Substitution, i = 0 up to 60: c_i = y_i / D_i - U(i-1,i) c_(i-1) - U(i-2,i) c_(i-2).
    // The same pass eliminates row i - 1 of the spline system, whose
    // multiplier rides along.
    struct SmootherSubstitution {
        double previous;         // U(i-1, i), 0 for i = 0
        double beforePrevious;   // U(i-2, i), 0 for i < 2
        double inverseDiagonal;  // 1 / D_i
        double splineFactor;     // the spline's multiplier of row i - 1 (0 for rows 0 and 1)
    };
    SmootherElimination smootherElimination[kBandCount];
    SmootherSubstitution smootherSubstitution[kBandCount];
    // The spline system's elimination depends on nothing measured: its
    // pivots and multipliers (in smootherSubstitution) are worked out once.
    double splinePivot[kBandCount];
    // Where each curve point falls between bands k and k + 1 (h = t - k,
    // u = 1 - h) and its spline weights u³ - u and h³ - h, worked out once,
    // laid out so that (low, high) and (cubicLow, cubicHigh) load as pairs.
    // k is kept as a byte offset, which the vector loads take without a shift.
    struct PointWeights {
        double low;        // u
        double high;       // h
        double cubicLow;   // u³ - u
        double cubicHigh;  // h³ - h
    };
    std::int32_t pointOffset[kPointCount];  // k in bytes: 8 k
    PointWeights pointWeights[kPointCount];
};
