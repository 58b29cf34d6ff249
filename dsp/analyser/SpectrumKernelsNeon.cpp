// The analyser's loops on aarch64: the bulk in SpectrumKernelsAarch64.S,
// eight values a step; here the ends the steps leave, one value at a time
// with the same arithmetic.
#include "dsp/analyser/SpectrumKernels.h"

#if defined(__aarch64__)

extern "C" {
void analyserNeonTakeSamples(const float* left, const float* right, double* ringLeft, double* ringRight,
                             double* energy, long steps) noexcept;
void analyserNeonBinPowers(const double* re, const double* im, const double* mirrorRe, const double* mirrorIm,
                           double* power, long steps) noexcept;
double analyserNeonWeightedSum(const double* weights, const double* values, long count) noexcept;
}

namespace spectrumkernels {
namespace {

using stagedfft::kLength;
using stagedfft::kQuarter;
using stagedfft::slot;

constexpr int kPartMask = kEnergyParts - 1;
constexpr int kStep = 8;

// Bins [first, end) whose mirrors lie in one quarter too, in steps of eight.
// Returns the first bin not done.
int powerSteps(const stagedfft::Workspace& work, double* power, int first, int end) noexcept {
    const long steps = (end - first) / kStep;
    if (steps > 0) {
        const int mirror = slot(kLength - first - (kStep - 1));
        analyserNeonBinPowers(work.real + slot(first), work.imag + slot(first), work.real + mirror, work.imag + mirror,
                              power + first, steps);
    }
    return first + static_cast<int>(steps) * kStep;
}

[[gnu::noinline]] void takeSamplesUnaligned(const float* left, const float* right, int count, double* outLeft,
                                            double* outRight, double* energy, int position) noexcept {
    auto single = [&](int i) {
        const double l = static_cast<double>(left[i]);
        const double r = static_cast<double>(right[i]);
        outLeft[i] = l;
        outRight[i] = r;
        energy[(position + i) & kPartMask] += l * l + r * r;
    };
    int i = 0;
    for (; i < count && ((position + i) & kPartMask) != 0; ++i) single(i);
    const long steps = (count - i) / kStep;
    if (steps > 0) {
        analyserNeonTakeSamples(left + i, right + i, outLeft + i, outRight + i, energy, steps);
        i += static_cast<int>(steps) * kStep;
    }
    for (; i < count; ++i) single(i);
}

}  // namespace

// Calls of a multiple of eight frames at a multiple of eight go straight to
// the loop (a tail call).
void takeSamples(const float* left, const float* right, int count, double* outLeft, double* outRight,
                 double* energy, int position) noexcept {
    if (((count | position) & kPartMask) == 0 && count > 0)
        analyserNeonTakeSamples(left, right, outLeft, outRight, energy, count / kStep);
    else
        takeSamplesUnaligned(left, right, count, outLeft, outRight, energy, position);
}

void binPowers(const stagedfft::Workspace& work, double* power) noexcept {
    auto single = [&](int k) {
        const int z = slot(k);
        const int m = slot((kLength - k) & (kLength - 1));
        const double* re = work.real;
        const double* im = work.imag;
        power[k] = ((re[z] * re[z] + im[z] * im[z]) + (re[m] * re[m] + im[m] * im[m]));
    };
    // Bins 1 .. 1023 mirror into the last quarter, 1025 .. 2047 into the
    // third.
    single(0);
    for (int k = powerSteps(work, power, 1, kQuarter); k <= kQuarter; ++k) single(k);
    for (int k = powerSteps(work, power, kQuarter + 1, kLength / 2); k <= kLength / 2; ++k) single(k);
}

double weightedSum(const double* weights, const double* values, int count) noexcept {
    return analyserNeonWeightedSum(weights, values, count);
}

}  // namespace spectrumkernels

#endif
