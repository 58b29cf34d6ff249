// The one-value-at-a-time steps of the analyser's loops where the transform
// keeps its arrays split into a real and an imaginary array (x86_64, aarch64): the
// ends the vector loops leave, with the same arithmetic, and the bins that
// sit on a quarter's edge.
#pragma once

#include <algorithm>

#include "dsp/analyser/SpectrumKernels.h"

namespace veltra {

namespace spectrumkernels::split {

// |Z[k]|² + |Z[4096 - k]|², each squared magnitude summed first.
inline double binPower(const stagedfft::Workspace& work, int k) noexcept {
    const int z = stagedfft::slot(k);
    const int m = stagedfft::slot((stagedfft::kLength - k) & (stagedfft::kLength - 1));
    const double* re = work.real;
    const double* im = work.imag;
    return (re[z] * re[z] + im[z] * im[z]) + (re[m] * re[m] + im[m] * im[m]);
}

// Frame i of the two channels widened into the rings, L² + R² added to sum
// (position + i) mod 8.
inline void takeSample(const float* left, const float* right, int i, double* outLeft, double* outRight,
                       double* energy, int position) noexcept {
    const double l = static_cast<double>(left[i]);
    const double r = static_cast<double>(right[i]);
    outLeft[i] = l;
    outRight[i] = r;
    energy[(position + i) & (kEnergySums - 1)] += l * l + r * r;
}

// Z = L + jR, so L[k] = (Z[k] + conj Z[-k]) / 2 and R[k] = (Z[k] - conj Z[-k]) / 2j,
// and the mean of the two channels' power is (|Z[k]|^2 + |Z[-k]|^2) / 4: the
// cross terms cancel. Bins 0, 1024 and 2048 one at a time; the runs between
// (mirrors in the last quarter, then in the third) by powerRun(work, power,
// first, end).
template <typename PowerRun>
inline void binPowers(const stagedfft::Workspace& work, double* power, int first, int end,
                      PowerRun powerRun) noexcept {
    using stagedfft::kLength;
    using stagedfft::kQuarter;
    for (int k : {0, kQuarter, kLength / 2})
        if (first <= k && k < end) power[k] = binPower(work, k);
    powerRun(work, power, std::max(first, 1), std::min(end, kQuarter));
    powerRun(work, power, std::max(first, kQuarter + 1), std::min(end, kLength / 2));
}

}  // namespace spectrumkernels::split

}  // namespace veltra
