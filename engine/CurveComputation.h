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
// runs on the audio thread, at most every 20 ms, and allocates nothing. It is
// plain code, each step in a function of its own: for work this rare,
// readable loops are worth their cost, which keeping the last levels (below)
// more than pays on average.
#pragma once

#include "dsp/analyser/SpectrumAnalyzer.h"
#include "engine/EqualizerParameters.h"

namespace veltra {

class CurveComputation {
public:
    static constexpr int kBandCount = SpectrumAnalyzer::kBandCount;
    static constexpr int kPointCount = eqparam::kCurvePointCount;
    static constexpr float kCurveFloorDb = eqparam::kCurveFloorDb;
    static constexpr float kCurveCeilingDb = eqparam::kCurveCeilingDb;
    static constexpr float kRmsFloorDb = eqparam::kRmsFloorDb;
    // The band levels' tilt around 1 kHz: a spectrum falling by this much per
    // octave draws flat (the command-line host prints it on its plots).
    static constexpr double kTiltDbPerOctave = 4.5;

    CurveComputation() noexcept;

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
    // The curve's values before they are limited to its range (kPointCount
    // values, dB); the line averages these.
    const double* unlimitedCurvePoints() const noexcept { return unlimitedCurve; }
    // The smoothed tilted levels the curve passes through (kBandCount values, dB).
    const double* smoothedBandLevels() const noexcept { return smoothedLevels; }
    // Entry (row, column) of the smoothing matrix.
    double smoothing(int row, int column) const noexcept { return smoothingMatrix[row][column]; }

private:
    double smoothingMatrix[kBandCount][kBandCount];
    double smoothedLevels[kBandCount] = {};
    // The analyser's levels change once a hop (2048 frames), the curve is
    // asked for every 20 ms (960 frames at 48 kHz): more than half of the
    // computations would see the levels of the one before. They are kept,
    // and the curve is worked out only when they change (the same input
    // gives the same bits); line and meter, which follow the overall level,
    // every time.
    double keptBandLevels[kBandCount] = {};
    bool keptHasData = false;
    bool curveIsCurrent = false;  // curve, unlimitedCurve and unlimitedLine belong to the kept levels
    double unlimitedLine = kCurveFloorDb;  // the mean of the line's points, unlimited
    double unlimitedCurve[kPointCount] = {};
    float curve[kPointCount];
    float line = kCurveFloorDb;
    float rmsLevel = kRmsFloorDb;
    // The points the line averages (107 Hz to 9.87 kHz).
    static constexpr int lineFirstPoint = 23;
    static constexpr int lineLastPoint = 85;

    // 4.5 log2(f_i / 1000 Hz) for band centre f_i = 20 · 2^(i/6) Hz.
    double tilt[kBandCount];
    // The smoother's band matrix A = I + 0.25 DᵀD (pentadiagonal) as U D Uᵀ,
    // U unit upper triangular with two superdiagonals, worked out once: the
    // audio thread solves A c = a by an elimination from the top band down
    // and a substitution upwards, some 5 operations per band instead of a
    // 61-term sum for each.
    // Elimination, i = 60 down to 0: y_i = a_i - U(i,i+1) y_(i+1) - U(i,i+2) y_(i+2).
    struct SmootherElimination {
        double next;       // U(i, i+1), 0 for i = 60
        double afterNext;  // U(i, i+2), 0 for i > 58
    };
    // Substitution, i = 0 up to 60: c_i = y_i / D_i - U(i-1,i) c_(i-1) - U(i-2,i) c_(i-2).
    // The zeros at the edges let every band take the same steps (x - 0 · 0 is x).
    struct SmootherSubstitution {
        double previous;         // U(i-1, i), 0 for i = 0
        double beforePrevious;   // U(i-2, i), 0 for i < 2
        double inverseDiagonal;  // 1 / D_i
    };
    SmootherElimination smootherElimination[kBandCount];
    SmootherSubstitution smootherSubstitution[kBandCount];
    // The spline system's elimination depends on nothing measured: its
    // multipliers (0 for rows 0 and 1) and pivots are worked out once.
    double splineFactor[kBandCount];
    double splinePivot[kBandCount];
    // Where each curve point falls between bands k and k + 1 (h = t - k,
    // u = 1 - h) and its spline weights u³ - u and h³ - h, worked out once.
    struct PointWeights {
        int band;          // k
        double low;        // u
        double high;       // h
        double cubicLow;   // u³ - u
        double cubicHigh;  // h³ - h
    };
    PointWeights pointWeights[kPointCount];

    // The steps of computeCurve, in order; each works on the arrays it names.
    bool sameLevels(const SpectrumAnalyzer::Levels& levels) const noexcept;
    void keepLevels(const SpectrumAnalyzer::Levels& levels) noexcept;
    void tiltedLevels(const SpectrumAnalyzer::Levels& levels, double* tilted) const noexcept;
    void eliminateSmoother(double* levelsToEliminated) const noexcept;
    void substituteSmoother(double* eliminatedToSmoothed) const noexcept;
    void splineSecondDerivatives(const double* smoothed, double* second) const noexcept;
    double pointValue(int point, const double* smoothed, const double* second) const noexcept;
    double lineMean() const noexcept;
};

}  // namespace veltra
