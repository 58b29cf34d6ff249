// The analyser's loops on aarch64: the bulk in SpectrumKernelsAarch64.S,
// eight values a step; here the ends the steps leave, one value at a time
// with the same arithmetic.
#include "dsp/analyser/SpectrumKernels.h"
#include "dsp/analyser/SpectrumKernelsSplit.h"

#if defined(__aarch64__)

#include <algorithm>

#include "dsp/FusedMultiplyAdd.h"

namespace veltra {

// The loops fuse their sums of products (fmla), as the target's arithmetic
// does.
static_assert(kFusedSteps);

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

constexpr int kSumMask = kEnergySums - 1;
constexpr int kStep = 8;

using split::binPower;

// Bins [first, end) within 1 .. 1023 (mirrors in the last quarter) or
// 1025 .. 2047 (the third), in steps of eight; a count that is no multiple
// of eight ends with an overlapping step (the same values once more).
void powerRun(const stagedfft::Workspace& work, double* power, int first, int end) noexcept {
    const int count = end - first;
    if (count < kStep) {
        for (int k = first; k < end; ++k) power[k] = binPower(work, k);
        return;
    }
    auto steps = [&](int from, long n) {
        const int mirror = slot(kLength - from - (kStep - 1));
        analyserNeonBinPowers(work.real + slot(from), work.imag + slot(from), work.real + mirror, work.imag + mirror,
                              power + from, n);
    };
    steps(first, count / kStep);
    if (count % kStep != 0) steps(end - kStep, 1);
}

[[gnu::noinline]] void takeSamplesUnaligned(const float* left, const float* right, int count, double* outLeft,
                                            double* outRight, double* energy, int position) noexcept {
    auto single = [&](int i) { split::takeSample(left, right, i, outLeft, outRight, energy, position); };
    int i = 0;
    for (; i < count && ((position + i) & kSumMask) != 0; ++i) single(i);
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
    if (((count | position) & kSumMask) == 0 && count > 0)
        analyserNeonTakeSamples(left, right, outLeft, outRight, energy, count / kStep);
    else
        takeSamplesUnaligned(left, right, count, outLeft, outRight, energy, position);
}

void binPowers(const stagedfft::Workspace& work, double* power, int first, int end) noexcept {
    split::binPowers(work, power, first, end, powerRun);
}

double weightedSum(const double* weights, const double* values, int count) noexcept {
    return analyserNeonWeightedSum(weights, values, count);
}

}  // namespace spectrumkernels

}  // namespace veltra

#endif
