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

class CurveComputation {
public:
    static constexpr int kBandCount = SpectrumAnalyzer::kBandCount;
    static constexpr int kPointCount = eqparam::kCurvePointCount;
    static constexpr float kCurveFloorDb = eqparam::kCurveFloorDb;
    static constexpr float kCurveCeilingDb = eqparam::kCurveCeilingDb;
    static constexpr float kRmsFloorDb = eqparam::kRmsFloorDb;

    CurveComputation() noexcept;

    // smoothingMatrix = (I + 0.25 DᵀD)⁻¹, D the 59 × 61 second-difference
    // matrix, by Gauss-Jordan elimination without pivoting (the matrix is
    // symmetric positive definite and diagonally dominant enough).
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
    // Entry (row, column) of the smoothing matrix.
    double smoothing(int row, int column) const noexcept { return smoothingMatrix[row][column]; }

private:
    double smoothingMatrix[kBandCount][kBandCount];
    double smoothedLevels[kBandCount] = {};
    float curve[kPointCount];
    float line = kCurveFloorDb;
    float rmsLevel = kRmsFloorDb;
    std::int32_t lineFirstPoint = 23;  // 107 Hz
    std::int32_t lineLastPoint = 85;   // 9.87 kHz

    // 4.5 log2(f_i / 1000 Hz) for band centre f_i = 20 · 2^(i/6) Hz.
    double tilt[kBandCount];
    // The smoothing matrix by columns: the product then runs as 61
    // independent sums (each still in the order k = 0..60, so the bits are
    // those of the row-by-row sum) instead of one long chain of additions.
    // Columns are padded with zeros to 64 rows, so the rows go eight at a time.
    static constexpr int kPaddedBands = 64;
    double smoothingColumns[kBandCount][kPaddedBands];
    // The spline system's elimination depends on nothing measured: its
    // pivots and multipliers are worked out once.
    double splinePivot[kBandCount];
    double splineFactor[kBandCount];
    // Where each curve point falls between bands k and k + 1 (h = t - k,
    // u = 1 - h) and its spline weights u³ - u and h³ - h, worked out once.
    std::int32_t pointBand[kPointCount];
    double pointHigh[kPointCount];
    double pointLow[kPointCount];
    double pointCubicHigh[kPointCount];
    double pointCubicLow[kPointCount];
};
