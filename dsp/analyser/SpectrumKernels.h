// The analyser's per-sample and per-bin loops outside the transform, one
// implementation per kind of processor: SpectrumKernels.cpp (two-double
// vectors: x86_64 and anything without a better one), SpectrumKernelsNeon.cpp
// with SpectrumKernelsAarch64.S (aarch64) and SpectrumKernelsVfp.cpp with
// SpectrumKernelsVfp.S and SpectrumKernelsVfpD32.S (32-bit ARM).
#pragma once

#include "dsp/analyser/StagedFft.h"

namespace veltra {

namespace spectrumkernels {

constexpr int kEnergySums = 8;

// Widens frames 0 .. count - 1 of the two channels into the rings, frame n at
// index n (split arrays: left[n], right[n]; pairs: left[2n], left[2n + 1],
// right unused), and adds L² + R² of frame n, formed in double, to
// energy[(position + n) % 8]. Bit for bit the same sums on every target.
void takeSamples(const float* left, const float* right, int count, double* ringLeft, double* ringRight,
                 double* energy, int position) noexcept;

// power[k] = |Z[k]|² + |Z[4096 - k]|² for bins first <= k < end (within
// 0 .. 2048) of the spectrum Z (bins 0 and 2048 pair with themselves), each
// squared magnitude summed first.
void binPowers(const stagedfft::Workspace& work, double* power, int first, int end) noexcept;

// The sum of weights[e] values[e] for e < count, in several running sums.
double weightedSum(const double* weights, const double* values, int count) noexcept;

}  // namespace spectrumkernels

}  // namespace veltra
