// The analyser's loops on 32-bit ARM: the bulk in SpectrumKernelsVfp.S,
// several values a step (the bin powers and band sums in
// SpectrumKernelsVfpD32.S on cores with thirty-two double registers,
// VfpRegisters.h); here the ends the steps leave, one value at a time with
// the same arithmetic. The rings' samples and the transform's complex
// values are (left, right) and (re, im) pairs.
#include "dsp/analyser/SpectrumKernels.h"

#if defined(__arm__)

#include <algorithm>

#include "dsp/analyser/VfpRegisters.h"

namespace veltra {

extern "C" {
void analyserVfpTakeSamples(const float* left, const float* right, double* ring, double* energy, int steps) noexcept;
void analyserVfpBinPowers(const double* z, const double* mirrorEnd, double* power, int steps) noexcept;
double analyserVfpWeightedSum(const double* weights, const double* values, int count) noexcept;
void analyserVfpD32BinPowers(const double* z, const double* mirrorEnd, double* power, int steps) noexcept;
double analyserVfpD32WeightedSum(const double* weights, const double* values, int count) noexcept;
}

namespace spectrumkernels {
namespace {

using stagedfft::kLength;
using stagedfft::kQuarter;
using stagedfft::slot;

constexpr int kSumMask = kEnergySums - 1;
constexpr int kFramesPerStep = 8;

double binPower(const double* z, int k) noexcept {
    const double* a = z + 2 * slot(k);
    const double* b = z + 2 * slot((kLength - k) & (kLength - 1));
    return (a[0] * a[0] + a[1] * a[1]) + (b[0] * b[0] + b[1] * b[1]);
}

// Bins [first, end) within 1 .. 1023 (mirrors in the last quarter) or
// 1025 .. 2047 (the third), in steps of four (eight with thirty-two
// registers); a count that is no multiple of the step ends with an
// overlapping step (the same values once more).
void powerRun(const double* z, double* power, int first, int end) noexcept {
    const bool wide = vfpregisters::wide();
    const int step = wide ? 8 : 4;
    const int count = end - first;
    if (count < step) {
        for (int k = first; k < end; ++k) power[k] = binPower(z, k);
        return;
    }
    // From the pair just past bin 4096 - from downwards.
    auto steps = [&](int from, int n) {
        (wide ? analyserVfpD32BinPowers : analyserVfpBinPowers)(z + 2 * slot(from),
                                                                 z + 2 * (slot(kLength - from) + 1), power + from, n);
    };
    const int shift = wide ? 3 : 2;
    steps(first, count >> shift);
    if ((count & (step - 1)) != 0) steps(end - step, 1);
}

[[gnu::noinline]] void takeSamplesUnaligned(const float* left, const float* right, int count, double* ring,
                                            double* energy, int position) noexcept {
    auto single = [&](int i) {
        const double l = static_cast<double>(left[i]);
        const double r = static_cast<double>(right[i]);
        ring[2 * i] = l;
        ring[2 * i + 1] = r;
        energy[(position + i) & kSumMask] += l * l + r * r;
    };
    int i = 0;
    for (; i < count && ((position + i) & kSumMask) != 0; ++i) single(i);
    const int steps = (count - i) / kFramesPerStep;
    if (steps > 0) {
        analyserVfpTakeSamples(left + i, right + i, ring + 2 * i, energy, steps);
        i += steps * kFramesPerStep;
    }
    for (; i < count; ++i) single(i);
}

}  // namespace

// Calls of a multiple of eight frames at a multiple of eight go straight to
// the loop (a tail call).
void takeSamples(const float* left, const float* right, int count, double* ring, double*, double* energy,
                 int position) noexcept {
    if (((count | position) & kSumMask) == 0 && count > 0)
        analyserVfpTakeSamples(left, right, ring, energy, count / kFramesPerStep);
    else
        takeSamplesUnaligned(left, right, count, ring, energy, position);
}

void binPowers(const stagedfft::Workspace& work, double* power, int first, int end) noexcept {
    const double* z = work.real;
    for (int k : {0, kQuarter, kLength / 2})
        if (first <= k && k < end) power[k] = binPower(z, k);
    powerRun(z, power, std::max(first, 1), std::min(end, kQuarter));
    powerRun(z, power, std::max(first, kQuarter + 1), std::min(end, kLength / 2));
}

double weightedSum(const double* weights, const double* values, int count) noexcept {
    return (vfpregisters::wide() ? analyserVfpD32WeightedSum : analyserVfpWeightedSum)(weights, values, count);
}

}  // namespace spectrumkernels

}  // namespace veltra

#endif
