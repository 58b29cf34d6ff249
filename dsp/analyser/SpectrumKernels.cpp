// The analyser's loops on two-double vectors (DoublePair), the transform's
// arrays split into a real and an imaginary array.
#include "dsp/analyser/SpectrumKernels.h"
#include "dsp/analyser/SpectrumKernelsSplit.h"

#if !defined(__aarch64__) && !defined(__arm__)

#include <algorithm>

#include "dsp/DoublePair.h"

namespace veltra {

namespace spectrumkernels {
namespace {

using stagedfft::kLength;
using stagedfft::kQuarter;
using stagedfft::slot;

constexpr int kSumMask = kEnergySums - 1;

using split::binPower;

// Bins k, k + 1 against their mirrors 4096 - k, 4095 - k, for bins [first,
// end) within 1 .. 1023 (mirrors in the last quarter) or 1025 .. 2047 (the
// third): two at a time, an odd count ending with an overlapping pair (the
// same values once more).
void powerRun(const stagedfft::Workspace& work, double* power, int first, int end) noexcept {
    const int count = end - first;
    if (count <= 1) {
        if (count == 1) power[first] = binPower(work, first);
        return;
    }
    // Mirrors from mRe[-t], mIm[-t], the pair the other way round.
    const int z = slot(first);
    const int m = slot(kLength - 1 - first);
    const double* zRe = work.real + z;
    const double* zIm = work.imag + z;
    const double* mRe = work.real + m;
    const double* mIm = work.imag + m;
    double* out = power + first;
    auto pair = [&](int t) {
        const DoublePair zr = DoublePair::load(zRe + t);
        const DoublePair zi = DoublePair::load(zIm + t);
        const DoublePair mr = DoublePair::load(mRe - t);
        const DoublePair mi = DoublePair::load(mIm - t);
        (mulAdd(zi, zi, zr * zr) + swapped(mulAdd(mi, mi, mr * mr))).store(out + t);
    };
    for (int t = 0; t + 2 <= count; t += 2) pair(t);
    if (count % 2 != 0) pair(count - 2);
}

}  // namespace

void takeSamples(const float* left, const float* right, int count, double* outLeft, double* outRight,
                 double* energy, int position) noexcept {
    // Frame n adds L^2 + R^2 to sum (position + n) mod 8: eight independent
    // sums, two per vector, instead of one long chain of dependent additions.
    // Both squares are exact (floats widened), so the fused form where the
    // target has it gives the same sum.
    auto single = [&](int i) { split::takeSample(left, right, i, outLeft, outRight, energy, position); };
    int i = 0;
    for (; i < count && ((position + i) & kSumMask) != 0; ++i) single(i);
    // Frames i + v, i + v + 1 of each eight into the vector of sums v, v + 1.
    auto add = [&](DoublePair& sums, int v) {
        const DoublePair l = DoublePair::fromFloats(left + i + v);
        const DoublePair r = DoublePair::fromFloats(right + i + v);
        l.store(outLeft + i + v);
        r.store(outRight + i + v);
        sums = sums + mulAdd(l, l, r * r);
    };
    DoublePair sums01 = DoublePair::load(energy), sums23 = DoublePair::load(energy + 2);
    DoublePair sums45 = DoublePair::load(energy + 4), sums67 = DoublePair::load(energy + 6);
    for (; i + 8 <= count; i += 8) {
        add(sums01, 0);
        add(sums23, 2);
        add(sums45, 4);
        add(sums67, 6);
    }
    sums01.store(energy);
    sums23.store(energy + 2);
    sums45.store(energy + 4);
    sums67.store(energy + 6);
    for (; i < count; ++i) single(i);
}

void binPowers(const stagedfft::Workspace& work, double* power, int first, int end) noexcept {
    split::binPowers(work, power, first, end, powerRun);
}

// Entry e in sum e mod 8 while eight remain, then pairs in the first two, so
// the additions do not wait on each other.
double weightedSum(const double* weights, const double* values, int count) noexcept {
    DoublePair sums[4] = {DoublePair::splat(0.0), DoublePair::splat(0.0), DoublePair::splat(0.0),
                          DoublePair::splat(0.0)};
    int e = 0;
    for (; e + 8 <= count; e += 8)
        for (int v = 0; v < 4; ++v)
            sums[v] = mulAdd(DoublePair::load(weights + e + 2 * v), DoublePair::load(values + e + 2 * v), sums[v]);
    for (; e + 2 <= count; e += 2)
        sums[0] = mulAdd(DoublePair::load(weights + e), DoublePair::load(values + e), sums[0]);
    const DoublePair total = (sums[0] + sums[1]) + (sums[2] + sums[3]);
    double sum = total.low() + total.high();
    if (e < count) sum += weights[e] * values[e];
    return sum;
}

}  // namespace spectrumkernels

}  // namespace veltra

#endif
